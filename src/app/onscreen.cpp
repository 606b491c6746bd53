#include "app/onscreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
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

class Keeper : public QObject {
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize)
            return false;
        if (!object->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(object);
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip
            || widget->windowType() == Qt::Desktop)
            return false;
        // A window the customer can resize keeps the place the customer
        // gives it; one of fixed size that its form grows is moved back in.
        if (type == QEvent::Resize
            && (!widget->isVisible() || widget->minimumSize() != widget->maximumSize()))
            return false;
        keepOnScreen(widget);
        // Once the window's own show (which may place it) has run too.
        if (type == QEvent::Show) {
            QPointer<QWidget> shown(widget);
            QMetaObject::invokeMethod(this, [shown] {
                if (shown && shown->isVisible())
                    keepOnScreen(shown);
            }, Qt::QueuedConnection);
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

QPoint PlaceWithin(const QRect &frame, const QRect &available)
{
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

} // namespace OnScreen
