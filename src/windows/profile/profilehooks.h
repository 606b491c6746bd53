// What the profile window needs of the order-entry panel beyond
// MainContainerKind (windows/main/maincontainerkind.h, which carries the
// ready-to-send check) and PaymentHooks::updatePayCaption: the panel sets
// these at start-up.
//
// GUI thread only.
#pragma once

#include <functional>

namespace ProfileHooks {

// Refreshes the panel's payment button (MainContainer::UpdatePayButton):
// an accepted profile may have given or taken the lab account number, which
// settles the payment. Default: nothing.
extern std::function<void()> updatePayButton;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace ProfileHooks
