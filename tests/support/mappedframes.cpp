/*
 * Notes where a window's frame stands when the X server reports the window mapped, and lets a test
 * ask for it later. The object filters the application's native events, so it must exist before
 * the window is shown; each mapping of a Qt top-level window is added to m_mappings, which the
 * lookups search from the newest back. Other methods ask the server for the present frame, send a
 * window a position notice, or wait for the window manager to answer. All of this needs an X11
 * connection, and without one there is nothing to record.
 */
#include "mappedframes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>

#include <xcb/xcb.h>

namespace testsupport {

namespace {

xcb_connection_t *connection()
{
    // The interface is null when Qt runs on a platform other than X11, and callers take a null
    // connection as nothing to ask.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window's outermost ancestor below the root, the frame a manager put
// around it (the window itself where none did), in root coordinates.
QRect outerFrame(xcb_connection_t *c, xcb_window_t window)
{
    xcb_window_t outer = window;
    while (true) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, outer), nullptr);
        if (!tree)
            return {};
        const bool atRoot = tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE;
        // Copied out because the reply is freed before the loop climbs on.
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (atRoot)
            break;
        outer = parent;
    }
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), nullptr);
    if (!g)
        return {};
    // X gives the position of the border's outer corner but a size without the border: 800 wide
    // with a border of 2 makes 804.
    const QRect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return frame;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 asks the server to create the atom if it does not exist, so XCB_ATOM_NONE comes back
    // only when the request fails.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

bool hasProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_ATOM_ANY, 0, 16), nullptr);
    // A missing property still gets a reply, with its type set to none.
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    free(reply);
    return has;
}

QWidget *topLevelOf(xcb_window_t id)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The created test comes first because winId() would otherwise make a native window just
        // by being asked.
        if (w->testAttribute(Qt::WA_WState_Created) && w->windowHandle() && xcb_window_t(w->winId()) == id)
            return w;
    }
    return nullptr;
}

} // namespace

MappedFrames::MappedFrames()
{
    if (qApp)
        qApp->installNativeEventFilter(this);
}

MappedFrames::~MappedFrames()
{
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

bool MappedFrames::available() { return connection() != nullptr; }

QRect MappedFrames::inQtPixels(const QRect &native)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    if (ratio == 1.0)
        return native;
    // Rounded outward so that the result covers the whole native frame. At ratio 1.5, left 101 and
    // width 200 give floor(67.3) = 67 and ceil(301 / 1.5) = 201, so a width of 134. The 1 is added
    // because QRect::right() is left + width - 1.
    const int left = int(std::floor(native.left() / ratio));
    const int top = int(std::floor(native.top() / ratio));
    const int right = int(std::ceil((native.right() + 1) / ratio));
    const int bottom = int(std::ceil((native.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

QRect MappedFrames::lastInScreenPixelsOf(const QWidget *window) const
{
    // From the newest back, so a window mapped more than once gives its latest frame.
    for (auto it = m_mappings.crbegin(); it != m_mappings.crend(); ++it) {
        if (it->window == window)
            return it->screenFrame;
    }
    return {};
}

QRect MappedFrames::lastOf(const QWidget *window) const
{
    for (auto it = m_mappings.crbegin(); it != m_mappings.crend(); ++it) {
        if (it->window == window)
            return it->frame;
    }
    return {};
}

QRect MappedFrames::frameNow(const QWidget *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    return inQtPixels(outerFrame(c, xcb_window_t(window->winId())));
}

void MappedFrames::tellWhereItStands(const QWidget *window, const QPoint &topLeft)
{
    xcb_connection_t *c = connection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const qreal ratio = window->devicePixelRatio();
    xcb_configure_notify_event_t told{};
    told.response_type = XCB_CONFIGURE_NOTIFY;
    told.event = told.window = xcb_window_t(window->winId());
    // The event carries native pixels: 100 at ratio 1.5 is sent as 150.
    told.x = int16_t(qRound(topLeft.x() * ratio));
    told.y = int16_t(qRound(topLeft.y() * ratio));
    told.width = uint16_t(qRound(window->width() * ratio));
    told.height = uint16_t(qRound(window->height() * ratio));
    xcb_send_event(c, 0, told.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&told));
    // xcb buffers requests, so without the flush the event could stay unsent.
    xcb_flush(c);
}

bool MappedFrames::managerCaughtUp()
{
    xcb_connection_t *c = connection();
    if (!c)
        return true;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A manager that follows the EWMH standard sets this property on the root window. Without it
    // there is no answer to wait for, and a sync is enough.
    if (!hasProperty(c, screen->root, atom(c, "_NET_SUPPORTING_WM_CHECK"))) {
        QGuiApplication::sync();
        return true;
    }
    // A window that is never mapped, whose frame extents are asked for.
    static const xcb_window_t probe = [&] {
        const xcb_window_t id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        return id;
    }();
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    // The probe is kept between calls, so the answer to an earlier call must go first or the wait
    // below would end at once.
    xcb_delete_property(c, probe, extents);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with these masks because the manager listens there for requests from
    // clients.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(c);
    // The bound only guards against a manager that never answers.
    const bool answered = QTest::qWaitFor([&] { return hasProperty(c, probe, extents); }, 20000);
    // The manager's answers to the requests before, read and handled.
    QGuiApplication::sync();
    return answered;
}

bool MappedFrames::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event sent by a client: 0x93 & 0x7f gives 0x13, the map notice.
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
        return false;
    const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
    // The server can report one mapping on the window and again on its parent; taking only the
    // first kind records it once.
    if (map->event != map->window)
        return false;  // told to the parent
    if (QWidget *window = topLevelOf(map->window)) {
        const QString name =
            window->objectName().isEmpty() ? QLatin1String(window->metaObject()->className()) : window->objectName();
        // Asked for while the notice is being handled, before the test can go on to move the
        // window.
        const QRect frame = outerFrame(connection(), map->window);
        m_mappings.append({window, name, inQtPixels(frame), frame});
    }
    // False lets Qt handle the event as usual.
    return false;
}

} // namespace testsupport
