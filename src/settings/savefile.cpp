#include "settings/savefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace SaveFile {

Cause CauseOf(const QString &folder, int error)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        // Not found is gone; a folder that cannot even be looked at is not.
        return errno == ENOENT || errno == ENOTDIR ? Cause::FolderGone : Cause::Other;
    }
    if (!S_ISDIR(st.st_mode))
        return Cause::FolderGone;
    struct statvfs disk {};
    const bool diskKnown = ::statvfs(path.constData(), &disk) == 0;
    if (error == EROFS || (diskKnown && (disk.f_flag & ST_RDONLY)))
        return Cause::ReadOnly;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Cause::DiskFull;
    case EACCES:
    case EPERM:
        return Cause::NotAllowed;
    default:
        break;
    }
    // An error that does not tell (none known, or one left by a later step
    // of the same attempt): the folder's disk does, where it can.
    const bool telling = error != 0 && error != ENOENT && error != EEXIST;
    if (!telling && diskKnown && (disk.f_bavail == 0 || disk.f_favail == 0))
        return Cause::DiskFull;
    if (!telling && ::access(path.constData(), W_OK) != 0)
        return Cause::NotAllowed;
    return Cause::Other;
}

QString Words(Cause cause, const QString &systemWords)
{
    switch (cause) {
    case Cause::None:
        return {};
    case Cause::DiskFull:
        return QCoreApplication::translate("SaveFile", "the disk is full");
    case Cause::ReadOnly:
        return QCoreApplication::translate("SaveFile", "the folder is read-only");
    case Cause::NotAllowed:
        return QCoreApplication::translate("SaveFile", "this program may not write in the folder");
    case Cause::FolderGone:
        return QCoreApplication::translate("SaveFile", "the folder no longer exists (it was removed)");
    case Cause::Other:
        break;
    }
    return systemWords;
}

Outcome Failed(const QString &path, int error, const QString &systemWords, bool opened)
{
    Outcome outcome;
    outcome.opened = opened;
    outcome.cause = CauseOf(QFileInfo(path).absolutePath(), error);
    outcome.reason = Words(outcome.cause, systemWords);
    return outcome;
}

Outcome WriteWhole(const QString &path, const QByteArray &bytes, Mode mode)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int error = errno;
        return Failed(path, error, file.errorString());
    }
    // Set on the temporary file, which then takes the file's place.
    if (isNew || mode == Mode::OwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A short write goes on with the rest; the write that cannot go further
    // gives the system's reason. It is taken before cancelWriting(), which
    // puts its own in place.
    qsizetype written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const int error = errno;
            const QString words = file.error() != QFileDevice::NoError
                                      ? file.errorString()
                                      : QCoreApplication::translate("SaveFile", "not all of it could be written");
            file.cancelWriting();
            return Failed(path, error, words, true);
        }
        written += qsizetype(n);
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        return Failed(path, error, file.errorString(), true);
    }
    Outcome outcome;
    outcome.ok = true;
    outcome.opened = true;
    outcome.cause = Cause::None;
    return outcome;
}

} // namespace SaveFile
