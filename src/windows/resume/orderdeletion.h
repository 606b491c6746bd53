// Removing a cancelled order from the lab's file server: what the upload
// sent into the order's folder, and the folder itself (directly in the
// lab's upload folder, as the order's record names it: ServerCopies; an
// order whose record says it made no folder yet has nothing there, and the
// server is not asked). No widgets.
//
// The removal (RemoveFromServer) runs on a worker, over a transfer session
// of its own (myCURLSMBS), in this order:
//   1. a name listing of the lab's upload folder, under the customer's own
//      login when one is stored and the server accepts it, else under the
//      lab's; a listing that fails ends the removal: Failed, with the reason;
//   2. the order's folder not among the names: the folder itself is asked
//      for; NotOnServer only when the listing was a readable list of names
//      and the server says it holds no such folder (the upload never got as
//      far as making it);
//   3. a name listing of the order's folder: every name in it must be one
//      of the order's own files (its order form, the upload names of its
//      images, OrderFileNames); a listing that is no list of names, or that
//      holds anything else, ends the removal: Failed, and nothing is
//      removed;
//   4. after a second listing, on the same connection, the commands that
//      remove the listed files and then the folder (RemovalCommands); a
//      command refused ends the removal: Failed, except that of the folder;
//   5. the order's folder asked for again: gone, Removed; there and empty
//      (the server refused to remove it), FolderStays, with a sentence that
//      says so: the order is gone all the same, and a later cancel of an
//      order whose files went before ends the same way.
// Only Removed, FolderStays and NotOnServer let the caller throw the order
// away on disk.
// No listing is kept beyond kListingLimit bytes: a server that sends more
// fails the removal.
//
// DeletionFTP runs one removal on a worker thread; the window that owns it
// polls isRunning() and then takes result(). Destroying it, or cancel(),
// cuts the removal's connections at once (LineCutter) and never waits: the
// worker, which holds everything it uses, ends on its own soon after, and
// its answer is dropped. A line that no longer carries anything to the
// server would otherwise hold the caller until libcurl gave the server up.
#pragma once

#include "app/core/localized.h"
#include "upload/transfersettings.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class LineCutter;

struct OrderRemoval {
    enum Outcome { Removed, FolderStays, NotOnServer, Failed, Cancelled };
    Outcome outcome = Failed;
    // Why it failed, or what stays (FolderStays): one sentence naming the
    // order and the server.
    QString reason;
};

namespace OrderDeletion {

// The most of one listing that a removal reads (bytes).
inline constexpr qsizetype kListingLimit = 4 * 1024 * 1024;

// The names of a name listing: one per line, whether the lines end in LF or
// CR LF; empty pieces, "." and ".." are dropped.
QStringList ListingNames(const QByteArray &listing);
// The same for a listing that must be a list of names: nothing when it is
// not UTF-8 or a line cannot be one file name (myCURLSMBS::IsPlainName),
// such as a line of binary noise.
std::optional<QStringList> ReadListing(const QByteArray &listing);

// The names under which the order in the working folder orderFolder lies on
// the server: its order form (each of its files whose name ends in ".txt")
// and the upload names of the images in its "Order Data.vedErera". Nothing,
// with *error a sentence naming the order and the file, when that cannot be
// read.
std::optional<QStringList> OrderFileNames(const QString &orderFolder, QString *error = nullptr);

// The commands sent after the listing of the order's folder. FTP, from
// inside the order's folder: "DELE " + each name, "CDUP", "*RMD " + the
// folder's name. SFTP: "rm" with each file's full path, then "*rmdir" with
// the folder's ("*": a refusal does not stop libcurl, step 5 asks), each
// path in double quotes (libcurl's SFTP quoting, so that
// blanks and quotes in names stay part of the path). folderURL is the
// order's folder as the session addresses it (ending in "/"); an SFTP path
// that begins with "/~/" is taken from the login's home. A name that cannot
// be one path segment (myCURLSMBS::IsPlainName) gets no command, so the
// folder stays and the removal fails rather than touch anything else.
QStringList RemovalCommands(bool sftp, const QString &folderURL, const QString &folderName, const QStringList &names);

// The removal of the order's folder folderName, whose own files are
// ownNames (steps above). stop is asked at every progress report; when it
// answers true the removal ends with Cancelled. Its sessions' connections
// are those of cutter, when given one: whoever stops it cuts them too.
OrderRemoval RemoveFromServer(const TransferSettings &server, const QString &folderName,
                              const QStringList &ownNames, const std::function<bool()> &stop,
                              const std::shared_ptr<LineCutter> &cutter = {});

struct Texts {
    // %1 the order's folder name, %2 the server, %3 the reason: what the
    // server did ("it refused a command (...)")
    K_TEXT(BackBurner, kNotRemoved,
           "The order \"%1\" could not be removed from the lab server %2: %3. It has been kept, so that you can cancel it again later.")
    // %1 the order's folder name, %2 the sentence on the server
    K_TEXT(BackBurner, kNotRemovedForTheServer,
           "%2 The order \"%1\" has not been removed from it and has been kept, so that you can cancel it again later.")
    // %1 the order's folder name
    K_TEXT(BackBurner, kBadOrderName,
           "The order \"%1\" cannot be removed from the lab server: its name cannot be used there. The order has been kept.")
    K_TEXT(BackBurner, kTookTooLong, "the server did not finish in time")
    // %1 the order's folder name, %2 the server
    K_TEXT(BackBurner, kFolderStays,
           "The order's files have been removed from the lab server %2, but the folder \"%1\" stays on the server, empty: the server refused to remove it.")
    // %1 the folder's name on the server
    K_TEXT(BackBurner, kListingUnreadable, "its list of the files in \"%1\" could not be read")
    // %1 a file's name on the server
    K_TEXT(BackBurner, kNotTheOrders, "the order's folder there holds \"%1\", which is not part of this order")
    // %1 the order's folder name, %2 the file, %3 the reason
    K_TEXT(BackBurner, kOrderDataUnreadable,
           "The order \"%1\" cannot be removed from the lab server: its order data \"%2\" could not be read (%3). The order has been kept.")
};

} // namespace OrderDeletion

class DeletionFTP {
public:
    DeletionFTP() = default;
    // Cancels a running removal (cancel()).
    ~DeletionFTP();
    DeletionFTP(const DeletionFTP &) = delete;
    DeletionFTP &operator=(const DeletionFTP &) = delete;

    // Starts the removal from the server of the order in the working folder
    // orderFolder (its own files are read on the worker); the settings are
    // read by the caller (GUI thread). Ignored while one runs.
    void Start(const TransferSettings &server, const QString &orderFolder);
    bool isRunning() const;
    // The last removal's result, once it is no longer running.
    OrderRemoval result() const;
    // Stops a running removal: its connections are shut down at once, and
    // nothing waits for its worker, which ends on its own; its answer is
    // dropped (isRunning() is false from now on, result() Cancelled).
    // ended, when given, runs on the GUI thread once that worker has ended
    // (at once when none runs), at the latest as the program quits, which
    // waits for it then: what must not change while any of it runs waits
    // for it.
    void cancel(std::function<void()> ended = {});
    // The worker of the removal under way (invalid when none): for what
    // waits for its end after a cancel, and tests.
    QFuture<OrderRemoval> worker() const { return m_future; }

    // The longest one removal may last, connections included (ms).
    static int totalTimeout();
    static void setTotalTimeoutForTesting(int milliseconds);

private:
    // What the worker shares with whoever stops it.
    struct Stop {
        std::atomic_bool asked{false};
        std::shared_ptr<LineCutter> line;
    };
    QFuture<OrderRemoval> m_future;
    std::shared_ptr<Stop> m_stop;
};
