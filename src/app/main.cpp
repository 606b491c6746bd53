// The program's entry point: the start-up of the program up to the event
// loop, in this order:
//   1. the application object (App, the QApplication) with the program's
//      name and version 3.8.5; SIGTERM and SIGINT quit as File > Quit does,
//      without its questions;
//   2. the rest of the start-up (app/bootstrap/bootstrap.h): the
//      installation configuration, file types, menu bar and handlers, the
//      subsystems' hooks, notifications and the documents given;
//   3. the event loop, whose start runs App::Event_Open.
// A failure before the loop ends the start-up with a message on stderr and a
// non-zero exit code; no window opens.
#include "app/app.h"
#include "app/bootstrap/bootstrap.h"
#include "app/core/programinfo.h"
#include "app/menubars.h"

#include <cstdio>

namespace {

int startupFailed(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramInfo::executableName()), qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    App app(argc, argv);
    QCoreApplication::setApplicationName(ProgramInfo::name());
    QCoreApplication::setOrganizationName(QString());
    MenuHandlers::QuitOnSignals(&app);

    const QString error = Bootstrap::Start(app, QCoreApplication::arguments().mid(1));
    if (!error.isEmpty())
        return startupFailed(error);
    return app.exec();
}
