/*
 * Sets up an empty main window that deletes itself when closed.
 */
#include "app/standins.h"

#include "app/core/programinfo.h"


namespace Standins {

MainStandin::MainStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ProgramInfo::name());
    resize(800, 600);
}

} // namespace Standins
