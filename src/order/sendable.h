// Whether a file can be sent to the lab: the one rule that the listing, the
// row shown in the main window, a saved order's import, the hand-over to an
// upload window and the upload itself all apply.
//
// Every file the customer chose is sent as it is, of whatever kind (a BMP,
// a PSD, a RAW file: the lab takes what it is given). Only a file that
// plainly cannot be printed is refused: one that is gone, cannot be read (a
// FIFO, a folder, no permission), is empty, is named as a JPEG, PNG, TIFF
// or GIF picture but holds none of that kind ("id_rsa.jpg"), or holds such
// a picture that ends before the picture does (cut short: a JPEG without
// its end marker, a PNG without IEND, a TIFF whose strips run past the
// file; order/picturefile.h). Every refusal has its true reason, in words
// that follow "it":
//
//     const QString why = GlobalMethods::WhyNotSendable(path);
//     if (!why.isEmpty())
//         notify(GlobalMethods::CannotBeSent(name, why));
//         // "\"half.jpg\" cannot be sent: it ends before its JPEG picture
//         // does (it is cut short). Remove it from the order."
//
// Reads the file's first and last bytes, and a picture whose end is not
// found there through; any thread. An order line keeps what the check saw
// of its file (OrderSummary::CheckedSize, CheckedModified); a file that
// still looks so need not be read again (FileChangedSinceCheck).
#pragma once

#include "app/core/localized.h"

#include <QString>

struct OrderSummary;

namespace GlobalMethods {

// What a check saw of the file: its size and modification time (ms since
// the epoch); -1 for a file it could not open.
struct FileSeen {
    qint64 size = -1;
    qint64 modified = -1;
    bool operator==(const FileSeen &) const = default;
};

// Why the file cannot be sent (kIsNotFound, kCannotBeRead with the system's
// reason, kIsEmpty, kIsNotItsNamedPicture, kIsCutShort); empty when it can.
// With seen, what it looked at.
QString WhyNotSendable(const QString &path, FileSeen *seen = nullptr);
// The file's size and modification time now, without reading it.
FileSeen SeenNow(const QString &path);

// Checks the line's file and keeps the answer in it: FileProblem and what
// the check saw. Any thread, on a line no other thread touches meanwhile.
void CheckLineFile(OrderSummary &line);
// Whether the line's file is no longer as its check saw it (never checked,
// gone, another size or modification time). Reads no file.
bool FileChangedSinceCheck(const OrderSummary &line);

// The customer's sentence for such a file: its name and why, and what to do.
QString CannotBeSent(const QString &name, const QString &why);
// The same for the file's row in the main window, which also says that the
// row's services are not counted in the order's total.
QString RowCannotBeSent(const QString &name, const QString &why);

struct SendableTexts {
    K_TEXT(GlobalMethods, kIsEmpty, "is empty")
    // %1 the kind its name says: JPEG, PNG, TIFF or GIF
    K_TEXT(GlobalMethods, kIsNotItsNamedPicture, "is named as a %1 picture but holds none")
    // %1 the kind of picture it holds
    K_TEXT(GlobalMethods, kIsCutShort, "ends before its %1 picture does (it is cut short)")
    K_TEXT(GlobalMethods, kIsNotFound, "is not found")
    // %1 the system's reason
    K_TEXT(GlobalMethods, kCannotBeRead, "cannot be read (%1)")
    // %1 the file's name, %2 why (one of the above)
    K_TEXT(GlobalMethods, kCannotBeSent, "\"%1\" cannot be sent: it %2. Remove it from the order.")
    // After kCannotBeSent in the file's row
    K_TEXT(GlobalMethods, kNotCounted, "Its services are not counted in the total.")
};

} // namespace GlobalMethods
