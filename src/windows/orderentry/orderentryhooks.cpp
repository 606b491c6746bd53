#include "windows/orderentry/orderentryhooks.h"

#include "windows/orderentry/orderentry_standin.h"

namespace OrderEntryHooks {

std::function<void(qint64)> showSpecialInstructions = [](qint64) {};
std::function<void()> showPaymentWindow = [] {};
std::function<void()> showDropShipWindow = [] {};
std::function<void()> openGreetingCardWindow = OrderEntryStandins::openGreetingCardWindow;
std::function<bool()> greetingCardWindowOpen = OrderEntryStandins::greetingCardWindowOpen;
std::function<void()> dumpGreetingCardWindow = OrderEntryStandins::dumpGreetingCardWindow;

void resetToDefaults()
{
    showSpecialInstructions = [](qint64) {};
    showPaymentWindow = [] {};
    showDropShipWindow = [] {};
    openGreetingCardWindow = OrderEntryStandins::openGreetingCardWindow;
    greetingCardWindowOpen = OrderEntryStandins::greetingCardWindowOpen;
    dumpGreetingCardWindow = OrderEntryStandins::dumpGreetingCardWindow;
}

} // namespace OrderEntryHooks
