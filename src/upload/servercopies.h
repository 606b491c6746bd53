// The files of an order whose copy on the lab's SFTP server may hold bytes
// that are not theirs: a run that failed after writes past a gap were sent
// (several writes are under way at once, and after one fails the later ones
// may still land) and whose copy could not be cut back. The record, in the
// order's working folder ("Server Copies"), holds for each such file the
// bytes from its start that the server holds for sure; the next run
// continues from there, not from the server's size, and forgets the file
// once it is sent whole.
//
// The record is written whole or not at all (SaveFile::WriteWhole). Any
// thread; the caller serializes the writes of one working folder.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace ServerCopies {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "Server Copies";

// Each recorded file's name on the server and the bytes its copy holds for
// sure.
QHash<QString, quint64> Read(const QString &workingFolder);

// Records the bytes of `name` that its copy holds for sure; false, with
// *error the system's reason, when the record could not be written.
bool Limit(const QString &workingFolder, const QString &name, quint64 bytes, QString *error = nullptr);

// Forgets the files sent whole (nothing is written when none of them is
// recorded).
bool Forget(const QString &workingFolder, const QStringList &names);

} // namespace ServerCopies
