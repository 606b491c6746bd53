#include "app/onscreen.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>

namespace OnScreen {

namespace {

int within(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static xcb_atom_t atom = [connection] {
        constexpr char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }();
    return atom;
}

// The frame's left, right, top and bottom widths as the window manager
// set them on the window; none where it set none.
QMargins frameExtents(const QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const xcb_atom_t atom = frameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QMargins margins;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply));
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    free(reply);
    return margins;
}

// Whether Qt knows the window's frame: one around the window. While the
// manager takes the window on, Qt may tell of a frame that is none (a
// pixel at the window's corner), measured before the frame was whole.
bool knowsFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return frame != window->geometry() && frame.contains(window->geometry());
}

void keepOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = FrameOf(window);
    const QPoint place = PlaceWithin(frame, screen->availableGeometry());
    if (place != frame.topLeft())
        window->move(window->pos() + (place - frame.topLeft()));
}

// Set on a window from its show until it is on the screen in its frame.
constexpr char kAwaitingFrame[] = "_onscreen_awaiting_frame";

bool placeable(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

// The window the platform window stands for.
QWidget *widgetOf(const QWindow *window)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// A window shown but not yet seen in its frame: placed again, and seen in
// its frame once Qt knows a frame larger than the window. Until then a
// move the window was given by the X server's frame extents may not be
// the one the manager carries out (it takes the place of the frame or of
// the window by the window's gravity), so the window is placed again at
// the move the manager tells of.
void placeAwaitingFrame(QWidget *widget)
{
    if (!widget || !widget->isVisible() || !widget->property(kAwaitingFrame).toBool())
        return;
    keepOnScreen(widget);
    if (knowsFrame(widget))
        widget->setProperty(kAwaitingFrame, QVariant());
}

// The window manager sets a window's frame extents when it frames it, and
// may do so after the window was exposed in its frame: the window is
// placed again then.
class FrameExtentsWatcher : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        xcb_connection_t *connection = x11Connection();
        if (!connection || notify->atom != frameExtentsAtom(connection))
            return false;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->testAttribute(Qt::WA_WState_Created) && xcb_window_t(widget->winId()) == notify->window) {
                // After Qt has handled the event, and outside the platform's
                // event handling.
                QPointer<QWidget> framed(widget);
                QMetaObject::invokeMethod(qApp, [framed] { placeAwaitingFrame(framed); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

class Keeper : public QObject {
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A window manager frames a window after it shows, and may place it
        // then. Until its frame is known (the window is exposed, moved or
        // activated in it, in whatever order the manager and the platform
        // tell of them), every such step checks the window's place again;
        // the manager sends no move when it puts the frame around a window
        // where it stands.
        if (type == QEvent::Expose) {
            if (auto *window = qobject_cast<QWindow *>(object); window && window->isExposed())
                placeAwaitingFrame(widgetOf(window));
            return false;
        }
        if ((type == QEvent::Move || type == QEvent::WindowActivate) && object->isWidgetType()) {
            if (auto *widget = static_cast<QWidget *>(object); widget->isWindow())
                placeAwaitingFrame(widget);
            return false;
        }
        if (type != QEvent::Show && type != QEvent::Resize)
            return false;
        if (!object->isWidgetType() || !placeable(static_cast<QWidget *>(object)))
            return false;
        auto *widget = static_cast<QWidget *>(object);
        if (type == QEvent::Show) {
            widget->setProperty(kAwaitingFrame, true);
            keepOnScreen(widget);
            // Once the window's own show (which may place it) has run too.
            QPointer<QWidget> shown(widget);
            QMetaObject::invokeMethod(this, [shown] {
                if (shown && shown->isVisible())
                    keepOnScreen(shown);
            }, Qt::QueuedConnection);
            return false;
        }
        // A window the customer can resize keeps the place the customer
        // gives it; one of fixed size that its form grows is moved back in.
        if (widget->isVisible() && widget->minimumSize() == widget->maximumSize())
            keepOnScreen(widget);
        return false;
    }
};

} // namespace

void KeepWindowsOnScreen()
{
    static Keeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new Keeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
    if (x11Connection()) {
        static FrameExtentsWatcher watcher;
        qApp->installNativeEventFilter(&watcher);
    }
}

QRect FrameOf(const QWidget *window)
{
    if (knowsFrame(window))
        return window->frameGeometry();
    // Only a window on the screen: the manager sets the extents while it
    // takes a window on, before it maps it, and places the window itself
    // then, undoing a move made meanwhile.
    const QWindow *handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->isExposed())
        return window->geometry();
    return window->geometry().marginsAdded(frameExtents(window));
}

QPoint PlaceWithin(const QRect &frame, const QRect &available)
{
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

} // namespace OnScreen
