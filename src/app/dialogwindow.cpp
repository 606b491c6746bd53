#include "app/dialogwindow.h"

#include "app/onscreen.h"
#include "app/desktopnotifications.h"

#include "app/formfont.h"
#include "app/labels.h"

#include "app/core/appstate.h"
#include "app/buttons.h"
#include "app/core/notifications.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

namespace {

int g_lifetimeMs = 5000;
int g_timerPeriodMs = 1000;

// The program's clock for the notices' lifetime, like a tick counter.
qint64 programClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QList<DialogWindow *> &openNotices()
{
    static QList<DialogWindow *> list;
    return list;
}

bool isOrderedWindow(QObject *object)
{
    if (!object->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Follows which of the program's windows was shown or activated last, so
// that notices can be stacked by the window order.
class WindowOrderTracker : public QObject {
public:
    static WindowOrderTracker *instance()
    {
        static WindowOrderTracker *tracker = [] {
            auto *t = new WindowOrderTracker;
            if (qApp) {
                t->setParent(qApp);
                qApp->installEventFilter(t);
                // Windows already open go behind, in the application's order.
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && isOrderedWindow(w))
                        t->m_order.append(w);
            }
            return t;
        }();
        return tracker;
    }

    QList<QWidget *> frontToBack()
    {
        QList<QWidget *> result;
        for (const QPointer<QWidget> &w : std::as_const(m_order))
            if (w && w->isVisible())
                result.append(w);
        // Visible windows never seen shown or activated go last.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && isOrderedWindow(w) && !result.contains(w))
                result.append(w);
        return result;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::WindowActivate) && isOrderedWindow(watched)) {
            auto *widget = static_cast<QWidget *>(watched);
            m_order.removeIf([widget](const QPointer<QWidget> &w) { return !w || w == widget; });
            m_order.prepend(widget);
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_order;
};

} // namespace

DialogWindow::DialogWindow(const QString &title, const QString &message, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    WindowOrderTracker::instance();
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice never keeps the program alive, nor ends it by closing.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Nor does it take the keyboard from what the customer is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
    resize(208, 140);
    setMinimumSize(64, 64);
    setSizeGripEnabled(false);

    m_closeButton = new LinuxAwareButton(AppState::kOK(), this);
    m_closeButton->setObjectName(QStringLiteral("CloseButton"));
    m_closeButton->setGeometry(67, 73, 80, 20);
    m_closeButton->setDefault(true);
    m_closeButton->setAutoDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &DialogWindow::CloseButton_Action);

    m_dialog = new WrapAnywhereLabel(this);
    m_dialog->setObjectName(QStringLiteral("Dialog"));
    m_dialog->setGeometry(20, 14, 168, 48);
    m_dialog->setWordWrap(true);
    m_dialog->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_dialog->setTextFormat(Qt::PlainText);
    m_dialog->setFont(FormFont::system(10));

    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("CloseTimer"));
    m_closeTimer->setInterval(g_timerPeriodMs);
    connect(m_closeTimer, &QTimer::timeout, this, &DialogWindow::CloseTimer_Action);
    m_closeTimer->start();

    m_label1 = new QLabel(kCloseInFiveSeconds(), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    // Wider than the message so that the note fits the desktop's font.
    m_label1->setGeometry(4, 102, 200, 34);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label1->setFont(FormFont::system(FormFont::kSmallestPixels));

    // The constructor's own part: title and message, taken as they come.
    setWindowTitle(title);
    m_dialog->setText(message);
    fitMessage();
    fitTitle();

    openNotices().append(this);
}

void DialogWindow::fitMessage()
{
    auto *text = static_cast<WrapAnywhereLabel *>(m_dialog);
    const QSize base = m_dialog->size();  // three lines
    int width = base.width();
    int height = text->heightAt(width);
    m_lifetimeMs = g_lifetimeMs;
    if (height <= base.height())
        return;  // the window as it always was
    if (height > 2 * base.height()) {
        width = kMaxTextSize.width();
        height = text->heightAt(width);
    }
    // One lifetime per three lines, four at most.
    const int lines = qMax(1, qRound(double(height) / m_dialog->fontMetrics().lineSpacing()));
    m_lifetimeMs = g_lifetimeMs * qBound(1, (lines + 2) / 3, 4);
    m_countsDown = true;
    showCountdown();

    int shownWidth = width;
    const int shownHeight = qMin(height, kMaxTextSize.height());
    if (height > shownHeight) {
        // Larger than the window may grow: the text scrolls.
        m_scroller = new QScrollArea(this);
        m_scroller->setObjectName(QStringLiteral("TextScroller"));
        m_scroller->setFrameShape(QFrame::NoFrame);
        m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroller->viewport()->setAutoFillBackground(false);
        m_dialog->setParent(nullptr);
        m_dialog->resize(width, height);
        m_scroller->setWidget(m_dialog);
        shownWidth = width + m_scroller->verticalScrollBar()->sizeHint().width();
        m_scroller->setGeometry(20, 14, shownWidth, shownHeight);
    } else {
        m_dialog->setGeometry(20, 14, width, height);
    }
    const int grownWidth = shownWidth - base.width();
    const int grownHeight = shownHeight - base.height();
    resize(size() + QSize(grownWidth, grownHeight));
    m_closeButton->move(m_closeButton->x() + grownWidth / 2, m_closeButton->y() + grownHeight);
    m_label1->setGeometry(m_label1->x(), m_label1->y() + grownHeight, m_label1->width() + grownWidth,
                          m_label1->height());
}

// As wide as its title needs in the window manager's title bar: the
// controls, centred in the window, keep to its middle.
void DialogWindow::fitTitle()
{
    const int extra = OnScreen::TitleBarWidth(this) - width();
    if (extra <= 0)
        return;
    resize(width() + extra, height());
    for (QWidget *control : {m_scroller ? static_cast<QWidget *>(m_scroller) : m_dialog,
                             static_cast<QWidget *>(m_closeButton), static_cast<QWidget *>(m_label1)})
        control->move(control->x() + extra / 2, control->y());
}

void DialogWindow::enterEvent(QEnterEvent *event)
{
    m_pointerOver = true;
    showCountdown();
    QDialog::enterEvent(event);
}

void DialogWindow::leaveEvent(QEvent *event)
{
    // Read or not, the notice stays a while longer.
    m_pointerOver = false;
    Renew();
    QDialog::leaveEvent(event);
}

DialogWindow::~DialogWindow() { openNotices().removeOne(this); }

void DialogWindow::connectNotifications()
{
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    WindowOrderTracker::instance();
    // Queued: a notification from any thread opens its window on the GUI
    // thread, in the order the calls were made.
    QObject::connect(
        Notifications::instance(), &Notifications::requested, qApp,
        [](const QString &title, const QString &message) {
            // The desktop's notification service where there is one; the
            // program's own notice where there is none, or where the service
            // refuses it.
            DesktopNotifications::instance()->Show(title, message, [title, message] { ShowNotice(title, message); });
        },
        Qt::QueuedConnection);
}

void DialogWindow::ShowNotice(const QString &title, const QString &message)
{
    // The same notice sent again while one is still up (a folder of
    // a thousand renamed files) keeps that one up instead of
    // stacking a thousand windows. A closed one (awaiting its
    // deletion) is no longer up: the notice opens anew.
    for (DialogWindow *open : openNotices()) {
        if (open->isVisible() && open->windowTitle() == title && open->m_dialog->text() == message) {
            open->Renew();
            return;
        }
    }
    auto *window = new DialogWindow(title, message);
    window->show();
}

QList<DialogWindow *> DialogWindow::openWindows() { return openNotices(); }

QList<QWidget *> DialogWindow::windowOrder() { return WindowOrderTracker::instance()->frontToBack(); }

QPoint DialogWindow::placement(const QList<QWidget *> &windowsFrontToBack, const QSize &noticeSize,
                               const QRect &screenGeometry, const QRect &availableGeometry)
{
    int top = availableGeometry.top();
    for (int i = 1; i < windowsFrontToBack.size(); ++i) {
        if (qobject_cast<DialogWindow *>(windowsFrontToBack.at(i)))
            top = i * noticeSize.height() + 15;
    }
    int left = screenGeometry.left() + screenGeometry.width() - noticeSize.width();

    // Never off-screen: inside the available area, the top-left corner
    // winning when the notice is larger than the area.
    const int maxTop = availableGeometry.top() + availableGeometry.height() - noticeSize.height();
    const int maxLeft = availableGeometry.left() + availableGeometry.width() - noticeSize.width();
    top = qMax(availableGeometry.top(), qMin(top, maxTop));
    left = qMax(availableGeometry.left(), qMin(left, maxLeft));
    return {left, top};
}

void DialogWindow::setTimingForTesting(int lifetimeMs, int timerPeriodMs)
{
    g_lifetimeMs = lifetimeMs;
    g_timerPeriodMs = timerPeriodMs;
}

void DialogWindow::CloseButton_Action() { close(); }

void DialogWindow::Renew()
{
    if (m_opened)
        m_timeOnScreen = programClock();
    showCountdown();
}

void DialogWindow::showCountdown()
{
    if (!m_countsDown)
        return;
    // While the pointer is over it the notice stays, and it gets its whole
    // time again once the pointer leaves.
    const qint64 left = !m_opened || m_pointerOver ? m_lifetimeMs
                                                   : m_timeOnScreen + m_lifetimeMs - programClock();
    const qint64 seconds = qMax<qint64>(1, (left + 999) / 1000);
    const QString note = seconds == 1 ? kCloseInOneSecond() : kCloseInSeconds().arg(seconds);
    if (m_label1->text() != note)
        m_label1->setText(note);
}

void DialogWindow::CloseTimer_Action()
{
    showCountdown();
    if (!m_opened || m_pointerOver || programClock() < m_timeOnScreen + m_lifetimeMs)
        return;
    m_closeTimer->stop();
    close();
}

void DialogWindow::showEvent(QShowEvent *event)
{
    if (!m_opened)
        Event_Open();
    QDialog::showEvent(event);
}

void DialogWindow::Event_Open()
{
    m_opened = true;
    // Placed by its frame, title bar included.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        OnScreen::Place(this, placement(windowOrder(), OnScreen::FrameOf(this).size(), screen->geometry(),
                                        screen->availableGeometry()));
    m_timeOnScreen = programClock();
}
