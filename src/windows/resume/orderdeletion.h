// Removing a cancelled order from the lab's file server: what the upload
// sent into the order's folder, and the folder itself (named after the
// order's working folder, directly in the lab's upload folder). No widgets.
//
// The removal (RemoveFromServer) runs on a worker, over a transfer session
// of its own (myCURLSMBS), in this order:
//   1. a name listing of the lab's upload folder, under the customer's own
//      login when one is stored and the server accepts it, else under the
//      lab's; a listing that fails ends the removal: Failed, with the reason;
//   2. the order's folder not among the names: NotOnServer (the upload never
//      got as far as making it);
//   3. a name listing of the order's folder, and after it, on the same
//      connection, the commands that remove every listed file and then the
//      folder (RemovalCommands); Removed only when the server carried out
//      every one of them.
// Only Removed and NotOnServer let the caller throw the order away on disk.
//
// DeletionFTP runs one removal on a worker thread; the window that owns it
// polls isRunning() and then takes result(). Destroying it, or cancel(),
// stops the removal at the session's next progress report (at least once a
// second) and waits for the worker.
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

struct OrderRemoval {
    enum Outcome { Removed, NotOnServer, Failed, Cancelled };
    Outcome outcome = Failed;
    // Why it failed: one sentence naming the order and the server.
    QString reason;
};

namespace OrderDeletion {

// The names of a name listing: one per line, whether the lines end in LF or
// CR LF; empty pieces, "." and ".." are dropped.
QStringList ListingNames(const QByteArray &listing);

// The commands sent after the listing of the order's folder. FTP, from
// inside the order's folder: "DELE " + each name, "CDUP", "RMD " + the
// folder's name. SFTP: "rm" with each file's full path, then "rmdir" with
// the folder's, each path in double quotes (libcurl's SFTP quoting, so that
// blanks and quotes in names stay part of the path). folderURL is the
// order's folder as the session addresses it (ending in "/"); an SFTP path
// that begins with "/~/" is taken from the login's home. A name that cannot
// be one path segment (myCURLSMBS::IsPlainName) gets no command, so the
// folder stays and the removal fails rather than touch anything else.
QStringList RemovalCommands(bool sftp, const QString &folderURL, const QString &folderName, const QStringList &names);

// The removal of the order's folder folderName (steps above). stop is asked
// at every progress report; when it answers true the removal ends with
// Cancelled.
OrderRemoval RemoveFromServer(const TransferSettings &server, const QString &folderName,
                              const std::function<bool()> &stop);

struct Texts {
    // %1 the order's folder name, %2 the server, %3 the reason
    K_TEXT(BackBurner, kNotRemoved,
           "The order \"%1\" could not be removed from the lab server %2 (%3). It has been kept, so that you can cancel it again later.")
    // %1 the order's folder name
    K_TEXT(BackBurner, kBadOrderName,
           "The order \"%1\" cannot be removed from the lab server: its name cannot be used there. The order has been kept.")
    K_TEXT(BackBurner, kTookTooLong, "the server did not finish in time")
};

} // namespace OrderDeletion

class DeletionFTP {
public:
    DeletionFTP() = default;
    // Cancels a running removal and waits for it.
    ~DeletionFTP();
    DeletionFTP(const DeletionFTP &) = delete;
    DeletionFTP &operator=(const DeletionFTP &) = delete;

    // Starts the removal of the order's folder on the server; the settings
    // are read by the caller (GUI thread). Ignored while one runs.
    void Start(const TransferSettings &server, const QString &folderName);
    bool isRunning() const;
    // The last removal's result, once it is no longer running.
    OrderRemoval result() const;
    // Stops a running removal and waits until the worker has ended.
    void cancel();

    // The longest one removal may last, connections included (ms).
    static int totalTimeout();
    static void setTotalTimeoutForTesting(int milliseconds);

private:
    QFuture<OrderRemoval> m_future;
    std::shared_ptr<std::atomic_bool> m_stop;
};
