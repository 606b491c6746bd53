// The order upload against standard transfer clients, on a local lab of its
// own.
//
// The lab: lab/lab.py start --sftp-delay 25 --ftp-delay 25 in a temporary
// state folder: its FTP and SFTP servers on loopback, and each behind a relay
// that delays every direction by 25 ms (a round trip of 50 ms, as on a
// customer's line; for FTP the data connections too). The orders, made once
// in a temporary folder of random bytes that begin as JPEG files do, each
// with a small order form:
//
//   big    1 GiB in 20 images (--mib sets the size)
//   200    200 images of 2 MiB
//   1000   1,000 images of 256 KiB
//
// Each order goes over each link (FTP and SFTP, on loopback and through the
// relay, and FTP to the lab's Debian vsftpd in plain text on loopback, which
// serves each session in a process of its own where the lab's own FTP server,
// in Python, serves one at a time), by each tool, into a fresh folder on the
// server; the copies are checked by size and removed. The customer's line
// (--links ftp-line,sftp-line; not run unless asked for): the same relays of
// a second lab, started with --line-rate, that also pass no more than
// --line-mbit (40) Mbit/s toward the servers, shared by all connections; its
// rows say how near each tool comes to the line's limit (the order's bytes
// over the rate). Two links more carry ours alone, over FTP with TLS
// required to the lab's Debian proftpd on loopback: once to the proftpd that
// takes TLS 1.2 (and 1.3; ours asks for 1.2), once to its twin that takes
// TLS 1.3 only, with the same configuration and home; a table of their own
// sets the two side by side. The tools:
//
//   ours    CURLUploadThread (the upload worker and its transfer sessions,
//           TransferSettings::sessions at once), from Run() to finished()
//   lftp    lftp, mirror -R --parallel=4 --no-perms of the order's folder
//           (without --no-perms lftp sets each file's mode, a round trip
//           more per file)
//   rclone  rclone copy --transfers 4 of the order's folder
//   sftp    OpenSSH's sftp in batch mode, one put per file (SFTP only)
//   curl    curl -T of every file in one command (one connection)
//
// Every peer runs in its fastest form for the job; the first round prints
// each peer's command line (the login masked).
//
// Rounds alternate the order of the tools (ours first, then last, ...), and
// the order of an order's two TLS links. A peer slower than --drop times
// the fastest peer of its row in the first round is not run again (its
// first time stands), and a run longer than --timeout seconds is stopped
// and counts as that long. The table gives the median seconds of each
// tool, and ours against the best peer's median:
// ratio = best peer's time / our time, so 1.0 or more means ours is at
// least as fast. The TLS table gives ours over TLS 1.3 against ours over
// TLS 1.2 to the same server: ratio = the TLS 1.3 time / the TLS 1.2 time,
// the goal 1.5 or less.
//
// Usage: upload_bench [--rounds N] [--orders big,200,1000]
//            [--links ftp,vsftpd,ftp-relay,sftp,sftp-relay,ftp-line,sftp-line,
//                     proftpd-tls12,proftpd-tls13]
//            [--tools ours,lftp,...] [--mib N] [--line-mbit N]
//            [--sessions N] [--timeout S] [--drop F]
//            [--lab STATE-DIR]
// (--lab: a lab started by hand with lab.py start --sftp-delay 25
// --ftp-delay 25, whose logs stay for a look.)
// Needs root for the SFTP server (without it only FTP is measured) and the
// peers of scripts/deps.sh --bench.
#include "upload/curluploadthread.h"
#include "upload/mycurlsmbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kLabScript = QStringLiteral(LUMBREL_SOURCE_DIR "/lab/lab.py");
const QString kFormName = QStringLiteral("Order-2024-05-01.txt");

// A failure ends the benchmark, after the lab has been stopped.
struct Failure {
    QString why;
};
[[noreturn]] void die(const QString &why) { throw Failure{why}; }

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The lab, started in a folder of its own and stopped when the benchmark ends.
class Lab {
public:
    // A lab already running in that state folder instead (kept running).
    void useRunning(const QString &stateDir) { m_running = stateDir; }

    // lineRate: bytes per second toward the servers through the relays (0:
    // not limited).
    bool start(QString *error, qint64 lineRate = 0)
    {
        if (!m_running.isEmpty())
            return readState(error);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kPython, {kLabScript, "start", "--state-dir", dir(), "--sftp-delay", "25", "--ftp-delay", "25",
                          "--line-rate", QStringLiteral("%1,0").arg(lineRate), "--duration", "14400"});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            *error = QStringLiteral("the lab did not start: ") + QString::fromUtf8(p.readAll()).trimmed();
            return false;
        }
        m_started = true;
        return readState(error);
    }
    bool readState(QString *error)
    {
        QFile state(QDir(dir()).filePath("lab.json"));
        if (!state.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("the lab wrote no lab.json");
            return false;
        }
        json = QJsonDocument::fromJson(state.readAll()).object();
        return true;
    }
    ~Lab()
    {
        if (!m_started)
            return;
        QProcess p;
        p.start(kPython, {kLabScript, "stop", "--state-dir", dir()});
        p.waitForFinished(60000);
    }
    QString dir() const { return m_running.isEmpty() ? QDir(m_dir.path()).filePath("lab") : m_running; }
    QJsonObject ftp() const { return json.value("ftp").toObject(); }
    QJsonObject sftp() const { return json.value("sftp").toObject(); }
    QJsonObject proftpd() const { return json.value("proftpd").toObject(); }
    QString host() const { return json.value("host").toString(); }

    QJsonObject json;

private:
    QTemporaryDir m_dir;
    QString m_running;
    bool m_started = false;
};

// ---- orders ------------------------------------------------------------------------

struct OrderKind {
    QString key;
    QString title;
    int files;
    qint64 bytes; // of all images
};

// One order's files: the form and the images in one folder (what the peers
// send), the images also as the upload's list.
struct Order {
    OrderKind kind;
    QString folder;
    QList<UploadImage> images;
    qint64 bytes = 0; // form and images

    QStringList files() const
    {
        QStringList all{QDir(folder).filePath(kFormName)};
        for (const UploadImage &image : images)
            all << image.file;
        return all;
    }
};

Order makeOrder(const OrderKind &kind, const QString &root)
{
    Order order;
    order.kind = kind;
    order.folder = QDir(root).filePath("data-" + kind.key);
    QDir().mkpath(order.folder);
    const QByteArray form = "Order form of the upload benchmark\n" + QByteArray(400, 'x');
    QFile f(QDir(order.folder).filePath(kFormName));
    if (!f.open(QIODevice::WriteOnly) || f.write(form) != form.size())
        die("cannot write the order form in " + order.folder);
    f.close();
    order.bytes = form.size();
    QRandomGenerator random(20240501);
    QByteArray chunk(4 << 20, Qt::Uninitialized);
    for (int i = 0; i < kind.files; ++i) {
        const qint64 size = kind.bytes / kind.files + (i == kind.files - 1 ? kind.bytes % kind.files : 0);
        const QString name = QStringLiteral("image-%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        const QString path = QDir(order.folder).filePath(name);
        QFile image(path);
        if (!image.open(QIODevice::WriteOnly))
            die("cannot write " + path);
        for (qint64 left = size; left > 0;) {
            const qint64 n = std::min<qint64>(left, chunk.size());
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            // In the frame of a whole JPEG file, as the upload checks it:
            // its start and a scan's header, coded data without a marker,
            // its end marker.
            std::replace(chunk.begin(), chunk.end(), '\xFF', '\xFE');
            if (left == size)
                std::copy_n("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12, chunk.data());
            if (left == n)
                std::copy_n("\xFF\xD9", 2, chunk.data() + n - 2);
            if (image.write(chunk.constData(), n) != n)
                die("cannot write " + path + ": " + image.errorString());
            left -= n;
        }
        order.images.append({path, name});
        order.bytes += size;
    }
    return order;
}

// ---- links and tools ---------------------------------------------------------------

struct Link {
    QString key;
    QString title;
    bool sftp;
    bool relay;
    bool vsftpd = false; // Debian's vsftpd in plain text, not the lab's own FTP server
    bool line = false; // through the relay of the lab whose relays stand for a customer's line
    // Debian's proftpd, TLS required: the one that takes TLS 1.2 and 1.3
    // (Tls12: ours asks for 1.2), or its twin that takes TLS 1.3 only.
    enum class Tls { None, Tls12, Tls13 } tls = Tls::None;
};

enum class Tool { Ours, Lftp, Rclone, Sftp, Curl };
const std::vector<Tool> kTools{Tool::Ours, Tool::Lftp, Tool::Rclone, Tool::Sftp, Tool::Curl};
QString toolKey(Tool t)
{
    switch (t) {
    case Tool::Ours: return QStringLiteral("ours");
    case Tool::Lftp: return QStringLiteral("lftp");
    case Tool::Rclone: return QStringLiteral("rclone");
    case Tool::Sftp: return QStringLiteral("sftp");
    case Tool::Curl: return QStringLiteral("curl");
    }
    return {};
}
// The TLS links carry ours alone.
bool serves(Tool t, const Link &link)
{
    return (t != Tool::Sftp || link.sftp) && (t == Tool::Ours || link.tls == Link::Tls::None);
}

class Bench {
public:
    // Where our last upload's time went, in seconds: from the start to the
    // order form's start (the checks), a session's login alone over the
    // link (timed before the run), the form (from the checks' end to the
    // form's end: the login, less what of it went while the pictures were
    // checked, the order's folder and the form), the start of the images
    // (the form's end), the images (from there to the last image's end),
    // and the closing check that every file is whole on the server (from
    // there to the end).
    struct Stages {
        double checks = 0, login = 0, form = 0, begin = 0, images = 0, check = 0;
    };
    Stages last;

    // lineLab: the lab of the customer's line's links (or null).
    Bench(const Lab &lab, const Lab *lineLab, QString work, int sessions, double timeout)
        : lab(lab), lineLab(lineLab), work(std::move(work)), sessions(sessions), timeout(timeout)
    {
        knownHosts = QDir(this->work).filePath("known_hosts");
        QByteArray hosts;
        for (const Lab *l : {&lab, lineLab}) {
            if (!l || l->sftp().isEmpty())
                continue;
            QFile known(l->sftp().value("known_hosts").toString());
            if (known.open(QIODevice::ReadOnly))
                hosts += known.readAll();
        }
        writePrivate(knownHosts, hosts);
        askpass = QDir(this->work).filePath("askpass.sh");
        writePrivate(askpass, "#!/bin/sh\nprintf '%s\\n' \"$UPLOAD_BENCH_PASSWORD\"\n");
        QFile(askpass).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        rcloneConfig = QDir(this->work).filePath("rclone.conf");
        writePrivate(rcloneConfig, "");
    }

    const Lab &labOf(const Link &link) const { return link.line ? *lineLab : lab; }
    int port(const Link &link) const
    {
        const QJsonObject s = server(link);
        return s.value(link.tls == Link::Tls::Tls13 ? "tls13_port"
                       : link.vsftpd                ? "plain_port"
                       : link.relay                 ? "relay_port"
                                                    : "port").toInt();
    }
    QJsonObject server(const Link &link) const
    {
        const Lab &l = labOf(link);
        return link.tls != Link::Tls::None ? l.proftpd()
               : link.vsftpd               ? l.json.value("vsftpd").toObject()
               : link.sftp                 ? l.sftp()
                                           : l.ftp();
    }
    QString user(const Link &link) const { return server(link).value("user").toString(); }
    QString password(const Link &link) const { return server(link).value("password").toString(); }
    QString home(const Link &link) const { return server(link).value("home").toString(); }

    // Seconds for one tool's upload of the order into the remote folder.
    double run(Tool tool, const Order &order, const Link &link, const QString &remote)
    {
        const double seconds = tool == Tool::Ours ? ours(order, link, remote) : peer(tool, order, link, remote);
        if (seconds < timeout)
            landed(order, link, remote, tool);
        QDir(QDir(home(link)).filePath(remote)).removeRecursively();
        return seconds;
    }

private:
    static void writePrivate(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            die("cannot write " + path);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    double ours(const Order &order, const Link &link, const QString &remote)
    {
        TransferSettings s;
        s.protocolText = link.sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
        s.host = labOf(link).host();
        s.portText = QString::number(port(link));
        s.user = user(link);
        s.password = password(link);
        s.topLevelDirectory = link.sftp ? QStringLiteral("~") : QString();
        s.knownHostsFile = knownHosts;
        s.sessions = sessions;
        // Plain FTP, as every peer sends (the relayed server offers TLS);
        // over a TLS link, TLS required, the certificate checked.
        s.ftpTls = link.tls == Link::Tls::None ? InstallConfig::FtpTls::Off : InstallConfig::FtpTls::Require;
        if (link.tls != Link::Tls::None)
            s.caBundle = QDir(lab.dir()).filePath("ca.crt");

        // The working folder holds the form under the remote folder's name.
        const QString folder = QDir(work).filePath("orders/" + remote);
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(kFormName));
        QFile::copy(QDir(order.folder).filePath(kFormName), QDir(folder).filePath(kFormName));
        UploadRequest request;
        request.server = s;
        request.workingFolder = folder;
        request.images = order.images;
        request.company = QStringLiteral("Benchmark Lab");

        CURLUploadThread upload;
        QEventLoop loop;
        // The stages' ends, timed on the worker's threads as they emit them.
        // The loop ends on a quit that the worker's own finished() posts
        // once it has stored the end, so that every time is read after it
        // was stored (a queued receiver of finished() could run, and the
        // times be read, before a direct one had stored the end).
        QElapsedTimer clock;
        std::atomic<qint64> formStartNs = 0, formEndNs = 0, lastFileNs = 0, endNs = 0;
        std::optional<UploadOutcome> outcome;
        QString reason;
        QObject::connect(
            &upload, &CURLUploadThread::fileStarted, &loop,
            [&](int file, const QString &, quint64) {
                if (file < 0)
                    formStartNs = clock.nsecsElapsed();
            },
            Qt::DirectConnection);
        QObject::connect(
            &upload, &CURLUploadThread::fileFinished, &loop,
            [&](const UploadFileResult &r) {
                const qint64 now = clock.nsecsElapsed();
                if (r.file < 0) {
                    formEndNs = now;
                    return;
                }
                // The sessions' images end on threads of their own: the
                // latest end stands, whichever thread stores last.
                for (qint64 seen = lastFileNs; seen < now && !lastFileNs.compare_exchange_weak(seen, now);) {
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            &upload, &CURLUploadThread::finished, &loop,
            [&](UploadOutcome o, const QString &why) {
                endNs = clock.nsecsElapsed();
                outcome = o;
                reason = why;
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        const double login = loginSeconds(s);
        clock.start();
        upload.Run(request);
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        last.checks = formStartNs / 1e9;
        last.login = login;
        last.form = (formEndNs - formStartNs) / 1e9;
        last.begin = formEndNs / 1e9;
        last.images = (lastFileNs - formEndNs) / 1e9;
        last.check = (endNs - lastFileNs) / 1e9;
        QDir(folder).removeRecursively();
        if (*outcome != UploadOutcome::Succeeded)
            die(QStringLiteral("our upload of %1 over %2 failed: %3").arg(order.kind.title, link.title, reason));
        return seconds;
    }

    // A session's login alone over the link (over SFTP: connected, the host
    // key checked, SFTP started), as the form's session logs in.
    static double loginSeconds(const TransferSettings &s)
    {
        myCURLSMBS session(s);
        QElapsedTimer clock;
        clock.start();
        if (session.LogIn() != 0)
            die(QStringLiteral("a login to %1 failed: %2").arg(s.host, session.ErrorText()));
        return clock.nsecsElapsed() / 1e9;
    }

    double peer(Tool tool, const Order &order, const Link &link, const QString &remote)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString program = toolKey(tool);
        QStringList args;
        QByteArray input;
        QString shown; // the command line, for the output
        const QString sshOptions = QStringLiteral(
            "-o UserKnownHostsFile=%1 -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes "
            "-o PubkeyAuthentication=no").arg(knownHosts);
        switch (tool) {
        case Tool::Lftp: {
            // The login in a script of the benchmark's own, not on the command line.
            QByteArray script = "set cmd:fail-exit yes\nset net:max-retries 1\nset ftp:ssl-allow no\n";
            if (link.sftp)
                script += "set sftp:connect-program \"ssh -a -x " + sshOptions.toUtf8() + "\"\n";
            script += QStringLiteral("open -u \"%1\",\"%2\" %3://%4:%5\n")
                          .arg(user(link), password(link), link.sftp ? "sftp" : "ftp", labOf(link).host())
                          .arg(port(link)).toUtf8();
            script += "mirror -R --parallel=4 --no-perms \"" + order.folder.toUtf8() + "\" \"" + remote.toUtf8() + "\"\n";
            const QString file = QDir(work).filePath("lftp-script");
            writePrivate(file, script);
            args << "-f" << file;
            shown = QStringLiteral("lftp -f %1 <<< '%2'")
                        .arg(file, QString::fromUtf8(script).trimmed().replace(u'\n', QStringLiteral("; "))
                                       .replace(u'"' + password(link) + u'"', QStringLiteral("\"******\"")));
            break;
        }
        case Tool::Rclone: {
            // The remote from the environment, its password as rclone keeps it.
            QProcess obscure;
            obscure.start("rclone", {"obscure", "-"});
            obscure.write(password(link).toUtf8());
            obscure.closeWriteChannel();
            obscure.waitForFinished(30000);
            const QString prefix = QStringLiteral("RCLONE_CONFIG_LAB_");
            env.insert(prefix + "TYPE", link.sftp ? "sftp" : "ftp");
            env.insert(prefix + "HOST", labOf(link).host());
            env.insert(prefix + "PORT", QString::number(port(link)));
            env.insert(prefix + "USER", user(link));
            env.insert(prefix + "PASS", QString::fromUtf8(obscure.readAllStandardOutput()).trimmed());
            if (link.sftp)
                env.insert(prefix + "KNOWN_HOSTS_FILE", knownHosts);
            args << "--config" << rcloneConfig << "copy" << "--transfers" << "4" << order.folder << "lab:" + remote;
            shown = QStringLiteral("RCLONE_CONFIG_LAB_TYPE=%1 RCLONE_CONFIG_LAB_HOST=%2 RCLONE_CONFIG_LAB_PORT=%3 "
                                   "RCLONE_CONFIG_LAB_USER=%4 RCLONE_CONFIG_LAB_PASS=******%5 rclone %6")
                        .arg(link.sftp ? "sftp" : "ftp", labOf(link).host()).arg(port(link)).arg(user(link))
                        .arg(link.sftp ? " RCLONE_CONFIG_LAB_KNOWN_HOSTS_FILE=" + knownHosts : QString(), args.join(u' '));
            break;
        }
        case Tool::Sftp: {
            const QString batch = QDir(work).filePath("sftp-batch");
            QByteArray lines = "-mkdir " + remote.toUtf8() + "\ncd " + remote.toUtf8() + "\n";
            for (const QString &file : order.files())
                lines += "put \"" + file.toUtf8() + "\"\n";
            writePrivate(batch, lines);
            // BatchMode=no before -b, which would switch it on, keeps the
            // password prompt, which the askpass helper answers.
            args << "-q" << "-o" << "BatchMode=no" << "-b" << batch << "-P" << QString::number(port(link));
            for (const QString &option : sshOptions.split(u' '))
                args << option;
            args << "-o" << "PreferredAuthentications=password,keyboard-interactive" << "-o"
                 << "NumberOfPasswordPrompts=1" << user(link) + "@" + labOf(link).host();
            env.insert("SSH_ASKPASS", askpass);
            env.insert("SSH_ASKPASS_REQUIRE", "force");
            env.insert("UPLOAD_BENCH_PASSWORD", password(link));
            shown = QStringLiteral("sftp %1 <<< '-mkdir %2; cd %2; put FILE (x %3)'").arg(args.join(u' '), remote)
                        .arg(order.files().size());
            break;
        }
        case Tool::Curl: {
            // The login from a configuration on its standard input.
            args << "-sS" << "-K" << "-" << "--ftp-create-dirs";
            const QString folderURL = link.sftp
                                          ? QStringLiteral("sftp://%1:%2/~/%3/").arg(labOf(link).host()).arg(port(link)).arg(remote)
                                          : QStringLiteral("ftp://%1:%2/%3/").arg(labOf(link).host()).arg(port(link)).arg(remote);
            if (link.sftp)
                args << "--hostpubsha256" << labOf(link).sftp().value("host_key_sha256").toString();
            for (const QString &file : order.files())
                args << "-T" << file << folderURL;
            input = "user = \"" + user(link).toUtf8() + ':' + password(link).toUtf8() + "\"\n";
            shown = QStringLiteral("curl %1 <<< 'user = \"%2:******\"'")
                        .arg(QStringList(args.mid(0, 6)).join(u' ') + QStringLiteral(" ... (-T FILE %1 x %2)")
                                 .arg(folderURL).arg(order.files().size()), user(link));
            break;
        }
        case Tool::Ours:
            break;
        }
        const QString key = toolKey(tool) + u' ' + link.key + u' ' + order.kind.key;
        if (!m_shown.contains(key)) {
            m_shown.insert(key);
            say(QStringLiteral("    %1 (%2, %3): %4").arg(toolKey(tool), order.kind.title, link.title, shown));
        }
        process.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                loop.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        bool stopped = false;
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            stopped = true;
            process.kill();
        });
        QElapsedTimer clock;
        clock.start();
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        limit.start(int(timeout * 1000));
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (stopped) {
            process.waitForFinished(10000);
            return timeout;
        }
        if (process.error() == QProcess::FailedToStart)
            die(QStringLiteral("%1 did not start: %2").arg(program, process.errorString()));
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            die(QStringLiteral("%1 failed over %2 (%3): %4").arg(program, link.title).arg(process.exitCode())
                    .arg(QString::fromUtf8(process.readAll()).trimmed().right(2000)));
        return seconds;
    }

    // Every file arrived whole.
    void landed(const Order &order, const Link &link, const QString &remote, Tool tool) const
    {
        const QDir there(QDir(home(link)).filePath(remote));
        for (const QString &file : order.files()) {
            const QString name = QFileInfo(file).fileName();
            const qint64 size = QFileInfo(there.filePath(name)).size();
            if (size != QFileInfo(file).size())
                die(QStringLiteral("%1 holds %2 bytes of %3 after %4 over %5")
                        .arg(there.path()).arg(size).arg(name, toolKey(tool), link.title));
        }
    }

    const Lab &lab;
    const Lab *lineLab;
    QString work;
    int sessions;
    double timeout;
    QString knownHosts;
    QString askpass;
    QString rcloneConfig;
    QSet<QString> m_shown; // the tools whose command line was printed, per link and order
};

// The writes of the run before reach the disk before the next run starts, so
// that no run pays for another's.
void settle()
{
    QProcess sync;
    sync.start(QStringLiteral("sync"), {});
    sync.waitForFinished(300000);
}

// The machine's load average over the last minute, as the kernel gives it
// (the rounds' figures are only as steady as the machine was).
QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(load.readLine()).section(u' ', 0, 0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QStringList listOption(const QString &value) { return value.split(u',', Qt::SkipEmptyParts); }

template<typename Row>
std::optional<double> medianOf(const Row &row, Tool tool)
{
    const auto found = row.times.find(tool);
    if (found == row.times.end() || found->second.empty())
        return std::nullopt;
    return median(found->second);
}

// Each tool over the customer's line against the line's limit: the order's
// bytes over the line's rate (the goal: ours within 5% of it).
template<typename Row>
void sayLineTable(const std::vector<Row> &rows, const std::vector<Tool> &tools, qint64 lineRate)
{
    QStringList lines;
    bool met = true;
    for (const Row &row : rows) {
        if (!row.link.line)
            continue;
        const double limit = double(row.order->bytes) / double(lineRate);
        QString line = QStringLiteral("%1 %2 %3").arg(row.order->kind.title, -16).arg(row.link.title, -22)
                           .arg(limit, 9, 'f', 2);
        for (Tool t : tools) {
            const std::optional<double> m = medianOf(row, t);
            line += m ? QStringLiteral(" %1").arg(QStringLiteral("%1%").arg(100 * limit / *m, 0, 'f', 1), 9)
                      : QStringLiteral(" %1").arg("-", 9);
            if (t == Tool::Ours && m)
                met = met && limit / *m >= 0.95;
        }
        lines << line;
    }
    if (lines.isEmpty())
        return;
    say("");
    say(QStringLiteral("The customer's line (25 ms each way, %1 Mbit/s up): each tool's share of the line's rate")
            .arg(lineRate * 8 / 1e6));
    QString header = QStringLiteral("%1 %2 %3").arg("order", -16).arg("link", -22).arg("limit s", 9);
    for (Tool t : tools)
        header += QStringLiteral(" %1").arg(toolKey(t), 9);
    say(header);
    for (const QString &line : lines)
        say(line);
    say(QStringLiteral("(limit = the order's bytes over the line's rate; share = limit / the tool's median time)"));
    say(met ? QStringLiteral("ours within 5% of the line's limit in every order")
            : QStringLiteral("ours more than 5% below the line's limit in some order"));
}

// Over each link, the rate of ours with many small files against its rate
// with a few large ones (the goal over the 25 ms SFTP relay: 0.8 or more).
template<typename Row>
void sayRateOfSmallFiles(const std::vector<Row> &rows)
{
    for (const Row &small : rows) {
        if (small.order->kind.key != "1000")
            continue;
        for (const Row &big : rows) {
            if (big.order->kind.key != "big" || big.link.key != small.link.key)
                continue;
            const std::optional<double> a = medianOf(small, Tool::Ours), b = medianOf(big, Tool::Ours);
            if (!a || !b)
                continue;
            const double smallRate = small.order->bytes / *a, bigRate = big.order->bytes / *b;
            say(QStringLiteral("ours, %1: %2 at %3 MB/s, %4 of %5's %6 MB/s").arg(small.link.title, small.order->kind.title)
                    .arg(smallRate / 1e6, 0, 'f', 1).arg(smallRate / bigRate, 0, 'f', 2)
                    .arg(big.order->kind.title).arg(bigRate / 1e6, 0, 'f', 1));
        }
    }
}

// Ours over TLS 1.3 against ours over TLS 1.2 to the same proftpd, per order
// that went over both.
template<typename Row>
void sayTlsTable(const std::vector<Row> &rows, double timeout)
{
    QStringList lines;
    bool met = true;
    for (const Row &tls12 : rows) {
        if (tls12.link.tls != Link::Tls::Tls12)
            continue;
        for (const Row &tls13 : rows) {
            if (tls13.link.tls != Link::Tls::Tls13 || tls13.order != tls12.order)
                continue;
            const std::optional<double> a = medianOf(tls12, Tool::Ours), b = medianOf(tls13, Tool::Ours);
            if (!a || !b || *a <= 0)
                continue;
            const double ratio = *b / *a;
            met = met && ratio <= 1.5;
            lines << QStringLiteral("%1 %2 %3  %4x  (%5 rounds)").arg(tls12.order->kind.title, -16)
                         .arg(QStringLiteral("%1%2").arg(*a, 0, 'f', 2).arg(*a >= timeout ? "+" : ""), 10)
                         .arg(QStringLiteral("%1%2").arg(*b, 0, 'f', 2).arg(*b >= timeout ? "+" : ""), 10)
                         .arg(ratio, 0, 'f', 2).arg(tls13.times.at(Tool::Ours).size());
        }
    }
    if (lines.isEmpty())
        return;
    say("");
    say(QStringLiteral("FTP over TLS, ours to Debian's proftpd on loopback, TLS required (the same server and home):"));
    say(QStringLiteral("%1 %2 %3  %4").arg("order", -16).arg("TLS 1.2 s", 10).arg("TLS 1.3 s", 10).arg("ratio"));
    for (const QString &line : lines)
        say(line);
    say(QStringLiteral("(median seconds, the two links' turns alternating; ratio = TLS 1.3 / TLS 1.2)"));
    say(met ? QStringLiteral("TLS 1.3 within 1.5x of TLS 1.2 in every order")
            : QStringLiteral("TLS 1.3 slower than 1.5x TLS 1.2 in some order"));
}

int run(const QCoreApplication &app)
{
    int rounds = 3;
    qint64 mib = 1024;
    int sessions = InstallConfig::kDefaultUploadSessions;
    double timeout = 300;
    double drop = 3;
    double lineMbit = 40;
    QString labDir;
    QStringList orderKeys{"big", "200", "1000"};
    QStringList linkKeys{"ftp", "vsftpd", "ftp-relay", "sftp", "sftp-relay", "proftpd-tls12", "proftpd-tls13"};
    QStringList toolKeys;
    for (Tool t : kTools)
        toolKeys << toolKey(t);
    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            die("usage: upload_bench [--rounds N] [--orders big,200,1000] "
                "[--links ftp,vsftpd,ftp-relay,sftp,sftp-relay,ftp-line,sftp-line,proftpd-tls12,proftpd-tls13] "
                "[--tools ours,lftp,rclone,sftp,curl] [--mib N] [--line-mbit N] [--sessions N] [--timeout S] [--drop F] "
                "[--lab STATE-DIR]");
        const QString value = args.takeFirst();
        if (option == "--rounds")
            rounds = std::max(1, value.toInt());
        else if (option == "--orders")
            orderKeys = listOption(value);
        else if (option == "--links")
            linkKeys = listOption(value);
        else if (option == "--tools")
            toolKeys = listOption(value);
        else if (option == "--line-mbit")
            lineMbit = std::max(1.0, value.toDouble());
        else if (option == "--mib")
            mib = std::max<qint64>(20, value.toLongLong());
        else if (option == "--sessions")
            sessions = std::clamp(value.toInt(), 1, InstallConfig::kMostUploadSessions);
        else if (option == "--timeout")
            timeout = std::max(1.0, value.toDouble());
        else if (option == "--drop")
            drop = std::max(1.0, value.toDouble());
        else if (option == "--lab")
            labDir = value;
        else
            die("unknown option " + option);
    }
    std::vector<Tool> tools;
    for (Tool t : kTools) {
        if (!toolKeys.contains(toolKey(t)))
            continue;
        if (t != Tool::Ours && QStandardPaths::findExecutable(toolKey(t)).isEmpty())
            die(QStringLiteral("%1 is missing: scripts/deps.sh --bench installs it").arg(toolKey(t)));
        tools.push_back(t);
    }

    say(QStringLiteral("upload_bench: starting a lab with 25 ms relays in front of its FTP and SFTP servers..."));
    Lab lab;
    if (!labDir.isEmpty())
        lab.useRunning(labDir);
    QString error;
    if (!lab.start(&error))
        die(error);
    const qint64 lineRate = qint64(lineMbit * 1e6 / 8);
    std::optional<Lab> lineLab;
    if (linkKeys.contains("ftp-line") || linkKeys.contains("sftp-line")) {
        say(QStringLiteral("upload_bench: starting a second lab whose relays stand for a customer's line, "
                           "25 ms each way and %1 Mbit/s up...").arg(lineMbit));
        lineLab.emplace();
        if (!lineLab->start(&error, lineRate))
            die(error);
    }
    std::vector<Link> links;
    for (const Link &link : {Link{"ftp", "FTP loopback", false, false}, Link{"vsftpd", "FTP vsftpd loopback", false, false, true},
                             Link{"ftp-relay", "FTP 25 ms relay", false, true}, Link{"sftp", "SFTP loopback", true, false},
                             Link{"sftp-relay", "SFTP 25 ms relay", true, true},
                             Link{"ftp-line", QStringLiteral("FTP %1 Mbit/s line").arg(lineMbit), false, true, false, true},
                             Link{"sftp-line", QStringLiteral("SFTP %1 Mbit/s line").arg(lineMbit), true, true, false, true},
                             Link{"proftpd-tls12", "FTPS proftpd TLS 1.2", false, false, false, false, Link::Tls::Tls12},
                             Link{"proftpd-tls13", "FTPS proftpd TLS 1.3", false, false, false, false, Link::Tls::Tls13}}) {
        if (!linkKeys.contains(link.key))
            continue;
        if (link.tls != Link::Tls::None && lab.proftpd().value("tls13_port").toInt() == 0) {
            say("  " + link.title + ": skipped, the lab runs no proftpd (it needs root)");
            continue;
        }
        if (link.vsftpd && lab.json.value("vsftpd").toObject().value("plain_port").toInt() == 0) {
            say("  " + link.title + ": skipped, the lab runs no vsftpd");
            continue;
        }
        if (link.sftp && (link.line ? *lineLab : lab).sftp().isEmpty()) {
            say("  " + link.title + ": skipped, the lab has no SFTP server (it needs root)");
            continue;
        }
        links.push_back(link);
    }
    QTemporaryDir work;
    std::vector<Order> orders;
    for (const OrderKind &kind : {OrderKind{"big", QStringLiteral("20 x %1 MiB").arg(mib / 20.0, 0, 'f', 1), 20, mib << 20},
                                  OrderKind{"200", "200 x 2 MiB", 200, 200LL << 21},
                                  OrderKind{"1000", "1000 x 256 KiB", 1000, 1000LL << 18}}) {
        if (!orderKeys.contains(kind.key))
            continue;
        say("upload_bench: making the order " + kind.title + "...");
        orders.push_back(makeOrder(kind, work.path()));
    }
    say(QStringLiteral("upload_bench: %1 rounds, the order of the tools alternating; ours with %2 sessions, "
                       "peers: lftp mirror -R --parallel=4 --no-perms, "
                       "rclone copy --transfers 4, OpenSSH sftp, curl -T")
            .arg(rounds).arg(sessions));

    Bench bench(lab, lineLab ? &*lineLab : nullptr, work.path(), sessions, timeout);
    // times[row][tool]: the seconds of each round.
    struct Row {
        const Order *order;
        Link link;
        std::map<Tool, std::vector<double>> times;
        std::map<Tool, bool> dropped;
        std::vector<double> checkShares; // ours: the closing check's share of the upload
        std::vector<Bench::Stages> stages; // ours: where each upload's time went
    };
    std::vector<Row> rows;
    for (const Order &order : orders) {
        for (const Link &link : links)
            rows.push_back({&order, link, {}, {}, {}, {}});
    }
    // The rows in the order of a round: an order's TLS 1.2 row and its TLS
    // 1.3 row change places every other round.
    const auto turnOfRows = [&rows](int round) {
        std::vector<size_t> turn(rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            turn[k] = k;
        for (size_t k = 0; round % 2 && k + 1 < rows.size(); ++k) {
            if (rows[k].link.tls == Link::Tls::Tls12 && rows[k + 1].link.tls == Link::Tls::Tls13
                && rows[k].order == rows[k + 1].order)
                std::swap(turn[k], turn[k + 1]);
        }
        return turn;
    };
    int runNumber = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k : turnOfRows(round)) {
            Row &row = rows[k];
            std::vector<Tool> turn;
            for (Tool t : tools) {
                if (serves(t, row.link) && !row.dropped[t])
                    turn.push_back(t);
            }
            if ((round + int(&row - rows.data())) % 2)
                std::reverse(turn.begin(), turn.end());
            QString line = QStringLiteral("  round %1  %2, %3:").arg(round + 1).arg(row.order->kind.title, row.link.title);
            for (Tool t : turn) {
                settle();
                const QString remote = QStringLiteral("bench-%1-%2").arg(toolKey(t)).arg(++runNumber);
                const double seconds = bench.run(t, *row.order, row.link, remote);
                row.times[t].push_back(seconds);
                if (t == Tool::Ours && seconds > 0) {
                    row.checkShares.push_back(bench.last.check / seconds);
                    row.stages.push_back(bench.last);
                }
                line += QStringLiteral("  %1 %2 s%3").arg(toolKey(t)).arg(seconds, 0, 'f', 2).arg(seconds >= timeout ? "+" : "");
            }
            say(line + QStringLiteral("  (load %1)").arg(loadAverage()));
            if (round == 0) {
                double fastest = 0;
                for (Tool t : turn) {
                    if (t != Tool::Ours && (fastest == 0 || row.times[t][0] < fastest))
                        fastest = row.times[t][0];
                }
                for (Tool t : turn) {
                    if (t != Tool::Ours && row.times[t][0] > drop * fastest)
                        row.dropped[t] = true;
                }
            }
        }
    }

    say("");
    QString header = QStringLiteral("%1 %2").arg("order", -16).arg("link", -19);
    for (Tool t : tools)
        header += QStringLiteral(" %1").arg(toolKey(t) + " s", 9);
    header += QStringLiteral("  %1 %2").arg("best peer", -10).arg("ratio");
    say(header);
    bool met = true;
    for (const Row &row : rows) {
        QString line = QStringLiteral("%1 %2").arg(row.order->kind.title, -16).arg(row.link.title, -19);
        std::optional<double> ours, best;
        Tool bestTool = Tool::Ours;
        for (Tool t : tools) {
            const auto found = row.times.find(t);
            if (found == row.times.end() || found->second.empty()) {
                line += QStringLiteral(" %1").arg("-", 9);
                continue;
            }
            const double m = median(found->second);
            const bool one = found->second.size() == 1 && rounds > 1;
            line += QStringLiteral(" %1").arg(QStringLiteral("%1%2%3").arg(m, 0, 'f', 2).arg(m >= timeout ? "+" : "")
                                                  .arg(one ? "*" : ""), 9);
            if (t == Tool::Ours)
                ours = m;
            else if (!best || m < *best) {
                best = m;
                bestTool = t;
            }
        }
        if (ours && best) {
            const double ratio = *best / *ours;
            met = met && ratio >= 1.0;
            line += QStringLiteral("  %1 %2x").arg(toolKey(bestTool), -10).arg(ratio, 0, 'f', 2);
        }
        say(line);
    }
    say(QStringLiteral("(median seconds; ratio = the best peer's time / ours; * one round only, slower than %1x the "
                       "fastest peer in the first; + stopped at %2 s; the load average at the end %3)")
            .arg(drop).arg(timeout).arg(loadAverage()));
    for (const Row &row : rows) {
        if (!row.checkShares.empty())
            say(QStringLiteral("ours, %1 %2: the closing size check took %3% of the upload (median)")
                    .arg(row.order->kind.title, row.link.title)
                    .arg(100 * median(row.checkShares), 0, 'f', 2));
    }
    for (const Row &row : rows) {
        if (row.stages.empty())
            continue;
        const auto stage = [&row](double Bench::Stages::*of) {
            std::vector<double> v;
            for (const Bench::Stages &s : row.stages)
                v.push_back(s.*of);
            return median(v);
        };
        say(QStringLiteral("ours, %1 %2, median seconds: checks %3, a login alone %4, the login's rest, "
                           "folder and form %5, images begin at %6, images %7, closing check %8")
                .arg(row.order->kind.title, row.link.title)
                .arg(stage(&Bench::Stages::checks), 0, 'f', 3).arg(stage(&Bench::Stages::login), 0, 'f', 3)
                .arg(stage(&Bench::Stages::form), 0, 'f', 3).arg(stage(&Bench::Stages::begin), 0, 'f', 3)
                .arg(stage(&Bench::Stages::images), 0, 'f', 3).arg(stage(&Bench::Stages::check), 0, 'f', 3));
    }
    sayLineTable(rows, tools, lineRate);
    sayRateOfSmallFiles(rows);
    if (std::find(tools.begin(), tools.end(), Tool::Ours) != tools.end() && tools.size() > 1)
        say(met ? QStringLiteral("ours at least as fast as the best peer in every row")
                : QStringLiteral("ours slower than the best peer in some row"));
    sayTlsTable(rows, timeout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "upload_bench: %s\n", qPrintable(failure.why));
        return 1;
    }
}
