// The lab's sample price list offers every service and rule the program
// knows, so that later windows can be tried against the local lab.
#include "labdata/pricecache.h"

#include "labfixture.h"
#include "order/calculateorder.h"
#include "order/pricelist.h"

using namespace labtest;

namespace {

// Reads the lab's two sample price lists straight from its web root and checks that they hold the
// cases the service chooser and the pricing have to handle. Each text loses its style sheet
// instruction, passes the usability check and is parsed; the parsed list then supplies the names
// and tiers that the prices are compared with. The pricing goes through CalculateOrder, whose
// price list and summary are shared by the whole process, so both are set before use and emptied
// after each list.
const PriceList::Service *categoryContaining(const PriceList &list, const QString &word)
{
    for (const PriceList::Service &s : list.printingServices())
        if (s.elementName.contains(word, Qt::CaseInsensitive))
            return &s;
    return nullptr;
}

QString unitPrice(const QString &quantity, const QString &service, const QString &item, bool alternative = false)
{
    // The summary would otherwise gather lines from earlier calls, and the test for a single line
    // would fail.
    CalculateOrder::ClearSummary();
    CalculateOrder::Summarize(quantity, service, item, 1, alternative);
    const auto lines = CalculateOrder::SummaryLines();
    // The marker text is returned in place of a price, so a failed lookup shows itself in the
    // message of the comparison.
    return lines.size() == 1 ? lines.first().unitPrice : QStringLiteral("no single line");
}

} // namespace

// Built on LabTest and not on LabDataTest, because the files are read directly and no preferences
// are needed.
class SampleDataTest : public LabTest {};

TEST_F(SampleDataTest, PriceListExercisesEveryServiceAndRule)
{
    // Both lists must pass the same checks, including the same version.
    for (const char *file : {"/Lumbrel/Prices/LumbrelPrices.xml", "/Lumbrel/Prices/Studio 7/LumbrelPrices.xml"}) {
        SCOPED_TRACE(file);
        const QString raw = QString::fromUtf8(testsupport::readFile(docroot() + file));
        EXPECT_TRUE(raw.contains(QLatin1String(PriceCache::kStyleSheetInstruction)));
        const QString text = PriceCache::withoutStyleSheet(raw);
        ASSERT_TRUE(PriceCache::isUsable(text));
        EXPECT_DOUBLE_EQ(PriceCache::versionOf(text), 12);
        const auto list = PriceList::parse(text);
        ASSERT_TRUE(list);

        // Category rules of the service chooser.
        ASSERT_TRUE(list->printingService(u"Canvas"));  // exactly "Canvas": the mount popup
        const PriceList::Service *canvas = list->printingService(u"Canvas");
        // Gathered over all canvas items: some must offer mounting, some must not, and at least
        // one must come without surfaces. One kind alone would leave a branch of the chooser
        // untried.
        bool withMounting = false, withoutMounting = false, withoutSurfaces = false;
        for (const PriceList::Item &item : canvas->items) {
            (item.lists.contains("mounting") ? withMounting : withoutMounting) = true;
            withoutSurfaces |= !item.lists.contains("surfaces");
        }
        EXPECT_TRUE(withMounting && withoutMounting && withoutSurfaces);
        bool longerCanvas = false;  // holds "Canvas" but is not "Canvas": no mount popup
        for (const PriceList::Service &s : list->printingServices())
            longerCanvas |= s.elementName.contains("Canvas") && s.elementName != QLatin1String("Canvas");
        EXPECT_TRUE(longerCanvas);
        ASSERT_TRUE(categoryContaining(*list, "Economy"));    // the format popup hidden
        const PriceList::Service *cards = categoryContaining(*list, "Greeting");
        ASSERT_TRUE(cards);  // minimum quantity, and "Cards": the card window
        EXPECT_TRUE(cards->elementName.contains("Cards"));
        const PriceList::Service *byQuantity = categoryContaining(*list, "Quantity");
        ASSERT_TRUE(byQuantity);
        EXPECT_FALSE(list->rootText(u"Crop_Options").isEmpty());
        EXPECT_FALSE(list->rootText(u"Canvas_Wrap").isEmpty());
        EXPECT_FALSE(list->rootText(u"Delivery").isEmpty());
        EXPECT_FALSE(list->rootText(u"Destination").isEmpty());
        EXPECT_FALSE(list->rootText(u"Credit_Cards").isEmpty());

        // Pricing: the quantity bands, mounting at both prices, typesetting,
        // and an item priced "0" (shown as a quote).
        CalculateOrder::setXmlstring(text);
        // Service, item and tiers are taken from the list itself, so its prices can change without
        // a change here.
        const QString service = byQuantity->elementName;
        const QString item = byQuantity->items.first().name;
        const QStringList tiers = byQuantity->items.first().tiers;
        ASSERT_EQ(tiers.size(), 4);
        // The quantities sit at the edges of the four bands: 9 and 10, 24 and 26, 49 and 50. For
        // example, 24 still has the second price and 26 already the third.
        EXPECT_EQ(unitPrice("9", service, item), tiers[0]);
        EXPECT_EQ(unitPrice("10", service, item), tiers[1]);
        EXPECT_EQ(unitPrice("24", service, item), tiers[1]);
        EXPECT_EQ(unitPrice("26", service, item), tiers[2]);
        EXPECT_EQ(unitPrice("49", service, item), tiers[2]);
        EXPECT_EQ(unitPrice("50", service, item), tiers[3]);
        for (const PriceList::Item &item : canvas->items) {
            // Mounting is priced by the name of the canvas item, so each canvas size needs a
            // Mounting entry of the same name. The alternative flag selects the second of its two
            // prices.
            const PriceList::Item *mount = list->findItem(u"Mounting", item.name);
            ASSERT_TRUE(mount) << item.name.toStdString();
            ASSERT_EQ(mount->tiers.size(), 2);
            EXPECT_EQ(unitPrice("1", "Mounting", item.name), mount->tiers[0]);
            EXPECT_EQ(unitPrice("1", "Mounting", item.name, true), mount->tiers[1]);
        }
        // The marker for a failed lookup converts to 0.0 as well, so this also fails when no line
        // was found.
        EXPECT_NE(unitPrice("1", "Typesetting", "Cards").toDouble(), 0.0);
        // A size written with blanks around it, which the chooser shows and
        // enters as written; pricing finds it all the same.
        const PriceList::Item *padded = nullptr;
        for (const PriceList::Service &s : list->printingServices())
            for (const PriceList::Item &i : s.items)
                if (!padded && i.size != i.name)
                    padded = &i;
        ASSERT_TRUE(padded);
        EXPECT_EQ(padded->size, QStringLiteral(" 8x10 "));
        CalculateOrder::ClearSummary();
        // The item line keeps its blanks, as an order holds it, and must still lead to the price
        // 1.49.
        CalculateOrder::ParseOrderString(QStringLiteral("Quantity:  1\nEconomy Prints\n 8x10 \n---\n"), 1);
        ASSERT_EQ(CalculateOrder::SummaryLines().size(), 1);
        EXPECT_EQ(CalculateOrder::SummaryLines().first().unitPrice, QStringLiteral("1.49"));
        EXPECT_EQ(unitPrice("1", "Prints", "Custom Size"), QStringLiteral("0"));
        CalculateOrder::ClearSummary();
        CalculateOrder::setXmlstring(QString());
    }
}
