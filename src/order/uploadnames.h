// Upload names: the name under which an image is listed and stored on the
// lab's file server.
//
// The characters the server cannot take are removed by the program's one
// cleaning rule, GlobalMethods::CleanFileName (app/core/globalmethods.h:
// / : * < > | \ ? " and every control character). An upload name is, in
// addition, a single plain file name:
//   - a run of points is written as one point, so no name holds "..";
//   - a name whose part before its extension comes out empty ("", ".",
//     "..", ".jpg") becomes "image" with the extension kept ("image.jpg").
// Comma, blank and every other character stay. Used by the listing of chosen
// files and by the saved-order reader.
#pragma once

#include <QString>

namespace GlobalMethods {

// The cleaned upload name: never empty, never holding "/", "\" or "..".
QString CleanUploadName(const QString &name);

} // namespace GlobalMethods
