// Registers what the lower subsystems ask of the confirmation mail. Called
// once at start-up on the GUI thread, before the first window opens.
#pragma once

namespace Mail {

void RegisterHooks();

} // namespace Mail
