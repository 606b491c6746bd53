// The customer profile window: its form, Continue's checks before anything
// is stored, the saved profile under fixed keys, the opening from a stored
// profile or an import list, and the hidden custom-login controls.
#include "profilefixture.h"

#include "app/buttons.h"
#include "app/core/customerprofile.h"
#include "settings/plistdict.h"
#include "windows/orderentry/orderentrymodel.h"
#include "windows/profile/errorprovider.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTranslator>

namespace {

// The order is the field order: entry k belongs to Field[k]. The eight required fields leave out
// 2, 3 and 10, so RequiredField(3) is entry 5, "City", and RequiredField(7) is entry 9, "E-Mail".
// The keys are spelled out here instead of being read from the window's captions, so a translated
// caption cannot change both sides of a comparison.
const QStringList kKeys = {"First Name", "Last Name", "Company (if applicable)", "AccountNumber",
                           "Address",    "City",      "State",                   "ZIP",
                           "Phone",      "E-Mail",    "PriceSheet"};

// Walks the dictionary by position, so comparing the result with kKeys checks the order of the
// entries as well as their presence. An empty dictionary gives an empty list.
QStringList keysOf(plistDict *dict)
{
    QStringList keys;
    for (qint64 i = 0; i < dict->count(); ++i)
        keys << dict->keyAt(i);
    return keys;
}

// Values come in the same positional order as keysOf, so entry i of both lists describes the same
// pair. A value stored under the wrong key shows up as a difference at that index.
QStringList valuesOf(plistDict *dict)
{
    QStringList values;
    for (qint64 i = 0; i < dict->count(); ++i)
        values << dict->GetString(dict->keyAt(i));
    return values;
}

class ProfilerTest : public ProfileFixture {};

} // namespace

// Checks the fixed layout first, then shows the window for the positions and the Tab order. The
// Tab order is taken twice, with the two boxes off and then on, because a disabled field drops out
// of tabChain.
TEST_F(ProfilerTest, FormHoldsTheProfileFieldsInFieldOrderAndKeepsTheLoginControlsOutOfReach)
{
    Profiler *window = Profiler::instance();
    ASSERT_EQ(window->Field.size(), 11);
    // FieldNumber is the highest index, not the count: eleven fields are numbered 0 to 10.
    EXPECT_EQ(window->FieldNumber, 10);
    // Company (2), account number (3) and price-sheet key (10) are the fields that may stay empty.
    // The required ones fill the numbers between, which is why RequiredField(7) is Field[9] below.
    EXPECT_EQ(window->Field[2], window->CompanyNameField());
    EXPECT_EQ(window->Field[3], window->AccountNumberField());
    EXPECT_EQ(window->Field[9], window->RequiredField(7));
    EXPECT_EQ(window->Field[10], window->PriceSheetKeyField());

    const QStringList captions = {"First Name", "Last Name", "Company (if applicable)", "AccountNumber",
                                  "Address",    "City",      "State",                   "ZIP",
                                  "Phone",      "E-Mail",    "PriceSheet"};
    for (int k = 0; k <= 10; ++k) {
        EXPECT_EQ(window->FieldLabel(k)->text(), captions[k]) << k;
        // All captions share one object name, as do the required fields below, so a lookup by name
        // cannot tell them apart; the index accessors can.
        EXPECT_EQ(window->FieldLabel(k)->objectName(), "FieldLabel");
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->RequiredField(i)->objectName(), "RequiredField");
    // The hidden captions and the custom login lie beyond the right edge.
    for (QWidget *hidden : {static_cast<QWidget *>(window->FieldLabel(3)), static_cast<QWidget *>(window->FieldLabel(10))}) {
        // isHidden reports that the widget itself was hidden, which is meaningful before the
        // window is shown. isVisible would be false for every child at this point.
        EXPECT_TRUE(hidden->isHidden());
        EXPECT_GE(hidden->x(), Profiler::kWidth);
    }
    EXPECT_EQ(window->centralWidget()->maximumSize(), QSize(Profiler::kWidth, Profiler::kHeight));
    // This removes the title bar's close button, but close() still works from code and is
    // exercised by a later test.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->KeyBox()->parentWidget(), window->GroupBox2());
    EXPECT_EQ(window->PriceSheetKeyField()->parentWidget(), window->GroupBox2());
    EXPECT_EQ(window->CustomFTPpassword()->echoMode(), QLineEdit::Password);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (QWidget *login : {static_cast<QWidget *>(window->FTPBox()), static_cast<QWidget *>(window->CustomFTPuser()),
                           static_cast<QWidget *>(window->CustomFTPpassword()), static_cast<QWidget *>(window->Label1())}) {
        // The login controls are not checked for being hidden, so two other things keep the
        // customer away from them: a place beyond the content's maximum width, and a focus policy
        // that Tab and mouse clicks pass over.
        EXPECT_GE(login->x(), Profiler::kWidth);
        EXPECT_EQ(login->focusPolicy(), Qt::NoFocus) << login->objectName().toStdString();
    }
    // Tab: the profile fields by their numbers, the account box, the lab's
    // home page, Continue, the lab's mail address, the price-sheet box; the
    // account number and the key only while their boxes are on.
    QList<QWidget *> expected = {window->RequiredField(0), window->RequiredField(1), window->CompanyNameField()};
    // Starts at 2 because required fields 0 and 1 already stand before the company field.
    for (int i = 2; i < 8; ++i)
        expected << window->RequiredField(i);
    expected << window->AccountBox() << window->HomePageLink() << window->ContinueButton() << window->EmailLink()
             << window->KeyBox();
    EXPECT_EQ(tabChain(window->RequiredField(0)), expected);
    window->AccountBox()->setChecked(true);
    window->KeyBox()->setChecked(true);
    // The order of the two inserts matters. With the account number in at 3, the e-mail field
    // moves to index 9, so 10 puts the key right after it and before the account box. Inserting at
    // 10 first would put the key behind the account box.
    expected.insert(3, window->AccountNumberField());
    expected.insert(10, window->PriceSheetKeyField());
    EXPECT_EQ(tabChain(window->RequiredField(0)), expected);

    // Return in a field presses Continue.
    bool continued = false;
    QObject::connect(window, &Profiler::continueFinished, [&] { continued = true; });
    // The fields are still empty, so this Continue is refused. That is enough here, because
    // continueFinished is sent for refused attempts too, and pressContinue relies on the same.
    QTest::keyClick(window->RequiredField(3), Qt::Key_Return);
    EXPECT_TRUE(continued);
}

// Every entry of the window's menu bar by its name: the four menus too
// (each as its action on the bar), and the Edit menu's two separators as two
// different entries.
TEST_F(ProfilerTest, MenuItemFindsEveryEntryOfTheMenuBarByName)
{
    Profiler *window = Profiler::instance();
    const char *menus[] = {"FileMenu", "EditMenu", "Help", "WindowMenu"};
    for (const char *name : menus) {
        QAction *menu = window->MenuItem(QLatin1String(name));
        ASSERT_NE(menu, nullptr) << name;
        ASSERT_NE(menu->menu(), nullptr) << name;
        // The menu's own object name is compared, not that of the action which stands for it on
        // the bar.
        EXPECT_EQ(menu->menu()->objectName(), name);
    }
    const char *items[] = {"FileOpen", "FileSelectFolder", "FileSaveOrder", "FileImportOrder", "FileQuit",
                           "EditUndo", "UntitledSeparator", "EditCut", "EditCopy", "EditPaste", "EditClear",
                           "UntitledMenu0", "EditSelectAll", "RemoveFile", "EditResumePartial", "EditUserProfile",
                           "InstructionManual", "HelpCheckForUpdate", "PrefsLink", "AppleAboutLumbrel",
                           "WindowIncompleteOrders", "PriceViewer", "WindowOrderSummary", "UploadLogger"};
    for (const char *name : items) {
        QAction *item = window->MenuItem(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->objectName(), name);
    }
    EXPECT_TRUE(window->MenuItem("UntitledSeparator")->isSeparator());
    EXPECT_TRUE(window->MenuItem("UntitledMenu0")->isSeparator());
    EXPECT_NE(window->MenuItem("UntitledSeparator"), window->MenuItem("UntitledMenu0"));
    // On macOS, Qt uses this role to move the entry into the application menu.
    EXPECT_EQ(window->MenuItem("FileQuit")->menuRole(), QAction::QuitRole);
    // An unknown name gives null, so a caller has to check the result before using it.
    EXPECT_EQ(window->MenuItem("NoSuchEntry"), nullptr);
}

// Follows the two-step refusal: the first Continue warns and sets SecondAttempt, the second one
// quits. After each step the stored profile and the preferences file are checked, since neither
// step may write.
TEST_F(ProfilerTest, EmptyRequiredFieldsStoreNothingAndASecondContinueQuitsWithoutDeletingAnything)
{
    // An order in the working folder and a price list in the program folder are put there
    // beforehand, so that the end of the test can show both survive the quit.
    ASSERT_TRUE(testsupport::writeFile(GlobalMethods::WorkingFolder() + "/Order-1/Order Data.vedErera", "<Order/>"));
    ASSERT_TRUE(testsupport::writeFile(data->programFolder() + "/prices.xml", "<PriceList/>"));

    Profiler *window = Profiler::instance();
    // The company is optional and the address is well formed, so required fields 0 to 6 remain
    // empty. A single filled field must not be enough to get through.
    window->CompanyNameField()->setText("Berg Print");
    window->RequiredField(7)->setText("ann@example.com");
    ASSERT_TRUE(pressContinue(window));
    // Seven fields are empty, yet the customer gets one notice, not one for each field.
    ASSERT_EQ(notifications().size(), 1);
    EXPECT_EQ(notifications()[0].title, "Error");
    EXPECT_EQ(notifications()[0].message, Profiler::kIncompleteInformation());
    // The warning stands once, at the first empty field; the others are
    // marked as required.
    EXPECT_EQ(window->ValidationErrorNotifier()->errorMessage(window->RequiredField(0)),
              Profiler::kIncompleteInformation());
    // Stops before 7, the e-mail field, which was filled and is checked for having no mark.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(window->ValidationErrorNotifier()->errorMessage(window->RequiredField(i)), "Required.") << i;
    EXPECT_FALSE(window->ValidationErrorNotifier()->hasError(window->RequiredField(7)));
    EXPECT_TRUE(window->SecondAttempt);
    // The preferences in memory and the file are checked separately: a profile stored only in
    // memory would still reach the disk with the next save.
    EXPECT_FALSE(CustomerProfile::Exists(root())) << "a refused Continue stored the profile";
    EXPECT_FALSE(fileWritten());

    // Insisting quits the program: nothing saved, nothing deleted.
    ASSERT_TRUE(pressContinue(window));
    // The fixture's quit hook only counts, so the test goes on after the program would have ended
    // and can look at what is left.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(mainShown, 0);
    // Still the one notice from the first press; the second press quits without another warning.
    EXPECT_EQ(notifications().size(), 1);
    EXPECT_FALSE(CustomerProfile::Exists(root()));
    EXPECT_FALSE(fileWritten());
    EXPECT_TRUE(QFileInfo::exists(GlobalMethods::WorkingFolder() + "/Order-1/Order Data.vedErera"));
    EXPECT_TRUE(QFileInfo::exists(data->programFolder() + "/prices.xml"));
}

// SecondAttempt must not outlive the state it was set for. If it did, a field emptied later would
// make the next Continue quit without a fresh warning.
TEST_F(ProfilerTest, AfterARefusalFilledThenEmptiedAgainTheNextContinueWarnsAgain)
{
    Profiler *window = Profiler::instance();
    ASSERT_TRUE(pressContinue(window));
    ASSERT_TRUE(window->SecondAttempt);
    // filledWindow goes through Profiler::instance, which hands back the window already open, so
    // its result is not needed. Filling the fields is what resets SecondAttempt.
    filledWindow();
    EXPECT_FALSE(window->SecondAttempt);
    window->RequiredField(4)->clear();
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(quits, 0);
    // One notice from the refusal of the blank form and one from this refusal.
    EXPECT_EQ(notifications().size(), 2);
    EXPECT_TRUE(window->ValidationErrorNotifier()->hasError(window->RequiredField(4)));
    EXPECT_FALSE(CustomerProfile::Exists(root()));
}

// A malformed address is treated more mildly than an empty field: it is marked at the field, with
// no notice and no step towards quitting.
TEST_F(ProfilerTest, MalformedEmailAddressIsMarkedAndNothingIsStored)
{
    Profiler *window = filledWindow();
    // The address has an @ but no dot in its domain part; adding ".no" further down makes it
    // acceptable.
    window->RequiredField(7)->setText("ann@example");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(window->ValidationErrorNotifier()->errorMessage(window->RequiredField(7)),
              "This does not appear to be a valid email address.  Please check formatting and spelling.");
    // The window's own focusWidget names the child that will have the focus even while the window
    // is not shown. QApplication::focusWidget would need an active window.
    EXPECT_EQ(window->focusWidget(), window->RequiredField(7));
    // Pressing Continue again with a bad address must therefore not quit the program.
    EXPECT_FALSE(window->SecondAttempt);
    EXPECT_FALSE(CustomerProfile::Exists(root()));
    EXPECT_FALSE(fileWritten());
    EXPECT_EQ(Profiler::existing(), window);
    // Correcting the address takes the mark away.
    window->RequiredField(7)->setText("ann@example.no");
    EXPECT_FALSE(window->ValidationErrorNotifier()->hasError(window->RequiredField(7)));
}

// A refusal's reason shows as text right under its field's row, as soon as
// Continue is pressed, moving what stands below and covering nothing; it
// goes when the field is mended.
TEST_F(ProfilerTest, ARefusalShowsItsReasonBesideTheFieldUntilTheFieldIsMended)
{
    Profiler *window = filledWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QLineEdit *email = window->RequiredField(7);
    // Taken before any reason is shown and used twice: the button must stand lower while the
    // reason is there, and return to exactly this position afterwards.
    const QPoint continueAt = window->ContinueButton()->pos();
    EXPECT_EQ(window->ValidationErrorNotifier()->messageLabel(email), nullptr);
    email->setText("ann@example");
    ASSERT_TRUE(pressContinue(window));
    // A QPointer becomes null when the label is deleted. The check after the correction depends on
    // this; a plain pointer would dangle there.
    const QPointer<QLabel> reason = window->ValidationErrorNotifier()->messageLabel(email);
    ASSERT_NE(reason, nullptr);
    // Lets the event loop run, so that the layout has settled before positions are read.
    QTest::qWait(20);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), Profiler::kBadEmailAddress());
    EXPECT_GT(reason->y(), email->geometry().bottom());
    // Together with the next check, this demands that the label spans at least the full width of
    // the field.
    EXPECT_LE(reason->x(), email->x());
    EXPECT_GE(reason->geometry().right(), email->geometry().right());
    // A label lower than its heightForWidth would cut off the last wrapped line of the reason.
    EXPECT_GE(reason->height(), reason->heightForWidth(reason->width()));
    // The button below moved down to make room; nothing covers the text.
    EXPECT_GT(window->ContinueButton()->y(), reason->geometry().bottom());
    EXPECT_GT(window->ContinueButton()->y(), continueAt.y());
    // Geometry is relative to the parent, so only siblings can be compared directly. Deeper
    // children are left out for that reason.
    for (QWidget *other : reason->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != reason && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(reason->geometry())) << other->objectName().toStdString();
        }
    }
    // Mended: the reason goes, and the mark with it.
    email->setText("ann@example.no");
    QTest::qWait(20);
    EXPECT_TRUE(reason.isNull()) << "the mended row kept its line of text";
    EXPECT_FALSE(window->ValidationErrorNotifier()->hasError(email));
    EXPECT_EQ(window->ContinueButton()->pos(), continueAt);

    // Every required field empty: each is marked, and the window shows the
    // warning once, under the first.
    for (int i = 0; i < 8; ++i)
        window->RequiredField(i)->clear();
    // The earlier refusal was for a malformed address and left SecondAttempt unset, so this press
    // warns instead of quitting.
    ASSERT_TRUE(pressContinue(window));
    QTest::qWait(20);
    // Collects the labels that carry the long warning. Exactly one may, while the other seven say
    // "Required."
    QSet<QLabel *> warnings;
    for (int i = 0; i < 8; ++i) {
        QLabel *label = window->ValidationErrorNotifier()->messageLabel(window->RequiredField(i));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_TRUE(label->isVisible()) << i;
        if (label->text().contains(Profiler::kIncompleteInformation()))
            warnings.insert(label);
        else
            EXPECT_EQ(label->text(), "Required.") << i;
    }
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(window->ValidationErrorNotifier()->messageLabel(window->RequiredField(0))->text().startsWith(
        Profiler::kIncompleteInformation()));
}

// Covers the whole accepted path: profile in memory, file on disk, its permissions, the hand-over
// to the main window and the closing of the form.
TEST_F(ProfilerTest, AcceptedProfileIsSavedUnderFixedKeysInAnyLanguageAndShowsTheMainWindow)
{
    // A translation of the captions changes what the customer reads, not
    // the keys.
    class Translator : public QTranslator {
    public:
        // The source texts are identifiers such as kFirstName, not English captions, so the match
        // is on those within the "Profiler" context.
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            if (QByteArray(context) == "Profiler" && QByteArray(source) == "kFirstName")
                return "Vorname";
            if (QByteArray(context) == "Profiler" && QByteArray(source) == "kCity")
                return "Stadt";
            // A null string tells Qt there is no translation here, so the other captions keep
            // their defaults.
            return QString();
        }
        // A QTranslator with no file loaded reports itself as empty, and installTranslator then
        // returns false. This override makes it count as a loaded one.
        bool isEmpty() const override { return false; }
    } translator;
    // Must come before filledWindow, because the window takes its captions while it is being
    // built. They stay translated after the translator is removed.
    QCoreApplication::installTranslator(&translator);
    Profiler *window = filledWindow();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(window->FieldLabel(0)->text(), "Vorname");
    EXPECT_EQ(window->FieldLabel(5)->text(), "Stadt");

    window->RequiredField(0)->setText("   "); // blanks count as filled, stored as typed
    window->AccountBox()->setChecked(true);
    window->AccountNumberField()->setText("A-17");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_TRUE(notifications().isEmpty()) << messages().join(" | ").toStdString();

    // Eleven values in field order. The company (2) and the price-sheet key (10) were left empty
    // and are still stored, as empty texts, so the list of keys is always complete.
    const QStringList expected = {"   ", "Berg", "", "A-17", "1 Main St", "Oslo", "OS", "0150",
                                  "555-1234", "ann@example.com", ""};
    plistDict *profile = root()->child("CustomerContactInfo");
    EXPECT_EQ(keysOf(profile), kKeys);
    EXPECT_EQ(valuesOf(profile), expected);
    ASSERT_TRUE(fileWritten());
    // Reads the file into a new document, so the checks below see what was really written and not
    // the copy in memory.
    const auto onDisk = fileOnDisk();
    plistDict *saved = onDisk->root()->child("CustomerContactInfo");
    EXPECT_EQ(keysOf(saved), kKeys);
    EXPECT_EQ(valuesOf(saved), expected);
    // The mask keeps just the read bits of group and others, and both must be off. The owner's
    // bits do not matter here.
    EXPECT_EQ(QFile::permissions(prefsFile()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(quits, 0);
    // The window goes away some time after continueFinished, so its end is waited for instead of
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([] { return Profiler::existing() == nullptr; }, 5000)) << "the window stayed";
}

TEST_F(ProfilerTest, OpeningFillsTheFieldsFromTheStoredProfileByKey)
{
    // Entries by key, in another order than the fields.
    plistDict *profile = root()->child("CustomerContactInfo");
    // The e-mail address is stored first on purpose: code that read by position would put it into
    // the first-name field. Keys that are absent, such as "Last Name", must not upset the opening.
    profile->SetString("E-Mail", "ann@example.com");
    profile->SetString("PriceSheet", "KEY 1");
    profile->SetString("First Name", "Ann");
    profile->SetString("AccountNumber", "A-17");
    profile->SetString("City", "Oslo");

    Profiler *window = Profiler::instance();
    EXPECT_EQ(window->RequiredField(0)->text(), "Ann");
    EXPECT_EQ(window->RequiredField(3)->text(), "Oslo");
    EXPECT_EQ(window->RequiredField(7)->text(), "ann@example.com");
    EXPECT_EQ(window->AccountNumberField()->text(), "A-17");
    EXPECT_TRUE(window->AccountBox()->isChecked());
    EXPECT_TRUE(window->AccountNumberField()->isEnabled());
    EXPECT_EQ(window->PriceSheetKeyField()->text(), "KEY 1");
    EXPECT_TRUE(window->KeyBox()->isChecked());
    EXPECT_TRUE(window->PriceSheetKeyField()->isEnabled());
    EXPECT_FALSE(window->PriceSheetKeyField()->isHidden());
    EXPECT_FALSE(Prefs::value(PrefKeys::PriceSheetChanged)) << "filling the fields left a change pending";
    // A stored account number: the cursor opens in its field.
    EXPECT_EQ(window->focusWidget(), window->AccountNumberField());
    // The focus of the whole application exists only in an active window, so the window is shown
    // and activated before the cursor is checked a second time.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), window->AccountNumberField());
    // With the old window gone, the next instance() builds a new one that reads the changed
    // profile.
    delete window;

    // Without account number and key: both boxes off, their fields closed.
    profile->SetString("AccountNumber", "");
    profile->SetString("PriceSheet", "");
    // Both keys still exist but hold empty text, which counts as having no number and no key.
    window = Profiler::instance();
    EXPECT_FALSE(window->AccountBox()->isChecked());
    EXPECT_FALSE(window->AccountNumberField()->isEnabled());
    EXPECT_FALSE(window->KeyBox()->isChecked());
    EXPECT_FALSE(window->PriceSheetKeyField()->isEnabled());
    // The two closed fields differ: the account number is only disabled, while the price-sheet key
    // is hidden as well.
    EXPECT_TRUE(window->PriceSheetKeyField()->isHidden());
    EXPECT_EQ(window->focusWidget(), window->RequiredField(0));
}

TEST_F(ProfilerTest, ChangingOneFieldKeepsEveryEntryInItsPlaceAndFetchesNoPriceList)
{
    // Store takes its values in field order, here with company, account number and price-sheet key
    // empty.
    CustomerProfile::Store(root(), {"Ann", "Berg", "", "", "1 Main St", "Oslo", "OS", "0150", "555-1234",
                                    "ann@example.com", ""});
    Profiler *window = Profiler::instance();
    window->RequiredField(3)->setText("Bergen");
    // Replaces the fixture's hook, which would report a working network, so that a network check
    // started by this Continue fails the test.
    StartupHooks::checkNetwork = [](QObject *, std::function<void(bool)>) {
        ADD_FAILURE() << "a price list was fetched";
    };
    ASSERT_TRUE(pressContinue(window));
    plistDict *profile = root()->child("CustomerContactInfo");
    EXPECT_EQ(keysOf(profile), kKeys);
    EXPECT_EQ(profile->GetString("City"), "Bergen");
    // City keeps index 5, which shows the value was replaced in place and not removed and added
    // again at the end.
    EXPECT_EQ(profile->keyAt(5), "City");
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(mainShown, 1);
}

TEST_F(ProfilerTest, ImportListFillsTheFieldsOnceOnlyWithoutAStoredProfile)
{
    const QStringList imported = {"Ann", "Berg", "Berg Print", "A-17", "1 Main St", "Oslo", "OS", "0150",
                                  "555-1234", "ann@example.com", "KEY 1"};
    // The last two arguments are the first and last index, both included: 0 to 10 for the eleven
    // entries, and 0 to 0 for the single entry further down.
    root()->SetList("ProfileImport", imported, 0, imported.size() - 1);
    Profiler *window = Profiler::instance();
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(window->Field[k]->text(), imported[k]) << k;
    EXPECT_TRUE(window->AccountBox()->isChecked());
    EXPECT_TRUE(window->KeyBox()->isChecked());
    // The list is used up by the opening; if it stayed, it could fill a later form again.
    EXPECT_FALSE(root()->Exists("ProfileImport"));
    delete window;

    // Beside a stored profile the list is neither used nor removed.
    root()->SetList("ProfileImport", {"Bo"}, 0, 0);
    // One value is enough for a profile to count as stored, and "Ann" instead of "Bo" in the field
    // then shows which source was used.
    CustomerProfile::Store(root(), {"Ann"});
    window = Profiler::instance();
    EXPECT_EQ(window->RequiredField(0)->text(), "Ann");
    EXPECT_TRUE(root()->Exists("ProfileImport"));
}

TEST_F(ProfilerTest, UncheckingTheAccountBoxEmptiesTheNumber)
{
    Profiler *window = filledWindow();
    window->AccountBox()->setChecked(true);
    window->AccountNumberField()->setText("A-17");
    // Switching the box off has to clear the text too, not just disable the field, or Continue
    // would save a number the customer had withdrawn.
    window->AccountBox()->setChecked(false);
    EXPECT_TRUE(window->AccountNumberField()->text().isEmpty());
    EXPECT_FALSE(window->AccountNumberField()->isEnabled());
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(Prefs::value(PrefKeys::AccountNumber), "");
}

TEST_F(ProfilerTest, AFailedSaveIsToldAndKeepsTheWindowOpen)
{
    // The folder in this path does not exist, so writing the file fails while the form itself is
    // valid.
    state->LumbrelPreferences()->setSavePath(data->programFolder() + "/missing folder/prefs.plist");
    Profiler *window = filledWindow();
    ASSERT_TRUE(pressContinue(window));
    ASSERT_EQ(notifications().size(), 1);
    EXPECT_EQ(notifications()[0].title, "Error");
    // Only the beginning is compared, because the reason in the parentheses depends on the
    // failure.
    EXPECT_TRUE(notifications()[0].message.startsWith("Your profile could not be saved ("))
        << notifications()[0].message.toStdString();
    EXPECT_EQ(mainShown, 0);
    // After a successful Continue the window closes with a delay. The wait gives a wrongly started
    // closing time to happen, which an immediate check would miss.
    QTest::qWait(50);
    EXPECT_EQ(Profiler::existing(), window);

    // With the real path back, the same window saves on the next press: a failed save leaves the
    // form usable with its contents.
    state->LumbrelPreferences()->setSavePath(prefsFile());
    ASSERT_TRUE(pressContinue(window));
    EXPECT_TRUE(fileWritten());
    EXPECT_EQ(mainShown, 1);
}

TEST_F(ProfilerTest, ClosedWithoutAProfileQuitsAtTheFirstStartAndGoesBackToAnOpenMainWindowLater)
{
    Profiler::instance()->close();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(mainShown, 0);
    EXPECT_FALSE(fileWritten());
    // The closed window must be gone before instance() is called again, so that the second half
    // starts with a new one.
    ASSERT_TRUE(QTest::qWaitFor([] { return Profiler::existing() == nullptr; }, 5000));

    // Answers the question about resuming with no, so the main window opens without waiting for a
    // customer.
    MainHooks::askResumePartial = [](QWidget *) { return false; };
    Main::instance()->show();
    Profiler::instance()->close();
    // The count stays at 1 from the first close: with a main window open, closing the form adds no
    // quit. mainShown stays 0 because Main was opened directly, not through the counted hook.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(mainShown, 0);
}

TEST_F(ProfilerTest, OneWindowAtATimeKeepsWhatWasTyped)
{
    // Puts the window's own functions behind the hooks. The calls below come through both
    // MainHooks and StartupHooks and must reach the same window.
    Profiler::RegisterHooks();
    MainHooks::showProfileWindow();
    Profiler *window = Profiler::existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(StartupHooks::profileWindowOpen());
    window->RequiredField(1)->setText("Berg");
    StartupHooks::showProfileWindow();
    EXPECT_EQ(Profiler::existing(), window);
    EXPECT_EQ(window->RequiredField(1)->text(), "Berg");
}

TEST_F(ProfilerTest, AddressLabelFillsOnceTheLabsNameArrives)
{
    // Takes back the name the fixture has set, since the label waits for it.
    Prefs::setValue(PrefKeys::Company, QString());
    Profiler *window = Profiler::instance();
    window->show();
    // Time for the timer to fire while there is no name; it has to leave the label empty and keep
    // running.
    QTest::qWait(120);
    EXPECT_TRUE(window->myAddressLabel()->text().isEmpty());
    EXPECT_TRUE(window->AddressLabelTimer()->isActive());
    Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
    // No events are processed between setting the name and the phone, so the timer cannot fire in
    // between and build the label without the phone number.
    Prefs::setValue(PrefKeys::Phone, QStringLiteral("555-0100"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->AddressLabelTimer()->isActive(); }, 5000));
    EXPECT_TRUE(window->myAddressLabel()->text().startsWith("Tessary Photo Lab\n"));
    EXPECT_TRUE(window->myAddressLabel()->text().endsWith("Tel:  555-0100"));
}

// The window, not only its content, stops at 468 x 491 of content: it can
// be made smaller and back, never larger.
TEST_F(ProfilerTest, TheWindowIsNeverLargerThanItsOpeningSize)
{
    Profiler *window = Profiler::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->centralWidget()->size(), QSize(Profiler::kWidth, Profiler::kHeight));
    // The window is taller than its content by the menu bar, so the height limits below allow for
    // it. The next check requires the bar to take up space inside the window.
    const int bar = window->height() - Profiler::kHeight; // the menu bar's
    EXPECT_GT(bar, 0);
    EXPECT_LE(window->maximumWidth(), Profiler::kWidth);
    EXPECT_LE(window->maximumHeight(), Profiler::kHeight + bar);
    window->resize(900, 900);
    QCoreApplication::processEvents();
    EXPECT_LE(window->width(), Profiler::kWidth);
    EXPECT_LE(window->height(), Profiler::kHeight + bar);
    EXPECT_LE(window->centralWidget()->width(), Profiler::kWidth);
    EXPECT_LE(window->centralWidget()->height(), Profiler::kHeight);
    // Smaller than the content in both directions; the exact size afterwards shows that no minimum
    // size holds the window open.
    window->resize(200, 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(200, 150));
    window->resize(Profiler::kWidth, Profiler::kHeight + bar);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->centralWidget()->size(), QSize(Profiler::kWidth, Profiler::kHeight));
}

// The lab's address shows on several lines, and a line wider than the
// label wraps onto the next instead of being cut at the label's edge.
TEST_F(ProfilerTest, TheLabsAddressWrapsWithinItsLabel)
{
    Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
    Prefs::setValue(PrefKeys::Address, QStringLiteral("Unit 14, Old Harbour Warehouse, 1200 Canal Street East"));
    Prefs::setValue(PrefKeys::Phone, QStringLiteral("555-0100"));
    Profiler *window = Profiler::instance();
    window->show();
    QLabel *label = window->myAddressLabel();
    // The label is filled by a timer and not while the window is built, so its text has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label->text().isEmpty(); }, 5000));
    const QStringList lines = label->text().split(u'\n');
    // Name, address and phone make one line of text each.
    ASSERT_EQ(lines.size(), 3);
    const QFontMetrics metrics(label->font());
    // A precondition of the test: if the address fitted on one line in the current font, the
    // checks below would pass without any wrapping.
    ASSERT_GT(metrics.horizontalAdvance(lines[1]), label->contentsRect().width()) << "the address fits on one line";
    // What the label needs at the least fits its width: the long line is
    // broken between words, not cut at the edge.
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
    // Three lines of text without wrapping need about three line spacings, so more than that means
    // at least one line was broken.
    EXPECT_GT(label->heightForWidth(label->width()), 3 * metrics.lineSpacing());
}

TEST_F(ProfilerTest, StoredCustomLoginOpensCheckedAndUncheckingRemovesIt)
{
    Prefs::setValue(PrefKeys::CustomFTPLogon, QStringLiteral("ann"));
    Prefs::setValue(PrefKeys::CustomFTPPassword, QStringLiteral("s3cret pass"));
    Profiler *window = Profiler::instance();
    EXPECT_TRUE(window->FTPBox()->isChecked());
    EXPECT_EQ(window->CustomFTPuser()->text(), "ann");
    EXPECT_EQ(window->CustomFTPpassword()->text(), "s3cret pass");
    // storedText gives the text as it is kept in the preferences, while the field above shows the
    // readable password.
    EXPECT_NE(Prefs::storedText(PrefKeys::CustomFTPPassword), "s3cret pass") << "stored in the clear";

    // A user name without a password: a mark, no test.
    window->CustomFTPpassword()->clear();
    // The handlers are called directly because the window is never shown here and so gets no real
    // focus changes.
    window->CustomFTPpassword_LostFocus();
    EXPECT_EQ(window->ValidationErrorNotifier()->errorMessage(window->CustomFTPpassword()), "A password is required.");
    window->CustomFTPuser_LostFocus();
    EXPECT_FALSE(window->testingLogin());
    EXPECT_TRUE(notifications().isEmpty());

    window->FTPBox()->setChecked(false);
    EXPECT_TRUE(window->CustomFTPuser()->text().isEmpty());
    // Both stored entries must be emptied along with the fields, or the next opening would find a
    // login and check the box again.
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPPassword), "");
    delete window;

    // Nothing stored: the box opens unchecked, the fields hidden.
    window = Profiler::instance();
    EXPECT_FALSE(window->FTPBox()->isChecked());
    EXPECT_TRUE(window->CustomFTPuser()->isHidden());
}

TEST_F(ProfilerTest, TextsAreTheEnglishDefaults)
{
    EXPECT_EQ(Profiler::kIncompleteInformation(),
              "One or more required fields are empty.  Clicking \"Continue\" again, in this state, will quit "
              "Lumbrel without saving this form; nothing stored before is removed.");
    // The length and the number of carriage returns stand in for the full text, so an edit to this
    // message needs new numbers here.
    EXPECT_EQ(Profiler::kPleaseEnterInformation().size(), 157);
    EXPECT_EQ(Profiler::kPleaseEnterInformation().count(u'\r'), 3);
    // The lab's name is put between the two halves as it is, so the halves have to bring the
    // spaces around it.
    const QString joined = Profiler::kPriceSheetError1() + "Tessary Photo Lab" + Profiler::kPriceSheetError2();
    EXPECT_TRUE(joined.contains("Contact Tessary Photo Lab if the problem persists."));
    EXPECT_EQ(Profiler::kCustomInfoHeader(),
              "Complete the following only if the lab has given you this information.  If blank, defaults are used.");
    EXPECT_EQ(Profiler::kCustomeFTPfailure(), "Check your login and password.");
}

// An accepted profile that names a lab account settles the payment: the
// open main window's panel turns its Payment button off and tells the
// customer, with no payment choice stored.
TEST_F(ProfilerTest, AnAccountNumberSettlesThePaymentInTheOpenPanel)
{
    // The main window is opened before the profile window, since the test is about a panel that
    // already exists being updated.
    MainHooks::askResumePartial = [](QWidget *) { return false; };
    Main::instance()->show();
    MainContainer *panel = MainContainer::Current();
    ASSERT_NE(panel, nullptr);
    // The starting state: without an account number the button is on, so its being off later is
    // the work of the accepted profile.
    EXPECT_TRUE(panel->PayButton()->isEnabled());

    Profiler *window = filledWindow();
    window->AccountBox()->setChecked(true);
    window->AccountNumberField()->setText("A-17");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_FALSE(panel->PayButton()->isEnabled());
    EXPECT_TRUE(panel->SavedPayment()->isVisibleTo(panel));
    EXPECT_EQ(panel->SavedPayment()->text(), MainContainerTexts::kYouHaveAnAccount());
}
