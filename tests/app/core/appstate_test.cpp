// The run-wide state's services: the order folder name, the lab's address
// block, popup rows from the price list, documents to open, and the texts.
#include "app/core/apphooks.h"
#include "app/core/appstate.h"
#include "app/core/transcript.h"
#include "settings/plist.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh AppState over an empty preference list. AppHooks is shared by the whole
// process, so TearDown restores it for the next test.
class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override { state.setLumbrelPreferences(std::make_unique<plist>()); }
    void TearDown() override { AppHooks::resetToDefaults(); }
    plistDict *root() { return state.LumbrelPreferences()->root(); }
    void setProfile(const QString &first, const QString &last, const QString &company)
    {
        // child() creates the dictionary when it is missing, so this works on the empty list as
        // well as after a Remove.
        plistDict *profile = root()->child("CustomerContactInfo");
        profile->SetString("First Name", first);
        profile->SetString("Last Name", last);
        profile->SetString("Company (if applicable)", company);
        // A decoy: none of the expected names contains this text, and it makes the profile four
        // entries long.
        profile->SetString("AccountNumber", "should not be read");
    }
    // The name without its date and tick count.
    QString baseName()
    {
        const QString name = state.CreateTargetDirectory();
        const QString date = QDate::currentDate().toString("yyyy-MM-dd");
        // Searches from the end, so a date inside the company name would not be taken for the
        // appended one. A name without the date comes back as a message that shows up in the
        // failed comparison.
        const qsizetype at = name.lastIndexOf(date);
        return at < 0 ? QStringLiteral("<no date in %1>").arg(name) : name.left(at);
    }
    AppState state;
};

} // namespace

TEST_F(AppStateTest, OrderFolderNameIsBaseDateAndTicks)
{
    setProfile("Mary", "Smith", "Smith & Co: Photo/Lab");
    const QString name = state.CreateTargetDirectory();
    // Blanks become underscores, the colon and the slash become hyphens, and the ampersand stays:
    // "Smith & Co: Photo/Lab" gives "Smith_&_Co-_Photo-Lab". The date follows with no separator,
    // then a hyphen and the number.
    const QRegularExpression form("^Smith_&_Co-_Photo-Lab(\\d{4}-\\d{2}-\\d{2})-(\\d+)$");
    const auto match = form.match(name);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(name);
    EXPECT_EQ(match.captured(1), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_FALSE(match.captured(2).startsWith('0'));
    // Two calls never give the same name.
    EXPECT_NE(state.CreateTargetDirectory(), state.CreateTargetDirectory());
    // Nothing is created on disk and the profile is unchanged.
    EXPECT_EQ(root()->child("CustomerContactInfo")->count(), 4);
}

// The name after an order folder's name, for an order whose name another
// order took on the lab's server: the same name with the next number.
TEST(AppState, TheNextOrderFolderNameHasTheNextNumber)
{
    // A number after the last hyphen is counted up, growing a digit where needed (99 to 100); any
    // other name gets "-2" appended. The last two rows set the limits: a digit outside ASCII does
    // not count as a number, and a run of nines too long for 64 bits is left as it is and extended
    // instead of wrapping round.
    const struct {
        QString name, next;
    } cases[] = {
        {"Smith_&_Co2024-05-01-1234567", "Smith_&_Co2024-05-01-1234568"},
        {"Studio2024-05-01-99", "Studio2024-05-01-100"},
        {"2024-05-01-7", "2024-05-01-8"},
        // Names of another pattern.
        {"Order 1", "Order 1-2"},
        {"Order-2", "Order-3"},
        {"Order", "Order-2"},
        {"Order-", "Order--2"},
        {QString::fromUtf8("Caf\u00e9-\u0663"), QString::fromUtf8("Caf\u00e9-\u0663-2")},
        {"Lab-99999999999999999999999", "Lab-99999999999999999999999-2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppState::NextTargetDirectory(c.name), c.next) << qPrintable(c.name);
}

TEST_F(AppStateTest, OrderFolderNameIsSafeOnDiskAndOnTheServer)
{
    // Characters are either dropped (? < > and quotes), replaced by a hyphen (slash, backslash,
    // bar, star) or reduced to their base letter (é to e). For "../.." the leading points go and
    // the slash turns into a hyphen, which leaves "-..". First and last name are joined with
    // nothing between them, so only the blank inside "Mary Ann" becomes an underscore.
    struct Case {
        QString first, last, company, base;
    } cases[] = {
        {"Mary", "Smith", "A?B<C>D\"E", "ABCDE"},
        {"Mary", "Smith", QString::fromUtf8("Caf\u00e9 \u00c9t\u00e9"), QString::fromUtf8("Cafe_\u00c9te")},
        {"Mary Ann", "O'Neil", "", "Mary_AnnO'Neil"},
        {"x", "y", "back\\slash|pipe*star", "back-slash-pipe-star"},
        // Line breaks and tabs would end a command to the file server.
        {"x", "y", "Lab\r\nDELE x\tz", "LabDELE_xz"},
        // A leading point would hide the working folder.
        {"x", "y", "../..", "-.."},
        {"x", "y", "..hidden", "hidden"},
        // Nothing left of the company: the names, and failing them "Order".
        {"Ann", "Lee", "???", "AnnLee"},
        {"", "", "\"<>\"", "Order"},
        {"", "", "", "Order"},
    };
    for (const Case &c : cases) {
        root()->Remove("CustomerContactInfo");
        setProfile(c.first, c.last, c.company);
        EXPECT_EQ(baseName(), c.base) << qPrintable(c.company);
    }
}

// Reading a missing profile must not leave an empty one behind in the preferences, although
// child() would create it.
TEST_F(AppStateTest, OrderFolderNameWithoutProfileCreatesNone)
{
    EXPECT_EQ(baseName(), "Order");
    EXPECT_FALSE(root()->Exists("CustomerContactInfo"));
    // A profile of one entry: the missing ones read as empty and are not added.
    root()->child("CustomerContactInfo")->SetString("First Name", "Solo");
    EXPECT_EQ(baseName(), "Solo");
    EXPECT_EQ(root()->child("CustomerContactInfo")->count(), 1);
}

// The company decides whether there is a block at all: address and phone alone give an empty text.
TEST_F(AppStateTest, AddressBlockNeedsACompany)
{
    EXPECT_EQ(state.PopulateAddressLabel(), QString());
    root()->SetString("Address", "1 Main St");
    root()->SetString("Phone", "555-1234");
    EXPECT_EQ(state.PopulateAddressLabel(), QString());
    root()->SetString("Company", "Vandrisk Lab");
    EXPECT_EQ(state.PopulateAddressLabel(), "Vandrisk Lab\n1 Main St\nTel:  555-1234");
    root()->SetString("Address", "");
    // An empty address keeps its line, so the phone stays on the third line.
    EXPECT_EQ(state.PopulateAddressLabel(), "Vandrisk Lab\n\nTel:  555-1234");
}

TEST(PopupMenuItems, RowsComeFromTheNamedTopLevelElement)
{
    const QString prices = "<?xml version=\"1.0\"?>\n<PriceList>\n"
                           "<Delivery>Pickup,Ship to me</Delivery>\n"
                           "<destination>Home, Work,,</destination>\n"
                           "<Printing><Crop_Options>Deep,Nested</Crop_Options></Printing>\n"
                           "<Credit_Cards></Credit_Cards>\n"
                           "<Canvas_Wrap><Item>x</Item></Canvas_Wrap>\n"
                           "</PriceList>\n";
    // The content is split at each comma and not trimmed: " Work" keeps its blank, and the two
    // trailing commas give two empty rows. Element names match whatever their case, so
    // "Destination" finds <destination>.
    struct Case {
        const char *name;
        QStringList rows;
    } cases[] = {
        {"Delivery", {"Pickup", "Ship to me"}},
        {"DELIVERY", {"Pickup", "Ship to me"}},
        {"Destination", {"Home", " Work", "", ""}},
        {"Crop_Options", {}}, // nested deeper: not found
        {"Credit_Cards", {}}, // no content
        {"Canvas_Wrap", {}},  // first child is an element
        {"Missing", {}},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(AppState::PopupMenuItems(prices, c.name, &error), c.rows) << c.name;
        // A name that is not found is no error; the error text is kept for lists that do not
        // parse.
        EXPECT_TRUE(error.isEmpty()) << c.name;
    }
}

TEST(PopupMenuItems, APriceListThatDoesNotParseGivesNothingAndIsLoggedOnce)
{
    AppState state;
    QString error;
    // The Delivery element is complete before the unclosed Oops, yet its rows are not returned: a
    // list counts as a whole or not at all.
    const QString broken = "<PriceList><Delivery>Pickup,Ship</Delivery><Oops></PriceList>";
    EXPECT_TRUE(AppState::PopupMenuItems(broken, "Delivery", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // The transcript is shared by the process, so it is emptied to let the count below start from
    // zero.
    Transcript::instance()->clear();
    // From here on the member function is tested, which fetches the text through this hook; the
    // static one above is handed the text and reports through error. The two failing calls share
    // one log entry.
    AppHooks::priceListXml = [&] { return broken; };
    EXPECT_TRUE(state.PopupMenuItems("Delivery").isEmpty());
    EXPECT_TRUE(state.PopupMenuItems("Destination").isEmpty());
    EXPECT_EQ(Transcript::instance()->text().count("price list could not be read"), 1)
        << qPrintable(Transcript::instance()->text());

    // A readable list is taken up straight after the failure, so the earlier error does not stick.
    AppHooks::priceListXml = [] { return QString("<PriceList><Delivery>A,B</Delivery></PriceList>"); };
    EXPECT_EQ(state.PopupMenuItems("Delivery"), QStringList({"A", "B"}));
    // This test has no fixture to restore the hooks for it.
    AppHooks::resetToDefaults();
}

TEST(OpenDocuments, TheLastExistingFileOrFolderIsKept)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.vedErera");
    const QString b = dir.filePath("b.vedErera");
    ASSERT_TRUE(testsupport::writeFile(a, "<Order/>"));
    ASSERT_TRUE(testsupport::writeFile(b, "<Order/>"));
    AppState state;
    // Both a and b exist, and the later one wins over the earlier.
    state.OpenDocuments({"-style", a, dir.filePath("missing.vedErera"), b});
    EXPECT_EQ(state.droppedFolderitem, b);
    // A folder of images given at start is listed like a dropped one.
    state.OpenDocuments({a, dir.path(), dir.filePath("missing")});
    // The missing path stands last this time and does not displace the folder before it.
    EXPECT_EQ(state.droppedFolderitem, QFileInfo(dir.path()).absoluteFilePath());
    state.Event_OpenDocument(a);
    EXPECT_EQ(state.droppedFolderitem, a);
}

TEST(AppTexts, EnglishDefaultsAndExactKeys)
{
    // The trailing blank belongs to the text; the comparison is exact.
    EXPECT_EQ(AppState::kAboutLumbrel(), "About ");
    EXPECT_EQ(AppState::kContinueOffline(),
              "You may continue to use Lumbrel, using the most recent service and pricing information that has been stored.  ");
    EXPECT_EQ(AppState::kUserProfile(), "User Profile...");
    EXPECT_EQ(AppState::kBorderLess(), "Borderless");

    // A translation is found under the constant's exact name, odd case included.
    class Translator : public QTranslator {
    public:
        // Answers for two keys in the "App" context alone, so a text looked up under another
        // context or spelling stays English.
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            if (QByteArray(context) != "App")
                return QString();
            if (QByteArray(source) == "keditClear")
                return "Effacer";
            if (QByteArray(source) == "kCheckforUpdate")
                return "Mettre a jour";
            // A null string tells Qt that there is no translation here, and the source's default
            // is used.
            return QString();
        }
        // A QTranslator with no file loaded reports itself empty; this one answers from code and
        // has to say otherwise.
        bool isEmpty() const override { return false; }
    } translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(AppState::keditClear(), "Effacer");
    EXPECT_EQ(AppState::kCheckforUpdate(), "Mettre a jour");
    EXPECT_EQ(AppState::kEditCut(), "Cut");
    QCoreApplication::removeTranslator(&translator);
    // The English text is back once the translator is removed, so the texts are looked up at each
    // call and not cached.
    EXPECT_EQ(AppState::keditClear(), "Clear");
}
