/*
 * Opens a path without blocking, checks the kind on the open descriptor, and only then hands that
 * descriptor to the QFile, which closes it from then on. The whole-file read opens through the
 * same check and adds one for errors met while reading.
 */
#include "settings/readfile.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReadFile {

bool OpenRegular(QFile &file, const QString &path, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Without blocking: opening a FIFO for reading waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Kept before close(), which may set errno itself.
        const int error = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QCoreApplication::translate("ReadFile", "not a file"));
    }
    // A regular file: reads block as usual from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Until this succeeds the descriptor is still this function's own, so a failed open closes it
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}

std::optional<QByteArray> ReadWhole(const QString &path, QString *reason)
{
    QFile file;
    if (!OpenRegular(file, path, reason))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so the bytes alone cannot tell a partial
    // read from a whole file.
    if (file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace ReadFile
