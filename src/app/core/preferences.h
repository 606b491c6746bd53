// The preferences file: its place and name, opening it (with a damaged file
// set aside), and saving it with owner-only permissions.
//
// The file is "com.vandrisk." + the program's name without blanks + ".plist"
// ("com.vandrisk.TessaryLumbrelClient.plist") in the program's folder. A run
// recognises a first run only by the file's absence; a first run gets the
// first-run defaults (PrefKeys::kFirstRunDefaults) in memory, and the file
// appears with the first save. The keys are in app/core/prefkeys.h.
#pragma once

#include <QString>
#include <memory>

class plist;

namespace Preferences {

// "com.vandrisk.TessaryLumbrelClient.plist": only blanks are dropped.
QString FileName(const QString &programName);
QString FileName();
// The file in the program's folder (ProgramInfo::programFolder()).
QString FilePath();

struct OpenOutcome {
    std::unique_ptr<plist> document; // never null
    bool firstRun = false;           // the file did not exist: defaults stored
    bool damaged = false;            // the file existed but could not be read
    QString damageReason;            // the store's message for it
    QString setAsidePath;            // where the damaged file went; empty if it stayed
};

// Opens the preferences at path. A damaged file is renamed beside itself to
// "<file>.damaged-<date-time>" and a fresh document with the first-run
// defaults is used; an existing file gets owner-only permissions.
OpenOutcome Open(const QString &path);

// Saves the document and keeps its file readable by the owner only (it holds
// the lab's server logins). The payment record stays out of the file unless
// the customer chose to keep it, and the card code always does
// (PaymentChoice::LeaveOutOfFile); the document in memory keeps both.
// Returns false when nothing was written.
bool Save(plist *document);

// Writes a document that already leaves out what stays out of the file
// (PaymentChoice::LeaveOutOfFile) to its file, readable by the owner only:
// a copy given to a worker (app/core/preferenceswriter.h). Any thread.
// Returns false, the reason in copy's errorMessage(), when nothing was
// written.
bool Write(plist *copy);

} // namespace Preferences
