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
#include <QStringConverter>
#include <QTextStream>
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

// This process's holds of one order folder, and the folder's lock while
// there is any (null: no lock file could be made).
struct FolderHold {
    QList<OrderFolderWork> works;
    std::unique_ptr<FolderLock> lock;
};

QMutex g_holdsLock;
std::map<QString, FolderHold> g_holds;
// The open upload windows that hold no folder (same lock).
int g_windowsWithoutFolder = 0;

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

} // namespace

bool ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work, OrderFolderWork *heldBy)
{
    const auto refused = [heldBy](OrderFolderWork by) {
        if (heldBy)
            *heldBy = by;
        return false;
    };
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty() || work == OrderFolderWork::None || work == OrderFolderWork::OtherCopy)
        return refused(OrderFolderWork::None);
    const QMutexLocker locker(&g_holdsLock);
    if (auto found = g_holds.find(key); found != g_holds.end()) {
        if (const OrderFolderWork by = blocking(found->second.works, work); by != OrderFolderWork::None)
            return refused(by);
        found->second.works.append(work);
        return true;
    }
    auto lock = std::make_unique<FolderLock>(lockFileOf(key));
    switch (lock->tryTake()) {
    case FolderLock::Outcome::Taken:
        break;
    case FolderLock::Outcome::HeldElsewhere:
        qCInfo(lcOrderFolders) << "process" << lock->holderPid() << "holds the order folder" << key;
        return refused(OrderFolderWork::OtherCopy);
    case FolderLock::Outcome::NotMade:
        // A folder that is gone holds no order to guard; a full disk keeps
        // the lock out but must not keep the order from its customer.
        if (QFileInfo(key).isDir())
            qCWarning(lcOrderFolders) << "no lock could be made in the order folder" << key;
        lock.reset();
        break;
    }
    g_holds[key] = FolderHold{{work}, std::move(lock)};
    return true;
}

void ReleaseOrderFolder(const QString &workingFolder, OrderFolderWork work)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker locker(&g_holdsLock);
    const auto found = g_holds.find(key);
    if (found == g_holds.end())
        return;
    found->second.works.removeOne(work);
    if (found->second.works.isEmpty())
        g_holds.erase(found); // the lock goes with it
}

OrderFolderWork OrderFolderClaim(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker locker(&g_holdsLock);
    const auto found = g_holds.find(key);
    return found == g_holds.end() ? OrderFolderWork::None : strongest(found->second.works);
}

bool UploadWindowOpened(const QString &workingFolder, OrderFolderWork *heldBy)
{
    if (!workingFolder.isEmpty() && ClaimOrderFolder(workingFolder, OrderFolderWork::Upload, heldBy))
        return true;
    const QMutexLocker locker(&g_holdsLock);
    ++g_windowsWithoutFolder;
    return workingFolder.isEmpty();
}

void UploadWindowClosed(const QString &workingFolder)
{
    if (!workingFolder.isEmpty())
        return ReleaseOrderFolder(workingFolder, OrderFolderWork::Upload);
    const QMutexLocker locker(&g_holdsLock);
    if (g_windowsWithoutFolder > 0)
        --g_windowsWithoutFolder;
}

bool CheckForUploadsInProgress()
{
    const QMutexLocker locker(&g_holdsLock);
    if (g_windowsWithoutFolder > 0)
        return true;
    return std::any_of(g_holds.cbegin(), g_holds.cend(),
                       [](const auto &hold) { return hold.second.works.contains(OrderFolderWork::Upload); });
}

bool UploadFolderInUse(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty())
        return false;
    const QMutexLocker locker(&g_holdsLock);
    const auto found = g_holds.find(key);
    return found != g_holds.end() && found->second.works.contains(OrderFolderWork::Upload);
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

// Removes an order's folder under its lock: the one this process holds for
// its work on the order, else one taken for the removal; its file goes
// last, so that no other process finds the order unguarded meanwhile.
bool removeOrderFolder(const QString &folder)
{
    const QString key = uploadFolderKey(folder);
    const QMutexLocker locker(&g_holdsLock);
    FolderLock *lock = nullptr;
    std::unique_ptr<FolderLock> forRemoval;
    if (const auto found = g_holds.find(key); found != g_holds.end()) {
        lock = found->second.lock.get();
    } else {
        forRemoval = std::make_unique<FolderLock>(lockFileOf(key));
        const FolderLock::Outcome outcome = forRemoval->tryTake();
        if (outcome == FolderLock::Outcome::HeldElsewhere) {
            qCInfo(lcOrderFolders) << "process" << forRemoval->holderPid() << "holds the order folder" << key
                                   << "so it stays";
            return false;
        }
        if (outcome == FolderLock::Outcome::Taken)
            lock = forRemoval.get();
    }
    eraseContents(folder, lock && lock->held() ? QString::fromLatin1(kOrderLockFileName) : QString());
    if (lock)
        lock->release();
    return QDir().rmdir(folder);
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
