// The application object: the program's QApplication, which also holds the
// run-wide state (AppState) and carries the start-up sequence, the
// application-level menu handlers and the services that windows call
// (transcript, popups from the price list, printing and page setup).
//
// The bootstrap creates exactly one App, registers its menu handlers
// (AddMenuHandlers) and hands it the documents given on the command line
// (OpenDocuments); the start-up sequence (Event_Open) runs as soon as the
// event loop has begun. Every part of the program reaches the object as
// App::instance().
//
// GUI thread only, except DoLogLiveUpdate.
#pragma once

#include "app/core/appstate.h"

#include <QApplication>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QPlainTextEdit;
class QPrinter;
class QTextEdit;
class QTimer;
class QWidget;

class App : public QApplication, public AppState {
    Q_OBJECT
public:
    App(int &argc, char **argv);
    ~App() override;

    // The running application object; nullptr when there is none (or the
    // QApplication is not an App).
    static App *instance();

    // Paper and printer settings of the run; null until first needed
    // (CheckForPageSetup). Used by every print of the run.
    std::unique_ptr<QPrinter> pageSetup;
    // The open large-preview windows, at most one per image, kept
    // index-aligned with the order lines by the main window.
    QList<QPointer<QWidget>> myInspector;

    // The start-up sequence, in this order: the program's folder and "Temp"
    // (owner only), the preferences (first-run defaults, damaged file set
    // aside), the captions of the About and Help items, the transcript's
    // first line, the splash screen (WindowHooks::showSplashScreen), which
    // carries start-up on. Returns without waiting for the splash screen.
    void Event_Open();
    // This run does not start after all (another copy of the program has
    // the data folder): Event_Open does not run, whatever event loop turns.
    void WithdrawStart();

    // The five application-level menu handlers; each answers false.
    bool _PrefsLink_Action();
    bool _InstructionManual_Action();
    // Asks where to save the current order and hands a copy of the order
    // (the order-wide texts now, the order lines as the order model copies
    // them) to the order writer; the customer is told by a notification
    // whether the file was written.
    bool _FileSaveOrder_Action();
    // The same, then done(true) once the file is written, done(false) when
    // the customer cancelled the dialog or the write failed.
    void SaveOrder(std::function<void(bool saved)> done);
    bool _PriceViewer_Action();
    bool _AppleAboutLumbrel_Action();
    // Registers the five handlers under their item names ("PrefsLink",
    // "InstructionManual", "FileSaveOrder", "PriceViewer",
    // "AppleAboutLumbrel") with the menu bars (MenuHandlers::AddMenuHandler).
    void AddMenuHandlers();

    // The captions that start-up gives the About and Help items.
    static QString AboutItemCaption(); // kAboutLumbrel + name: "About Tessary Lumbrel Client"
    static QString HelpItemCaption();  // name + " " + kHelp: "Tessary Lumbrel Client Help"
    // The suggested file name of a saved order: the lab's company, " FTP Order ",
    // the date yyyy-MM-dd, ".vedErera".
    QString SavedOrderFileName() const;

    // Appends text to the transcript (line endings made "\n", credentials
    // masked; see app/core/transcript.h) and hands it to the first open
    // transcript window (ServerLogKind) on the GUI thread. Any thread.
    void DoLogLiveUpdate(const QString &text);

    // Appends the price list's rows for the element name to the popup
    // (AppState::PopupMenuItems); rows already there stay, none is selected.
    void PopulatePopupMenu(const QString &name, QComboBox *popup);

    // Creates pageSetup with the printer's defaults when there is none.
    void CheckForPageSetup();
    // The page-setup dialog for pageSetup; whatever it leaves is kept.
    void DoPageSetup();
    // The print dialog for pageSetup, then the whole text printed
    // (Printing::PrintText); cancelling prints nothing.
    void DoPrinting(const QString &text);
    void DoPrinting(QTextEdit *area);
    void DoPrinting(QPlainTextEdit *area);

    // The save dialog's prompt and title.
    K_TEXT(App, kSaveOrderPrompt, "Choose save location")
    K_TEXT(App, kSaveOrderTitle, "Save This Order For Later Use")
    K_TEXT(App, kSavedOrderType, "Lumbrel order")
    K_TEXT(App, kOrderSaved, "The order was saved as \"%1\".")
    K_TEXT(App, kOrderNotSaved, "The order could not be saved as \"%1\": %2")
    K_TEXT(App, kOrderStillFilling,
           "images are still being added to the order. Save it again once they are all listed.")
    K_TEXT(App, kFoldersNotMade, "%1 Your orders and settings cannot be kept.")

protected:
    bool event(QEvent *event) override;

private:
    QTimer *m_startTimer = nullptr;
    void transcriptAppended(const QString &text);
    void applyMenuCaptions();
};
