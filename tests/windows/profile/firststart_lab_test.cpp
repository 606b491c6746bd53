// The first start against the local lab: the splash screen hands over to
// the profile window, which refuses an incomplete profile, accepts a valid
// one, saves it and opens the main window.
#include "profilefixture.h"

#include "app/core/customerprofile.h"
#include "labdata/splashscreen.h"
#include "windows/profile/errorprovider.h"

#include <QPointer>

namespace {

class FirstStartTest : public LabProfileFixture {
protected:
    void SetUp() override
    {
        LabProfileFixture::SetUp();
        if (IsSkipped())
            return;
        // The lab's settings arrive enciphered with the installation's key.
        BletchleyPark::setKeyTextForTesting(QString());
        StartupHooks::showMessage = [this](QWidget *, const QString &text) { boxes << text; };
        MainHooks::askResumePartial = [](QWidget *) { return false; };
        MainHooks::quit = [this] { ++quits; };
    }
    void TearDown() override
    {
        delete splash;
        LabProfileFixture::TearDown();
    }

    QPointer<splashscreen> splash;
    QStringList boxes;
};

} // namespace

TEST_F(FirstStartTest, TheProfileIsAskedForCheckedSavedAndThenTheMainWindowOpens)
{
    Main::RegisterHooks();
    Profiler::RegisterHooks();
    splash = splashscreen::Open();
    ASSERT_TRUE(QTest::qWaitFor([] { return Profiler::existing() && Profiler::existing()->isVisible(); }, 60000))
        << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(Main::existing(), nullptr) << "the main window opened before the profile";
    Profiler *window = Profiler::existing();
    // The lab's name and address come from its server configuration.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->myAddressLabel()->text().isEmpty(); }, 5000));
    EXPECT_TRUE(window->myAddressLabel()->text().startsWith(Prefs::value(PrefKeys::Company) + "\n"));

    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(messages(), QStringList{Profiler::kIncompleteInformation()});
    filledWindow()->RequiredField(7)->setText("ann@localhost");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_TRUE(window->ValidationErrorNotifier()->hasError(window->RequiredField(7)));
    EXPECT_EQ(Main::existing(), nullptr);

    window->RequiredField(7)->setText("ann@example.com");
    ASSERT_TRUE(pressContinue(window));
    ASSERT_TRUE(QTest::qWaitFor([] { return Main::existing() && Main::existing()->isVisible(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return Profiler::existing() == nullptr; }, 5000));
    EXPECT_EQ(quits, 0);

    const auto saved = fileOnDisk();
    const QStringList profile = CustomerProfile::Read(saved->root());
    EXPECT_EQ(profile[CustomerProfile::FirstName], "Ann");
    EXPECT_EQ(profile[CustomerProfile::Email], "ann@example.com");
    EXPECT_FALSE(Prefs::value(saved->root(), PrefKeys::Company).isEmpty()) << "the lab's settings were not saved";
}
