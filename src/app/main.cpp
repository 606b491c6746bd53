// The program's entry point: the start-up of the program up to the event
// loop, in this order:
//   1. the application object (App, the QApplication) with the program's
//      name and version 3.8.5; SIGTERM and SIGINT quit as File > Quit does,
//      without its questions;
//   2. the rest of the start-up (app/bootstrap/bootstrap.h): the data
//      folder taken for this run, or the documents handed to the copy of
//      the program that has it (this start then ends with exit code 0); the
//      installation configuration, file types, menu bar and handlers, the
//      subsystems' hooks, notifications and the documents given;
//   3. the event loop, whose start runs App::Event_Open.
// A failure before the loop ends the start-up with a message on stderr and a
// non-zero exit code; no window opens. --help and --version are answered on
// stdout before any of it: they need no display, no configuration and no
// data folder.
#include "app/app.h"
#include "app/bootstrap/bootstrap.h"
#include "app/core/programinfo.h"
#include "app/menubars.h"

#include <cstdio>
#include <string_view>

namespace {

// --help or --version anywhere before a "--": the answer on stdout, and
// true; the program then ends without starting.
bool answeredOnTheTerminal(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return false;
        if (arg == "--version") {
            std::printf("%s\n", qPrintable(ProgramInfo::longVersion()));
            return true;
        }
        if (arg == "--help" || arg == "-h") {
            const QByteArray exe = ProgramInfo::executableName().toLocal8Bit();
            std::printf("Usage: %s [FILE...]\n"
                        "Prepare photo print orders and send them to the lab.\n"
                        "\n"
                        "FILE is a saved order (%s), an image or a folder of images to open.\n"
                        "Given several FILEs, only the last one that exists is opened.\n"
                        "\n"
                        "  -h, --help   show this help and exit\n"
                        "  --version    show the version and exit\n",
                        exe.constData(), qPrintable(ProgramInfo::savedOrderExtension()));
            return true;
        }
    }
    return false;
}

int startupFailed(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramInfo::executableName()), qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (answeredOnTheTerminal(argc, argv))
        return std::fflush(stdout) == 0 ? 0 : 1;
    App app(argc, argv);
    QCoreApplication::setApplicationName(ProgramInfo::name());
    QCoreApplication::setOrganizationName(QString());
    MenuHandlers::QuitOnSignals(&app);

    const Bootstrap::Outcome start = Bootstrap::Start(app, QCoreApplication::arguments().mid(1));
    if (start.handedOver)
        return 0;
    if (!start.error.isEmpty())
        return startupFailed(start.error);
    return app.exec();
}
