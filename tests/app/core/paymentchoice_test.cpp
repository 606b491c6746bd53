// The payment record: the card check, what is stored and how, when the
// payment counts as settled, and what reaches the preferences file.
#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/paymentchoice.h"
#include "app/core/preferences.h"
#include "app/core/prefkeys.h"
#include "settings/plist.h"

#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using PaymentChoice::Card;
using PaymentChoice::CardProblem;

namespace {

// SetUp hands this key text to BletchleyPark before each fixture test, so a card that StoreCard
// enciphers can be deciphered by a later Read in the same test.
const char kKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// Passed to the checks as today in place of the clock. It makes 06/25 the current month, still
// good, and 05/25 the month just past.
const QDate kToday(2025, 6, 15);

// Passes the whole check: the doubled digits of the number add up to 22 and the others to 8, and
// 30 is a multiple of ten. Tests that need a refused card spoil one field of it.
Card visa() { return Card{"Visa", "4111111111111111", "12/29", "123"}; }

// Gives each test an AppState over a new preferences document in a temporary folder, holding the
// first-run defaults and no payment record. The card code lives outside that document, in memory
// shared by the whole process, so it has to be cleared separately around each test.
class PaymentRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BletchleyPark::setKeyTextForTesting(kKey);
        // A code left by another test would otherwise complete a stored card and make it count as
        // settled.
        PaymentChoice::ForgetCardCode();
        auto document = std::make_unique<plist>();
        document->NewDocument(dir.filePath("prefs.plist"));
        Prefs::setFirstRunDefaults(document->root());
        // The document moves into the state, which owns it from here on. The local pointer is
        // empty afterwards, so root has to be fetched back through the state.
        state.setLumbrelPreferences(std::move(document));
        root = state.LumbrelPreferences()->root();
    }
    void TearDown() override { PaymentChoice::ForgetCardCode(); }

    // Saves through the one save of the preferences and reads the file back.
    QByteArray savedFile()
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a QByteArray. After a failed save the file is still read, and
        // the test goes on with whatever is there.
        EXPECT_TRUE(state.SavePreferences()) << qPrintable(state.LumbrelPreferences()->errorMessage());
        return testsupport::readFile(dir.filePath("prefs.plist"));
    }

    // Declared before the state, so it is destroyed after it and the folder outlasts the document
    // whose path lies inside.
    QTemporaryDir dir;
    AppState state;
    // Borrowed from the document in the state, not owned. It is good only as long as the state
    // keeps that same document.
    plistDict *root = nullptr;
};

} // namespace

// Needs no fixture: CheckCard gets the card and the date as arguments, and no preferences are
// involved.
TEST(PaymentCardCheck, FindsTheFirstProblem)
{
    struct Case {
        Card card;
        CardProblem problem;
    };
    // Each refused row spoils a single field of an otherwise good card, so the expected problem
    // does not depend on the order of the checks. The 20-digit number passes the Luhn sum (80 + 20
    // = 100) and fails on length alone, while 4111111111111112 has a good length but sums to 31.
    // The type is not matched against the number: a Visa row with a number starting 6011 passes.
    const Case cases[] = {
        {visa(), CardProblem::None},
        {{"Visa", "4111111111111111", "06/25", "123"}, CardProblem::None}, // good to the end of this month
        {{"American Express", "378282246310005", "01/30", "1234"}, CardProblem::None},
        {{"Visa", "4000000000000000006", "12/29", "123"}, CardProblem::None},     // 19 digits
        {{"MasterCard", "5500005555555559", "12/29", "123"}, CardProblem::None},
        {{"Visa", "6011000990139424", " 12/29 ", "123"}, CardProblem::None},      // blanks around the expiry
        {{"", "4111111111111111", "12/29", "123"}, CardProblem::NoCardType},
        {{"  ", "4111111111111111", "12/29", "123"}, CardProblem::NoCardType},
        {{"Visa", "4111111111111112", "12/29", "123"}, CardProblem::Number},      // check digit
        {{"Visa", "00000000000", "12/29", "123"}, CardProblem::Number},           // 11 digits
        {{"Visa", "42424242424242424242", "12/29", "123"}, CardProblem::Number},  // 20 digits
        {{"Visa", "4111 1111 1111 1111", "12/29", "123"}, CardProblem::Number},
        {{"Visa", "4111-1111-1111-1111", "12/29", "123"}, CardProblem::Number},
        {{"Visa", "411111111111111x", "12/29", "123"}, CardProblem::Number},
        {{"Visa", "٤١١١١١١١١١١١١١١١",
          "12/29", "123"},
         CardProblem::Number}, // other digits than 0 to 9
        {{"Visa", "", "12/29", "123"}, CardProblem::Number},
        {{"Visa", "4111111111111111", "13/29", "123"}, CardProblem::Expiry},
        {{"Visa", "4111111111111111", "00/29", "123"}, CardProblem::Expiry},
        {{"Visa", "4111111111111111", "1/29", "123"}, CardProblem::Expiry},
        {{"Visa", "4111111111111111", "12/2029", "123"}, CardProblem::Expiry},
        {{"Visa", "4111111111111111", "05/25", "123"}, CardProblem::Expiry}, // last month
        {{"Visa", "4111111111111111", "", "123"}, CardProblem::Expiry},
        // The code's length follows the card type: four digits for American
        // Express, three for the others.
        {{"American Express", "378282246310005", "01/30", "123"}, CardProblem::Code},
        {{"american  express", "378282246310005", "01/30", "1234"}, CardProblem::None},
        {{"AmEx", "378282246310005", "01/30", "1234"}, CardProblem::None},
        {{"Visa", "4111111111111111", "12/29", "1234"}, CardProblem::Code},
        {{"Discover", "6011000990139424", "12/29", "1234"}, CardProblem::Code},
        {{"Visa", "4111111111111111", "12/29", "12"}, CardProblem::Code},
        {{"Visa", "4111111111111111", "12/29", "12345"}, CardProblem::Code},
        {{"Visa", "4111111111111111", "12/29", "12a"}, CardProblem::Code},
        {{"Visa", "4111111111111111", "12/29", ""}, CardProblem::Code},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaymentChoice::CheckCard(c.card, kToday), c.problem)
            << qPrintable(c.card.type + "|" + c.card.number + "|" + c.card.expires + "|" + c.card.code);
    // Twelve digits is the shortest number.
    EXPECT_TRUE(PaymentChoice::LuhnValid("000000000000"));
    // Zeros sum to 0, which passes the Luhn test, so only the length matters here. With the 11
    // zeros refused in the table, this fixes the lower limit at twelve.
    EXPECT_EQ(PaymentChoice::CheckCard({"Visa", "000000000000", "12/29", "123"}, kToday), CardProblem::None);
}

TEST_F(PaymentRecordTest, ACardIsStoredEncipheredAndItsCodeOnlyInMemory)
{
    EXPECT_FALSE(PaymentChoice::StoreCard(root, {"Visa", "4111111111111112", "12/29", "123"}, kToday));
    EXPECT_FALSE(Prefs::exists(root, PrefKeys::CustomerPaymentInfo)) << "an invalid card stores nothing";

    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    // This pointer is used again after StoreCOD below, so the test also relies on StoreCOD
    // changing the existing dict rather than putting a new one in its place.
    plistDict *record = root->child("CustomerPaymentInfo");
    // The type is asked first, since a getter answers for a missing entry with a default and a
    // false alone would not prove that COD was stored.
    EXPECT_EQ(record->GetType("COD"), "boolean");
    EXPECT_FALSE(record->GetBoolean("COD"));
    for (const char *key : {"CardType", "CardNumber", "Expires"}) {
        ASSERT_TRUE(record->Exists(key)) << key;
        EXPECT_FALSE(record->GetString(key).contains("4111")) << key;
    }
    EXPECT_FALSE(record->Exists("Vcode"));
    // CardCode takes no root: the code is held beside the preferences, not in them.
    EXPECT_EQ(PaymentChoice::CardCode(), "123");

    // Read joins two sources: type, number and expiry deciphered from the record, and the code
    // from memory.
    const PaymentChoice::Stored stored = PaymentChoice::Read(root);
    EXPECT_TRUE(stored.cardStored);
    EXPECT_EQ(stored.card.type, "Visa");
    EXPECT_EQ(stored.card.number, "4111111111111111");
    EXPECT_EQ(stored.card.expires, "12/29");
    EXPECT_EQ(stored.card.code, "123");
    // The terms carry the number and code in plain text, with two blanks after "V-Code:".
    EXPECT_EQ(PaymentChoice::PaymentTerms(root), "Visa 4111111111111111, Expires 12/29, V-Code:  123");

    // COD takes the card out, code included.
    PaymentChoice::StoreCOD(root);
    // One entry left means that the card's type, number and expiry were removed, not just
    // overruled by the COD flag.
    EXPECT_EQ(record->count(), 1);
    EXPECT_TRUE(record->GetBoolean("COD"));
    EXPECT_TRUE(PaymentChoice::CardCode().isEmpty());
    EXPECT_EQ(PaymentChoice::PaymentTerms(root), "COD");
}

TEST_F(PaymentRecordTest, PaymentIsSettledOnlyByCodAValidCompleteCardOrAnAccount)
{
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, kToday)) << "nothing chosen";
    EXPECT_FALSE(Prefs::exists(root, PrefKeys::CustomerPaymentInfo)) << "asking creates nothing";

    // Creates the record with nothing but the flag, so a record that exists is not yet a payment.
    Prefs::setValue(root, PrefKeys::COD, false);
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, kToday)) << "card chosen, none stored";

    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));
    // A card marked 12/29 is good through 31 December 2029, which makes this the first day it is
    // refused.
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, QDate(2030, 1, 1))) << "the card has expired since";
    // Puts a profile in place without an account number, so the account lookup has a dict it could
    // add a default to. The count of 1 below shows that it adds none.
    root->child("CustomerContactInfo")->SetString("E-Mail", "ann@example.com");
    PaymentChoice::StoreCOD(root);
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));
    EXPECT_EQ(root->child("CustomerContactInfo")->count(), 1) << "asking creates nothing in the profile";
    EXPECT_EQ(root->child("CustomerPaymentInfo")->count(), 1) << "nor in the record";
    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    PaymentChoice::ForgetCardCode();
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, kToday)) << "a card without its code";

    // A card number stored by an older version without a valid card.
    Prefs::setValue(root, PrefKeys::CardNumber, "1234");
    // The type and expiry of the earlier card are still stored, and its code is still forgotten.
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, kToday));

    PaymentChoice::StoreCOD(root);
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));

    // With the whole record gone, the account number is all that can settle the payment.
    root->Remove("CustomerPaymentInfo");
    root->child("CustomerContactInfo")->SetString("AccountNumber", "A-17");
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));
}

// What the order-entry panel's saved-payment notice asks: a stored choice
// counts without the card code, which no later session has until the
// customer enters it again.
TEST_F(PaymentRecordTest, AChoiceIsStoredByCodOrByACardValidApartFromItsCode)
{
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday)) << "nothing chosen";
    EXPECT_FALSE(Prefs::exists(root, PrefKeys::CustomerPaymentInfo)) << "asking creates nothing";
    Prefs::setValue(root, PrefKeys::COD, false);
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday)) << "card chosen, none stored";
    // setStoredText writes the text as given, here what DoEncryption makes of an empty text. The
    // entry exists but holds no number, so its mere presence must not count as a card.
    Prefs::setStoredText(root, PrefKeys::CardNumber, BletchleyPark().DoEncryption(QString()));
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday)) << "an enciphered empty number";
    Prefs::setValue(root, PrefKeys::CardNumber, "1234");
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday)) << "a number of an older version, no card";

    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    EXPECT_TRUE(PaymentChoice::ChoiceStored(root, kToday));
    // From here the two questions part: ChoiceStored overlooks the missing code, PaymentSettled
    // does not.
    PaymentChoice::ForgetCardCode();
    EXPECT_TRUE(PaymentChoice::ChoiceStored(root, kToday)) << "a kept card before its code is entered";
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root, kToday)) << "which settles nothing yet";
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, QDate(2030, 1, 1))) << "the card has expired since";

    PaymentChoice::StoreCOD(root);
    EXPECT_TRUE(PaymentChoice::ChoiceStored(root, kToday));
    // StoreCOD has already removed the card, so turning the flag off leaves a record with no
    // choice in it.
    Prefs::setValue(root, PrefKeys::COD, false);
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday));

    // An account settles the payment but is no payment choice.
    EXPECT_FALSE(PaymentChoice::AccountHeld(root));
    EXPECT_FALSE(Prefs::exists(root, PrefKeys::AccountNumber)) << "asking creates nothing";
    Prefs::setValue(root, PrefKeys::AccountNumber, "A-17");
    EXPECT_TRUE(PaymentChoice::AccountHeld(root));
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));
    EXPECT_FALSE(PaymentChoice::ChoiceStored(root, kToday));
    // The entry stays but is empty, and an empty account number counts as no account.
    Prefs::setValue(root, PrefKeys::AccountNumber, "");
    EXPECT_FALSE(PaymentChoice::AccountHeld(root));
}

// A choice counts as the customer's kept one only when it is stored and
// "SavePayInfoToProfile" keeps it for future sessions (COD as much as a
// card), or when the profile holds an account; a choice of this session
// only may be another order's.
TEST_F(PaymentRecordTest, AChoiceIsKeptOnlyWhenTheCustomerKeepsItForFutureSessions)
{
    EXPECT_FALSE(PaymentChoice::ChoiceKept(root, kToday)) << "nothing chosen";
    EXPECT_FALSE(Prefs::exists(root, PrefKeys::CustomerPaymentInfo)) << "asking creates nothing";
    // The flag alone keeps nothing; a stored choice has to go with it.
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, true);
    EXPECT_FALSE(PaymentChoice::ChoiceKept(root, kToday)) << "kept, but nothing chosen";
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, false);

    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    EXPECT_FALSE(PaymentChoice::ChoiceKept(root, kToday)) << "a card for this session only";
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, true);
    PaymentChoice::ForgetCardCode();
    EXPECT_TRUE(PaymentChoice::ChoiceKept(root, kToday)) << "a kept card before its code is entered";
    EXPECT_FALSE(PaymentChoice::ChoiceKept(root, QDate(2030, 1, 1))) << "the kept card has expired since";

    PaymentChoice::StoreCOD(root);
    EXPECT_TRUE(PaymentChoice::ChoiceKept(root, kToday)) << "a kept COD";
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, false);
    EXPECT_FALSE(PaymentChoice::ChoiceKept(root, kToday)) << "COD for this session only";

    // SavePayInfoToProfile is still false here, so the account counts as kept whatever the flag
    // says.
    Prefs::setValue(root, PrefKeys::AccountNumber, "A-17");
    EXPECT_TRUE(PaymentChoice::ChoiceKept(root, kToday)) << "an account with the lab";
}

TEST_F(PaymentRecordTest, RecordStoredOverADamagedEntryIsKept)
{
    // A string sits where the record's dict belongs. StoreCOD has to replace it, or the choice
    // would have nowhere to go.
    root->SetString("CustomerPaymentInfo", "not a dict");
    PaymentChoice::StoreCOD(root);
    EXPECT_EQ(root->GetType("CustomerPaymentInfo"), "dict");
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));
}

TEST_F(PaymentRecordTest, EverySaveLeavesOutWhatTheCustomerDidNotChooseToKeep)
{
    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));

    // Not kept: no record in the file, the run keeps it.
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, false);
    // The save filters what it writes and leaves the document in memory alone, which is why the
    // payment still counts as settled afterwards.
    QByteArray file = savedFile();
    EXPECT_FALSE(file.contains("CustomerPaymentInfo")) << file.constData();
    EXPECT_FALSE(file.contains("CardNumber"));
    EXPECT_TRUE(PaymentChoice::PaymentSettled(root, kToday));

    // Kept: the record, enciphered, without any code.
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, true);
    file = savedFile();
    EXPECT_TRUE(file.contains("CardNumber"));
    EXPECT_FALSE(file.contains("4111111111111111"));
    EXPECT_FALSE(file.contains("Vcode"));
    // In the file a value is followed directly by its closing tag, so "123<" would match a plain
    // entry ending in the code, whatever its key.
    EXPECT_FALSE(file.contains("123<")) << file.constData();

    // A code entry that an older file holds never goes back to the file.
    Prefs::setValue(root, PrefKeys::Vcode, "999");
    file = savedFile();
    EXPECT_FALSE(file.contains("Vcode"));
    EXPECT_TRUE(root->child("CustomerPaymentInfo")->Exists("Vcode")) << "memory is left as it is";

    // The next run reads a card without its code: not settled until the
    // customer gives the code again.
    plist next(dir.filePath("prefs.plist"));
    ASSERT_FALSE(next.loadFailed());
    // A real next run starts with no code in memory. This test stays in one process, so the code
    // has to be dropped by hand.
    PaymentChoice::ForgetCardCode();
    EXPECT_EQ(PaymentChoice::Read(next.root()).card.number, "4111111111111111");
    EXPECT_FALSE(PaymentChoice::PaymentSettled(next.root(), kToday));
}

TEST_F(PaymentRecordTest, AFailedSaveIsReportedOnTheDocument)
{
    ASSERT_TRUE(PaymentChoice::StoreCard(root, visa(), kToday));
    // The folder does not exist, so the file cannot be written. Only the save path changes; the
    // loaded document stays in use, and it is where the error is read.
    state.LumbrelPreferences()->setSavePath(dir.filePath("no such folder/prefs.plist"));
    EXPECT_FALSE(state.SavePreferences());
    EXPECT_TRUE(state.LumbrelPreferences()->error());
    EXPECT_FALSE(state.LumbrelPreferences()->errorMessage().isEmpty());
}
