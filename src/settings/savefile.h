// Writing a whole file so that it is either replaced completely or left as
// it was: QSaveFile (a temporary file in the same folder, then a rename),
// written unbuffered so that a disk that fills up is seen in the write
// itself. (QSaveFile::commit() does not report a short flush of its own
// buffer and would put a cut-off file in place of the old one.)
//
// Every part of the program that writes a file the customer could lose
// (preferences, saved orders, the price-list cache, saved texts) goes
// through here.
//
// A new file is readable and writable by its owner only (0600), whatever
// the umask: what the program writes holds logins, orders or addresses.
//
// A write that fails says why in words, from the system's error of the
// step that failed and the folder's state as it is then:
//
//     SaveFile::Outcome saved = SaveFile::WriteWhole(path, bytes);
//     saved.cause   // SaveFile::Cause::DiskFull
//     saved.reason  // "the disk is full"
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace SaveFile {

// Why a file could not be written in its folder.
enum class Cause {
    None,       // it was written
    DiskFull,   // no room left on the folder's disk (or the quota is used up)
    ReadOnly,   // the folder's disk is mounted read-only
    NotAllowed, // the folder's permissions keep this program from writing there
    FolderGone, // the folder no longer exists (something removed it)
    Other,      // anything else: the system's own words tell it
};

struct Outcome {
    bool ok = false;
    // False when the file could not even be opened for writing.
    bool opened = false;
    // Why, when !ok: the cause in words ("the disk is full"), for Other the
    // system's own words.
    QString reason;
    Cause cause = Cause::Other;
};

enum class Mode {
    NewOwnerOnly,  // a new file is 0600; an existing one keeps the mode its owner gave it
    OwnerOnly,     // the file is 0600 afterwards, whatever it was (the program's own files)
};

// Replaces path with bytes, the file's mode as mode says.
Outcome WriteWhole(const QString &path, const QByteArray &bytes, Mode mode = Mode::NewOwnerOnly);

// The cause of a write into folder that failed with the system's error
// (errno; 0 when it is not known): a folder that is gone or on a read-only
// disk is told as such whatever the error said, then the error decides, and
// an unknown one is told from the folder's disk (no room left, no write
// permission).
Cause CauseOf(const QString &folder, int error);
// The cause in words, for a sentence's reason ("... could not be written:
// the disk is full."); for Other, systemWords.
QString Words(Cause cause, const QString &systemWords = QString());
// A failed write's outcome from the system's error and its own words.
Outcome Failed(const QString &path, int error, const QString &systemWords, bool opened = false);

} // namespace SaveFile
