#include "windows/orderentry/orderentryhooks.h"

#include "windows/main/mainhooks.h"
#include "windows/orderentry/orderentry_standin.h"

namespace OrderEntryHooks {

namespace {
void pointSpecialInstructions(qint64 row) { MainHooks::updateSpecialInstructions(row); }
void noCardWindow() {}
bool noCardWindowOpen() { return false; }
} // namespace

std::function<void(qint64)> showSpecialInstructions = pointSpecialInstructions;
std::function<void()> showPaymentWindow = OrderEntryStandins::showPaymentWindow;
std::function<void()> showDropShipWindow = OrderEntryStandins::showDropShipWindow;
std::function<void()> openGreetingCardWindow = noCardWindow;
std::function<bool()> greetingCardWindowOpen = noCardWindowOpen;
std::function<void()> dumpGreetingCardWindow = noCardWindow;

void resetToDefaults()
{
    showSpecialInstructions = pointSpecialInstructions;
    showPaymentWindow = OrderEntryStandins::showPaymentWindow;
    showDropShipWindow = OrderEntryStandins::showDropShipWindow;
    openGreetingCardWindow = noCardWindow;
    greetingCardWindowOpen = noCardWindowOpen;
    dumpGreetingCardWindow = noCardWindow;
}

} // namespace OrderEntryHooks
