// The font of the program's forms: the desktop's font ("System") at the
// sizes the forms were laid out for.
//
// One scale for every form: a form's size is in pixels. The forms were laid
// out on a 72 dpi desktop, one pixel per point, so their sizes keep the
// proportions of text to control they were drawn with. Where a text still
// needs more room, the form gives it (Form::fit); no size is made smaller.
#pragma once

#include <QFont>

namespace FormFont {

// The smallest size any form asks for; no text of the program is smaller.
inline constexpr int kSmallestPixels = 9;

// The desktop's font at a size in pixels; 0 keeps the desktop's own size.
QFont system(int pixels = 0, bool bold = false);

// The size of a font in pixels, whatever unit it was set in.
qreal pixelSize(const QFont &font);

} // namespace FormFont
