/*
 * Turns lists of fields into tab-separated lines and back, with no escaping either way; writing
 * builds all the bytes in memory before the file is replaced.
 */
#include "settings/tabbedrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TabbedRecord {

QString PathIn(const QString &workingFolder, const char *fileName)
{
    return QDir(workingFolder).filePath(QLatin1String(fileName));
}

QList<QByteArrayList> Lines(const QString &path)
{
    QList<QByteArrayList> lines;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return lines;
    // Empty fields keep their place ("a\t\tb" gives three), and an empty file gives one line of
    // one empty field.
    for (const QByteArray &line : file.readAll().split('\n'))
        lines.append(line.split('\t'));
    return lines;
}

SaveFile::Outcome Write(const QString &path, const QList<QByteArrayList> &lines)
{
    QByteArray bytes;
    for (const QByteArrayList &fields : lines)
        bytes += fields.join('\t') + '\n';
    return SaveFile::WriteWhole(path, bytes, SaveFile::Mode::OwnerOnly);
}

} // namespace TabbedRecord
