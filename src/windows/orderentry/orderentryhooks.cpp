/*
 * Defines the hook variables, each starting with a callable that does nothing, so a caller can
 * invoke a hook that was never set; an empty std::function would throw. The greeting-card query
 * answers false by default.
 */
#include "windows/orderentry/orderentryhooks.h"

namespace OrderEntryHooks {

std::function<void(qint64)> showSpecialInstructions = [](qint64) {};
std::function<void()> showPaymentWindow = [] {};
std::function<void()> showDropShipWindow = [] {};
std::function<void()> openGreetingCardWindow = [] {};
std::function<bool()> greetingCardWindowOpen = [] { return false; };
std::function<void()> dumpGreetingCardWindow = [] {};
std::function<void(const std::shared_ptr<OrderSummary> &, qsizetype)> cardWithdrawn =
    [](const std::shared_ptr<OrderSummary> &, qsizetype) {};
std::function<void(const std::shared_ptr<OrderSummary> &)> cardsCleared = [](const std::shared_ptr<OrderSummary> &) {};

// Repeats the initial values above, so a new hook or a changed default has to be entered in both
// places.
void resetToDefaults()
{
    showSpecialInstructions = [](qint64) {};
    showPaymentWindow = [] {};
    showDropShipWindow = [] {};
    openGreetingCardWindow = [] {};
    greetingCardWindowOpen = [] { return false; };
    dumpGreetingCardWindow = [] {};
    cardWithdrawn = [](const std::shared_ptr<OrderSummary> &, qsizetype) {};
    cardsCleared = [](const std::shared_ptr<OrderSummary> &) {};
}

} // namespace OrderEntryHooks
