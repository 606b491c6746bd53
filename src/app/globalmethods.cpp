/*
 * Brings the program's shared windows to the front, creating them through WindowHooks, and turns
 * pictures. The window openers end in BringToFront, except for the preferences, which run through
 * their hook. DoPictureFlip rests on RotatePicture twice: for the picture it returns and, when an
 * inspector window is given, for the stored thumbnail of that window's row. That second turn runs
 * inside the callback given to AppHooks::editOrderLine, and the preview is redrawn only after it.
 */
#include "app/globalmethods.h"

#include "app/core/apphooks.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/programinfo.h"
#include "app/windowhooks.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <QUrl>

#include <cmath>

namespace GlobalMethods {

namespace {
K_TEXT(GlobalMethods, kHelpNotAvailable,
       "Online help is not available with this version.  If this is a beta version, that may be normal.  Otherwise, please consult with the developer.")
}

// Only the minimized flag is cleared, so a maximized window comes back maximized. Showing comes
// before raising and activating, which have no use on a hidden window.
void BringToFront(QWidget *window)
{
    if (!window)
        return;
    // A window the customer minimized comes back as it was: a desktop
    // without a task bar offers no other way to it.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowPrefs() { WindowHooks::runPrefsWindow(); }

void ShowAboutWindow()
{
    const QList<QWidget *> open = OpenWindowsOf<AboutWindowKind>();
    for (QWidget *window : open)
        BringToFront(window);
    if (open.isEmpty())
        BringToFront(WindowHooks::newAboutWindow());
}

void ShowInstructions()
{
    const QString languageFolder = QDir(ProgramInfo::resourcesFolder()).filePath(kmyReadMeFolder());
    if (!QFileInfo(languageFolder).isDir()) {
        SendNotification(kGrowlError(), kHelpNotAvailable());
        return;
    }
    // The folder's file URL in its encoded form (the resources folder's
    // name holds blanks).
    const QString url = QUrl::fromLocalFile(languageFolder + QLatin1Char('/')).toString(QUrl::FullyEncoded)
                        + QStringLiteral("readme.html");
    BringToFront(WindowHooks::newHelpviewer(url));
}

QImage RotatePicture(const QImage &picture, const QColor &background, double angle)
{
    if (picture.isNull())
        return QImage();
    const double quarters = angle / 90.0;
    // The remainder is taken as a double first, so a large angle still fits an int. For -90
    // degrees quarters is -1, and (-1 + 4) % 4 makes 3 turns, that is 270 degrees clockwise.
    if (quarters == std::floor(quarters)) {
        // Quarter turns map pixels onto pixels: exact.
        const int turns = ((int(std::fmod(quarters, 4.0)) % 4) + 4) % 4;
        return turns == 0 ? picture.copy() : picture.transformed(QTransform().rotate(90.0 * turns));
    }
    const QTransform turn = QTransform().rotate(angle);
    // Rounds outward to whole pixels so no corner is cut: 100 x 100 turned by 45 degrees spans
    // about 141.4 and gets 142 x 142.
    const QRect bounds = turn.mapRect(QRectF(picture.rect())).toAlignedRect();
    QImage result(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill must come before any painting.
    result.fill(background);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the result's centre and the picture is drawn from minus half its size,
    // so both centres coincide whatever the angle.
    painter.translate(result.width() / 2.0, result.height() / 2.0);
    painter.rotate(angle);
    painter.drawImage(QPointF(-picture.width() / 2.0, -picture.height() / 2.0), picture);
    painter.end();
    return result;
}

QImage DoPictureFlip(const QImage &picture, const QColor &background, double angle, QWidget *window,
                     bool carryOver)
{
    const QImage turned = RotatePicture(picture, background, angle);
    // The cast also gives nullptr for a null window, which then just gets the turned picture.
    auto *inspector = dynamic_cast<InspectorWindowKind *>(window);
    if (!inspector || !carryOver)
        return turned;

    const qint64 row = inspector->inspectedRow();
    const bool isLine = AppHooks::editOrderLine(row, [&](QByteArray &thumbnail, qint64 &rotation) {
        // The rotation is stored whole, cut towards zero: 10 turned by 22.5 becomes 32.
        rotation = qint64(std::trunc(double(rotation) + angle));
        if (thumbnail.isEmpty())
            return; // not made yet: the renderer stores it turned by the rotation
        const QImage small = QImage::fromData(thumbnail, "JPEG");
        if (small.isNull())
            return;
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setQuality(80);
        // The old thumbnail is replaced only once the new one has been encoded; a failed write
        // keeps it.
        if (writer.write(RotatePicture(small, background, angle)))
            thumbnail = jpeg;
    });
    if (isLine)
        WindowHooks::repaintPreview(row);
    return turned;
}

} // namespace GlobalMethods
