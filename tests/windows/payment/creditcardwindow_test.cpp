// The payment window: its form, the opening from the stored choice, Card
// and COD, the check at OK, what each way out leaves in the preferences file,
// and that no card value reaches the transcript, a log or a notification.
#include "app/core/appstate.h"
#include "app/core/apphooks.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/paymentchoice.h"
#include "app/core/preferenceswriter.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "settings/plist.h"
#include "windows/upload/uploadwindowhooks.h"
#include "testsupport.h"
#include "windows/main/filetypes.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/payment/creditcardwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Drives the payment window with simulated clicks and keys, then checks what reached the
// preferences record in memory, the preferences file and the notification history. The fixture
// gives each test its own temporary file, record and price list; a test opens the window, fills it
// with enterCard, leaves it and waits for closed() before it goes on. The file is written in the
// background, so written() has to come before a look at it. The card code, the notification
// history and the hooks outlive a single test, so setup, teardown and scope guards reset them. The
// function here prints a QString as quoted text when a gtest comparison fails.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// SetUp installs this key before a test touches any card value, so each test of the fixture stores
// and reads cards under the same key.
const char kKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// Passes the check digit: doubling every second digit from the right gives 8 + 7 * 2, the other
// eight digits add 8, and the sum 30 is a multiple of ten. Ending in 2 instead, the sum is 31 and
// OK refuses the number.
const char kNumber[] = "4111111111111111";
// Three digits, as Visa asks. They occur neither in kNumber nor in kExpiry, so a hit on them in a
// text means the code itself.
const char kCode[] = "737";
// Must lie in the future, because OK refuses an expired card. The tests that expect OK to take
// this card hold only until that month has passed.
const char kExpiry[] = "11/39";

// Log messages of the test, to look for card data in them.
QStringList g_log;
// Qt takes a plain function as message handler, hence the global list rather than a member. The
// messages are not passed on, so they do not show on the console while a test runs.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message) { g_log << message; }

// gtest builds a new fixture for each test. The members are destroyed in reverse order, so the
// application state goes before the temporary folder that holds its preferences file.
class PaymentWindowTest : public ::testing::Test {
protected:
    // A failed assertion in here skips the test body, but TearDown still runs. The message handler
    // is then not installed yet and previousHandler is null, which Qt takes as a return to its
    // default handler.
    void SetUp() override
    {
        BletchleyPark::setKeyTextForTesting(kKey);
        PaymentChoice::ForgetCardCode();
        Notifications::instance()->clearHistory();
        auto document = std::make_unique<plist>();
        document->NewDocument(prefsPath());
        Prefs::setFirstRunDefaults(document->root());
        // The state owns the document from here on; tests reach it through root(). The save that
        // follows puts the defaults on disk, so reading the file works even before the window has
        // written anything.
        state.setLumbrelPreferences(std::move(document));
        // A run that has its preferences file.
        ASSERT_TRUE(state.SavePreferences());
        // These names become rows 1 to 3 of the card type popup, below the "Card Type" row 0. The
        // row numbers given to enterCard depend on this order: 1 is Visa, 2 MasterCard, 3 American
        // Express.
        AppHooks::priceListXml = [] {
            return QStringLiteral("<PriceList><Credit_Cards>Visa,MasterCard,American Express</Credit_Cards></PriceList>");
        };
        g_log.clear();
        previousHandler = qInstallMessageHandler(keepMessage);
    }
    // The order matters: a running write finishes while its folder still exists, and a window that
    // a test left open is deleted before the hooks go back to their defaults. Deleting is harmless
    // when no window is left, since existing() is then null.
    void TearDown() override
    {
        EXPECT_TRUE(written());
        qInstallMessageHandler(previousHandler);
        delete CreditCardWindow::existing();
        AppHooks::resetToDefaults();
        PaymentChoice::ForgetCardCode();
    }

    QString prefsPath() const { return dir.filePath("prefs.plist"); }
    // The record in memory, which can differ from the file: a card that is not to be kept is found
    // here but not there.
    plistDict *root() const { return state.LumbrelPreferences()->root(); }

    // Every write the window asked for has answered (the box's, OK's).
    static bool written()
    {
        // qWaitFor keeps the event loop running, so the answer of a background write can arrive.
        // It returns as soon as the writer is idle and gives false after a minute.
        return QTest::qWaitFor([] { return !PreferencesWriter::Busy(); }, 60000);
    }
    // The preferences file as the next save writes it.
    QByteArray fileAfterSave()
    {
        // Waits first, so that the save and the read after it do not meet a write still under way.
        // The checks are EXPECT because gtest's ASSERT works only in functions that return void.
        EXPECT_TRUE(written());
        EXPECT_TRUE(state.SavePreferences());
        return testsupport::readFile(prefsPath());
    }
    // The preferences document as the file holds it after a save.
    std::unique_ptr<plist> savedDocument()
    {
        EXPECT_TRUE(written());
        EXPECT_TRUE(state.SavePreferences());
        // Parsed anew from disk, so a test can compare the file with the record in memory instead
        // of looking at the same object twice.
        return std::make_unique<plist>(prefsPath());
    }

    static CreditCardWindow *open()
    {
        CreditCardWindow *window = CreditCardWindow::ShowPaymentWindow();
        EXPECT_TRUE(window && window->isVisible());
        return window;
    }
    // Card chosen as the customer chooses it, then the fields typed.
    static void enterCard(CreditCardWindow *w, int typeRow, const QString &number, const QString &expiry,
                          const QString &code)
    {
        // The order is needed: under COD the popup is closed, and the three fields stay closed
        // until a card type is chosen, so keys sent earlier would not arrive. The type also sets
        // how many digits the code field takes.
        QTest::mouseClick(w->Termsbutton(0), Qt::LeftButton);
        w->CardTypePopup()->setCurrentIndex(typeRow);
        for (auto [field, text] : {std::pair{w->CardNumberField(), number}, std::pair{w->ExpirationField(), expiry},
                                   std::pair{w->VCodeField(), code}}) {
            // The window may open on a stored card or still hold an earlier entry, and typing
            // would add to that text. Keys are sent one by one, so the field's own filter sees
            // each character as it would from a customer.
            field->clear();
            QTest::keyClicks(field, text);
        }
    }
    // The window may go away only some time after the click that closes it, so this waits until it
    // is no longer registered. A pointer got from open() must not be used after this returns true.
    static bool closed() { return QTest::qWaitFor([] { return CreditCardWindow::existing() == nullptr; }, 60000); }

    QTemporaryDir dir;
    AppState state;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(PaymentWindowTest, OpensWithItsFormAndTheStoredNothing)
{
    CreditCardWindow *w = open();
    EXPECT_EQ(w->windowTitle(), "Enter Credit/Debit Card");
    // The design's size, or wider where this desktop's masked signs need
    // more room for the longest number the field takes.
    EXPECT_GE(w->width(), 429);
    // Unlike the width, the height is fixed exactly.
    EXPECT_EQ(w->height(), 185);
    EXPECT_EQ(w->Termsbutton(0)->text(), "Card");
    EXPECT_EQ(w->Termsbutton(1)->text(), "COD");
    EXPECT_EQ(w->Termsbutton(0)->Index(), 0);
    EXPECT_EQ(w->Termsbutton(1)->Index(), 1);
    EXPECT_EQ(w->Termsbutton(1)->geometry(), QRect(20, 59, 72, 20));
    EXPECT_EQ(w->CardCaption()->text(), "Card Number");
    EXPECT_EQ(w->StaticText2()->text(), "Expires");
    EXPECT_EQ(w->StaticText3()->text(), "3-Digit Code");
    EXPECT_EQ(w->CheckBox1()->text(), "Remember for Future Sessions.");
    EXPECT_TRUE(w->StaticText4()->text().startsWith("Since this is only a demonstration"));
    EXPECT_EQ(w->PushButton1()->text(), "OK");
    EXPECT_TRUE(w->PushButton1()->isDefault());
    EXPECT_EQ(w->PushButton2()->text(), "Cancel");

    QStringList rows;
    for (int i = 0; i < w->CardTypePopup()->count(); ++i)
        rows << w->CardTypePopup()->itemText(i);
    EXPECT_EQ(rows, QStringList({"Card Type", "Visa", "MasterCard", "American Express"}));

    // Nothing stored: COD, empty closed fields, the box as the first run left it.
    EXPECT_TRUE(w->Termsbutton(1)->isChecked());
    EXPECT_FALSE(w->Termsbutton(0)->isChecked());
    EXPECT_FALSE(w->CardTypePopup()->isEnabled());
    for (QLineEdit *field : {w->CardNumberField(), w->ExpirationField(), w->VCodeField()}) {
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    EXPECT_FALSE(w->CheckBox1()->isChecked());
    // Looks at the record in memory, so even an unsaved entry made by opening the window would be
    // found.
    EXPECT_FALSE(Prefs::exists(root(), PrefKeys::CustomerPaymentInfo)) << "opening stores nothing";

    // Only digits, at most 20 in the number; the code takes as many as the
    // card type's code has, under its caption "3-Digit Code" whatever the
    // type.
    enterCard(w, 1, "12ab34567890123456789012", "any text", "12x345");
    // The typed text has 22 digits once "ab" is dropped, and the field stops after the first 20.
    // In the code field "12x345" loses the x and is cut to 123 for Visa.
    EXPECT_EQ(w->CardNumberField()->text(), "12345678901234567890");
    EXPECT_EQ(w->VCodeField()->text(), "123");
    // The expiry field takes anything while typing; its form is checked only at OK.
    EXPECT_EQ(w->ExpirationField()->text(), "any text");
    enterCard(w, 3, "378282246310005", kExpiry, "12x345");
    EXPECT_EQ(w->VCodeField()->text(), "1234") << "American Express";
    EXPECT_EQ(w->StaticText3()->text(), "3-Digit Code");

    // A number as it is printed on the card, pasted or typed, is taken
    // without its blanks and dashes.
    w->CardNumberField()->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("4111 1111 1111 1111"));
    // The pasted text has 19 characters, of which the three blanks are dropped and 16 digits stay.
    w->CardNumberField()->paste();
    EXPECT_EQ(w->CardNumberField()->text(), "4111111111111111");
    w->CardNumberField()->clear();
    QTest::keyClicks(w->CardNumberField(), "5555-5555 5555-4444");
    EXPECT_EQ(w->CardNumberField()->text(), "5555555555554444");

    // One window at a time.
    EXPECT_EQ(CreditCardWindow::ShowPaymentWindow(), w);
}

TEST_F(PaymentWindowTest, ItsFrameHasCloseMinimizeAndMaximizeBoxesAndAFixedSize)
{
    CreditCardWindow *w = open();
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
    // Equal minimum and maximum sizes hold the window fixed although its frame has a maximize box.
    // The comparison is with the window's own size because the width can differ between desktops.
    EXPECT_EQ(w->minimumSize(), w->size());
    EXPECT_EQ(w->maximumSize(), w->size());
    EXPECT_GE(w->width(), 429);
    EXPECT_EQ(w->height(), 185);
}

TEST_F(PaymentWindowTest, OpensOnTheStoredCard)
{
    // Goes straight into the record, without the window and without a save. The type is in lower
    // case on purpose, while the popup's row reads "MasterCard". The code is there at opening
    // because this is still the same run.
    ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"mastercard", "5555555555554444", kExpiry, kCode}));
    CreditCardWindow *w = open();
    EXPECT_TRUE(w->Termsbutton(0)->isChecked());
    EXPECT_EQ(w->CardTypePopup()->currentText(), "MasterCard") << "rows compare without letter case";
    EXPECT_EQ(w->CardNumberField()->text(), "5555555555554444");
    EXPECT_EQ(w->ExpirationField()->text(), kExpiry);
    EXPECT_EQ(w->VCodeField()->text(), kCode);
    // The caption adds the last four digits of the stored number, since the field itself shows
    // only masked signs.
    EXPECT_EQ(w->CardCaption()->text(), "Card Number (card ends in 4444)");
    for (QLineEdit *field : {w->CardNumberField(), w->ExpirationField(), w->VCodeField()})
        EXPECT_TRUE(field->isEnabled());
}

TEST_F(PaymentWindowTest, CardAndCodChangeTheControlsButStoreNothing)
{
    CreditCardWindow *w = open();
    QTest::mouseClick(w->Termsbutton(0), Qt::LeftButton);
    // The form opens in two steps: Card opens the popup, and only a chosen type opens the three
    // fields.
    EXPECT_TRUE(w->CardTypePopup()->isEnabled());
    EXPECT_FALSE(w->CardNumberField()->isEnabled()) << "no card type yet";
    enterCard(w, 3, "378282246310005", "01/30", "1234");
    EXPECT_TRUE(w->CardNumberField()->isEnabled());

    // Back to the "Card Type" row: the fields empty and close.
    w->CardTypePopup()->setCurrentIndex(0);
    // Going back to row 0 discards what was typed, so no number stays behind in a closed field.
    EXPECT_TRUE(w->CardNumberField()->text().isEmpty());
    EXPECT_FALSE(w->ExpirationField()->isEnabled());

    // Filled once more, so that the click on COD has something to clear.
    enterCard(w, 1, kNumber, kExpiry, kCode);
    QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
    EXPECT_FALSE(w->Termsbutton(0)->isChecked());
    EXPECT_EQ(w->CardTypePopup()->currentIndex(), 0);
    EXPECT_FALSE(w->CardTypePopup()->isEnabled());
    for (QLineEdit *field : {w->CardNumberField(), w->ExpirationField(), w->VCodeField()}) {
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->isEnabled());
    }
    EXPECT_FALSE(Prefs::exists(root(), PrefKeys::CustomerPaymentInfo));
}

TEST_F(PaymentWindowTest, OkRefusesAnIncompleteOrInvalidCardAndStoresNothing)
{
    struct Case {
        const char *what;
        int typeRow;
        QString number, expiry, code;
        QString reason;
    };
    // The first row leaves everything empty and still gets only the message about the type, so the
    // type is checked first. "11/2039" names a valid month in the wrong form, and "123" would do
    // for Visa but is one digit short for American Express. The names in the last messages come
    // from the chosen row.
    const Case cases[] = {
        {"no card type", 0, "", "", "", "Choose the card type."},
        {"check digit", 1, "4111111111111112", kExpiry, kCode, "The card number is not valid."},
        {"too short", 1, "4111111", kExpiry, kCode, "The card number is not valid."},
        {"expiry form", 1, kNumber, "11/2039", kCode, "Give the expiry date as MM/YY; the card must not have expired."},
        {"expired", 1, kNumber, "01/20", kCode, "Give the expiry date as MM/YY; the card must not have expired."},
        {"no code", 1, kNumber, kExpiry, "", "The card code has 3 digits for Visa."},
        {"short code", 1, kNumber, kExpiry, "12", "The card code has 3 digits for Visa."},
        {"three digits for American Express", 3, "378282246310005", kExpiry, "123",
         "The card code has 4 digits for American Express."},
    };
    CreditCardWindow *w = open();
    for (const Case &c : cases) {
        // Cleared for each case, so that a history of one entry below means exactly one message
        // for this OK.
        Notifications::instance()->clearHistory();
        // The same window serves all cases, as a refused OK leaves it open; enterCard replaces
        // what the case before typed.
        enterCard(w, c.typeRow, c.number, c.expiry, c.code);
        QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        // Fatal on purpose: if the window had closed, w would point to a deleted object in the
        // lines that follow.
        ASSERT_EQ(CreditCardWindow::existing(), w) << c.what;
        EXPECT_TRUE(w->isVisible()) << c.what;
        const QList<Notification> notes = Notifications::instance()->history();
        ASSERT_EQ(notes.size(), 1) << c.what;
        EXPECT_EQ(notes[0].title, "Error");
        EXPECT_EQ(notes[0].message, "Please complete the card information, or indicate COD.  " + c.reason) << c.what;
    }
    // A code typed for American Express stays whole when the type becomes
    // Visa, and OK says why it is refused.
    Notifications::instance()->clearHistory();
    // The number is a valid Visa number typed under American Express, which nothing objects to
    // before OK. After the change to Visa the four-digit code is the only thing left to refuse, so
    // the message must be about the code.
    enterCard(w, 3, "4111111111111111", kExpiry, "1234");
    w->CardTypePopup()->setCurrentIndex(1);
    EXPECT_EQ(w->VCodeField()->text(), "1234");
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_EQ(Notifications::instance()->history().size(), 1);
    EXPECT_TRUE(Notifications::instance()->history()[0].message.endsWith("The card code has 3 digits for Visa."));
    EXPECT_EQ(CreditCardWindow::existing(), w);

    EXPECT_FALSE(Prefs::exists(root(), PrefKeys::CustomerPaymentInfo));
    // A refusal also leaves the run without a payment choice, not just the record without an
    // entry.
    EXPECT_FALSE(PaymentChoice::PaymentSettled());
    EXPECT_FALSE(fileAfterSave().contains("CustomerPaymentInfo"));
}

// An American Express card's code has four digits: typed, the field holds
// all four, and OK takes the card with that code for the order.
TEST_F(PaymentWindowTest, AnAmericanExpressCardTakesItsFourDigitCode)
{
    CreditCardWindow *w = open();
    enterCard(w, 3, "378282246310005", kExpiry, "1234");
    ASSERT_EQ(w->CardTypePopup()->currentText(), "American Express");
    EXPECT_EQ(w->VCodeField()->text(), "1234");
    // Return in a field presses the default button, which is OK, so this takes the same way as a
    // click.
    QTest::keyClick(w->VCodeField(), Qt::Key_Return);
    // If OK refused the card, the last notification is printed with the failure and tells why.
    ASSERT_TRUE(closed()) << (Notifications::instance()->history().isEmpty()
                                  ? std::string()
                                  : Notifications::instance()->history().constLast().message.toStdString());
    EXPECT_EQ(PaymentChoice::CardCode(), "1234");
    EXPECT_EQ(PaymentChoice::Read(root()).card.type, "American Express");
    EXPECT_TRUE(PaymentChoice::PaymentSettled());
    // The terms for the order end with the code, which is taken from the running program; the file
    // does not hold it.
    EXPECT_TRUE(PaymentChoice::PaymentTerms(root()).endsWith("V-Code:  1234"));

    // Opened again for the same card, the code is there whole.
    w = open();
    EXPECT_EQ(w->VCodeField()->text(), "1234");
}

TEST_F(PaymentWindowTest, OkStoresAValidCardAndTheFileHoldsItOnlyWhenKept)
{
    // The second pass starts from what the first left behind: its card is still in the record and
    // its box state in the preferences.
    for (const bool keep : {false, true}) {
        CreditCardWindow *w = open();
        enterCard(w, 1, kNumber, kExpiry, kCode);
        // The box opens in its stored state, so it is clicked only if it differs from the wanted
        // one; an unconditional click could turn it the wrong way.
        if (w->CheckBox1()->isChecked() != keep)
            w->CheckBox1()->click();
        QTest::keyClick(w->VCodeField(), Qt::Key_Return); // the default button
        ASSERT_TRUE(closed()) << keep;
        EXPECT_TRUE(PaymentChoice::PaymentSettled()) << keep;
        EXPECT_EQ(PaymentChoice::CardCode(), kCode);
        EXPECT_EQ(Prefs::value(PrefKeys::SavePayInfoToProfile), keep);

        // OK wrote the file itself when the box was ticked; any later save
        // agrees.
        const QByteArray atOk = testsupport::readFile(prefsPath());
        // Read before savedDocument() below saves again, so this shows what the window itself had
        // written by the time it closed.
        EXPECT_EQ(atOk.contains("CardNumber"), keep) << keep;
        const std::unique_ptr<plist> saved = savedDocument();
        EXPECT_EQ(Prefs::exists(saved->root(), PrefKeys::CustomerPaymentInfo), keep) << keep;
        const QByteArray file = testsupport::readFile(prefsPath());
        // The number must not stand in the file as plain digits even when the card is kept, yet
        // reading it through Prefs gives it back whole further down. The code is left out of the
        // file in both passes.
        EXPECT_FALSE(file.contains(kNumber));
        EXPECT_FALSE(file.contains("Vcode"));
        if (keep) {
            EXPECT_EQ(Prefs::value(saved->root(), PrefKeys::CardNumber), kNumber);
            EXPECT_EQ(Prefs::value(saved->root(), PrefKeys::Expires), kExpiry);
            EXPECT_EQ(Prefs::value(saved->root(), PrefKeys::CardType), "Visa");
        }
    }

    // Unticking the box later takes the card out of the file at once,
    // before OK or Cancel.
    CreditCardWindow *w = open();
    // The last pass of the loop ended with the box ticked, and the window opens on that.
    EXPECT_TRUE(w->CheckBox1()->isChecked());
    w->CheckBox1()->click();
    ASSERT_TRUE(written());
    EXPECT_FALSE(testsupport::readFile(prefsPath()).contains("CustomerPaymentInfo"));
    QTest::mouseClick(w->PushButton2(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(Prefs::value(root(), PrefKeys::SavePayInfoToProfile));
    // Unticking removes the card from the file only; the choice made with OK stays good for the
    // rest of the run.
    EXPECT_TRUE(PaymentChoice::PaymentSettled()) << "the run keeps the card";
}

// "Remember for Future Sessions." is written back at every change of the
// box, whatever way the window is left afterwards; the file follows at
// once, and a file that cannot take it is told while the run keeps the
// box's state.
TEST_F(PaymentWindowTest, TheRememberBoxIsWrittenBackAtEveryChange)
{
    // Reads the file anew at each call. The record changes with the click itself but the file a
    // little later, so a call is meaningful only after written().
    const auto keptInFile = [this] {
        const plist file(prefsPath());
        return Prefs::value(file.root(), PrefKeys::SavePayInfoToProfile);
    };
    CreditCardWindow *w = open();
    ASSERT_FALSE(w->CheckBox1()->isChecked());
    w->CheckBox1()->click();
    EXPECT_TRUE(Prefs::value(root(), PrefKeys::SavePayInfoToProfile));
    ASSERT_TRUE(written());
    EXPECT_TRUE(keptInFile());
    w->CheckBox1()->click();
    EXPECT_FALSE(Prefs::value(root(), PrefKeys::SavePayInfoToProfile));
    ASSERT_TRUE(written());
    EXPECT_FALSE(keptInFile());
    w->CheckBox1()->click();
    // Left straight after the click, without waiting for the write, to show that leaving neither
    // stops the write nor takes the box back.
    w->reject(); // Escape
    ASSERT_TRUE(closed());
    ASSERT_TRUE(written());
    EXPECT_TRUE(Prefs::value(root(), PrefKeys::SavePayInfoToProfile)) << "Escape undid the box";
    // This window is left open; the part with the full disk goes on with it.
    EXPECT_TRUE(open()->CheckBox1()->isChecked());
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());

    // A full disk: told, naming the file; the run follows the box.
    w = CreditCardWindow::existing();
    const QByteArray fileBefore = testsupport::readFile(prefsPath());
    {
        // The limit ends with the block, so the wait for the write has to stay inside; otherwise
        // the write could run after the limit is lifted and succeed.
        testsupport::FileSizeLimit full(16);
        w->CheckBox1()->click();
        ASSERT_TRUE(written());
    }
    ASSERT_EQ(Notifications::instance()->history().size(), 1);
    const Notification told = Notifications::instance()->history().constFirst();
    EXPECT_EQ(told.title, "Error");
    EXPECT_TRUE(told.message.startsWith("Your stored payment choice could not be taken out of the preferences file"))
        << qPrintable(told.message);
    EXPECT_TRUE(told.message.contains(QFileInfo(prefsPath()).fileName())) << qPrintable(told.message);
    EXPECT_FALSE(Prefs::value(root(), PrefKeys::SavePayInfoToProfile));
    // A failed write leaves the old file byte for byte as it was, while the record above already
    // follows the box. The two differ here until a later save succeeds.
    EXPECT_EQ(testsupport::readFile(prefsPath()), fileBefore);
}

TEST_F(PaymentWindowTest, AFullDiskAtOkTellsTheCustomerAndKeepsTheWindowAndTheRecord)
{
    struct Case {
        const char *what;
        bool keptBefore;  // a card kept from an earlier session
        bool cod;         // COD chosen instead of a new card
        bool keep;        // the remember box at OK
    } cases[] = {
        {"a new card to keep", false, false, true},
        {"COD to keep", false, true, true},
        {"another card for a kept one", true, false, true},
    };
    for (const Case &c : cases) {
        PaymentChoice::ForgetCardCode();
        // The cases share one fixture, so each first clears the choice of the one before, sets the
        // box and saves. The file then matches the record when the window opens.
        root()->Remove(QLatin1String(PrefKeys::CustomerPaymentInfo.name));
        Prefs::setValue(root(), PrefKeys::SavePayInfoToProfile, c.keptBefore);
        if (c.keptBefore) {
            // Differs from the new card in number, expiry and code, so the comparison after the
            // failed OK shows which of the two cards is in the record.
            ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", "5555555555554444", "10/38", "123"}));
        }
        ASSERT_TRUE(state.SavePreferences());
        const QByteArray fileBefore = testsupport::readFile(prefsPath());
        const PaymentChoice::Stored before = PaymentChoice::Read(root());
        Notifications::instance()->clearHistory();

        CreditCardWindow *w = open();
        if (c.cod)
            QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
        else
            enterCard(w, 1, kNumber, kExpiry, kCode);
        if (w->CheckBox1()->isChecked() != c.keep)
            w->CheckBox1()->click();
        ASSERT_TRUE(written());
        // Taken after the box's own write, because that one may change the file before OK. In the
        // first two cases the box goes from off to on here; in the third it is already on, nothing
        // is clicked, and the file still equals fileBefore.
        const QByteArray fileAtOk = testsupport::readFile(prefsPath());
        {
            testsupport::FileSizeLimit full(16);
            QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
            ASSERT_TRUE(written());
        }
        // Told, with the file named; the window stays with what was typed.
        ASSERT_EQ(Notifications::instance()->history().size(), 1) << c.what;
        const Notification told = Notifications::instance()->history().constFirst();
        EXPECT_EQ(told.title, "Error") << c.what;
        EXPECT_TRUE(told.message.contains(QFileInfo(prefsPath()).fileName())) << qPrintable(told.message);
        EXPECT_FALSE(told.message.contains(QLatin1String(kNumber))) << c.what;
        // Lets the event loop run a little, so that a window closing with a delay would be
        // noticed.
        QTest::qWait(50);
        ASSERT_EQ(CreditCardWindow::existing(), w) << c.what;
        EXPECT_TRUE(w->isVisible()) << c.what;
        EXPECT_EQ(w->CheckBox1()->isChecked(), c.keep) << c.what;
        EXPECT_EQ(w->Termsbutton(1)->isChecked(), c.cod) << c.what;
        if (!c.cod) {
            EXPECT_EQ(w->CardNumberField()->text(), kNumber) << c.what;
        }

        // Nothing of the failed OK reached the record or the file.
        const PaymentChoice::Stored after = PaymentChoice::Read(root());
        // Compared field by field with the choice read before the window opened: the failed OK
        // must leave neither the new card nor COD in the record.
        EXPECT_EQ(after.codStored, before.codStored) << c.what;
        EXPECT_EQ(after.cod, before.cod) << c.what;
        EXPECT_EQ(after.card.number, before.card.number) << c.what;
        EXPECT_EQ(after.card.code, before.card.code) << c.what;
        EXPECT_EQ(Prefs::value(root(), PrefKeys::SavePayInfoToProfile), c.keep) << "the box's own change stays";
        EXPECT_EQ(testsupport::readFile(prefsPath()), fileAtOk) << c.what;
        if (c.keptBefore) {
            EXPECT_EQ(testsupport::readFile(prefsPath()), fileBefore) << c.what;
        }

        // With room on the disk the same OK goes through.
        QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
        // Nothing is typed again before this second OK, so it also proves that the window had kept
        // a complete entry.
        ASSERT_TRUE(closed()) << c.what;
        EXPECT_EQ(Prefs::value(root(), PrefKeys::SavePayInfoToProfile), c.keep) << c.what;
        const plist saved(prefsPath());
        EXPECT_EQ(Prefs::exists(saved.root(), PrefKeys::CustomerPaymentInfo), c.keep) << c.what;
        if (c.keep && !c.cod) {
            EXPECT_EQ(Prefs::value(saved.root(), PrefKeys::CardNumber), kNumber) << c.what;
        }
    }
}

TEST_F(PaymentWindowTest, OkWithCodTakesTheCardOut)
{
    // With the box on, the choice belongs in the file, so the file can show that COD replaced the
    // card there too.
    Prefs::setValue(root(), PrefKeys::SavePayInfoToProfile, true);
    ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
    CreditCardWindow *w = open();
    QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(PaymentChoice::PaymentSettled());
    EXPECT_EQ(PaymentChoice::PaymentTerms(root()), "COD");
    EXPECT_TRUE(PaymentChoice::CardCode().isEmpty());
    const std::unique_ptr<plist> saved = savedDocument();
    EXPECT_TRUE(Prefs::value(saved->root(), PrefKeys::COD));
    // One entry means that the card's number, type and expiry were removed, not just overruled by
    // the COD mark.
    EXPECT_EQ(saved->root()->child("CustomerPaymentInfo")->count(), 1) << "COD alone";
}

TEST_F(PaymentWindowTest, EveryOtherWayOutDropsTheCardChangesAndKeepsTheBox)
{
    const std::pair<const char *, std::function<void(CreditCardWindow *)>> ways[] = {
        {"Cancel", [](CreditCardWindow *w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); }},
        {"close box", [](CreditCardWindow *w) { w->close(); }},
        {"Escape", [](CreditCardWindow *w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
    for (const auto &[what, leave] : ways) {
        // An incomplete card, COD and the box: none of it stays.
        CreditCardWindow *w = open();
        // This card would be refused at OK. Leaving by another way runs no such check, which is
        // why the history is still empty at the end of the test.
        enterCard(w, 2, "5555", "", "");
        leave(w);
        ASSERT_TRUE(closed()) << what;

        w = open();
        QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
        // Each way turns the box round from where the last one left it. It starts unticked, so the
        // three ways expect kept, not kept, kept, and the file is checked for both states.
        const bool keep = !w->CheckBox1()->isChecked();
        w->CheckBox1()->click();
        leave(w);
        ASSERT_TRUE(closed()) << what;

        const PaymentChoice::Stored stored = PaymentChoice::Read(root());
        EXPECT_FALSE(stored.cod) << what;
        EXPECT_EQ(stored.card.number, kNumber) << what;
        EXPECT_EQ(stored.card.type, "Visa") << what;
        // The code is held apart from the file, so it is checked separately: dropping the changes
        // must not lose the code of the stored card.
        EXPECT_EQ(stored.card.code, kCode) << what;
        EXPECT_EQ(Prefs::value(root(), PrefKeys::SavePayInfoToProfile), keep) << what;
        // The card stays in the record in every pass; whether a save writes it depends on the box
        // alone.
        EXPECT_EQ(fileAfterSave().contains("CustomerPaymentInfo"), keep) << what;
    }
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());
}

TEST_F(PaymentWindowTest, ClosingIsAllowedWhileTheProgramQuits)
{
    CreditCardWindow *w = open();
    enterCard(w, 1, "4111", "", "");
    // False means the close is not held back, even with an incomplete card in the form, so the
    // window cannot keep the program from quitting.
    EXPECT_FALSE(w->Event_CancelClose(true));
    QApplication::closeAllWindows();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(Prefs::exists(root(), PrefKeys::CustomerPaymentInfo));
}

TEST_F(PaymentWindowTest, NoCardValueReachesTheTranscriptALogOrANotification)
{
    // The transcript may already hold text from before this test, so only what is added after this
    // point is searched.
    const QString before = Transcript::instance()->text();
    CreditCardWindow *w = open();
    enterCard(w, 1, "4111111111111112", kExpiry, kCode);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton); // refused
    enterCard(w, 1, kNumber, "01/20", kCode);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton); // refused
    enterCard(w, 1, kNumber, kExpiry, kCode);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // Opened once more on the stored card, so that filling the form from the record is covered as
    // well as typing into it.
    open()->close();
    ASSERT_TRUE(closed());

    QStringList seen = g_log;
    seen << Transcript::instance()->text().mid(before.size());
    // The history was not cleared in between, so the messages of both refused tries are searched
    // too.
    for (const Notification &n : Notifications::instance()->history())
        seen << n.title << n.message;
    for (const QString &text : seen) {
        // "1111" also catches a text that gives only the last four digits, as the window's own
        // caption does. The refused number and the expired date are included because an error
        // message could quote them.
        for (const char *secret : {"4111111111111112", kNumber, "1111", kExpiry, "01/20", kCode})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << qPrintable(text);
    }
}

namespace {

// The order-entry panel, counting the ready-to-send checks.
class CountingPanel : public MainContainer {
public:
    using MainContainer::MainContainer;
    // Counts and then calls the base class, so the panel still updates its notice as it does in
    // the program.
    void CheckForLegalOrder() override
    {
        ++checks;
        MainContainer::CheckForLegalOrder();
    }
    int checks = 0;
};

} // namespace

TEST_F(PaymentWindowTest, OverTheMainWindowItIsModalAndThePanelChecksAfterEveryClose)
{
    FileTypes::InitializeAll();
    ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
    testsupport::TempAppData data;
    ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
    CountingPanel *panel = nullptr;
    // Has to be set before Main::instance(), which builds the panel through it. The lambda holds a
    // reference to the local pointer, so the hook must be reset before this test ends.
    MainHooks::newMainContainer = [&panel](QWidget *parent) { return panel = new CountingPanel(parent); };
    MainHooks::askResumePartial = [](QWidget *) { return false; };
    Main *main = Main::instance();
    ASSERT_NE(panel, nullptr);
    main->show();

    CreditCardWindow *w = open();
    EXPECT_EQ(w->parentWidget(), main);
    EXPECT_EQ(w->windowModality(), Qt::WindowModal);
    // Building and showing the main window may already have run checks, so the counts below are
    // relative to this value.
    const int before = panel->checks;
    // Cancel drops COD; the box stays ticked, but with no choice stored
    // the panel shows no notice.
    QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
    w->CheckBox1()->click();
    QTest::mouseClick(w->PushButton2(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // One check for the close, although the click on COD and the one on the box came before it:
    // changes inside the open window cause none.
    EXPECT_EQ(panel->checks, before + 1);
    EXPECT_TRUE(panel->SavedPayment()->isHidden());

    // A refused OK leaves the window open and the panel unchecked.
    w = open();
    EXPECT_TRUE(w->CheckBox1()->isChecked());
    enterCard(w, 1, "4111", kExpiry, kCode);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    EXPECT_EQ(CreditCardWindow::existing(), w);
    EXPECT_EQ(panel->checks, before + 1);

    // OK with COD kept: the panel checks once and shows the notice.
    QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(panel->checks, before + 2);
    // The notice needs both a stored choice and the ticked box. After Cancel only the box was set
    // and it stayed hidden; now OK has stored COD as well.
    EXPECT_FALSE(panel->SavedPayment()->isHidden());
    EXPECT_EQ(panel->SavedPayment()->text(), MainContainer::kPaymentProfileNotice());

    // No longer kept: the notice goes.
    w = open();
    w->CheckBox1()->click();
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(panel->checks, before + 3);
    EXPECT_TRUE(panel->SavedPayment()->isHidden());

    // The main window goes while the hooks it was built with are still in place. The fixture's
    // teardown does not reset these hooks, so it is done here.
    delete main;
    MainHooks::resetToDefaults();
}

// A resumed card order asks for the card's code through this window: the
// code given with OK goes to the order; Cancel, or COD, gives none.
TEST_F(PaymentWindowTest, AResumedCardOrderGetsItsCodeFromThisWindow)
{
    ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
    PaymentChoice::ForgetCardCode(); // a later start: the code is gone
    CreditCardWindow::RegisterHooks();
    // Runs on every way out of the test, also when a failed assertion returns early, so the hooks
    // do not reach into later tests.
    const auto reset = qScopeGuard([] { UploadWindowHooks::resetToDefaults(); });
    const std::pair<const char *, std::function<void(CreditCardWindow *)>> ways[] = {
        {"Cancel", [](CreditCardWindow *w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); }},
        {"COD", [](CreditCardWindow *w) {
             QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
             QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
         }},
        {"OK with the code", [](CreditCardWindow *w) {
             // Another code than the stored kCode, so the answer can only have come from what was
             // typed in this window.
             enterCard(w, 1, kNumber, kExpiry, "432");
             QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
         }},
    };
    for (const auto &[what, way] : ways) {
        SCOPED_TRACE(what);
        // Stored again for each way, since the COD way replaces the card. Forgetting the code
        // afterwards leaves the state of a later start: the card is known, its code is not.
        ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
        PaymentChoice::ForgetCardCode();
        QStringList answers;
        QWidget window;
        UploadWindowHooks::askCardCode(&window, "Order-1", [&](const QString &code) { answers << code; });
        ASSERT_NE(CreditCardWindow::existing(), nullptr);
        EXPECT_TRUE(CreditCardWindow::existing()->isVisible());
        EXPECT_TRUE(answers.isEmpty()) << "answered before the customer did";
        way(CreditCardWindow::existing());
        ASSERT_TRUE(closed());
        // The answer may come after the window has gone, so it is waited for separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 60000));
        // Comparing the whole list also proves that the question is answered only once. Cancel and
        // COD answer with an empty code instead of staying silent, so the asker is not left
        // waiting.
        EXPECT_EQ(answers, QStringList({QString::fromLatin1(std::string_view(what) == "OK with the code" ? "432" : "")}));
    }
}

// At a resume after a restart the card code is asked before the main window
// is on screen: as the main window shows, and whenever it comes to the
// front while the question waits, the question stands in front of it.
TEST_F(PaymentWindowTest, TheCardCodeQuestionStandsInFrontOfTheMainWindow)
{
    FileTypes::InitializeAll();
    ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
    testsupport::TempAppData data;
    ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
    MainHooks::askResumePartial = [](QWidget *) { return false; };
    MainHooks::newMainContainer = [](QWidget *parent) { return new CountingPanel(parent); };
    const auto reset = qScopeGuard([] {
        UploadWindowHooks::resetToDefaults();
        MainHooks::resetToDefaults();
    });
    ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
    PaymentChoice::ForgetCardCode();
    CreditCardWindow::RegisterHooks();
    // Created but not shown yet, so the question below opens while the main window is still off
    // the screen.
    Main *main = Main::instance();
    QWidget upload;
    UploadWindowHooks::askCardCode(&upload, "Order-1", [](const QString &) {});
    CreditCardWindow *question = CreditCardWindow::existing();
    ASSERT_NE(question, nullptr);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_TRUE(QTest::qWaitFor([question] { return QApplication::activeWindow() == question; }, 5000))
        << "in front: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    // Brings the main window forward as a click on it would; the question has to become the active
    // window again by itself.
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([question] { return QApplication::activeWindow() == question; }, 5000));
    QTest::mouseClick(question->PushButton2(), Qt::LeftButton);
    ASSERT_TRUE(closed());
    // The question is closed before its main window is deleted, and the guard resets the hooks
    // only after that, when the test returns.
    delete main;
}

// A resumed order whose form was never written asks for its payment through
// this window: only OK answers with a choice, also when the window opened
// on a choice of this session that Cancel leaves as it was.
TEST_F(PaymentWindowTest, AResumedOrderGetsItsPaymentOnlyFromOK)
{
    CreditCardWindow::RegisterHooks();
    const auto reset = qScopeGuard([] { UploadWindowHooks::resetToDefaults(); });
    const struct {
        const char *what;
        bool choiceBefore; // a card chosen earlier in this session
        std::function<void(CreditCardWindow *)> way;
        bool chosen;
    } ways[] = {
        {"Cancel", false, [](CreditCardWindow *w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); }, false},
        {"Cancel over a choice of this session", true,
         [](CreditCardWindow *w) { QTest::mouseClick(w->PushButton2(), Qt::LeftButton); }, false},
        {"the close box over a choice of this session", true, [](CreditCardWindow *w) { w->close(); }, false},
        {"OK on an incomplete card", false,
         [](CreditCardWindow *w) {
             // OK refuses the missing code and the window stays, so the Cancel after it still has
             // a window to click. The refusal itself must not count as an answer; only the one
             // false from Cancel is expected.
             enterCard(w, 1, kNumber, kExpiry, "");
             QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
             QTest::mouseClick(w->PushButton2(), Qt::LeftButton);
         },
         false},
        {"OK on COD", false,
         [](CreditCardWindow *w) {
             QTest::mouseClick(w->Termsbutton(1), Qt::LeftButton);
             QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
         },
         true},
        {"OK on a card", false,
         [](CreditCardWindow *w) {
             enterCard(w, 1, kNumber, kExpiry, kCode);
             QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
         },
         true},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.what);
        // Clears both the record and the remembered code, so a choice made in one way does not
        // count as an earlier choice in the next.
        root()->Remove("CustomerPaymentInfo");
        PaymentChoice::ForgetCardCode();
        if (w.choiceBefore) {
            // With this card the payment is already settled when the window opens. The answer
            // therefore has to come from how the window was left, not from whether a choice
            // exists.
            ASSERT_TRUE(PaymentChoice::StoreCard(root(), {"Visa", kNumber, kExpiry, kCode}));
        }
        QList<bool> answers;
        QWidget window;
        UploadWindowHooks::askPayment(&window, "Order-1", [&](bool chosen) { answers << chosen; });
        ASSERT_NE(CreditCardWindow::existing(), nullptr);
        EXPECT_TRUE(CreditCardWindow::existing()->isVisible());
        EXPECT_TRUE(answers.isEmpty()) << "answered before the customer did";
        w.way(CreditCardWindow::existing());
        ASSERT_TRUE(closed());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 60000));
        // Exactly one answer for each way, and true only after an OK that was accepted.
        EXPECT_EQ(answers, QList<bool>({w.chosen}));
        if (w.chosen) {
            EXPECT_TRUE(PaymentChoice::PaymentSettled(root()));
        }
    }
}

