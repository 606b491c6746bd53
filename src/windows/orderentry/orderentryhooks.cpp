#include "windows/orderentry/orderentryhooks.h"

#include "windows/main/mainhooks.h"
#include "windows/orderentry/orderentry_standin.h"

namespace OrderEntryHooks {

namespace {
void pointSpecialInstructions(qint64 row) { MainHooks::updateSpecialInstructions(row); }
} // namespace

std::function<void(qint64)> showSpecialInstructions = pointSpecialInstructions;
std::function<void()> showPaymentWindow = OrderEntryStandins::showPaymentWindow;
std::function<void()> showDropShipWindow = OrderEntryStandins::showDropShipWindow;
std::function<void()> openGreetingCardWindow = OrderEntryStandins::openGreetingCardWindow;
std::function<bool()> greetingCardWindowOpen = OrderEntryStandins::greetingCardWindowOpen;
std::function<void()> dumpGreetingCardWindow = OrderEntryStandins::dumpGreetingCardWindow;

void resetToDefaults()
{
    showSpecialInstructions = pointSpecialInstructions;
    showPaymentWindow = OrderEntryStandins::showPaymentWindow;
    showDropShipWindow = OrderEntryStandins::showDropShipWindow;
    openGreetingCardWindow = OrderEntryStandins::openGreetingCardWindow;
    greetingCardWindowOpen = OrderEntryStandins::greetingCardWindowOpen;
    dumpGreetingCardWindow = OrderEntryStandins::dumpGreetingCardWindow;
}

} // namespace OrderEntryHooks
