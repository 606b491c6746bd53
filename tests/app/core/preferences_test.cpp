// The preferences document: its file, the first run, a damaged file, the
// file's permissions, and the key table's one default per key.
#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/labmodule.h"
#include "app/core/notifications.h"
#include "app/core/preferences.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "settings/plist.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QStringList rootKeys(plistDict *root)
{
    QStringList keys;
    for (qint64 i = 0; i < root->count(); ++i)
        keys << root->keyAt(i);
    return keys;
}

// A fresh application-data folder with the program's folder made, and an
// AppState whose preferences the test reads.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        Notifications::instance()->clearHistory();
    }
    QString prefsPath() const
    {
        return QDir(data.programFolder()).filePath("com.vandrisk.TessaryLumbrelClient.plist");
    }
    testsupport::TempAppData data;
    AppState state;
};

} // namespace

TEST(PreferencesFile, NameDropsOnlyBlanks)
{
    EXPECT_EQ(Preferences::FileName(), "com.vandrisk.TessaryLumbrelClient.plist");
    EXPECT_EQ(Preferences::FileName("A B C"), "com.vandrisk.ABC.plist");
    EXPECT_EQ(Preferences::FileName("A\tB-c.d"), "com.vandrisk.A\tB-c.d.plist");
}

TEST_F(PreferencesTest, FirstRunHoldsTheSevenDefaultsInOrderAndWritesNoFile)
{
    EXPECT_EQ(Preferences::FilePath(), prefsPath());
    state.ReadPreferences();
    ASSERT_NE(state.LumbrelPreferences(), nullptr);
    plistDict *root = state.LumbrelPreferences()->root();
    EXPECT_EQ(rootKeys(root), QStringList({"AutoUpdate", "Subfolders", "ActiveFTP", "SavePayInfoToProfile",
                                           "AllowSimultaneous", "PriceSheetChanged", "ConfirmDeleteScans"}));
    const bool expected[] = {true, true, false, false, false, false, true};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(root->GetBoolean(root->keyAt(i)), expected[i]) << qPrintable(root->keyAt(i));
    EXPECT_FALSE(QFileInfo::exists(prefsPath()));
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());
}

TEST_F(PreferencesTest, SavedFileIsOwnerOnlyAndTheNextStartIsNoFirstRun)
{
    state.ReadPreferences();
    Prefs::setValue(PrefKeys::ActiveFTP, true);
    ASSERT_TRUE(state.SavePreferences()) << qPrintable(state.LumbrelPreferences()->errorMessage());
    EXPECT_EQ(QFileInfo(prefsPath()).permissions() & 0x0077, QFile::Permissions())
        << "group or others may read the lab's logins";
    EXPECT_EQ(QFile::permissions(prefsPath()) & (QFile::ReadOwner | QFile::WriteOwner),
              QFile::ReadOwner | QFile::WriteOwner);

    // A later save, also one straight through the document, keeps them.
    ASSERT_TRUE(state.LumbrelPreferences()->Save());
    EXPECT_EQ(QFileInfo(prefsPath()).permissions() & 0x0077, QFile::Permissions());

    AppState next;
    next.ReadPreferences();
    EXPECT_TRUE(Prefs::value(next.LumbrelPreferences()->root(), PrefKeys::ActiveFTP));
}

TEST_F(PreferencesTest, AnOlderReadableFileIsTightenedAtStart)
{
    ASSERT_TRUE(testsupport::writeFile(prefsPath(), plist().toData()));
    QFile::setPermissions(prefsPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    state.ReadPreferences();
    EXPECT_EQ(QFileInfo(prefsPath()).permissions() & 0x0077, QFile::Permissions());
}

TEST_F(PreferencesTest, AnExistingFileGetsNoDefaultsAdded)
{
    plist existing;
    existing.root()->SetString("Company", "Lab");
    ASSERT_TRUE(testsupport::writeFile(prefsPath(), existing.toData()));
    state.ReadPreferences();
    EXPECT_EQ(rootKeys(state.LumbrelPreferences()->root()), QStringList({"Company"}));
}

// An existing file that lacks the user choices: each reads as its own
// default and is stored so, which is not always its first-run value.
TEST_F(PreferencesTest, AnExistingFileWithoutTheChoicesReadsTheirDefaults)
{
    plist existing;
    existing.root()->SetString("Company", "Lab");
    ASSERT_TRUE(testsupport::writeFile(prefsPath(), existing.toData()));
    state.ReadPreferences();
    plistDict *root = state.LumbrelPreferences()->root();
    const struct {
        const PrefKeys::BoolKey *key;
        bool reads;
    } cases[] = {
        {&PrefKeys::AutoUpdate, true},
        {&PrefKeys::Subfolders, true},
        {&PrefKeys::ActiveFTP, false},            // passive FTP
        {&PrefKeys::SavePayInfoToProfile, false}, // no card data kept unasked
        {&PrefKeys::AllowSimultaneous, true},     // orders upload at once
        {&PrefKeys::PriceSheetChanged, true},     // the price list is fetched anew
        {&PrefKeys::ConfirmDeleteScans, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key->name);
        EXPECT_EQ(Prefs::value(*c.key), c.reads);
        EXPECT_EQ(root->GetType(QLatin1String(c.key->name)), "boolean");
        EXPECT_EQ(root->GetBoolean(QLatin1String(c.key->name)), c.reads);
    }
}

TEST_F(PreferencesTest, ADamagedFileIsSetAsideAndANewDocumentUsedWithOneNotice)
{
    const QByteArray damaged = "<?xml version=\"1.0\"?>\nthis is not a property list\n";
    ASSERT_TRUE(testsupport::writeFile(prefsPath(), damaged));
    state.ReadPreferences();

    plistDict *root = state.LumbrelPreferences()->root();
    EXPECT_EQ(root->count(), 7) << "a fresh document with the first-run defaults";
    EXPECT_FALSE(Prefs::value(PrefKeys::SavePayInfoToProfile));
    EXPECT_FALSE(Prefs::value(PrefKeys::ActiveFTP));
    EXPECT_FALSE(QFileInfo::exists(prefsPath()));

    const QStringList kept = QDir(data.programFolder()).entryList({"*.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(testsupport::readFile(QDir(data.programFolder()).filePath(kept[0])), damaged);

    const auto notices = Notifications::instance()->history();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, "Error");
    EXPECT_TRUE(notices[0].message.contains(kept[0])) << qPrintable(notices[0].message);

    // The fresh document saves normally.
    EXPECT_TRUE(state.SavePreferences());
    EXPECT_TRUE(QFileInfo::exists(prefsPath()));
}

// Binary and text files nested 30,000 levels deep crashed every start
// (libplist's conversion overflowed the stack) before they could be set aside.
TEST_F(PreferencesTest, AFileNestedThirtyThousandDeepIsSetAsideLikeAnyDamagedFile)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>k</key>";
    for (int i = 0; i < 30000; ++i)
        text += "<array>";
    for (int i = 0; i < 30000; ++i)
        text += "</array>";
    text += "\n</dict>\n</plist>\n";
    for (const QByteArray &deep : {testsupport::nestedBinaryArrays(30000), text}) {
        SCOPED_TRACE(deep.left(8).constData());
        Notifications::instance()->clearHistory();
        for (const QString &old : QDir(data.programFolder()).entryList({"*.damaged-*"}, QDir::Files))
            QFile::remove(QDir(data.programFolder()).filePath(old));
        ASSERT_TRUE(testsupport::writeFile(prefsPath(), deep));
        state.ReadPreferences();
        EXPECT_EQ(state.LumbrelPreferences()->root()->count(), 7) << "the first-run defaults";
        const QStringList kept = QDir(data.programFolder()).entryList({"*.damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(testsupport::readFile(QDir(data.programFolder()).filePath(kept[0])), deep);
        const auto notices = Notifications::instance()->history();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].message.contains("Nested more than 512 levels deep")) << qPrintable(notices[0].message);
        EXPECT_TRUE(notices[0].message.contains(kept[0]));
    }
}

// A binary preferences file that loaded was saved back at the quit in a
// form that the next start refused as too large, so the next start set it
// aside and the customer's profile was gone. Such a save is not made: the
// file stays as it was and the next start reads it, profile and all.
TEST_F(PreferencesTest, ABinaryFileThatWouldNotLoadOnceSavedIsKeptAsItWas)
{
    auto ascii = [](const QByteArray &text) {
        QByteArray object;
        if (text.size() < 15) {
            object += char(0x50 | text.size());
        } else {
            object += "\x5F\x11";
            object += char(text.size() >> 8);
            object += char(text.size() & 0xFF);
        }
        return object + text;
    };
    auto times = [](int count, int reference) {
        return testsupport::binaryContainer(0xA, std::vector<int>(count, reference));
    };
    // The root {"CustomerContactInfo": {"First Name": "Ada"}, "k": a
    // string of 1000 bytes that are not UTF-8, referred to 2016 times}.
    const QByteArray original = testsupport::binaryList(
        {testsupport::binaryContainer(0xD, {1, 2, 3, 4}), ascii("CustomerContactInfo"), ascii("k"),
         testsupport::binaryContainer(0xD, {5, 6}), times(12, 7), ascii("First Name"), ascii("Ada"),
         times(12, 8), times(14, 9), ascii(QByteArray(1000, '\xFF'))});
    ASSERT_TRUE(testsupport::writeFile(prefsPath(), original));

    state.ReadPreferences();
    ASSERT_TRUE(Notifications::instance()->history().isEmpty());
    EXPECT_EQ(Prefs::value(PrefKeys::ProfileFirstName), "Ada");
    // The quit's save.
    Prefs::setValue(PrefKeys::ActiveFTP, true);
    EXPECT_FALSE(state.SavePreferences());
    EXPECT_TRUE(state.LumbrelPreferences()->errorMessage().contains("would not load again"))
        << qPrintable(state.LumbrelPreferences()->errorMessage());
    EXPECT_EQ(testsupport::readFile(prefsPath()), original);

    // The next start.
    state.ReadPreferences();
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());
    EXPECT_TRUE(QDir(data.programFolder()).entryList({"*.damaged-*"}, QDir::Files).isEmpty());
    EXPECT_EQ(Prefs::value(PrefKeys::ProfileFirstName), "Ada");
}

TEST(PreferenceKeys, PaymentFlagsAreOffWhateverTheFileLacksOrHolds)
{
    plist document;
    plistDict *root = document.root();
    // Missing keys (and a missing payment dict): off, and no payment dict appears.
    EXPECT_FALSE(Prefs::value(root, PrefKeys::SavePayInfoToProfile));
    EXPECT_FALSE(Prefs::value(root, PrefKeys::COD));
    EXPECT_FALSE(root->Exists("CustomerPaymentInfo"));
    // The read stored the one default, as the store's getters do.
    EXPECT_EQ(root->GetType("SavePayInfoToProfile"), "boolean");
    EXPECT_FALSE(root->GetBoolean("SavePayInfoToProfile"));

    // An empty payment dict, and entries of the wrong type.
    root->child("CustomerPaymentInfo");
    EXPECT_FALSE(Prefs::value(root, PrefKeys::COD));
    root->Remove("SavePayInfoToProfile");
    root->SetString("SavePayInfoToProfile", "true");
    root->child("CustomerPaymentInfo")->Remove("COD");
    root->child("CustomerPaymentInfo")->SetString("COD", "yes");
    EXPECT_FALSE(Prefs::value(root, PrefKeys::SavePayInfoToProfile));
    EXPECT_FALSE(Prefs::value(root, PrefKeys::COD));

    // What was stored is read back.
    root->Remove("SavePayInfoToProfile");
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, true);
    root->child("CustomerPaymentInfo")->Remove("COD");
    Prefs::setValue(root, PrefKeys::COD, true);
    EXPECT_TRUE(Prefs::value(root, PrefKeys::SavePayInfoToProfile));
    EXPECT_TRUE(Prefs::value(root, PrefKeys::COD));
}

TEST(PreferenceKeys, ReadingAProfileEntryCreatesNoProfile)
{
    plist document;
    EXPECT_EQ(Prefs::value(document.root(), PrefKeys::AccountNumber), QString());
    EXPECT_FALSE(Prefs::exists(document.root(), PrefKeys::CustomerContactInfo));
    Prefs::setValue(document.root(), PrefKeys::AccountNumber, "A-17");
    EXPECT_TRUE(Prefs::exists(document.root(), PrefKeys::CustomerContactInfo));
    EXPECT_EQ(document.root()->child("CustomerContactInfo")->GetString("AccountNumber"), "A-17");
}

TEST(PreferenceKeys, SpellingsThatDifferInCaseNameOneEntry)
{
    plist document;
    document.root()->SetString("uploadAddress", "stored");
    document.root()->SetBoolean("autoUpdate", false);
    EXPECT_EQ(Prefs::storedText(document.root(), PrefKeys::UploadAddress), "stored");
    EXPECT_FALSE(Prefs::value(document.root(), PrefKeys::AutoUpdate));
}

TEST(PreferenceKeys, EncipheredTextsAreStoredEncipheredAndReadPlain)
{
    BletchleyPark::setKeyTextForTesting(QByteArray(32, 'k').toBase64());
    plist document;
    Prefs::setValue(document.root(), PrefKeys::ftpPassword, "s3cret");
    const QString stored = document.root()->GetString("ftpPassword");
    EXPECT_NE(stored, "s3cret");
    EXPECT_FALSE(document.toData().contains("s3cret"));
    EXPECT_EQ(BletchleyPark().DoDecryption(stored), "s3cret");
    EXPECT_EQ(Prefs::value(document.root(), PrefKeys::ftpPassword), "s3cret");
    // Plain keys stay plain; an empty secret stays empty.
    Prefs::setValue(document.root(), PrefKeys::Company, "Lab");
    EXPECT_EQ(document.root()->GetString("Company"), "Lab");
    Prefs::setValue(document.root(), PrefKeys::CustomFTPPassword, QString());
    EXPECT_EQ(document.root()->GetString("CustomFTPPassword"), QString());
    BletchleyPark::setKeyTextForTesting(QString());
}

TEST(PreferenceKeys, TheLabConfigurationIsCopiedByTheTableInOrder)
{
    plist configuration;
    configuration.root()->SetString("companyName", "Vandrisk Lab");
    configuration.root()->SetString("CompanyAddress", "1 Main St");
    configuration.root()->SetInteger("FTPport", 21);
    configuration.root()->SetString("ftpPassword", "ENCIPHERED==");
    plist prefs;
    prefs.root()->SetString("Phone", "old phone");
    prefs.root()->SetString("Email", "old@lab");

    Prefs::copyLabConfiguration(configuration.root(), prefs.root());
    plistDict *root = prefs.root();
    EXPECT_EQ(root->GetString("Company"), "Vandrisk Lab");
    EXPECT_EQ(root->GetString("Address"), "1 Main St");
    EXPECT_EQ(root->GetString("ftpPort"), "21");
    EXPECT_EQ(root->GetString("ftpPassword"), "ENCIPHERED==") << "copied as delivered";
    EXPECT_EQ(root->GetString("Phone"), QString()) << "missing from the configuration: emptied";
    EXPECT_EQ(root->GetString("Email"), QString());
    // The entries that were new are added in the table's order.
    const QStringList keys = rootKeys(root);
    EXPECT_EQ(keys.size(), 22);
    EXPECT_LT(keys.indexOf("Address"), keys.indexOf("Website"));
    EXPECT_LT(keys.indexOf("UploadAddress"), keys.indexOf("theProtocol"));
}

// A lab setting of another type in the customer's file ("PricingURL" an
// integer, "myPriceCatalog" a dict) could not be replaced, and every start
// then failed with a message that blamed the lab's server.
TEST(PreferenceKeys, LabSettingsOfAnotherTypeGiveWayToTheLabsConfiguration)
{
    plist configuration;
    configuration.root()->SetString("PricingURL", "ENCIPHERED-URL==");
    configuration.root()->SetString("priceListName", "ENCIPHERED-NAME==");
    plist prefs;
    prefs.root()->SetInteger("PricingURL", 42);
    prefs.root()->child("myPriceCatalog")->SetString("inner", "x");
    prefs.root()->SetBoolean("Company", true);
    Transcript::instance()->clear();

    Prefs::copyLabConfiguration(configuration.root(), prefs.root());
    plistDict *root = prefs.root();
    EXPECT_FALSE(prefs.error()) << qPrintable(prefs.errorMessage());
    for (const char *key : {"PricingURL", "myPriceCatalog", "Company"})
        EXPECT_EQ(root->GetType(key), "string") << key;
    EXPECT_EQ(Prefs::storedText(root, PrefKeys::PricingURL), "ENCIPHERED-URL==");
    EXPECT_EQ(Prefs::storedText(root, PrefKeys::myPriceCatalog), "ENCIPHERED-NAME==");
    EXPECT_EQ(Prefs::storedText(root, PrefKeys::Company), QString());
    const QString transcript = Transcript::instance()->text();
    EXPECT_TRUE(transcript.contains("\"PricingURL\" (of type integer) is replaced")) << qPrintable(transcript);
    EXPECT_TRUE(transcript.contains("\"myPriceCatalog\" (of type dict)"));
    EXPECT_TRUE(transcript.contains("\"Company\" (of type boolean)"));
}
