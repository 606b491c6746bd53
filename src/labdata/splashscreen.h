// The start-up splash screen: the first window of every run, which carries
// the start-up of the lab's data and then hands over to the first window.
//
//  1. When it opens it checks the network. Usable: it runs the server
//     configuration and version check (versionSocket) and polls it every
//     200 ms (socketTimer); a later version opens one new-version window.
//     Not usable: the configuration is skipped for this run. A failed check
//     is told once the price step is decided, and not at all when the price
//     list's server, the same one, gave no answer either: the customer
//     hears once that the lab cannot be reached, and once that the stored
//     settings and prices serve (one message box: why, then the decision).
//  2. Once the check has finished (or was skipped), MainTimer runs every
//     100 ms. Its first tick loads the stored price list into
//     CalculateOrder::xmlstring(), checks the network again and either
//     fetches the current list (Initialize, GetXMLFile) or, offline or
//     without a price-list address, makes the offline decision
//     (OfflineTest): continue with the stored list, or quit.
//  3. Once the price step has finished (success) and no customer profile
//     window is open, it hands a start document to the main window and
//     closes; closing shows the main window when the preferences hold a
//     customer profile, else the customer profile window.
//
// No step blocks the GUI thread: the network check and the requests run
// asynchronously and the timers only look at their results. Every path of
// the price step ends in success or in the quit, so the splash never stays
// on screen for ever. The windows it hands over to, the message boxes and
// the quit are hooks (labdata/startuphooks.h).
#pragma once

#include "app/core/localized.h"
#include "labdata/configfetch.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class VersionReporter;

class splashscreen : public QWidget {
    Q_OBJECT
public:
    explicit splashscreen(QWidget *parent = nullptr);
    ~splashscreen() override;

    // The last step of the application's start: creates the splash screen
    // (deleted when it closes) and shows it, not modal.
    static splashscreen *Open();
    // Registers Open() as the application's splash screen
    // (WindowHooks::showSplashScreen). Called once by the bootstrap.
    static void RegisterHooks();

    // Controls
    QLabel *StaticText1() const { return m_status; }
    QTimer *MainTimer() const { return m_mainTimer; }
    VersionReporter *VersionReporter1() const { return m_version; }
    // Null once the check was handed to the new-version window.
    ConfigFetch *versionSocket() const { return m_versionSocket; }
    QTimer *socketTimer() const { return m_socketTimer; }

    // The price step has finished; the hand-over waits for it.
    bool success = false;

    // Shows kGettingPrices in the status line and starts GetXMLFile.
    void Initialize();
    // Fetches the current price list and, when it answers, checks it,
    // compares it with the held one, writes the cache and replaces the held
    // list, with the messages and the notice; ends in success or the quit.
    void GetXMLFile();
    // The offline decision: with a held list the customer is told that work
    // goes on with it (true; the main window then says that the prices are
    // those of the last start, LabContact); without one that the program
    // must quit, the quit is asked for and MainTimer stops (false). why, the
    // message of the price list's failure, goes before the decision in the
    // same message box.
    bool OfflineTest(const QString &why = QString());

    // What happened (tests and the hand-over).
    bool handedOver() const { return m_handingOver; }
    bool quitting() const { return m_quitting; }
    int newVersionWindowsOpened() const { return m_newVersionWindows; }

    K_TEXT(splashscreen, kIntro1, "Contacting ")
    K_TEXT(splashscreen, kIntro2, " Server...")
    K_TEXT(splashscreen, kGettingPrices, "Obtaining price and service info...")
    K_TEXT(splashscreen, kPricingUpdateFound, "Pricing and offered services have been updated from the ")
    K_TEXT(splashscreen, kPriceListNotStored,
           "The price list cannot be stored for offline use, because the lab's name for it (\"%1\") is not a plain file name.")

    // The two message-box texts of the price step; the detail (the server
    // and the reason) follows as a paragraph of its own.
    static QString noAnswerMessage(const QString &company, const QString &detail = QString());
    static QString notParsedMessage(const QString &company, const QString &detail = QString());
    // %1 the list's name, %2 the server, %3 the reason
    K_TEXT(splashscreen, kPriceListNotUsable, "The price list \"%1\" from %2 cannot be used: %3.")

signals:
    // The price step has finished (success became true).
    void priceStepFinished();
    // The splash has closed and shown the next window.
    void handOverDone();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void MainTimer_Action();
    void socketTimer_Action();

private:
    void Layout();
    void CreateControls();
    // Centred on the screen it opens on, before it first shows.
    void centreOnScreen();
    void StaticText1_Open();
    void showStatus(const QString &text);
    void Event_Open();
    void Event_Close();
    // The stored price list, read on a worker and held; then the price
    // step goes on (then, on the GUI thread).
    void loadStoredPriceList(std::function<void()> then);
    void startPriceStep();
    void priceListArrived(const WebAnswer &answer);
    // The fetched list written to the cache on a worker (nothing when
    // there is no cache file); then gets the failure's sentence, empty when
    // it was stored.
    void storePriceList(const QString &list, const QString &cache, std::function<void(const QString &error)> then);
    void finishPriceStep();
    // The configuration's failure, held since its check ended, told once
    // the price step knows whether its own message says the same.
    void tellConfigFailure();

    QLabel *m_status = nullptr;
    QTimer *m_mainTimer = nullptr;
    VersionReporter *m_version = nullptr;
    QPointer<ConfigFetch> m_versionSocket;
    QTimer *m_socketTimer = nullptr;

    bool LoggingIn = true;
    bool m_opened = false;
    bool m_handingOver = false;
    bool m_quitting = false;
    int m_newVersionWindows = 0;
    struct ConfigFailure {
        QString notice, server;
        bool unanswered = false;
    } m_configFailure;
};
