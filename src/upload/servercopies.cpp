#include "upload/servercopies.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ServerCopies {

namespace {

QString recordOf(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kFileName)); }

// One line a file: its name on the server, a tab, the bytes (a name holds
// no control character).
bool write(const QString &workingFolder, const QHash<QString, quint64> &record, QString *error)
{
    if (record.isEmpty()) {
        QFile::remove(recordOf(workingFolder));
        return !QFileInfo::exists(recordOf(workingFolder));
    }
    QByteArray bytes;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        bytes += it.key().toUtf8() + '\t' + QByteArray::number(it.value()) + '\n';
    const SaveFile::Outcome saved = SaveFile::WriteWhole(recordOf(workingFolder), bytes, SaveFile::Mode::OwnerOnly);
    if (!saved.ok && error)
        *error = saved.reason;
    return saved.ok;
}

} // namespace

QHash<QString, quint64> Read(const QString &workingFolder)
{
    QHash<QString, quint64> record;
    QFile file(recordOf(workingFolder));
    if (!file.open(QIODevice::ReadOnly))
        return record;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        const quint64 bytes = fields.size() == 2 ? fields[1].toULongLong(&ok) : 0;
        if (ok)
            record.insert(QString::fromUtf8(fields[0]), bytes);
    }
    return record;
}

bool Limit(const QString &workingFolder, const QString &name, quint64 bytes, QString *error)
{
    // A run continues from no further than an earlier limit, so its own
    // limit replaces that one.
    QHash<QString, quint64> record = Read(workingFolder);
    record.insert(name, bytes);
    return write(workingFolder, record, error);
}

bool Forget(const QString &workingFolder, const QStringList &names)
{
    QHash<QString, quint64> record = Read(workingFolder);
    bool changed = false;
    for (const QString &name : names)
        changed = record.remove(name) || changed;
    return !changed || write(workingFolder, record, nullptr);
}

} // namespace ServerCopies
