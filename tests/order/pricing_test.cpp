/*
 * Checks the pricing of orders, from single amounts up to the whole order. Order text is split
 * into records, each record is priced from the loaded price list, and the result is added to a
 * shared summary in which equal lines merge. Text is taken out again by parsing it with a negative
 * count. Price list and summary are global, so the order of calls matters: a line keeps the unit
 * price it had when it was added, even if the list is replaced later. The Amounts tests stand
 * apart and cover reading, multiplying and formatting money without a price list.
 */
#include "ordertestsupport.h"

#include "order/amount.h"
#include "order/calculateorder.h"
#include "order/pricelist.h"

#include <QThread>

using namespace ordertest;

namespace {

// Clears first, so the result is what this one call adds and cases cannot merge with each other.
// The text comes back as shown in the summary, with tabs and line end.
QString summarized(const char *quantity, const char *service, const char *item, qint64 count = 1,
                   bool alternative = false)
{
    CalculateOrder::ClearSummary();
    CalculateOrder::Summarize(quantity, service, item, count, alternative);
    return CalculateOrder::Summary().join(QString());
}

} // namespace

class Pricing : public OrderTest {};

// A line shows quantity times count, then service and item, then the unit price, not the product.
// Fractions are cut before the tier is chosen: 9.9 counts as 9 and stays at 0.40 rather than
// reaching the 0.32 that starts at 10. Underscores of the service name are shown as spaces.
TEST_F(Pricing, UnitPriceFollowsTiersItemsAndServices)
{
    struct Case {
        const char *quantity, *service, *item;
        qint64 count;
        bool alternative;
        const char *line;
    } cases[] = {
        // Quantity bands of a quantity-priced service: the record's quantity picks the tier.
        {"9", "Prints_by_Quantity", "4x6", 1, false, "9:\tPrints by Quantity\t4x6\t0.40\n"},
        {"10", "Prints_by_Quantity", "4x6", 1, false, "10:\tPrints by Quantity\t4x6\t0.32\n"},
        {"24", "Prints_by_Quantity", "4x6", 1, false, "24:\tPrints by Quantity\t4x6\t0.32\n"},
        {"25", "Prints_by_Quantity", "4x6", 1, false, "25:\tPrints by Quantity\t4x6\t0.27\n"},
        {"49", "Prints_by_Quantity", "4x6", 1, false, "49:\tPrints by Quantity\t4x6\t0.27\n"},
        {"50", "Prints_by_Quantity", "4x6", 1, false, "50:\tPrints by Quantity\t4x6\t0.22\n"},
        {"1000", "Prints_by_Quantity", "4x6", 1, false, "1000:\tPrints by Quantity\t4x6\t0.22\n"},
        {"9.9", "Prints_by_Quantity", "4x6", 1, false, "9:\tPrints by Quantity\t4x6\t0.40\n"},
        {"24.5", "Prints_by_Quantity", "4x6", 1, false, "24:\tPrints by Quantity\t4x6\t0.32\n"},
        // The tier follows the record's quantity, not count x quantity.
        {"5", "Prints_by_Quantity", "4x6", 20, false, "100:\tPrints by Quantity\t4x6\t0.40\n"},
        // A band replaces the alternative price; below 10 the alternative stays.
        {"30", "Prints_by_Quantity", "4x6", 1, true, "30:\tPrints by Quantity\t4x6\t0.27\n"},
        {"5", "Prints_by_Quantity", "4x6", 1, true, "5:\tPrints by Quantity\t4x6\t0.32\n"},
        // A band whose tier the item lacks takes its highest tier.
        {"30", "Prints_by_Quantity", "Wallets", 1, false, "30:\tPrints by Quantity\tWallets\t1.60\n"},
        // ... and so does an alternative price of a one-tier item.
        {"2", "Canvas", "11x14", 1, true, "2:\tCanvas\t11x14\t69.00\n"},
        // A band of a quantity-priced service without the item: no item.
        {"30", "Prints_by_Quantity", "13x19", 1, false, "30:\tPrints by Quantity\t13x19\t0\n"},
        {"3", "Photo_Print", "4x6", 1, true, "3:\tPhoto Print\t4x6\t0.30\n"},
        // Item names in the list are trimmed; the caller's are not.
        {"1", "Photo_Print", "8x10", 1, false, "1:\tPhoto Print\t8x10\t3.50\n"},
        {"1", "Photo_Print", " 8x10", 1, false, "1:\tPhoto Print\t 8x10\t0\n"},
        // Price texts are carried unchanged.
        {"1", "Photo_Print", "5x7", 1, false, "1:\tPhoto Print\t5x7\t 1.25\n"},
        // Only the whole names "Mounting" and "Typesetting" are looked up under "Other".
        {"2", "Mounting", "11x14", 1, false, "2:\tMounting\t11x14\t12.00\n"},
        {"2", "mounting", "11x14", 1, true, "2:\tmounting\t11x14\t9.00\n"},
        {"2", "Canvas_Mounting", "11x14", 1, false, "2:\tCanvas Mounting\t11x14\t0\n"},
        // "Cards" takes the service's first item, whatever its name.
        {"1", "Typesetting", "Cards", 3, false, "3:\tTypesetting\tCards\t15.00\n"},
        {"1", "Typesetting", "cARDS", 1, false, "1:\tTypesetting\tcARDS\t15.00\n"},
        // Missing service, item or items: unit price "0".
        {"4", "No_Such_Service", "4x6", 1, false, "4:\tNo Such Service\t4x6\t0\n"},
        {"4", "Empty_Service", "4x6", 1, false, "4:\tEmpty Service\t4x6\t0\n"},
        {"4", "Photo_Print", "30x40", 1, false, "4:\tPhoto Print\t30x40\t0\n"},
        {"", "Photo_Print", "4x6", 1, false, "0:\tPhoto Print\t4x6\t0.35\n"},
        {"2", "Photo_Print", "4x6", -1, false, "-2:\tPhoto Print\t4x6\t0.35\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(summarized(c.quantity, c.service, c.item, c.count, c.alternative), QString(c.line))
            << c.quantity << " " << c.service << " " << c.item;
}

// Service, item and unit price together decide whether lines are equal. The 3 and the 4 merge to 7
// in the first line's place and spelling, while the alternative price 0.30 keeps its 3 x 2 = 6
// apart.
TEST_F(Pricing, EqualLinesMergeInPlaceIgnoringCase)
{
    CalculateOrder::Summarize("3", "Photo_Print", "4x6", 1, false);
    CalculateOrder::Summarize("1", "Canvas", "11x14", 1, false);
    CalculateOrder::Summarize("4", "photo_print", "4X6", 1, false);
    CalculateOrder::Summarize("2", "Photo_Print", "4x6", 3, true); // other unit price: own line
    CalculateOrder::Summarize("1", "Photo_Print", "5x7", 1, false);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({
                                             "7:\tPhoto Print\t4x6\t0.35\n",
                                             "1:\tCanvas\t11x14\t69.00\n",
                                             "6:\tPhoto Print\t4x6\t0.30\n",
                                             "1:\tPhoto Print\t5x7\t 1.25\n",
                                         }));
    // 7 x 0.35 + 69.00 + 6 x 0.30 + 1.25 = 74.50. The space before 1.25 in the price text does not
    // disturb the sum.
    EXPECT_EQ(CalculateOrder::Total().format(), "74.50");
}

// Leading zeros and spaces go, and text that is no number becomes 0. Unlike Summarize, which cuts
// 9.9 to 9, this keeps the fraction of 2.9.
TEST_F(Pricing, WriteStringWritesThePlainNumber)
{
    struct Case {
        const char *quantity, *line;
    } cases[] = {
        {"007", "7:\ts\ti\t1.00\n"},  {"  12", "12:\ts\ti\t1.00\n"}, {"abc", "0:\ts\ti\t1.00\n"},
        {"-3", "-3:\ts\ti\t1.00\n"}, {"2.9", "2.9:\ts\ti\t1.00\n"},  {"", "0:\ts\ti\t1.00\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalculateOrder::WriteString(c.quantity, "s", "i", "1.00"), QString(c.line));
}

// Element names match whatever their case, and elements that do not form an item are passed over
// until the wanted one is found. Where no price can be had, the line is still added with unit
// price 0, so the service stays visible in the summary.
TEST_F(Pricing, PriceListShapesThatCannotBePricedGiveZeroNotAFailure)
{
    struct Case {
        const char *name, *xml, *line;
    } cases[] = {
        {"names differ in case",
         "<L><v>1</v><PRINTING><Photo_Print><I><S>4x6</S><PRICE>0.50</PRICE></I></Photo_Print></PRINTING></L>",
         "2:\tPhoto Print\t4x6\t0.50\n"},
        {"an empty item before the one wanted",
         "<L><PRINTING><Photo_Print><Broken/>text<I>x</I><I><S>4x6</S><price>0.50</price></I></Photo_Print></PRINTING></L>",
         "2:\tPhoto Print\t4x6\t0.50\n"},
        {"a price without text",
         "<L><Printing><Photo_Print><I><S>4x6</S><price/></I></Photo_Print></Printing></L>",
         "2:\tPhoto Print\t4x6\t0\n"},
        {"no Printing element", "<L><v>1</v><Other/></L>", "2:\tPhoto Print\t4x6\t0\n"},
        {"an empty document element", "<L/>", "2:\tPhoto Print\t4x6\t0\n"},
        {"no price list", "", "2:\tPhoto Print\t4x6\t0\n"},
    };
    for (const Case &c : cases) {
        // An empty text counts as a valid list with nothing in it, unlike the malformed text
        // further down.
        ASSERT_TRUE(CalculateOrder::setXmlstring(c.xml)) << c.name;
        EXPECT_EQ(summarized("2", "Photo_Print", "4x6"), QString(c.line)) << c.name;
    }

    QString error;
    EXPECT_FALSE(CalculateOrder::setXmlstring("<L><Printing></L>", &error));
    EXPECT_FALSE(error.isEmpty());
    // The text is kept even though parsing failed, so xmlstring() does not tell whether a list is
    // usable; the return value does.
    EXPECT_EQ(CalculateOrder::xmlstring(), "<L><Printing></L>");
    EXPECT_EQ(summarized("2", "Photo_Print", "4x6"), "2:\tPhoto Print\t4x6\t0\n");
}

TEST_F(Pricing, ParsedOnceAndReplacedWhole)
{
    const auto before = CalculateOrder::priceList();
    CalculateOrder::Summarize("1", "Photo_Print", "4x6", 1, false);
    // Comparing the lists themselves, not their contents, shows that the same parsed list is still
    // in use.
    EXPECT_EQ(CalculateOrder::priceList(), before); // pricing does not parse again

    ASSERT_TRUE(CalculateOrder::setXmlstring(
        "<L><Printing><Photo_Print><I><S>4x6</S><price>0.99</price></I></Photo_Print></Printing></L>"));
    EXPECT_NE(CalculateOrder::priceList(), before);
    CalculateOrder::Summarize("1", "Photo_Print", "4x6", 1, false);
    // The line added earlier keeps 0.35. The new unit price makes the second line unequal to it,
    // so the two stand side by side instead of merging to 2.
    EXPECT_EQ(CalculateOrder::Summary(),
              QStringList({"1:\tPhoto Print\t4x6\t0.35\n", "1:\tPhoto Print\t4x6\t0.99\n"}));
}

TEST_F(Pricing, ChooserListsAndVersionAreReadFromTheSameParse)
{
    const auto list = CalculateOrder::priceList();
    EXPECT_EQ(list->version(), "7");
    EXPECT_EQ(list->rootText(u"crop_options"), "Full Frame,Crop to Fit");
    // A missing element gives a null string, which callers can tell apart from an element that is
    // present but empty.
    EXPECT_TRUE(list->rootText(u"Delivery").isNull());
    // Stops the test here if the list is too short, because its first entry is read next.
    ASSERT_GE(list->printingServices().size(), 3);
    EXPECT_EQ(list->printingServices()[0].elementName, "Photo_Print");
    const PriceList::Item *item = list->findItem(u"Photo_Print", u"4x6");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->lists.value(QStringLiteral("surfaces")), "Glossy, Matte");
    // Services and items are found whatever their case, as in pricing. The chooser's lists hang on
    // the item and are kept as one text separated by commas.
    EXPECT_EQ(list->findItem(u"canvas", u"11X14")->lists.value("mounting"), "Gallery Wrap, Stretcher Bars");
}

TEST_F(Pricing, NoExternalEntityOrDtdIsLoaded)
{
    const QString secretFile = QDir::temp().filePath("order-test-secret.txt");
    // The file has to exist with known content; otherwise a parser that does follow the reference
    // would find nothing and the test would prove nothing.
    ASSERT_TRUE(testsupport::writeFile(secretFile, "SECRET-PRICE"));
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\"?><!DOCTYPE L SYSTEM \"file://%1\" [<!ENTITY x SYSTEM "
                            "\"file://%1\">]><L><Printing><Photo_Print><I><S>4x6</S><price>&x;</price></I>"
                            "</Photo_Print></Printing></L>")
                            .arg(secretFile);
    // The result is not checked, because refusing the document and reading it without the entity
    // are both acceptable. What counts is that the file's text does not reach a price.
    CalculateOrder::setXmlstring(xml);
    EXPECT_FALSE(summarized("1", "Photo_Print", "4x6").contains("SECRET"));
    QFile::remove(secretFile);
}

// Re-totalling of order text.

class Retotalling : public OrderTest {};

TEST_F(Retotalling, PricesCategoryMountingAndTypesettingOfEachRecord)
{
    // The count of 2 doubles the quantities: 2 x 2 = 4 prints and 2 x 3 = 6 canvases. The mount is
    // priced by the record's size, 11x14, and not by its own name. Surface and format lines such
    // as "Glossy" add nothing.
    CalculateOrder::ParseOrderString("Quantity:  2\nPhoto Print\n4x6\nGlossy\nFull Frame\n---\n"
                                     "Quantity:  3\nCanvas\n11x14\nMounting:  Gallery Wrap\nImage Wrap\n"
                                     "Typesetting:  per instructions\n---\n",
                                     2);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({
                                             "4:\tPhoto Print\t4x6\t0.35\n",
                                             "6:\tCanvas\t11x14\t69.00\n",
                                             "6:\tMounting\t11x14\t12.00\n",
                                             // once per image, whatever the quantity
                                             "2:\tTypesetting\tCards\t15.00\n",
                                         }));
}

// A record of a service that another item's price covers adds no line,
// neither when it is entered nor when it is taken out again.
TEST_F(Retotalling, UnpricedServicesAddNothing)
{
    const QString extra = "Quantity:  1\nAdditional Image for Card\n---\n";
    const QString prints = "Quantity:  2\nPhoto Print\n4x6\n---\n";
    CalculateOrder::setUnpricedServices({"Additional Image for Card"});
    // The unpriced record stands on both sides of the priced one, so passing over it must not end
    // the reading or shift what follows.
    CalculateOrder::ParseOrderString(extra + prints + extra, 1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));
    CalculateOrder::ParseOrderString(extra, -1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));
    auto line = std::make_shared<OrderSummary>();
    line->OrderForThisFile = extra;
    // With one line in the order, the text for all images counts once and gives 2 prints. The
    // line's own text adds nothing here either.
    CalculateOrder::RetotalOrder({line}, prints);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));

    // Only the service line counts, and only the services named.
    CalculateOrder::ClearSummary();
    // Here the unpriced name stands in the item's place, so the record is priced as a Photo Print
    // and adds its line.
    CalculateOrder::ParseOrderString("Quantity:  1\nPhoto Print\nAdditional Image for Card\n---\n", 1);
    EXPECT_EQ(CalculateOrder::Summary().size(), 1);
    CalculateOrder::setUnpricedServices({});
    CalculateOrder::ClearSummary();
    CalculateOrder::ParseOrderString(extra, 1);
    // With the set emptied the same text does add a line, with no item and unit price 0.
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"1:\tAdditional Image for Card\t\t0\n"}));
}

// The word in the mounting line selects the alternative price 9.00 instead of 12.00 for that
// record alone. The next record is back at 12.00, so its mount cannot merge, while the two
// canvases do.
TEST_F(Retotalling, DezezAsksForTheAlternativeMountingPriceOfItsRecord)
{
    CalculateOrder::ParseOrderString("Quantity:  1\nCanvas\n11x14\nMounting:  Dezez Float\n---\n"
                                     "Quantity:  1\nCanvas\n11x14\nMounting:  Gallery Wrap\n---\n",
                                     1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({
                                             "2:\tCanvas\t11x14\t69.00\n",
                                             "1:\tMounting\t11x14\t9.00\n",
                                             "1:\tMounting\t11x14\t12.00\n",
                                         }));
}

// A record counts once its closing "---" is reached and its quantity line is found. Text from a
// colon on is cut off: "12:extra" gives 12 and "Canvas: special" gives Canvas. In the count-3 case
// the tier follows the record's 10 at 0.32, although the 30 shown would fall into the band at
// 0.27.
TEST_F(Retotalling, RecordShapes)
{
    struct Case {
        const char *name, *text;
        qint64 count;
        QStringList summary;
    } cases[] = {
        {"empty text", "", 1, {}},
        {"last record without its closing line", "Quantity:  2\nPhoto Print\n4x6\n---\nQuantity:  5\nCanvas\n11x14\n", 1,
         {"2:\tPhoto Print\t4x6\t0.35\n"}},
        {"count 3, tier from the record", "Quantity:  10\nPrints by Quantity\n4x6\n---\n", 3,
         {"30:\tPrints by Quantity\t4x6\t0.32\n"}},
        {"quantity cut at a second colon", "Quantity:  12:extra\nPhoto Print\n4x6\n---\n", 1,
         {"12:\tPhoto Print\t4x6\t0.35\n"}},
        {"line 2 holding a colon", "Quantity:  1\nCanvas: special\n11x14\n---\n", 1, {"1:\tCanvas\t11x14\t69.00\n"}},
        {"fewer than three lines", "Quantity:  1\nCanvas\n---\n", 1, {"1:\tCanvas\t\t0\n"}},
        {"no quantity", "Photo Print\nPhoto Print\n4x6\n---\n", 1, {}},
    };
    for (const Case &c : cases) {
        // Each case is compared with the entire summary, so lines of the one before must be gone.
        CalculateOrder::ClearSummary();
        CalculateOrder::ParseOrderString(c.text, c.count);
        EXPECT_EQ(CalculateOrder::Summary(), c.summary) << c.name;
    }
}

TEST_F(Retotalling, TakingTextOutRestoresTheSummary)
{
    const QString text = "Quantity:  3\nPhoto Print\n4x6\n---\n"
                         "Quantity:  2\nCanvas\n11x14\nMounting:  Dezez\nTypesetting:  per instructions\n---\n";
    // Five prints are there beforehand. The text raises them to 5 + 4 x 3 = 17 and taking it out
    // brings them back to 5, while the canvas, mounting and typesetting lines reach 0 and
    // disappear.
    CalculateOrder::ParseOrderString("Quantity:  5\nPhoto Print\n4x6\n---\n", 1);
    const QStringList before = CalculateOrder::Summary();
    CalculateOrder::ParseOrderString(text, 4);
    EXPECT_NE(CalculateOrder::Summary(), before);
    CalculateOrder::ParseOrderString(text, -4);
    EXPECT_EQ(CalculateOrder::Summary(), before);
}

// The whole order priced anew drops whatever the summary held and gives
// what pricing every line and the order for all images once per line gives.
TEST_F(Retotalling, TheWholeOrderPricedAnew)
{
    // The second line has no order of its own but still counts as an image for the text for all
    // images.
    OrderLines lines;
    for (const char *own : {"Quantity:  2\nPhoto Print\n4x6\n---\n", "",
                            "Quantity:  1\nCanvas\n11x14\nTypesetting:  per instructions\n---\n"}) {
        lines.append(std::make_shared<OrderSummary>());
        lines.last()->OrderForThisFile = QString::fromUtf8(own);
    }
    const QString all = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    // A leftover line that must not survive the new total.
    CalculateOrder::Summarize("7", "Photo_Print", "5x7", 1, false);

    CalculateOrder::RetotalOrder(lines, all);
    // The prints are 2 from the first image's own order plus 1 for each of the three images, 5 in
    // all.
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({
                                             "5:\tPhoto Print\t4x6\t0.35\n",
                                             "1:\tCanvas\t11x14\t69.00\n",
                                             "1:\tTypesetting\tCards\t15.00\n",
                                         }));
    // Without images the text for all of them is counted zero times, so nothing remains.
    CalculateOrder::RetotalOrder({}, all);
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
}

TEST_F(Retotalling, AlwaysRemovesLinesAtOrBelowZeroEvenWithoutAPriceList)
{
    // Summarize itself lets a negative line stand, here -2. It is ParseOrderString below that
    // clears such lines away.
    CalculateOrder::Summarize("2", "Photo_Print", "4x6", -1, false);
    CalculateOrder::Summarize("2", "Canvas", "11x14", 1, false);
    // A failed parse also drops the list loaded before, which is why the print entered next gets
    // unit price 0. At that price it cannot merge with the -2 line at 0.35.
    CalculateOrder::setXmlstring("not xml");
    CalculateOrder::ParseOrderString("Quantity:  1\nPhoto Print\n4x6\n---\n", 1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tCanvas\t11x14\t69.00\n", "1:\tPhoto Print\t4x6\t0\n"}));
}

// Each round leaves a net count of 1, so four threads with 250 rounds give 1000 x 2 prints and
// 1000 x 1 canvas. A lost update would change these numbers.
TEST_F(Retotalling, CallsFromSeveralThreadsRunOneAtATime)
{
    const QString text = "Quantity:  2\nPhoto Print\n4x6\n---\nQuantity:  1\nCanvas\n11x14\n---\n";
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads.append(QThread::create([&text] {
            for (int i = 0; i < 250; ++i) {
                // Two are added before one is taken out, so the quantities stay above zero between
                // calls. Neither line is removed on the way, and their order in the summary holds.
                CalculateOrder::ParseOrderString(text, 2);
                CalculateOrder::ParseOrderString(text, -1);
            }
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        // A QThread must have finished before it is deleted. Waiting also keeps the text alive,
        // which the threads use by reference.
        ASSERT_TRUE(t->wait(20000));
        delete t;
    }
    EXPECT_EQ(CalculateOrder::Summary(),
              QStringList({"2000:\tPhoto Print\t4x6\t0.35\n", "1000:\tCanvas\t11x14\t69.00\n"}));
}

TEST(Amounts, ReadAndFormattedWithoutTheLocale)
{
    // German formatting swaps comma and point, so any use of the default locale would show up in
    // the results.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char *text;
        qint64 times;
        const char *formatted;
    } cases[] = {
        {"0.35", 3, "1.05"},       {"2.675", 1, "2.68"},      {"1234.5", 1, "1,234.50"},
        {"1", 1234567, "1,234,567.00"}, {"0.005", 1, "0.01"}, {"0.004", -1, "0.00"},
        {"-5", 1, "-5.00"},        {"abc", 4, "0.00"},        {" .5x", 2, "1.00"},
        {"999.99", 1000, "999,990.00"}, {"12b", 1, "12.00"},
    };
    // Halves round away from zero on the decimal value: 2.675 gives 2.68, which a binary double,
    // lying slightly below, would miss. An amount that rounds to zero has no minus sign, and
    // reading stops at the first character that is no part of the number, so " .5x" twice is 1.00.
    for (const Case &c : cases)
        EXPECT_EQ(Amount::fromText(QString(c.text)).times(c.times).format(), QString(c.formatted)) << c.text;
    // The default locale belongs to the whole process, so it is set back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(Amounts, ProductsAndSumsStopAtTheirLimitInsteadOfWrappingRound)
{
    const qint64 most = std::numeric_limits<qint64>::max();
    const Amount price = Amount::fromText(u"99999999999999999999.99");
    // About 1e20 times 9.2e18 is far beyond the limit, and so is half of it below. Both stop at
    // the same value, and adding that value to itself leaves it there.
    const Amount top = price.times(most);
    EXPECT_EQ(top.format(), "1,000,000,000,000,000,000,000,000,000.00");
    EXPECT_EQ(price.times(most / 2), top);
    EXPECT_EQ(top + top, top);
    EXPECT_EQ(price.times(-most).format(), "-1,000,000,000,000,000,000,000,000,000.00");
    EXPECT_EQ((price.times(-most) + price.times(-most)), price.times(-most));
    // A product below the limit stays exact to the last hundredth, with more digits than a double
    // can hold.
    EXPECT_EQ(Amount::fromText(u"0.35").times(most).format(), "3,228,180,212,899,171,532.45");
}

TEST_F(Retotalling, QuantitiesBeyondNineDigitsNeitherOverflowNorHideTheRestOfTheOrder)
{
    // This quantity still fits into 64 bits, but twice as much would not. Records with more than
    // nine digits are passed over, and those around them are priced as usual.
    const QString huge = "Quantity:  9000000000000000000\nPhoto Print\n4x6\n---\n";
    const QString entered = "Quantity:  2\nPhoto Print\n4x6\n---\n";
    CalculateOrder::ParseOrderString(entered + huge + huge, 1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));
    EXPECT_EQ(CalculateOrder::Total().format(), "0.70");
    // Taking out skips the same records, including one with ten digits, so it cannot subtract what
    // was never added.
    CalculateOrder::ParseOrderString(huge + "Quantity:  1000000000\nPhoto Print\n4x6\n---\n", -1);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));

    // The largest quantity the chooser takes, for very many images, stops at
    // the largest line quantity instead of wrapping round to nothing.
    CalculateOrder::ClearSummary();
    const QString largest = "Quantity:  999999999\nPhoto Print\n4x6\n---\n";
    CalculateOrder::ParseOrderString(largest, 9'000'000'000);
    // One call gives 999,999,999 x 9,000,000,000, about 9.0e18, which still fits below the largest
    // value of about 9.22e18. The second call would double it, so here the merged line has to stop
    // at the maximum.
    CalculateOrder::ParseOrderString(largest, 9'000'000'000);
    const auto lines = CalculateOrder::SummaryLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].quantity, std::numeric_limits<qint64>::max());
    // A sum that wrapped round would turn negative. At 0.35 each the total is about 3.2e18, above
    // the bound checked next.
    EXPECT_FALSE(CalculateOrder::Total().format().startsWith('-'));
    EXPECT_GT(CalculateOrder::Total().toDouble(), 1e18);
}
