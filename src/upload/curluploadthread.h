// The upload of one order: its order form first, then every image under its
// upload name, into the order's folder on the lab's server (below), in a
// thread of its own, over transfer sessions (myCURLSMBS). The order form
// goes first, alone; then the images go over several sessions at once
// (TransferSettings::sessions, the installation's "UploadSessions"), each
// taking the next image in order, so that the round trips every file costs
// of its own overlap on a distant line; on a near FTP server (a round trip
// under 2 ms) they start one step at a time, while each step makes the
// upload faster, and on a distant one with four, and more while the line
// needs them (LineSessions). A server that does not take a further session
// (421, a closed connection) leaves the upload on the sessions it has, with
// no error. In a folder that the run made, no file's size is asked first.
//
// An order writes only into a folder of its own on the server: the one it
// made there, as its working folder records it (ServerCopies), else one it
// makes, named after the working folder, or, where a folder of that name
// is there already and is not this order's, the next free name of the same
// pattern, recorded (and named in the order form) before anything goes in.
//
// Every file continues what the server holds of it where this order's own
// record says that this order sent those bytes (ServerCopies), so an upload
// that was paused or broken off is resumed by running the order again: a
// file the server holds whole is not sent again, a partly sent one is sent
// from where it ends. Any other copy (one this order did not send, one
// that the server holds larger than the record vouches for) is replaced by
// the whole file. So is a file that changed since the order's first run
// (ImageIdentity); one that is gone, or a record of the images that cannot
// be written, fails the run before anything is sent. After the last file
// the server's sizes (one listing, ServerSizes) must be what was sent: a
// file that differs is sent again whole once, then the run fails.
//
// When the customer has a login of their own (TransferSettings::customUser)
// it is tried first with a listing of the lab's upload folder; a refused
// login, or any other failure of that test, is an "Error" notification and
// the lab's default login is used.
//
//     auto *upload = new CURLUploadThread(window);
//     connect(upload, &CURLUploadThread::progress, window, ...);
//     connect(upload, &CURLUploadThread::finished, window, ...);
//     upload->Run(request);                      // once
//     upload->Abort();                           // the Pause button
//
// The object lives on the GUI thread; its signals arrive there, queued, in
// the order the worker emitted them: per file one fileStarted() and one
// fileFinished() (the sessions' files interleave; a session takes files
// only once it has logged in), progress() at most every 100 ms and after
// each image; finished() exactly once per run, last.
// The worker touches no widget and no preferences: the request carries
// everything.
#pragma once

#include "app/core/localized.h"
#include "settings/savefile.h"
#include "upload/transferfailure.h"
#include "upload/transfersettings.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class LineCutter;
class QThread;

// One image of an order.
struct UploadImage {
    QString file;       // the local file (absolute path)
    QString uploadName; // its name in the order's folder on the server
};

// What an upload needs, copied on the GUI thread when it is started.
struct UploadRequest {
    TransferSettings server;
    // The order's working folder (absolute path): its name is the name of
    // the order's folder on the server; its order form is its first file
    // (by name) whose name ends in ".txt", in any case, and is sent only as
    // the folder's "File Digests" has it (FileDigests).
    QString workingFolder;
    // The order form as it is sent, when it is not the kept file itself (a
    // card order's form with its code, which is never on disk): sent whole,
    // under the kept file's name. Empty: the kept file is sent.
    QByteArray orderForm;
    QList<UploadImage> images;
    // The lab's name, for the status line.
    QString company;
};

// Where the upload of the images stands.
struct UploadProgress {
    // The image started last (0..), and its percent.
    int file = -1;
    int filePercent = 0;
    // Bytes on the server of the images being sent.
    quint64 uploadSoFar = 0;
    // Bytes of the images finished: sent, or found whole on the server.
    quint64 uploadCheckPoint = 0;
    // Files finished x 100 + the percent of each file being sent (the order
    // form counts as a file); never goes down.
    qint64 scale = 0;
};

// What a failed upload ran into.
enum class UploadFailure {
    Connection, // the line or the server's reachability (it could not be reached, the connection dropped): may pass
    Server,     // the server refused what was sent (its disk is full, a command, a host key, a certificate)
    Login,      // the server refused the login (the reason names it and its answer)
    Order,      // the order's own files (a picture gone or no longer one, a name): nothing to do with the line
};

// How one file went.
struct UploadFileResult {
    int file = -1;           // -1 the order form, 0.. the images
    QString uploadName;      // its name on the server
    int result = 0;          // libcurl's result code, 0 success
    quint64 size = 0;        // the local file's size
    quint64 startingPosition = 0; // bytes the server held before
    quint64 sent = 0;        // bytes sent now
    QString error;           // why it failed, a sentence; empty on success
    UploadFailure failure = UploadFailure::Connection; // what it ran into, when it failed
    bool alreadyThere() const { return result == 0 && sent == 0 && startingPosition == size; }
};

enum class UploadOutcome {
    Succeeded, // every file is whole on the server
    Paused,    // stopped on request before the last file was done
    Failed,    // a file could not be sent (the reason says why)
};


Q_DECLARE_METATYPE(UploadProgress)
Q_DECLARE_METATYPE(UploadFileResult)
Q_DECLARE_METATYPE(UploadOutcome)
Q_DECLARE_METATYPE(UploadFailure)

class CURLUploadThread : public QObject {
    Q_OBJECT
public:
    explicit CURLUploadThread(QObject *parent = nullptr);
    // A running upload is paused (its transfer stops at libcurl's next
    // progress report) and waited for; no signal follows.
    ~CURLUploadThread() override;

    // Starts the upload and returns at once. Runs once; later calls do
    // nothing.
    void Run(const UploadRequest &request);
    // The pause request: the running transfer stops, no further file is
    // started. Any thread. Answers whether the upload is paused now: false
    // once every file is on the server and the worker has settled on
    // success, which a later request no longer changes; true otherwise, and
    // then the upload ends as Paused even when its last file arrives whole
    // meanwhile. The answer and the outcome never disagree.
    bool Abort();

    bool isStarted() const { return m_started; }
    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    bool aborting() const { return m_stage.load() == Stage::Aborting; }
    // After finished():
    UploadOutcome outcome() const { return m_outcome; }
    QString errorText() const { return m_error; }
    UploadFailure failure() const { return m_failure; }
    // How many sessions logged in to send the images (0 before the run got
    // that far); any thread.
    int sessions() const { return m_sessions.load(); }
    // How many sessions may send the images: the installation's number (at
    // most its maximum, at most one per image).
    static int SessionsFor(const TransferSettings &server, int images);
    // Whether a server is near: an FTP server whose shortest round trip
    // (myCURLSMBS::ShortestRoundTripMs) is under 2 ms. There a file costs
    // next to nothing in round trips, and further sessions pay only where
    // the server serves them side by side: they start one step at a time
    // (SessionRamp), while each step makes the upload faster.
    static bool IsNear(const TransferSettings &server, double shortestRoundTripMs);
    // What a transfer's failure ran into, for the customer's notice.
    static UploadFailure FailureOf(const TransferFailure &failure);
    // The results of the files handled, in the order they ended.
    const QList<UploadFileResult> &results() const { return m_results; }

    // %1 the name
    K_TEXT(CURLUploadThread, kBadFolderName,
           "The order folder \"%1\" cannot be named on the lab's server. Please contact the lab.")
    K_TEXT(CURLUploadThread, kBadFileName, "The file name \"%1\" cannot be used on the lab's server.")
    K_TEXT(CURLUploadThread, kNoOrderForm, "The order folder \"%1\" holds no order form.")
    // %1 the order form's name, %2 the order's folder name
    K_TEXT(CURLUploadThread, kOrderFormNotAsWritten,
           "The order form \"%1\" of the order in \"%2\" is not as it was written (it was changed or cut short since), so nothing was sent. Resume the order from \"Incomplete Uploads\": its form is made anew from its order data.")
    // %1 the file, %2 why it cannot be sent (GlobalMethods::WhyNotSendable)
    K_TEXT(CURLUploadThread, kNotAnImage, "\"%1\" was not sent: it %2. The order was not uploaded.")
    // %1 the file, %2 why
    K_TEXT(CURLUploadThread, kPictureProblem,
           "The picture \"%1\" was not sent: %2. Nothing of the order is lost: it stays among the incomplete uploads and can be resumed once the picture is back where it was.")
    K_TEXT(CURLUploadThread, kPictureGone, "it is no longer there")
    // %1 the order's working folder, %2 why (SaveFile::Words), %3 what
    // becomes of the order (one of the four below, by the cause)
    K_TEXT(CURLUploadThread, kPicturesNotRecorded,
           "The order in \"%1\" was not sent: the record of its pictures could not be written there: %2. %3")
    K_TEXT(CURLUploadThread, kResumableWithRoom,
           "Nothing of the order is lost: it stays among the incomplete uploads and can be resumed once there is room on the disk.")
    K_TEXT(CURLUploadThread, kResumableWhenWritable,
           "Nothing of the order is lost: it stays among the incomplete uploads and can be resumed once the folder can be written again.")
    K_TEXT(CURLUploadThread, kResumableWhenRecorded,
           "Nothing of the order is lost: it stays among the incomplete uploads and can be resumed once the record can be written.")
    K_TEXT(CURLUploadThread, kNothingToResume, "Nothing of the order is left on this computer to resume it with.")
    // The sentence above for a record that could not be written for that
    // cause, why in words.
    static QString picturesNotRecorded(const QString &workingFolder, SaveFile::Cause cause, const QString &why);
    // %1 the file's name on the server; for the transcript
    K_TEXT(CURLUploadThread, kImageChanged,
           "The picture \"%1\" has changed since its upload began; it is sent again whole, in place of what the server holds of it.")
    // %1 the file's name on the server, %2 the bytes the server holds, %3 the bytes sent; for the transcript
    K_TEXT(CURLUploadThread, kSendingAgain,
           "The server holds %2 bytes of \"%1\" where %3 were sent; it is sent again whole.")
    // %1 the server, %2 the file's name, %3 the bytes the server holds, %4 the bytes sent
    K_TEXT(CURLUploadThread, kNotWhole,
           "The lab's server %1 holds %3 bytes of \"%2\" where %4 were sent, also after it was sent again, so the order was not finished. It stays ready to be resumed; please contact the lab if this happens again.")
    // %1 the server, %2 why
    K_TEXT(CURLUploadThread, kNotConfirmed,
           "The lab's server %1 could not list the order's folder to confirm that every file arrived whole (%2). The order stays ready to be resumed.")
    // %1 the order's working folder, %2 the system's reason
    K_TEXT(CURLUploadThread, kFolderNotRecorded,
           "The order in \"%1\" was not sent: the name of its folder on the lab's server could not be recorded there (%2). Nothing of the order is lost: it stays among the incomplete uploads and can be resumed once there is room on the disk.")
    // %1 the server, %2 the name, %3 how many names were tried
    K_TEXT(CURLUploadThread, kNoFreeFolder,
           "The lab's server %1 holds folders of other orders under the name \"%2\" and the %3 names after it, so the order was not sent. It stays ready to be resumed; please contact the lab.")
    // %1 the server, %2 the folder's name; for the transcript
    K_TEXT(CURLUploadThread, kFolderTaken,
           "The lab's server %1 holds a folder \"%2\" that is not this order's; the order does not write into it.")
    // %1 the folder the order goes into, %2 the working folder's name; for the transcript
    K_TEXT(CURLUploadThread, kOtherFolder,
           "This order's folder on the lab's server is \"%1\" (\"%2\" was another order's); its order form names it so.")
    // %1 the form's name, %2 the folder it names; for the transcript
    K_TEXT(CURLUploadThread, kFormNamesOther,
           "The order form \"%1\" could not be read to name the order's folder in it: it names the folder \"%2\".")
    // %1 the order's working folder, %2 the system's reason; for the transcript
    K_TEXT(CURLUploadThread, kCopiesNotRecorded,
           "What this run sent of the order in \"%1\" could not be recorded there (%2): a next run sends those files again whole.")
    // %1 the server; for the transcript
    K_TEXT(CURLUploadThread, kSessionRefused,
           "The server %1 did not take another session; the upload goes on over the sessions it has.")
    // %1 the sessions settled on, %2 the most allowed
    K_TEXT(CURLUploadThread, kNearServerSessions,
           "A near server: the images went over %1 of %2 sessions, as many as made the upload faster")
    // %1 the sessions sending at the end, %2 the most allowed
    K_TEXT(CURLUploadThread, kNearServerUnsettled,
           "A near server: the images went over %1 of %2 sessions; the order ended before more were tried")
    // %1 the sessions settled on, %2 the most allowed
    K_TEXT(CURLUploadThread, kFarServerSessions,
           "A distant server: the images went over %1 of %2 sessions, as many as the line needed")
    // %1 the sessions sending at the end, %2 the most allowed
    K_TEXT(CURLUploadThread, kFarServerUnsettled,
           "A distant server: the images went over %1 of %2 sessions; the order ended before the line was measured")

signals:
    void statusChanged(const QString &status);
    void fileStarted(int file, const QString &uploadName, quint64 size);
    void progress(const UploadProgress &progress);
    void fileFinished(const UploadFileResult &result);
    // The FTP session goes on without TLS (the installation only tries it
    // and the server offers none): a sentence that says so, once per run.
    void notProtected(const QString &sentence);
    // failure: what a failed upload ran into (Connection otherwise).
    void finished(UploadOutcome outcome, const QString &reason, UploadFailure failure);

private:
    // The whole upload, on the worker thread, in the stages of a Worker;
    // it reports by emitting this object's signals, which reach their
    // receivers queued.
    class Worker;
    void runUpload(const UploadRequest &request);

    std::unique_ptr<QThread> m_thread;
    // Running until a pause request (Aborting) or the worker's decision
    // that every file is on the server (Succeeding), whichever comes first.
    enum class Stage { Running, Aborting, Succeeding };
    std::atomic<Stage> m_stage{Stage::Running};
    // The connections of every session of the run, cut by the pause
    // request, so that no wait on the server holds it up.
    std::shared_ptr<LineCutter> m_cutter;
    bool m_started = false;
    bool m_finished = false;
    UploadOutcome m_outcome = UploadOutcome::Failed;
    UploadFailure m_failure = UploadFailure::Connection;
    std::atomic<int> m_sessions{0};
    QString m_error;
    QList<UploadFileResult> m_results;
};
