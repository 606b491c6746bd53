#include "app/formfont.h"

#include <QApplication>

namespace FormFont {

QFont system(qreal points, bool bold)
{
    QFont font = QApplication::font();
    if (points > 0)
        font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont systemPixels(int pixels, bool bold)
{
    QFont font = QApplication::font();
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace FormFont
