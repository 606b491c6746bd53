#include "upload/sentorder.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SentOrder {

namespace {

// The state lines, of one width, so that one replaces the other in place.
constexpr char kPending[] = "mail pending\n";
constexpr char kSent[] = "mail sent   \n";
static_assert(sizeof kPending == sizeof kSent);

QString markOf(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kMarkFileName)); }

// The folder's entry for the mark on the disk too, not only the file's
// bytes: a power cut or a kill right after the mark then finds it.
void syncFolder(const QString &workingFolder)
{
    const int fd = ::open(QFile::encodeName(workingFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The mark's lines; nothing when there is no readable mark (*present then
// says whether there is one at all).
QList<QByteArray> lines(const QString &workingFolder, bool *present)
{
    const QFileInfo info(markOf(workingFolder));
    *present = info.exists() || info.isSymLink();
    QFile file(info.filePath());
    if (!*present || !info.isFile() || info.isSymLink() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1024).split('\n');
}

bool writeWhole(const QString &workingFolder, const QByteArray &bytes, QString *error,
                SaveFile::Cause *cause = nullptr)
{
    const SaveFile::Outcome written = SaveFile::WriteWhole(markOf(workingFolder), bytes, SaveFile::Mode::OwnerOnly);
    if (!written.ok && error)
        *error = written.reason;
    if (!written.ok && cause)
        *cause = written.cause;
    if (written.ok)
        syncFolder(workingFolder);
    return written.ok;
}

} // namespace

State StateOf(const QString &workingFolder)
{
    bool present = false;
    const QList<QByteArray> mark = lines(workingFolder, &present);
    if (!present)
        return State::NotSent;
    return !mark.isEmpty() && mark.first().trimmed() == QByteArray(kSent).trimmed() ? State::MailSent
                                                                                  : State::MailPending;
}

QString MessageId(const QString &workingFolder)
{
    bool present = false;
    const QList<QByteArray> mark = lines(workingFolder, &present);
    const QByteArray id = mark.size() > 1 ? mark[1].trimmed() : QByteArray();
    return id.startsWith('<') && id.endsWith('>') && id.contains('@') ? QString::fromLatin1(id) : QString();
}

bool MarkPending(const QString &workingFolder, const QString &messageId, QString *error, SaveFile::Cause *cause)
{
    return writeWhole(workingFolder, kPending + messageId.toLatin1() + '\n', error, cause);
}

bool MarkConfirmed(const QString &workingFolder, QString *error)
{
    const QFileInfo info(markOf(workingFolder));
    if (!info.isFile() || info.isSymLink())
        return writeWhole(workingFolder, kSent, error);
    // Over the state line the pending mark wrote: no new room is needed.
    const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    const qsizetype size = qsizetype(sizeof kSent - 1);
    const bool ok = fd >= 0 && ::pwrite(fd, kSent, size_t(size), 0) == size && ::fdatasync(fd) == 0;
    const int failure = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok && error)
        *error = qt_error_string(failure);
    return ok;
}

} // namespace SentOrder
