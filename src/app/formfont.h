// The font of the program's forms: the desktop's font ("System") at the
// sizes the forms were laid out for.
#pragma once

#include <QFont>

namespace FormFont {

// The desktop's font at a size in points; 0 keeps the desktop's own size.
QFont system(qreal points = 0, bool bold = false);

// The same at a size in pixels. The forms were laid out on a 72 dpi
// desktop, one pixel per point: taken as pixels, the sizes keep the texts
// of a tightly drawn form inside their boxes. 0 keeps the desktop's size.
QFont systemPixels(int pixels, bool bold = false);

} // namespace FormFont
