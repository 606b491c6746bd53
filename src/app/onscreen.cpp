#include "app/onscreen.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <optional>

namespace OnScreen {

namespace {

// How long a window manager that says it answers requests for frame
// extents is given to answer one: a guard against one that never does,
// not a pace (a busy manager answers within milliseconds).
constexpr int kAnswerBoundMs = 2000;

int within(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// ---- the X server and its window manager --------------------------------------------

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    if (const auto found = known.constFind(name); found != known.cend())
        return *found;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    if (value != XCB_ATOM_NONE)
        known.insert(name, value);
    return value;
}

// The 32-bit values of a window's property of that type; none where it
// has none.
QList<quint32> property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    QList<quint32> values;
    if (reply && reply->type == type && reply->format == 32) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply));
        values = QList<quint32>(v, v + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

xcb_window_t rootOf(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether a window manager runs that frames windows and answers requests
// for the frame it will give a window (as openbox and the common managers
// do). Asked each time: a manager may start or stop while the program runs.
bool managerAnswersFrameRequests(xcb_connection_t *connection)
{
    const xcb_window_t root = rootOf(connection);
    if (property32(connection, root, atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty())
        return false;
    return property32(connection, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM)
        .contains(atom(connection, "_NET_REQUEST_FRAME_EXTENTS"));
}

std::optional<QMargins> frameExtents(xcb_connection_t *connection, xcb_window_t window)
{
    const QList<quint32> v =
        property32(connection, window, atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (v.size() != 4)
        return std::nullopt;
    // Left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// Asks the manager for the frame it will give the window, and waits for
// its answer (it sets the window's frame extents).
std::optional<QMargins> requestFrameExtents(xcb_connection_t *connection, xcb_window_t window)
{
    // A manager that did not answer once is not waited for again.
    static bool answers = true;
    if (!answers)
        return std::nullopt;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(connection);
    const QDeadlineTimer bound(kAnswerBoundMs);
    while (true) {
        if (const std::optional<QMargins> extents = frameExtents(connection, window))
            return extents;
        if (bound.hasExpired())
            break;
        QThread::msleep(1);
    }
    answers = false;
    return std::nullopt;
}

// ---- frames -------------------------------------------------------------------------

// The widths of the window's frame: as the manager set them on the window,
// or will set them (asked of it for a window that it has not framed yet);
// those of the platform's own frame where there is no X server; none where
// there is no frame.
QMargins frameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    if (!handle || !handle->handle())
        return {};
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return handle->frameMargins();
    const auto id = static_cast<xcb_window_t>(handle->winId());
    if (const std::optional<QMargins> extents = frameExtents(connection, id))
        return *extents;
    if (!managerAnswersFrameRequests(connection))
        return {};
    return requestFrameExtents(connection, id).value_or(QMargins());
}

// Whether a window manager places the windows that the program leaves to it.
bool managerPlaces()
{
    xcb_connection_t *connection = x11Connection();
    return connection
        && !property32(connection, rootOf(connection), atom(connection, "_NET_SUPPORTING_WM_CHECK"),
                       XCB_ATOM_WINDOW)
                .isEmpty();
}

QRect availableArea(const QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The window's own rectangle at that place, and its position given
// explicitly, also where it is the one the window has: a window whose
// position was never set is placed by the window manager itself. The
// position is the window's own, not its frame's (the window's gravity is
// static), so that a later resize or move keeps the frame where it is.
void putAt(QWidget *window, const QPoint &topLeft)
{
    const QRect rect(topLeft, window->size());
    if (window->geometry() != rect)
        window->setGeometry(rect);
    if (QWindow *handle = window->windowHandle())
        handle->setGeometry(rect);
}

// Puts the window's frame, of those widths, within the area as near to the
// place as it fits.
void placeFrame(QWidget *window, const QPoint &frameTopLeft, const QMargins &margins)
{
    const QRect available = availableArea(window);
    if (available.isEmpty())
        return;
    const QRect frame(frameTopLeft, window->size().grownBy(margins));
    putAt(window, PlaceWithin(frame, available) + QPoint(margins.left(), margins.top()));
}

QPoint anchored(const QPoint &point, Qt::Alignment anchor, const QSize &frame)
{
    int left = point.x();
    if (anchor & Qt::AlignHCenter)
        left -= frame.width() / 2;
    else if (anchor & Qt::AlignRight)
        left -= frame.width();
    int top = point.y();
    if (anchor & Qt::AlignVCenter)
        top -= frame.height() / 2;
    else if (anchor & Qt::AlignBottom)
        top -= frame.height();
    return {left, top};
}

// Set on a window by Place until it shows: the point and the anchor.
constexpr char kPlacePoint[] = "_onscreen_place_point";
constexpr char kPlaceAnchor[] = "_onscreen_place_anchor";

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

// Whether the window is mapped, or is being mapped: its platform window
// shows.
bool onScreen(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return window->isVisible() && handle && handle->isVisible();
}

// Places a window that is about to be mapped (its own show, which may
// have placed it, has run): where the program placed it, or where it
// stood when it was last shown; a window that was never placed is left to
// the window manager where there is one.
void placeBeforeMapping(QWidget *window)
{
    const QMargins margins = frameMargins(window);
    const QVariant point = window->property(kPlacePoint);
    if (point.isValid()) {
        const auto anchor = Qt::Alignment(window->property(kPlaceAnchor).toInt());
        window->setProperty(kPlacePoint, QVariant());
        window->setProperty(kPlaceAnchor, QVariant());
        placeFrame(window, anchored(point.toPoint(), anchor, window->size().grownBy(margins)), margins);
        return;
    }
    if (!window->testAttribute(Qt::WA_Moved) && managerPlaces())
        return;
    placeFrame(window, window->geometry().topLeft() - QPoint(margins.left(), margins.top()), margins);
}

class Keeper : public QObject {
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A platform window is told to show after its widget's own show
        // and just before it is mapped.
        if (type == QEvent::Show && object->isWindowType()) {
            QWidget *widget = widgetOf(static_cast<QWindow *>(object));
            if (widget && placeable(widget))
                placeBeforeMapping(widget);
            return false;
        }
        // A window the customer can resize keeps the place the customer
        // gives it; one of fixed size that its form grows on the screen is
        // moved back in.
        if (type != QEvent::Resize || !object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        if (placeable(widget) && onScreen(widget) && widget->minimumSize() == widget->maximumSize()) {
            const QMargins margins = frameMargins(widget);
            placeFrame(widget, widget->geometry().marginsAdded(margins).topLeft(), margins);
        }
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
}

void Place(QWidget *window, const QPoint &point, Qt::Alignment anchor)
{
    if (onScreen(window)) {
        const QMargins margins = frameMargins(window);
        placeFrame(window, anchored(point, anchor, window->size().grownBy(margins)), margins);
        return;
    }
    window->setProperty(kPlacePoint, point);
    window->setProperty(kPlaceAnchor, int(anchor));
    // Placed as it is mapped, by the watch.
    KeepWindowsOnScreen();
}

QRect FrameOf(const QWidget *window)
{
    return window->geometry().marginsAdded(frameMargins(window));
}

QPoint PlaceWithin(const QRect &frame, const QRect &available)
{
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

int TitleBarWidth(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarRoom;
}

} // namespace OnScreen
