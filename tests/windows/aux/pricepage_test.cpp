// The price page: made from the price list through the assembled style
// sheet, cached as "Prices.html", kept from the network and the disk.
#include "pagereader.h"

#include "testsupport.h"
#include "windows/aux/pricepage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

// Checks the price page in two stages: the markup made from list text, and the file that caches
// it. Small lists go through PricePage::Build and readPage, so the checks compare headings, cells
// and table sizes instead of raw markup; the cache checks call PricePage::Obtain on a file in a
// temporary folder and then damage or block that file. Build reports failure by an empty result
// with an error text, Obtain by ok, with built telling a newly made page from a kept one. The
// printer stands in the global namespace because gtest looks it up beside QString.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QString labList()
{
    return QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"));
}

// A list whose Printing category holds these services, each with two items.
QString listWith(const QStringList &services, const QString &category = QStringLiteral("Printing"))
{
    QString xml = QStringLiteral("<PriceList><Version>3</Version><%1>").arg(category);
    for (const QString &s : services)
        xml += QStringLiteral("<%1><Item><Size>4x6</Size><price>1</price></Item>"
                              "<Item><Size>5x7</Size><price>2</price></Item></%1>")
                   .arg(s);
    // arg binds to the closing literal alone, so the service names already in xml are not searched
    // for place markers.
    return xml + QStringLiteral("</%1></PriceList>").arg(category);
}

Page build(const QString &xml)
{
    QString error;
    const QByteArray html = PricePage::Build(xml, &error);
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. The error
    // text goes into the failure message.
    EXPECT_FALSE(html.isEmpty()) << error.toStdString();
    return readPage(html);
}

QStringList headings(const Page &page)
{
    QStringList names;
    for (const PageColumn &column : page.columns)
        names << column.heading;
    return names;
}

TEST(PricePage, TheLabsListShowsEveryPrintServiceButCanvasWithItsItems)
{
    const Page page = build(labList());
    ASSERT_TRUE(page.parsed);
    EXPECT_EQ(page.title, " Price List");
    EXPECT_EQ(page.firstTableWidth, "500");
    EXPECT_EQ(headings(page), QStringList({"Prints", "Economy Prints", "Wallet Prints by Quantity", "Greeting Cards"}));
    // Four services fill two tables of two, the table after them gets the remainder of 0 columns,
    // and the empty closing table follows: 2, 2, 0, 0.
    EXPECT_EQ(page.tableColumns, QList<int>({2, 2, 0, 0}));

    const PageColumn &prints = page.columns[0];
    EXPECT_EQ(prints.width, "475");
    ASSERT_EQ(prints.rows.size(), 5);
    EXPECT_EQ(prints.rows[0].cells, QStringList({"4x6", "0.35", "Glossy, Lustre, Matte"}));
    EXPECT_EQ(prints.rows[0].kinds, QStringList({"td", "td", "td"}));
    EXPECT_EQ(prints.rows[4].cells, QStringList({"Custom Size", "0"}));
    QStringList shading;
    for (const PageRow &row : prints.rows)
        shading << row.cls;
    // The shading starts with "alt" on the first row and alternates, so five rows also end with
    // "alt".
    EXPECT_EQ(shading, QStringList({"alt", "normal", "alt", "normal", "alt"}));

    // Every price tier is a cell of its own.
    EXPECT_EQ(page.columns[2].rows[0].cells,
              QStringList({"Wallets (8 per sheet)", "2.00", "1.60", "1.30", "1.00", "Lustre"}));
    EXPECT_TRUE(page.columns[0].headers.isEmpty());
}

TEST(PricePage, ServicesGoTwoToARowAndEveryPageEndsWithAnEmptyTable)
{
    // For n services shown, the tables are n / 2 full ones, one with the n % 2 left over, and an
    // empty one. Three services give 2, 1, 0; two give 2, 0, 0, because the left-over table is
    // there even with nothing in it; none give 0, 0. A service with "canvas" anywhere in its name,
    // in either case, is dropped before the counting, so four services with three canvas ones
    // among them give 1, 0.
    struct Case {
        QStringList services;
        QList<int> tables;
        QStringList shown;
    } cases[] = {
        {{"A", "B", "C"}, {2, 1, 0}, {"A", "B", "C"}},
        {{"A", "B"}, {2, 0, 0}, {"A", "B"}},
        {{}, {0, 0}, {}},
        {{"Canvas_Prints", "CANVAS", "FineCanvasWrap", "Metallic_Prints"}, {1, 0}, {"Metallic Prints"}},
        {{"canvas"}, {0, 0}, {}},
    };
    for (const Case &c : cases) {
        const Page page = build(listWith(c.services));
        EXPECT_EQ(page.tableColumns, c.tables) << c.services.join(',').toStdString();
        EXPECT_EQ(headings(page), c.shown) << c.services.join(',').toStdString();
    }
}

TEST(PricePage, NamesAreComparedIgnoringCaseAndTheCategoryFallsBackToTheLastChild)
{
    // "printing" in lower case, a root of another name, lower-case items.
    Page page = build(QStringLiteral(
        "<root><PRESKOVALHEADER>Size</PRESKOVALHEADER><preskovalheader>Price</preskovalheader>"
        "<printing><Photo_Print><item><size>4x6</size><INKJETHEADER>Inkjet</INKJETHEADER>"
        "<price>0.35</price><Surfaces>Glossy</Surfaces><mounting>Foam</mounting><note>ask</note></item>"
        "</Photo_Print></printing><Other><Mounting><Item><Size>8x10</Size></Item></Mounting></Other></root>"));
    // The Other category comes last and has a service too, but the lower-case printing child is
    // preferred, so Mounting must not appear. The underscore of the element name turns into a
    // blank.
    ASSERT_EQ(headings(page), QStringList({"Photo Print"}));
    EXPECT_EQ(page.columns[0].headers, QStringList({"Size", "Price"}));
    ASSERT_EQ(page.columns[0].rows.size(), 1);
    const PageRow &row = page.columns[0].rows[0];
    // The cells follow the order of the elements in the item, and the INKJETHEADER element becomes
    // a th among the td cells.
    EXPECT_EQ(row.cells, QStringList({"4x6", "Inkjet", "0.35", "Glossy", "Foam"}));
    EXPECT_EQ(row.kinds, QStringList({"td", "th", "td", "td", "td"}));
    // An element without a template of its own keeps its text, outside any cell.
    EXPECT_EQ(row.loose, "ask");

    // Without a "Printing" child the last child is the category.
    page = build(QStringLiteral("<PriceList><Version>1</Version><Other><Mounting><Item><Size>8x10</Size>"
                                "</Item></Mounting></Other></PriceList>"));
    EXPECT_EQ(headings(page), QStringList({"Mounting"}));
}

TEST(PricePage, AListThatCannotBeShownGivesNoPage)
{
    // The last two texts are well-formed XML and fail only because the root has no child element
    // that could be the category; the ones before them already fail in the parsing.
    for (const char *text : {"", "not xml at all", "<PriceList><Printing>", "<PriceList/>",
                             "<PriceList>  </PriceList>"}) {
        QString error;
        EXPECT_TRUE(PricePage::Build(QString::fromLatin1(text), &error).isEmpty()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(PricePage, TheListIsReadWithoutLoadingEntitiesOrTheNetwork)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    ASSERT_TRUE(testsupport::writeFile(secret, "TOP-SECRET-CONTENT"));
    QTcpServer server;
    // Port 0 lets the system pick a free port, so that parallel runs do not collide; the port goes
    // into the list's DTD and entity references below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    const QString dtd = QStringLiteral("http://127.0.0.1:%1/prices.dtd").arg(server.serverPort());
    // Both values go in with one arg call, which replaces the markers in a single pass. With two
    // calls, a percent sign in the first value could be taken for a marker by the second.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE PriceList SYSTEM \"%1\" [<!ENTITY secret SYSTEM \"%2\">"
                       "<!ENTITY remote SYSTEM \"%1\">]><PriceList><Printing><Prints><Item><Size>&secret;</Size>"
                       "<price>&remote;</price></Item></Prints></Printing></PriceList>")
            .arg(dtd, QUrl::fromLocalFile(secret).toString());
    QString error;
    const QByteArray html = PricePage::Build(xml, &error);
    // The server reports a connection only while the event loop runs; without this wait the count
    // would be 0 even if something had connected.
    QTest::qWait(100);
    EXPECT_FALSE(html.contains("TOP-SECRET-CONTENT"));
    EXPECT_EQ(connections, 0);
}

// gtest makes a new fixture object for each test, so each one starts with an empty folder of its
// own. page() only names the file; whether it exists is up to the test.
class PriceCacheFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString page() const { return dir.filePath("Prices.html"); }
};

TEST_F(PriceCacheFile, AUsablePageIsShownAsItIsAndADamagedOneIsMadeAnew)
{
    PricePage::Outcome outcome = PricePage::Obtain(page(), listWith({"Prints"}));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.built);
    const QByteArray made = testsupport::readFile(page());
    EXPECT_TRUE(PricePage::isUsablePage(page()));

    // Kept: the list is not even read.
    outcome = PricePage::Obtain(page(), QStringLiteral("not xml"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(outcome.built);
    EXPECT_EQ(testsupport::readFile(page()), made);

    // Cut off, empty or foreign: made again from the list.
    for (const QByteArray &damaged : {made.left(made.size() / 2), QByteArray(), QByteArray("<svg></svg>")}) {
        ASSERT_TRUE(testsupport::writeFile(page(), damaged));
        EXPECT_FALSE(PricePage::isUsablePage(page()));
        // The list differs from the one behind the first page, so the two headings below can only
        // come from a page made in this pass. It also leaves a usable file, which the next pass
        // damages again.
        outcome = PricePage::Obtain(page(), listWith({"Prints", "Economy_Prints"}));
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.built);
        EXPECT_EQ(headings(readPage(testsupport::readFile(page()))), QStringList({"Prints", "Economy Prints"}));
    }
}

TEST_F(PriceCacheFile, APageThatCannotBeMadeOrWrittenLeavesNoFile)
{
    PricePage::Outcome outcome = PricePage::Obtain(page(), QString());
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(QFile::exists(page()));

    // A folder that cannot take the file (a file stands in its place).
    const QString notAFolder = dir.filePath("not-a-folder");
    ASSERT_TRUE(testsupport::writeFile(notAFolder, "x"));
    outcome = PricePage::Obtain(notAFolder + "/Prices.html", listWith({"Prints"}));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("Prices.html")) << outcome.error.toStdString();
    // The whole folder is listed, hidden files included, so that a temporary file left behind by a
    // failed write would show up as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"not-a-folder"}));
}

} // namespace
