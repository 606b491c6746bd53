// What the upload tests share: the lab's file servers as transfer settings,
// a working folder with an order form and images of random bytes, and the
// runs of an upload waited for on the test's event loop.
#pragma once

#include "app/core/installconfig.h"
#include "app/core/notifications.h"
#include "app/core/transcript.h"
#include "testsupport.h"
#include "upload/curluploadthread.h"
#include "upload/knownhosts.h"
#include "labconfig.h"
#include "upload/servercopies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace uploadtest {

// FtpTls: the lab's FTP server that requires explicit TLS (passive);
// RelayedFTP: its FTP server behind a relay that delays each direction (TLS
// offered, not required; passive); Vsftpd: Debian's vsftpd, TLS required
// with the session of every data connection reused (passive); Proftpd:
// Debian's proftpd with Debian's defaults (TLS required, no APPE or REST
// before STOR: a part-sent file cannot be continued); ProftpdTls13 and
// ProftpdTls13NoReuse: the same taking TLS 1.3 only, with and without the
// data connections' reuse of the control connection's TLS session.
enum class Server { PassiveFTP, ActiveFTP, SFTP, FtpTls, RelayedFTP, Vsftpd, Proftpd, ProftpdTls13, ProftpdTls13NoReuse };

inline const char *name(Server server)
{
    switch (server) {
    case Server::PassiveFTP: return "passive FTP";
    case Server::ActiveFTP: return "active FTP";
    case Server::SFTP: return "SFTP";
    case Server::FtpTls: return "FTP over TLS";
    case Server::RelayedFTP: return "relayed FTP";
    case Server::Vsftpd: return "vsftpd";
    case Server::Proftpd: return "proftpd";
    case Server::ProftpdTls13: return "proftpd (TLS 1.3 only)";
    case Server::ProftpdTls13NoReuse: return "proftpd (TLS 1.3 only, no session reuse)";
    }
    return "";
}

// A name for a table's row.
inline std::string rowName(Server server)
{
    switch (server) {
    case Server::PassiveFTP: return "PassiveFTP";
    case Server::ActiveFTP: return "ActiveFTP";
    case Server::SFTP: return "SFTP";
    case Server::FtpTls: return "FtpTls";
    case Server::RelayedFTP: return "RelayedFTP";
    case Server::Vsftpd: return "Vsftpd";
    case Server::Proftpd: return "Proftpd";
    case Server::ProftpdTls13: return "ProftpdTls13";
    case Server::ProftpdTls13NoReuse: return "ProftpdTls13NoReuse";
    }
    return "";
}

inline bool isProftpd(Server server)
{
    return server == Server::Proftpd || server == Server::ProftpdTls13 || server == Server::ProftpdTls13NoReuse;
}

// Whether the server lets an upload continue a part-sent file (APPE).
inline bool continuesFiles(Server server) { return !isProftpd(server); }

inline std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// Random bytes with a marker that must never reach the transcript.
inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(quint32(size) * 2654435761u);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    static const QByteArray marker("FILE-DATA-MARKER");
    if (size >= marker.size())
        bytes.replace(0, marker.size(), marker);
    return bytes;
}

// Random bytes in the frame of a JPEG file (its start, a scan's header,
// coded data that holds no marker, its end marker), so that the upload
// takes them for a whole picture; size bytes, or the frame alone when that
// is more.
inline QByteArray jpegLike(qsizetype size)
{
    static const QByteArray start("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12);
    static const QByteArray end("\xFF\xD9");
    QByteArray data = randomBytes(std::max<qsizetype>(0, size - start.size() - end.size()));
    data.replace('\xFF', '\xFE');
    return start + data + end;
}


// The result of one run of an upload.
struct RunResult {
    UploadOutcome outcome = UploadOutcome::Failed;
    QString reason;
    UploadFailure failure = UploadFailure::Connection;
    QList<UploadFileResult> results;
    QStringList statuses;
    bool finished = false;
    int finishedSignals = 0;
    qint64 lastScale = -1;

    // The result of a file (-1 the order form, 0.. the images), or null.
    const UploadFileResult *result(int file) const
    {
        for (const UploadFileResult &r : results) {
            if (r.file == file)
                return &r;
        }
        return nullptr;
    }
    // The same, as a copy that reads as failed when the file was not handled.
    UploadFileResult of(int file) const
    {
        const UploadFileResult *r = result(file);
        if (r)
            return *r;
        UploadFileResult none;
        none.result = -1;
        return none;
    }

    quint64 sent() const
    {
        quint64 total = 0;
        for (const UploadFileResult &r : results)
            total += r.sent;
        return total;
    }
};

class UploadLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        ASSERT_TRUE(work.isValid());
        ASSERT_NO_FATAL_FAILURE(testsupport::useLabConfig(*lab()));
        data = std::make_unique<testsupport::TempAppData>();
        QDir().mkpath(data->programFolder());
        Transcript::instance()->clear();
        Notifications::instance()->clearHistory();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folderName = QStringLiteral("Order %1-%2 ü").arg(QString::fromUtf8(info->name())).arg(testsupport::runToken());
        folderName.replace(u'/', u'-');
    }
    void TearDown() override
    {
        data.reset();
        InstallConfig::set(InstallConfig{});
    }

    // The lab's settings for a server, with the known hosts the lab names.
    static const char *key(Server server)
    {
        return server == Server::SFTP ? "sftp" : server == Server::Vsftpd ? "vsftpd" : isProftpd(server) ? "proftpd" : "ftp";
    }
    TransferSettings settings(Server server) const
    {
        TransferSettings s;
        const bool sftp = server == Server::SFTP;
        const QJsonObject json = lab()->server(key(server));
        s.protocolText = sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
        s.host = lab()->json.value("host").toString();
        const char *port = server == Server::FtpTls                ? "tls_port"
                           : server == Server::RelayedFTP          ? "relay_port"
                           : server == Server::ProftpdTls13        ? "tls13_port"
                           : server == Server::ProftpdTls13NoReuse ? "tls13_noreuse_port"
                                                                   : "port";
        s.portText = QString::number(json.value(port).toInt());
        s.caBundle = lab()->caFile();
        s.user = json.value("user").toString();
        s.password = json.value("password").toString();
        s.topLevelDirectory = sftp ? QStringLiteral("~") : QString();
        s.activeFTP = server == Server::ActiveFTP;
        KnownHosts::Seed();
        s.knownHostsFile = KnownHosts::file();
        s.tlsHostsFile = KnownHosts::tlsFile();
        return s;
    }
    bool available(Server server) const
    {
        const QJsonObject json = lab()->server(key(server));
        return !json.isEmpty() && (server != Server::FtpTls || json.contains("tls_port"))
               && (server != Server::RelayedFTP || json.contains("relay_port"));
    }
    // For the tests of the SFTP host key: skipped where the lab has no SFTP
    // server; else the program's known hosts start with nothing seeded from
    // the lab's, as for a host met for the first time.
    void startWithoutKnownHosts()
    {
        if (!available(Server::SFTP))
            GTEST_SKIP() << "the lab offers no SFTP server";
        InstallConfig config = InstallConfig::current();
        config.knownHosts.clear();
        InstallConfig::set(config);
    }
    // The lab's own SFTP host key, as its known hosts give it for its port.
    QByteArray labHostKey() const
    {
        const int port = lab()->server("sftp").value("port").toInt();
        const QByteArray name = KnownHosts::EntryName(QStringLiteral("127.0.0.1"), port).toUtf8();
        for (const QByteArray &line : testsupport::readFile(lab()->server("sftp").value("known_hosts").toString()).split('\n')) {
            if (line.startsWith(name + ' '))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }
    QString serverHome(Server server) const
    {
        return lab()->server(key(server)).value("home").toString();
    }
    // Where the order's folder lands on the server: below the lab's upload
    // folder, the login's folder unless a test names another.
    QString landed(Server server) const
    {
        return QDir(QDir(serverHome(server)).filePath(uploadFolder)).filePath(folderName);
    }

    // A working folder with an order form and images of the given sizes.
    QString order(const QList<qsizetype> &sizes)
    {
        const QString folder = QDir(work.path()).filePath(folderName);
        EXPECT_TRUE(QDir().mkpath(folder));
        formBytes = "enciphered order form " + randomBytes(300).toBase64();
        EXPECT_TRUE(testsupport::writeFile(QDir(folder).filePath("Order-2024-05-01.txt"), formBytes));
        images.clear();
        for (int i = 0; i < sizes.size(); ++i) {
            const QString file = QDir(work.path()).filePath(QStringLiteral("pictures/img%1.jpg").arg(i));
            EXPECT_TRUE(testsupport::writeFile(file, jpegLike(sizes[i] + i)));
            images.append({file, QStringLiteral("Photo %1 #1.jpg").arg(i + 1)});
        }
        return folder;
    }

    UploadRequest request(const TransferSettings &server, const QString &folder) const
    {
        UploadRequest r;
        r.server = server;
        r.workingFolder = folder;
        r.images = images;
        r.company = QStringLiteral("Tessary Photo Lab");
        return r;
    }

    // Runs an upload to its end; during it, onProgress sees each progress
    // report and may pause the upload.
    RunResult upload(const UploadRequest &request,
               const std::function<void(CURLUploadThread &, const UploadProgress &)> &onProgress = {},
               int timeoutMs = 120000)
    {
        CURLUploadThread thread;
        return runOn(thread, request, onProgress, timeoutMs);
    }
    // The same on a worker the test keeps, to ask it afterwards.
    RunResult runOn(CURLUploadThread &thread, const UploadRequest &request,
               const std::function<void(CURLUploadThread &, const UploadProgress &)> &onProgress = {},
               int timeoutMs = 120000)
    {
        RunResult run;
        record(thread, run, onProgress);
        thread.Run(request);
        awaitEnd(run, timeoutMs);
        return run;
    }
    // Keeps in `run`, which outlives the worker, what the worker reports
    // from now on; onProgress sees each progress report and may pause the
    // upload.
    static void record(CURLUploadThread &thread, RunResult &run,
                       std::function<void(CURLUploadThread &, const UploadProgress &)> onProgress = {})
    {
        // The signals come from the worker's lanes (two at once over SFTP):
        // the receivers run on this thread, one at a time.
        QObject::connect(&thread, &CURLUploadThread::statusChanged, &thread, [&](const QString &s) { run.statuses << s; });
        QObject::connect(&thread, &CURLUploadThread::progress, &thread, [&, onProgress](const UploadProgress &p) {
            EXPECT_GE(p.scale, run.lastScale);
            run.lastScale = p.scale;
            if (onProgress)
                onProgress(thread, p);
        });
        QObject::connect(&thread, &CURLUploadThread::fileFinished, &thread, [&](const UploadFileResult &r) { run.results << r; });
        QObject::connect(&thread, &CURLUploadThread::finished, &thread,
                         [&](UploadOutcome outcome, const QString &reason, UploadFailure failure) {
            run.outcome = outcome;
            run.reason = reason;
            run.failure = failure;
            run.finished = true;
            ++run.finishedSignals;
        });
    }
    // Waits for the worker's finished() (the bound guards against a hang
    // only) and sees that no second one follows; whether it came.
    static bool awaitEnd(const RunResult &run, int timeoutMs = 120000)
    {
        const bool ended = QTest::qWaitFor([&] { return run.finished; }, timeoutMs);
        EXPECT_TRUE(ended) << "the upload ends";
        QCoreApplication::processEvents(); // a second finished() would arrive now
        EXPECT_EQ(run.finishedSignals, 1);
        return ended;
    }

    // The server's copy of an image cut back to `bytes` (gone at 0), as an
    // upload broken off there leaves it, and the order's record of what it
    // sent of the image saying so.
    void brokenOff(Server server, const QString &workingFolder, int image, qint64 bytes) const
    {
        const QString copy = QDir(landed(server)).filePath(images[image].uploadName);
        if (bytes == 0)
            ASSERT_TRUE(QFile::remove(copy));
        else
            ASSERT_TRUE(QFile(copy).resize(bytes));
        ServerCopies::Record record = ServerCopies::Read(workingFolder);
        record.files.insert(images[image].uploadName, {0, quint64(bytes)});
        ASSERT_TRUE(ServerCopies::Write(workingFolder, record));
    }

    // Whether the server holds the order form and every image, byte for byte.
    void expectLanded(Server server) const
    {
        const QDir dir(landed(server));
        EXPECT_EQ(testsupport::readFile(dir.filePath("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images) {
            const QByteArray there = testsupport::readFile(dir.filePath(image.uploadName));
            EXPECT_TRUE(there == testsupport::readFile(image.file))
                << image.uploadName.toStdString() << ": " << there.size() << " bytes on the server";
        }
    }

    // The transcript holds the dialogue and none of the secrets or data.
    void expectCleanTranscript(const TransferSettings &server, const QStringList &dialogue) const
    {
        const QString text = Transcript::instance()->text();
        for (const QString &line : dialogue)
            EXPECT_TRUE(text.contains(line)) << line.toStdString();
        EXPECT_FALSE(text.contains(server.password));
        EXPECT_FALSE(text.contains(server.user));
        EXPECT_FALSE(text.contains("FILE-DATA-MARKER"));
    }

    QTemporaryDir work;
    std::unique_ptr<testsupport::TempAppData> data;
    QString folderName;
    QString uploadFolder; // relative to the login's folder
    QByteArray formBytes;
    QList<UploadImage> images;
};

// The same, for each server of a table (skipped where the lab has none).
class ServerTest : public UploadLabTest, public ::testing::WithParamInterface<Server> {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        if (!available(GetParam()))
            GTEST_SKIP() << "the lab offers no " << name(GetParam()) << " server";
    }
};

} // namespace uploadtest
