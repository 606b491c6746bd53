// What the lab-data tests share: the running lab, its installation
// configuration, ports nobody listens on, and files in the lab's web root.
#pragma once

#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/core/installconfig.h"
#include "app/core/notifications.h"
#include "app/core/programinfo.h"
#include "labdata/webrequest.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "settings/plist.h"

#include <gtest/gtest.h>
#include <loopbackservers.h>
#include <notices.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QUrl>

#include <optional>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray &bytes, std::ostream *os) { *os << '"' << bytes.toStdString() << '"'; }

namespace labtest {

// The lab's state, or nullopt (the test then skips).
inline std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// The installation configuration that the lab writes for the program.
inline InstallConfig labConfig()
{
    InstallConfig config;
    QString error;
    EXPECT_TRUE(InstallConfig::load(lab()->configFile(), &config, &error)) << error.toStdString();
    return config;
}

// "localhost:<port>" of a loopback port on which nothing listens.
inline QString deadHost()
{
    return QStringLiteral("localhost:%1").arg(testsupport::closedPort());
}

inline QString docroot() { return lab()->json.value("docroot").toString(); }

// Writes a file below the lab's web root (the lab serves it at once) and
// returns its path on the server ("/tests/...").
inline QString publish(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = QStringLiteral("/tests/") + relativePath;
    EXPECT_TRUE(testsupport::writeFile(docroot() + path, bytes));
    return path;
}

// The lab host as the installation names it ("localhost:<https port>").
inline QString labHost() { return labConfig().labHost; }

// Sets the lab's installation configuration for the test and restores an
// empty one afterwards.
class LabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        config = labConfig();
        apply();
    }
    void TearDown() override
    {
        InstallConfig::set(InstallConfig{});
        WebRequest::clearConnectionCache();
    }
    void apply()
    {
        InstallConfig::set(config);
        WebRequest::clearConnectionCache();
    }

    InstallConfig config;
};

// A lab test with the program's run-wide state: fresh preferences (a first
// run, or none of the first-run defaults when firstRun is false), a fresh
// application-data folder with the program's folder in it, no price list
// held and no notification sent.
class LabDataTest : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        if (IsSkipped())
            return;
        data = std::make_unique<testsupport::TempAppData>();
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        state = std::make_unique<AppState>();
        state->setLumbrelPreferences(std::make_unique<plist>());
        CalculateOrder::setXmlstring(QString());
        LabModule::setNewVersionAvailable(QString());
        Notifications::instance()->clearHistory();
    }
    void TearDown() override
    {
        CalculateOrder::setXmlstring(QString());
        state.reset();
        data.reset();
        LabTest::TearDown();
    }

    plistDict *prefs() const { return state->LumbrelPreferences()->root(); }
    QList<Notification> notifications() const { return Notifications::instance()->history(); }
    QStringList messages() const { return testsupport::noticeMessages(); }

    std::unique_ptr<testsupport::TempAppData> data;
    std::unique_ptr<AppState> state;
};

// The lab's server configuration as it serves it.
inline QByteArray labConfiguration() { return testsupport::readFile(docroot() + "/Lumbrel/VersionCheck.plist"); }

// A unique folder name for a test's files in the lab's web root.
inline QString testFolder()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1-%2-%3").arg(QString::fromUtf8(info->test_suite_name()),
                                          QString::fromUtf8(info->name()))
        .arg(testsupport::runToken());
}

} // namespace labtest
