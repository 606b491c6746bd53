/*
 * Judges whether a file can be sent and remembers what that judgment rested on. WhyNotSendable
 * puts the cheap tests first: presence, opening, size and the first 16 bytes, then the picture's
 * completeness. CheckLineFile stores the answer in the order line, and FileChangedSinceCheck
 * compares the stored size and time with a fresh stat.
 */
#include "order/sendable.h"

#include "order/ordersummary.h"
#include "order/picturefile.h"
#include "settings/readfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace GlobalMethods {

namespace {

FileSeen seenOf(const struct stat &st)
{
    // Nanoseconds are cut to whole milliseconds: 5 s and 7900000 ns give 5007. The check and
    // SeenNow both convert here, so their times compare equal.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
}

} // namespace

QString WhyNotSendable(const QString &path, FileSeen *seen)
{
    // Reset first, so that an early return leaves -1 and not values from an earlier call.
    if (seen)
        *seen = FileSeen{};
    if (path.isEmpty() || !QFileInfo::exists(path))
        return SendableTexts::kIsNotFound();
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason))
        return SendableTexts::kCannotBeRead().arg(reason);
    // What is judged is the file opened, as it stood when it was opened.
    struct stat st;
    if (::fstat(file.handle(), &st) != 0)
        return SendableTexts::kCannotBeRead().arg(qt_error_string(errno));
    // Filled in before the content is judged: a file refused as empty or cut short also counts as
    // unchanged until it is altered.
    if (seen)
        *seen = seenOf(st);
    const qint64 size = qint64(st.st_size);
    if (size == 0)
        return SendableTexts::kIsEmpty();
    const QByteArray head = file.read(16);
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return SendableTexts::kCannotBeRead().arg(file.errorString());
    const PictureFile::Kind holds = PictureFile::KindOfHead(head);
    const PictureFile::Kind named = PictureFile::KindOfName(QFileInfo(path).fileName());
    // A name that claims no kind passes; one that claims a kind must match, so PNG bytes under a
    // JPEG name are refused.
    if (named != PictureFile::Kind::None && holds != named)
        return SendableTexts::kIsNotItsNamedPicture().arg(PictureFile::KindName(named));
    if (!PictureFile::Whole(file, size, holds))
        return SendableTexts::kIsCutShort().arg(PictureFile::KindName(holds));
    return {};
}

FileSeen SeenNow(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return seenOf(st);
}

void CheckLineFile(OrderSummary &line)
{
    FileSeen seen;
    line.FileProblem = WhyNotSendable(line.filePath(), &seen);
    line.CheckedSize = seen.size;
    line.CheckedModified = seen.modified;
}

bool FileChangedSinceCheck(const OrderSummary &line)
{
    // A file that could not be opened keeps -1 and so counts as changed each time, which lets
    // RecheckChangedFiles look at it again.
    if (line.CheckedSize < 0)
        return true;
    return SeenNow(line.filePath()) != FileSeen{line.CheckedSize, line.CheckedModified};
}

QString CannotBeSent(const QString &name, const QString &why) { return SendableTexts::kCannotBeSent().arg(name, why); }

QString RowCannotBeSent(const QString &name, const QString &why)
{
    return CannotBeSent(name, why) + QLatin1Char(' ') + SendableTexts::kNotCounted();
}

} // namespace GlobalMethods
