#include "upload/curluploadthread.h"

#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/transcript.h"
#include "order/sendable.h"
#include "upload/imageidentity.h"
#include "upload/mycurlsmbs.h"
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
    void finished(int image, bool whole)
    {
        QMutexLocker locker(&m_lock);
        m_inProgress.remove(image);
        if (whole) {
            ++m_done;
            m_checkPoint += m_size[image];
        }
        m_report(snapshot());
    }
    void formDone()
    {
        QMutexLocker locker(&m_lock);
        ++m_done;
    }
    // A file handed to another session before anything of it was sent.
    void withdrawn(int image)
    {
        QMutexLocker locker(&m_lock);
        m_inProgress.remove(image);
        m_onServer[image] = 0;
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
    QSet<int> images() const
    {
        QMutexLocker locker(&m_lock);
        QSet<int> sent;
        for (const SentFile &f : m_files) {
            if (f.file >= 0)
                sent.insert(f.file);
        }
        return sent;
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
                       : CURLUploadThread::kNotConfirmed().arg(session.settings().host, session.Failure().reason());
        }
        QList<SentFile> stillWrong;
        for (const SentFile &f : std::as_const(wrong)) {
            const quint64 there = sizes.value(f.name, 0);
            if (there == f.size && sizes.contains(f.name))
                continue;
            if (round == 1)
                return CURLUploadThread::kNotWhole().arg(session.settings().host, f.name).arg(there).arg(f.size);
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

void CURLUploadThread::runUpload(const UploadRequest &request)
{
    const TransferSettings &server = request.server;
    const auto paused = [this] { return m_stage.load() == Stage::Aborting; };
    // Set once further sessions run: joins them, stopping them first
    // (stop) when the run ends early.
    std::function<void(bool stop)> endLanes;
    const auto end = [this, &endLanes](UploadOutcome outcome, const QString &reason = QString(),
                                       UploadFailure failure = UploadFailure::Connection) {
        if (endLanes)
            endLanes(true);
        emit finished(outcome, reason, failure);
    };
    const auto fail = [&end](const QString &reason, UploadFailure failure = UploadFailure::Connection) {
        end(UploadOutcome::Failed, reason, failure);
    };
    const auto failOrder = [&fail](const QString &reason) { fail(reason, UploadFailure::Order); };

    emit statusChanged(UploadWindowTexts::kLoggingInto() + request.company + UploadWindowTexts::kServer());

    // Everything is checked before anything is sent.
    const QString folderName = QFileInfo(request.workingFolder).fileName();
    auto session = std::make_unique<myCURLSMBS>(server);
    const QString folderURL = myCURLSMBS::ChildURL(session->UploadFolderURL(), folderName, true);
    if (folderURL.isEmpty())
        return failOrder(CURLUploadThread::kBadFolderName().arg(folderName));
    const QString orderForm = orderFormIn(request.workingFolder);
    if (orderForm.isEmpty())
        return failOrder(CURLUploadThread::kNoOrderForm().arg(folderName));
    // The first image that may not go, if any, stops the order.
    const QList<QString> refusals = PerImage<QString>(request.images.size(), [&request](qsizetype i) {
        const UploadImage &image = request.images[i];
        if (!myCURLSMBS::IsPlainName(image.uploadName))
            return CURLUploadThread::kBadFileName().arg(image.uploadName);
        // A picture gone since the order was made (moved, renamed,
        // deleted) stops the order before anything is sent.
        const QString shown = QDir::toNativeSeparators(image.file);
        if (!QFileInfo::exists(image.file))
            return CURLUploadThread::kPictureProblem().arg(shown, CURLUploadThread::kPictureGone());
        // Only pictures leave the machine, by the rule the order was made
        // by: never another file under a picture's name.
        const QString why = GlobalMethods::WhyNotSendable(image.file);
        if (!why.isEmpty())
            return CURLUploadThread::kNotAnImage().arg(shown, why);
        return QString();
    });
    for (const QString &refusal : refusals) {
        if (!refusal.isEmpty())
            return failOrder(refusal);
    }
    // Each image as it is now, against what it was when this order's upload
    // first met it: one that changed since is sent again whole, never
    // continued from the old one's bytes on the server.
    const ImageIdentity::Check identities = ImageIdentity::Compare(request.workingFolder, request.images);
    if (!identities.gone.isEmpty())
        return failOrder(CURLUploadThread::kPictureProblem().arg(QDir::toNativeSeparators(identities.gone),
                                                                 identities.goneWhy));
    // Without the record a later run could take an edited picture for this
    // one and continue it from this one's bytes on the server.
    if (!identities.unrecorded.isEmpty())
        return failOrder(CURLUploadThread::kPicturesNotRecorded().arg(
            QDir::toNativeSeparators(request.workingFolder), identities.unrecorded));
    for (int i : identities.changed)
        Transcript::instance()->append(CURLUploadThread::kImageChanged().arg(request.images[i].uploadName) + u'\n');
    SentFiles sentWhole;
    // The files whose copy on the server a failed run left past a gap: each
    // continues from where its bytes were proven, not from the server's
    // size. A run that leaves such a file records it before it ends.
    const QHash<QString, quint64> provenUpTo = ServerCopies::Read(request.workingFolder);
    QMutex copiesLock;
    const auto recordUnsureTail = [&](const QString &name, quint64 bytes) {
        QMutexLocker locker(&copiesLock);
        QString why;
        if (!ServerCopies::Limit(request.workingFolder, name, bytes, &why))
            Transcript::instance()->append(kTailUnrecorded().arg(name).arg(bytes).arg(why) + u'\n');
    };

    // A lane's sending is stopped by a pause, or by a failure in another lane.
    std::atomic<bool> stopLanes{false};
    const auto stopped = [this, &stopLanes] { return m_stage.load() == Stage::Aborting || stopLanes.load(); };
    session->setAbortCheck(stopped);

    // The customer's own login, when it works.
    QString user = server.user;
    QString password = server.password;
    if (!server.customUser.isEmpty()) {
        session->setOptionUsername(server.customUser);
        session->setOptionPassword(server.customPassword);
        session->setOptionDirListOnly(true);
        session->setOptionURL(session->UploadFolderURL());
        const int tested = session->Perform();
        session->setOptionDirListOnly(false);
        if (tested == kAbortedByPause)
            return end(UploadOutcome::Paused);
        if (tested == 0) {
            user = server.customUser;
            password = server.customPassword;
        } else {
            // The lab's login is used instead: a refused login asks the
            // customer to check their account, a connection problem says it
            // may pass; either way the reason follows.
            const TransferFailure &why = session->Failure();
            const QString notice = tested == kLoginDenied     ? UploadWindowTexts::kCustomLoginError() + QStringLiteral("\n\n")
                                   : why.isConnectionProblem() ? UploadWindowTexts::kNetworkError() + QStringLiteral("\n\n")
                                                               : QString();
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), notice + why.text());
            session->setOptionUsername(user);
            session->setOptionPassword(password);
        }
    }

    // A file's result (not yet reported).
    const auto resultOf = [&stopped](int index, const QString &path, const QString &name, quint64 size,
                                     const myCURLSMBS::FileUploaded &uploaded) {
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
                               ? CURLUploadThread::kPictureProblem().arg(QDir::toNativeSeparators(path), uploaded.failure.words)
                               : uploaded.failure.forFile(name);
        }
        return result;
    };
    const auto uploadedOn = [](const myCURLSMBS &on, int rc) {
        myCURLSMBS::FileUploaded uploaded;
        uploaded.result = rc;
        uploaded.startingPosition = on.myStartingPosition();
        uploaded.sent = on.BytesSent();
        uploaded.errorText = on.ErrorText();
        uploaded.failure = on.Failure();
        uploaded.loggedIn = on.LoggedIn();
        return uploaded;
    };
    // Sends one file on a session by itself; its result (not yet reported).
    const auto send = [&folderURL, &resultOf, &uploadedOn](myCURLSMBS &on, int index, const QString &path,
                                                          const QString &name, quint64 size, myCURLSMBS::Resume resume,
                                                          const std::function<void(quint64)> &moved, quint64 held = 0) {
        on.setProgressHandler([&moved](quint64 onServer, quint64) { moved(onServer); });
        const int rc = on.UploadFile(myCURLSMBS::ChildURL(folderURL, name, false), path, resume, held);
        on.setProgressHandler({});
        return resultOf(index, path, name, size, uploadedOn(on, rc));
    };
    const auto sizeOf = [](const QString &path) { return quint64(std::max<qint64>(0, QFileInfo(path).size())); };

    // The order form goes first, alone; then the images, over several
    // sessions at once (lanes), each taking the next image: every file
    // costs a few round trips of its own (open, size, close; over FTP a
    // data connection and the server's final reply), which the lanes
    // overlap; over SFTP each lane also keeps several files under way on
    // its connection. The first lane is the session that sent the form. A
    // further lane whose session the server does not take (421, a closed
    // connection) ends quietly, giving back any image it took; the others
    // go on without it.
    const int imageCount = int(request.images.size());
    Tally tally(imageCount, [this](const UploadProgress &p) { emit progress(p); });
    // How the images are decided, once the order form has gone.
    myCURLSMBS::Resume resume = myCURLSMBS::Resume::FromServer;
    QHash<QString, quint64> held; // by a listing of the order's folder
    bool listed = false;
    QMutex queueLock;
    std::deque<int> pending(static_cast<size_t>(imageCount));
    std::iota(pending.begin(), pending.end(), 0);
    const auto take = [&] {
        QMutexLocker locker(&queueLock);
        if (pending.empty())
            return -1;
        const int i = pending.front();
        pending.pop_front();
        return i;
    };
    const auto giveBack = [&](int i) {
        QMutexLocker locker(&queueLock);
        pending.push_front(i);
    };
    QMutex failureLock;
    QString failure;
    UploadFailure failureKind = UploadFailure::Connection;
    // proven: the session has logged in before; first: the image it sends
    // first, when it was taken for it already.
    const auto failed = [&](const UploadFileResult &result) {
        QMutexLocker locker(&failureLock);
        if (failure.isEmpty()) {
            failure = result.error;
            failureKind = result.failure;
        }
        stopLanes = true;
    };
    const auto refused = [&] { Transcript::instance()->append(kSessionRefused().arg(server.host) + u'\n'); };
    // A lane's image that ended: reported; whether the lane goes on.
    const auto ended = [&](const UploadFileResult &result) {
        if (result.result == 0)
            sentWhole.add(result);
        emit fileFinished(result);
        tally.finished(result.file, result.result == 0);
        if (result.result != 0) {
            if (!result.error.isEmpty())
                failed(result);
            return false;
        }
        return true;
    };
    // How many lanes may take images: none while the order form goes, then
    // all of them, or on a near FTP server as many as the ramp allows by
    // now (further lanes wait for it; a lane past a step taken back ends
    // after its file).
    const int lanes = SessionsFor(server, imageCount);
    std::atomic<int> allowed{0};
    std::mutex rampLock;
    std::condition_variable rampChanged;
    bool lanesDone = false; // under rampLock: no further lane is to start sending
    std::atomic<int> lanesSending{0};
    // proven: the session has logged in before; first: the image it sends
    // first, when it was taken for it already. Over SFTP the session keeps
    // several of the lane's images under way at once (UploadFiles). index:
    // the lane's place (0 the first, which is never held back).
    const auto lane = [&](myCURLSMBS &on, bool proven, int first = -1, int index = 0) {
        QHash<int, quint64> sizes; // of the lane's images under way
        bool sending = false; // the server has taken data of it
        const int connected = on.UploadFiles(
            [&]() -> std::optional<myCURLSMBS::FileUpload> {
                while (!stopped() && index < allowed.load()) {
                    const int i = first >= 0 ? first : take();
                    first = -1;
                    if (i < 0)
                        return std::nullopt;
                    const UploadImage &image = request.images[i];
                    const quint64 size = sizeOf(image.file);
                    tally.started(i, size);
                    emit statusChanged(UploadWindowTexts::kSendingNotice1() + QString::number(i + 1)
                                       + UploadWindowTexts::kSendingNotice2() + QString::number(imageCount));
                    emit fileStarted(i, image.uploadName, size);
                    myCURLSMBS::Resume from = identities.changed.contains(i) ? myCURLSMBS::Resume::Fresh : resume;
                    quint64 there = 0;
                    if (listed && from == myCURLSMBS::Resume::FromServer) {
                        from = myCURLSMBS::Resume::Known;
                        there = held.value(image.uploadName, 0);
                        if (there > size) {
                            Transcript::instance()->append(myCURLSMBS::kLargerOnServer().arg(image.uploadName) + u'\n');
                            there = 0;
                        }
                    }
                    if (from == myCURLSMBS::Resume::Known && there == size && held.contains(image.uploadName)) {
                        // Whole on the server already: nothing to send.
                        UploadFileResult result;
                        result.file = i;
                        result.uploadName = image.uploadName;
                        result.size = size;
                        result.startingPosition = size;
                        proven = true;
                        if (!ended(result))
                            return std::nullopt;
                        continue;
                    }
                    sizes.insert(i, size);
                    myCURLSMBS::FileUpload upload{i, myCURLSMBS::ChildURL(folderURL, image.uploadName, false),
                                                  image.file, from, there};
                    if (from == myCURLSMBS::Resume::FromServer && provenUpTo.contains(image.uploadName))
                        upload.trustUpTo = provenUpTo.value(image.uploadName);
                    return upload;
                }
                return std::nullopt;
            },
            [&](int i, quint64 onServer, quint64) {
                if (!sending && onServer > 0) {
                    sending = true;
                    ++lanesSending;
                }
                tally.moved(i, onServer);
            },
            [&](const myCURLSMBS::FileUploaded &uploaded) {
                const int i = uploaded.tag;
                const UploadImage &image = request.images[i];
                const UploadFileResult result = resultOf(i, image.file, image.uploadName, sizes.take(i), uploaded);
                if (uploaded.tailUnsure)
                    recordUnsureTail(image.uploadName, uploaded.inOrder);
                if (!proven && result.result != 0 && !result.error.isEmpty() && !uploaded.loggedIn) {
                    tally.withdrawn(i);
                    giveBack(i);
                    refused();
                    return false;
                }
                proven = true;
                return ended(result);
            });
        // An SFTP connection that could not be made took no image: a further
        // session the server did not take ends quietly, a failure of a
        // proven one is the failure of the image it was to send.
        if (first >= 0)
            giveBack(first);
        if (connected == 0 || (connected == kAbortedByPause && stopped()))
            return;
        if (!proven && !on.LoggedIn())
            return refused();
        const int next = take();
        if (next >= 0) {
            giveBack(next);
            const UploadImage &image = request.images[next];
            failed(resultOf(next, image.file, image.uploadName, sizeOf(image.file), uploadedOn(on, connected)));
        }
    };
    // The further sessions log in while the order form goes (over FTP; an
    // SFTP session connects when it takes its first image), and wait for
    // their turn. One that the server does not take ends quietly.
    std::vector<std::thread> others;
    const auto startOthers = [&] {
        for (int n = 1; n < lanes; ++n) {
            others.emplace_back([&, n] {
                myCURLSMBS other(server);
                other.setOptionUsername(user);
                other.setOptionPassword(password);
                other.setAbortCheck(stopped);
                bool proven = false;
                if (!server.isSFTP()) {
                    const int rc = other.LogIn();
                    if (rc != 0) {
                        if (!stopped())
                            refused();
                        return;
                    }
                    proven = true;
                    ++m_sessions;
                }
                {
                    std::unique_lock locker(rampLock);
                    rampChanged.wait(locker, [&] { return allowed.load() > n || lanesDone; });
                    if (allowed.load() <= n)
                        return;
                }
                lane(other, proven, -1, n);
                if (!proven && other.LoggedIn())
                    ++m_sessions;
            });
        }
    };
    std::thread ramper;
    // Before the run's end is told, the further sessions are stopped and
    // joined.
    endLanes = [&](bool stop) {
        if (stop)
            stopLanes = true;
        {
            std::lock_guard locker(rampLock);
            lanesDone = true;
        }
        rampChanged.notify_all();
        if (ramper.joinable())
            ramper.join();
        for (std::thread &other : others) {
            if (other.joinable())
                other.join();
        }
    };
    const struct JoinLanes {
        const std::function<void(bool)> &join;
        ~JoinLanes() { join(true); }
    } joinLanes{endLanes};

    // The order form first, alone. Over FTP its session logs in first, and
    // only then do the further sessions: at a server that takes so many
    // sessions at once, they never take the first one's place.
    if (paused())
        return end(UploadOutcome::Paused);
    const QString formName = QFileInfo(orderForm).fileName();
    emit statusChanged(UploadWindowTexts::kSendingOrderForm());
    const quint64 formSize = request.orderForm.isEmpty() ? sizeOf(orderForm) : quint64(request.orderForm.size());
    emit fileStarted(-1, formName, formSize);
    UploadFileResult form;
    const int login = server.isSFTP() ? 0 : session->LogIn();
    if (login == 0)
        startOthers();
    if (login != 0) {
        form = resultOf(-1, orderForm, formName, formSize, uploadedOn(*session, login));
    } else if (request.orderForm.isEmpty()) {
        form = send(*session, -1, orderForm, formName, formSize, myCURLSMBS::Resume::FromServer, [](quint64) {});
    } else {
        session->setProgressHandler({});
        const int rc = session->UploadData(myCURLSMBS::ChildURL(folderURL, formName, false), request.orderForm);
        form.file = -1;
        form.uploadName = formName;
        form.result = rc;
        form.size = formSize;
        form.startingPosition = session->myStartingPosition();
        form.sent = session->BytesSent();
        if (rc != 0 && !(rc == kAbortedByPause && stopped())) {
            form.failure = FailureOf(session->Failure());
            form.error = session->Failure().forFile(formName);
        }
    }
    emit fileFinished(form);
    if (form.result != 0)
        return form.error.isEmpty() ? end(UploadOutcome::Paused) : fail(form.error, form.failure);
    sentWhole.add(form);
    tally.formDone();
    ++m_sessions;
    // Under "try", a server that offers no TLS is used in the clear: the
    // customer is told.
    if (!server.isSFTP() && server.ftpTls == InstallConfig::FtpTls::Try && !session->Protected())
        emit notProtected(myCURLSMBS::kNotProtected().arg(server.host));
    // A folder that the order form's transfer had to make holds nothing
    // else: no image needs the server's size asked first.
    resume = session->MadeFolder() ? myCURLSMBS::Resume::Fresh : myCURLSMBS::Resume::FromServer;
    // An FTP folder that was there already (a resume) is listed once with
    // its files' sizes, and each image decided from that: one round trip
    // for the order instead of a size query, and a data connection opened
    // for nothing, per image. (Without a listing, each image asks.)
    if (resume == myCURLSMBS::Resume::FromServer && !server.isSFTP() && !paused()) {
        QStringList names;
        for (const UploadImage &image : request.images)
            names << image.uploadName;
        listed = ServerSizes::List(*session, folderURL, names, &held) == 0;
    }

    // The images. The first goes on the session that is logged in already,
    // so that they start in order however long a new session takes to log
    // in.
    const bool ramped = lanes > 1 && IsNear(server, session->ShortestRoundTripMs());
    const int first = take();
    {
        std::lock_guard locker(rampLock);
        allowed = ramped ? 1 : lanes;
    }
    rampChanged.notify_all();
    std::optional<int> settledOn; // by the ramp, read once it is joined
    if (ramped) {
        ramper = std::thread([&] {
            SessionRamp ramp(lanes);
            std::unique_lock locker(rampLock);
            while (!ramp.settled()) {
                if (rampChanged.wait_for(locker, SessionRamp::kTick, [&] { return lanesDone; }))
                    return;
                const int now = ramp.update(SessionRamp::Clock::now(), tally.onServer(), lanesSending.load());
                if (now != allowed.exchange(now))
                    rampChanged.notify_all();
            }
            // The sessions past the number settled on wait no longer.
            settledOn = ramp.sessions();
            lanesDone = true;
            rampChanged.notify_all();
        });
    }
    lane(*session, true, first);
    endLanes(false);
    if (ramped) {
        Transcript::instance()->append(
            (settledOn ? kNearServerSessions().arg(*settledOn) : kNearServerUnsettled().arg(allowed.load())).arg(lanes)
            + u'\n');
    }
    // Images given back by a session that the server refused after the
    // first lane had run out of work.
    lane(*session, true);

    ImageIdentity::Update(request.workingFolder, request.images, identities, sentWhole.images());
    // The files now sent whole leave the record of copies past a gap.
    if (!provenUpTo.isEmpty()) {
        QStringList whole;
        for (const SentFile &f : sentWhole.files())
            whole << f.name;
        ServerCopies::Forget(request.workingFolder, whole);
    }
    if (!failure.isEmpty())
        return fail(failure, failureKind);
    if (tally.done() != imageCount + 1)
        return end(UploadOutcome::Paused);
    bool checkPaused = false;
    UploadFailure notWholeKind = UploadFailure::Server;
    const QString notWhole = checkWholeOnServer(*session, folderURL, sentWhole.files(), [&](const SentFile &f) {
        if (f.file < 0 && !request.orderForm.isEmpty())
            return session->UploadData(myCURLSMBS::ChildURL(folderURL, f.name, false), request.orderForm);
        const QString path = f.file < 0 ? orderForm : request.images[f.file].file;
        return send(*session, f.file, path, f.name, f.size, myCURLSMBS::Resume::Fresh, [](quint64) {}).result;
    }, &checkPaused, &notWholeKind);
    if (!notWhole.isEmpty())
        return fail(notWhole, notWholeKind);
    if (checkPaused)
        return end(UploadOutcome::Paused);
    // Every file is on the server: a success, unless a pause came first;
    // from here on a pause request is refused.
    Stage running = Stage::Running;
    if (m_stage.compare_exchange_strong(running, Stage::Succeeding))
        return end(UploadOutcome::Succeeded);
    end(UploadOutcome::Paused);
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

CURLUploadThread::CURLUploadThread(QObject *parent)
    : QObject(parent)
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
    return m_stage.compare_exchange_strong(running, Stage::Aborting) || running == Stage::Aborting;
}

