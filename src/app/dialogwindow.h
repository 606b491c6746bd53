// The notification window: a small floating window with a title, a message
// and an OK button that closes itself about five seconds after it opened.
// One window per notification; nothing keeps a closed one.
//
// The message is shown whole: wrapped (inside a word too, when a word is
// wider than a line), the window grows with it up to kMaxTextSize, and
// beyond that the text scrolls. A message longer than three lines keeps its
// window open longer (one lifetime per three lines, four at most), and its
// note counts the seconds left down at each tick of its timer, by the
// program's clock, however late a busy event loop lets the tick come. No
// notice closes while the pointer is over it; its time starts again when
// the pointer leaves (the note then counts from the whole time again).
//
// GlobalMethods::SendNotification (app/core/notifications.h) may be called
// from any thread. connectNotifications(), made once at start-up, opens a
// DialogWindow on the GUI thread for every notification, in call order.
//
// Placement when a notice opens: its top is the top of the main screen's
// available area; when notices stand further back in the program's window
// order (front to back, the new notice at index 0), the one furthest back,
// at index i, puts it at i * height + 15. Its right edge touches the
// screen's right edge. The result is kept inside the screen's available
// area.
#pragma once

#include "app/core/localized.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class LinuxAwareButton;
class QLabel;
class QScrollArea;
class QTimer;

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(const QString &title, const QString &message, QWidget *parent = nullptr);
    ~DialogWindow() override;

    K_TEXT(DialogWindow, kCloseInFiveSeconds, "This window will close in five seconds")
    K_TEXT(DialogWindow, kCloseInSeconds, "This window will close in %1 seconds")
    K_TEXT(DialogWindow, kCloseInOneSecond, "This window will close in 1 second")

    // The largest the message's area grows to before it scrolls.
    static constexpr QSize kMaxTextSize{328, 300};

    // Makes every notification open a DialogWindow on the GUI thread, queued
    // and in call order. Idempotent; call once the QApplication exists.
    static void connectNotifications();
    // The program's own notice (where the desktop has no notification
    // service): a new window, or the same notice still up kept up longer.
    static void ShowNotice(const QString &title, const QString &message);

    // The open notices, oldest first.
    static QList<DialogWindow *> openWindows();

    // The program's visible top-level windows, frontmost first: the order in
    // which they were last shown or activated.
    static QList<QWidget *> windowOrder();

    // Where a notice of the given size goes, from the window order at the
    // moment it opens (the notice itself at index 0).
    static QPoint placement(const QList<QWidget *> &windowsFrontToBack, const QSize &noticeSize,
                            const QRect &screenGeometry, const QRect &availableGeometry);

    // Tests only: the time a notice stays open and its timer's period.
    static void setTimingForTesting(int lifetimeMs, int timerPeriodMs);

    LinuxAwareButton *CloseButton() const { return m_closeButton; }
    QLabel *Dialog() const { return m_dialog; }
    QTimer *CloseTimer() const { return m_closeTimer; }
    QLabel *Label1() const { return m_label1; }
    // The program clock (milliseconds) when the notice opened; 0 before.
    qint64 timeOnScreen() const { return m_timeOnScreen; }
    // How long it stays open, in milliseconds.
    int lifetime() const { return m_lifetimeMs; }
    // The scroll area around a message too long for kMaxTextSize; nullptr
    // for every other message.
    QScrollArea *TextScroller() const { return m_scroller; }
    // Starts the notice's five seconds again (the same notice was sent
    // while this one was up).
    void Renew();

public slots:
    void CloseButton_Action();
    void CloseTimer_Action();

protected:
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void Event_Open();
    void fitMessage();
    // The note of a notice kept longer than the usual time: the seconds
    // left, whole seconds rounded up.
    void showCountdown();
    void fitTitle();

    LinuxAwareButton *m_closeButton = nullptr;
    QLabel *m_dialog = nullptr;
    QTimer *m_closeTimer = nullptr;
    QLabel *m_label1 = nullptr;
    QScrollArea *m_scroller = nullptr;
    qint64 m_timeOnScreen = 0;
    int m_lifetimeMs = 0;
    bool m_opened = false;
    bool m_pointerOver = false;
    bool m_countsDown = false; // kept longer: the note counts down
};
