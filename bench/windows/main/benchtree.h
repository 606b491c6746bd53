// What the listing benchmarks share: the tree they walk (200 folders of 100
// small files each, with camera-like unique names), their peer find(1) over
// it, and the median of their rounds.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace benchtree {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

inline bool makeTree(const QString &top)
{
    const QByteArray content(2048, 'x');
    int n = 0;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("%1/%2_Holiday %3").arg(top).arg(100 + f).arg(f);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
            QFile file(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(n, 5, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(content.left(512 + n % 1500)) < 0)
                return false;
        }
    }
    return true;
}

// Runs find(1) over top with these arguments, reading all it prints;
// returns the milliseconds it took and counts its lines.
inline double runFind(const QString &top, const QStringList &arguments, qsizetype *lines)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.start(QStringLiteral("find"), QStringList{top} + arguments);
    QByteArray out;
    while (find.state() != QProcess::NotRunning || find.bytesAvailable() > 0) {
        find.waitForReadyRead(1000);
        out += find.readAllStandardOutput();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    *lines = out.count('\n');
    return ms;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace benchtree
