// The resume of an order over FTP with TLS against the same resume in plain
// text, on Debian's vsftpd, which takes a data connection only at STOR.
//
// A lab of its own (lab/lab.py start) runs vsftpd twice over one folder: TLS
// required, and plain. An order of 200 images (--files, --kib) is sent once;
// then each round resumes it whole over each server, the order of the runs
// alternating: every file is asked for its size and found whole, so the time
// is the round trips of the resume, which libcurl runs while each data
// connection's TLS handshake waits for the server. Beside ours, lftp's mirror
// -R of the same folder (which lists the folder instead of asking each
// file's size), over TLS and plain, as a customer would run it.
//
// It prints the median seconds of each, and ours over TLS against ours in
// plain text (resumes over TLS should take at most 1.5 times as long).
//
// Usage: resume_bench [--rounds N] [--files N] [--kib N]
// Needs root (the lab's vsftpd logs in the lab's system user) and lftp
// (scripts/deps.sh --bench).
#include "upload/curluploadthread.h"
#include "upload/mycurlsmbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kLabScript = QStringLiteral(LUMBREL_SOURCE_DIR "/lab/lab.py");
const QString kFormName = QStringLiteral("Order-2024-05-01.txt");

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Server {
    QString title;
    int port;
    bool tls;
};

class Resume {
public:
    Resume(QJsonObject lab, QString work) : m_lab(std::move(lab)), m_work(std::move(work)) {}

    QJsonObject vsftpd() const { return m_lab.value("vsftpd").toObject(); }

    // Our upload worker over the server, from Run() to finished(); the seconds.
    double ours(const Server &server, const QString &folder, const QList<UploadImage> &images) const
    {
        TransferSettings s;
        s.protocolText = QStringLiteral("FTP");
        s.host = m_lab.value("host").toString();
        s.portText = QString::number(server.port);
        s.user = vsftpd().value("user").toString();
        s.password = vsftpd().value("password").toString();
        s.caBundle = m_lab.value("ca_file").toString();
        s.ftpTls = server.tls ? InstallConfig::FtpTls::Require : InstallConfig::FtpTls::Off;
        UploadRequest request;
        request.server = s;
        request.workingFolder = folder;
        request.images = images;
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
        upload.Run(request);
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (outcome != UploadOutcome::Succeeded) {
            say("resume_bench: our upload to " + server.title + " failed: " + reason);
            std::exit(1);
        }
        return seconds;
    }

    // lftp's mirror -R of the folder into the server's folder of that name.
    double lftp(const Server &server, const QString &folder) const
    {
        const QString name = QFileInfo(folder).fileName();
        const QString script =
            QStringLiteral("set ftp:ssl-force %1; set ftp:ssl-protect-data %1; set ssl:ca-file %2; "
                           "set ssl:verify-certificate yes; set net:max-retries 1; "
                           "open -u %3,%4 -p %5 ftp://%6; mirror -R --no-perms \"%7\" \"%8\"")
                .arg(server.tls ? "true" : "false", m_lab.value("ca_file").toString(),
                     vsftpd().value("user").toString(), vsftpd().value("password").toString())
                .arg(server.port)
                .arg(m_lab.value("host").toString(), folder, name);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
        p.waitForFinished(-1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (p.exitCode() != 0) {
            say("resume_bench: lftp to " + server.title + " failed: " + QString::fromUtf8(p.readAll()).trimmed());
            std::exit(1);
        }
        return seconds;
    }

private:
    QJsonObject m_lab;
    QString m_work;
};

int run(QCoreApplication &app)
{
    int rounds = 5, files = 200, kib = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--files")
            files = args[i + 1].toInt();
        else if (args[i] == "--kib")
            kib = args[i + 1].toInt();
    }
    QTemporaryDir work;
    const QString labDir = QDir(work.path()).filePath("lab");
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(kPython, {kLabScript, "start", "--state-dir", labDir, "--duration", "3600"});
    start.waitForFinished(120000);
    QFile state(QDir(labDir).filePath("lab.json"));
    if (start.exitCode() != 0 || !state.open(QIODevice::ReadOnly)) {
        say("resume_bench: the lab did not start: " + QString::fromUtf8(start.readAll()).trimmed());
        return 1;
    }
    const QJsonObject lab = QJsonDocument::fromJson(state.readAll()).object();
    const auto stop = qScopeGuard([&] {
        QProcess p;
        p.start(kPython, {kLabScript, "stop", "--state-dir", labDir});
        p.waitForFinished(60000);
    });
    Resume bench(lab, work.path());
    if (bench.vsftpd().isEmpty()) {
        say("resume_bench: the lab runs no vsftpd (it needs root and Debian's vsftpd)");
        return 1;
    }

    // The order: its working folder (with the form) holds the images too,
    // as lftp sends that folder.
    const QString folder = QDir(work.path()).filePath("Resume Order");
    QDir().mkpath(folder);
    QFile form(QDir(folder).filePath(kFormName));
    form.open(QIODevice::WriteOnly);
    form.write("Order form of the resume benchmark\n" + QByteArray(400, 'x'));
    form.close();
    QList<UploadImage> images;
    QRandomGenerator random(20261217);
    for (int i = 0; i < files; ++i) {
        QByteArray bytes(kib * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // In the frame of a whole JPEG file, as the upload checks it.
        std::replace(bytes.begin(), bytes.end(), '\xFF', '\xFE');
        std::copy_n("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12, bytes.data());
        std::copy_n("\xFF\xD9", 2, bytes.data() + bytes.size() - 2);
        const QString name = QStringLiteral("image-%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        QFile image(QDir(folder).filePath(name));
        image.open(QIODevice::WriteOnly);
        image.write(bytes);
        images.append({image.fileName(), name});
    }

    const Server tls{QStringLiteral("vsftpd, TLS"), bench.vsftpd().value("port").toInt(), true};
    const Server plain{QStringLiteral("vsftpd, plain"), bench.vsftpd().value("plain_port").toInt(), false};
    say(QStringLiteral("resume_bench: an order of %1 images of %2 KiB, sent once, then resumed whole %3 times "
                       "over each server, the order of the runs alternating")
            .arg(files).arg(kib).arg(rounds));
    bench.ours(plain, folder, images);
    say(QStringLiteral("  peers: lftp -c \"set ftp:ssl-force true|false; ...; mirror -R --no-perms '%1' '%2'\"")
            .arg(folder, QFileInfo(folder).fileName()));

    std::map<QString, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::pair<QString, std::function<double()>>> turn{
            {"ours TLS", [&] { return bench.ours(tls, folder, images); }},
            {"ours plain", [&] { return bench.ours(plain, folder, images); }},
            {"lftp TLS", [&] { return bench.lftp(tls, folder); }},
            {"lftp plain", [&] { return bench.lftp(plain, folder); }},
        };
        if (round % 2)
            std::reverse(turn.begin(), turn.end());
        QString line = QStringLiteral("  round %1:").arg(round + 1);
        for (auto &[name, go] : turn) {
            const double s = go();
            times[name].push_back(s);
            line += QStringLiteral("  %1 %2 s").arg(name).arg(s, 0, 'f', 2);
        }
        say(line);
    }
    say("");
    for (const auto &[name, t] : times)
        say(QStringLiteral("%1 %2 s (median)").arg(name, -12).arg(median(t), 0, 'f', 2));
    const double ratio = median(times["ours TLS"]) / median(times["ours plain"]);
    say(QStringLiteral("ours over TLS / ours in plain text: %1x (at most 1.5x wanted)").arg(ratio, 0, 'f', 2));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return run(app);
}
