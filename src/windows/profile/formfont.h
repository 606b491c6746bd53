// The font of the profile window's and the ship-to dialog's forms.
#pragma once

#include <QApplication>
#include <QFont>

namespace ProfileForms {

// "System" at a size of the forms. The sizes are the points of a 72 dpi
// desktop, one pixel each: taken as pixels they keep the texts inside the
// forms' boxes. 0: the desktop's own size.
inline QFont systemFont(int points, bool bold = false)
{
    QFont font = QApplication::font();
    if (points > 0)
        font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

} // namespace ProfileForms
