#include "upload/sentorder.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SentOrder {

namespace {

constexpr char kPending[] = "mail pending\n";
constexpr char kSent[] = "mail sent\n";

QString markOf(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kMarkFileName)); }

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
    return written.ok;
}

} // namespace SentOrder
