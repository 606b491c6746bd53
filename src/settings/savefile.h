// Writing a whole file so that it is either replaced completely or left as
// it was: QSaveFile (a temporary file in the same folder, then a rename),
// written unbuffered so that a disk that fills up is seen in the write
// itself. (QSaveFile::commit() does not report a short flush of its own
// buffer and would put a cut-off file in place of the old one.)
//
// Every part of the program that writes a file the customer could lose
// (preferences, saved orders, the price-list cache, saved texts) goes
// through here.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace SaveFile {

struct Outcome {
    bool ok = false;
    // False when the file could not even be opened for writing.
    bool opened = false;
    // The system's reason when !ok.
    QString reason;
};

// Replaces path with bytes. A file that does not exist yet is created with
// newFilePermissions when given; an existing one keeps its permissions.
Outcome WriteWhole(const QString &path, const QByteArray &bytes,
                   std::optional<QFileDevice::Permissions> newFilePermissions = std::nullopt);

} // namespace SaveFile
