#include "app/core/globalmethods.h"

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
#include <QHash>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QStringConverter>
#include <QTextStream>
#include <QTimer>

#include <atomic>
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

// One entry per open upload window: its order folder, or empty.
QMutex g_uploadWindowsLock;
QStringList g_uploadWindows;
// The order folders that a resume or a cancellation holds (same lock).
QHash<QString, OrderFolderWork> g_claimedFolders;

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

void UploadWindowOpened() { UploadWindowOpened(QString()); }

void UploadWindowClosed() { UploadWindowClosed(QString()); }

void UploadWindowOpened(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker lock(&g_uploadWindowsLock);
    g_uploadWindows.append(key);
}

void UploadWindowClosed(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker lock(&g_uploadWindowsLock);
    g_uploadWindows.removeOne(key);
}

bool CheckForUploadsInProgress()
{
    const QMutexLocker lock(&g_uploadWindowsLock);
    return !g_uploadWindows.isEmpty();
}

bool UploadFolderInUse(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty())
        return false;
    const QMutexLocker lock(&g_uploadWindowsLock);
    return g_uploadWindows.contains(key);
}

bool ClaimOrderFolder(const QString &workingFolder, OrderFolderWork work)
{
    const QString key = uploadFolderKey(workingFolder);
    if (key.isEmpty() || work == OrderFolderWork::None)
        return false;
    const QMutexLocker lock(&g_uploadWindowsLock);
    if (g_uploadWindows.contains(key) || g_claimedFolders.contains(key))
        return false;
    g_claimedFolders.insert(key, work);
    return true;
}

void ReleaseOrderFolder(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker lock(&g_uploadWindowsLock);
    g_claimedFolders.remove(key);
}

OrderFolderWork OrderFolderClaim(const QString &workingFolder)
{
    const QString key = uploadFolderKey(workingFolder);
    const QMutexLocker lock(&g_uploadWindowsLock);
    return g_claimedFolders.value(key, OrderFolderWork::None);
}

namespace {

// Empties a folder that mayErase has allowed, depth first.
void eraseContents(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QFileInfoList folders;
    for (const QFileInfo &entry : entries) {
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

bool RemoveFolder(const QString &folder)
{
    if (!MayEraseFolder(folder))
        return false;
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
