// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), as Linux programs
// send them: the desktop keeps them where the customer looks for them (its
// notification area, its history) instead of a window of the program's own
// in a corner of the screen that closes by itself.
//
// Show() hands a notice to the service when the session bus has one
// (running, or one the bus starts on demand); it answers false when there is
// none, and the caller shows its own window instead. A notice the service
// refuses (an error reply, no reply) goes to the fallback given to Show().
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

    // Whether the session bus has a notification service now.
    bool available() const;
    // Sends the notice to the service; false (and nothing sent) when there
    // is none. fallback runs when the service refuses the notice.
    bool Show(const QString &title, const QString &message, std::function<void()> fallback);

    // Calls sent whose answer has not come yet (tests wait for 0).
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
    // Asks the service once whether it reads markup in a body; the notices
    // sent meanwhile wait for the answer.
    void askCapabilities();
    void send(const Notice &notice);

    // The notices the service shows now, by title and message.
    QHash<QString, uint> m_showing;
    std::optional<bool> m_markup;
    bool m_asking = false;
    QList<Notice> m_waiting;
    int m_pending = 0;
    uint m_lastId = 0;
};
