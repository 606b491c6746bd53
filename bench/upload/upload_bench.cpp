// The order upload against standard tools, on a local lab of its own.
//
// The lab: lab/lab.py start --sftp-delay 25 in a temporary state folder (its
// FTP server, its SFTP server, and a relay in front of the SFTP server that
// delays each direction by 25 ms, a round trip of 50 ms as on a customer's
// line). The order: 1 GiB of random bytes in 20 images plus a small order
// form, made in a temporary folder. Each run sends the whole order into a
// fresh folder on the server; the copies are checked by size and removed.
//
//   ours  CURLUploadThread (the upload worker with its transfer sessions),
//         from Run() to finished(), while the calling thread runs its event
//         loop and times its own turns (the longest pause is printed)
//   peer  curl -T of the same 21 files in one command (FTP and SFTP on the
//         lab's ports), and OpenSSH's sftp in batch mode through the relay
//
// Three pairings: FTP with curl, SFTP with curl, SFTP through the relay with
// sftp. The rounds alternate which of the two goes first; the figures are
// MB/s (10^6 bytes a second) over the bytes of the order, min and median of
// the rounds, and the ratio ours / peer of the medians. Goals: FTP 0.95 or
// more, SFTP 1.0 or more, SFTP through the relay 0.8 or more.
//
// Usage: upload_bench [--rounds N] [--mib N] [--only ftp|sftp|relay]
//                     [--buffer KIB] [--lanes 1|2]
// (--buffer and --lanes set the SFTP upload buffer and the number of SFTP
// transfers at once, the engine's two levers). Needs root for the SFTP
// server; without it only FTP is measured.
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kImages = 20;
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kLabScript = QStringLiteral(LUMBREL_SOURCE_DIR "/lab/lab.py");

// A failure ends the benchmark, after the lab has been stopped.
struct Failure {
    QString why;
};
[[noreturn]] void die(const QString &why) { throw Failure{why}; }

// The lab, started in a folder of its own and stopped when the benchmark ends.
class Lab {
public:
    bool start(QString *error)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kPython, {kLabScript, "start", "--state-dir", dir(), "--sftp-delay", "25", "--duration", "7200"});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            *error = QStringLiteral("the lab did not start: ") + QString::fromUtf8(p.readAll()).trimmed();
            return false;
        }
        m_started = true;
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
    QString dir() const { return QDir(m_dir.path()).filePath("lab"); }
    QJsonObject ftp() const { return json.value("ftp").toObject(); }
    QJsonObject sftp() const { return json.value("sftp").toObject(); }
    QString host() const { return json.value("host").toString(); }

    QJsonObject json;

private:
    QTemporaryDir m_dir;
    bool m_started = false;
};

// The order: a form and the images, in a temporary folder.
struct Order {
    QTemporaryDir dir;
    QByteArray form;
    QList<UploadImage> images;
    qint64 bytes = 0; // of the form and the images

    void make(qint64 total)
    {
        QDir(dir.path()).mkpath("images");
        form = "Order form of the upload benchmark\n" + QByteArray(400, 'x');
        bytes = form.size();
        QRandomGenerator random(20240501);
        QByteArray chunk(4 << 20, Qt::Uninitialized);
        for (int i = 0; i < kImages; ++i) {
            const qint64 size = total / kImages + (i == kImages - 1 ? total % kImages : 0);
            const QString name = QStringLiteral("image-%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
            const QString path = QDir(dir.path()).filePath("images/" + name);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                die("cannot write " + path);
            for (qint64 left = size; left > 0;) {
                const qint64 n = std::min<qint64>(left, chunk.size());
                random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
                if (f.write(chunk.constData(), n) != n)
                    die("cannot write " + path + ": " + f.errorString());
                left -= n;
            }
            images.append({path, name});
            bytes += size;
        }
    }

    QString folderPath(const QString &name) const { return QDir(dir.path()).filePath("orders/" + name); }
    // A working folder of that name holding the form; its path.
    QString workingFolder(const QString &name) const
    {
        const QString folder = folderPath(name);
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath("Order-2024-05-01.txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write(form) != form.size())
            die("cannot write the order form in " + folder);
        return folder;
    }
    // The local files in the order they are sent.
    QStringList files(const QString &folder) const
    {
        QStringList all{QDir(folder).filePath("Order-2024-05-01.txt")};
        for (const UploadImage &image : images)
            all << image.file;
        return all;
    }
};

enum class Pairing { FTP, SFTP, Relay };
const char *title(Pairing p)
{
    switch (p) {
    case Pairing::FTP: return "FTP, loopback";
    case Pairing::SFTP: return "SFTP, loopback";
    case Pairing::Relay: return "SFTP, 25 ms relay";
    }
    return "";
}
const char *key(Pairing p)
{
    switch (p) {
    case Pairing::FTP: return "ftp";
    case Pairing::SFTP: return "sftp";
    case Pairing::Relay: return "relay";
    }
    return "";
}
const char *peerName(Pairing p) { return p == Pairing::Relay ? "OpenSSH sftp" : "curl -T"; }
double goal(Pairing p)
{
    switch (p) {
    case Pairing::FTP: return 0.95;
    case Pairing::SFTP: return 1.0;
    case Pairing::Relay: return 0.8;
    }
    return 1;
}

// The calling thread's turns: a timer every 5 ms, and the longest wait
// between two of them.
class Turns {
public:
    Turns()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed());
            m_since.restart();
        });
        m_since.start();
        m_tick.start();
    }
    double longestMs() const { return std::max(m_longest, m_since.nsecsElapsed()) / 1e6; }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class Bench {
public:
    Bench(const Lab &lab, const Order &order, QString work) : lab(lab), order(order), work(std::move(work))
    {
        knownHosts = QDir(this->work).filePath("known_hosts");
        QFile::remove(knownHosts);
        if (!lab.sftp().isEmpty())
            QFile::copy(lab.sftp().value("known_hosts").toString(), knownHosts);
        askpass = QDir(this->work).filePath("askpass.sh");
        QFile script(askpass);
        if (!script.open(QIODevice::WriteOnly)
            || script.write("#!/bin/sh\nprintf '%s\\n' \"$UPLOAD_BENCH_PASSWORD\"\n") < 0)
            die("cannot write " + askpass);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    int port(Pairing p) const
    {
        if (p == Pairing::FTP)
            return lab.ftp().value("port").toInt();
        return lab.sftp().value(p == Pairing::Relay ? "relay_port" : "port").toInt();
    }
    QJsonObject server(Pairing p) const { return p == Pairing::FTP ? lab.ftp() : lab.sftp(); }
    QString home(Pairing p) const { return server(p).value("home").toString(); }

    // Seconds for our upload of the order into the folder.
    double ours(Pairing p, const QString &folderName, double *longestPause)
    {
        TransferSettings s;
        s.protocolText = p == Pairing::FTP ? QStringLiteral("FTP") : QStringLiteral("SFTP");
        s.host = lab.host();
        s.portText = QString::number(port(p));
        s.user = server(p).value("user").toString();
        s.password = server(p).value("password").toString();
        s.topLevelDirectory = p == Pairing::FTP ? QString() : QStringLiteral("~");
        s.knownHostsFile = knownHosts;

        UploadRequest request;
        request.server = s;
        request.workingFolder = order.workingFolder(folderName);
        request.images = order.images;
        request.company = QStringLiteral("Benchmark Lab");

        CURLUploadThread upload;
        QEventLoop loop;
        std::optional<UploadOutcome> outcome;
        QString reason;
        QObject::connect(&upload, &CURLUploadThread::finished, &loop, [&](UploadOutcome o, const QString &why) {
            outcome = o;
            reason = why;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        Turns turns;
        upload.Run(request);
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        *longestPause = std::max(*longestPause, turns.longestMs());
        if (*outcome != UploadOutcome::Succeeded)
            die(QStringLiteral("our %1 upload failed: %2").arg(title(p), reason));
        landed(p, folderName);
        return seconds;
    }

    // Seconds for the peer's upload of the same files into the folder.
    // The calling thread waits in its event loop meanwhile, so its longest
    // pause is what the machine alone makes of a 5 ms timer.
    double peer(Pairing p, const QString &folderName, double *longestPause)
    {
        const QStringList files = order.files(order.workingFolder(folderName));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QString program;
        QStringList args;
        QByteArray input;
        const QString user = server(p).value("user").toString();
        const QString password = server(p).value("password").toString();
        if (p != Pairing::Relay) {
            // curl: the login from a configuration on its standard input, so
            // that it stays out of the command line.
            program = QStringLiteral("curl");
            args << "-sS" << "-K" << "-" << "--ftp-create-dirs";
            const QString folderURL = p == Pairing::FTP
                                          ? QStringLiteral("ftp://%1:%2/%3/").arg(lab.host()).arg(port(p)).arg(folderName)
                                          : QStringLiteral("sftp://%1:%2/~/%3/").arg(lab.host()).arg(port(p)).arg(folderName);
            if (p == Pairing::SFTP)
                args << "--hostpubsha256" << lab.sftp().value("host_key_sha256").toString();
            for (const QString &file : files)
                args << "-T" << file << folderURL;
            input = "user = \"" + user.toUtf8() + ':' + password.toUtf8() + "\"\n";
        } else {
            // sftp: batch mode, the password from an askpass helper.
            program = QStringLiteral("sftp");
            const QString batch = QDir(work).filePath("batch-" + folderName);
            QFile b(batch);
            if (!b.open(QIODevice::WriteOnly))
                die("cannot write " + batch);
            b.write("-mkdir " + folderName.toUtf8() + "\ncd " + folderName.toUtf8() + "\n");
            for (const QString &file : files)
                b.write("put \"" + file.toUtf8() + "\"\n");
            b.close();
            // BatchMode=no before -b, which would switch it on, keeps the
            // password prompt, which the askpass helper answers.
            args << "-q" << "-o" << "BatchMode=no" << "-b" << batch << "-P" << QString::number(port(p))
                 << "-o" << "UserKnownHostsFile=" + knownHosts << "-o" << "GlobalKnownHostsFile=/dev/null"
                 << "-o" << "StrictHostKeyChecking=yes" << "-o" << "PubkeyAuthentication=no"
                 << "-o" << "PreferredAuthentications=password,keyboard-interactive"
                 << "-o" << "NumberOfPasswordPrompts=1" << user + "@" + lab.host();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("SSH_ASKPASS", askpass);
            env.insert("SSH_ASKPASS_REQUIRE", "force");
            env.insert("UPLOAD_BENCH_PASSWORD", password);
            process.setProcessEnvironment(env);
        }
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        Turns turns;
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        *longestPause = std::max(*longestPause, turns.longestMs());
        if (process.error() == QProcess::FailedToStart)
            die(QStringLiteral("%1 did not start: %2").arg(program, process.errorString()));
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            die(QStringLiteral("%1 failed (%2): %3").arg(program).arg(process.exitCode())
                    .arg(QString::fromUtf8(process.readAll()).trimmed()));
        landed(p, folderName);
        return seconds;
    }

private:
    // Every file arrived whole; then the copies go, to keep the disk free.
    void landed(Pairing p, const QString &folderName)
    {
        const QDir there(QDir(home(p)).filePath(folderName));
        const QStringList files = order.files(order.folderPath(folderName));
        for (int i = 0; i < files.size(); ++i) {
            const QString name = i == 0 ? QStringLiteral("Order-2024-05-01.txt") : order.images[i - 1].uploadName;
            const qint64 size = QFileInfo(there.filePath(name)).size();
            if (size != QFileInfo(files[i]).size())
                die(QStringLiteral("%1 holds %2 bytes of %3 after the %4 run").arg(there.path()).arg(size).arg(name, title(p)));
        }
        QDir(there).removeRecursively();
        QDir(order.folderPath(folderName)).removeRecursively();
    }

    const Lab &lab;
    const Order &order;
    QString work;
    QString knownHosts;
    QString askpass;
};

// The writes of the run before reach the disk before the next run starts, so
// that no run pays for another's.
void settle()
{
    QProcess sync;
    sync.start(QStringLiteral("sync"), {});
    sync.waitForFinished(300000);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

namespace {

int run(const QCoreApplication &app)
{
    int rounds = 3;
    int sessions = InstallConfig::kDefaultUploadSessions;
    qint64 mib = 1024;
    QString only;
    QStringList args = app.arguments().mid(1);
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            die("usage: upload_bench [--rounds N] [--mib N] [--only ftp|sftp|relay] [--buffer KIB] [--lanes 1|2]");
        const QString value = args.takeFirst();
        if (option == "--rounds")
            rounds = std::max(1, value.toInt());
        else if (option == "--mib")
            mib = std::max<qint64>(kImages, value.toLongLong());
        else if (option == "--only")
            only = value;
        else if (option == "--buffer")
            myCURLSMBS::setUploadBufferSize(value.toLong() * 1024);
        else if (option == "--lanes")
            sessions = value.toInt();
        else
            die("unknown option " + option);
    }

    for (const char *tool : {"curl", "sftp"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            die(QStringLiteral("%1 is missing: scripts/deps.sh --bench installs it").arg(tool));
    }
    QTemporaryDir work;
    std::fprintf(stdout, "upload_bench: starting a lab with a 25 ms SFTP relay, making %lld MiB in %d files...\n",
                 mib, kImages);
    std::fflush(stdout);
    Lab lab;
    QString error;
    if (!lab.start(&error))
        die(error);
    Order order;
    order.make(mib * 1024 * 1024);

    std::vector<Pairing> pairings;
    for (Pairing p : {Pairing::FTP, Pairing::SFTP, Pairing::Relay}) {
        if (!only.isEmpty() && only != QLatin1String(key(p)))
            continue;
        if (p != Pairing::FTP && lab.sftp().isEmpty()) {
            std::fprintf(stdout, "  %s: skipped, the lab has no SFTP server (it needs root)\n", title(p));
            continue;
        }
        pairings.push_back(p);
    }
    std::fprintf(stdout,
                 "upload_bench: %lld MiB in %d images + order form, %d rounds (order of the two alternating); "
                 "SFTP upload buffer %ld KiB, %d SFTP transfers at once\n",
                 mib, kImages, rounds, myCURLSMBS::uploadBufferSize() / 1024, sessions);
    std::fflush(stdout);

    Bench bench(lab, order, work.path());
    const double mb = order.bytes / 1e6;
    std::vector<std::vector<double>> ours(3), peers(3);
    double longestPause = 0, longestPeerPause = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Pairing p : pairings) {
            const int i = int(p);
            const bool oursFirst = (round + i) % 2 == 0;
            const QString base = QStringLiteral("bench-%1-%2").arg(key(p)).arg(round + 1);
            double a = 0, b = 0;
            for (int turn = 0; turn < 2; ++turn) {
                settle();
                if ((turn == 0) == oursFirst)
                    a = bench.ours(p, base + "-ours", &longestPause);
                else
                    b = bench.peer(p, base + "-peer", &longestPeerPause);
            }
            ours[i].push_back(mb / a);
            peers[i].push_back(mb / b);
            std::fprintf(stdout, "  round %d  %-18s ours %7.1f MB/s   %-13s %7.1f MB/s   ratio %.2f%s\n", round + 1,
                         title(p), mb / a, peerName(p), mb / b, b / a, oursFirst ? "" : "  (peer first)");
            std::fflush(stdout);
        }
    }

    std::fprintf(stdout, "\n%-18s %-26s %-14s %-26s %s\n", "", "ours MB/s (min / median)", "peer",
                 "peer MB/s (min / median)", "ratio of medians (goal)");
    bool met = true;
    for (Pairing p : pairings) {
        const int i = int(p);
        const double ratio = median(ours[i]) / median(peers[i]);
        met = met && ratio >= goal(p);
        std::fprintf(stdout, "%-18s %8.1f / %-15.1f %-14s %8.1f / %-15.1f %.2f (%.2f)\n", title(p),
                     *std::min_element(ours[i].begin(), ours[i].end()), median(ours[i]), peerName(p),
                     *std::min_element(peers[i].begin(), peers[i].end()), median(peers[i]), ratio, goal(p));
    }
    std::fprintf(stdout,
                 "longest wait between two turns of the calling thread's 5 ms timer: %.1f ms during our uploads, "
                 "%.1f ms while it only waited for the peers\n",
                 longestPause, longestPeerPause);
    std::fprintf(stdout, "goals %s\n", met ? "met" : "NOT met");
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
