/*
 * Builds the application font at a requested pixel size and reads any font's size back in pixels.
 */
#include "app/formfont.h"

#include <QApplication>
#include <QFontInfo>

namespace FormFont {

QFont system(int pixels, bool bold)
{
    QFont font = QApplication::font();
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

qreal pixelSize(const QFont &font)
{
    // QFont answers -1 here for a font set in points, so QFontInfo resolves it.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return QFontInfo(font).pixelSize();
}

} // namespace FormFont
