/*
 * Stores in a tabbed record in the working folder which server folder the order made and how many
 * bytes of each file are there. Read turns the lines into a Record and Write replaces them all.
 * Forget and FolderName each begin with a fresh Read, as nothing is kept in memory between calls;
 * a write by another thread between Forget's reading and writing would be lost.
 */
#include "upload/servercopies.h"

#include "settings/savefile.h"
#include "settings/tabbedrecord.h"

#include <QFile>
#include <QFileInfo>

namespace ServerCopies {

namespace {

const QByteArray kFolderKey = QByteArrayLiteral("/folder");

QString recordOf(const QString &workingFolder) { return TabbedRecord::PathIn(workingFolder, kFileName); }

} // namespace

Record Read(const QString &workingFolder)
{
    Record record;
    for (const QByteArrayList &fields : TabbedRecord::Lines(recordOf(workingFolder))) {
        // An empty name still sets the folder, which keeps "none made yet" apart from a record
        // without this line.
        if (fields.size() == 2 && fields[0] == kFolderKey) {
            record.folder = QString::fromUtf8(fields[1]);
            continue;
        }
        // Both stay false for a line of one field or of four, which the test below then drops.
        bool provenOk = false;
        bool sentOk = false;
        Copy copy;
        if (fields.size() == 3) {
            copy.proven = fields[1].toULongLong(&provenOk);
            copy.sent = fields[2].toULongLong(&sentOk);
        } else if (fields.size() == 2) {
            // An earlier version's copy past a gap: the file's up to here.
            copy.proven = copy.sent = fields[1].toULongLong(&provenOk);
            sentOk = provenOk;
        }
        // A line with proven 5 and sent 3 contradicts itself and is dropped, so its file counts as
        // unrecorded.
        if (provenOk && sentOk && copy.proven <= copy.sent && !fields[0].isEmpty() && !fields[0].startsWith('/'))
            record.files.insert(QString::fromUtf8(fields[0]), copy);
    }
    return record;
}

bool Write(const QString &workingFolder, const Record &record, QString *error)
{
    QList<QByteArrayList> lines;
    if (record.folder)
        lines.append({kFolderKey, record.folder->toUtf8()});
    for (auto it = record.files.cbegin(); it != record.files.cend(); ++it)
        lines.append({it.key().toUtf8(), QByteArray::number(it->proven), QByteArray::number(it->sent)});
    const SaveFile::Outcome saved = TabbedRecord::Write(recordOf(workingFolder), lines);
    if (!saved.ok && error)
        *error = saved.reason.isEmpty() ? QFile::tr("Unknown error") : saved.reason;
    return saved.ok;
}

bool Forget(const QString &workingFolder, const QString &name, QString *error)
{
    Record record = Read(workingFolder);
    // An absent name returns true without writing.
    return !record.files.remove(name) || Write(workingFolder, record, error);
}

QString FolderName(const QString &workingFolder)
{
    const Record record = Read(workingFolder);
    if (record.folder && !record.folder->isEmpty())
        return *record.folder;
    return QFileInfo(workingFolder).fileName();
}

} // namespace ServerCopies
