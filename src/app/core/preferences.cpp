/*
 * Opens the preferences document, replacing an unreadable one with a fresh document, and saves it
 * with permissions for the owner only. Save() decides whether payment data must be left out and,
 * if so, passes a reduced copy to Write(), which does no filtering of its own.
 */
#include "app/core/preferences.h"

#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "settings/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Preferences {

namespace {
constexpr QFile::Permissions kOwnerReadWrite = QFile::ReadOwner | QFile::WriteOwner;
}

QString FileName(const QString &programName)
{
    QString name = programName;
    name.remove(QLatin1Char(' '));
    return QStringLiteral("com.vandrisk.") + name + QStringLiteral(".plist");
}

QString FileName() { return FileName(ProgramInfo::name()); }

QString FilePath()
{
    return QDir(ProgramInfo::programFolder()).filePath(FileName());
}

OpenOutcome Open(const QString &path)
{
    OpenOutcome outcome;
    outcome.document = std::make_unique<plist>(path);
    if (outcome.document->loadFailed()) {
        outcome.damaged = true;
        outcome.damageReason = outcome.document->errorMessage();
        // Set aside before the existence test below: once the damaged file has been moved away,
        // the run counts as a first run and gets the defaults.
        outcome.setAsidePath = plist::SetAside(path);
        outcome.document->NewDocument(path);
    }
    outcome.firstRun = !QFileInfo::exists(path);
    if (outcome.firstRun)
        Prefs::setFirstRunDefaults(outcome.document->root());
    else
        QFile::setPermissions(path, kOwnerReadWrite);
    return outcome;
}

bool Save(plist *document)
{
    if (!document)
        return false;
    bool saved = false;
    if (PaymentChoice::HoldsWhatStaysOutOfFile(document->root())) {
        // The file gets a copy without what must not reach it (card data
        // the customer did not choose to keep); the run keeps them.
        plist written(*document);
        PaymentChoice::LeaveOutOfFile(written.root());
        // The error arises in the temporary copy, so a failure's message is carried back to the
        // caller's document before the copy is gone.
        saved = Write(&written);
        if (!saved)
            document->SetError(true, written.errorMessage());
    } else {
        saved = Write(document);
    }
    return saved;
}

bool Write(plist *copy)
{
    const bool saved = copy->Save();
    // Permissions are set after the save because the file may not exist until then.
    if (saved && !copy->savePath().isEmpty())
        QFile::setPermissions(copy->savePath(), kOwnerReadWrite);
    return saved;
}

} // namespace Preferences
