// Notifications to the customer: a title and a message, shown by the GUI in
// a self-closing window (DialogWindow).
//
// GlobalMethods::SendNotification may be called from any thread. It hands
// the notification to the GUI thread through the queued signal
// Notifications::requested, in call order; the GUI share of the application
// core connects to it at start-up. Every notification is also kept in a
// short history, which tests read.
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "app/core/localized.h"

struct Notification {
    QString title;
    QString message;
};

class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications *instance();

    void send(const QString &title, const QString &message);
    QList<Notification> history() const;
    void clearHistory();

signals:
    void requested(const QString &title, const QString &message);

private:
    Notifications() = default;
    mutable QMutex m_lock;
    QList<Notification> m_history;
};

namespace GlobalMethods {

// The Boolean and the number are accepted for the callers' sake and unused.
void SendNotification(const QString &title, const QString &message, bool sticky = false,
                      qint64 priority = 0);

} // namespace GlobalMethods
