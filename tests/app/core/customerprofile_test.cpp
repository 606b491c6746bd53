// The customer profile in the preferences: fixed keys in field order,
// whatever the interface language; reading creates nothing and stays within
// bounds.
#include "app/core/appstate.h"
#include "app/core/customerprofile.h"
#include "settings/plist.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Checks how the customer's eleven contact fields pass between a list of strings and a dict inside
// an in-memory property list. Tests seed entries by hand or through Store, call Read, Store or
// TakeImport, then look at both the returned list and the entries left in the document. The order
// of the keys counts as much as the values, so the expected order is spelled out here once and
// compared whole. The last test goes through AppState instead and sees a folder name built from
// the same entries.
const QStringList kKeys = {"First Name", "Last Name", "Company (if applicable)", "AccountNumber",
                           "Address",    "City",      "State",                   "ZIP",
                           "Phone",      "E-Mail",    "PriceSheet"};

// A different value for each field, in the order of kKeys, so that one landing in the wrong field
// shows up.
QStringList sample()
{
    return {"Ann", "Berg", "Berg Print", "A-17", "1 Main St", "Oslo", "OS", "0150", "555-1234",
            "ann@example.com", "KEY 1"};
}

QStringList keysOf(plistDict *dict)
{
    QStringList keys;
    for (qint64 i = 0; i < dict->count(); ++i)
        keys << dict->keyAt(i);
    return keys;
}

class CustomerProfileTest : public ::testing::Test {
protected:
    plistDict *root() { return document.root(); }
    // child() adds the dict when root has none, which lets tests seed a profile by hand. Calling
    // this before the checks for an absent profile would make one and spoil them.
    plistDict *profile() { return root()->child("CustomerContactInfo"); }
    plist document;
};

} // namespace

TEST_F(CustomerProfileTest, StoredUnderFixedKeysInFieldOrderAndReadBack)
{
    EXPECT_FALSE(CustomerProfile::Exists(root()));
    EXPECT_EQ(CustomerProfile::Read(root()), QStringList(11, QString()));
    EXPECT_FALSE(CustomerProfile::Exists(root())) << "reading made a profile";

    // Takes index 0, so the profile has to be added behind an existing entry, at index 1.
    root()->SetBoolean("AutoUpdate", true);
    QStringList values = sample();
    values[0] = "   "; // blanks are a value, kept as typed
    CustomerProfile::Store(root(), values);
    EXPECT_EQ(root()->keyAt(1), "CustomerContactInfo");
    EXPECT_EQ(keysOf(profile()), kKeys);
    EXPECT_EQ(profile()->GetString("First Name"), "   ");
    EXPECT_EQ(CustomerProfile::Read(root()), values);

    // A later store changes the values in place; missing values are empty.
    CustomerProfile::Store(root(), {"Bo"});
    EXPECT_EQ(keysOf(profile()), kKeys);
    EXPECT_EQ(CustomerProfile::Read(root()).first(), "Bo");
    // Oslo was stored here before; a Store that skipped the fields beyond a short list would leave
    // it.
    EXPECT_EQ(profile()->GetString("City"), "");
}

TEST_F(CustomerProfileTest, AProfileUnderForeignKeysIsReadByPositionAndStoredAgainUnderTheFixedKeys)
{
    // An earlier version stored the captions of another language as keys.
    const QStringList german = {"Vorname", "Nachname", "Firma", "AccountNumber", "Adresse", "Stadt",
                                "Staat", "PLZ", "Telefon", "E-Post", "PriceSheet", "Extra"};
    // None of the fixed keys: the entries fill the fields by position.
    plistDict *p = profile();
    // The number is the place in the list of twelve: v3 and v10 are skipped, leaving v0 to v2, v4
    // to v9 and v11.
    for (qsizetype i = 0; i < german.size(); ++i)
        if (german[i] != "AccountNumber" && german[i] != "PriceSheet")
            p->SetString(german[i], QStringLiteral("v%1").arg(i));
    ASSERT_EQ(p->count(), 10);
    const QStringList read = CustomerProfile::Read(root());
    ASSERT_EQ(read.size(), 11);
    EXPECT_EQ(read[0], "v0");
    EXPECT_EQ(read[2], "v2");
    EXPECT_EQ(read[9], "v11") << "ten entries fill the first ten fields by position";
    EXPECT_EQ(read[10], "");
    EXPECT_EQ(p->count(), 10) << "reading added entries";

    CustomerProfile::Store(root(), sample());
    EXPECT_EQ(keysOf(profile()), kKeys) << "the foreign entries stay behind";
    EXPECT_EQ(CustomerProfile::Read(root()), sample());
}

TEST_F(CustomerProfileTest, ReadsByKeyWhateverTheOrderAndEntriesThatAreNoTextReadEmpty)
{
    plistDict *p = profile();
    p->SetString("E-Mail", "ann@example.com");
    // A dict under a known key reads as empty. Since fixed keys are present, positions must not be
    // used: by position the e-mail address would land in field 0.
    p->child("First Name")->SetString("nested", "x");
    p->SetString("Last Name", "Berg");
    const QStringList read = CustomerProfile::Read(root());
    EXPECT_EQ(read[CustomerProfile::Email], "ann@example.com");
    EXPECT_EQ(read[CustomerProfile::LastName], "Berg");
    EXPECT_EQ(read[CustomerProfile::FirstName], "");
    EXPECT_EQ(read[CustomerProfile::PriceSheet], "");

    // Stored again: the eleven entries in their order, all texts.
    CustomerProfile::Store(root(), read);
    EXPECT_EQ(keysOf(profile()), kKeys);
    EXPECT_EQ(profile()->GetType("First Name"), "string");
}

TEST_F(CustomerProfileTest, AProfileEntryThatIsNoDictGivesWayToTheStoredProfile)
{
    root()->SetString("CustomerContactInfo", "damaged");
    // Only the presence of the entry is asked, not its type, so true does not promise values.
    EXPECT_TRUE(CustomerProfile::Exists(root()));
    EXPECT_EQ(CustomerProfile::Read(root()), QStringList(11, QString()));
    CustomerProfile::Store(root(), sample());
    EXPECT_EQ(root()->GetType("CustomerContactInfo"), "dict");
    EXPECT_EQ(CustomerProfile::Read(root()), sample());
}

TEST_F(CustomerProfileTest, ImportListIsTakenOnceWithinBounds)
{
    EXPECT_FALSE(CustomerProfile::TakeImport(root()).has_value());

    const struct {
        QStringList items;
        QStringList expected;
    } cases[] = {
        {sample(), sample()},
        {{"Ann", "Berg"}, QStringList{"Ann", "Berg"} + QStringList(9, QString())},
        {sample() + QStringList{"beyond"}, sample()},
        {{}, QStringList(11, QString())},
    };
    for (const auto &c : cases) {
        // The last index is inclusive: the empty list passes 0 to -1 and stores an array without
        // items, which still counts as an import.
        root()->SetList("ProfileImport", c.items, 0, c.items.size() - 1);
        const auto taken = CustomerProfile::TakeImport(root());
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(*taken, c.expected);
        EXPECT_FALSE(root()->Exists("ProfileImport"));
    }
    // Not an array: nothing to take, and the entry goes all the same.
    root()->SetString("ProfileImport", "Ann");
    EXPECT_EQ(*CustomerProfile::TakeImport(root()), QStringList(11, QString()));
    EXPECT_FALSE(root()->Exists("ProfileImport"));
}

TEST_F(CustomerProfileTest, OrderFolderNameReadsTheProfileByKey)
{
    AppState state;
    state.setLumbrelPreferences(std::make_unique<plist>());
    plistDict *p = state.LumbrelPreferences()->root()->child("CustomerContactInfo");
    // Keys out of their order: the company is found by its key.
    p->SetString("Company (if applicable)", "Berg Print");
    p->SetString("First Name", "Ann");
    // The company goes before the person's name, although First Name is set too; its space becomes
    // an underscore.
    EXPECT_TRUE(state.CreateTargetDirectory().startsWith("Berg_Print" + QDate::currentDate().toString("yyyy-MM-dd")));
    p->SetString("Company (if applicable)", "");
    p->SetString("Last Name", "Berg");
    EXPECT_TRUE(state.CreateTargetDirectory().startsWith("AnnBerg"));
}
