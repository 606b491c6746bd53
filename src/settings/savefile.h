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
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace SaveFile {

struct Outcome {
    bool ok = false;
    // False when the file could not even be opened for writing.
    bool opened = false;
    // The system's reason when !ok.
    QString reason;
};

enum class Mode {
    NewOwnerOnly,  // a new file is 0600; an existing one keeps the mode its owner gave it
    OwnerOnly,     // the file is 0600 afterwards, whatever it was (the program's own files)
};

// Replaces path with bytes, the file's mode as mode says.
Outcome WriteWhole(const QString &path, const QByteArray &bytes, Mode mode = Mode::NewOwnerOnly);

} // namespace SaveFile
