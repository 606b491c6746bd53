/*
 * Binds the question hook to a function that runs the dialog on the stack and returns once exec()
 * has ended.
 */
#include "windows/instructions/instructionshooks.h"

#include "windows/instructions/globalorderdeletioncheck.h"

namespace InstructionsHooks {

namespace {

void askModally(SpecialInstructions *asking)
{
    GlobalOrderDeletionCheck question(asking);
    question.exec();
}

} // namespace

std::function<void(SpecialInstructions *)> askGlobalOrderDeletion = askModally;

void resetToDefaults() { askGlobalOrderDeletion = askModally; }

} // namespace InstructionsHooks
