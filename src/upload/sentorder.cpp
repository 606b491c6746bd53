#include "upload/sentorder.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace SentOrder {

namespace {

constexpr char kPending[] = "mail pending\n";
constexpr char kSent[] = "mail sent\n";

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

} // namespace

State StateOf(const QString &workingFolder)
{
    const QFileInfo info(markOf(workingFolder));
    if (!info.exists() && !info.isSymLink())
        return State::NotSent;
    QFile file(info.filePath());
    if (!info.isFile() || info.isSymLink() || !file.open(QIODevice::ReadOnly))
        return State::MailPending;
    return file.read(64) == kSent ? State::MailSent : State::MailPending;
}

bool Mark(const QString &workingFolder, State state, QString *error)
{
    if (state == State::NotSent)
        return false;
    const SaveFile::Outcome written = SaveFile::WriteWhole(
        markOf(workingFolder), QByteArray(state == State::MailSent ? kSent : kPending), SaveFile::Mode::OwnerOnly);
    if (!written.ok && error)
        *error = written.reason;
    if (written.ok)
        syncFolder(workingFolder);
    return written.ok;
}

} // namespace SentOrder
