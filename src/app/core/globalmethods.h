// Shared helpers of the GlobalMethods module that need no widgets: byte
// counts for display, whole text files, the network check, the question
// whether an upload is running, emptying scratch folders, the program's
// start-up folders and the cleaning of names used for folders on disk and on
// the lab's server.
//
// The widget share of the module (windows it opens, picture rotation) is in
// app/globalmethods.h; notifications are in app/core/notifications.h.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace GlobalMethods {

// "0 bytes" .. "1024 bytes", "1 KB" .. "1024 KB", then "1.0 MB" and up: a KB
// is 1,024 bytes, an MB 1,048,576; both bounds belong to the lower unit.
QString FormatBytes(qint64 count);

// Writes the text as UTF-8, exactly as it stands, replacing the file. The
// file is written through QSaveFile, so a failed write leaves the old
// content. Returns false and sets *error (a sentence naming the file) on
// failure.
bool SaveToTextFile(const QString &path, const QString &text, QString *error = nullptr);

// Reads the whole file as UTF-8 text, line endings as they are. Returns false
// and sets *error on failure (missing or unreadable file).
bool OpenTextFile(const QString &path, QString *text, QString *error = nullptr);

// Whether the network counts as reachable: two fixed public host names of
// different services both resolve, to different addresses. The lookups run
// without blocking the calling thread (which needs an event loop); done is
// called once, in context's thread, when both have answered, or with false
// after kNetworkCheckMs when they have not (a name server that never
// answers must not hold up the start). Nothing is cached: every call looks
// both names up again.
inline constexpr int kNetworkCheckMs = 2000;
void CheckForNetwork(QObject *context, std::function<void(bool reachable)> done);
// Tests only: the two host names to look up (empty list: the built-in ones).
void setNetworkCheckHostsForTesting(const QStringList &hosts);

// One work at a time on an order's working folder, in this program and in
// any other copy of it: an upload window that sends the order, a resume
// that reads it to hand it over, and a cancellation that removes it from
// the lab's server (or the removal of an order that was sent) each hold the
// folder while they work on it, and the others are refused meanwhile. The
// holds of this process are kept here; while it holds a folder at all, the
// folder's own lock file (kOrderLockFileName in it, FolderLock) keeps every
// other process out, and a lock whose process is gone is taken over, so
// that a killed program never keeps an order from being resumed. A lock
// file that cannot be made (a full disk, a folder that is gone) does not
// stop the work: this process's hold stands. Paths are compared as
// absolute, cleaned paths. Thread-safe.
enum class OrderFolderWork { None, Upload, Resume, Cancel, OtherCopy };
inline constexpr char kOrderLockFileName[] = "Order Lock";
// Holds the folder for the work. A resume or a cancellation is refused while
// anything holds the folder; an upload only by a cancellation (it takes
// over from the resume that opens its window, and may stand beside another
// window's). Another process that holds the folder's lock refuses every
// work (OtherCopy). A refusal holds nothing and sets *heldBy to what holds
// the folder (a cancellation before a resume before an upload).
//
// The lock file is taken by a worker of its own, since taking it writes the
// file and waits for the disk: the hold returned (0 where this process's
// holds refuse the work at once, *heldBy set) counts from the call on
// (OrderFolderClaim, UploadFolderInUse), and done runs in context's thread,
// after the call has returned, once the lock is known: whether the work has
// the folder and, where another process holds it, OtherCopy (the hold is
// then gone). The step the hold guards waits for done. The hold is given up
// by ReleaseOrderFolder, also before its answer came.
using OrderFolderHold = quint64;
OrderFolderHold ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work, OrderFolderWork *heldBy,
                                 QObject *context, std::function<void(bool held, OrderFolderWork heldBy)> done);
void ReleaseOrderFolder(const QString &workingFolder, OrderFolderHold hold);
// The same, waiting for the answer: for workers and tests, never the GUI
// thread.
bool ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work, OrderFolderWork *heldBy = nullptr);
// Gives up one hold of that work (nothing when there is none).
void ReleaseOrderFolder(const QString &workingFolder, OrderFolderWork work);
// What of this process holds the folder (a cancellation before a resume
// before an upload); None when nothing of this process does (another
// process's hold shows only when a claim is refused).
OrderFolderWork OrderFolderClaim(const QString &workingFolder);
// Whether an upload window of this process holds that order folder.
bool UploadFolderInUse(const QString &workingFolder);

// An upload window opens: it holds its working folder for the upload
// (ClaimOrderFolder) until it closes, and is told whether it does, as
// ClaimOrderFolder tells it; refused (0 at once, or false in done), with
// heldBy, when another work holds it: the window then sends nothing. A
// window without a folder, or one refused its folder, counts as open
// without one. CheckForUploadsInProgress is true while any window is open,
// from the call on. The window's close gives its hold up (0: it counted as
// one without a folder).
OrderFolderHold UploadWindowOpened(const QString &workingFolder, OrderFolderWork *heldBy, QObject *context,
                                   std::function<void(bool held, OrderFolderWork heldBy)> done);
void UploadWindowClosed(const QString &workingFolder, OrderFolderHold hold);
// The same by the folder alone, the opening waiting for its answer (tests):
// whether the window holds its folder (true for a window without one).
// Closing takes one window of that folder away (of those without one, for
// an empty folder); a close too many changes nothing.
bool UploadWindowOpened(const QString &workingFolder = QString(), OrderFolderWork *heldBy = nullptr);
void UploadWindowClosed(const QString &workingFolder = QString());
bool CheckForUploadsInProgress();

// Empties the folder, depth first, and leaves the folder itself. Links are
// removed as entries, never followed. An entry that cannot be removed stays
// (and so does a subfolder that keeps it); the walk goes on. Refuses (and
// returns false, deleting nothing) any folder that MayEraseFolder refuses.
bool EraseScratchFiles(const QString &folder);
// The same, then removes the folder itself; true when it is gone. An
// order's working folder (a folder directly in "Temp") is removed under its
// lock: one that another process holds is left whole (false). While it
// goes, it is held as by a cancellation: every new claim is refused.
bool RemoveFolder(const QString &folder);
// Whether a recursive deletion may run on the folder: an existing folder,
// not a link, whose name is not empty, "." or ".." (a path ending in "/"
// has an empty name), and which lies inside the program's folder (links
// resolved), never the program's folder itself. Every recursive deletion
// of the program goes through EraseScratchFiles or RemoveFolder.
bool MayEraseFolder(const QString &folder);

// Makes sure that the program's folder and its working folder "Temp" exist
// (mode 0700, owner only: they hold the lab's server logins and the orders;
// an existing one found more open is tightened) and sets
// LabModule::ApplicationPrefsFolder. Returns false and sets *error when a
// folder cannot be made.
bool CheckPrefsFolders(QString *error = nullptr);
// Makes sure that the path is a folder of mode 0700: a file standing in its
// place is removed and a folder of that name made (and the missing folders
// above it, each of mode 0700; a file in the way of one of those is left
// alone, and the answer is false); an existing folder keeps its contents and
// is made owner only. Safe on several threads at once. Returns false when it is
// not a folder afterwards.
bool CreatePrefsFolders(const QString &path);

// The program's working folder for unfinished orders: "<program folder>/Temp".
QString WorkingFolder();

// Cleans a name for use as a folder or file name on disk and on the lab's
// file server: removes the characters the lab's server cannot take
// (/ : * < > | \ ? ") and every control character (line breaks and tabs
// included, so a name can never carry a server command).
QString CleanFileName(const QString &name);

// The name a save dialog proposes for a document of the lab's: the lab's
// company name cleaned by CleanFileName (a separator in it never moves the
// proposal into another folder), one blank, kind ("Order", "FTP Order"),
// one blank and today's date as yyyy-MM-dd.
QString CompanyFileName(const QString &company, const QString &kind);

} // namespace GlobalMethods
