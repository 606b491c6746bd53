#include "app/core/globalmethods.h"

#include "app/core/folderlock.h"
#include "app/core/installconfig.h"
#include "settings/readfile.h"
#include "settings/savefile.h"

#include "app/core/labmodule.h"
#include "app/core/programinfo.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QStringConverter>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

namespace LabModule {
QString ApplicationPrefsFolder;
}

namespace GlobalMethods {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QMutex g_hostsLock;
QStringList &testHosts()
{
    static QStringList hosts;
    return hosts;
}

QString uploadFolderKey(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

QString FormatBytes(qint64 count)
{
    const double n = double(count);
    if (n > 1048576.0)
        return QString::number(n / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (n > 1024.0)
        return QString::number(n / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(count) + QStringLiteral(" bytes");
}

bool SaveToTextFile(const QString &path, const QString &text, QString *error)
{
    const SaveFile::Outcome saved = SaveFile::WriteWhole(path, text.toUtf8());
    if (!saved.ok && error) {
        *error = saved.opened
                     ? QStringLiteral("The file \"%1\" could not be written: %2").arg(path, saved.reason)
                     : QStringLiteral("The file \"%1\" could not be created: %2").arg(path, saved.reason);
    }
    return saved.ok;
}

bool OpenTextFile(const QString &path, QString *text, QString *error)
{
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason)) {
        if (error)
            *error = QStringLiteral("The file \"%1\" could not be opened: %2").arg(path, reason);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("The file \"%1\" could not be read: %2").arg(path, file.errorString());
        return false;
    }
    *text = QString::fromUtf8(bytes);
    return true;
}

void setNetworkCheckHostsForTesting(const QStringList &hosts)
{
    QMutexLocker locker(&g_hostsLock);
    testHosts() = hosts;
}

void CheckForNetwork(QObject *context, std::function<void(bool)> done)
{
    QStringList hosts;
    {
        QMutexLocker locker(&g_hostsLock);
        hosts = testHosts();
    }
    if (hosts.size() != 2)
        hosts = InstallConfig::current().networkCheckHosts;
    if (hosts.size() != 2)
        hosts = InstallConfig::defaultNetworkCheckHosts();

    // Both lookups always run; the answer is decided when the second one is in.
    struct Pending {
        QString answers[2];
        int outstanding = 2;
        std::function<void(bool)> done;
        void answer(bool reachable)
        {
            if (!done)
                return;
            const auto call = std::move(done);
            done = nullptr;
            call(reachable);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    for (int i = 0; i < 2; ++i) {
        QHostInfo::lookupHost(hosts[i], context, [pending, i](const QHostInfo &info) {
            if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
                pending->answers[i] = info.addresses().constFirst().toString();
            if (--pending->outstanding == 0) {
                const bool reachable = !pending->answers[0].isEmpty() && !pending->answers[1].isEmpty()
                                       && pending->answers[0] != pending->answers[1];
                pending->answer(reachable);
            }
        });
    }
    QTimer::singleShot(kNetworkCheckMs, context, [pending] { pending->answer(false); });
}

// ---- one work at a time on an order folder ---------------------------------------

namespace {

Q_LOGGING_CATEGORY(lcOrderFolders, "lumbrel.app.orderfolders")

// One hold of a folder: its work, and whether it is an upload window's.
struct Hold {
    OrderFolderHold id = 0;
    OrderFolderWork work = OrderFolderWork::None;
    bool window = false;
};

// This process's holds of one order folder, and the folder's lock while
// there is any (null: no lock file could be made). While the lock file is
// being taken, the holds that joined wait for it to be known.
using ClaimAnswer = std::function<void(bool held, OrderFolderWork heldBy)>;
struct FolderHolds {
    QList<Hold> holds;
    std::unique_ptr<FolderLock> lock;
    bool taking = false;
    QList<ClaimAnswer> waiting;

    QList<OrderFolderWork> works() const
    {
        QList<OrderFolderWork> all;
        for (const Hold &hold : holds)
            all << hold.work;
        return all;
    }
};

QMutex g_holdsLock;
std::map<QString, std::shared_ptr<FolderHolds>> g_holds;
OrderFolderHold g_lastHold = 0;
// The open upload windows that hold no folder (same lock): those opened
// without one or refused theirs at once, counted, and those whose folder
// another process's lock refused, by their holds.
int g_windowsWithoutFolder = 0;
QSet<OrderFolderHold> g_refusedWindows;

// Takes the order folders' lock files, one at a time, so that two takes of
// one file never meet: taking one writes the file and waits for the disk to
// have it, which no window's thread may wait for.
class LockTaker : public QThreadPool {
public:
    LockTaker() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(LockTaker, g_lockTaker)

// The strongest work of the holds: a cancellation, a resume, an upload window.
OrderFolderWork strongest(const QList<OrderFolderWork> &works)
{
    for (OrderFolderWork work : {OrderFolderWork::Cancel, OrderFolderWork::Resume, OrderFolderWork::Upload}) {
        if (works.contains(work))
            return work;
    }
    return OrderFolderWork::None;
}

// What keeps a new work from joining the holds there are.
OrderFolderWork blocking(const QList<OrderFolderWork> &works, OrderFolderWork work)
{
    if (work == OrderFolderWork::Upload)
        return works.contains(OrderFolderWork::Cancel) ? OrderFolderWork::Cancel : OrderFolderWork::None;
    return strongest(works);
}

QString lockFileOf(const QString &key) { return key + QLatin1Char('/') + QLatin1String(kOrderLockFileName); }

// A folder directly in the working folder: an order's.
bool isOrderFolder(const QString &folder)
{
    return QFileInfo(uploadFolderKey(folder)).absolutePath() == uploadFolderKey(WorkingFolder());
}

// On the lock taker: the folder's lock for its holds, and the answer to
// those that wait for it. Holds that another process's lock refuses go,
// their windows counted as windows without a folder; holds all given up
// meanwhile give the lock up too.
void takeLock(const QString &key, const std::shared_ptr<FolderHolds> &folder)
{
    auto lock = std::make_unique<FolderLock>(lockFileOf(key));
    const FolderLock::Outcome outcome = lock->tryTake();
    QList<ClaimAnswer> waiting;
    bool held = true;
    {
        const QMutexLocker locker(&g_holdsLock);
        folder->taking = false;
        waiting = std::move(folder->waiting);
        const auto found = g_holds.find(key);
        if (found == g_holds.end() || found->second != folder) {
            held = false;
        } else if (outcome == FolderLock::Outcome::Taken) {
            folder->lock = std::move(lock);
        } else if (outcome == FolderLock::Outcome::HeldElsewhere) {
            qCInfo(lcOrderFolders) << "process" << lock->holderPid() << "holds the order folder" << key;
            for (const Hold &hold : std::as_const(folder->holds)) {
                if (hold.window)
                    g_refusedWindows.insert(hold.id);
            }
            g_holds.erase(found);
            held = false;
        } else if (QFileInfo(key).isDir()) {
            // A folder that is gone holds no order to guard; a full disk
            // keeps the lock out but must not keep the order from its
            // customer.
            qCWarning(lcOrderFolders) << "no lock could be made in the order folder" << key;
        }
    }
    const OrderFolderWork by = outcome == FolderLock::Outcome::HeldElsewhere ? OrderFolderWork::OtherCopy
                                                                             : OrderFolderWork::None;
    lock.reset(); // one that no hold keeps
    for (const ClaimAnswer &answer : std::as_const(waiting))
        answer(held, held ? OrderFolderWork::None : by);
}

// Joins a hold of the work to this process's holds of the folder, taking
// the folder's lock for it on the lock taker where there were none. 0, with
// *heldBy, where the holds there are refuse it (an upload window's refused
// so counts as one without a folder); else answer runs once the lock is
// known: at once where it already is, else on the lock taker.
OrderFolderHold claim(const QString &workingFolder, OrderFolderWork work, bool window, OrderFolderWork *heldBy,
                      const ClaimAnswer &answer)
{
    const auto refused = [heldBy](OrderFolderWork by) {
        if (heldBy)
            *heldBy = by;
        return OrderFolderHold(0);
    };
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty() || work == OrderFolderWork::None || work == OrderFolderWork::OtherCopy)
        return refused(OrderFolderWork::None);
    std::shared_ptr<FolderHolds> folder;
    Hold hold;
    {
        QMutexLocker locker(&g_holdsLock);
        if (auto found = g_holds.find(key); found != g_holds.end()) {
            FolderHolds &there = *found->second;
            if (const OrderFolderWork by = blocking(there.works(), work); by != OrderFolderWork::None) {
                if (window)
                    ++g_windowsWithoutFolder;
                return refused(by);
            }
            hold = Hold{++g_lastHold, work, window};
            there.holds.append(hold);
            if (there.taking) {
                there.waiting.append(answer);
                return hold.id;
            }
            locker.unlock();
            answer(true, OrderFolderWork::None);
            return hold.id;
        }
        hold = Hold{++g_lastHold, work, window};
        folder = std::make_shared<FolderHolds>();
        folder->holds = {hold};
        folder->taking = true;
        folder->waiting = {answer};
        g_holds[key] = folder;
    }
    g_lockTaker()->start([key, folder] { takeLock(key, folder); });
    return hold.id;
}

// The answer in context's thread, after the call that asked for it.
ClaimAnswer answerIn(QObject *context, std::function<void(bool, OrderFolderWork)> done)
{
    return [context = QPointer<QObject>(context), done = std::move(done)](bool held, OrderFolderWork heldBy) {
        if (context)
            QMetaObject::invokeMethod(context, [done, held, heldBy] { done(held, heldBy); }, Qt::QueuedConnection);
    };
}

bool claimAndWait(const QString &workingFolder, OrderFolderWork work, bool window, OrderFolderWork *heldBy)
{
    QSemaphore answered;
    bool held = false;
    OrderFolderWork by = OrderFolderWork::None;
    const OrderFolderHold hold = claim(workingFolder, work, window, heldBy, [&](bool h, OrderFolderWork b) {
        held = h;
        by = b;
        answered.release();
    });
    if (!hold)
        return false;
    answered.acquire();
    if (!held && heldBy)
        *heldBy = by;
    if (!held && window) {
        // Counted, as the caller closes it (by its folder's name alone).
        const QMutexLocker locker(&g_holdsLock);
        if (g_refusedWindows.remove(hold))
            ++g_windowsWithoutFolder;
    }
    return held;
}

// Gives up a hold: the one given (id), or else one of that work (an upload
// window's where window). The folder's lock goes with its last hold (one
// still being taken, once it is taken).
void release(const QString &workingFolder, OrderFolderHold id, OrderFolderWork work, bool window)
{
    const QString key = uploadFolderKey(workingFolder);
    std::unique_ptr<FolderLock> gone; // given up once the holds' lock is open
    const QMutexLocker locker(&g_holdsLock);
    if (id && g_refusedWindows.remove(id))
        return;
    const auto found = g_holds.find(key);
    if (found == g_holds.end())
        return;
    QList<Hold> &holds = found->second->holds;
    const auto hold = std::find_if(holds.begin(), holds.end(), [&](const Hold &h) {
        return id ? h.id == id : h.work == work && h.window == window;
    });
    if (hold == holds.end())
        return;
    holds.erase(hold);
    if (holds.isEmpty()) {
        gone = std::move(found->second->lock);
        g_holds.erase(found);
    }
}

} // namespace

bool ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work, OrderFolderWork *heldBy)
{
    return claimAndWait(workingFolder, work, false, heldBy);
}

OrderFolderHold ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work, OrderFolderWork *heldBy,
                                 QObject *context, std::function<void(bool held, OrderFolderWork heldBy)> done)
{
    return claim(workingFolder, work, false, heldBy, answerIn(context, std::move(done)));
}

void ReleaseOrderFolder(const QString &workingFolder, OrderFolderWork work)
{
    release(workingFolder, 0, work, false);
}

void ReleaseOrderFolder(const QString &workingFolder, OrderFolderHold hold)
{
    if (hold)
        release(workingFolder, hold, OrderFolderWork::None, false);
}

OrderFolderWork OrderFolderClaim(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker locker(&g_holdsLock);
    const auto found = g_holds.find(key);
    return found == g_holds.end() ? OrderFolderWork::None : strongest(found->second->works());
}

bool UploadWindowOpened(const QString &workingFolder, OrderFolderWork *heldBy)
{
    if (!workingFolder.isEmpty())
        return claimAndWait(workingFolder, OrderFolderWork::Upload, true, heldBy);
    const QMutexLocker locker(&g_holdsLock);
    ++g_windowsWithoutFolder;
    return true;
}

OrderFolderHold UploadWindowOpened(const QString &workingFolder, OrderFolderWork *heldBy, QObject *context,
                                   std::function<void(bool held, OrderFolderWork heldBy)> done)
{
    if (!workingFolder.isEmpty())
        return claim(workingFolder, OrderFolderWork::Upload, true, heldBy, answerIn(context, std::move(done)));
    const QMutexLocker locker(&g_holdsLock);
    ++g_windowsWithoutFolder;
    return 0;
}

void UploadWindowClosed(const QString &workingFolder)
{
    if (!workingFolder.isEmpty())
        return release(workingFolder, 0, OrderFolderWork::Upload, true);
    const QMutexLocker locker(&g_holdsLock);
    if (g_windowsWithoutFolder > 0)
        --g_windowsWithoutFolder;
}

void UploadWindowClosed(const QString &workingFolder, OrderFolderHold hold)
{
    if (!hold)
        return UploadWindowClosed(QString());
    release(workingFolder, hold, OrderFolderWork::Upload, true);
}

bool CheckForUploadsInProgress()
{
    const QMutexLocker locker(&g_holdsLock);
    if (g_windowsWithoutFolder > 0 || !g_refusedWindows.isEmpty())
        return true;
    return std::any_of(g_holds.cbegin(), g_holds.cend(),
                       [](const auto &hold) { return hold.second->works().contains(OrderFolderWork::Upload); });
}

bool UploadFolderInUse(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty())
        return false;
    const QMutexLocker locker(&g_holdsLock);
    const auto found = g_holds.find(key);
    return found != g_holds.end() && found->second->works().contains(OrderFolderWork::Upload);
}

namespace {

// Empties a folder that mayErase has allowed, depth first; an entry named
// keep stays.
void eraseContents(const QString &folder, const QString &keep = QString())
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QFileInfoList folders;
    for (const QFileInfo &entry : entries) {
        if (!keep.isEmpty() && entry.fileName() == keep)
            continue;
        // A link is an entry of its own: removed, never followed.
        if (entry.isDir() && !entry.isSymLink())
            folders << entry;
        else
            QFile::remove(entry.absoluteFilePath());
    }
    for (const QFileInfo &sub : folders) {
        eraseContents(sub.absoluteFilePath());
        dir.rmdir(sub.fileName());
    }
}

} // namespace

bool MayEraseFolder(const QString &folder)
{
    // A name made from an empty, "." or ".." child name would reach the
    // parent folder, or the folder itself.
    const QString name = QFileInfo(folder).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QFileInfo target(folder);
    if (!target.isDir() || target.isSymLink())
        return false;
    const QString program = QFileInfo(ProgramInfo::programFolder()).canonicalFilePath();
    const QString path = target.canonicalFilePath();
    return !program.isEmpty() && !path.isEmpty() && path.startsWith(program + QLatin1Char('/'));
}

bool EraseScratchFiles(const QString &folder)
{
    if (!MayEraseFolder(folder))
        return false;
    eraseContents(folder);
    return true;
}

namespace {

// A removal's own hold of an order folder: a cancellation's, joined to the
// holds there are (to a new entry where there are none), so that every new
// claim is refused while the folder goes; and the lock of the holds it
// joined (null: none, or not yet known).
struct RemovalHold {
    OrderFolderHold id = 0;
    FolderLock *lock = nullptr;
    bool alone = false; // no other hold: the removal takes the lock itself
};

RemovalHold holdForRemoval(const QString &key)
{
    const QMutexLocker locker(&g_holdsLock);
    std::shared_ptr<FolderHolds> &folder = g_holds[key];
    RemovalHold removal;
    removal.alone = !folder;
    if (!folder)
        folder = std::make_shared<FolderHolds>();
    removal.id = ++g_lastHold;
    removal.lock = folder->lock.get();
    folder->holds.append(Hold{removal.id, OrderFolderWork::Cancel, false});
    return removal;
}

// Removes an order's folder under its lock: the one this process holds for
// its work on the order, else one taken for the removal; its file goes
// last, so that no other process finds the order unguarded meanwhile. The
// disk is worked on outside the holds' lock: the removal's own hold keeps
// the folder meanwhile.
bool removeOrderFolder(const QString &folder)
{
    const QString key = uploadFolderKey(folder);
    const RemovalHold removal = holdForRemoval(key);
    FolderLock *lock = removal.lock;
    std::unique_ptr<FolderLock> forRemoval;
    if (removal.alone) {
        forRemoval = std::make_unique<FolderLock>(lockFileOf(key));
        const FolderLock::Outcome outcome = forRemoval->tryTake();
        if (outcome == FolderLock::Outcome::HeldElsewhere) {
            qCInfo(lcOrderFolders) << "process" << forRemoval->holderPid() << "holds the order folder" << key
                                   << "so it stays";
            release(key, removal.id, OrderFolderWork::None, false);
            return false;
        }
        if (outcome == FolderLock::Outcome::Taken)
            lock = forRemoval.get();
    }
    eraseContents(folder, lock && lock->held() ? QString::fromLatin1(kOrderLockFileName) : QString());
    if (lock)
        lock->release();
    const bool gone = QDir().rmdir(folder);
    release(key, removal.id, OrderFolderWork::None, false);
    return gone;
}

} // namespace

bool RemoveFolder(const QString &folder)
{
    if (!MayEraseFolder(folder))
        return false;
    if (isOrderFolder(folder))
        return removeOrderFolder(folder);
    eraseContents(folder);
    return QDir().rmdir(folder);
}

namespace {
// Makes the missing folders above the path, each owner only. Whatever stands
// in their way (a file, a link) is left as it is, and the answer is false.
bool makeMissingParents(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    const QFileInfo info(parent);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink() || parent == path || !makeMissingParents(parent))
        return false;
    // Made by another thread in the same instant is made all the same.
    if (!QDir().mkdir(parent, kOwnerOnly) && !QFileInfo(parent).isDir())
        return false;
    QFile::setPermissions(parent, kOwnerOnly);
    return true;
}
} // namespace

bool CreatePrefsFolders(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        if (info.exists() || info.isSymLink())
            QFile::remove(path);
        // The folders above it first: a worker may ask for a folder inside
        // the program's own before the window's thread has made that one.
        if (!makeMissingParents(path))
            return false;
        // Made by another thread in the same instant is made all the same.
        if (!QDir().mkdir(path, kOwnerOnly) && !QFileInfo(path).isDir())
            return false;
    }
    // Set also on a folder just made: the mode given to mkdir passes the umask.
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

QString WorkingFolder()
{
    return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("Temp"));
}

bool CheckPrefsFolders(QString *error)
{
    // Set by the start, on the GUI thread; a later check (the price
    // window's, on a worker) finds it set and leaves it alone.
    if (LabModule::ApplicationPrefsFolder != ProgramInfo::name())
        LabModule::ApplicationPrefsFolder = ProgramInfo::name();
    QDir().mkpath(ProgramInfo::applicationDataFolder());
    const QString program = ProgramInfo::programFolder();
    const QString temp = WorkingFolder();
    for (const QString &folder : {program, temp}) {
        if (!CreatePrefsFolders(folder)) {
            if (error)
                *error = QStringLiteral("The folder \"%1\" could not be created.").arg(folder);
            return false;
        }
    }
    return true;
}

QString CleanFileName(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '/': case ':': case '*': case '<': case '>': case '|': case '\\': case '?': case '"':
            continue;
        default:
            break;
        }
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            continue;
        cleaned += c;
    }
    return cleaned;
}

QString CompanyFileName(const QString &company, const QString &kind)
{
    return CleanFileName(company) + u' ' + kind + u' ' + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace GlobalMethods
