/*
 * Defines the hook as an empty lambda, so calling it unset does not throw.
 */
#include "windows/profile/profilehooks.h"

namespace ProfileHooks {

std::function<void()> updatePayButton = [] {};

void resetToDefaults() { updatePayButton = [] {}; }

} // namespace ProfileHooks
