/*
 * Shows the start-up picture and takes the program from launch to its first working window.
 * Showing the window checks the network, runs the configuration fetch if it is usable, and then
 * starts the main timer, whose ticks load the stored price list, begin the price step and wait for
 * its end. The price step fetches, checks and stores a newer list, or decides whether to go on
 * with the stored one. Either it sets success, after which a tick closes the window and
 * Event_Close opens the next one, or the program quits. File work runs on worker threads, while
 * preferences, messages and the held list are handled on the GUI thread.
 */
#include "labdata/splashscreen.h"

#include "app/onscreen.h"
#include "app/core/appstate.h"
#include "app/form.h"
#include "app/formfont.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/labels.h"
#include "app/pictures.h"
#include "app/windowhooks.h"
#include "labdata/configfetch.h"
#include "labdata/labcontact.h"
#include "labdata/pricecache.h"
#include "labdata/startdocument.h"
#include "labdata/startuphooks.h"
#include "labdata/webrequest.h"
#include "order/calculateorder.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QCursor>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSplash, "lumbrel.labdata.splash")

namespace {

QString company() { return Prefs::value(PrefKeys::Company); }

// "host" of a server named "host:port".
QString hostOf(const QString &server)
{
    // "host:443" gives "host" and "[::1]:443" gives "[::1]". A bare "[::1]" ends with a bracket,
    // so its last colon belongs to the address and the text is returned whole.
    const qsizetype colon = server.lastIndexOf(u':');
    return colon > 0 && !server.endsWith(u']') ? server.left(colon) : server;
}

} // namespace

splashscreen::splashscreen(QWidget *parent) : QWidget(parent)
{
    Layout();
    CreateControls();
}

splashscreen::~splashscreen() = default;

// The window deletes itself when it closes, so the returned pointer is good only until then.
splashscreen *splashscreen::Open()
{
    auto *window = new splashscreen;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void splashscreen::RegisterHooks()
{
    WindowHooks::showSplashScreen = [] { Open(); };
}

void splashscreen::Layout()
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Untitled"));
    setFixedSize(450, 300);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

void splashscreen::CreateControls()
{
    // The window is its picture: a status line longer than its room wraps
    // upward across the picture (see showStatus), never widening the window.
    m_status = new WrapAnywhereLabel(this);
    m_status->setObjectName(QStringLiteral("StaticText1"));
    m_status->setFont(FormFont::system(10));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::NoTextInteraction);
    m_status->setAttribute(Qt::WA_TranslucentBackground);
    // Needs the label made above, because it sets both its text and its place.
    StaticText1_Open();

    // Both timers are created stopped. Event_Open decides which one starts first.
    m_mainTimer = new QTimer(this);
    m_mainTimer->setObjectName(QStringLiteral("MainTimer"));
    m_mainTimer->setInterval(100);
    connect(m_mainTimer, &QTimer::timeout, this, &splashscreen::MainTimer_Action);

    m_version = new VersionReporter(this);
    m_version->setObjectName(QStringLiteral("VersionReporter1"));
    m_version->setFont(FormFont::system(9));
    m_version->setGeometry(5, 281, 26, 20);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    m_versionSocket = new ConfigFetch(this);
    m_versionSocket->setObjectName(QStringLiteral("versionSocket"));
    // Its failure is told with the price step's outcome (configFailure).
    m_versionSocket->holdsNotice = true;

    m_socketTimer = new QTimer(this);
    m_socketTimer->setObjectName(QStringLiteral("socketTimer"));
    m_socketTimer->setInterval(200);
    connect(m_socketTimer, &QTimer::timeout, this, &splashscreen::socketTimer_Action);
    Form::fit(this);
}

void splashscreen::StaticText1_Open()
{
    showStatus(kIntro1() + company() + kIntro2());
    m_status->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); background: transparent;"));
}

void splashscreen::showStatus(const QString &text)
{
    // One line of 346 x 20 ending at the window's bottom edge, centred
    // across it; the lines of a longer text stack upward from there.
    constexpr int kLeft = 51, kWidth = 346, kLineHeight = 20, kBottom = 300;
    m_status->setText(text);
    // A text that needs 48 pixels is placed with its top at 252. One that needs 15 still gets the
    // full line height of 20 and starts at 280.
    const int height = std::max(kLineHeight, m_status->heightForWidth(kWidth));
    Form::place(m_status, QRect(kLeft, kBottom - height, kWidth, height));
}

void splashscreen::paintEvent(QPaintEvent *)
{
    // Without a picture the white background set in Layout remains.
    const Pictures::Picture *backdrop = Pictures::SplashScreen1();
    if (!backdrop || backdrop->isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop->pixmap(devicePixelRatioF()));
}

void splashscreen::centreOnScreen()
{
    // The screen the customer works on (the pointer's), else the window's own.
    QScreen *target = QGuiApplication::screenAt(QCursor::pos());
    if (!target)
        target = screen();
    if (!target)
        return;
    const QRect area = target->availableGeometry();
    OnScreen::Place(this, area.center(), Qt::AlignCenter);
}

// Placed before the base class handles the event, so the window is positioned before start-up
// begins. m_opened limits both the placing and Event_Open to the first showing, so a window hidden
// and shown again does not start a second run.
void splashscreen::showEvent(QShowEvent *event)
{
    if (!m_opened)
        centreOnScreen();
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

// With no usable network the configuration fetch is skipped and the main timer starts directly. No
// configuration failure is recorded then, so none is told later.
void splashscreen::Event_Open()
{
    StartupHooks::checkNetwork(this, [this](bool usable) {
        if (usable) {
            m_versionSocket->Run();
            m_socketTimer->start();
        } else {
            m_mainTimer->start();
        }
    });
}

void splashscreen::socketTimer_Action()
{
    // Run() was called before this timer was started, so a fetch that is not running here has
    // finished. Until then each tick just returns.
    if (m_versionSocket && m_versionSocket->isRunning())
        return;
    // The failure is copied out now because it is told only later, after the price step shows
    // whether the same server was silent again.
    if (m_versionSocket && !m_versionSocket->lastRunAccepted()) {
        m_configFailure.notice = m_versionSocket->heldNotice();
        m_configFailure.server = m_versionSocket->failedServer();
        m_configFailure.unanswered = m_versionSocket->failedUnanswered();
    }
    if (m_versionSocket && m_versionSocket->pError == 5 && m_newVersionWindows == 0) {
        ++m_newVersionWindows;
        ConfigFetch *check = m_versionSocket;
        // The member is emptied before the object is handed over, so this window no longer reaches
        // it. Taking away the parent keeps the object alive when the splash screen is deleted.
        m_versionSocket = nullptr;
        check->setParent(nullptr);  // the new-version window owns it from now on
        StartupHooks::showNewVersionWindow(check);
    }
    m_socketTimer->stop();
    m_mainTimer->start();
}

// Each tick does at most one stage: the first starts loading the stored list, later ones wait for
// success and then for the profile window to close, and the last hands over. LoggingIn is cleared
// before the load begins, since the load outlasts the tick and the next one would start it again.
void splashscreen::MainTimer_Action()
{
    if (LoggingIn) {
        LoggingIn = false;
        loadStoredPriceList([this] { startPriceStep(); });
        return;
    }
    if (!success)
        return;
    if (StartupHooks::profileWindowOpen())
        return;

    StartDocument::PassToMainWindow();
    m_mainTimer->stop();
    // Must be set before close(), because closeEvent runs inside that call and Event_Close opens a
    // window only when this flag is set.
    m_handingOver = true;
    close();
}

void splashscreen::startPriceStep()
{
    // Without a price-list address (a first start whose configuration
    // failed or was skipped offline, or a configuration without one)
    // the fetch cannot run: the price step makes the offline decision.
    const bool priceAddressKnown = Prefs::exists(Prefs::root(), PrefKeys::PricingURL)
                                   && !Prefs::storedText(PrefKeys::PricingURL).isEmpty();
    StartupHooks::checkNetwork(this, [this, priceAddressKnown](bool usable) {
        if (usable && priceAddressKnown) {
            // OfflineTest returning false means that the program is quitting. finishPriceStep is
            // then skipped, so success stays unset and no tick hands over.
            Initialize();
        } else if (OfflineTest()) {
            finishPriceStep();
        }
    });
}

void splashscreen::loadStoredPriceList(std::function<void()> then)
{
    // An unreadable, truncated or unusable file counts as no stored list.
    struct Stored {
        QString text, why;
    };
    auto *reading = new QFutureWatcher<Stored>(this);
    connect(reading, &QFutureWatcher<Stored>::finished, this, [reading, then = std::move(then)] {
        // Deleted later, not at once, because this code runs inside the watcher's own signal.
        reading->deleteLater();
        const Stored stored = reading->result();
        if (!stored.why.isEmpty())
            qCWarning(lcSplash) << "stored price list not used:" << stored.why;
        if (!stored.text.isEmpty())
            CalculateOrder::setXmlstring(stored.text);
        // Runs with or without a stored list. The price step itself finds out whether one is held.
        then();
    });
    // The preferences are read here on the GUI thread, and the worker gets only its own copy of
    // the path. The finished handler is connected before setFuture so that the end of a quick read
    // is not missed.
    const QString file = PriceCache::cacheFile(Prefs::value(PrefKeys::myPriceCatalog));
    reading->setFuture(QtConcurrent::run([file] {
        Stored stored;
        stored.text = PriceCache::loadStored(file, &stored.why);
        return stored;
    }));
}

// Calls then with an empty text on success, or with the sentence that says why the list was not
// stored.
void splashscreen::storePriceList(const QString &list, const QString &cache, std::function<void(const QString &)> then)
{
    // With no cache file there is nothing to write and nothing failed. then runs at once, before
    // this call returns, and the list can still be held in memory.
    if (cache.isEmpty())
        return then(QString());
    auto *writing = new QFutureWatcher<QString>(this);
    connect(writing, &QFutureWatcher<QString>::finished, this, [writing, then = std::move(then)] {
        writing->deleteLater();
        then(writing->result());
    });
    writing->setFuture(QtConcurrent::run([list, cache] {
        QString error;
        return PriceCache::WriteToLocal(list, cache, &error) ? QString() : error;
    }));
}

void splashscreen::Initialize()
{
    showStatus(kGettingPrices());
    GetXMLFile();
}

void splashscreen::GetXMLFile()
{
    GlobalMethods::DoPricingSocket(this, [this](const WebAnswer &answer) {
        // Handled outside the network callback, so that the message boxes'
        // own event loops never run inside it.
        QMetaObject::invokeMethod(this, [this, answer] { priceListArrived(answer); }, Qt::QueuedConnection);
    });
}

// Each path leads to finishPriceStep, now or after the list is written, or to quitting through
// OfflineTest.
void splashscreen::priceListArrived(const WebAnswer &answer)
{
    if (!answer.answered) {
        qCWarning(lcSplash) << "no price list:" << answer.error;
        // A server that answered with an error status was reached; only the
        // file is not there.
        const QString detail = answer.failure() + u'.';
        // The configuration's server (the same host, over HTTPS or plain
        // HTTP) that gave no answer either: this message says it, and that
        // the stored settings and prices serve.
        if (answer.status == 0 && m_configFailure.unanswered && hostOf(m_configFailure.server) == hostOf(answer.server))
            m_configFailure = {};
        // A status of 404 gets the text that the server was reached but the file is missing. A
        // status of 0 gets the text that it cannot be reached.
        if (OfflineTest(answer.status > 0 ? notParsedMessage(company(), detail) : noAnswerMessage(company(), detail)))
            finishPriceStep();
        return;
    }
    const QString listName = Prefs::value(PrefKeys::myPriceCatalog);
    // Removed before the check, so the text that is checked, compared, cached and held is the same
    // one.
    const QString fetched = PriceCache::withoutStyleSheet(answer.text());
    QString why;
    if (!PriceCache::isUsable(fetched, &why)) {
        qCWarning(lcSplash) << "fetched price list not used:" << why;
        if (OfflineTest(notParsedMessage(company(), kPriceListNotUsable().arg(listName, answer.server, why))))
            finishPriceStep();
        return;
    }

    const QString cache = PriceCache::cacheFile(listName);
    // Told here once. storePriceList reports no error for an empty path, so the same fact is not
    // told twice.
    if (cache.isEmpty())
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kPriceListNotStored().arg(listName));

    const QString held = CalculateOrder::xmlstring();
    if (held.isEmpty() || !PriceCache::isUsable(held)) {
        // The first list: cached and held at once, without a notice.
        storePriceList(fetched, cache, [this, fetched](const QString &error) {
            // A failed write is told, but the list is held all the same, since without it there
            // would be no prices to go on with.
            if (!error.isEmpty())
                GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), error);
            CalculateOrder::setXmlstring(fetched);
            finishPriceStep();
        });
        return;
    }

    // A fetched 12 replaces a held 11, but not a held 12. A pending PriceSheetChanged replaces the
    // held list whatever the versions are.
    const bool replace = PriceCache::versionOf(fetched) > PriceCache::versionOf(held)
                         || Prefs::value(PrefKeys::PriceSheetChanged);
    if (!replace)
        return finishPriceStep();
    // The cache is written first: when it cannot be, the held list and the
    // pending change stay, and the failure is told instead of an update.
    storePriceList(fetched, cache, [this, fetched](const QString &error) {
        if (!error.isEmpty()) {
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), error);
            return finishPriceStep();
        }
        CalculateOrder::setXmlstring(fetched);
        // Cleared only once the new list is held, so after a failed write the next start tries
        // again.
        Prefs::setValue(PrefKeys::PriceSheetChanged, false);
        GlobalMethods::SendNotification(GlobalMethods::kGrowlUpdateCheck(),
                                        kPricingUpdateFound() + company() + kIntro2(), false, 1);
        finishPriceStep();
    });
}

// The configuration failure is told first. Setting success then lets a later main timer tick close
// the window.
void splashscreen::finishPriceStep()
{
    tellConfigFailure();
    success = true;
    emit priceStepFinished();
}

void splashscreen::tellConfigFailure()
{
    if (!m_configFailure.notice.isEmpty())
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), m_configFailure.notice);
    // Emptied after telling, so when OfflineTest has already told the notice, finishPriceStep does
    // not repeat it.
    m_configFailure = {};
}

// Returns true when a held list lets the start-up go on. The caller must then call
// finishPriceStep, as this method does not. Without a held list it asks the program to quit and
// returns false.
bool splashscreen::OfflineTest(const QString &why)
{
    tellConfigFailure();
    const auto withWhy = [&why](const QString &decision) {
        return why.isEmpty() ? decision : why + QStringLiteral("\n\n") + decision;
    };
    if (!CalculateOrder::xmlstring().isEmpty()) {
        StartupHooks::showMessage(this, withWhy(AppState::kContinueOffline()));
        LabContact::instance()->unanswered();
        return true;
    }
    StartupHooks::showMessage(this, withWhy(AppState::kMustQuit()));
    // Stopped so that no further tick acts on this window while the program is quitting.
    m_mainTimer->stop();
    m_quitting = true;
    StartupHooks::quit();
    return false;
}

void splashscreen::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    Event_Close();
}

void splashscreen::Event_Close()
{
    if (!m_handingOver)
        return;  // quitting, or closed by the program's end: nothing to show
    // A customer without a stored profile is sent to the profile window first. handOverDone
    // follows once the chosen window has been asked for.
    if (Prefs::exists(Prefs::root(), PrefKeys::CustomerContactInfo))
        StartupHooks::showMainWindow();
    else
        StartupHooks::showProfileWindow();
    emit handOverDone();
}

namespace {

// Puts a blank line between message and detail, and adds nothing when the detail is empty.
QString withDetail(const QString &message, const QString &detail)
{
    return detail.isEmpty() ? message : message + QStringLiteral("\n\n") + detail;
}

} // namespace

QString splashscreen::noAnswerMessage(const QString &company, const QString &detail)
{
    return withDetail(QStringLiteral("I cannot reach the ") + company
                          + QStringLiteral(" server at this time, even though you appear to be online."),
                      detail);
}

// Used for an error status and also for a list that arrived but failed its checks, where the
// detail tells the two apart.
QString splashscreen::notParsedMessage(const QString &company, const QString &detail)
{
    return withDetail(QStringLiteral("There seems to be a problem on the ") + company
                          + QStringLiteral(" server.  I can reach them, but the file I need is not there.  "
                                           "This may be temporary, but please contact the lab if it persists."),
                      detail);
}
