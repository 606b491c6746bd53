/*
 * Starts the callback as an empty function, so calling it unset does nothing instead of throwing
 * std::bad_function_call.
 */
#include "windows/payment/paymenthooks.h"

namespace PaymentHooks {

std::function<void()> updatePayCaption = [] {};

void resetToDefaults() { updatePayCaption = [] {}; }

} // namespace PaymentHooks
