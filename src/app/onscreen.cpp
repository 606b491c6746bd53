#include "app/onscreen.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace OnScreen {

namespace {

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
    // Left, right, top, bottom, in the screen's pixels; windows' geometry is
    // in Qt's, fewer where the screen is scaled (QT_FONT_DPI, QT_SCALE_FACTOR):
    // a part of a pixel counts whole, so a frame is never taken smaller.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const auto scaled = [ratio](quint32 pixels) { return int(std::ceil(pixels / ratio)); };
    return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
}

// Asks the manager for the frame it will give the window; its answer comes
// later, as a change of the window's frame extents (Keeper).
void requestFrameExtents(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(connection);
}

// ---- what the manager reported ----------------------------------------------------

// The frames the manager gave this run's windows, by their flags (a
// manager frames a dialog, a tool window or one without a title bar each in
// its own way), and the widest of them on every side. Nothing is waited
// for: a window the manager has not framed yet is placed by these, and
// moved once its own answer comes if that differs.
QHash<int, QMargins> g_reported;
std::optional<QMargins> g_widest;

int kindOf(const QWidget *window) { return int(window->windowFlags()); }

void noteReported(int kind, const QMargins &extents)
{
    g_reported.insert(kind, extents);
    const QMargins widest = g_widest.value_or(QMargins());
    g_widest = QMargins(std::max(widest.left(), extents.left()), std::max(widest.top(), extents.top()),
                        std::max(widest.right(), extents.right()), std::max(widest.bottom(), extents.bottom()));
}

// A frame wider on every side than the common managers draw (their title
// bars are 20 to 40 px high, their edges a few px): what a window is placed
// by before the manager has framed any window of the run.
constexpr QMargins kAmpleFrame(8, 48, 8, 8);

// The frame the manager is likely to give a window of that kind: what it
// gave the last one, else the widest frame it gave any window, else an
// ample one. A frame taken too wide keeps the window within the area all
// the same, a little off its place until the answer for it comes.
QMargins expectedExtents(int kind)
{
    if (const auto found = g_reported.constFind(kind); found != g_reported.cend())
        return *found;
    return g_widest.value_or(kAmpleFrame);
}

// A window placed by an expected frame before the manager answered for it:
// where its frame was to go, and the frame it was placed by.
struct Awaited {
    QPointer<QWidget> window;
    int kind = 0;
    QPoint point;
    Qt::Alignment anchor;
    QMargins used;
    bool placed = false; // false: left to the manager, only its frame noted
    bool probe = false;  // the window of askForATypicalFrame
};
QHash<xcb_window_t, Awaited> g_awaited;

// A window moved by the manager's answer for it, and where the X server is
// to have it: its own top left corner on the root, in the screen's pixels.
struct Settling {
    QPointer<QWidget> window;
    QPoint wanted;
    bool mapped = false;
    std::optional<QPoint> askedAgainFrom; // where it stood when the move was last asked again
};
QHash<xcb_window_t, Settling> g_settling;

// ---- frames -------------------------------------------------------------------------

// The widths of the window's frame: as the manager set them on the window,
// or as it will set them (it is asked, once, for a window that it has not
// framed yet, and what it gave windows of this kind stands in meanwhile);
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
    if (const std::optional<QMargins> extents = frameExtents(connection, id)) {
        noteReported(kindOf(window), *extents);
        return *extents;
    }
    if (!managerAnswersFrameRequests(connection))
        return {};
    // (A number of a window that has gone may have come round again.)
    if (const auto found = g_awaited.constFind(id); found == g_awaited.cend() || found->window != window) {
        Awaited awaited;
        awaited.window = const_cast<QWidget *>(window);
        awaited.kind = kindOf(window);
        g_awaited.insert(id, awaited);
        requestFrameExtents(connection, id);
    }
    return expectedExtents(kindOf(window));
}

// The screen's pixels that Qt's length takes on the window's screen, as Qt
// turns a window's size into the screen's (rounded to the nearest).
int nativeLength(int length, qreal ratio) { return qRound(length * ratio); }

// The least base length, in Qt's pixels, from which steps of that many of
// the screen's pixels reach the length exactly.
int baseFor(int length, qreal ratio, int step)
{
    const int native = nativeLength(length, ratio);
    for (int base = 0; base < std::max(step, 1) * 2 && base <= length; ++base) {
        if ((native - nativeLength(base, ratio)) % step == 0)
            return base;
    }
    return 0;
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

// The area a window's frame is kept within. On an X screen scaled by a
// part of a pixel (1.5) the area's last row and column of Qt's pixels lie
// partly beyond the screen's, and a window's position and size are rounded
// to the screen's pixels as it is mapped: a frame put at the area's right or
// bottom edge reached a screen pixel past it. Without that last row and
// column the rounding stays on the screen.
QRect availableArea(const QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    if (ratio == std::floor(ratio) || !x11Connection())
        return area;
    return area.adjusted(0, 0, -1, -1);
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

// Remembers where a window's frame was to go while the manager has not
// answered for it, so that it is placed again by the frame it gets.
void awaitAnswer(const QWidget *window, const QPoint &point, Qt::Alignment anchor, const QMargins &used)
{
    const QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    const auto found = g_awaited.find(static_cast<xcb_window_t>(handle->winId()));
    if (found == g_awaited.end())
        return;
    found->point = point;
    found->anchor = anchor;
    found->used = used;
    found->placed = true;
}

// Puts the window's frame, its point at that anchor, within the area.
void placeAnchored(QWidget *window, const QPoint &point, Qt::Alignment anchor)
{
    const QMargins margins = frameMargins(window);
    placeFrame(window, anchored(point, anchor, window->size().grownBy(margins)), margins);
    awaitAnswer(window, point, anchor, margins);
}

// Places a window that is about to be mapped (its own show, which may
// have placed it, has run): where the program placed it, or where it
// stood when it was last shown; a window that was never placed is left to
// the window manager where there is one.
void placeBeforeMapping(QWidget *window)
{
    const QVariant point = window->property(kPlacePoint);
    if (point.isValid()) {
        const auto anchor = Qt::Alignment(window->property(kPlaceAnchor).toInt());
        window->setProperty(kPlacePoint, QVariant());
        window->setProperty(kPlaceAnchor, QVariant());
        placeAnchored(window, point.toPoint(), anchor);
        return;
    }
    const QMargins margins = frameMargins(window);
    if (!window->testAttribute(Qt::WA_Moved) && managerPlaces())
        return;
    placeAnchored(window, window->geometry().topLeft() - QPoint(margins.left(), margins.top()),
                  Qt::AlignLeft | Qt::AlignTop);
}

// The window's position in the screen's pixels, as Qt turns a window's
// position into the screen's: from the screen's corner, which both share.
QPoint nativePosition(const QWidget *window, const QPoint &position)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return position;
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    return origin
        + QPoint(nativeLength(position.x() - origin.x(), ratio), nativeLength(position.y() - origin.y(), ratio));
}

// Where the X server has the window's own top left corner on the root.
std::optional<QPoint> serverPosition(xcb_connection_t *connection, xcb_window_t id)
{
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, rootOf(connection), 0, 0), nullptr);
    std::optional<QPoint> position;
    if (reply)
        position = QPoint(reply->dst_x, reply->dst_y);
    free(reply);
    return position;
}

bool mappedOnServer(xcb_connection_t *connection, xcb_window_t id)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    free(reply);
    return mapped;
}

// A window moved by the manager's answer for it may never get there. The
// manager, answering for a window it has not taken on yet, can tell the
// window where a frame at its first place would put it (openbox does), and
// Qt counts the window there: where that is the place the answer moves it
// to, Qt asks no move, and the manager then maps the window where it
// stood. So once the manager has mapped the window, and at each change of
// it reported after, the X server is asked where the window stands; where
// it stands elsewhere, the move is asked of the server itself, past Qt,
// until it stands there. A manager that holds the window where it stood
// when the move was asked again has the last word.
void settle(xcb_connection_t *connection, xcb_window_t id)
{
    const auto found = g_settling.find(id);
    if (found == g_settling.end() || !found->mapped)
        return;
    const std::optional<QPoint> position = serverPosition(connection, id);
    if (!found->window || !found->window->isVisible() || !position || *position == found->wanted
        || found->askedAgainFrom == position) {
        g_settling.erase(found);
        return;
    }
    found->askedAgainFrom = position;
    const uint32_t values[] = {uint32_t(found->wanted.x()), uint32_t(found->wanted.y())};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
}

// The window, just moved by the manager's answer, is watched until it
// stands there.
void awaitSettling(xcb_connection_t *connection, xcb_window_t id, QWidget *window)
{
    Settling settling;
    settling.window = window;
    settling.wanted = nativePosition(window, window->geometry().topLeft());
    settling.mapped = mappedOnServer(connection, id);
    g_settling.insert(id, settling);
}

// The manager's answer for a window: noted for the windows of its kind, and
// the window placed again where it was to go when the frame it was placed
// by differs.
void answered(xcb_connection_t *connection, xcb_window_t id)
{
    const auto found = g_awaited.find(id);
    if (found == g_awaited.end())
        return;
    const std::optional<QMargins> extents = frameExtents(connection, id);
    if (!extents)
        return; // taken away (the window was withdrawn): not an answer
    const Awaited awaited = *found;
    g_awaited.erase(found);
    noteReported(awaited.kind, *extents);
    if (awaited.probe) {
        xcb_destroy_window(connection, id);
        xcb_flush(connection);
        return;
    }
    QWidget *window = awaited.window;
    if (!awaited.placed || *extents == awaited.used || !window || !window->isVisible())
        return;
    placeFrame(window, anchored(awaited.point, awaited.anchor, window->size().grownBy(*extents)), *extents);
    awaitSettling(connection, id, window);
}

class Keeper : public QObject, public QAbstractNativeEventFilter {
public:
    // The manager's answers come as changes of a window's frame extents; a
    // window moved by one is watched through its mapping and its changes.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || (g_awaited.isEmpty() && g_settling.isEmpty()))
            return false;
        xcb_connection_t *connection = x11Connection();
        if (!connection)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (change->atom == atom(connection, "_NET_FRAME_EXTENTS"))
                answered(connection, change->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            const auto found = g_settling.find(map->window);
            if (found != g_settling.end() && map->event == map->window) {
                found->mapped = true;
                settle(connection, map->window);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *change = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (change->event == change->window)
                settle(connection, change->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            g_settling.remove(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window);
            break;
        case XCB_DESTROY_NOTIFY:
            g_settling.remove(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
            break;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A platform window is told to show after its widget's own show
        // and just before it is mapped.
        if (type == QEvent::Show && object->isWindowType()) {
            QWidget *widget = widgetOf(static_cast<QWindow *>(object));
            if (widget && placeable(widget)) {
                AllowSize(widget, widget->size());
                placeBeforeMapping(widget);
            }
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
            placeAnchored(widget, widget->geometry().marginsAdded(margins).topLeft(), Qt::AlignLeft | Qt::AlignTop);
        }
        return false;
    }
};

// The run's first framed window is placed by the frame the manager gives a
// window that is never shown, asked for as the watch starts (long before the
// first window that has a frame shows: the splash screen has none); one
// shown before that answer came is placed by an ample frame, and moved to
// its place once its own answer comes.
void askForATypicalFrame()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !managerAnswersFrameRequests(connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    const xcb_window_t probe = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    Awaited awaited;
    awaited.kind = int(Qt::Window);
    awaited.probe = true;
    g_awaited.insert(probe, awaited);
    requestFrameExtents(connection, probe);
}

} // namespace

void KeepWindowsOnScreen()
{
    static Keeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new Keeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
    qApp->installNativeEventFilter(keeper);
    askForATypicalFrame();
}

void Place(QWidget *window, const QPoint &point, Qt::Alignment anchor)
{
    if (onScreen(window)) {
        placeAnchored(window, point, anchor);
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

void AllowSize(QWidget *window, const QSize &size)
{
    QWindow *handle = window->windowHandle();
    const qreal ratio = window->devicePixelRatio();
    if (!handle || ratio == 1.0 || !x11Connection())
        return;
    // The steps Qt gives the manager: the window's own increment (one
    // pixel where it has none) in the screen's pixels.
    QSize increment = handle->sizeIncrement();
    if (increment.isEmpty())
        increment = QSize(1, 1);
    const int across = nativeLength(increment.width(), ratio);
    const int down = nativeLength(increment.height(), ratio);
    if (across <= 1 && down <= 1)
        return;
    const QSize base(baseFor(size.width(), ratio, across), baseFor(size.height(), ratio, down));
    // The widget's base size is given to its platform window each time its
    // limits change; the platform window's own, as it is mapped.
    if (window->baseSize() != base)
        window->setBaseSize(base);
    if (handle->baseSize() != base)
        handle->setBaseSize(base);
}

void ForgetFramesForTesting()
{
    g_reported.clear();
    g_widest.reset();
}

QPoint PlaceWithin(const QRect &frame, const QRect &available)
{
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

int TitleBarWidth(const QWidget *window) { return TitleBarWidth(window, window->windowTitle()); }

int TitleBarWidth(const QWidget *window, const QString &title)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

} // namespace OnScreen
