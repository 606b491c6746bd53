#include "app/onscreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace OnScreen {

namespace {

int within(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

void keepOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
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
// its frame once its frame is larger than the window.
void placeAwaitingFrame(QWidget *widget)
{
    if (!widget || !widget->isVisible() || !widget->property(kAwaitingFrame).toBool())
        return;
    keepOnScreen(widget);
    if (widget->frameGeometry().size() != widget->size())
        widget->setProperty(kAwaitingFrame, QVariant());
}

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
}

QPoint PlaceWithin(const QRect &frame, const QRect &available)
{
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

} // namespace OnScreen
