// The road of one order, end to end, through the real windows against the
// local lab. Each phase is this executable started again as the program
// with its customer (phases.cpp), in a fresh home of the road's own:
//
//   FTP road   the first start with no preferences (profile window with a
//              price-sheet key; configuration and price list over HTTPS),
//              a folder of 1,000 images listed with thumbnails, services for
//              all images and for one image, a greeting card with a custom
//              greeting, special instructions, a ship-to address, COD; the
//              upload over FTP is killed (SIGKILL) once the server holds
//              part of the order, and the next start sends the rest after
//              its prompt about unfinished uploads.
//   SFTP road  the same order paid by card, sent over SFTP in one go; the
//              program quits by itself when the upload is done. Another
//              SFTP order is killed mid-transfer and resumed as the FTP one.
//
// Afterwards: the server holds every image once, byte for byte, and the
// order form, whose deciphered run sheet is the order's; one confirmation
// went to the lab and the customer; "Temp" is empty; no secret is in the
// transcript, a log, stderr or any file but the enciphered ones.
//
// LUMBREL_E2E_SCREENSHOTS=DIR keeps a picture of every window the roads
// pass in DIR; run under Xvfb (xvfb-run) the windows are the platform's own.
#include "holdingrelay.h"
#include "road.h"

#include "testsupport.h"
#include "upload/sentorder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include <csignal>

#include <QCoreApplication>
#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLockFile>
#include <QPainter>
#include <QProcess>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using testsupport::Lab;

namespace {

constexpr int kPhaseTimeoutMs = 10 * 60 * 1000;
const QString kLabAddress = QStringLiteral("orders@localhost"); // the lab's "companyEmail"

QString read(const QString &path) { return QString::fromUtf8(testsupport::readFile(path)); }

// Waits for the condition, looked at every pollMs, at most timeoutMs; the
// process may end meanwhile.
bool until(QProcess &process, const std::function<bool()> &condition, int timeoutMs, int pollMs = 20)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return condition();
        process.waitForFinished(pollMs);
    }
    return true;
}

// The Message-ID header of a mail (its line ends "\n"); empty when none.
QString messageIdOf(const QString &message)
{
    static const QRegularExpression header(QStringLiteral("^Message-ID: (\\S+)$"), QRegularExpression::MultilineOption);
    const QString head = message.left(message.indexOf(QStringLiteral("\n\n")));
    return header.match(head).captured(1);
}

struct Mail {
    QStringList recipients;
    QString message; // headers and decoded body, line ends "\n"
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        lab = Lab::find();
        if (!lab)
            GTEST_SKIP() << "the local lab is not running";
        ASSERT_TRUE(base.isValid());
        home = base.filePath("home");
        ASSERT_TRUE(QDir().mkpath(home + "/.local/share"));
        ASSERT_TRUE(QDir().mkpath(base.filePath("runtime")));
        QFile::setPermissions(base.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        screenshots = qEnvironmentVariable(e2e::kScreenshotsVariable);
        if (!screenshots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(screenshots));
        }
    }
    void TearDown() override
    {
        dataDisk.reset();
        if (!published.isEmpty())
            QDir(published).removeRecursively();
        // A road that failed stays for a look.
        base.setAutoRemove(!HasFailure());
        if (HasFailure())
            std::fprintf(stderr, "the road's files are kept in %s\n", qPrintable(base.path()));
    }

    // The road's customer and images; count images of 160 x 120, each its own.
    void prepare(e2e::Road r, int count)
    {
        road = std::move(r);
        road.imageFolder = base.filePath("images");
        ASSERT_TRUE(QDir().mkpath(road.imageFolder));
        for (int i = 0; i < count; ++i) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 37 % 360, 80 + i % 160, 120 + i % 130));
            QPainter painter(&image);
            painter.fillRect(i % 140, (i / 7) % 100, 20, 20, Qt::black);
            painter.end();
            ASSERT_TRUE(image.save(QDir(road.imageFolder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))),
                                   "JPEG", 90));
        }
        images = QDir(road.imageFolder).entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(images.size(), count);
        ASSERT_TRUE(testsupport::writeFile(base.filePath(e2e::kRoadFile), QJsonDocument(road.toJson()).toJson()));
    }

    // An installation configuration whose lab serves the SFTP server's
    // configuration: the lab's own with its host below a folder of the
    // road's, where the lab's SFTP configuration is published.
    QString sftpConfiguration() { return configurationOf("SFTP"); }
    // The same for the lab's configuration that names another of its
    // servers (the folder of its VersionCheck.plist in the lab's docroot;
    // empty: the lab's own).
    QString configurationOf(const QString &variant) { return publish(variant, false); }
    // The configuration of variant with its upload server reached through
    // a relay of the road's own (relay), which can hold the line.
    QString relayedConfigurationOf(const QString &variant) { return publish(variant, true); }

    QString publish(const QString &variant, bool relayed)
    {
        const QString docroot = lab->json.value("docroot").toString();
        const QString folder = QStringLiteral("tests/e2e-%1").arg(testsupport::runToken());
        published = QDir(docroot).filePath(folder);
        const QString source = variant.isEmpty() ? QStringLiteral("/Lumbrel/") : "/Lumbrel/" + variant + '/';
        QString plist = QString::fromUtf8(testsupport::readFile(docroot + source + "VersionCheck.plist"));
        QString ini = read(lab->configFile());
        if (relayed) {
            // Both port keys name the upload server's port.
            static const QRegularExpression port(QStringLiteral("(<key>(?:FTPport|calvarinePort)</key>\\s*<string>)([^<]*)(</string>)"));
            const auto match = port.match(plist);
            const int target = cipher("decrypt", match.captured(2)).trimmed().toInt();
            EXPECT_GT(target, 0) << "no upload port in the lab's configuration";
            relay = std::make_unique<testsupport::HoldingRelay>(target);
            EXPECT_GT(relay->port(), 0) << "the relay does not listen";
            plist.replace(port, "\\1" + cipher("encrypt", QString::number(relay->port())).trimmed() + "\\3");
            // The SFTP server's key, also for the relay's port.
            static const QRegularExpression knownHosts(QStringLiteral("^KnownHosts=\"(.*)\"$"), QRegularExpression::MultilineOption);
            const QString labHosts = knownHosts.match(ini).captured(1);
            if (!labHosts.isEmpty()) {
                QString hosts = read(labHosts);
                const QString tail = QStringLiteral("]:%1 ").arg(target);
                for (const QString &line : hosts.split(u'\n')) {
                    if (line.contains(tail))
                        hosts += QString(line).replace(tail, QStringLiteral("]:%1 ").arg(relay->port())) + u'\n';
                }
                const QString file = base.filePath("known_hosts");
                EXPECT_TRUE(testsupport::writeFile(file, hosts.toUtf8()));
                ini.replace(knownHosts, QStringLiteral("KnownHosts=\"") + file + u'"');
            }
        }
        EXPECT_TRUE(testsupport::writeFile(published + "/Lumbrel/VersionCheck.plist", plist.toUtf8()));
        const QString host = QStringLiteral("localhost:%1").arg(lab->json.value("https_port").toInt());
        ini.replace(QRegularExpression(QStringLiteral("^Host=.*$"), QRegularExpression::MultilineOption),
                    QStringLiteral("Host=") + host + u'/' + folder);
        const QString file = base.filePath("tessary-lumbrel-" + (variant.isEmpty() ? QStringLiteral("lab") : variant.toLower()) + ".ini");
        EXPECT_TRUE(testsupport::writeFile(file, ini.toUtf8()));
        return file;
    }
    // The lab's string cipher ("encrypt" or "decrypt") on text.
    QString cipher(const char *command, const QString &text) const
    {
        QProcess tool;
        tool.start("/usr/bin/python3", {testsupport::sourceDir() + "/lab/labcipher.py", QString::fromLatin1(command),
                                        "--key-text", lab->keyText()});
        tool.write(text.toUtf8());
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    // A process of the road: label names it (its transcript, notes and
    // output; the phase when empty), in the customer's home or another.
    QProcessEnvironment environment(const QString &label = QString(), const QString &inHome = QString()) const
    {
        const QString h = inHome.isEmpty() ? home : inHome;
        auto env = QProcessEnvironment::systemEnvironment();
        if (screenshots.isEmpty())
            env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", h);
        env.insert("XDG_DATA_HOME", h + "/.local/share");
        env.insert("XDG_CONFIG_HOME", h + "/.config");
        env.insert("XDG_CACHE_HOME", h + "/.cache");
        if (!label.isEmpty())
            env.insert(e2e::kLabelVariable, label);
        env.insert("XDG_RUNTIME_DIR", base.filePath("runtime"));
        env.insert("TESSARY_LUMBREL_CONFIG", config);
        env.insert(e2e::kRoadVariable, base.path());
        // Every log of the program's, debug included, goes to stderr.
        env.insert("QT_LOGGING_RULES", "lumbrel.*=true");
        return env;
    }

    void start(QProcess &process, const char *phase, const QString &label = QString(),
               const QStringList &arguments = {}, const QString &inHome = QString())
    {
        const QString name = label.isEmpty() ? QString::fromLatin1(phase) : label;
        // A lab started again may answer on other ports.
        if (lab)
            httpsPortOf[name] = lab->json.value("https_port").toInt();
        process.setProcessEnvironment(environment(label, inHome));
        process.setStandardOutputFile(base.filePath(QStringLiteral("stdout-%1.txt").arg(name)));
        process.setStandardErrorFile(base.filePath(QStringLiteral("stderr-%1.txt").arg(name)));
        process.start(QCoreApplication::applicationFilePath(), QStringList{e2e::kPhaseArgument, phase} + arguments);
        ASSERT_TRUE(process.waitForStarted(30000)) << qPrintable(process.errorString());
    }
    QString standardError(const QString &label) const
    {
        return read(base.filePath(QStringLiteral("stderr-%1.txt").arg(label)));
    }
    // Runs a phase to its end, which the program reaches by itself.
    void runToEnd(const char *phase)
    {
        QProcess process;
        start(process, phase);
        const bool ended = process.waitForFinished(kPhaseTimeoutMs);
        if (!ended) {
            process.kill();
            process.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << phase << " did not end: " << standardError(phase).right(4000).toStdString();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << phase;
        ASSERT_EQ(process.exitCode(), 0) << phase << ": " << standardError(phase).right(4000).toStdString();
    }

    // Starts the order's phase and waits until the relay holds its line,
    // which it does once the server holds more than filesOnServer of the
    // order's files; whether it came to that.
    bool startAndHold(QProcess &program, qsizetype filesOnServer)
    {
        if (!relay) {
            ADD_FAILURE() << "the order's road has no relay to hold its line";
            return false;
        }
        const QString folderFile = base.filePath(e2e::kOrderFolderFile);
        relay->holdWhen([this, folderFile, filesOnServer] {
            return QFileInfo::exists(folderFile) && onServer().size() > filesOnServer;
        });
        start(program, e2e::kOrderPhase);
        return until(program, [&] { return relay->waitHeld(0); }, kPhaseTimeoutMs);
    }

    // Starts the order and kills the program (SIGKILL) while the relay holds
    // its line (startAndHold); the order then waits in "Temp". The line is
    // let go after the kill, for the next start.
    void killMidTransfer(qsizetype filesOnServer)
    {
        {
            QProcess program;
            const bool held = startAndHold(program, filesOnServer);
            program.kill();
            program.waitForFinished(30000);
            ASSERT_TRUE(held) << "the upload never got going: "
                              << standardError(e2e::kOrderPhase).right(4000).toStdString();
            EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
        }
        std::printf("killed with %lld of the order's %lld files on the server\n", static_cast<long long>(onServer().size()),
                    static_cast<long long>(images.size() + 1));
        ASSERT_LT(onServer().size(), images.size() + 1) << "the whole order was on the server before the kill";
        relay->release();
        EXPECT_TRUE(mails().isEmpty());
        const QString unfinished = QDir(workingFolder()).filePath(orderFolderName());
        EXPECT_TRUE(QFileInfo::exists(unfinished + "/Order Data.vedErera"));
        EXPECT_TRUE(QFileInfo::exists(unfinished + "/" + orderFormName()));
    }

    // Sends the signal to the running phase and waits for its end; answers
    // how long the program took to end.
    qint64 endBySignal(QProcess &program, int signal, const char *phase)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), signal);
        const bool ended = program.waitForFinished(60000);
        const qint64 took = clock.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        std::printf("%s: ended %lld ms after signal %d\n", phase, static_cast<long long>(took), signal);
        EXPECT_TRUE(ended) << phase << " still ran a minute after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << phase;
        EXPECT_EQ(program.exitCode(), 0) << phase << ": " << standardError(phase).right(4000).toStdString();
        return took;
    }

    // Asks the customer to press Pause in the upload window (kPauseFile)
    // and waits for the program's end, which the customer brings about by
    // closing the main window once the upload window has closed after the
    // notice of a pause.
    void endByPause(QProcess &program)
    {
        ASSERT_TRUE(testsupport::writeFile(base.filePath(e2e::kPauseFile), "pause"));
        QElapsedTimer clock;
        clock.start();
        const bool ended = program.waitForFinished(60000);
        const qint64 took = clock.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        std::printf("%s: ended %lld ms after the pause was asked for\n", e2e::kOrderPhase, static_cast<long long>(took));
        EXPECT_TRUE(ended) << "the program still ran a minute after the pause";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << standardError(e2e::kOrderPhase).right(4000).toStdString();
    }

    // The program's data folder on a small file system of its own; false
    // (with *why) where mounting one is not allowed.
    bool dataOnSmallDisk(std::string *why)
    {
        dataDisk = std::make_unique<testsupport::SmallDisk>(home + "/.local/share", 64 * 1024 * 1024);
        *why = dataDisk->why().toStdString();
        return dataDisk->mounted();
    }

    QString programFolder() const { return home + "/.local/share/Tessary Lumbrel Client"; }
    QString orderFolder() const { return QDir(workingFolder()).filePath(orderFolderName()); }
    QString workingFolder() const { return programFolder() + "/Temp"; }
    QString orderFolderName() const { return read(base.filePath(e2e::kOrderFolderFile)); }
    QString serverFolder() const
    {
        return QDir(server.value("home").toString()).filePath(orderFolderName());
    }
    QStringList onServer() const { return QDir(serverFolder()).entryList(QDir::Files, QDir::Name); }
    QString orderFormName() const { return QStringLiteral("Order-%1.txt").arg(QDate::currentDate().toString("yyyy-MM-dd")); }

    // The order form deciphered by the lab's own tool.
    QString decipheredOrderForm() const
    {
        QProcess cipher;
        cipher.setStandardInputFile(QDir(serverFolder()).filePath(orderFormName()));
        cipher.start("/usr/bin/python3", {testsupport::sourceDir() + "/lab/labcipher.py", "decrypt", "--key-text",
                                          lab->keyText()});
        EXPECT_TRUE(cipher.waitForFinished(30000));
        EXPECT_EQ(cipher.exitCode(), 0) << cipher.readAllStandardError().constData();
        return QString::fromUtf8(cipher.readAllStandardOutput());
    }

    // The mails the lab's server stored for this road's customer.
    QList<Mail> mails() const
    {
        QList<Mail> found;
        const QDir folder(lab->server("smtp").value("maildir").toString());
        for (const QString &name : folder.entryList({"*.json"}, QDir::Files, QDir::Name)) {
            const QJsonObject envelope = QJsonDocument::fromJson(testsupport::readFile(folder.filePath(name))).object();
            QStringList to;
            for (const QJsonValue &v : envelope.value("rcpt_tos").toArray())
                to << v.toString();
            if (!to.contains(road.email))
                continue;
            QString text = QString::fromUtf8(
                testsupport::decodeQuotedPrintable(testsupport::readFile(folder.filePath(QString(name).replace(".json", ".eml")))));
            found.append({to, text.replace("\r\n", "\n")});
        }
        return found;
    }

    // What the road must have left: the order on the server, its form, the
    // confirmation (that many times: a repeat after a kill before the lab's
    // mail server answered), an empty "Temp", no secret anywhere in the
    // clear.
    void expectTheOrderDelivered(qsizetype confirmations = 1)
    {
        // Every image exactly once, byte for byte, and the order form.
        QStringList expected = images;
        expected << orderFormName();
        expected.sort();
        EXPECT_EQ(onServer(), expected);
        for (const QString &name : images) {
            if (testsupport::readFile(QDir(serverFolder()).filePath(name))
                != testsupport::readFile(QDir(road.imageFolder).filePath(name)))
                ADD_FAILURE() << name.toStdString() << " differs on the server";
        }

        // The order form: header (profile, payment) and the run sheet that
        // the upload was given.
        const QString form = decipheredOrderForm();
        const qsizetype separator = form.indexOf("\n###########\n");
        ASSERT_GT(separator, 0) << form.left(2000).toStdString();
        const QString header = form.left(separator);
        const QString runSheet = form.mid(separator + 13);
        EXPECT_EQ(runSheet.trimmed(), read(base.filePath(e2e::kRunSheetFile)).trimmed());
        EXPECT_TRUE(header.contains("E-Mail:  " + road.email)) << header.toStdString();
        EXPECT_TRUE(header.contains(QStringLiteral("There should be %1 files in this order folder").arg(images.size())))
            << header.toStdString();
        const QString terms = road.card ? road.cardType + ' ' + road.cardNumber + ", Expires " + road.cardExpiry
                                              + ", V-Code:  " + road.cardCode
                                        : QStringLiteral("COD");
        EXPECT_TRUE(header.contains("Payment terms:  " + terms + "\n")) << header.toStdString();
        expectTheOrderIn(runSheet);

        // One confirmation, to the lab with a copy to the customer.
        const QList<Mail> sent = mails();
        ASSERT_EQ(sent.size(), confirmations);
        for (const Mail &each : sent) {
            QStringList recipients = each.recipients;
            recipients.sort();
            EXPECT_EQ(recipients, QStringList({road.email, kLabAddress}));
            const QString &mail = each.message;
            EXPECT_TRUE(mail.contains("\nTo: " + kLabAddress + "\n")) << mail.left(1000).toStdString();
            EXPECT_TRUE(mail.contains("\nCC: " + road.email + "\n")) << mail.left(1000).toStdString();
            EXPECT_TRUE(mail.contains("Subject: Lumbrel Order Confirmation\n"));
            EXPECT_TRUE(mail.contains("Ada Road has uploaded an order")) << mail.left(2000).toStdString();
            EXPECT_TRUE(mail.contains(orderFolderName()));
            EXPECT_TRUE(mail.contains(runSheet.trimmed())) << "the mail's body is not the order's run sheet";
        }

        // Nothing left in "Temp".
        EXPECT_TRUE(QFileInfo(workingFolder()).isDir());
        EXPECT_EQ(QDir(workingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());

        expectFetchedOverHttps();
        expectNoSecretInTheClear(sent);
    }

    // The run sheet holds what the customer ordered.
    void expectTheOrderIn(const QString &runSheet) const
    {
        const std::string text = runSheet.left(3000).toStdString();
        // The price sheet of the key prices the prints for all images.
        EXPECT_TRUE(runSheet.contains(QStringLiteral("%1:  Prints 4x6 @ 0.29").arg(images.size()))) << text;
        EXPECT_TRUE(runSheet.contains("2:  Prints 8x10 @ 2.95")) << text;
        EXPECT_TRUE(runSheet.contains("12:  Greeting Cards 5x7 Folded @ 2.50")) << text;
        EXPECT_TRUE(runSheet.contains("Ship To:")) << text;
        EXPECT_TRUE(runSheet.contains("2 Harbour Road")) << text;
        for (const QString &typed : {road.greeting, road.instructionsThisImage, road.instructionsAllImages})
            EXPECT_TRUE(runSheet.contains(typed)) << typed.toStdString() << " is not in the run sheet";
        // The list of files: every image once.
        const QString listing = runSheet.mid(runSheet.lastIndexOf("Complete list of all files in this upload folder:"));
        QStringList listed;
        for (const QString &entry : listing.section(u':', 1).split(u'|', Qt::SkipEmptyParts)) {
            if (!entry.trimmed().isEmpty())
                listed << entry.trimmed();
        }
        listed.sort();
        EXPECT_EQ(listed, images);
    }

    // Each start fetched the configuration over HTTPS from the lab as it ran
    // then, the first one also the price list of the key (the transcripts
    // were written).
    void expectFetchedOverHttps() const
    {
        const auto https = [&](const QString &label) {
            return QStringLiteral("> GET https://localhost:%1/").arg(httpsPortOf.value(label));
        };
        for (const QString &name : QDir(base.path()).entryList({"transcript-*"}, QDir::Files)) {
            const QString label = name.mid(int(qstrlen(e2e::kTranscriptPrefix))).chopped(4);
            ASSERT_TRUE(httpsPortOf.contains(label)) << name.toStdString() << " of no phase started";
            const QString text = read(base.filePath(name));
            EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(https(label)) + "\\S*Lumbrel/VersionCheck\\.plist\\n< HTTP 200")
                            .match(text)
                            .hasMatch())
                << name.toStdString();
        }
        EXPECT_TRUE(read(base.filePath("transcript-order.txt"))
                        .contains(https(QStringLiteral("order")) + "Lumbrel/Prices/Studio 7/LumbrelPrices.xml\n< HTTP 200"));
    }

    // Whether the bytes hold the number as one of their own, with no letter
    // or digit on either side (so "V-Code:  9173" or "<string>9173</string>",
    // never "<5b9173ce...@lab>").
    static bool holdsAsNumber(const QByteArray &bytes, const QByteArray &number)
    {
        const auto inWord = [&bytes](qsizetype at) {
            return at >= 0 && at < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[at]));
        };
        for (qsizetype at = bytes.indexOf(number); at >= 0; at = bytes.indexOf(number, at + 1)) {
            if (!inWord(at - 1) && !inWord(at + number.size()))
                return true;
        }
        return false;
    }

    // No password, FTP login, card data or cipher key in the transcript,
    // the logs and stderr, the road's home (the program's files) or the
    // mails; the enciphered order form alone may hold the card.
    void expectNoSecretInTheClear(const QList<Mail> &sent)
    {
        struct Secret {
            QString what;
            QString text;
            // A short number counts only as a number of its own: a card
            // code turns up by chance inside a random Message-ID or a
            // digest, where it is no leak.
            bool wholeNumber = false;
        };
        QList<Secret> secrets = {
            {"the FTP password", lab->server("ftp").value("password").toString()},
            {"the FTP user name", lab->server("ftp").value("user").toString()},
            {"the SMTP password", lab->server("smtp").value("password").toString()},
            {"the cipher key", lab->keyText()},
        };
        if (!lab->server("sftp").isEmpty()) {
            secrets.append({"the SFTP password", lab->server("sftp").value("password").toString()});
            secrets.append({"the SFTP user name", lab->server("sftp").value("user").toString()});
        }
        if (road.card) {
            secrets.append({"the card number", road.cardNumber, true});
            secrets.append({"the card code", road.cardCode, true});
        }
        struct Place {
            QString name;
            QByteArray bytes;
        };
        QList<Place> places;
        for (const QString &name : QDir(base.path()).entryList({"transcript-*", "stderr-*", "stdout-*"}, QDir::Files))
            places.append({name, testsupport::readFile(base.filePath(name))});
        QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // Pictures (the card catalogue) are no text; a short secret could
            // turn up in their bytes by chance.
            if (!file.endsWith(".jpg") && !file.endsWith(".png"))
                places.append({file, testsupport::readFile(file)});
        }
        for (const Mail &mail : sent)
            places.append({"the confirmation mail", mail.message.toUtf8()});
        ASSERT_GT(places.size(), 3);
        for (const Place &place : places) {
            for (const Secret &secret : secrets) {
                ASSERT_FALSE(secret.text.isEmpty()) << secret.what.toStdString();
                const QByteArray text = secret.text.toUtf8();
                EXPECT_FALSE(secret.wholeNumber ? holdsAsNumber(place.bytes, text) : place.bytes.contains(text))
                    << secret.what.toStdString() << " is in " << place.name.toStdString();
            }
        }
    }

    // ---- several copies of the program ---------------------------------------

    QString note(const char *stem, const QString &label) const { return read(base.filePath(e2e::noteFile(stem, label))); }
    bool noted(const char *stem, const QString &label) const
    {
        return QFileInfo::exists(base.filePath(e2e::noteFile(stem, label)));
    }
    void writeNote(const char *stem, const QString &label)
    {
        ASSERT_TRUE(testsupport::writeFile(base.filePath(e2e::noteFile(stem, label)), "go"));
    }
    // The host's list once it has listed these names, as it noted it.
    bool listed(const QString &label, QStringList names, const char *shown = "shown") const
    {
        names.sort();
        return note(e2e::kListedNote, label) == names.join(u'\n') + u'\n' + QLatin1String(shown);
    }
    // A later start with documents on a home's data folder: it hands them to
    // the copy that runs there and ends at once.
    void handOver(const QString &label, const QStringList &documents, const QString &inHome = QString())
    {
        QProcess second;
        start(second, e2e::kSecondPhase, label, documents, inHome);
        const bool ended = second.waitForFinished(60000);
        if (!ended) {
            second.kill();
            second.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "the second start still runs";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << standardError(label).right(4000).toStdString();
        EXPECT_TRUE(noted(e2e::kHandedOverNote, label));
        // It ran nothing of its own.
        EXPECT_FALSE(QFileInfo::exists(base.filePath(e2e::kTranscriptPrefix + label + ".txt")));
    }
    // The process that holds the lock of a home's data folder.
    qint64 dataFolderHolder(const QString &inHome = QString()) const
    {
        const QString h = inHome.isEmpty() ? home : inHome;
        qint64 pid = 0;
        QString host, program;
        QLockFile(h + "/.local/share/Tessary Lumbrel Client/Program Lock").getLockInfo(&pid, &host, &program);
        return pid;
    }
    // count more pictures in a folder of the road's, named name_<i>.jpg.
    QString picturesIn(const QString &name, int count, QStringList *names)
    {
        const QString folder = base.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage image(120, 90, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 53 % 360, 120, 200));
            const QString file = QStringLiteral("%1_%2.jpg").arg(name).arg(i);
            EXPECT_TRUE(image.save(QDir(folder).filePath(file), "JPEG", 90));
            *names << file;
        }
        return folder;
    }

    std::optional<Lab> lab;
    // The lab's HTTPS port as each phase (by its label) was started.
    QHash<QString, int> httpsPortOf;
    std::unique_ptr<testsupport::SmallDisk> dataDisk;
    QTemporaryDir base;
    QString home;
    QString config;
    QString screenshots;
    QString published;
    QJsonObject server;
    std::unique_ptr<testsupport::HoldingRelay> relay; // in front of the upload server, where relayed
    e2e::Road road;
    QStringList images;
};

e2e::Road customer(const QString &name, bool card)
{
    e2e::Road r;
    const QString pid = testsupport::runToken();
    r.name = name;
    r.company = QStringLiteral("Road %1 Studio %2").arg(name.toUpper()).arg(pid);
    r.email = QStringLiteral("ada-%1-%2@example.org").arg(name).arg(pid);
    r.priceSheetKey = QStringLiteral("Studio 7");
    r.card = card;
    r.greeting = QStringLiteral("Season's greetings from the %1 road!").arg(name);
    r.instructionsThisImage = QStringLiteral("Please crop image four tightly.");
    r.instructionsAllImages = QStringLiteral("Colour-correct every image, %1.").arg(name);
    if (card) {
        // The card whose code has four digits.
        r.cardType = QStringLiteral("American Express");
        r.cardNumber = QStringLiteral("378282246310005");
        r.cardExpiry = QStringLiteral("12/39");
        r.cardCode = QStringLiteral("9173");
    }
    return r;
}

} // namespace

// The FTP road: 1,000 images, COD; the program is killed mid-transfer and
// the next start resumes the order after its prompt.
TEST_F(EndToEnd, AnFtpOrderKilledMidTransferIsResumedAtTheNextStart)
{
    server = lab->server("ftp");
    config = relayedConfigurationOf(QString());
    prepare(customer("ftp", false), 1000);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(100));
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();
}

// The same over SFTP: killed mid-transfer, resumed at the next start.
TEST_F(EndToEnd, AnSftpOrderKilledMidTransferIsResumedAtTheNextStart)
{
    server = lab->server("sftp");
    if (server.isEmpty())
        GTEST_SKIP() << "the lab runs no SFTP server";
    config = relayedConfigurationOf("SFTP");
    prepare(customer("sftpkill", false), 400);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(40));
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();
}

// The FTP road to Debian's vsftpd, TLS required: 200 images, killed
// mid-transfer, resumed at the next start; the server's own log shows that
// no byte of any image reached it twice.
TEST_F(EndToEnd, AVsftpdOrderKilledMidTransferIsResumedWithoutSendingAnythingTwice)
{
    server = lab->server("vsftpd");
    if (server.isEmpty())
        GTEST_SKIP() << "the lab runs no vsftpd";
    config = relayedConfigurationOf("Vsftpd");
    prepare(customer("vsftpd", false), 200);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(40));
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();

    // vsftpd writes "?" for each byte of a name beyond ASCII, and a line
    // for every upload that ended, whole or cut.
    static const QRegularExpression upload(
        QStringLiteral("(?:OK|FAIL) UPLOAD: Client \"[^\"]*\", \"/([^\"/]*)/([^\"/]*)\", (\\d+) bytes"));
    const auto asLogged = [](const QString &name) {
        QString logged;
        for (const char c : name.toUtf8())
            logged += uchar(c) < 0x80 ? QChar(c) : QChar(u'?');
        return logged;
    };
    // (vsftpd writes an upload's line after its reply.)
    QMap<QString, quint64> received;
    const auto read = [&] {
        received.clear();
        const QString log = QString::fromUtf8(testsupport::readFile(server.value("log").toString()));
        for (auto m = upload.globalMatch(log); m.hasNext();) {
            const auto match = m.next();
            if (match.captured(1) == asLogged(orderFolderName()))
                received[match.captured(2)] += match.captured(3).toULongLong();
        }
        return received.size() >= images.size() + 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(read, 60000)) << received.size() << " files in vsftpd's log";
    for (const QString &name : images) {
        EXPECT_EQ(received.value(asLogged(name)), quint64(QFileInfo(QDir(road.imageFolder).filePath(name)).size()))
            << name.toStdString() << ": the server took other than its bytes";
    }
}

// The FTP road to Debian's proftpd with Debian's defaults (TLS required, no
// APPE: a part-sent file cannot be continued): 200 images, killed
// mid-transfer, resumed at the next start; the image cut short is sent
// again whole, never stitched from two sends.
TEST_F(EndToEnd, AProftpdOrderKilledMidTransferIsResumedWithEachImageWhole)
{
    server = lab->server("proftpd");
    if (server.isEmpty())
        GTEST_SKIP() << "the lab runs no proftpd";
    config = relayedConfigurationOf("Proftpd");
    prepare(customer("proftpd", false), 200);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(40));
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();
    // proftpd logs each command with its reply: no APPE was ever taken.
    const QString commands = QString::fromUtf8(testsupport::readFile(server.value("commands_log").toString()));
    EXPECT_FALSE(commands.contains(QRegularExpression(QStringLiteral("\"APPE [^\"]*\" 2\\d\\d"))))
        << "a file was continued";
}

// Killed right after the Upload button, while the new order's form waits
// for the public address (a page that answers a byte every 5 seconds):
// the order is on disk already, and the next start offers it and sends it
// whole, services, instructions, greeting, ship-to and payment.
TEST_F(EndToEnd, AnOrderKilledRightAfterItsHandOverIsResumedWholeAtTheNextStart)
{
    server = lab->server("ftp");
    config = lab->configFile();
    e2e::Road r = customer("handover", false);
    r.ipAddressPage = lab->json.value("https_base").toString() + "/_lab/stream?every=5";
    prepare(r, 30);
    {
        QProcess program;
        start(program, e2e::kOrderPhase);
        const bool handedOver = until(program, [&] { return QFileInfo::exists(base.filePath(e2e::kOrderFolderFile)); },
                                      kPhaseTimeoutMs);
        // The first moments of the upload window.
        program.waitForFinished(300);
        program.kill();
        program.waitForFinished(30000);
        ASSERT_TRUE(handedOver) << "the order never reached its upload window: "
                                << standardError(e2e::kOrderPhase).right(4000).toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }
    EXPECT_TRUE(onServer().isEmpty()) << "the upload had begun before the kill";
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();
}

// How the customer stops an upload on a held line: a signal (SIGTERM, as
// File > Quit without its questions), or the upload window's Pause, after
// whose notice the customer closes the main window.
enum class Stop { Signal, Pause };

struct StopCase {
    const char *name;
    const char *variant; // of the lab's configuration: empty for FTP, "SFTP"
    Stop stop;
    // A card order: the next start's payment window waits for the card's
    // code until SIGINT ends it; else the next start sends the rest.
    bool card;
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class StoppedOnAHeldLine : public EndToEnd, public ::testing::WithParamInterface<StopCase> {};

// A stop during an upload, on a line that has stopped carrying anything
// to the server, ends the upload at once, and the program with it, while
// the line is still held: nothing waits for a server that can no longer
// hear. The stop is a pause (no error; Pause says so in its notice), the
// upload stops where it is, the order stays whole in "Temp", and the next
// start sends the rest, every image whole; or, for a card order, its
// payment window waits for the code, where SIGINT ends the program within
// 5 s.
TEST_P(StoppedOnAHeldLine, TheProgramEndsAtOnceAndTheOrderWaitsWhole)
{
    const StopCase &c = GetParam();
    const QString variant = QString::fromLatin1(c.variant);
    server = lab->server(variant.isEmpty() ? "ftp" : "sftp");
    if (server.isEmpty())
        GTEST_SKIP() << "the lab runs no " << c.variant << " server";
    config = relayedConfigurationOf(variant);
    prepare(customer(QString::fromLatin1(c.name).toLower(), c.card), 300);
    const auto resumable = [this] {
        const QString unfinished = QDir(workingFolder()).filePath(orderFolderName());
        EXPECT_TRUE(QFileInfo::exists(unfinished + "/Order Data.vedErera"));
        EXPECT_TRUE(QFileInfo::exists(unfinished + "/" + orderFormName()));
    };
    {
        QProcess program;
        // The stop comes while the line carries nothing more: the upload
        // waits on the server, and ends at once all the same.
        const bool held = startAndHold(program, 20);
        ASSERT_TRUE(held) << "the upload never got going: "
                          << standardError(e2e::kOrderPhase).right(4000).toStdString();
        if (c.stop == Stop::Signal)
            endBySignal(program, SIGTERM, e2e::kOrderPhase);
        else
            endByPause(program);
        EXPECT_TRUE(relay->waitHeld(0)) << "the line was let go before the program ended";
    }
    ASSERT_LT(onServer().size(), images.size() + 1) << "the whole order was on the server before the stop";
    relay->release();
    EXPECT_TRUE(mails().isEmpty());
    resumable();
    if (!c.card) {
        ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
        expectTheOrderDelivered();
        return;
    }
    {
        QProcess program;
        start(program, e2e::kCardWindowPhase);
        const bool asked = until(program, [&] { return QFileInfo::exists(base.filePath(e2e::kCardWindowFile)); },
                                 kPhaseTimeoutMs);
        ASSERT_TRUE(asked) << "the payment window never asked for the code: "
                           << standardError(e2e::kCardWindowPhase).right(4000).toStdString();
        EXPECT_LT(endBySignal(program, SIGINT, e2e::kCardWindowPhase), 5000);
    }
    EXPECT_TRUE(mails().isEmpty());
    resumable();
}

INSTANTIATE_TEST_SUITE_P(Roads, StoppedOnAHeldLine,
                         ::testing::Values(StopCase{"FtpSignal", "", Stop::Signal, true},
                                           StopCase{"FtpPause", "", Stop::Pause, false},
                                           StopCase{"SftpSignal", "SFTP", Stop::Signal, false},
                                           StopCase{"SftpPause", "SFTP", Stop::Pause, false}),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// An FTP order whose program is killed (SIGKILL) once it has recorded that
// the lab's mail server took its confirmation (the mark in the order's
// folder), before the order's folder was removed: the next start sends
// nothing again, mails no second confirmation and leaves "Temp" empty,
// without asking. The program's data folder is on a small disk.
TEST_F(EndToEnd, AnOrderKilledAfterItsConfirmationWasTakenIsNotConfirmedAgain)
{
    std::string why;
    if (!dataOnSmallDisk(&why))
        GTEST_SKIP() << "no small file system for the program's data folder: " << why;
    server = lab->server("ftp");
    config = lab->configFile();
    prepare(customer("mailkill", false), 6);
    bool marked = false;
    {
        QProcess program;
        start(program, e2e::kOrderPhase);
        // The program's own record of the lab's 250; or, should the window
        // have closed before it was seen, the folder gone after a mail.
        const auto confirmed = [&] {
            return QFileInfo::exists(base.filePath(e2e::kOrderFolderFile))
                   && SentOrder::StateOf(orderFolder()) == SentOrder::State::MailSent;
        };
        const bool ended = until(program, [&] {
            return confirmed() || (!mails().isEmpty() && !QFileInfo::exists(orderFolder()));
        }, kPhaseTimeoutMs, 1);
        marked = confirmed();
        program.kill();
        program.waitForFinished(30000);
        ASSERT_TRUE(ended) << "no confirmation: " << standardError(e2e::kOrderPhase).right(4000).toStdString();
    }
    ASSERT_EQ(mails().size(), 1);
    if (!marked)
        GTEST_SKIP() << "the program had removed the order's folder before the kill";
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kRestartPhase));
    expectTheOrderDelivered();
}

// Killed in the moment that cannot be closed: the lab's mail server has
// stored the confirmation but its answer has not reached the program (a
// port of the lab's that holds its 250). The order's mark still says its
// mail is pending, so the next start mails it again, sends nothing else
// again and leaves "Temp" empty; the repeat is the same message, with the
// Message-ID that the mark recorded before the first attempt.
TEST_F(EndToEnd, AnOrderKilledBeforeItsConfirmationWasAnsweredIsMailedAgainAsTheSameMessage)
{
    std::string why;
    if (!dataOnSmallDisk(&why))
        GTEST_SKIP() << "no small file system for the program's data folder: " << why;
    server = lab->server("ftp");
    config = configurationOf("MailHeld");
    prepare(customer("mailheld", false), 6);
    {
        QProcess program;
        start(program, e2e::kOrderPhase);
        const bool stored = until(program, [&] { return !mails().isEmpty(); }, kPhaseTimeoutMs);
        program.kill();
        program.waitForFinished(30000);
        ASSERT_TRUE(stored) << "no confirmation: " << standardError(e2e::kOrderPhase).right(4000).toStdString();
    }
    ASSERT_EQ(mails().size(), 1);
    ASSERT_EQ(SentOrder::StateOf(orderFolder()), SentOrder::State::MailPending);
    const QString recorded = SentOrder::MessageId(orderFolder());
    EXPECT_FALSE(recorded.isEmpty());

    // The next start, with the lab's mail server that answers.
    config = lab->configFile();
    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kRestartPhase));
    expectTheOrderDelivered(2);
    const QList<Mail> sent = mails();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(messageIdOf(sent[0].message), recorded) << sent[0].message.left(1000).toStdString();
    EXPECT_EQ(messageIdOf(sent[1].message), recorded) << sent[1].message.left(1000).toStdString();
}

// The SFTP road: the same order paid by card, sent in one go; the program
// quits when it is done, as the customer asked.
TEST_F(EndToEnd, AnSftpOrderPaidByCardReachesTheLab)
{
    server = lab->server("sftp");
    if (server.isEmpty())
        GTEST_SKIP() << "the lab runs no SFTP server";
    config = sftpConfiguration();
    e2e::Road r = customer("sftp", true);
    r.quitWhenDone = true;
    prepare(r, 40);

    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kOrderPhase));
    expectTheOrderDelivered();
}

// The demo's lab between two demo runs: the order is killed mid-transfer in
// one run, the demo lab stops with the demo and starts again with it (kept,
// as scripts/demo.sh starts it), and the next run resumes the order to the
// same server: the same key deciphers its order form, the part sent before
// is still there, and every image arrives once, byte for byte.
TEST_F(EndToEnd, AnOrderKilledInOneDemoRunIsResumedInTheNextAfterTheDemoLabRestarts)
{
    const QString state = base.filePath("demo-lab");
    const auto labCommand = [&](const QStringList &arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{testsupport::sourceDir() + "/lab/lab.py"} + arguments + QStringList{"--state-dir", state});
        const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        EXPECT_TRUE(done) << arguments.join(' ').toStdString() << ": " << p.readAll().toStdString();
        return done;
    };
    const auto startDemoLab = [&] {
        if (!labCommand({"start", "--keep", "--duration", "1800"}))
            return false;
        QFile json(QDir(state).filePath("lab.json"));
        if (!json.open(QIODevice::ReadOnly))
            return false;
        lab = Lab{state, QJsonDocument::fromJson(json.readAll()).object()};
        server = lab->server("ftp");
        // Published anew at each start (the lab makes its docroot anew),
        // the FTP server reached through a relay that holds the line.
        config = relayedConfigurationOf(QString());
        return true;
    };
    struct StopAtEnd {
        std::function<void()> stop;
        ~StopAtEnd() { stop(); }
    } stopAtEnd{[&] { labCommand({"stop"}); }};

    ASSERT_TRUE(startDemoLab());
    const QString keyText = lab->keyText();
    prepare(customer("demo", false), 200);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(20));
    // What the server holds once it has stopped: until then it may still be
    // taking a command or the last bytes the killed program had sent.
    ASSERT_TRUE(labCommand({"stop"}));
    const QStringList sentBefore = onServer();
    ASSERT_TRUE(startDemoLab());
    EXPECT_EQ(lab->keyText(), keyText);
    EXPECT_EQ(onServer(), sentBefore);

    ASSERT_NO_FATAL_FAILURE(runToEnd(e2e::kResumePhase));
    expectTheOrderDelivered();
}

// ---- one copy of the program per data folder ------------------------------------

// Two copies of the program started together on one data folder that holds
// an interrupted order: one runs and sends the order, the other hands over
// to it and ends; the order reaches the lab once, with one confirmation.
TEST_F(EndToEnd, TwoStartsOnOneDataFolderSendItsInterruptedOrderOnceWithOneConfirmation)
{
    server = lab->server("ftp");
    config = relayedConfigurationOf(QString());
    prepare(customer("twostarts", false), 60);
    ASSERT_NO_FATAL_FAILURE(killMidTransfer(10));

    QProcess first, second;
    start(first, e2e::kResumePhase, "first");
    start(second, e2e::kResumePhase, "second");
    for (QProcess *process : {&first, &second}) {
        const bool ended = process->waitForFinished(kPhaseTimeoutMs);
        if (!ended) {
            process->kill();
            process->waitForFinished(10000);
        }
        ASSERT_TRUE(ended);
    }
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << standardError("first").right(4000).toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << standardError("second").right(4000).toStdString();
    // Exactly one of them handed over, and ran nothing of its own.
    const bool firstHandedOver = noted(e2e::kHandedOverNote, "first");
    EXPECT_NE(firstHandedOver, noted(e2e::kHandedOverNote, "second"));
    const QString handedOver = firstHandedOver ? "first" : "second";
    EXPECT_FALSE(QFileInfo::exists(base.filePath(e2e::kTranscriptPrefix + handedOver + ".txt")));
    expectTheOrderDelivered();
}

// A later start hands its folder of images to the copy that runs and ends:
// given while the copy's profile window is up, the folder waits for the
// main window, which then lists it; given while the main window is
// minimized, it is listed too and the window comes back to the front.
TEST_F(EndToEnd, ASecondStartHandsItsFolderToTheRunningCopyAndEnds)
{
    config = lab->configFile();
    prepare(customer("handto", false), 3);
    QProcess host;
    ASSERT_NO_FATAL_FAILURE(start(host, e2e::kHostPhase, "host"));
    ASSERT_TRUE(until(host, [&] { return noted(e2e::kProfileOpenNote, "host"); }, kPhaseTimeoutMs))
        << standardError("host").right(4000).toStdString();

    ASSERT_NO_FATAL_FAILURE(handOver("second-1", {road.imageFolder}));
    writeNote(e2e::kProfileGoNote, "host");
    EXPECT_TRUE(until(host, [&] { return listed("host", images); }, kPhaseTimeoutMs))
        << note(e2e::kListedNote, "host").toStdString() << standardError("host").right(4000).toStdString();
    EXPECT_EQ(note(e2e::kWaitingNote, "host"), road.imageFolder);
    EXPECT_EQ(dataFolderHolder(), host.processId());

    writeNote(e2e::kMinimizeNote, "host");
    ASSERT_TRUE(until(host, [&] { return noted(e2e::kMinimizedNote, "host"); }, kPhaseTimeoutMs));
    QStringList all = images;
    const QString more = picturesIn("MORE", 2, &all);
    ASSERT_NO_FATAL_FAILURE(handOver("second-2", {more}));
    EXPECT_TRUE(until(host, [&] { return listed("host", all); }, kPhaseTimeoutMs))
        << note(e2e::kListedNote, "host").toStdString();
    endBySignal(host, SIGTERM, "host");
}

// The program killed (SIGKILL) leaves its lock behind: the next start takes
// it over, and later starts hand over to that one.
TEST_F(EndToEnd, AStaleLockOfAKilledCopyIsTakenOverByTheNextStart)
{
    config = lab->configFile();
    prepare(customer("stalelock", false), 2);
    writeNote(e2e::kProfileGoNote, "host");
    {
        QProcess killed;
        ASSERT_NO_FATAL_FAILURE(start(killed, e2e::kHostPhase, "host"));
        ASSERT_TRUE(until(killed, [&] { return noted(e2e::kReadyNote, "host"); }, kPhaseTimeoutMs))
            << standardError("host").right(4000).toStdString();
        EXPECT_EQ(dataFolderHolder(), killed.processId());
        killed.kill();
        killed.waitForFinished(30000);
    }
    ASSERT_TRUE(QFile::remove(base.filePath(e2e::noteFile(e2e::kReadyNote, "host"))));
    ASSERT_TRUE(QFileInfo::exists(programFolder() + "/Program Lock")) << "the killed copy's lock is gone";

    QProcess next;
    ASSERT_NO_FATAL_FAILURE(start(next, e2e::kHostPhase, "host"));
    ASSERT_TRUE(until(next, [&] { return noted(e2e::kReadyNote, "host"); }, kPhaseTimeoutMs))
        << standardError("host").right(4000).toStdString();
    EXPECT_EQ(dataFolderHolder(), next.processId());
    ASSERT_NO_FATAL_FAILURE(handOver("second", {road.imageFolder}));
    EXPECT_TRUE(until(next, [&] { return listed("host", images); }, kPhaseTimeoutMs))
        << note(e2e::kListedNote, "host").toStdString();
    endBySignal(next, SIGTERM, "host");
}

// Two data folders (two homes' XDG_DATA_HOME, one runtime folder) are two
// programs: both run side by side, and a later start on one of them hands
// over to that one only.
TEST_F(EndToEnd, TwoDataFoldersRunSideBySide)
{
    config = lab->configFile();
    prepare(customer("twofolders", false), 2);
    const QString otherHome = base.filePath("home-b");
    ASSERT_TRUE(QDir().mkpath(otherHome + "/.local/share"));
    writeNote(e2e::kProfileGoNote, "a");
    writeNote(e2e::kProfileGoNote, "b");
    QProcess a, b;
    ASSERT_NO_FATAL_FAILURE(start(a, e2e::kHostPhase, "a"));
    ASSERT_NO_FATAL_FAILURE(start(b, e2e::kHostPhase, "b", {}, otherHome));
    ASSERT_TRUE(until(a, [&] { return noted(e2e::kReadyNote, "a"); }, kPhaseTimeoutMs))
        << standardError("a").right(4000).toStdString();
    ASSERT_TRUE(until(b, [&] { return noted(e2e::kReadyNote, "b"); }, kPhaseTimeoutMs))
        << standardError("b").right(4000).toStdString();
    EXPECT_EQ(dataFolderHolder(), a.processId());
    EXPECT_EQ(dataFolderHolder(otherHome), b.processId());

    QStringList names;
    const QString pictures = picturesIn("B", 2, &names);
    ASSERT_NO_FATAL_FAILURE(handOver("second", {pictures}, otherHome));
    EXPECT_TRUE(until(b, [&] { return listed("b", names); }, kPhaseTimeoutMs))
        << note(e2e::kListedNote, "b").toStdString();
    EXPECT_FALSE(noted(e2e::kListedNote, "a"));
    endBySignal(a, SIGTERM, "a");
    endBySignal(b, SIGTERM, "b");
}
