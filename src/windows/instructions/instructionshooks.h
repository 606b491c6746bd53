// What the special-instructions window asks through hooks, so that tests
// answer without a dialog ever blocking.
//
// GUI thread only.
#pragma once

#include <functional>

class SpecialInstructions;

namespace InstructionsHooks {

// The question whether a deleted service of the order for all images goes
// for the image shown only, for all images, or not at all
// (GlobalOrderDeletionCheck, modal). It leaves the answer in the asking
// window's OrderedGlobally and cancelled; closing it without an answer
// cancels.
extern std::function<void(SpecialInstructions *asking)> askGlobalOrderDeletion;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace InstructionsHooks
