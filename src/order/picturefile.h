// What kind of picture a file holds by its first bytes, what kind its name
// says, and whether the picture reaches the end its own structure gives:
// the facts that order/sendable.h decides by.
//
// Whole() reads the picture's structure, not its pixels: a JPEG's segments
// and the end marker after its scans, a PNG's chunks up to IEND, a TIFF's
// directories and the strips or tiles they point to, a GIF's blocks up to
// its trailer. A file whose end is where it should be is read only at its
// beginning and end (a few kilobytes); only a file whose end is not found
// there (cut short, or with data of another kind after the picture) is read
// through. Any thread.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace PictureFile {

enum class Kind { None, Jpeg, Png, Tiff, Gif };

// The kind the first bytes (at least 8 of them) begin as; None for any other.
Kind KindOfHead(const QByteArray &head);
// The kind the file name's extension says (".jpg", ".jpeg", ".jpe", ".jfif";
// ".png"; ".tif", ".tiff", ".jfx"; ".gif"; letter case ignored); None for
// any other name.
Kind KindOfName(const QString &fileName);
// "JPEG", "PNG", "TIFF", "GIF"; empty for None.
QString KindName(Kind kind);

// Whether the picture of that kind in the open file (read from offset 0,
// size bytes) is whole: false when it ends before its structure does. A
// file that cannot be read at some point counts as not whole. Kind::None
// is whole.
bool Whole(QFile &file, qint64 size, Kind kind);

} // namespace PictureFile
