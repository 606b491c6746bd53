// The price list's address, checks, version and cache file.
#include "labdata/pricecache.h"

#include "app/core/prefkeys.h"
#include "labfixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace labtest;

namespace {

// Checks how a price list is addressed, judged, stored and fetched. The PriceListTextTest cases
// work on literal texts and need no running lab; the PriceCacheTest cases use the lab's sample
// list, a temporary program folder and fresh preferences. The rules build on each other: a list
// must be usable as text before loadStored() returns it from the cache file, and the address made
// from the preferences decides which list DoPricingSocket() brings.
QByteArray samplePrices() { return testsupport::readFile(docroot() + "/Lumbrel/Prices/LumbrelPrices.xml"); }

// The name goes into the path unchecked, and the folder belongs to the temporary application data,
// so call this only from tests whose fixture has set that up.
QString cachePath(const QString &name) { return QDir(ProgramInfo::programFolder()).filePath(name); }

} // namespace

TEST(PriceListTextTest, StyleSheetInstructionIsRemovedExactly)
{
    const QString pi = QString::fromLatin1(PriceCache::kStyleSheetInstruction);
    EXPECT_EQ(pi.size(), 56);
    // One instruction stands before the root element and one inside it. Both go, and the line
    // break between them and the element stays.
    const QString twice = pi + "\n<a>" + pi + "</a>";
    EXPECT_EQ(PriceCache::withoutStyleSheet(twice), QStringLiteral("\n<a></a>"));
    // Also 56 characters long and equal in meaning to an XML parser, but the removal compares
    // literal text, so the single quotes keep it in place.
    const QString singleQuoted = QStringLiteral("<?xml-stylesheet type='text/xsl' href='pricesheet.xsl'?><a/>");
    EXPECT_EQ(PriceCache::withoutStyleSheet(singleQuoted), singleQuoted);
}

TEST(PriceListTextTest, VersionNumberIsTheNumberAtTheStart)
{
    // Leading blanks are skipped and reading stops at the first character that does not fit: "12b"
    // gives 12. A text that does not start with a number gives 0, as "v3" does.
    struct Case {
        const char *text;
        double number;
    } cases[] = {{"12", 12}, {"12b", 12}, {"2.10", 2.1}, {"2.9", 2.9}, {"  7", 7}, {"abc", 0}, {"", 0}, {"v3", 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(PriceCache::versionNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    // Versions compare only as these numbers: 2.10 is not later than 2.9.
    EXPECT_LT(PriceCache::versionNumber("2.10"), PriceCache::versionNumber("2.9"));
}

TEST(PriceListTextTest, UsableListsOnly)
{
    // The smallest complete shape: a version with a value, then Printing, a category within it and
    // an item within that. The cases below depart from it.
    const QString good = QStringLiteral(
        "<PriceList><Version>3</Version><Printing><Prints><Item><Size>4x6</Size><price>1</price></Item>"
        "</Prints></Printing></PriceList>");
    // A single filled category is enough: the list with an empty A and a filled B is usable, while
    // one whose only category is empty is not.
    struct Case {
        QString text;
        bool usable;
    } cases[] = {
        {good, true},
        {QString::fromLatin1(PriceCache::kStyleSheetInstruction) + "\n" + good, true},
        {good.left(good.size() / 2), false},  // truncated
        {QStringLiteral("<PriceList><Version></Version><Printing><P><I><S>a</S></I></P></Printing></PriceList>"), false},
        {QStringLiteral("<PriceList><Printing><P><I><S>a</S></I></P></Printing></PriceList>"), false},  // no version first
        {QStringLiteral("<PriceList><Version>3</Version><Other/></PriceList>"), false},  // no "Printing"
        {QStringLiteral("<PriceList><Version>3</Version><Printing><Prints/></Printing></PriceList>"), false},  // no items
        {QStringLiteral("<PriceList><Version>3</Version><Printing><A/><B><I><S>a</S></I></B></Printing></PriceList>"), true},
        {QStringLiteral("<html><body>Not here</body></html>"), false},
        {QStringLiteral("not XML at all"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        // Declared anew for each case, so a reason left by an earlier one cannot satisfy the check
        // below.
        QString why;
        EXPECT_EQ(PriceCache::isUsable(c.text, &why), c.usable) << c.text.toStdString();
        // The reason is empty exactly when the list is usable, so callers may show it whenever
        // isUsable() returns false.
        EXPECT_EQ(why.isEmpty(), c.usable) << why.toStdString();
    }
}

TEST(PriceListTextTest, CacheNameMustBeAPlainFileName)
{
    // Besides path separators, dot names and control characters, some names are refused that would
    // be legal for a file, such as "Temp" and the preferences file. "prices.HTML" shows that the
    // ending is refused in capitals too.
    struct Case {
        const char *name;
        bool plain;
    } cases[] = {
        {"LumbrelPrices.xml", true},
        {"Prices 2024.xml", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../LumbrelPrices.xml", false},
        {"/etc/passwd", false},
        {"sub/list.xml", false},
        {"list\n.xml", false},
        {"com.vandrisk.TessaryLumbrelClient.plist", false},  // the preferences
        {"prices.HTML", false},
        {"Temp", false},
        {"Greeting Cards", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PriceCache::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
        // cacheFile() must agree with isPlainFileName() and return an empty path for a refused
        // name. Only emptiness is compared, because the folder part is not fixed in these tests.
        EXPECT_EQ(PriceCache::cacheFile(QString::fromUtf8(c.name)).isEmpty(), !c.plain) << c.name;
    }
}

TEST(PriceListTextTest, AddressPercentEncodesThePriceSheetKey)
{
    // The key becomes a single path segment: its slash turns into %2F, so "../other" cannot step
    // out of the price folder. An empty key adds no segment and therefore no doubled slash.
    struct Case {
        const char *key, *address;
    } cases[] = {
        {"", "lab.example/Prices/List.xml"},
        {"WEDDING42", "lab.example/Prices/WEDDING42/List.xml"},
        {"Studio 7", "lab.example/Prices/Studio%207/List.xml"},
        {"A#1?x=y", "lab.example/Prices/A%231%3Fx%3Dy/List.xml"},
        {"../other", "lab.example/Prices/..%2Fother/List.xml"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GlobalMethods::PriceListAddress("lab.example/Prices/", QString::fromUtf8(c.key), "List.xml"),
                  QString::fromUtf8(c.address))
            << c.key;
}

// Separate from the text tests because these need the lab, the preferences and a folder to write
// in.
class PriceCacheTest : public LabDataTest {};

// The price-list cache was written 0644 (0666 under umask 000).
TEST_F(PriceCacheTest, TheCacheIsOwnerOnlyWhateverTheUmaskOrTheOldFile)
{
    // Held until the end of the test, so that the mode of the new file comes from WriteToLocal()
    // and not from a strict umask of the account running the test.
    testsupport::OpenUmask open;
    const QString path = cachePath("LumbrelPrices.xml");
    ASSERT_TRUE(PriceCache::WriteToLocal(QString::fromUtf8(samplePrices()), path));
    EXPECT_EQ(testsupport::modeOf(path), 0600);
    // Qt's flags are hexadecimal digits for owner, user, group and others, so 0x6644 corresponds
    // to mode 0644. The second write must narrow this existing file again.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    ASSERT_TRUE(PriceCache::WriteToLocal(QString::fromUtf8(samplePrices()), path));
    EXPECT_EQ(testsupport::modeOf(path), 0600);
}

TEST_F(PriceCacheTest, WriteToLocalReplacesTheFileAndDropsThePricePage)
{
    const QString path = cachePath("LumbrelPrices.xml");
    const QString page = cachePath("Prices.html");
    ASSERT_TRUE(testsupport::writeFile(path, "old"));
    ASSERT_TRUE(testsupport::writeFile(page, "<html/>"));
    const QString list = QString::fromUtf8(samplePrices());
    ASSERT_TRUE(PriceCache::WriteToLocal(list, path));
    EXPECT_EQ(testsupport::readFile(path), list.toUtf8());  // unchanged, no line end added
    EXPECT_FALSE(QFileInfo::exists(page));
    ASSERT_TRUE(PriceCache::WriteToLocal(list, path));  // no price page: nothing else happens
    // The stored text comes back complete, with its style sheet instruction; neither writing nor
    // loading strips it.
    EXPECT_EQ(PriceCache::loadStored(path), list);

    // A file that cannot be written is reported; the price page stays.
    ASSERT_TRUE(testsupport::writeFile(page, "<html/>"));
    const QString blocked = cachePath("Blocked.xml");
    ASSERT_TRUE(QDir().mkpath(blocked));  // a folder where the file should be
    QString error;
    EXPECT_FALSE(PriceCache::WriteToLocal(list, blocked, &error));
    EXPECT_TRUE(error.contains("Blocked.xml")) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(page));
}

TEST_F(PriceCacheTest, StoredListMustBeReadableAndUsable)
{
    const QString path = cachePath("LumbrelPrices.xml");
    // The filler text proves that loadStored() empties the reason when the file is missing, which
    // counts as a normal state and not as an error.
    QString why = "x";
    EXPECT_EQ(PriceCache::loadStored(path, &why), QString());  // missing: no list, nothing to tell
    EXPECT_TRUE(why.isEmpty());

    const QByteArray list = samplePrices();
    // Half of the list is no longer well-formed XML, so this file is refused with a reason.
    ASSERT_TRUE(testsupport::writeFile(path, list.left(list.size() / 2)));
    EXPECT_EQ(PriceCache::loadStored(path, &why), QString());
    EXPECT_FALSE(why.isEmpty());

    // Well formed and with a version, but without Printing, so the refusal comes from the check of
    // the content.
    ASSERT_TRUE(testsupport::writeFile(path, "<PriceList><Version>4</Version></PriceList>"));
    EXPECT_EQ(PriceCache::loadStored(path, &why), QString());

    // The file has to go first, because mkpath() cannot create a folder where a file of that name
    // exists.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));  // unreadable as a file
    EXPECT_EQ(PriceCache::loadStored(path, &why), QString());
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(PriceCacheTest, DoPricingSocketFetchesTheListOfTheProfile)
{
    // The closing slash is needed, since the address is built by appending the key or the file
    // name directly.
    const QString base = labHost() + "/Lumbrel/Prices/";
    Prefs::setValue(PrefKeys::PricingURL, base);
    Prefs::setValue(PrefKeys::myPriceCatalog, "LumbrelPrices.xml");
    EXPECT_EQ(GlobalMethods::PriceListAddress(), base + "LumbrelPrices.xml");
    EXPECT_FALSE(prefs()->Exists("CustomerContactInfo"));  // reading made no profile

    // A profile without a key asks for the lab's list, and gains an empty key.
    Prefs::child(prefs(), PrefKeys::CustomerContactInfo)->SetString("First Name", "Ada");
    EXPECT_EQ(GlobalMethods::PriceListAddress(), base + "LumbrelPrices.xml");
    EXPECT_TRUE(Prefs::child(prefs(), PrefKeys::CustomerContactInfo)->Exists("PriceSheet"));

    // Turns the asynchronous request into a blocking call by running the event loop until the
    // callback has stored its text.
    auto fetch = [this] {
        // The optional separates "no answer yet" from an answer with an empty text, which is what
        // the last check expects. It is declared before context and so is destroyed after it.
        std::optional<QString> text;
        QObject context;
        GlobalMethods::DoPricingSocket(&context, [&](const WebAnswer &a) { text = a.text(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 30000));
        return text.value_or(QString());
    };
    EXPECT_EQ(fetch().toUtf8(), samplePrices());

    // The key "Studio 7" reaches the folder of that name on the server.
    Prefs::setValue(PrefKeys::PriceSheet, "Studio 7");
    EXPECT_EQ(GlobalMethods::PriceListAddress(), base + "Studio%207/LumbrelPrices.xml");
    // On disk the folder has a plain blank, while the address carries %20; the server brings the
    // two together.
    EXPECT_EQ(fetch().toUtf8(), testsupport::readFile(docroot() + "/Lumbrel/Prices/Studio 7/LumbrelPrices.xml"));

    // No answer from the server is the empty text.
    Prefs::setValue(PrefKeys::PriceSheet, "No Such Studio");
    EXPECT_EQ(fetch(), QString());
}
