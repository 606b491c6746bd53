// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), as Linux programs
// send them: the desktop keeps them where the customer looks for them (its
// notification area, its history) instead of a window of the program's own
// in a corner of the screen that closes by itself.
//
// Show() hands a notice to the service when the session bus has one
// (running, or one the bus starts on demand), and to the fallback given to
// it (the program's own window) when there is none, or when the service
// refuses the notice (an error reply, no reply). The bus is reached, and
// the service's closed notices listened for, on a worker, and the service
// is looked for by asynchronous calls: the notices wait for the answers, in
// the order they came. A service once found is used until it
// fails a notice; where there is none, each notice looks again.
// An "Error" asks for the service's critical urgency, which desktops keep on
// screen until the customer dismisses it; the others go as normal
// notifications with the service's own time-out. The same title and message
// sent again while the service still shows it replaces it instead of
// stacking a second one (a folder of a thousand renamed files). The message
// goes as plain text: where the service reads markup, "<", ">" and "&" are
// escaped.
//
// GUI thread only; every call to the service is asynchronous, so a slow
// service never holds the windows.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static DesktopNotifications *instance();

    // Sends the notice to the service; fallback runs instead where there is
    // none, or where it refuses the notice.
    void Show(const QString &title, const QString &message, std::function<void()> fallback);

    // Calls sent whose answer has not come yet, the look for the service
    // included (tests wait for 0).
    int pending() const { return m_pending; }
    // The id the service gave the last notice it took.
    uint lastId() const { return m_lastId; }

    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";

signals:
    // The service took a notice (its id).
    void shown(uint id);

private slots:
    // The service's signal: the notice with that id is gone.
    void NotificationClosed(uint id, uint reason);

private:
    DesktopNotifications();
    struct Notice {
        QString title;
        QString message;
        std::function<void()> fallback;
    };
    // The session bus, reached off the GUI thread, then the service looked
    // for: running, else one the bus can start.
    void lookForService();
    void askBus();
    void askActivatable();
    // Asks the service once whether it reads markup in a body; the notices
    // sent meanwhile wait for the answer.
    void askCapabilities();
    // The look has ended: the waiting notices go to the service, or to
    // their fallbacks.
    void serviceFound();
    void noService();
    void send(const Notice &notice);

    // The notices the service shows now, by title and message.
    QHash<QString, uint> m_showing;
    std::optional<bool> m_markup;
    std::optional<bool> m_connected; // the session bus, once reached or not
    bool m_found = false;            // a service took notices, none failed since
    bool m_asking = false;           // the look for the service is under way
    QList<Notice> m_waiting;
    int m_pending = 0;
    uint m_lastId = 0;
};
