#include "upload/imagessent.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>

namespace ImagesSent {

namespace {

QString recordIn(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kFileName)); }

} // namespace

bool Write(const QString &workingFolder, Count count)
{
    const QByteArray text = QByteArray::number(count.sent) + ' ' + QByteArray::number(count.images) + '\n';
    return SaveFile::WriteWhole(recordIn(workingFolder), text, SaveFile::Mode::OwnerOnly).ok;
}

std::optional<Count> Read(const QString &workingFolder)
{
    QFile file(recordIn(workingFolder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.read(64).trimmed().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool sentOk = false;
    bool imagesOk = false;
    const Count count{fields[0].toInt(&sentOk), fields[1].toInt(&imagesOk)};
    if (!sentOk || !imagesOk || count.images < 0 || count.sent < 0 || count.sent > count.images)
        return std::nullopt;
    return count;
}

} // namespace ImagesSent
