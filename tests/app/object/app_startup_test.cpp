// The application object's start-up: folders, preferences, captions, the
// transcript's first line and the hand-over to the splash screen.
#include "appmain.h"

#include "app/app.h"
#include "app/core/labmodule.h"
#include "app/core/notifications.h"
#include "app/core/transcript.h"
#include "app/menubars.h"
#include "app/windowhooks.h"
#include "settings/plist.h"

#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {
// The permission tests mask with these bits and expect nothing left, so the owner's own rights may
// be anything while a single right for group or others fails.
constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Each test gets its own data folder and a splash counter that starts at 0. The App is the one
// made in main and is shared by all tests, so its state carries over from one test to the next.
class AppStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowHooks::showSplashScreen = [this] { ++splashScreens; };
    }
    // The hook holds this fixture's address, so it has to go before the fixture is destroyed.
    void TearDown() override { WindowHooks::resetToDefaults(); }
    App *app() { return App::instance(); }
    testsupport::TempAppData data;
    int splashScreens = 0;
};
} // namespace

TEST_F(AppStartup, RunsByItselfOnceTheEventLoopTurns)
{
    ASSERT_NE(app(), nullptr);
    // Counted in main by its own hook before the tests ran; the fixture's splashScreens has no
    // part in it. The test therefore does not call Event_Open itself.
    EXPECT_EQ(appmain::splashScreensAtStart, 1);
    EXPECT_EQ(App::GetMyPlatformName(), "Tessary Lumbrel Client");
}

TEST_F(AppStartup, MakesTheFoldersAndFirstRunPreferences)
{
    app()->Event_Open();
    const QString folder = data.programFolder();
    EXPECT_EQ(LabModule::ApplicationPrefsFolder, "Tessary Lumbrel Client");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder + "/Temp").isDir());
    EXPECT_EQ(QFile::permissions(folder) & kGroupOrOthers, QFile::Permissions());

    ASSERT_NE(app()->LumbrelPreferences(), nullptr);
    plistDict *root = app()->LumbrelPreferences()->root();
    ASSERT_EQ(root->count(), 7);
    EXPECT_EQ(root->keyAt(0), "AutoUpdate");
    // Keys count from 0, so index 6 is the last of the seven and the two checks pin both ends of
    // the order.
    EXPECT_EQ(root->keyAt(6), "ConfirmDeleteScans");
    const QString prefs = folder + "/com.vandrisk.TessaryLumbrelClient.plist";
    // Checked before SavePreferences, since afterwards the file exists and could not show that
    // start-up alone writes none.
    EXPECT_FALSE(QFileInfo::exists(prefs)) << "the file appears with the first save";

    ASSERT_TRUE(app()->SavePreferences());
    EXPECT_TRUE(QFileInfo::exists(prefs));
    EXPECT_EQ(QFile::permissions(prefs) & kGroupOrOthers, QFile::Permissions());
    EXPECT_EQ(splashScreens, 1);
}

TEST_F(AppStartup, SetsTheCaptionsAndStartsTheTranscriptAnew)
{
    // Text left in the transcript on purpose: the comparison below is with the whole transcript,
    // so it fails if Event_Open only appends its version line.
    app()->DoLogLiveUpdate("left over from before\n");
    app()->Event_Open();
    EXPECT_EQ(app()->Transcript(), QStringLiteral("Tessary Lumbrel Client Version 3.8.5 (%1)\n")
                                       .arg(QSysInfo::prettyProductName()));
    ASSERT_NE(AppleAboutLumbrel(), nullptr);
    ASSERT_NE(InstructionManual(), nullptr);
    EXPECT_EQ(AppleAboutLumbrel()->text(), "About Tessary Lumbrel Client");
    EXPECT_EQ(InstructionManual()->text(), "Tessary Lumbrel Client Help");
    EXPECT_EQ(App::AboutItemCaption(), App::kAboutLumbrel() + "Tessary Lumbrel Client");
}

TEST_F(AppStartup, KeepsTheLastDocumentItIsAskedToOpen)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.vedErera");
    const QString second = dir.filePath("second.vedErera");
    ASSERT_TRUE(testsupport::writeFile(first, "<Order/>"));
    ASSERT_TRUE(testsupport::writeFile(second, "<Order/>"));
    // Earlier tests use the same App, so the item is emptied to make sure the value checked comes
    // from the events sent here.
    app()->droppedFolderitem.clear();
    QFileOpenEvent one(first);
    // sendEvent delivers before it returns, so the first file is handled before the second and no
    // event loop has to turn.
    QCoreApplication::sendEvent(app(), &one);
    QFileOpenEvent two(second);
    QCoreApplication::sendEvent(app(), &two);
    EXPECT_EQ(app()->droppedFolderitem, second);
}

TEST_F(AppStartup, WithoutItsFolderTheStartGoesOnAndTellsTheCustomer)
{
    // The application-data folder lies inside a file: nothing can be made.
    ASSERT_TRUE(testsupport::writeFile(data.path() + "/blocker", "x"));
    // A path below a regular file cannot be created by any user, root included, whereas a folder
    // without write permission would not stop root.
    qputenv("XDG_DATA_HOME", QString(data.path() + "/blocker/share").toUtf8());
    Notifications::instance()->clearHistory();
    app()->Event_Open();
    const auto notices = Notifications::instance()->history();
    // Exactly one notice is expected for the whole failed start, and the history was cleared just
    // before so that older ones do not count.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, "Error");
    EXPECT_TRUE(notices[0].message.contains("could not be created")) << qPrintable(notices[0].message);
    ASSERT_NE(app()->LumbrelPreferences(), nullptr);
    EXPECT_EQ(app()->LumbrelPreferences()->root()->count(), 7) << "the run goes on with first-run settings";
    // Saving reports the failure by its return value; the settings stay usable in memory and the
    // splash screen is still shown once.
    EXPECT_FALSE(app()->SavePreferences());
    EXPECT_EQ(splashScreens, 1);
}
