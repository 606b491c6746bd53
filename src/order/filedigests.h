// What an order's own files were when this program wrote them: the size
// and SHA-256 of its order form and of its "Order Data.vedErera", kept in
// the order's working folder ("File Digests") and written with each of them.
// A file that no longer matches was changed or cut short since (a disk that
// failed, a copy cut off, another program) and is never sent as it is: a
// resume makes the order form anew from the order data, and does not send an
// order whose order data do not match.
//
//     FileDigests::WriteWhole(folder, "Order-2024-05-01.txt", cipher);
//     ...
//     if (FileDigests::Check(folder, name, bytesReadNow) != FileDigests::Verdict::Matches) ...
//
// One line a digest: the file's name, its size and its SHA-256 in hex,
// separated by tabs. The record is written whole or not at all
// (SaveFile::WriteWhole). A folder written by an earlier version of the
// program has none. Any thread; no widgets.
#pragma once

#include "settings/savefile.h"

#include <QByteArray>
#include <QString>

namespace FileDigests {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "File Digests";

struct Digest {
    quint64 size = 0;
    QByteArray sha256; // hex
    bool operator==(const Digest &other) const = default;
};
Digest Of(const QByteArray &bytes);

enum class Verdict {
    Matches,    // the bytes are the file as this program wrote it
    Differs,    // the record has the file, as other bytes
    Unrecorded, // the record has nothing of the file
    NoRecord,   // the folder holds no record (an earlier version wrote it)
};
// The bytes read now from the working folder's file name, against the record.
Verdict Check(const QString &workingFolder, const QString &name, const QByteArray &bytes);
// Whether the record disowns the bytes: they are not what was written, or
// the record holds nothing of the file. (A folder without a record is an
// earlier version's, which only a resume takes on.)
inline bool Disowned(Verdict verdict) { return verdict == Verdict::Differs || verdict == Verdict::Unrecorded; }

// Replaces the working folder's file name with bytes (owner-only) and
// records them. The record takes the new digest before the file is
// replaced, beside the one it had, and keeps the new one alone once it is:
// wherever the program ends, the file on disk is one the record vouches
// for. When the record cannot be written, the file is not either; the
// outcome says why.
SaveFile::Outcome WriteWhole(const QString &workingFolder, const QString &name, const QByteArray &bytes);

// Records the file name as it is now (digest): one that an earlier version
// wrote and that was found sound, from now on held to these bytes.
SaveFile::Outcome Record(const QString &workingFolder, const QString &name, const Digest &digest);

} // namespace FileDigests
