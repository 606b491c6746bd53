/*
 * Carries the application from its construction to its first window, then serves menu commands,
 * order saving, transcript display and printing. The constructor only connects things; Event_Open
 * does the real start from a timer, once an event loop turns. Transcript text goes into the shared
 * Transcript, comes back through its appended signal and ends in the first open log window. An
 * order is saved through a request to AppHooks::writeSavedOrder, whose result arrives in a
 * callback. The print methods and the page setup share one QPrinter, created on first use.
 */
#include "app/app.h"

#include "app/core/apphooks.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "app/dialogwindow.h"
#include "app/focusframestyle.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/printing.h"
#include "app/windowhooks.h"
#include "settings/plist.h"

#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSysInfo>
#include <QTextEdit>
#include <QTimer>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    FocusFrameStyle::install();
    // Transcript text may come from any thread; the transcript hands it out
    // on the GUI thread, in stored order, and the window is fed here.
    connect(::Transcript::instance(), &Transcript::appended, this, &App::transcriptAppended);
    // The window order ("the first open window of a kind") is followed from
    // the first window on.
    DialogWindow::windowOrder();
    // A property-list document whose debug flag is set shows each error it
    // records as a notice (from whatever thread recorded it).
    plist::setDebugReporter([](const QString &message) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), message);
    });
    // The framework's "application has started": once the event loop runs.
    m_startTimer = new QTimer(this);
    // A repeating timer with a zero interval would fire on each pass of the event loop and run the
    // start again and again.
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &App::Event_Open);
    // Nothing fires inside the constructor, even at zero: the caller has time to register menu
    // handlers and hooks, or to call WithdrawStart.
    m_startTimer->start(0);
}

// Has an effect only until the timer has fired. The nested event loop of a dialog would fire it
// too, so the call must come before any such exec.
void App::WithdrawStart() { m_startTimer->stop(); }

// Defined here because the unique_ptr in pageSetup needs the complete QPrinter type to delete it;
// the header only declares that class.
App::~App() = default;

App *App::instance() { return qobject_cast<App *>(QCoreApplication::instance()); }

void App::Event_Open()
{
    QString error;
    // A failure is reported but does not end the start: the preferences are still read and the
    // splash screen still opens.
    if (!GlobalMethods::CheckPrefsFolders(&error))
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kFoldersNotMade().arg(error));
    ReadPreferences();
    applyMenuCaptions();

    ::Transcript::instance()->clear();
    ::Transcript::instance()->append(QStringLiteral("%1 Version %2 (%3)\n")
                                         .arg(GetMyPlatformName(), ProgramInfo::version(),
                                              QSysInfo::prettyProductName()));

    WindowHooks::showSplashScreen();
}

QString App::AboutItemCaption() { return kAboutLumbrel() + GetMyPlatformName(); }

QString App::HelpItemCaption() { return GetMyPlatformName() + QLatin1Char(' ') + kHelp(); }

void App::applyMenuCaptions()
{
    // Each item is looked up and checked on its own, so a null action leaves the other caption
    // unaffected.
    if (QAction *about = AppleAboutLumbrel())
        about->setText(AboutItemCaption());
    if (QAction *help = InstructionManual())
        help->setText(HelpItemCaption());
}

bool App::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        // Takes the same way as a document from the command line. Returning true marks the event
        // as handled, so QApplication does not see it.
        Event_OpenDocument(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

// ---- menu handlers ---------------------------------------------------------

bool App::_PrefsLink_Action()
{
    GlobalMethods::ShowPrefs();
    return false;
}

bool App::_InstructionManual_Action()
{
    GlobalMethods::ShowInstructions();
    return false;
}

QString App::SavedOrderFileName() const
{
    // The company comes from the lab's configuration; a separator in it must
    // not move the suggestion into another folder.
    return GlobalMethods::CompanyFileName(Prefs::value(PrefKeys::Company), QStringLiteral("FTP Order"))
           + ProgramInfo::savedOrderExtension();
}

bool App::_FileSaveOrder_Action()
{
    // The empty callback is allowed: the menu has nothing to continue with, and SaveOrder tests
    // done before calling it.
    SaveOrder({});
    return false;
}

void App::SaveOrder(std::function<void(bool saved)> done)
{
    // Holds done by reference, which is enough because the helper is used only before SaveOrder
    // returns. The callback given to the writer can run later and therefore copies done.
    const auto notSaved = [&done] {
        if (done)
            done(false);
    };
    // An order whose images are still being listed or read is not whole:
    // it is not saved until the main window is done.
    if (WindowHooks::mainWindowBusy())
        return notSaved();
    QFileDialog dialog(nullptr, kSaveOrderTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::LookIn, kSaveOrderPrompt());
    const QString extension = ProgramInfo::savedOrderExtension();
    // With the extension ".vedErera" the filter reads "Lumbrel order (*.vedErera)".
    dialog.setNameFilter(kSavedOrderType() + QStringLiteral(" (*") + extension + QLatin1Char(')'));
    // mid(1) drops the leading point, so ".vedErera" becomes "vedErera". The dialog adds it when
    // the customer types a name without an extension.
    dialog.setDefaultSuffix(extension.mid(1));
    dialog.selectFile(SavedOrderFileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return notSaved();
    // The dialog's exec runs its own event loop, so the answer of the first check may be out of
    // date by now.
    if (WindowHooks::mainWindowBusy()) {
        // A listing began while the dialog was open.
        GlobalMethods::SendNotification(
            GlobalMethods::kGrowlError(),
            kOrderNotSaved().arg(QFileInfo(dialog.selectedFiles().constFirst()).fileName(), kOrderStillFilling()));
        return notSaved();
    }

    AppHooks::SavedOrderRequest request;
    request.globalOrder = GlobalOrder;
    request.globalInstructions = GlobalInstructions;
    request.file = dialog.selectedFiles().constFirst();
    // The name ends in a tick that is not repeated within a run, so saving the same order twice
    // gives two different folder names.
    request.uploadFolder = CreateTargetDirectory();
    const QString shownName = QFileInfo(request.file).fileName();
    // The callback owns copies of shownName and done because the writer may finish after this
    // method has returned. With the default hook it runs at once, inside this call, with ok false.
    AppHooks::writeSavedOrder(request, [shownName, done](bool ok, const QString &reason) {
        if (ok)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kOrderSaved().arg(shownName));
        else
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                            kOrderNotSaved().arg(shownName, reason));
        if (done)
            done(ok);
    });
}

bool App::_PriceViewer_Action()
{
    const QList<QWidget *> open = GlobalMethods::OpenWindowsOf<PriceWindowKind>();
    // An open price window is reused; a new one is created only when the list is empty, so
    // repeating the command does not pile up windows.
    GlobalMethods::BringToFront(open.isEmpty() ? WindowHooks::newPriceWindow() : open.constFirst());
    return false;
}

bool App::_AppleAboutLumbrel_Action()
{
    GlobalMethods::ShowAboutWindow();
    return false;
}

void App::AddMenuHandlers()
{
    // The handlers keep this, so they may be called only while this App exists.
    MenuHandlers::AddMenuHandler(QStringLiteral("PrefsLink"), [this] { return _PrefsLink_Action(); });
    MenuHandlers::AddMenuHandler(QStringLiteral("InstructionManual"),
                                 [this] { return _InstructionManual_Action(); });
    MenuHandlers::AddMenuHandler(QStringLiteral("FileSaveOrder"), [this] { return _FileSaveOrder_Action(); });
    MenuHandlers::AddMenuHandler(QStringLiteral("PriceViewer"), [this] { return _PriceViewer_Action(); });
    MenuHandlers::AddMenuHandler(QStringLiteral("AppleAboutLumbrel"),
                                 [this] { return _AppleAboutLumbrel_Action(); });
}

// ---- transcript --------------------------------------------------------------

void App::DoLogLiveUpdate(const QString &text) { ::Transcript::instance()->append(text); }

void App::transcriptAppended(const QString &text)
{
    const QList<QWidget *> logs = GlobalMethods::OpenWindowsOf<ServerLogKind>();
    // With no log window open nothing is shown, but the text is still stored in the transcript.
    // The cast goes from QWidget to ServerLogKind and is used unchecked, relying on OpenWindowsOf
    // to list only windows of that kind.
    if (!logs.isEmpty())
        dynamic_cast<ServerLogKind *>(logs.constFirst())->AddToCurrentMessage(text);
}

// ---- popups --------------------------------------------------------------------

void App::PopulatePopupMenu(const QString &name, QComboBox *popup)
{
    // An empty popup gives -1, and setting -1 again leaves it without a choice. With row 2
    // selected, 2 is still the same row afterwards, since the new rows go to the end.
    const int selected = popup->currentIndex();
    popup->addItems(PopupMenuItems(name));
    // Adding to an empty popup would select its first row.
    popup->setCurrentIndex(selected);
}

// ---- printing ------------------------------------------------------------------

void App::CheckForPageSetup()
{
    // An existing printer is kept, so the settings from one dialog are the starting point of the
    // next.
    if (!pageSetup)
        pageSetup = std::make_unique<QPrinter>(QPrinter::HighResolution);
}

void App::DoPageSetup()
{
    // Must come first: the dialog works on the raw pointer, which is null until the printer
    // exists.
    CheckForPageSetup();
    QPageSetupDialog dialog(pageSetup.get());
    dialog.exec();
}

void App::DoPrinting(const QString &text)
{
    CheckForPageSetup();
    QPrintDialog dialog(pageSetup.get());
    // The dialog writes the chosen settings into pageSetup itself, so the printing below needs no
    // other input than the text.
    if (dialog.exec() != QDialog::Accepted)
        return;
    Printing::PrintText(pageSetup.get(), text);
}

// Only the plain text is passed on; fonts, colours and pictures in the area are not printed.
void App::DoPrinting(QTextEdit *area) { DoPrinting(area->toPlainText()); }

void App::DoPrinting(QPlainTextEdit *area) { DoPrinting(area->toPlainText()); }
