// Stand-ins for the windows of later subsystems that the service chooser
// and the order-entry panel open (orderentryhooks.h), until their
// subsystems set the hooks. Each does the least its caller needs.
#pragma once

#include "app/core/localized.h"
#include "order/ordersummary.h"

#include <QWidget>

#include <memory>

class QListWidget;
class QPushButton;
class QTimer;

namespace OrderEntryStandins {

// Stands in for the greeting-card window (GreetingCardWindow, subsystem
// 18): as it opens it enters the chooser's choice for the selected image
// (MainContainer::Commit(0)); it lists the cached card designs once the
// chooser's cache worker has ended; closed without OK it takes that record
// back out of the image's order and the totals.
class GreetingCardStandin : public QWidget {
    Q_OBJECT
public:
    GreetingCardStandin();
    QListWidget *Cards() const { return m_cards; }
    QPushButton *OKButton() const { return m_ok; }
    // The record it entered; empty when the commit was refused.
    const QString &enteredRecord() const { return m_record; }

    K_TEXT(GreetingCardWindow, kTitle, "Greeting Cards")

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ListingTimer_Action();
    void withdraw();

    QListWidget *m_cards;
    QPushButton *m_ok;
    QTimer *m_listingTimer;
    QString m_record;
    std::weak_ptr<OrderSummary> m_line;
    bool m_confirmed = false;
};

// The hooks' defaults.
void openGreetingCardWindow();
bool greetingCardWindowOpen();
void dumpGreetingCardWindow();

} // namespace OrderEntryStandins
