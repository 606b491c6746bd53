#include "upload/curluploadthread.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/transcript.h"
#include "order/filedigests.h"
#include "order/savedorder.h"
#include "order/sendable.h"
#include "upload/imageidentity.h"
#include "upload/imagessent.h"
#include "upload/linesessions.h"
#include "upload/mycurlsmbs.h"
#include "upload/orderform.h"
#include "upload/perimage.h"
#include "upload/servercopies.h"
#include "upload/serversizes.h"
#include "upload/sessionramp.h"
#include "upload/uploadtexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kLoginDenied = 67;    // CURLE_LOGIN_DENIED
constexpr int kAbortedByPause = 42; // CURLE_ABORTED_BY_CALLBACK
constexpr int kReadError = 26;      // CURLE_READ_ERROR: the local file
constexpr qint64 kProgressEveryMs = 100;
constexpr double kNearServerMs = 2;
// The order's record of its copies on the server is written at most this
// often as files end whole (and always at the run's end): until then it
// vouches for their copies as it did before they went.
constexpr qint64 kCopiesEveryMs = 200;
// Names of the order folder's pattern tried before the order gives up.
constexpr int kMostFolderNames = 100;
// A login this quick delays a step of the ramp by next to nothing: there a
// further session logs in once the ramp lets it send, instead of ahead,
// where its login would take the server's time from the order form and
// the images, for a session that may never send.
constexpr qint64 kQuickLoginMs = 10;
// A distant FTP server starts the images over this many sessions at most,
// as many as large files need; small ones may need more (LineSessions).
constexpr int kFirstFarSessions = 4;
// How long an SFTP connection made while the order is checked waits for
// the checks before it sends its password: well within the two minutes
// OpenSSH gives a connection to log in.
constexpr auto kLongestWaitForChecks = std::chrono::seconds(60);

// The working folder's order form: its first file by name ending in ".txt".
QString orderFormIn(const QString &workingFolder)
{
    const QDir dir(workingFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.endsWith(u".txt", Qt::CaseInsensitive))
            return dir.filePath(name);
    }
    return {};
}

} // namespace

// ---- the worker ------------------------------------------------------------------

namespace {

// Where the files of a run stand, shared by its lanes.
class Tally {
public:
    // report: given each progress report, in the order they were made (the
    // lanes' reports are made and handed on under one lock, so that the
    // receiver never sees the scale go back).
    Tally(qsizetype images, std::function<void(const UploadProgress &)> report)
        : m_onServer(images, 0), m_size(images, 0), m_report(std::move(report))
    {
    }

    void started(int image, quint64 size)
    {
        QMutexLocker locker(&m_lock);
        m_latest = image;
        m_size[image] = size;
        m_onServer[image] = 0;
        m_inProgress.insert(image);
    }
    // Reports progress when a report is due (at most one every 100 ms in all).
    void moved(int image, quint64 onServer)
    {
        QMutexLocker locker(&m_lock);
        m_onServer[image] = onServer;
        if (m_sinceReport.isValid() && m_sinceReport.elapsed() < kProgressEveryMs)
            return;
        m_sinceReport.start();
        m_report(snapshot());
    }
    // sent: the bytes sent of it now.
    void finished(int image, bool whole, quint64 sent)
    {
        QMutexLocker locker(&m_lock);
        m_inProgress.remove(image);
        if (whole) {
            ++m_done;
            m_checkPoint += m_size[image];
            if (sent > 0) {
                ++m_sentWhole;
                m_sentWholeBytes += sent;
            }
        }
        m_report(snapshot());
    }
    void formDone()
    {
        QMutexLocker locker(&m_lock);
        ++m_done;
    }
    // The bytes of the run's images on the server by now.
    quint64 onServer() const
    {
        QMutexLocker locker(&m_lock);
        quint64 bytes = m_checkPoint;
        for (int image : std::as_const(m_inProgress))
            bytes += m_onServer[image];
        return bytes;
    }
    int done() const
    {
        QMutexLocker locker(&m_lock);
        return m_done;
    }
    // The images sent in this run that arrived whole, and the bytes sent of them.
    std::pair<int, quint64> sentWhole() const
    {
        QMutexLocker locker(&m_lock);
        return {m_sentWhole, m_sentWholeBytes};
    }

private:
    UploadProgress snapshot()
    {
        UploadProgress p;
        p.file = m_latest;
        p.uploadCheckPoint = m_checkPoint;
        double fractions = 0;
        for (int image : std::as_const(m_inProgress)) {
            p.uploadSoFar += m_onServer[image];
            fractions += m_size[image] ? double(m_onServer[image]) / double(m_size[image]) : 1.0;
        }
        if (m_latest >= 0) {
            const quint64 size = m_size[m_latest];
            p.filePercent = size ? int(100 * m_onServer[m_latest] / size) : 100;
            if (!m_inProgress.contains(m_latest))
                p.filePercent = 100;
        }
        // Never backwards, also when a file starts again from its first byte.
        m_scale = std::max(m_scale, qint64(100 * m_done + qint64(100 * fractions)));
        p.scale = m_scale;
        return p;
    }

    mutable QMutex m_lock;
    QList<quint64> m_onServer;
    QList<quint64> m_size;
    QSet<int> m_inProgress;
    int m_latest = -1;
    int m_done = 0;
    quint64 m_checkPoint = 0;
    int m_sentWhole = 0;
    quint64 m_sentWholeBytes = 0;
    qint64 m_scale = 0;
    QElapsedTimer m_sinceReport;
    std::function<void(const UploadProgress &)> m_report;
};

} // namespace

namespace {

// A file sent in this run, as its size on the server is to be.
struct SentFile {
    int file = -1; // -1 the order form
    QString name;
    quint64 size = 0;
};

// The files sent whole in a run, from every lane.
class SentFiles {
public:
    void add(const UploadFileResult &result)
    {
        QMutexLocker locker(&m_lock);
        m_files.append({result.file, result.uploadName, result.size});
    }
    QList<SentFile> files() const
    {
        QMutexLocker locker(&m_lock);
        return m_files;
    }

private:
    mutable QMutex m_lock;
    QList<SentFile> m_files;
};

// No 226 taken on trust: after the last file, one listing of the order's
// folder gives the server's size of every file sent, which must be what was
// sent. A file that differs is sent again whole, once (sendAgain gives its
// result code), and the folder listed again; a file that still differs
// fails the upload. Returns the reason of a failure (empty: every file is
// whole on the server) with what it ran into in *kind, or sets *paused.
QString checkWholeOnServer(myCURLSMBS &session, const QString &folderURL, const QList<SentFile> &sent,
                           const std::function<int(const SentFile &)> &sendAgain, bool *paused, UploadFailure *kind)
{
    constexpr int kPaused = 42;
    QStringList names;
    for (const SentFile &f : sent)
        names << f.name;
    QList<SentFile> wrong = sent;
    for (int round = 0; round < 2 && !wrong.isEmpty(); ++round) {
        QHash<QString, quint64> sizes;
        const int rc = ServerSizes::List(session, folderURL, names, &sizes);
        if (rc == kPaused) {
            *paused = true;
            return {};
        }
        if (rc != 0) {
            *kind = CURLUploadThread::FailureOf(session.Failure());
            return session.Failure().concernsServer()
                       ? session.Failure().text()
                       : CURLUploadThread::kNotConfirmed().arg(session.settings().shownHost(), session.Failure().reason());
        }
        QList<SentFile> stillWrong;
        for (const SentFile &f : std::as_const(wrong)) {
            const quint64 there = sizes.value(f.name, 0);
            if (there == f.size && sizes.contains(f.name))
                continue;
            if (round == 1)
                return CURLUploadThread::kNotWhole().arg(session.settings().shownHost(), f.name).arg(there).arg(f.size);
            Transcript::instance()->append(
                CURLUploadThread::kSendingAgain().arg(f.name).arg(there).arg(f.size) + u'\n');
            const int again = sendAgain(f);
            if (again == kPaused) {
                *paused = true;
                return {};
            }
            if (again != 0) {
                *kind = CURLUploadThread::FailureOf(session.Failure());
                return session.Failure().forFile(f.name);
            }
            stillWrong.append(f);
        }
        wrong = stillWrong;
    }
    return {};
}

} // namespace

// ---- one run, stage by stage -------------------------------------------------------

// One run of the upload, on the worker thread (a Worker). Its stages, in
// order:
//
//   checkOrder        everything is checked before anything is sent (over
//                     SFTP the form's session connects meanwhile:
//                     startLogIn)
//   startLogIn        the form's session logs in, on a thread of its own
//                     (the customer's own login, when it works); the
//                     further sessions log in meanwhile (at a near server
//                     with quick logins, once the ramp lets them send)
//   logIn             the form's session's login is awaited
//   claimFolder       the order's own folder on the server: the one its
//                     record names, else one it makes, recorded before
//                     anything goes into it
//   learnWhatIsThere  a folder of the order's copies is listed once
//   vouchAhead        the record vouches for every copy that can hold
//                     nothing but this order's bytes, before they go
//   sendOrderForm     the order form first, alone
//   sendImages        the images over the lanes (on a near server, as many
//                     as the ramp allows)
//   recordWhatWent    the records of the copies on the server and of the
//                     files they are of
//   everyImageWent    no lane failed and no pause came
//   confirmOnServer   every file's size on the server is what was sent
//   succeed
//
// A stage that ends the run says so by returning false, having told
// finished() once, after the further sessions were stopped and joined.
class CURLUploadThread::Worker {
public:
    Worker(CURLUploadThread &upload, const UploadRequest &request);
    ~Worker() { endLanes(true); }
    void go();

private:
    bool connectsWhileChecked() const;
    void startLogIn();
    int logInForm(bool waitForChecks);
    bool mayAuthenticate();
    void orderChecked();
    bool checkOrder();
    bool chooseLogin();
    bool logIn();
    bool claimFolder();
    bool sendOrderForm();
    void learnWhatIsThere();
    void sendImages();
    void recordWhatWent();
    bool everyImageWent();
    bool confirmOnServer();
    void succeed();

    void end(UploadOutcome outcome, const QString &reason = QString(),
             UploadFailure failure = UploadFailure::Connection);
    bool fail(const QString &reason, UploadFailure failure = UploadFailure::Connection)
    {
        end(UploadOutcome::Failed, reason, failure);
        return false;
    }
    bool failOrder(const QString &reason) { return fail(reason, UploadFailure::Order); }
    // The order form could not be sent (result): reported, and the run ends.
    bool formFailed(const UploadFileResult &form);
    bool paused() const { return m_upload.m_stage.load() == Stage::Aborting; }
    // A lane's sending is stopped by a pause, or by a failure in another lane.
    bool stopped() const { return paused() || m_stopLanes.load(); }

    // One file's result (not yet reported).
    UploadFileResult resultOf(int index, const QString &path, const QString &name, quint64 size,
                              const myCURLSMBS::FileUploaded &uploaded) const;
    static myCURLSMBS::FileUploaded uploadedOn(const myCURLSMBS &on, int rc);
    // How a file goes, by the order's record of its copy on the server.
    struct Plan {
        myCURLSMBS::Resume resume = myCURLSMBS::Resume::Fresh;
        quint64 held = 0;                           // with Known
        std::optional<ServerCopies::Copy> own;      // with FromServer
        bool whole = false;                         // whole on the server already
    };
    Plan planFor(int index, const QString &name, quint64 size);
    // Sends one file on a session by itself, as planned, and records what
    // its copy holds now.
    UploadFileResult send(myCURLSMBS &on, int index, const QString &path, const QString &name, quint64 size,
                          const Plan &plan);
    static quint64 sizeOf(const QString &path) { return quint64(std::max<qint64>(0, QFileInfo(path).size())); }
    // Whether the file (index: -1 the form) is an image that changed since
    // its copy went.
    bool changed(int index) const { return index >= 0 && m_identities.changed.contains(index); }

    // The order's record of its copies on the server.
    void readCopies();
    std::optional<ServerCopies::Copy> copyOf(const QString &name);
    void noteCopy(int index, const QString &name, const ServerCopies::Copy &held, bool whole);
    void vouchAhead();
    bool writeCopies(QString *why = nullptr); // under m_copiesLock
    // The order's folder on the server, as a folder URL; false where the
    // name cannot be one.
    bool useFolder(const QString &name);
    // Whether the folder at the URL holds this order's form, as an earlier
    // version of the program sent it there.
    bool holdsThisOrdersForm(const QString &folderURL);
    // The form names the order's folder `now` in place of `was`.
    void nameFolderInForm(const QString &was, const QString &now);
    // Keeps the form as it is sent now, its copy on the server no longer
    // vouched for (or, where it cannot be written, sends it from memory).
    void keepForm(const QByteArray &form);

    // The lanes: each takes the next image.
    int take();
    void giveBack(int image);
    void failed(const UploadFileResult &result);
    void refused();
    bool ended(const UploadFileResult &result);
    void lane(myCURLSMBS &on, int first = -1, int index = 0);
    std::optional<myCURLSMBS::FileUpload> nextImage(int &first, int index, bool &sending,
                                                    QHash<int, quint64> &sizes);
    bool mayTake(int index, bool &sending);
    bool awaitTurn(int index);
    void chooseRoad(double shortestRoundTripMs, qint64 loginMs);
    void startOtherSessions(int ahead);
    void formLoggedIn(bool taken);
    bool awaitFormLogin();
    void otherSession(int n, bool whenAllowed);
    void rampUp();
    int stepRamp();
    bool rampSettled() const;
    void endLanes(bool stop);

    CURLUploadThread &m_upload;
    const UploadRequest &m_request;
    const TransferSettings &m_server;
    const int m_imageCount;
    // How many sessions may send the images.
    const int m_lanes;
    std::unique_ptr<myCURLSMBS> m_session;
    QString m_folderName; // the order's folder on the server
    QString m_folderURL;
    // The folder was made in this run: it holds nothing but what this run
    // puts there, and no file's size is asked.
    bool m_folderMade = false;
    QString m_orderForm;
    QString m_formName;
    quint64 m_formSize = 0;
    // The order form as it is sent, when it is not the kept file.
    QByteArray m_formData;
    ImageIdentity::Check m_identities;
    SentFiles m_sentWhole;
    // How many images are whole on the server, for the prompt and
    // Interrupted Uploads should the run not end.
    ImagesSent::Recorder m_imagesSent;
    Tally m_tally;
    // What the order has on the server (ServerCopies): its folder and what
    // each file's copy holds of it, vouched for before the files go, kept
    // as they end (written at most every kCopiesEveryMs while they end
    // whole), and written at the end of the run.
    ServerCopies::Record m_copies;
    QMutex m_copiesLock;
    QElapsedTimer m_copiesWritten;
    bool m_copiesChanged = false;
    QSet<int> m_touched; // the images whose copy this run changed
    std::atomic<bool> m_stopLanes{false};
    QString m_user;
    QString m_password;

    // How the images are decided, once the order form has gone.
    QHash<QString, quint64> m_held; // by a listing of the order's folder
    bool m_listed = false;

    QMutex m_queueLock;
    std::deque<int> m_pending;
    QMutex m_failureLock;
    QString m_failure;
    UploadFailure m_failureKind = UploadFailure::Connection;

    // How the lanes start: all at once (over SFTP, or a few sessions), one
    // step at a time on a near FTP server (SessionRamp), or on a distant
    // FTP server the first few, and as many more as the line needs
    // (LineSessions).
    enum class Road { AllAtOnce, Near, Far };
    Road m_road = Road::AllAtOnce;
    SessionRamp m_ramp;
    std::optional<LineSessions> m_line;
    // How many lanes may take images: none while the order form goes,
    // then all of them, or as many as the ramp allows by now (further lanes
    // wait for it; a lane past a step taken back waits after its file until
    // the ramp takes the step again or settles).
    std::atomic<int> m_allowed{0};
    std::mutex m_rampLock;
    std::condition_variable m_rampChanged;
    bool m_lanesDone = false; // under m_rampLock: no further lane is to start sending
    // Under m_rampLock: the login of the form's session, which the further
    // sessions' logins wait for.
    enum class FormLogin { Pending, Taken, Failed };
    FormLogin m_formLogin = FormLogin::Pending;
    // Under m_rampLock: the order has passed its checks, which the form's
    // session's password waits for, or the session's connection was left
    // for checks that took too long.
    bool m_orderChecked = false;
    bool m_loginLeft = false;
    // The lanes that have sent data and are not held back.
    std::atomic<int> m_lanesSending{0};
    std::optional<int> m_settledOn; // by the ramp, read once it is joined
    std::vector<std::thread> m_others;
    std::thread m_ramper;
    // The form's session's login, on a thread of its own (startLogIn): its
    // result code (-1: a pause stopped the test of the customer's own
    // login), and how long it took.
    std::thread m_loggingIn;
    int m_login = 0;
    qint64 m_loginMs = 0;
};

CURLUploadThread::Worker::Worker(CURLUploadThread &upload, const UploadRequest &request)
    : m_upload(upload), m_request(request), m_server(request.server), m_imageCount(int(request.images.size())),
      m_lanes(SessionsFor(request.server, int(request.images.size()))),
      m_session(std::make_unique<myCURLSMBS>(request.server)),
      m_imagesSent(request.workingFolder, int(request.images.size())),
      m_tally(request.images.size(), [this](const UploadProgress &p) { emit m_upload.progress(p); }),
      m_user(request.server.user), m_password(request.server.password),
      m_pending(static_cast<size_t>(request.images.size())), m_ramp(m_lanes)
{
    std::iota(m_pending.begin(), m_pending.end(), 0);
    m_session->setAbortCheck([this] { return stopped(); });
    m_session->setLineCutter(m_upload.m_cutter);
}

void CURLUploadThread::Worker::go()
{
    emit m_upload.statusChanged(UploadWindowTexts::kLoggingInto() + m_request.company + UploadWindowTexts::kServer());
    const bool early = connectsWhileChecked();
    if (early)
        startLogIn();
    if (!checkOrder())
        return;
    orderChecked();
    if (!early)
        startLogIn();
    if (!logIn() || !claimFolder())
        return;
    learnWhatIsThere();
    vouchAhead();
    if (!sendOrderForm())
        return;
    sendImages();
    recordWhatWent();
    if (!everyImageWent() || !confirmOnServer())
        return;
    succeed();
}

void CURLUploadThread::Worker::end(UploadOutcome outcome, const QString &reason, UploadFailure failure)
{
    endLanes(true);
    m_imagesSent.finish();
    {
        // What the last files left on the server, before the end is told.
        QMutexLocker locker(&m_copiesLock);
        if (m_copiesChanged)
            writeCopies();
    }
    emit m_upload.finished(outcome, reason, failure);
}

// ---- the stages ------------------------------------------------------------------

bool CURLUploadThread::Worker::checkOrder()
{
    const QString folderName = QFileInfo(m_request.workingFolder).fileName();
    if (myCURLSMBS::ChildURL(m_session->UploadFolderURL(), folderName, true).isEmpty())
        return failOrder(kBadFolderName().arg(folderName));
    m_orderForm = orderFormIn(m_request.workingFolder);
    if (m_orderForm.isEmpty())
        return failOrder(kNoOrderForm().arg(folderName));
    m_formName = QFileInfo(m_orderForm).fileName();
    m_formData = m_request.orderForm;
    m_formSize = m_formData.isEmpty() ? sizeOf(m_orderForm) : quint64(m_formData.size());
    // Only the form written for this order goes: one changed or cut short
    // since (also while the order waited for its turn) is never sent.
    if (m_formData.isEmpty()
        && FileDigests::Disowned(FileDigests::Check(m_request.workingFolder, m_formName,
                                                    GlobalMethods::ReadOrderFile(m_orderForm).value_or(QByteArray()))))
        return failOrder(kOrderFormNotAsWritten().arg(m_formName, folderName));
    // Each image is looked at once: whether it may go, and what it is now.
    struct Looked {
        QString refusal; // empty: it may go
        ImageIdentity::Seen seen;
    };
    const QList<Looked> looked = PerImage<Looked>(m_imageCount, [this](qsizetype i) {
        const UploadImage &image = m_request.images[i];
        Looked l;
        // A picture gone since the order was made (moved, renamed,
        // deleted) stops the order before anything is sent. Only pictures
        // leave the machine, by the rule the order was made by: never
        // another file under a picture's name.
        const QString shown = QDir::toNativeSeparators(image.file);
        if (!myCURLSMBS::IsPlainName(image.uploadName))
            l.refusal = kBadFileName().arg(image.uploadName);
        else if (!QFileInfo::exists(image.file))
            l.refusal = kPictureProblem().arg(shown, kPictureGone());
        else if (const QString why = GlobalMethods::WhyNotSendable(image.file); !why.isEmpty())
            l.refusal = kNotAnImage().arg(shown, why);
        else
            l.seen.identity = ImageIdentity::Of(image.file, &l.seen.why);
        return l;
    });
    // The first image that may not go, if any, stops the order.
    QList<ImageIdentity::Seen> seen;
    for (const Looked &l : looked) {
        if (!l.refusal.isEmpty())
            return failOrder(l.refusal);
        seen.append(l.seen);
    }
    // Each image as it is now, against what it was when this order's upload
    // first met it: one that changed since is sent again whole, never
    // continued from the old one's bytes on the server. (The form is held
    // to its "File Digests" above, and the record of its copy is forgotten
    // whenever it is written anew: OrderForm::Keep.)
    m_identities = ImageIdentity::Compare(m_request.workingFolder, m_request.images, seen);
    if (!m_identities.gone.isEmpty())
        return failOrder(kPictureProblem().arg(QDir::toNativeSeparators(m_identities.gone), m_identities.goneWhy));
    // Without the record a later run could take an edited picture for this
    // one and continue it from this one's bytes on the server.
    if (!m_identities.unrecorded.isEmpty())
        return failOrder(picturesNotRecorded(m_request.workingFolder, m_identities.unrecordedCause,
                                             m_identities.unrecorded));
    readCopies();
    return true;
}

// The order's record of its copies on the server, less what was sent of an
// image that changed since: that is no start of it now.
void CURLUploadThread::Worker::readCopies()
{
    QMutexLocker locker(&m_copiesLock);
    m_copies = ServerCopies::Read(m_request.workingFolder);
    for (int i : std::as_const(m_identities.changed)) {
        Transcript::instance()->append(kImageChanged().arg(m_request.images[i].uploadName) + u'\n');
        m_copiesChanged = m_copies.files.remove(m_request.images[i].uploadName) || m_copiesChanged;
    }
    if (m_copiesChanged)
        writeCopies();
}

// Whether the run goes on: false where a pause stopped the test of the
// customer's own login.
bool CURLUploadThread::Worker::chooseLogin()
{
    if (m_server.customUser.isEmpty())
        return true;
    myCURLSMBS &session = *m_session;
    session.setOptionUsername(m_server.customUser);
    session.setOptionPassword(m_server.customPassword);
    session.setOptionDirListOnly(true);
    session.setOptionURL(session.UploadFolderURL());
    const int tested = session.Perform();
    session.setOptionDirListOnly(false);
    if (tested == kAbortedByPause)
        return false;
    if (tested == 0) {
        m_user = m_server.customUser;
        m_password = m_server.customPassword;
        return true;
    }
    // The lab's login is used instead: a refused login asks the customer to
    // check their account, a connection problem says it may pass; either
    // way the reason follows.
    const TransferFailure &why = session.Failure();
    const QString notice = tested == kLoginDenied       ? UploadWindowTexts::kCustomLoginError() + QStringLiteral("\n\n")
                           : why.isConnectionProblem() ? UploadWindowTexts::kNetworkError() + QStringLiteral("\n\n")
                                                       : QString();
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), notice + why.text());
    session.setOptionUsername(m_user);
    session.setOptionPassword(m_password);
    return true;
}

// The form's session logs in first (over SFTP: connects, its host key
// checked, and starts SFTP), and only then do the further sessions: at a
// server that takes so many sessions at once, they never take the first
// one's place. Where the lanes start one step at a time and a login is
// quick, a further session logs in only once the ramp lets it send;
// elsewhere they log in while the form goes, so that their logins cost the
// images nothing. Over SFTP, whose login takes some eight round trips, the
// further sessions connect as soon as the form's session has found the
// host key good (and recorded it on first use), and send their login once
// the server has taken that session's password: a wrong password is tried
// once, and the three round trips of its SFTP start are the others' too,
// so that they are ready as the images begin rather than two round trips
// later. The login goes on a thread of its own, which logIn() joins.
void CURLUploadThread::Worker::startLogIn()
{
    m_loggingIn = std::thread([this] {
        if (!chooseLogin()) {
            m_login = -1;
            return;
        }
        m_login = logInForm(true);
    });
}

// The form's session's login; waitForChecks: its password waits for the
// order's checks (mayAuthenticate).
int CURLUploadThread::Worker::logInForm(bool waitForChecks)
{
    myCURLSMBS &session = *m_session;
    QElapsedTimer loggingIn;
    loggingIn.start();
    if (m_server.isSFTP())
        session.setLoginSteps([this] { startOtherSessions(m_lanes); },
                              waitForChecks ? std::function<bool()>([this] { return mayAuthenticate(); }) : nullptr,
                              [this] { formLoggedIn(true); });
    const int login = session.LogIn();
    session.setLoginSteps({}, {});
    m_loginMs = loggingIn.elapsed();
    return login;
}

// Over SFTP with the lab's login, the form's session connects while the
// order is checked (the pictures read, the form held to what was
// written): the connection, its key exchange and the host key's check
// (some four round trips on a distant line) send nothing of the order and
// no password, and the checks then cost the order no time of their own.
// The password waits for the checks (mayAuthenticate), and the further
// sessions' for it: no login goes for an order that cannot be sent.
// Over FTP, libcurl's connection sends the password at once, and the
// customer's own login is tried with a listing: they wait for the checks.
bool CURLUploadThread::Worker::connectsWhileChecked() const
{
    return m_server.isSFTP() && m_server.customUser.isEmpty();
}

// Whether the form's session may send its password: once the order has
// passed its checks; not after a pause, or checks that failed. Checks that
// take longer than a server gives a connection to log in (OpenSSH: two
// minutes) leave it: the login goes again once they have passed
// (m_loginLeft).
bool CURLUploadThread::Worker::mayAuthenticate()
{
    const auto until = std::chrono::steady_clock::now() + kLongestWaitForChecks;
    std::unique_lock locker(m_rampLock);
    // A pause, and the end of a run whose checks failed, are seen within a tick.
    while (!m_rampChanged.wait_for(locker, SessionRamp::kTick, [&] { return m_orderChecked || stopped(); })) {
        if (std::chrono::steady_clock::now() >= until) {
            m_loginLeft = true;
            return false;
        }
    }
    return m_orderChecked && !stopped();
}

void CURLUploadThread::Worker::orderChecked()
{
    {
        std::lock_guard locker(m_rampLock);
        m_orderChecked = true;
    }
    m_rampChanged.notify_all();
}

// The order has passed its checks: the form's session's login, awaited.
bool CURLUploadThread::Worker::logIn()
{
    if (paused()) {
        end(UploadOutcome::Paused);
        return false;
    }
    myCURLSMBS &session = *m_session;
    emit m_upload.statusChanged(UploadWindowTexts::kSendingOrderForm());
    emit m_upload.fileStarted(-1, m_formName, m_formSize);
    m_loggingIn.join();
    if (m_loginLeft && !paused())
        m_login = logInForm(false);
    if (m_login < 0) {
        end(UploadOutcome::Paused);
        return false;
    }
    if (m_login != 0) {
        const UploadFileResult form = resultOf(-1, m_orderForm, m_formName, m_formSize, uploadedOn(session, m_login));
        formLoggedIn(false);
        return formFailed(form);
    }
    formLoggedIn(true);
    chooseRoad(session.ShortestRoundTripMs(), m_loginMs);
    return true;
}

// The form's session's login is over: the further sessions waiting to
// send theirs go on, or, where it failed, end quietly.
void CURLUploadThread::Worker::formLoggedIn(bool taken)
{
    if (!taken)
        m_stopLanes = true;
    {
        std::lock_guard locker(m_rampLock);
        m_formLogin = taken ? FormLogin::Taken : FormLogin::Failed;
    }
    m_rampChanged.notify_all();
}

// A further session waits with its login until the form's session's was
// taken: whether it may send it.
bool CURLUploadThread::Worker::awaitFormLogin()
{
    std::unique_lock locker(m_rampLock);
    // A pause is seen within a tick.
    while (!m_rampChanged.wait_for(locker, SessionRamp::kTick,
                                   [&] { return m_formLogin != FormLogin::Pending || stopped(); })) {
    }
    return m_formLogin == FormLogin::Taken && !stopped();
}

// An order writes only into a folder of its own on the server: the one its
// record names, else one it makes now under its working folder's name, or,
// where a folder of that name is there already and is not this order's
// (another order of the same name made in the same moment), under the next
// free name of the same pattern. The name is recorded before anything goes
// into the folder. A folder that an earlier version of the program sent
// this order into, recorded by no name, is this order's where it holds
// this order's form; nothing of what it holds counts (ServerCopies).
bool CURLUploadThread::Worker::claimFolder()
{
    myCURLSMBS &session = *m_session;
    const QString wanted = QFileInfo(m_request.workingFolder).fileName();
    const QString recorded = m_copies.folder.value_or(QString());
    if (!recorded.isEmpty()) {
        if (!useFolder(recorded))
            return failOrder(kBadFolderName().arg(recorded));
        if (recorded != wanted)
            nameFolderInForm(wanted, recorded);
        return true;
    }
    QString name = wanted;
    bool made = false;
    for (int tries = 1;; ++tries) {
        if (!useFolder(name))
            return failOrder(kBadFolderName().arg(name));
        const int rc = session.MakeFolder(m_folderURL, &made);
        if (rc != 0)
            return formFailed(resultOf(-1, m_orderForm, m_formName, m_formSize, uploadedOn(session, rc)));
        if (made || (!m_copies.folder && name == wanted && holdsThisOrdersForm(m_folderURL)))
            break;
        Transcript::instance()->append(kFolderTaken().arg(m_server.shownHost(), name) + u'\n');
        if (tries == kMostFolderNames)
            return fail(kNoFreeFolder().arg(m_server.shownHost(), wanted).arg(kMostFolderNames), UploadFailure::Server);
        name = AppState::NextTargetDirectory(name);
    }
    m_folderMade = made;
    {
        QMutexLocker locker(&m_copiesLock);
        m_copies.folder = name;
        m_copies.files.clear();
        QString why;
        if (!writeCopies(&why))
            return failOrder(kFolderNotRecorded().arg(QDir::toNativeSeparators(m_request.workingFolder), why));
    }
    if (name != wanted) {
        Transcript::instance()->append(kOtherFolder().arg(name, wanted) + u'\n');
        nameFolderInForm(wanted, name);
    }
    return true;
}

bool CURLUploadThread::Worker::sendOrderForm()
{
    if (paused()) {
        end(UploadOutcome::Paused);
        return false;
    }
    myCURLSMBS &session = *m_session;
    UploadFileResult form;
    if (m_formData.isEmpty()) {
        form = send(session, -1, m_orderForm, m_formName, m_formSize, planFor(-1, m_formName, m_formSize));
    } else {
        session.setProgressHandler({});
        const myCURLSMBS::FileUploaded uploaded =
            uploadedOn(session, session.UploadData(myCURLSMBS::ChildURL(m_folderURL, m_formName, false), m_formData));
        form = resultOf(-1, m_orderForm, m_formName, m_formSize, uploaded);
    }
    if (form.result != 0)
        return formFailed(form);
    emit m_upload.fileFinished(form);
    m_sentWhole.add(form);
    m_tally.formDone();
    ++m_upload.m_sessions;
    // Under "try", a server that offers no TLS is used in the clear: the
    // customer is told.
    if (!m_server.isSFTP() && m_server.ftpTls == InstallConfig::FtpTls::Try && !session.Protected())
        emit m_upload.notProtected(myCURLSMBS::kNotProtected().arg(m_server.shownHost()));
    // The order's folder was gone (the lab cleared it) and the form's
    // transfer made it again: it holds nothing else.
    if (session.MadeFolder() && !m_folderMade) {
        m_folderMade = true;
        vouchAhead();
    }
    return true;
}

bool CURLUploadThread::Worker::formFailed(const UploadFileResult &form)
{
    emit m_upload.fileFinished(form);
    if (form.error.isEmpty())
        end(UploadOutcome::Paused);
    else
        fail(form.error, form.failure);
    return false;
}

// An FTP folder of the order's that holds copies its record vouches for (a
// resume) is listed once with its files' sizes, and each of those files
// decided from that: one round trip for the order instead of a size query,
// and a data connection opened for nothing, per file. (Without a listing,
// each file asks.) Any other file goes whole without asking.
void CURLUploadThread::Worker::learnWhatIsThere()
{
    if (m_folderMade || m_server.isSFTP() || paused())
        return;
    QStringList names;
    if (m_formData.isEmpty() && copyOf(m_formName))
        names << m_formName;
    for (const UploadImage &image : m_request.images) {
        if (copyOf(image.uploadName))
            names << image.uploadName;
    }
    if (!names.isEmpty())
        m_listed = ServerSizes::List(*m_session, m_folderURL, names, &m_held) == 0;
}

// The images go over several sessions at once (lanes), each taking the next
// image: every file costs a few round trips of its own (open, size, close;
// over FTP a data connection and the server's final reply), which the lanes
// overlap; over SFTP each lane also keeps several files under way on its
// connection. The first lane is the session that sent the form, and it
// takes the first image, so that they start in order however long a new
// session takes to log in. A further lane whose session the server does not
// take (421, a closed connection) ends quietly, giving back any image it
// took; the others go on without it.
void CURLUploadThread::Worker::sendImages()
{
    const int first = take();
    {
        std::lock_guard locker(m_rampLock);
        m_allowed = m_road == Road::Near ? 1 : m_road == Road::Far ? m_line->sessions() : m_lanes;
    }
    m_rampChanged.notify_all();
    if (m_road != Road::AllAtOnce)
        m_ramper = std::thread([this] { rampUp(); });
    lane(*m_session, first);
    endLanes(false);
    if (m_road != Road::AllAtOnce) {
        const bool near = m_road == Road::Near;
        const QString told = m_settledOn ? (near ? kNearServerSessions() : kFarServerSessions()).arg(*m_settledOn)
                                         : (near ? kNearServerUnsettled() : kFarServerUnsettled()).arg(m_allowed.load());
        Transcript::instance()->append(told.arg(m_lanes) + u'\n');
    }
    // Images given back by a session that the server refused after the
    // first lane had run out of work.
    lane(*m_session);
}

// The record of the copies first, then that of the files they are copies
// of: a file recorded as it is now has its copy on the server recorded.
// Where the copies' record cannot be written, the files keep the identity
// they had, and a next run sends what this one sent of them again whole.
void CURLUploadThread::Worker::recordWhatWent()
{
    QSet<int> touched;
    {
        QMutexLocker locker(&m_copiesLock);
        QString why;
        if (m_copiesChanged && !writeCopies(&why)) {
            Transcript::instance()->append(
                kCopiesNotRecorded().arg(QDir::toNativeSeparators(m_request.workingFolder), why) + u'\n');
            return;
        }
        touched = m_touched;
    }
    ImageIdentity::Update(m_request.workingFolder, m_request.images, m_identities, touched);
}

bool CURLUploadThread::Worker::everyImageWent()
{
    if (!m_failure.isEmpty())
        return fail(m_failure, m_failureKind);
    if (m_tally.done() != m_imageCount + 1) {
        end(UploadOutcome::Paused);
        return false;
    }
    return true;
}

bool CURLUploadThread::Worker::confirmOnServer()
{
    myCURLSMBS &session = *m_session;
    bool checkPaused = false;
    UploadFailure notWholeKind = UploadFailure::Server;
    const QString notWhole = checkWholeOnServer(session, m_folderURL, m_sentWhole.files(), [&](const SentFile &f) {
        if (f.file < 0 && !m_formData.isEmpty())
            return session.UploadData(myCURLSMBS::ChildURL(m_folderURL, f.name, false), m_formData);
        const QString path = f.file < 0 ? m_orderForm : m_request.images[f.file].file;
        return send(session, f.file, path, f.name, f.size, Plan{}).result;
    }, &checkPaused, &notWholeKind);
    if (!notWhole.isEmpty())
        return fail(notWhole, notWholeKind);
    if (checkPaused) {
        end(UploadOutcome::Paused);
        return false;
    }
    return true;
}

// Every file is on the server: a success, unless a pause came first; from
// here on a pause request is refused.
void CURLUploadThread::Worker::succeed()
{
    Stage running = Stage::Running;
    if (m_upload.m_stage.compare_exchange_strong(running, Stage::Succeeding))
        end(UploadOutcome::Succeeded);
    else
        end(UploadOutcome::Paused);
}

// ---- files -----------------------------------------------------------------------

UploadFileResult CURLUploadThread::Worker::resultOf(int index, const QString &path, const QString &name, quint64 size,
                                                 const myCURLSMBS::FileUploaded &uploaded) const
{
    UploadFileResult result;
    result.file = index;
    result.uploadName = name;
    result.result = uploaded.result;
    result.size = size;
    result.startingPosition = uploaded.startingPosition;
    result.sent = uploaded.sent;
    if (uploaded.result != 0 && !(uploaded.result == kAbortedByPause && stopped())) {
        result.failure = FailureOf(uploaded.failure);
        result.error = uploaded.result == kReadError
                           ? kPictureProblem().arg(QDir::toNativeSeparators(path), uploaded.failure.words)
                           : uploaded.failure.forFile(name);
    }
    return result;
}

myCURLSMBS::FileUploaded CURLUploadThread::Worker::uploadedOn(const myCURLSMBS &on, int rc)
{
    myCURLSMBS::FileUploaded uploaded;
    uploaded.result = rc;
    uploaded.startingPosition = on.myStartingPosition();
    uploaded.sent = on.BytesSent();
    uploaded.errorText = on.ErrorText();
    uploaded.failure = on.Failure();
    uploaded.loggedIn = on.LoggedIn();
    uploaded.held = on.Held();
    return uploaded;
}

UploadFileResult CURLUploadThread::Worker::send(myCURLSMBS &on, int index, const QString &path, const QString &name,
                                             quint64 size, const Plan &plan)
{
    on.setProgressHandler({});
    if (plan.whole) {
        // Whole on the server already: nothing to send.
        UploadFileResult result;
        result.file = index;
        result.uploadName = name;
        result.size = size;
        result.startingPosition = size;
        return result;
    }
    const int rc = on.UploadFile(myCURLSMBS::ChildURL(m_folderURL, name, false), path, plan.resume, plan.held, plan.own);
    const myCURLSMBS::FileUploaded uploaded = uploadedOn(on, rc);
    noteCopy(index, name, uploaded.held, rc == 0);
    return resultOf(index, path, name, size, uploaded);
}

// ---- the order's record of its copies ---------------------------------------------

// How a file goes (index: -1 the form): whole where the order's record
// vouches for no copy of it on the server, or the file changed since its
// copy went; else on from the copy the record vouches for, by the folder's
// listing, or as the server holds it (asked with the file).
CURLUploadThread::Worker::Plan CURLUploadThread::Worker::planFor(int index, const QString &name, quint64 size)
{
    Plan plan;
    const std::optional<ServerCopies::Copy> copy = copyOf(name);
    if (m_folderMade || !copy || changed(index))
        return plan;
    if (!m_listed) {
        plan.resume = myCURLSMBS::Resume::FromServer;
        plan.own = copy;
        return plan;
    }
    if (!m_held.contains(name))
        return plan;
    const quint64 there = m_held.value(name);
    if (!copy->holds(there)) {
        Transcript::instance()->append((there > size ? myCURLSMBS::kLargerOnServer().arg(name)
                                                     : myCURLSMBS::kNotOwnCopy().arg(name).arg(there))
                                       + u'\n');
        return plan;
    }
    plan.whole = there == size;
    plan.resume = myCURLSMBS::Resume::Known;
    plan.held = there;
    return plan;
}

std::optional<ServerCopies::Copy> CURLUploadThread::Worker::copyOf(const QString &name)
{
    QMutexLocker locker(&m_copiesLock);
    const auto found = m_copies.files.constFind(name);
    if (found == m_copies.files.cend())
        return std::nullopt;
    return *found;
}

// What a file's copy holds of it now goes into the order's record. A file
// sent whole is written when the record was not for a while: until then the
// record vouches for its copy as it did before it went. A copy cut short (a
// pause, a lost connection) is a start of the file as this order sent it,
// and the record goes on vouching for it as far as it did; only one that
// may hold bytes past a gap (nothing past what the server took counts) is
// narrowed to that, and written at once.
void CURLUploadThread::Worker::noteCopy(int index, const QString &name, const ServerCopies::Copy &held, bool whole)
{
    QMutexLocker locker(&m_copiesLock);
    if (index >= 0)
        m_touched.insert(index);
    ServerCopies::Copy copy = held;
    const auto found = m_copies.files.constFind(name);
    if (!whole && found != m_copies.files.cend() && held.proven < held.sent)
        copy.sent = std::max(held.sent, found->sent);
    if (found != m_copies.files.cend() && *found == copy)
        return;
    m_copies.files.insert(name, copy);
    m_copiesChanged = true;
    if (!whole || !m_copiesWritten.isValid() || m_copiesWritten.elapsed() >= kCopiesEveryMs)
        writeCopies();
}

// Before the files go, the record vouches for each whose copy can hold
// nothing but this order's bytes of it, up to its whole size: in a folder
// the run made, every file; in a folder listed, one the record knows that
// the listing shows no copy of, or a copy the record vouches for, which is
// continued. One write, so that a run that ends abruptly leaves copies the
// next run can trust; any other file is recorded as it ends, and where the
// run ends before that, it goes again whole.
void CURLUploadThread::Worker::vouchAhead()
{
    if (!m_folderMade && !m_listed)
        return;
    QMutexLocker locker(&m_copiesLock);
    bool vouched = false;
    const auto vouch = [&](int index, const QString &name, quint64 size) {
        ServerCopies::Copy copy{0, size};
        if (!m_folderMade) {
            const auto own = m_copies.files.constFind(name);
            if (own == m_copies.files.cend() || changed(index))
                return;
            const auto there = m_held.constFind(name);
            if (there != m_held.cend() && (*there > size || !own->holds(*there)))
                return;
            if (there != m_held.cend())
                copy.proven = own->proven;
            if (*own == copy)
                return;
        }
        m_copies.files.insert(name, copy);
        vouched = true;
    };
    if (m_formData.isEmpty())
        vouch(-1, m_formName, m_formSize);
    for (int i = 0; i < m_imageCount; ++i)
        vouch(i, m_request.images[i].uploadName, sizeOf(m_request.images[i].file));
    QString why;
    if (vouched && !writeCopies(&why))
        Transcript::instance()->append(
            kCopiesNotRecorded().arg(QDir::toNativeSeparators(m_request.workingFolder), why) + u'\n');
}

bool CURLUploadThread::Worker::writeCopies(QString *why)
{
    m_copiesWritten.start();
    if (!ServerCopies::Write(m_request.workingFolder, m_copies, why))
        return false;
    m_copiesChanged = false;
    return true;
}

bool CURLUploadThread::Worker::useFolder(const QString &name)
{
    m_folderName = name;
    m_folderURL = myCURLSMBS::ChildURL(m_session->UploadFolderURL(), name, true);
    return !m_folderURL.isEmpty();
}

bool CURLUploadThread::Worker::holdsThisOrdersForm(const QString &folderURL)
{
    myCURLSMBS &session = *m_session;
    const bool create = session.OptionCreateMissingDirs();
    session.setOptionCreateMissingDirs(false);
    session.setOptionDirListOnly(false);
    session.setOptionURL(myCURLSMBS::ChildURL(folderURL, m_formName, false));
    const int rc = session.Perform();
    session.setOptionCreateMissingDirs(create);
    const QByteArray there = session.OutputData();
    const QByteArray ours = m_formData.isEmpty() ? GlobalMethods::ReadOrderFile(m_orderForm).value_or(QByteArray())
                                                 : m_formData;
    if (rc != 0 || there.isEmpty() || ours.isEmpty())
        return false;
    if (there == ours)
        return true;
    // The same form enciphered again (the card's code left out of the
    // kept one).
    const BletchleyPark cipher;
    const QString plain = OrderForm::WithoutCardCode(cipher.DoDecryption(QString::fromUtf8(there)));
    return !plain.isEmpty() && plain == OrderForm::WithoutCardCode(cipher.DoDecryption(QString::fromUtf8(ours)));
}

// The form names the order's folder on the server for the lab: where the
// order went into another one, the form says so, as it is sent and as it
// is kept (a form that cannot be deciphered stays as it is, and the
// transcript says so; one that names it so already stays as it is).
void CURLUploadThread::Worker::nameFolderInForm(const QString &was, const QString &now)
{
    const BletchleyPark cipher;
    const auto renamed = [&](const QByteArray &form) -> std::optional<QByteArray> {
        const QString plain = cipher.DoDecryption(QString::fromUtf8(form));
        const QString moved = OrderForm::WithFolderName(plain, was, now);
        if (plain.isEmpty())
            return std::nullopt;
        if (moved == plain)
            return form;
        const QByteArray enciphered = cipher.DoEncryption(moved).toUtf8();
        return enciphered.isEmpty() ? std::nullopt : std::optional(enciphered);
    };
    const bool fromMemory = !m_formData.isEmpty();
    const QByteArray keptNow = GlobalMethods::ReadOrderFile(m_orderForm).value_or(QByteArray());
    const std::optional<QByteArray> sent = renamed(fromMemory ? m_formData : keptNow);
    if (!sent) {
        Transcript::instance()->append(kFormNamesOther().arg(m_formName, was) + u'\n');
        return;
    }
    if (fromMemory)
        m_formData = *sent;
    const std::optional<QByteArray> kept = fromMemory ? renamed(keptNow) : sent;
    if (kept && *kept != keptNow)
        keepForm(*kept);
    // The closing check compares the form's copy with what goes now.
    m_formSize = m_formData.isEmpty() ? sizeOf(m_orderForm) : quint64(m_formData.size());
}

void CURLUploadThread::Worker::keepForm(const QByteArray &form)
{
    {
        // What the server holds of the form is of the form as it was.
        QMutexLocker locker(&m_copiesLock);
        m_copies.files.remove(m_formName);
    }
    const SaveFile::Outcome written = OrderForm::Keep(m_request.workingFolder, m_formName, form);
    if (!written.ok) {
        // Sent from memory this time; a next run renames it again.
        Transcript::instance()->append(OrderForm::NotWritten(m_formName, written.reason) + u'\n');
        if (m_formData.isEmpty())
            m_formData = form;
    }
}

// ---- the lanes -------------------------------------------------------------------

int CURLUploadThread::Worker::take()
{
    QMutexLocker locker(&m_queueLock);
    if (m_pending.empty())
        return -1;
    const int i = m_pending.front();
    m_pending.pop_front();
    return i;
}

void CURLUploadThread::Worker::giveBack(int image)
{
    QMutexLocker locker(&m_queueLock);
    m_pending.push_front(image);
}

void CURLUploadThread::Worker::failed(const UploadFileResult &result)
{
    QMutexLocker locker(&m_failureLock);
    if (m_failure.isEmpty()) {
        m_failure = result.error;
        m_failureKind = result.failure;
    }
    m_stopLanes = true;
}

void CURLUploadThread::Worker::refused()
{
    Transcript::instance()->append(kSessionRefused().arg(m_server.shownHost()) + u'\n');
}

// A lane's image that ended: reported; whether the lane goes on.
bool CURLUploadThread::Worker::ended(const UploadFileResult &result)
{
    if (result.result == 0) {
        m_sentWhole.add(result);
        m_imagesSent.seen(result.file);
    }
    emit m_upload.fileFinished(result);
    m_tally.finished(result.file, result.result == 0, result.sent);
    if (result.result != 0) {
        if (!result.error.isEmpty())
            failed(result);
        return false;
    }
    return true;
}

// The next image of a lane: the one it took already (first), else the next
// in the queue, while the lane is allowed to send (index: its place, 0 the
// first, which is never held back). An image whole on the server already is
// reported and passed over.
std::optional<myCURLSMBS::FileUpload> CURLUploadThread::Worker::nextImage(int &first, int index, bool &sending,
                                                                       QHash<int, quint64> &sizes)
{
    while (!stopped() && mayTake(index, sending)) {
        const int i = first >= 0 ? first : take();
        first = -1;
        if (i < 0)
            return std::nullopt;
        const UploadImage &image = m_request.images[i];
        const quint64 size = sizeOf(image.file);
        m_tally.started(i, size);
        emit m_upload.statusChanged(UploadWindowTexts::kSendingNotice1() + QString::number(i + 1)
                                    + UploadWindowTexts::kSendingNotice2() + QString::number(m_imageCount));
        emit m_upload.fileStarted(i, image.uploadName, size);
        const Plan plan = planFor(i, image.uploadName, size);
        if (plan.whole) {
            // Whole on the server already: nothing to send.
            UploadFileResult result;
            result.file = i;
            result.uploadName = image.uploadName;
            result.size = size;
            result.startingPosition = size;
            if (!ended(result))
                return std::nullopt;
            continue;
        }
        sizes.insert(i, size);
        return myCURLSMBS::FileUpload{i, myCURLSMBS::ChildURL(m_folderURL, image.uploadName, false), image.file,
                                      plan.resume, plan.held, plan.own};
    }
    return std::nullopt;
}

// Whether lane `index` may take a further image. One past a step the ramp
// has taken back no longer counts as sending, and waits for its turn.
bool CURLUploadThread::Worker::mayTake(int index, bool &sending)
{
    if (index < m_allowed.load())
        return true;
    if (std::exchange(sending, false))
        --m_lanesSending;
    return awaitTurn(index);
}

// Waits until lane `index` may send, or no further lane is to start;
// whether it may.
bool CURLUploadThread::Worker::awaitTurn(int index)
{
    std::unique_lock locker(m_rampLock);
    m_rampChanged.wait(locker, [&] { return m_allowed.load() > index || m_lanesDone; });
    return m_allowed.load() > index;
}

// A lane sends images on its session until there are none left, a pause
// or another lane's failure stops it, or the ramp settles on fewer lanes
// than its place.
// The session has logged in; first: the image it sends first, when it was
// taken for it already. Over SFTP the session keeps several of the lane's
// images under way at once (UploadFiles).
void CURLUploadThread::Worker::lane(myCURLSMBS &on, int first, int index)
{
    QHash<int, quint64> sizes; // of the lane's images under way
    bool sending = false;      // the server has taken data of it
    const int connected = on.UploadFiles(
        [&] { return nextImage(first, index, sending, sizes); },
        [&](int i, quint64 onServer, quint64) {
            if (!sending && onServer > 0) {
                sending = true;
                ++m_lanesSending;
            }
            m_tally.moved(i, onServer);
        },
        [&](const myCURLSMBS::FileUploaded &uploaded) {
            const int i = uploaded.tag;
            const UploadImage &image = m_request.images[i];
            const UploadFileResult result = resultOf(i, image.file, image.uploadName, sizes.take(i), uploaded);
            // The file's end is told first (a failure stops the other lanes
            // at once), then its copy recorded, before the lane goes on and
            // before the run's end is told.
            const bool goOn = ended(result);
            noteCopy(i, image.uploadName, uploaded.held, uploaded.result == 0);
            return goOn;
        });
    if (sending)
        --m_lanesSending;
    // An SFTP connection that broke after its login and could not be made
    // again took no image: its failure is the failure of the image it was
    // to send.
    if (first >= 0)
        giveBack(first);
    if (connected == 0 || (connected == kAbortedByPause && stopped()))
        return;
    const int next = take();
    if (next >= 0) {
        giveBack(next);
        const UploadImage &image = m_request.images[next];
        failed(resultOf(next, image.file, image.uploadName, sizeOf(image.file), uploadedOn(on, connected)));
    }
}

// How the lanes start, once the form's session has logged in: on a near
// FTP server one step at a time, each further session logging in only once
// it may send where a login is quick; on a distant FTP server the first
// few, logged in while the form goes, and the others, which log in once
// the line asks for them; otherwise all at once.
void CURLUploadThread::Worker::chooseRoad(double shortestRoundTripMs, qint64 loginMs)
{
    int ahead = m_lanes;
    if (m_lanes > 1 && IsNear(m_server, shortestRoundTripMs)) {
        m_road = Road::Near;
        ahead = loginMs < kQuickLoginMs ? 1 : m_lanes;
    } else if (!m_server.isSFTP() && m_lanes > kFirstFarSessions) {
        m_road = Road::Far;
        const auto roundTrip = std::chrono::duration<double, std::milli>(std::max(0.0, shortestRoundTripMs));
        m_line.emplace(kFirstFarSessions, m_lanes, std::chrono::duration_cast<LineSessions::Clock::duration>(roundTrip));
        ahead = kFirstFarSessions;
    }
    startOtherSessions(ahead);
}

// The further sessions wait for their turn, logged in. One that the server
// does not take ends quietly. Those from `ahead` on log in only once they
// may send.
void CURLUploadThread::Worker::startOtherSessions(int ahead)
{
    if (!m_others.empty())
        return; // started during the form's session's login
    for (int n = 1; n < m_lanes; ++n)
        m_others.emplace_back([this, n, ahead] { otherSession(n, n >= ahead); });
}

void CURLUploadThread::Worker::otherSession(int n, bool whenAllowed)
{
    myCURLSMBS other(m_server);
    other.setOptionUsername(m_user);
    other.setOptionPassword(m_password);
    other.setAbortCheck([this] { return stopped(); });
    other.setLineCutter(m_upload.m_cutter);
    other.setLoginSteps({}, [this] { return awaitFormLogin(); });
    if (whenAllowed && !awaitTurn(n))
        return;
    if (other.LogIn() != 0) {
        if (!stopped())
            refused();
        return;
    }
    ++m_upload.m_sessions;
    if (!awaitTurn(n))
        return;
    lane(other, -1, n);
}

// The ramp, on a thread of its own, every few milliseconds until it settles.
void CURLUploadThread::Worker::rampUp()
{
    std::unique_lock locker(m_rampLock);
    while (!rampSettled()) {
        if (m_rampChanged.wait_for(locker, SessionRamp::kTick, [&] { return m_lanesDone; }))
            return;
        const int now = stepRamp();
        if (now != m_allowed.exchange(now))
            m_rampChanged.notify_all();
    }
    // The sessions past the number settled on wait no longer.
    m_settledOn = m_road == Road::Near ? m_ramp.sessions() : m_line->sessions();
    m_lanesDone = true;
    m_rampChanged.notify_all();
}

// One update of the ramp: the sessions to send over from now on.
int CURLUploadThread::Worker::stepRamp()
{
    if (m_road == Road::Near)
        return m_ramp.update(SessionRamp::Clock::now(), m_tally.onServer(), m_lanesSending.load());
    const auto [files, bytes] = m_tally.sentWhole();
    return m_line->update(LineSessions::Clock::now(), bytes, files);
}

bool CURLUploadThread::Worker::rampSettled() const
{
    return m_road == Road::Near ? m_ramp.settled() : m_line->settled();
}

// Before the run's end is told, the further sessions are stopped (stop)
// and joined.
void CURLUploadThread::Worker::endLanes(bool stop)
{
    if (stop)
        m_stopLanes = true;
    {
        std::lock_guard locker(m_rampLock);
        m_lanesDone = true;
    }
    m_rampChanged.notify_all();
    if (m_loggingIn.joinable())
        m_loggingIn.join();
    if (m_ramper.joinable())
        m_ramper.join();
    for (std::thread &other : m_others) {
        if (other.joinable())
            other.join();
    }
}

void CURLUploadThread::runUpload(const UploadRequest &request)
{
    Worker(*this, request).go();
}

UploadFailure CURLUploadThread::FailureOf(const TransferFailure &failure)
{
    using Cause = TransferFailure::Cause;
    if (failure.cause == Cause::Login)
        return UploadFailure::Login;
    if (failure.cause == Cause::LocalFile)
        return UploadFailure::Order;
    return failure.isConnectionProblem() ? UploadFailure::Connection : UploadFailure::Server;
}

int CURLUploadThread::SessionsFor(const TransferSettings &server, int images)
{
    return std::max(1, std::min(std::clamp(server.sessions, 1, InstallConfig::kMostUploadSessions), images));
}

bool CURLUploadThread::IsNear(const TransferSettings &server, double shortestRoundTripMs)
{
    return !server.isSFTP() && shortestRoundTripMs >= 0 && shortestRoundTripMs < kNearServerMs;
}

// ---- the GUI side ----------------------------------------------------------------

QString CURLUploadThread::picturesNotRecorded(const QString &workingFolder, SaveFile::Cause cause, const QString &why)
{
    using Cause = SaveFile::Cause;
    const QString fate = cause == Cause::DiskFull                                  ? kResumableWithRoom()
                         : cause == Cause::ReadOnly || cause == Cause::NotAllowed ? kResumableWhenWritable()
                         : cause == Cause::FolderGone                              ? kNothingToResume()
                                                                                   : kResumableWhenRecorded();
    return kPicturesNotRecorded().arg(QDir::toNativeSeparators(workingFolder), why, fate);
}

CURLUploadThread::CURLUploadThread(QObject *parent)
    : QObject(parent), m_cutter(std::make_shared<LineCutter>())
{
    qRegisterMetaType<UploadProgress>();
    qRegisterMetaType<UploadFileResult>();
    qRegisterMetaType<UploadOutcome>();
    qRegisterMetaType<UploadFailure>();
    // Emitted on the worker, these reach this object on the GUI thread
    // first, before any receiver connected later.
    connect(this, &CURLUploadThread::fileFinished, this,
            [this](const UploadFileResult &result) { m_results.append(result); }, Qt::QueuedConnection);
    connect(this, &CURLUploadThread::finished, this, [this](UploadOutcome outcome, const QString &reason,
                                                            UploadFailure failure) {
        m_finished = true;
        m_outcome = outcome;
        m_error = reason;
        m_failure = failure;
    }, Qt::QueuedConnection);
}

CURLUploadThread::~CURLUploadThread()
{
    if (!m_thread)
        return;
    Abort();
    m_thread->wait();
}

void CURLUploadThread::Run(const UploadRequest &request)
{
    if (m_started)
        return;
    m_started = true;
    m_thread.reset(QThread::create([this, request] { runUpload(request); }));
    m_thread->setObjectName(QStringLiteral("myCURLuploadThread"));
    m_thread->start();
}

bool CURLUploadThread::Abort()
{
    Stage running = Stage::Running;
    const bool paused = m_stage.compare_exchange_strong(running, Stage::Aborting) || running == Stage::Aborting;
    // After the stage, so that every transfer the cut ends is taken for
    // the pause it is.
    if (paused)
        m_cutter->cut();
    return paused;
}

