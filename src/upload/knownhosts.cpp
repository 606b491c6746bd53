#include "upload/knownhosts.h"

#include "app/core/globalmethods.h"
#include "app/core/installconfig.h"
#include "app/core/programinfo.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QtEndian>

namespace KnownHosts {
namespace {

QMutex &fileLock()
{
    static QMutex lock;
    return lock;
}


QList<QByteArray> readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

// The host names of a line ("@marker hosts type key": the hosts field).
QSet<QByteArray> hostsOf(const QByteArray &line)
{
    if (line.startsWith('#'))
        return {};
    const QList<QByteArray> fields = line.simplified().split(' ');
    const qsizetype at = !fields.isEmpty() && fields.first().startsWith('@') ? 1 : 0;
    if (fields.size() <= at)
        return {};
    QSet<QByteArray> hosts;
    for (const QByteArray &host : fields.at(at).split(','))
        hosts.insert(host.toLower());
    return hosts;
}

bool writeLines(const QString &target, const QList<QByteArray> &lines, QString *error)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        GlobalMethods::CreatePrefsFolders(folder);
    }
    const SaveFile::Outcome saved = SaveFile::WriteWhole(target, lines.join('\n') + '\n', SaveFile::Mode::OwnerOnly);
    if (!saved.ok && error)
        *error = saved.reason;
    return saved.ok;
}

// The key type's name at the start of a key's wire form.
QByteArray keyType(const QByteArray &blob)
{
    if (blob.size() < 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(blob.constData());
    if (length == 0 || length > quint32(blob.size() - 4))
        return {};
    return blob.mid(4, qsizetype(length));
}

} // namespace

QString file() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("known_hosts")); }

bool Seed(QString *error) { return Seed(InstallConfig::current().knownHosts, file(), error); }

bool Seed(const QString &seedFile, const QString &target, QString *error)
{
    if (seedFile.isEmpty())
        return true;
    const QList<QByteArray> seed = readLines(seedFile);
    if (seed.isEmpty())
        return true;
    QSet<QByteArray> seeded;
    for (const QByteArray &line : seed)
        seeded.unite(hostsOf(line));

    QMutexLocker locker(&fileLock());
    const QList<QByteArray> own = readLines(target);
    QList<QByteArray> merged;
    for (const QByteArray &line : own) {
        if (!hostsOf(line).intersects(seeded))
            merged << line;
    }
    merged << seed;
    if (merged == own)
        return true;
    return writeLines(target, merged, error);
}

QString EntryName(const QString &host, int port)
{
    return port == 22 || port <= 0 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

bool Record(const QString &target, const QString &host, int port, const QByteArray &keyBlob)
{
    const QByteArray type = keyType(keyBlob);
    if (type.isEmpty() || target.isEmpty())
        return false;
    const QByteArray line = EntryName(host, port).toUtf8() + ' ' + type + ' ' + keyBlob.toBase64();
    QMutexLocker locker(&fileLock());
    QList<QByteArray> lines = readLines(target);
    if (lines.contains(line))
        return true;
    lines << line;
    return writeLines(target, lines, nullptr);
}

QString tlsFile() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("ftp_tls_hosts")); }

bool SawTls(const QString &file, const QString &host, int port)
{
    if (file.isEmpty())
        return false;
    const QByteArray entry = EntryName(host, port).toUtf8().toLower();
    QMutexLocker locker(&fileLock());
    for (const QByteArray &line : readLines(file)) {
        if (line.toLower() == entry)
            return true;
    }
    return false;
}

bool RecordTls(const QString &file, const QString &host, int port)
{
    if (file.isEmpty())
        return false;
    const QByteArray entry = EntryName(host, port).toUtf8();
    QMutexLocker locker(&fileLock());
    QList<QByteArray> lines = readLines(file);
    for (const QByteArray &line : lines) {
        if (line.toLower() == entry.toLower())
            return true;
    }
    lines << entry;
    return writeLines(file, lines, nullptr);
}

} // namespace KnownHosts
