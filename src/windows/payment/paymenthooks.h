// What the payment window needs of the order-entry panel beyond
// MainContainerKind (windows/main/maincontainerkind.h), which carries the
// ready-to-send check: the panel sets these at start-up.
//
// GUI thread only.
#pragma once

#include <functional>

namespace PaymentHooks {

// Refreshes the panel's saved-payment notice (MainContainer::UpdatePayCaption),
// called after every confirmed payment choice. Default: nothing.
extern std::function<void()> updatePayCaption;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace PaymentHooks
