// The tree the listing benchmarks walk: 200 folders of 100 small files
// each, with camera-like unique names.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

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

} // namespace benchtree
