// Stand-ins for the windows of later subsystems that the service chooser
// and the order-entry panel open (orderentryhooks.h), until their
// subsystems set the hooks. Each does the least its caller needs.
#pragma once

#include "app/core/localized.h"

#include <QWidget>

class QListWidget;
class QTimer;

namespace OrderEntryStandins {

// Stands in for the greeting-card window (GreetingCardWindow, subsystem
// 18): lists the cached card designs once the chooser's cache worker has
// ended.
class GreetingCardStandin : public QWidget {
    Q_OBJECT
public:
    GreetingCardStandin();
    QListWidget *Cards() const { return m_cards; }

    K_TEXT(GreetingCardWindow, kTitle, "Greeting Cards")

private:
    void ListingTimer_Action();

    QListWidget *m_cards;
    QTimer *m_listingTimer;
};

// The hooks' defaults.
void openGreetingCardWindow();
bool greetingCardWindowOpen();
void dumpGreetingCardWindow();

} // namespace OrderEntryStandins
