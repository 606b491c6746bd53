// Whether a file can be sent to the lab as a picture: the one rule that the
// listing, the row shown in the main window, a saved order's import, the
// hand-over to an upload window and the upload itself all apply.
//
// A file is sent when it holds a JPEG, PNG, TIFF or GIF picture by its
// content, whatever its name ("scan.dat" holding a JPEG is sent as it is
// named). Only a file that plainly cannot be printed is refused: one that is
// gone, cannot be read (a FIFO, a folder, no permission), is empty, or
// holds anything else, a picture of another kind (BMP, HEIC, PSD, ...)
// included. Every refusal has its true reason, in words that follow "it":
//
//     const QString why = GlobalMethods::WhyNotSendable(path);
//     if (!why.isEmpty())
//         notify(GlobalMethods::CannotBeSent(name, why));
//         // "\"x.bmp\" cannot be sent: it is not a JPEG, PNG, TIFF or GIF
//         // picture. Remove it from the order."
//
// Reads at most the file's first bytes; any thread.
#pragma once

#include "app/core/localized.h"

#include <QString>

namespace GlobalMethods {

// Why the file cannot be sent (kIsNotFound, kCannotBeRead with the system's
// reason, kIsEmpty, kNotAPrintablePicture); empty when it can.
QString WhyNotSendable(const QString &path);
// The customer's sentence for such a file: its name and why, and what to do.
QString CannotBeSent(const QString &name, const QString &why);
// The same for the file's row in the main window, which also says that the
// row's services are not counted in the order's total.
QString RowCannotBeSent(const QString &name, const QString &why);

struct SendableTexts {
    K_TEXT(GlobalMethods, kIsEmpty, "is empty")
    K_TEXT(GlobalMethods, kNotAPrintablePicture, "is not a JPEG, PNG, TIFF or GIF picture")
    K_TEXT(GlobalMethods, kIsNotFound, "is not found")
    // %1 the system's reason
    K_TEXT(GlobalMethods, kCannotBeRead, "cannot be read (%1)")
    // %1 the file's name, %2 why (one of the above)
    K_TEXT(GlobalMethods, kCannotBeSent, "\"%1\" cannot be sent: it %2. Remove it from the order.")
    // After kCannotBeSent in the file's row
    K_TEXT(GlobalMethods, kNotCounted, "Its services are not counted in the total.")
};

} // namespace GlobalMethods
