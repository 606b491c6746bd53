// The start-up: the splash screen against the local lab, from the first
// start to the hand-over, online and offline.
#include "labdata/splashscreen.h"

#include "app/core/bletchleypark.h"
#include "app/core/prefkeys.h"
#include "app/form.h"
#include "app/labels.h"
#include "app/windowhooks.h"
#include "labdata/configfetch.h"
#include "labdata/labcontact.h"
#include "labdata/pricecache.h"
#include "labdata/startuphooks.h"
#include "labfixture.h"

#include "diskwaits.h"
#include "queued.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <optional>

using namespace labtest;

namespace {

const QString kListName = QStringLiteral("LumbrelPrices.xml");

QString cachePath(const QString &name = kListName) { return QDir(ProgramInfo::programFolder()).filePath(name); }

// The lab's list as the program holds it (without the style-sheet line).
QString labList()
{
    return PriceCache::withoutStyleSheet(
        QString::fromUtf8(testsupport::readFile(docroot() + "/Lumbrel/Prices/LumbrelPrices.xml")));
}

// The lab's list with another version number.
QString listOfVersion(int version)
{
    QString list = labList();
    list.replace(QStringLiteral("<Version>12</Version>"), QStringLiteral("<Version>%1</Version>").arg(version));
    return list;
}

QString encipher(const QString &text) { return BletchleyPark().DoEncryption(text); }

} // namespace

class SplashTest : public LabDataTest {
protected:
    void SetUp() override
    {
        LabDataTest::SetUp();
        if (IsSkipped())
            return;
        StartupHooks::checkNetwork = [this](QObject *context, std::function<void(bool)> done) {
            const bool usable = networkAnswers.isEmpty() ? network : networkAnswers.takeFirst();
            QMetaObject::invokeMethod(context, [done, usable] { done(usable); }, Qt::QueuedConnection);
        };
        StartupHooks::showMessage = [this](QWidget *, const QString &text) { boxes << text; };
        StartupHooks::quit = [this] { ++quits; };
        StartupHooks::showMainWindow = [this] { shown << "Main"; };
        StartupHooks::showProfileWindow = [this] { shown << "Profiler"; };
        StartupHooks::profileWindowOpen = [this] { return profileOpen; };
        StartupHooks::openDocument = [this](const QString &path, bool savedOrder) {
            documents << QStringLiteral("%1 %2").arg(savedOrder ? "order" : "file", QFileInfo(path).fileName());
        };
        StartupHooks::showNewVersionWindow = [this](ConfigFetch *check) {
            EXPECT_EQ(check->parent(), nullptr);
            newVersionChecks.emplace_back(check);
        };
    }
    void TearDown() override
    {
        delete splash;
        StartupHooks::resetToDefaults();
        LabDataTest::TearDown();
    }

    // Runs a start-up until the hand-over or the quit.
    void start(std::function<void(splashscreen *)> before = {})
    {
        splash = new splashscreen;
        if (before)
            before(splash);
        splash->show();
        const bool ended = QTest::qWaitFor([&] { return splash->handedOver() || splash->quitting(); }, 60000);
        ASSERT_TRUE(ended) << "the start-up stayed on the splash screen";
        ASSERT_TRUE(testsupport::queuedDone());
    }

    // Earlier settings and a stored list, as a previous run left them.
    void previousRun(const QString &storedList, bool withProfile = true)
    {
        ConfigFetch fetch;
        bool done = false;
        QObject::connect(&fetch, &ConfigFetch::finished, [&] { done = true; });
        fetch.Run();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        ASSERT_TRUE(fetch.lastRunAccepted());
        if (!storedList.isNull()) {
            ASSERT_TRUE(testsupport::writeFile(cachePath(), storedList.toUtf8()));
        }
        if (withProfile)
            Prefs::child(prefs(), PrefKeys::CustomerContactInfo)->SetString("First Name", "Ada");
        // As the first run stored it: no price-sheet change pending.
        Prefs::setValue(PrefKeys::PriceSheetChanged, false);
        Notifications::instance()->clearHistory();
    }

    // A configuration of the lab's whose price list is at base + name.
    QString configurationFor(const QString &base, const QString &name)
    {
        QByteArray config = labConfiguration();
        auto replaceValue = [&config](const char *key, const QString &text) {
            const qsizetype at = config.indexOf(QByteArray("<key>") + key + "</key>");
            const qsizetype from = config.indexOf("<string>", at) + 8, to = config.indexOf("</string>", at);
            config.replace(from, to - from, text.toUtf8());
        };
        replaceValue("PricingURL", encipher(base));
        replaceValue("priceListName", encipher(name));
        return labHost() + publish(testFolder() + "/VersionCheck.plist", config);
    }

    bool network = true;
    QList<bool> networkAnswers;  // answers of the checks in turn, then `network`
    bool profileOpen = false;
    QStringList boxes, shown, documents;
    int quits = 0;
    std::vector<std::unique_ptr<ConfigFetch>> newVersionChecks;
    QPointer<splashscreen> splash;
};

TEST_F(SplashTest, WindowShowsPictureStatusAndVersion)
{
    splash = new splashscreen;
    EXPECT_EQ(splash->size(), QSize(450, 300));
    EXPECT_EQ(splash->minimumSize(), splash->maximumSize());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Untitled"));
    // First start: no lab name yet, so two blanks meet.
    EXPECT_EQ(splash->StaticText1()->text(), QStringLiteral("Contacting  Server..."));
    EXPECT_EQ(splash->StaticText1()->geometry(), QRect(51, 280, 346, 20));
    EXPECT_EQ(splash->VersionReporter1()->text(), QStringLiteral("3.8.5"));
    EXPECT_EQ(splash->MainTimer()->interval(), 100);
    EXPECT_EQ(splash->socketTimer()->interval(), 200);
    EXPECT_FALSE(splash->MainTimer()->isActive());
    EXPECT_FALSE(splash->success);

    Prefs::setValue(PrefKeys::Company, "Tessary Photo Lab");
    splashscreen named;
    EXPECT_EQ(named.StaticText1()->text(), QStringLiteral("Contacting Tessary Photo Lab Server..."));
}

// The window is its picture whatever the lab's name: a status line too long
// for its room wraps upward across the picture, centred, every letter shown.
TEST_F(SplashTest, ALongLabNameWrapsTheStatusLineWithinThePicture)
{
    const QString spaced = QStringLiteral("Tessary Lumbrel Fine Art Printing, Framing and Restoration of Portland");
    const QString unbroken = QStringLiteral("TessaryLumbrelFineArtPrintingFramingAndRestorationStudioOfPortlandOreg");
    ASSERT_EQ(spaced.size(), 70);
    ASSERT_EQ(unbroken.size(), 70);
    for (const QString &name : {spaced, unbroken}) {
        SCOPED_TRACE(name.toStdString());
        Prefs::setValue(PrefKeys::Company, name);
        splashscreen window;
        QLabel *status = window.StaticText1();
        for (int shown = 0; shown < 2; ++shown) {
            EXPECT_EQ(window.size(), QSize(450, 300));
            const QRect line = status->geometry();
            EXPECT_EQ(line.left(), 51);
            EXPECT_EQ(line.width(), 346);
            EXPECT_EQ(line.bottom(), 299);
            EXPECT_GT(line.height(), 20) << "a status line this long takes more than one line";
            EXPECT_LE(status->heightForWidth(line.width()), line.height()) << "the last lines are cut";
            Form::fit(&window); // as each showing fits it again
        }
        EXPECT_EQ(status->text(), QStringLiteral("Contacting ") + name + QStringLiteral(" Server..."));
    }
}

TEST_F(SplashTest, RegisteredAsTheApplicationsSplashScreen)
{
    splashscreen::RegisterHooks();
    WindowHooks::showSplashScreen();
    WindowHooks::resetToDefaults();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *opened = qobject_cast<splashscreen *>(window))
            splash = opened;
    }
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->testAttribute(Qt::WA_DeleteOnClose));
    // Centred on the screen it opened on.
    ASSERT_NE(splash->screen(), nullptr);
    const QRect area = splash->screen()->availableGeometry();
    const QPoint offset = splash->frameGeometry().center() - area.center();
    EXPECT_LE(offset.manhattanLength(), 2) << "at " << splash->x() << "," << splash->y() << " on a screen of "
                                           << area.width() << "x" << area.height();
}

TEST_F(SplashTest, FirstStartFetchesConfigurationAndCachesTheList)
{
    start();
    EXPECT_TRUE(splash->handedOver());
    EXPECT_TRUE(splash->success);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    // The lab's settings are in the preferences.
    EXPECT_EQ(Prefs::value(PrefKeys::Company), QStringLiteral("Tessary Photo Lab"));
    EXPECT_EQ(Prefs::value(PrefKeys::myPriceCatalog), kListName);
    EXPECT_TRUE(Prefs::value(PrefKeys::ServerConfigSuccessful));
    // The list is held and cached, without an update notice.
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cachePath())), labList());
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(splash->StaticText1()->text(), splashscreen::kGettingPrices());
    // No profile yet: the profile window comes next.
    EXPECT_EQ(shown, QStringList{"Profiler"});
    EXPECT_EQ(splash->newVersionWindowsOpened(), 0);
    EXPECT_EQ(quits, 0);
}

TEST_F(SplashTest, LaterStartsCompareVersionsAndPendingPriceSheetChange)
{
    struct Case {
        const char *what;
        int storedVersion;
        std::optional<bool> priceSheetChanged; // none: the preferences lack the entry
        bool replaced;
    } cases[] = {
        {"a later list on the server", 11, false, true},
        {"the same version", 12, false, false},
        {"the same version, price sheet changed", 12, true, true},
        {"the same version, no price-sheet flag stored", 12, std::nullopt, true},
        {"an earlier list on the server", 13, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString stored = listOfVersion(c.storedVersion);
        previousRun(stored);
        if (c.priceSheetChanged)
            Prefs::setValue(PrefKeys::PriceSheetChanged, *c.priceSheetChanged);
        else
            Prefs::remove(PrefKeys::PriceSheetChanged);
        ASSERT_TRUE(testsupport::writeFile(cachePath("Prices.html"), "<html/>"));
        boxes.clear();
        shown.clear();
        start();
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(shown, QStringList{"Main"});
        const QString expected = c.replaced ? labList() : stored;
        EXPECT_EQ(CalculateOrder::xmlstring(), expected);
        EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cachePath())), expected);
        EXPECT_EQ(QFileInfo::exists(cachePath("Prices.html")), !c.replaced);
        EXPECT_FALSE(Prefs::value(PrefKeys::PriceSheetChanged));
        if (c.replaced) {
            ASSERT_EQ(notifications().size(), 1);
            EXPECT_EQ(notifications().at(0).title, QStringLiteral("Check for update"));
            EXPECT_EQ(notifications().at(0).message,
                      QStringLiteral("Pricing and offered services have been updated from the Tessary Photo Lab Server..."));
        } else {
            EXPECT_TRUE(notifications().isEmpty());
        }
        delete splash;
        CalculateOrder::setXmlstring(QString());
    }
}

// Each start-up with a list stored by a previous run, or none: the stored
// list is read, and the lab's written to the cache, off the GUI thread,
// which waits for neither; the run holds the list it should.
TEST_F(SplashTest, TheStartUpReadsAndStoresThePriceListOffTheGuiThread)
{
    const struct {
        const char *what;
        int storedVersion; // 0: none stored
        bool online;
        bool written;
    } cases[] = {
        {"the stored list as current as the lab's", 12, true, false},
        {"a later list on the lab", 11, true, true},
        {"offline on the stored list", 12, false, false},
        {"the first list", 0, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(cachePath());
        previousRun(c.storedVersion ? listOfVersion(c.storedVersion) : QString());
        network = c.online;
        boxes.clear();
        shown.clear();
        DiskWaits::start({"/LumbrelPrices.xml"});
        start();
        const DiskWaits::Counts gui = DiskWaits::onGuiThread(), others = DiskWaits::elsewhere();
        EXPECT_EQ(shown, QStringList{"Main"});
        EXPECT_EQ(gui.reads, 0) << "the price list was read on the GUI thread";
        EXPECT_EQ(gui.syncs, 0) << "the GUI thread waited for a sync";
        if (c.storedVersion) {
            EXPECT_GE(others.reads, 1) << "the stored list was not read";
        }
        if (c.written) {
            EXPECT_GE(others.syncs, 1) << "the list was not stored";
        }
        const QString held = c.written ? labList() : listOfVersion(c.storedVersion);
        EXPECT_EQ(CalculateOrder::xmlstring(), held);
        EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cachePath())), held);
        delete splash;
        CalculateOrder::setXmlstring(QString());
    }
}

TEST_F(SplashTest, OfflineStartContinuesWithTheStoredListOrQuits)
{
    // With the network unusable the configuration is not fetched.
    Prefs::setValue(PrefKeys::myPriceCatalog, kListName);
    Prefs::child(prefs(), PrefKeys::CustomerContactInfo)->SetString("First Name", "Ada");
    ASSERT_TRUE(testsupport::writeFile(cachePath(), labList().toUtf8()));
    network = false;
    start();
    EXPECT_EQ(boxes, QStringList{AppState::kContinueOffline()});
    EXPECT_TRUE(splash->handedOver());
    EXPECT_EQ(shown, QStringList{"Main"});
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_FALSE(prefs()->Exists("PricingURL"));
    EXPECT_EQ(splash->newVersionWindowsOpened(), 0);
    delete splash;

    // A stored list that is cut off, or not a price list, is no list.
    for (const QByteArray &damaged : {labList().toUtf8().left(400), QByteArray("<PriceList><Version>9</Version></PriceList>")}) {
        CalculateOrder::setXmlstring(QString());
        ASSERT_TRUE(testsupport::writeFile(cachePath(), damaged));
        boxes.clear();
        shown.clear();
        quits = 0;
        start();
        EXPECT_TRUE(splash->quitting());
        EXPECT_FALSE(splash->handedOver());
        EXPECT_EQ(boxes, QStringList{AppState::kMustQuit()});
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_FALSE(splash->MainTimer()->isActive());
        delete splash;
    }
}

// The lab's web server is down: the configuration and the price list get
// no answer from it. The customer hears once that it cannot be reached (and
// why) and once that the stored settings and prices serve, in one message,
// and the run then counts its prices as those of the last start. Where only
// the configuration's server is down, its notice is the one word of it, and
// the prices are the lab's of now.
TEST_F(SplashTest, AnUnreachableLabIsToldOnceAndTheStartContinuesOnTheCachedList)
{
    previousRun(labList());
    const QString dead = deadHost();
    const struct {
        const char *what;
        QString pricingUrl;
        QStringList notices, boxes;
        bool fromLastStart;
    } cases[] = {
        {"both down", dead + "/Lumbrel/Prices/", {},
         {"I cannot reach the Tessary Photo Lab server at this time, even though you appear to be online.\n\n" + dead
          + ": " + WebRequest::kConnectionRefused()
          + ".\n\nYou may continue to use Lumbrel, using the most recent service and pricing information that has "
            "been stored.  "},
         true},
        {"the configuration's server down", labHost() + "/Lumbrel/Prices/",
         {"The lab's configuration could not be read from " + dead + ": " + WebRequest::kConnectionRefused()
          + ". The settings of the last start are used."},
         {},
         false},
    };
    config.labHost = dead;
    apply();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LabContact::instance()->answered();
        Notifications::instance()->clearHistory();
        boxes.clear();
        shown.clear();
        Prefs::setValue(PrefKeys::PricingURL, c.pricingUrl);
        start();
        EXPECT_TRUE(splash->handedOver());
        EXPECT_EQ(messages(), c.notices);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(CalculateOrder::xmlstring(), labList());
        EXPECT_EQ(shown, QStringList{"Main"});
        EXPECT_EQ(LabContact::instance()->pricesFromLastStart(), c.fromLastStart);
        delete splash;
    }
}

// A server that sends its headers and then one byte every few seconds kept
// the splash screen up for minutes; one that never answers cost the whole
// transfer time-out for the configuration and again for the price list.
TEST_F(SplashTest, TricklingAndSilentServersStillReachTheMainWindowWithinThirtySeconds)
{
    previousRun(labList());
    const QString trickle = labHost() + "/_lab/stream?every=2";
    const QString silent = labHost() + "/_lab/stream?delay=600&name=";
    Prefs::setValue(PrefKeys::PricingURL, silent);
    config.allowPlainHttp = true;  // the deadline covers the plain attempt too
    apply();
    QElapsedTimer clock;
    clock.start();
    start([&](splashscreen *s) { s->versionSocket()->setAddress(trickle); });
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(splash->handedOver());
    EXPECT_LT(took, 30000) << took << " ms on the splash screen";
    std::cout << "start-up against a trickling and a silent server: " << took << " ms\n";
    // The same server, silent for both: told once.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
    // The secure request gave up after 10 s of silence, and the plain one
    // then met the price list's deadline.
    EXPECT_EQ(boxes, (QStringList{splashscreen::noAnswerMessage("Tessary Photo Lab",
                                                                labHost() + ": " + WebRequest::kStalled().arg(10) + ".")
                                  + "\n\n" + AppState::kContinueOffline()}));
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_EQ(shown, QStringList{"Main"});
}

// Lab settings of another type in the customer's own file made every start
// fail with a message that blamed the lab's server.
TEST_F(SplashTest, LabSettingsOfAnotherTypeInThePreferencesDoNotStopTheStart)
{
    previousRun(labList());
    prefs()->Remove("PricingURL");
    prefs()->SetInteger("PricingURL", 42);
    prefs()->Remove("myPriceCatalog");
    prefs()->child("myPriceCatalog")->SetString("inner", "x");
    start();
    EXPECT_TRUE(splash->handedOver());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(Prefs::value(PrefKeys::myPriceCatalog), kListName);
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
}

// A well-formed list whose only service has no items replaced a good
// cached list.
TEST_F(SplashTest, ListWhoseOnlyServiceHasNoItemsNeverReplacesTheCachedOne)
{
    previousRun(QString());
    const QString empty = QStringLiteral(
        "<PriceList><Version>99</Version><Printing><Photo_Print/></Printing></PriceList>");
    const QString folder = publish(testFolder() + "/empty.xml", empty.toUtf8());
    const QString address = configurationFor(labHost() + folder.left(folder.lastIndexOf(u'/') + 1), "empty.xml");
    ASSERT_TRUE(testsupport::writeFile(cachePath("empty.xml"), labList().toUtf8()));
    start([&](splashscreen *s) { s->versionSocket()->setAddress(address); });
    EXPECT_TRUE(splash->handedOver());
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cachePath("empty.xml"))), labList());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith(splashscreen::kPriceListNotUsable().arg("empty.xml", labHost(),
                                                                            "the price list offers no service with items")
                                  + "\n\n" + AppState::kContinueOffline()))
        << boxes[0].toStdString();
}

TEST_F(SplashTest, FirstStartWithoutTheLabSaysItMustQuit)
{
    config.labHost = deadHost();
    apply();
    start();
    // No price-list address: the offline decision, not an endless wait.
    EXPECT_TRUE(splash->quitting());
    EXPECT_EQ(messages(), QStringList{ConfigFetch::kCannotConfig().arg(config.labHost, WebRequest::kConnectionRefused())});
    EXPECT_EQ(boxes, QStringList{AppState::kMustQuit()});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SplashTest, FirstStartOfflineAtOpeningThenOnlineHasNoPriceListAddress)
{
    networkAnswers = {false, true};  // at opening (no configuration), then at the first tick
    start();
    // Nothing to ask for: the offline decision, without blaming the server.
    EXPECT_TRUE(splash->quitting());
    EXPECT_EQ(boxes, QStringList{AppState::kMustQuit()});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SplashTest, NetworkLostBeforeThePriceStep)
{
    previousRun(labList());
    networkAnswers = {true, false};  // at opening, then at the first tick
    start();
    EXPECT_TRUE(Prefs::value(PrefKeys::ServerConfigSuccessful));
    EXPECT_EQ(boxes, QStringList{AppState::kContinueOffline()});
    EXPECT_TRUE(splash->handedOver());
}

TEST_F(SplashTest, UnusableAnswerTakesTheOfflineDecision)
{
    previousRun(labList());
    // The lab's configuration names a "price list" that is an HTML page.
    const QString folder = publish(testFolder() + "/broken.xml", "<html><p>Moved</html>");
    const QString base = labHost() + folder.left(folder.lastIndexOf(u'/') + 1);
    const QString address = configurationFor(base, "broken.xml");
    ASSERT_TRUE(testsupport::writeFile(cachePath("broken.xml"), labList().toUtf8()));
    Prefs::setValue(PrefKeys::PriceSheetChanged, true);
    start([&](splashscreen *s) { s->versionSocket()->setAddress(address); });
    // The message names the list, the server and what is wrong with the answer.
    ASSERT_EQ(boxes.size(), 1);
    const QString why = splashscreen::kPriceListNotUsable().arg("broken.xml", labHost(), "the price list is not well-formed XML");
    EXPECT_TRUE(boxes[0].startsWith(splashscreen::notParsedMessage("Tessary Photo Lab", why.chopped(1)))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith("\n\n" + AppState::kContinueOffline())) << boxes[0].toStdString();
    EXPECT_TRUE(splash->handedOver());
    // Nothing the customer had changed.
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_TRUE(Prefs::value(PrefKeys::PriceSheetChanged));
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cachePath("broken.xml"))), labList());
}

// A price list the server answered with an error status was reported as a
// server out of reach, though the server had answered.
TEST_F(SplashTest, PriceListMissingOnTheServerSaysTheFileIsNotThere)
{
    previousRun(labList());
    const QString address = configurationFor(labHost() + "/Lumbrel/Prices/", "NoSuchList.xml");
    ASSERT_TRUE(testsupport::writeFile(cachePath("NoSuchList.xml"), labList().toUtf8()));
    start([&](splashscreen *s) { s->versionSocket()->setAddress(address); });
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxes[0], splashscreen::notParsedMessage("Tessary Photo Lab",
                                                       labHost() + ": " + WebRequest::kStatus().arg(404) + ".")
                            + "\n\n" + AppState::kContinueOffline());
    EXPECT_TRUE(splash->handedOver());
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
}

TEST_F(SplashTest, ListNameThatIsNoPlainFileNameIsNotCached)
{
    const QString address = configurationFor(labHost() + "/Lumbrel/Prices/", "../Prices/LumbrelPrices.xml");
    start([&](splashscreen *s) { s->versionSocket()->setAddress(address); });
    EXPECT_TRUE(splash->handedOver());
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());  // held for this run
    EXPECT_EQ(messages(), QStringList{splashscreen::kPriceListNotStored().arg("../Prices/LumbrelPrices.xml")});
    const QDir appData(data->path());
    EXPECT_FALSE(QFileInfo::exists(appData.filePath("Prices/LumbrelPrices.xml")));
    EXPECT_FALSE(QFileInfo::exists(cachePath()));
}

TEST_F(SplashTest, FailedCacheWriteIsReportedNotAnnounced)
{
    previousRun(QString());
    // The held list is older; its file cannot be written (a folder stands there).
    CalculateOrder::setXmlstring(listOfVersion(11));
    ASSERT_TRUE(QDir().mkpath(cachePath()));
    Prefs::setValue(PrefKeys::PriceSheetChanged, true);
    start();
    EXPECT_TRUE(splash->handedOver());
    ASSERT_EQ(notifications().size(), 1);
    EXPECT_EQ(notifications().at(0).title, QStringLiteral("Error"));
    EXPECT_TRUE(notifications().at(0).message.contains(kListName));
    EXPECT_EQ(CalculateOrder::xmlstring(), listOfVersion(11));
    EXPECT_TRUE(Prefs::value(PrefKeys::PriceSheetChanged));  // still pending
}

TEST_F(SplashTest, CustomerPriceSheetKeyIsEncodedInTheAddress)
{
    previousRun(QString());
    Prefs::setValue(PrefKeys::PriceSheet, "Studio 7");
    start();
    EXPECT_EQ(CalculateOrder::xmlstring(),
              PriceCache::withoutStyleSheet(QString::fromUtf8(
                  testsupport::readFile(docroot() + "/Lumbrel/Prices/Studio 7/LumbrelPrices.xml"))));
}

TEST_F(SplashTest, LaterVersionOpensOneNewVersionWindow)
{
    QByteArray later = labConfiguration().replace("<string>3.8.5</string>", "<string>3.9</string>");
    const QString address = labHost() + publish(testFolder() + "/VersionCheck.plist", later);
    start([&](splashscreen *s) { s->versionSocket()->setAddress(address); });
    EXPECT_TRUE(splash->handedOver());
    ASSERT_EQ(newVersionChecks.size(), 1u);
    EXPECT_EQ(newVersionChecks[0]->pError, 5);
    EXPECT_EQ(newVersionChecks[0]->pNewVersion, QStringLiteral("3.9"));
    EXPECT_EQ(splash->versionSocket(), nullptr);  // the window owns it now
    EXPECT_EQ(splash->newVersionWindowsOpened(), 1);
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());  // the start-up went on behind it
}

TEST_F(SplashTest, StartDocumentGoesToTheMainWindow)
{
    struct Case {
        const char *file, *handed;
    } cases[] = {{"Spring.vedErera", "order Spring.vedErera"},
                 {"SPRING.VEDERERA", "order SPRING.VEDERERA"},
                 {"photo.jpg", "file photo.jpg"}};
    previousRun(labList());
    for (const Case &c : cases) {
        const QString path = QDir(data->path()).filePath(c.file);
        ASSERT_TRUE(testsupport::writeFile(path, "x"));
        state->droppedFolderitem = path;
        documents.clear();
        start();
        EXPECT_EQ(documents, QStringList{c.handed});
        EXPECT_TRUE(state->droppedFolderitem.isEmpty());
        delete splash;
        CalculateOrder::setXmlstring(QString());
    }
}

TEST_F(SplashTest, HandOverWaitsForAnOpenProfileWindow)
{
    previousRun(labList());
    profileOpen = true;
    splash = new splashscreen;
    splash->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash->success; }, 30000));
    // Its timer has looked since, and found the profile window open.
    QSignalSpy looks(splash->MainTimer(), &QTimer::timeout);
    ASSERT_TRUE(looks.wait(30000));
    EXPECT_FALSE(splash->handedOver());
    profileOpen = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash->handedOver(); }, 60000));
}

TEST_F(SplashTest, AsTheProgramRunsItTheFirstStartHandsOverToTheProfileWindow)
{
    // Everything as the program has it (the network check asks the hosts
    // that the lab's installation configuration names), but the message box
    // and the two windows. No profile: the profile window is asked for, and
    // nothing stands in for it by opening the main window.
    StartupHooks::resetToDefaults();
    StartupHooks::showMessage = [this](QWidget *, const QString &text) { boxes << text; };
    StartupHooks::showMainWindow = [this] { shown << "Main"; };
    StartupHooks::showProfileWindow = [this] { shown << "Profiler"; };
    EXPECT_FALSE(StartupHooks::profileWindowOpen());
    splash = splashscreen::Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000)) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(CalculateOrder::xmlstring(), labList());
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 60000));  // closed and deleted
    EXPECT_EQ(shown, QStringList{"Profiler"});
}
