// The program's entry point: the start-up of the program up to the event
// loop, in this order:
//   1. the application object (App, the QApplication) with the program's
//      name and version 3.8.5; SIGTERM and SIGINT end the event loop cleanly;
//   2. the installation configuration (the cipher key comes only from it);
//   3. the file types of the main window;
//   4. the version data and the main menu bar (MenuBar1);
//   5. the five application-level menu handlers, bound by item name;
//   6. the hooks of the later subsystems (order model, main window, splash
//      screen), and
//      notifications opened as windows on the GUI thread;
//   7. the event loop, whose start runs App::Event_Open.
// A failure before the loop ends the start-up with a message on stderr and a
// non-zero exit code; no window opens.
#include "app/app.h"
#include "app/core/installconfig.h"
#include "app/core/programinfo.h"
#include "app/dialogwindow.h"
#include "app/menubars.h"
#include "labdata/splashscreen.h"
#include "order/orderhooks.h"
#include "upload/window/uploadwindow.h"
#include "windows/instructions/specialinstructions.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainwindow.h"
#include "windows/prefs/prefswindow.h"
#include "windows/profile/profiler.h"
#include "windows/update/updatealertwindow.h"
#include "windows/aux/auxwindows.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/payment/creditcardwindow.h"
#include "windows/greetingcard/greetingcardwindow.h"
#include "windows/resume/backburner.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the event loop cleanly (a desktop session's logout,
// or Ctrl-C in a terminal), so the normal quit path runs.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[0], &c, 1);
}

void installQuitOnSignal(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[1], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

int startupFailed(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramInfo::executableName()), qPrintable(message));
    return 2;
}

// The program's file types (MyFileTypes, imageFileTypes, macImageFileTypes,
// in this order); built once.
void _InitFileTypes() { FileTypes::InitializeAll(); }

// The application object's version data and its menu bar. Linux has no
// application-wide menu bar: the bar's shared actions exist from here on,
// and each window builds its own QMenuBar from them.
void _NewAppInstance(App &)
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version());
    MenuBar1::instance();
}

void _ApplicationAddMenuHandlers(App &app) { app.AddMenuHandlers(); }

// What the application core reaches of the subsystems above it, through
// the hooks they register: the order model, the main window (which the
// splash screen hands over to) and the splash screen that the application
// object opens.
void _ConnectSubsystems()
{
    OrderModel::RegisterAppHooks();
    Main::RegisterHooks();
    MainContainer::RegisterHooks();
    CreditCardWindow::RegisterHooks();
    GreetingCardWindow::RegisterHooks();
    BackBurner::RegisterHooks();
    splashscreen::RegisterHooks();
    PrefsWindow::RegisterHooks();
    UpdateAlertWindow::RegisterHooks();
    UploadWindow::RegisterHooks();
    SpecialInstructions::RegisterHooks();
    AuxWindows::RegisterHooks();
    Profiler::RegisterHooks();
}

} // namespace

int main(int argc, char **argv)
{
    App app(argc, argv);
    QCoreApplication::setApplicationName(ProgramInfo::name());
    QCoreApplication::setOrganizationName(QString());
    installQuitOnSignal(app);

    InstallConfig config;
    QString error;
    if (!InstallConfig::load(InstallConfig::locate(), &config, &error))
        return startupFailed(error);
    InstallConfig::set(config);

    try {
        _InitFileTypes();
        _NewAppInstance(app);
        _ApplicationAddMenuHandlers(app);
        _ConnectSubsystems();
        DialogWindow::connectNotifications();
        app.OpenDocuments(QCoreApplication::arguments().mid(1));
    } catch (const std::exception &e) {
        return startupFailed(QStringLiteral("The program could not start: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return startupFailed(QStringLiteral("The program could not start because of an unknown error."));
    }

    return app.exec();
}
