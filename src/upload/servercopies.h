// What an order has put on the lab's server, as its own records have it
// ("Server Copies", in the order's working folder): the folder it made
// there for itself, and for each of its files the bytes of it that the
// order has sent there. Only what this record vouches for counts on a
// later run: a copy on the server whose size lies between what the order
// knows the server took (proven) and what it sent at most (sent) is a
// start of the file that this order sent, and is continued from its size,
// or left where that is the file's size; any other copy, of whatever size,
// is not this order's and the file goes again whole. A folder the record
// does not name as the order's own is never written into.
//
//     /folder	Studio_Lumen2024-05-01-1234567
//     Photo 1 #1.jpg	1048576	1048576
//     Photo 2 #1.jpg	262144	327680
//
// (a tab between the fields; no upload name holds a control character or
// begins with "/"). "/folder" with no name: the order has made no folder
// yet, and nothing of it is on the server. A record without the line was
// left by an earlier version of the program, which kept only the files
// whose copy held bytes past a gap ("name	bytes": the bytes that were the
// file's for sure); it names no folder as the order's own.
//
// Before a file goes where nothing but this order's bytes of it can land,
// its `sent` is its whole size; elsewhere the record may lag behind the
// server (a run that ends abruptly writes what it sent last only at its
// end), never the other way round: proven counts only what the server
// acknowledged, and where the server holds more than sent the file goes
// again whole.
//
// The record is written whole or not at all (SaveFile::WriteWhole). Any
// thread; the caller serializes the writes of one working folder.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace ServerCopies {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "Server Copies";

// What this order's copy of one file on the server holds of the file's
// bytes: the first `proven` for sure, at most the first `sent`.
struct Copy {
    quint64 proven = 0;
    quint64 sent = 0;
    // Whether a copy of this size on the server is the start of the file
    // as this order sent it.
    bool holds(quint64 size) const { return proven <= size && size <= sent; }
    bool operator==(const Copy &other) const = default;
};

struct Record {
    // The order's own folder on the server (which it made there); empty:
    // none yet. None at all: a record of an earlier version, or no record.
    std::optional<QString> folder;
    // By the file's name on the server.
    QHash<QString, Copy> files;
    bool operator==(const Record &other) const = default;
};

Record Read(const QString &workingFolder);
// Replaces the record; false, with *error the system's reason, when it
// could not be written.
bool Write(const QString &workingFolder, const Record &record, QString *error = nullptr);
// Forgets what the copy of the file `name` holds (its copy is of another
// version of the file from now on); writes only where the record has it.
bool Forget(const QString &workingFolder, const QString &name, QString *error = nullptr);

// The name of the order's folder on the lab's server: the folder it made
// there, else its working folder's name (an order of an earlier version,
// or one that made none yet).
QString FolderName(const QString &workingFolder);

} // namespace ServerCopies
