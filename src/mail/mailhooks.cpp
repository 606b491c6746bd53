#include "mail/mailhooks.h"

namespace Mail {

void RegisterHooks()
{
    // Sets the upload window's mail hook (the hand-off of a finished
    // upload's confirmation to an idsSMTPSocket) once the upload subsystem
    // offers it; nothing to register before that.
}

} // namespace Mail
