// The program's entry point.
#include "app/core/installconfig.h"
#include "app/core/programinfo.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(ProgramInfo::name());
    installQuitOnSignal(app);

    InstallConfig config;
    QString error;
    if (!InstallConfig::load(InstallConfig::locate(), &config, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramInfo::executableName()), qPrintable(error));
        return 2;
    }
    InstallConfig::set(config);

    QMainWindow window;
    window.setWindowTitle(ProgramInfo::name());
    window.resize(800, 600);
    window.show();
    return app.exec();
}
