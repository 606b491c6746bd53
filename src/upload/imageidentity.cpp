#include "upload/imageidentity.h"
#include "upload/perimage.h"

#include "settings/savefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace ImageIdentity {

namespace {

QString recordOf(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kFileName)); }

// One line an image: its upload name, size, modification time and digest,
// separated by tabs (an upload name holds no control character).
using Record = QHash<QString, Identity>;

Record read(const QString &workingFolder)
{
    Record record;
    QFile file(recordOf(workingFolder));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return record;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            continue;
        bool sizeOk = false;
        bool timeOk = false;
        Identity identity;
        identity.size = fields[1].toULongLong(&sizeOk);
        identity.modifiedMs = fields[2].toLongLong(&timeOk);
        identity.digest = fields[3];
        if (sizeOk && timeOk)
            record.insert(QString::fromUtf8(fields[0]), identity);
    }
    return record;
}

SaveFile::Outcome write(const QString &workingFolder, const Record &record)
{
    QByteArray bytes;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        bytes += it.key().toUtf8() + '\t' + QByteArray::number(it->size) + '\t' + QByteArray::number(it->modifiedMs)
                 + '\t' + it->digest + '\n';
    }
    return SaveFile::WriteWhole(recordOf(workingFolder), bytes, SaveFile::Mode::OwnerOnly);
}

} // namespace

std::optional<Identity> Of(const QString &path, QString *why)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = info.exists() ? file.errorString() : QFile::tr("No such file or directory");
        return std::nullopt;
    }
    Identity identity;
    identity.size = quint64(file.size());
    identity.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(file.read(kBlockBytes));
    if (file.size() > kBlockBytes) {
        file.seek(std::max(kBlockBytes, file.size() - kBlockBytes));
        hash.addData(file.read(kBlockBytes));
    }
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    identity.digest = hash.result().toHex();
    return identity;
}

Check Compare(const QString &workingFolder, const QList<UploadImage> &images)
{
    Check check;
    Record record = read(workingFolder);
    bool added = false;
    struct Seen {
        std::optional<Identity> identity;
        QString why;
    };
    const QList<Seen> seen = PerImage<Seen>(images.size(), [&images](qsizetype i) {
        Seen s;
        s.identity = Of(images[i].file, &s.why);
        return s;
    });
    for (int i = 0; i < images.size(); ++i) {
        const std::optional<Identity> &now = seen[i].identity;
        check.now.append(now);
        if (!now) {
            if (check.gone.isEmpty()) {
                check.gone = images[i].file;
                check.goneWhy = seen[i].why;
            }
            continue;
        }
        const auto recorded = record.constFind(images[i].uploadName);
        if (recorded == record.cend()) {
            record.insert(images[i].uploadName, *now);
            added = true;
        } else if (!(*recorded == *now)) {
            check.changed.insert(i);
        }
    }
    if (added) {
        const SaveFile::Outcome written = write(workingFolder, record);
        if (!written.ok)
            check.unrecorded = written.reason.isEmpty() ? QFile::tr("Unknown error") : written.reason;
    }
    return check;
}

bool Update(const QString &workingFolder, const QList<UploadImage> &images, const Check &check,
            const QSet<int> &sentWhole)
{
    Record record = read(workingFolder);
    bool changed = false;
    for (int i : sentWhole) {
        if (i < 0 || i >= images.size() || i >= check.now.size() || !check.now[i])
            continue;
        const auto recorded = record.constFind(images[i].uploadName);
        if (recorded != record.cend() && *recorded == *check.now[i])
            continue;
        record.insert(images[i].uploadName, *check.now[i]);
        changed = true;
    }
    return !changed || write(workingFolder, record).ok;
}

} // namespace ImageIdentity
