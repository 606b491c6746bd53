// Shared set-up of the profile-window suites: a fresh program folder with a
// preferences document that saves to the real preferences file, the
// cipher's key, the lab's name, and the hand-overs to the main window and
// the program's quit counted instead of carried out.
#pragma once

// The lab's helpers (and readable failure messages for texts).
#include "../../labdata/labfixture.h"

#include "app/buttons.h"
#include "app/core/appstate.h"
#include "app/labels.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/preferences.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "order/calculateorder.h"
#include "labdata/startuphooks.h"
#include "settings/plist.h"
#include "testsupport.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/profile/profiler.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include <memory>

class ProfileFixture : public ::testing::Test {
protected:
    static constexpr char kKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

    void SetUp() override
    {
        static const bool once = [] {
            ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
            FileTypes::InitializeAll(); // for the main window
            return true;
        }();
        (void)once;
        ASSERT_EQ(Profiler::existing(), nullptr);
        BletchleyPark::setKeyTextForTesting(QString::fromLatin1(kKey));
        data = std::make_unique<testsupport::TempAppData>();
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        Notifications::instance()->clearHistory();
        state = std::make_unique<AppState>();
        auto document = std::make_unique<plist>();
        document->NewDocument(Preferences::FilePath());
        Prefs::setFirstRunDefaults(document->root());
        state->setLumbrelPreferences(std::move(document));
        Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));

        StartupHooks::showMainWindow = [this] { ++mainShown; };
        StartupHooks::quit = [this] { ++quits; };
        StartupHooks::checkNetwork = [](QObject *context, std::function<void(bool)> done) {
            QMetaObject::invokeMethod(context, [done] { done(true); }, Qt::QueuedConnection);
        };
        MainContainer::RegisterHooks();
    }

    void TearDown() override
    {
        delete Profiler::existing();
        delete Main::existing();
        StartupHooks::resetToDefaults();
        MainHooks::resetToDefaults();
        OrderEntryHooks::resetToDefaults();
        state.reset();
        data.reset();
    }

    plistDict *root() const { return state->LumbrelPreferences()->root(); }
    QString prefsFile() const { return Preferences::FilePath(); }
    bool fileWritten() const { return QFileInfo::exists(prefsFile()); }
    // The preferences file as written, read back.
    std::unique_ptr<plist> fileOnDisk() const { return std::make_unique<plist>(prefsFile()); }

    QList<Notification> notifications() const { return Notifications::instance()->history(); }
    QStringList messages() const { return testsupport::noticeMessages(); }

    // A new profile window (Profiler::instance) with every required field
    // filled and a well-formed e-mail address.
    Profiler *filledWindow()
    {
        Profiler *window = Profiler::instance();
        const char *values[] = {"Ann", "Berg", "1 Main St", "Oslo", "OS", "0150", "555-1234", "ann@example.com"};
        for (int i = 0; i < 8; ++i)
            window->RequiredField(i)->setText(QLatin1String(values[i]));
        return window;
    }

    // Presses Continue and waits until it has ended.
    static bool pressContinue(Profiler *window, int timeoutMs = 30000)
    {
        bool ended = false;
        const auto connection = QObject::connect(window, &Profiler::continueFinished, [&] { ended = true; });
        window->ContinueButton()->click();
        const bool done = QTest::qWaitFor([&] { return ended; }, timeoutMs);
        QObject::disconnect(connection);
        return done;
    }

    std::unique_ptr<testsupport::TempAppData> data;
    std::unique_ptr<AppState> state;
    int mainShown = 0;
    int quits = 0;
};

// The same against the local lab: its installation configuration (the
// cipher's key, the web server and its CA) for the test; skipped without a
// lab.
class LabProfileFixture : public ProfileFixture {
protected:
    void SetUp() override
    {
        if (!labtest::lab())
            GTEST_SKIP() << "the local lab is not running";
        InstallConfig::set(labtest::labConfig());
        WebRequest::clearConnectionCache();
        ProfileFixture::SetUp();
    }
    void TearDown() override
    {
        if (!labtest::lab())
            return;
        CalculateOrder::setXmlstring(QString());
        ProfileFixture::TearDown();
        InstallConfig::set(InstallConfig{});
        WebRequest::clearConnectionCache();
    }
};

// The widgets Tab reaches, in order, starting at first.
inline QList<QWidget *> tabChain(QWidget *first)
{
    QList<QWidget *> chain;
    QWidget *w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window()))
            chain << w;
        w = w->nextInFocusChain();
    } while (w && w != first);
    return chain;
}
