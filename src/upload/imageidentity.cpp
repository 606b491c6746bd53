/*
 * Tells whether an image file is still the one an earlier run met, by comparing its size,
 * modification time and a digest of its two ends with a tab-separated record. Of reads a single
 * file and touches no record, so its results can be gathered beforehand and handed to Compare by
 * index. Compare adds the images the record lacks and merely reports those that differ; Update,
 * called after the sending, puts what Compare saw in place of their old entries. Entries are keyed
 * by upload name, not by path. Nothing stays in memory between the calls: both read the record
 * afresh.
 */
#include "upload/imageidentity.h"

#include "settings/savefile.h"
#include "settings/tabbedrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace ImageIdentity {

namespace {

// OpenSSL's SHA-256, which takes a thousand images' blocks in a tenth of
// the time QCryptographicHash needs (the digest is the same).
QByteArray sha256(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QString recordOf(const QString &workingFolder) { return TabbedRecord::PathIn(workingFolder, kFileName); }

// One line an image: its upload name, size, modification time and digest,
// separated by tabs (an upload name holds no control character).
using Record = QHash<QString, Identity>;

Record read(const QString &workingFolder)
{
    Record record;
    for (const QByteArrayList &fields : TabbedRecord::Lines(recordOf(workingFolder))) {
        // A line with another number of fields is passed over, so its image counts as not yet
        // recorded and Compare records it as it is now.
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
    QList<QByteArrayList> lines;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        lines.append({it.key().toUtf8(), QByteArray::number(it->size), QByteArray::number(it->modifiedMs), it->digest});
    return TabbedRecord::Write(recordOf(workingFolder), lines);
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
    // The time from the open file itself: QFileInfo's goes through the
    // local time zone, under a lock every thread of the check shares.
    struct stat status;
    if (::fstat(file.handle(), &status) != 0) {
        if (why)
            *why = qt_error_string(errno);
        return std::nullopt;
    }
    Identity identity;
    identity.size = quint64(file.size());
    // Whole milliseconds, the rest cut off: 5 s and 123456789 ns give 5123.
    identity.modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    QByteArray blocks = file.read(kBlockBytes);
    if (file.size() > kBlockBytes) {
        // The second block starts no earlier than the first one ended, so no byte is digested
        // twice: a file of 10000 bytes gives max(8192, 1808) = 8192 and a second block of 1808
        // bytes, one of 20000 bytes starts it at 11808.
        file.seek(std::max(kBlockBytes, file.size() - kBlockBytes));
        blocks += file.read(kBlockBytes);
    }
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    identity.digest = sha256(blocks).toHex();
    return identity;
}

// seen needs an item for every image, in the same order. check.now gets one for each image too,
// gone or not, so that Update can use the same index.
Check Compare(const QString &workingFolder, const QList<UploadImage> &images, const QList<Seen> &seen)
{
    Check check;
    Record record = read(workingFolder);
    bool added = false;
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
            // In the map at once, so a second image with the same upload name is compared with
            // this one.
            record.insert(images[i].uploadName, *now);
            added = true;
        } else if (!(*recorded == *now)) {
            // The record keeps the old identity until Update replaces it after the sending. Stored
            // now, the new one would make a later run take the server's bytes of the old image for
            // this one's.
            check.changed.insert(i);
        }
    }
    if (added) {
        const SaveFile::Outcome written = write(workingFolder, record);
        if (!written.ok) {
            // unrecorded is also the sign of the failure, so it needs some text even where no
            // reason came back.
            check.unrecorded = written.reason.isEmpty() ? QFile::tr("Unknown error") : written.reason;
            check.unrecordedCause = written.cause;
        }
    }
    return check;
}

// Records check.now, the image as it was before the sending, and does not look at the file again:
// an edit made meanwhile then shows as a difference on the next run. True also when there was
// nothing to write.
bool Update(const QString &workingFolder, const QList<UploadImage> &images, const Check &check,
            const QSet<int> &sent)
{
    Record record = read(workingFolder);
    bool changed = false;
    for (int i : sent) {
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
