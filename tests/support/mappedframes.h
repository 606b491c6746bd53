// Where the program's windows stood at the moment they were mapped, as the
// X server has it: under a window manager the frame window around each,
// without one the window itself. Read when the window's map is told of,
// before anything the program does after the map could move it; a window
// shown several times is recorded each time. Nothing is recorded without
// an X server (the offscreen platform).
//
// The X server counts the screen's pixels, Qt and the program their own,
// fewer where the screen is scaled (QT_FONT_DPI=144: 1.5 of the screen's
// to one of Qt's). A frame is told in Qt's pixels, a part of one counted
// whole (so that a frame a screen pixel beyond the area reaches beyond it
// in Qt's too), and in the screen's as it is.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace testsupport {

class MappedFrames : public QAbstractNativeEventFilter {
public:
    struct Mapping {
        QPointer<QWidget> window;
        QString name;  // the window's object name, or its class
        QRect frame;        // in Qt's pixels
        QRect screenFrame;  // in the screen's
    };

    MappedFrames();  // records from now on
    ~MappedFrames() override;

    // Whether windows are mapped on an X server here.
    static bool available();

    const QList<Mapping> &mappings() const { return m_mappings; }
    // The window's frame at its last mapping; a null rectangle where it was
    // not mapped.
    QRect lastOf(const QWidget *window) const;
    // The same in the screen's pixels.
    QRect lastInScreenPixelsOf(const QWidget *window) const;
    // The frame of the window that the X server has now, in Qt's pixels.
    static QRect frameNow(const QWidget *window);
    // A rectangle of the screen's pixels in Qt's, those a part of which it
    // covers counted whole.
    static QRect inQtPixels(const QRect &screenPixels);

    // Tells the window, as a window manager does with a ConfigureNotify of
    // its own, that it stands with its top left corner there (in Qt's
    // pixels), where the X server may have it elsewhere.
    static void tellWhereItStands(const QWidget *window, const QPoint &topLeft);

    // Waits until the window manager has carried out every move and resize
    // the program asked of it so far, and the program has taken in the
    // manager's answers: until then a window's size may be one that an
    // earlier request gave it, on a busy machine for a while. The manager
    // handles requests in order, so its answer to a request made after them
    // (the frame extents of a window of the test's own) comes after theirs.
    // At once where no manager runs; false where the manager never answered.
    static bool managerCaughtUp();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    QList<Mapping> m_mappings;
};

} // namespace testsupport
