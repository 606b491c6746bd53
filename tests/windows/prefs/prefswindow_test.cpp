// The preferences dialog: what each box shows and stores, the account rule,
// and that the changes survive a restart once the document is saved.
#include "windows/prefs/prefswindow.h"

#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "app/windowhooks.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// Checks the preferences dialog against the preferences document that an AppState holds. The
// window is built without arguments, so the state and its document must be in place first; a test
// prepares the entries, builds a window, works its controls and then reads the document's root
// directly. The fixture supplies an empty document, and the table of boxes lets a loop run the
// same checks on each box and its key. The last test stands apart from the fixture and passes a
// change from one AppState to the next through the saved file.
struct Box {
    const char *name;
    QCheckBox *(PrefsWindow::*box)() const;
    const PrefKeys::BoolKey *key;
    bool inverted;
};

// The four boxes, top to bottom.
const Box kBoxes[] = {
    {"SavePaymentBox", &PrefsWindow::SavePaymentBox, &PrefKeys::SavePayInfoToProfile, false},
    {"CheckBox9", &PrefsWindow::CheckBox9, &PrefKeys::AutoUpdate, false},
    {"CheckBox11", &PrefsWindow::CheckBox11, &PrefKeys::ActiveFTP, true},
    {"CheckBox5", &PrefsWindow::CheckBox5, &PrefKeys::Subfolders, false},
};

// GoogleTest builds a new fixture object for each test, so no document carries over. The windows
// are locals of the test bodies and are gone before the state is.
class PrefsWindowTest : public ::testing::Test {
protected:
    // A document without the first-run defaults: an existing preferences
    // file that lacks entries.
    void SetUp() override { state.setLumbrelPreferences(std::make_unique<plist>()); }
    // The hooks are set through static calls and would outlast the fixture, so those installed by
    // the command test are taken out here.
    void TearDown() override { WindowHooks::resetToStandins(); }

    // Fetched anew at each call, because the account test replaces the document and a pointer kept
    // from before would belong to the old one.
    plistDict *root() const { return state.LumbrelPreferences()->root(); }
    // Reads the entry by its name, past Prefs::value, so that what the document holds is compared
    // and not a default filled in on reading.
    bool stored(const PrefKeys::BoolKey &key) const { return root()->GetBoolean(QLatin1String(key.name)); }

    AppState state;
};

} // namespace

TEST_F(PrefsWindowTest, AFirstRunShowsTheFirstRunDefaults)
{
    // Written before the window is built, so that it finds every entry present.
    Prefs::setFirstRunDefaults(root());
    PrefsWindow window;
    EXPECT_EQ(window.windowTitle(), "Lumbrel Preferences");
    EXPECT_FALSE(window.SavePaymentBox()->isChecked());
    EXPECT_TRUE(window.CheckBox9()->isChecked());
    EXPECT_TRUE(window.CheckBox11()->isChecked()) << "passive FTP, as ActiveFTP is false";
    EXPECT_TRUE(window.CheckBox5()->isChecked());
    EXPECT_TRUE(window.PushButton1()->isDefault());
    EXPECT_EQ(window.size(), QSize(PrefsWindow::kWidth, PrefsWindow::kHeight));
}

// The window's whole wording, each text on its own control at its place,
// and the tab order from the OK button up through the boxes.
TEST_F(PrefsWindowTest, EachControlShowsItsTextAtItsPlace)
{
    PrefsWindow window;
    // Labels, boxes and the button share one table as plain QWidget pointers; the loop below finds
    // out which kind each one is.
    const struct {
        QWidget *control;
        QRect where;
        const char *text;
    } controls[] = {
        {window.PushButton1(), {135, 258, 69, 20}, "OK"},
        {window.StaticText2(), {20, 219, 300, 27}, "Set preferred behavior when importing entire image folders."},
        {window.CheckBox5(), {20, 194, 267, 20}, "Do not import subfolders"},
        {window.StaticText11(), {20, 159, 300, 28},
         "Passive mode is the default setting, and is recommended for most users with routers and firewalls. "},
        {window.CheckBox11(), {20, 134, 243, 20}, "Use Passive FTP"},
        {window.StaticText9(), {20, 99, 300, 27},
         "You may manually check the status of this version of Lumbrel under the \"Help\" menu."},
        {window.CheckBox9(), {20, 74, 271, 20}, "Check for new version on launch."},
        {window.SaveLabel(), {20, 39, 300, 27},
         "Saves your payment information for whenever you use Lumbrel.  This is only for non-account customers."},
        {window.SavePaymentBox(), {20, 14, 223, 20}, "Save Payment Information"},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_EQ(c.control->geometry(), c.where);
        // QWidget has no text(), so the control is cast first. The other branch uses its cast
        // unchecked: whatever is not a QLabel in the table must be a QAbstractButton.
        if (auto *label = qobject_cast<QLabel *>(c.control))
            EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        else
            EXPECT_EQ(qobject_cast<QAbstractButton *>(c.control)->text(), QString::fromUtf8(c.text));
    }
    QList<QWidget *> tabOrder{window.PushButton1()};
    // The focus chain is a ring, so the walk ends on coming back to the OK button. The limit of
    // nine entries ends it if the list grows without reaching that button.
    for (QWidget *w = tabOrder.last()->nextInFocusChain(); w != window.PushButton1() && tabOrder.size() < 9;
         w = w->nextInFocusChain()) {
        // The chain also holds widgets that Tab passes over, such as the labels; only those that
        // take focus by Tab count for the order.
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder << w;
    }
    EXPECT_EQ(tabOrder, QList<QWidget *>({window.PushButton1(), window.CheckBox5(), window.CheckBox11(),
                                          window.CheckBox9(), window.SavePaymentBox()}));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
}

TEST_F(PrefsWindowTest, AMissingPreferenceShowsAndStoresItsOwnDefault)
{
    // Not True for all: a missing ActiveFTP stays passive FTP, a missing
    // SavePayInfoToProfile keeps no payment data.
    PrefsWindow window;
    // A box is checked when its default differs from its inverted flag. For ActiveFTP, false !=
    // true gives a checked box; for SavePayInfoToProfile, false != false gives an unchecked one.
    for (const Box &b : kBoxes) {
        SCOPED_TRACE(b.name);
        // The document started empty, so an entry found here was written by the window. Without it
        // the value read next would prove nothing, hence the ASSERT.
        ASSERT_TRUE(root()->Exists(QLatin1String(b.key->name)));
        EXPECT_EQ(stored(*b.key), b.key->defaultValue);
        EXPECT_EQ((window.*b.box)()->isChecked(), b.key->defaultValue != b.inverted);
    }
    // The loop compares with the keys' own defaults and would follow a change of them; these two
    // lines pin the values themselves.
    EXPECT_FALSE(stored(PrefKeys::ActiveFTP));
    EXPECT_FALSE(stored(PrefKeys::SavePayInfoToProfile));
}

TEST_F(PrefsWindowTest, EveryToggleIsStoredAtOnceAndTheFTPBoxIsInverted)
{
    Prefs::setFirstRunDefaults(root());
    PrefsWindow window;
    for (const Box &b : kBoxes) {
        SCOPED_TRACE(b.name);
        QCheckBox *box = (window.*b.box)();
        // Taken before the click, so the check holds whichever value the key starts with. The
        // second click brings it back, and the loop leaves the document as it found it.
        const bool before = stored(*b.key);
        box->click();
        EXPECT_EQ(stored(*b.key), !before);
        // For CheckBox11 the click goes from checked to unchecked while ActiveFTP goes from false
        // to true: true == (false != true).
        EXPECT_EQ(stored(*b.key), box->isChecked() != b.inverted);
        box->click();
        EXPECT_EQ(stored(*b.key), before);
    }
    // Set from code instead of clicked: the entry must follow the box's state, however it was
    // changed.
    window.CheckBox11()->setChecked(false);
    EXPECT_TRUE(stored(PrefKeys::ActiveFTP)) << "unchecking passive FTP stores active FTP";

    // Closing with OK takes nothing back.
    window.show();
    // The window is shown first, as a window never shown would pass the visibility check without
    // having been closed.
    window.PushButton1()->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(stored(PrefKeys::ActiveFTP));
}

TEST_F(PrefsWindowTest, AnEntryOfAnotherTypeIsLeftAsItIs)
{
    root()->SetString(QStringLiteral("ActiveFTP"), QStringLiteral("yes"));
    PrefsWindow window;
    EXPECT_TRUE(window.CheckBox11()->isChecked()) << "read as its default, passive FTP";
    // The click changes the box but must not replace the string with a boolean, so both type and
    // text are compared afterwards.
    window.CheckBox11()->click();
    EXPECT_EQ(root()->GetType(QStringLiteral("ActiveFTP")), "string");
    EXPECT_EQ(root()->GetValue(QStringLiteral("ActiveFTP")), "yes");
}

TEST_F(PrefsWindowTest, ThePaymentBoxIsOfferedOnlyWithoutAnAccountNumber)
{
    struct Case {
        const char *name;
        bool profile;
        const char *accountNumber; // nullptr: no entry
        bool enabled;
    };
    // Only an absent or empty number leaves the box enabled. The blank is not trimmed: " " counts
    // as a number and disables it.
    const Case cases[] = {
        {"no profile", false, nullptr, true},
        {"no account number", true, nullptr, true},
        {"an empty account number", true, "", true},
        {"a blank", true, " ", false},
        {"an account number", true, "L-1042", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.setLumbrelPreferences(std::make_unique<plist>());
        // Stored as true, the opposite of its default, so that a checked box can only come from
        // the entry.
        Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
        if (c.profile) {
            // The document is fresh, so this call creates the profile. That is why the later calls
            // are made only for cases with a profile: asking for it would make one.
            plistDict *profile = Prefs::child(root(), PrefKeys::CustomerContactInfo);
            profile->SetString(QStringLiteral("First Name"), QStringLiteral("Ada"));
            if (c.accountNumber)
                Prefs::setValue(PrefKeys::AccountNumber, QString::fromLatin1(c.accountNumber));
        }
        // Counted before the window exists, to show that looking for the account number adds no
        // entry to the profile.
        const qint64 entries = c.profile ? Prefs::child(root(), PrefKeys::CustomerContactInfo)->count() : 0;

        PrefsWindow window;
        EXPECT_EQ(window.SavePaymentBox()->isEnabled(), c.enabled);
        EXPECT_TRUE(window.SavePaymentBox()->isChecked()) << "a disabled box still shows the preference";
        EXPECT_EQ(Prefs::exists(root(), PrefKeys::CustomerContactInfo), c.profile) << "no profile made";
        if (c.profile) {
            EXPECT_EQ(Prefs::child(root(), PrefKeys::CustomerContactInfo)->count(), entries) << "profile unchanged";
        }
    }
}

TEST_F(PrefsWindowTest, ThePreferencesCommandRunsANewModalDialogEachTime)
{
    PrefsWindow::RegisterHooks();
    int shown = 0;
    // A named std::function, because the lambda passes itself to the timer again. It holds shown
    // and itself by reference, so both must live until the last dialog has closed.
    std::function<void()> answer = [&] {
        auto *dialog = qobject_cast<PrefsWindow *>(QApplication::activeModalWidget());
        // The timer can fire before the dialog is the active modal one; it then tries again after
        // 10 ms.
        if (!dialog) {
            QTimer::singleShot(10, answer);
            return;
        }
        ++shown;
        dialog->CheckBox9()->click();
        dialog->PushButton1()->click();
    };
    for (int i = 0; i < 2; ++i) {
        // Queued before the call below, which blocks: the dialog's own event loop runs the timer,
        // and without it nothing would press OK.
        QTimer::singleShot(0, answer);
        GlobalMethods::ShowPrefs(); // returns once the dialog has closed
    }
    EXPECT_EQ(shown, 2);
    // The entry is missing at first and gets its default, true; the first dialog makes it false
    // and the second true again. A single toggle would leave false.
    EXPECT_TRUE(stored(PrefKeys::AutoUpdate)) << "two toggles, each in its own dialog";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PrefsWindowRestart, AChangeOutlivesARestartOnceTheDocumentIsSaved)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
    {
        // The inner scope ends this state and its window before the next state is built, so only
        // the saved file links the two.
        AppState state;
        state.ReadPreferences();
        PrefsWindow window;
        window.CheckBox11()->click(); // active FTP
        window.CheckBox5()->click();  // import subfolders
        window.close();
        ASSERT_TRUE(state.SavePreferences());
    }
    AppState next;
    next.ReadPreferences();
    PrefsWindow window;
    EXPECT_FALSE(window.CheckBox11()->isChecked());
    EXPECT_FALSE(window.CheckBox5()->isChecked());
    // Not clicked in the first run, so it shows that saving kept the other entries as they were.
    EXPECT_TRUE(window.CheckBox9()->isChecked());
    EXPECT_TRUE(Prefs::value(PrefKeys::ActiveFTP));
}
