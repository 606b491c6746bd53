// The Help menu's check for a newer version, against the local lab.
#include "mainfixture.h"

#include "app/core/installconfig.h"
#include "app/core/notificationtexts.h"
#include "app/menubars.h"
#include "labdata/configfetch.h"
#include "labdata/pricecache.h"
#include "labdata/splashscreen.h"
#include "labdata/startuphooks.h"
#include "labdata/webrequest.h"
#include "labconfig.h"
#include "loopbackservers.h"
#include "notices.h"
#include "queued.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

namespace {

const std::optional<testsupport::Lab> &lab()
{
    static const std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// A loopback address on which nothing listens.
QString deadHost()
{
    return QStringLiteral("localhost:%1").arg(testsupport::closedPort());
}

class MainVersionCheck : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        ASSERT_NO_FATAL_FAILURE(testsupport::useLabConfig(*lab()));
        WebRequest::clearConnectionCache();
        StartupHooks::showNewVersionWindow = [this](ConfigFetch *check) {
            EXPECT_EQ(check->parent(), nullptr); // handed over for the window to own
            handedOver.emplace_back(check);
        };
        window = Main::instance();
    }
    void TearDown() override
    {
        StartupHooks::resetToDefaults();
        MainFixture::TearDown();
        handedOver.clear();
        InstallConfig::set(InstallConfig{});
        WebRequest::clearConnectionCache();
    }

    // Chooses Check for Update and waits for its report.
    bool check()
    {
        MenuHandlers::Choose(window, QStringLiteral("HelpCheckForUpdate"));
        return QTest::qWaitFor([this] { return !window->updateTimer()->isActive(); }, 30000);
    }
    // The reports of the checks: notices titled "Check for update".
    static QStringList reports()
    {
        QStringList texts;
        for (const Notification &n : Notifications::instance()->history())
            if (n.title == GlobalMethods::kGrowlUpdateCheck())
                texts << n.message;
        return texts;
    }
    // Every notice shown.
    static QStringList notices() { return testsupport::noticeMessages(); }
    // The lab's configuration announcing that version, served for this
    // test, and the window's check pointed at it.
    void serveVersion(const char *version)
    {
        const QString docroot = lab()->json.value("docroot").toString();
        QByteArray config = testsupport::readFile(docroot + "/Lumbrel/VersionCheck.plist");
        ASSERT_TRUE(config.contains("<string>3.8.5</string>"));
        config.replace("<string>3.8.5</string>", QByteArray("<string>") + version + "</string>");
        const QString served = QStringLiteral("/tests/main-%1/VersionCheck.plist").arg(testsupport::runToken());
        ASSERT_TRUE(testsupport::writeFile(docroot + served, config));
        window->myVersionSocket()->setAddress(InstallConfig::current().labHost + served);
    }

    Main *window = nullptr;
    std::vector<std::unique_ptr<ConfigFetch>> handedOver;
};

// A start while the lab's web server is down: the splash says in one
// message that the server cannot be reached and that the stored prices
// serve, and the main window's status then says that its prices are those
// of the last start, until the lab answers: a check that still cannot reach
// it leaves the status, one that reaches the lab ends it.
TEST_F(MainVersionCheck, ThePricesOfTheLastStartAreSaidUntilTheLabAnswers)
{
    const InstallConfig labConfig = InstallConfig::current();
    const QString dead = deadHost();
    // What an earlier start left: the lab's settings and its price list.
    Prefs::setValue(PrefKeys::ServerConfigSuccessful, true);
    Prefs::setValue(PrefKeys::PricingURL, dead + "/Lumbrel/Prices/");
    Prefs::setValue(PrefKeys::myPriceCatalog, QStringLiteral("LumbrelPrices.xml"));
    const QString docroot = lab()->json.value("docroot").toString();
    ASSERT_TRUE(testsupport::writeFile(PriceCache::cacheFile("LumbrelPrices.xml"),
                                       testsupport::readFile(docroot + "/Lumbrel/Prices/LumbrelPrices.xml")));
    InstallConfig down = labConfig;
    down.labHost = dead;
    InstallConfig::set(down);
    QStringList boxes;
    StartupHooks::showMessage = [&boxes](QWidget *, const QString &text) { boxes << text; };
    StartupHooks::showMainWindow = [] {};
    StartupHooks::quit = [] { ADD_FAILURE() << "the start-up quit"; };
    Notifications::instance()->clearHistory();

    QPointer<splashscreen> splash = new splashscreen;
    splash->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !splash || splash->handedOver(); }, 60000));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(" | ").toStdString();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxes[0].count(dead), 1) << boxes[0].toStdString();
    EXPECT_EQ(boxes[0].count("most recent service and pricing information"), 1) << boxes[0].toStdString();

    const QString lastStart = QStringLiteral(
        "The prices and services are those stored at the last start: the lab's server has not answered yet.");
    const QLabel *status = window->findChild<QLabel *>(QStringLiteral("PriceStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), lastStart);
    // Still down.
    window->myVersionSocket()->setAddress(ConfigFetch::defaultAddress());
    ASSERT_TRUE(check());
    EXPECT_EQ(status->text(), lastStart);
    // The lab answers.
    InstallConfig::set(labConfig);
    window->myVersionSocket()->setAddress(ConfigFetch::defaultAddress());
    ASSERT_TRUE(check());
    EXPECT_EQ(reports(), QStringList{Main::kVersionCurrent()});
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
    delete splash;
}

TEST_F(MainVersionCheck, TheCurrentVersionIsToldOnceAndASecondChoiceMeanwhileIsIgnored)
{
    Prefs::setValue(PrefKeys::AutoUpdate, false); // a manual check compares all the same
    MenuHandlers::Choose(window, QStringLiteral("HelpCheckForUpdate"));
    ASSERT_TRUE(window->myVersionSocket()->isRunning());
    EXPECT_TRUE(window->updateTimer()->isActive());
    MenuHandlers::Choose(window, QStringLiteral("HelpCheckForUpdate"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->updateTimer()->isActive(); }, 30000));
    EXPECT_EQ(reports(), QStringList{Main::kVersionCurrent()});
    EXPECT_TRUE(handedOver.empty());
    // The timer and the check are over: nothing more comes of them.
    EXPECT_FALSE(window->myVersionSocket()->isRunning());
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(reports().size(), 1);

    // A second check reports once again.
    ASSERT_TRUE(check());
    EXPECT_EQ(reports(), QStringList({Main::kVersionCurrent(), Main::kVersionCurrent()}));
}

TEST_F(MainVersionCheck, EveryCheckReportsItsOwnResultAndAFailureSaysSo)
{
    // A check that cannot reach the lab, first thing: not "current", and
    // one notice that says why, not a second one beside it.
    const QString dead = deadHost();
    window->myVersionSocket()->setAddress(dead + "/Lumbrel/VersionCheck.plist");
    ASSERT_TRUE(check());
    const QString failure = (Prefs::value(PrefKeys::ServerConfigSuccessful) ? ConfigFetch::kUseOldConfig()
                                                                            : ConfigFetch::kCannotConfig())
                                .arg(dead, WebRequest::kConnectionRefused());
    EXPECT_EQ(notices(), QStringList{failure});

    // A later version: the new-version window gets the finished check; the
    // window carries on with a fresh one at the same address.
    serveVersion("3.9");
    ConfigFetch *first = window->myVersionSocket();
    const QString address = first->address();
    ASSERT_TRUE(check());
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].get(), first);
    EXPECT_EQ(handedOver[0]->pNewVersion, "3.9");
    EXPECT_EQ(handedOver[0]->pError, 5);
    EXPECT_NE(window->myVersionSocket(), first);
    EXPECT_EQ(window->myVersionSocket()->address(), address);
    EXPECT_EQ(window->myVersionSocket()->parent(), window);
    EXPECT_EQ(notices().size(), 1);

    // Failing after that: not the new-version window again.
    const QString gone = deadHost();
    window->myVersionSocket()->setAddress(gone + "/Lumbrel/VersionCheck.plist");
    ASSERT_TRUE(check());
    EXPECT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(notices(), QStringList({failure, ConfigFetch::kUseOldConfig().arg(gone, WebRequest::kConnectionRefused())}));
}

} // namespace
