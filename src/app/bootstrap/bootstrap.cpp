#include "app/bootstrap/bootstrap.h"

#include "app/app.h"
#include "app/core/installconfig.h"
#include "app/core/notificationtexts.h"
#include "app/core/programinstance.h"
#include "app/dialogwindow.h"
#include "app/menubars.h"
#include "app/onscreen.h"
#include "app/core/programinfo.h"
#include "labdata/splashscreen.h"
#include "labdata/startdocument.h"
#include "order/orderhooks.h"
#include "windows/upload/uploadwindow.h"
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

#include <QCoreApplication>

#include <exception>

namespace {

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
    OnScreen::KeepWindowsOnScreen();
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

// The data folder for this run, before anything reads or changes what it
// holds; or the documents handed to the copy that has it. Documents that
// later starts hand over open as the start's own.
Bootstrap::Outcome _TakeDataFolder(App &app, const QStringList &documents)
{
    const ProgramInstance::Outcome taken = ProgramInstance::Take(documents, &app);
    switch (taken.start) {
    case ProgramInstance::Start::First:
        QObject::connect(ProgramInstance::current(), &ProgramInstance::documentsHandedOver, &app,
                         &StartDocument::HandedOver);
        return {};
    case ProgramInstance::Start::HandedOver:
        return {true, {}};
    case ProgramInstance::Start::AlreadyRunning: {
        // Said where the customer looks, not only on a terminal: a notice
        // that closes by itself (exec deletes it); nothing else runs.
        app.WithdrawStart();
        (new DialogWindow(GlobalMethods::kGrowlError(), taken.message))->exec();
        return {false, taken.message};
    }
    }
    return {};
}

} // namespace

namespace Bootstrap {

Outcome Start(App &app, const QStringList &documents)
{
    // An installation that cannot run ends before the data folder is touched.
    InstallConfig config;
    QString error;
    if (!InstallConfig::load(InstallConfig::locate(), &config, &error))
        return {false, error};
    InstallConfig::set(config);

    const Outcome folder = _TakeDataFolder(app, documents);
    if (!folder.run())
        return folder;

    try {
        _InitFileTypes();
        _NewAppInstance(app);
        _ApplicationAddMenuHandlers(app);
        _ConnectSubsystems();
        DialogWindow::connectNotifications();
        app.OpenDocuments(documents);
    } catch (const std::exception &e) {
        return {false, QStringLiteral("The program could not start: %1").arg(QString::fromLocal8Bit(e.what()))};
    } catch (...) {
        return {false, QStringLiteral("The program could not start because of an unknown error.")};
    }
    return {};
}

} // namespace Bootstrap
