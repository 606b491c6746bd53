// Reading files that must be regular files. A FIFO, a device or a socket
// under a file's name (a saved order naming "photo.jpg" that is a FIFO) would
// block the reading thread in open() or read() for ever; here it is refused
// at once. The check is made on the opened file, so nothing can be swapped
// in between.
//
// Every part of the program that reads a whole file it did not make itself
// (the preferences, saved orders, the stored price list, images) opens it
// through here.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace ReadFile {

// Opens file (not yet open) for reading from path when path is a regular
// file, or a link to one. False with *reason (the system's words, or "not a
// file") when it is missing, unreadable or of another kind.
bool OpenRegular(QFile &file, const QString &path, QString *reason = nullptr);

// The whole regular file; nothing, with *reason, when it cannot be opened or
// read.
std::optional<QByteArray> ReadWhole(const QString &path, QString *reason = nullptr);

} // namespace ReadFile
