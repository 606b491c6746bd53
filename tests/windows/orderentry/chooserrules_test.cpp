// The service chooser's decisions without widgets: the accept gate, the
// category rules, the minimum quantity and the options of an item.
#include "order/pricelist.h"
#include "windows/orderentry/chooserrules.h"

#include <gtest/gtest.h>

namespace {

using ChooserRules::GateControl;

// Checks the chooser's rules on plain values: control states go into the accept gate, shown
// category names into flags, typed quantities into limits, and small XML price lists into rows and
// options. The tests need no window and share nothing but this helper, which builds a popup's
// state; its leading true separates popups from labels. In these states row 0 is the prompt and -1
// means that no row is chosen.
GateControl popup(const char *name, bool enabled, int row) { return {true, QString::fromUtf8(name), enabled, row}; }

TEST(ChooserRules, TheAcceptGate)
{
    // An enabled popup blocks the gate unless its row is 1 or higher; disabled popups and labels
    // are passed over. FormatMenu is the exception: it never blocks, even at -1, but it cannot
    // open the gate alone either. That is why "only the format popup on" stays incomplete although
    // its row is 2.
    const struct {
        const char *what;
        QList<GateControl> controls;
        bool complete;
    } cases[] = {
        {"as made: all off but the empty format popup",
         {popup("CategoryMenu", false, 0), popup("SizeMenu", false, 0), popup("SurfaceMenu", false, 0),
          popup("CanvasMountMenu", false, 0), popup("FormatMenu", true, -1)},
         false},
        {"category and size chosen, format on with nothing chosen",
         {popup("CategoryMenu", true, 2), popup("SizeMenu", true, 1), popup("SurfaceMenu", false, 0),
          popup("CanvasMountMenu", false, 0), popup("FormatMenu", true, -1)},
         true},
        {"mount popup on at its prompt row",
         {popup("CategoryMenu", true, 2), popup("SizeMenu", true, 1), popup("SurfaceMenu", true, 1),
          popup("CanvasMountMenu", true, 0), popup("FormatMenu", true, 0)},
         false},
        {"a popup with no row chosen blocks",
         {popup("CategoryMenu", true, 1), popup("SizeMenu", true, -1), popup("FormatMenu", true, 0)},
         false},
        {"everything off",
         {popup("CategoryMenu", false, 1), popup("SizeMenu", false, 1), popup("FormatMenu", false, 0)},
         false},
        {"only the format popup on", {popup("CategoryMenu", false, 1), popup("FormatMenu", true, 2)}, false},
        {"every popup chosen",
         {popup("CategoryMenu", true, 1), popup("SizeMenu", true, 3), popup("SurfaceMenu", true, 2),
          popup("CanvasMountMenu", true, 1), popup("FormatMenu", true, 1)},
         true},
        {"labels do not count",
         {GateControl{false, "QuantityLabel", true, -1}, popup("CategoryMenu", true, 1), popup("SizeMenu", true, 1)},
         true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChooserRules::AcceptGate(c.controls), c.complete) << c.what;
}

TEST(ChooserRules, WhatACategoryDecides)
{
    // The flags are decided separately from the shown name, without regard to case. "Gallery
    // Canvas" gets the canvas formats but no mount, which only the bare name "Canvas" gets.
    // "Business Cards" counts as cards without being a greeting, and "greeting notes" the other
    // way round. Economy Prints hides the format yet still names Crop_Options as its list.
    const struct {
        const char *shown;
        bool greeting, hidesFormat, canvasFormats, cards, canvasMount;
        const char *formats;
    } cases[] = {
        {"Prints", false, false, false, false, false, "Crop_Options"},
        {"Economy Prints", false, true, false, false, false, "Crop_Options"},
        {"Canvas", false, false, true, false, true, "Canvas_Wrap"},
        {"canvas", false, false, true, false, true, "Canvas_Wrap"},
        {"Gallery Canvas", false, false, true, false, false, "Canvas_Wrap"},
        {"Greeting Cards", true, false, false, true, false, "Crop_Options"},
        {"greeting notes", true, false, false, false, false, "Crop_Options"},
        {"Business Cards", false, false, false, true, false, "Crop_Options"},
    };
    for (const auto &c : cases) {
        const auto category = ChooserRules::Category::of(QString::fromUtf8(c.shown));
        EXPECT_EQ(category.greeting, c.greeting) << c.shown;
        EXPECT_EQ(category.hidesFormat, c.hidesFormat) << c.shown;
        EXPECT_EQ(category.canvasFormats, c.canvasFormats) << c.shown;
        EXPECT_EQ(category.cards, c.cards) << c.shown;
        EXPECT_EQ(category.canvasMount, c.canvasMount) << c.shown;
        EXPECT_EQ(category.formatList().toStdString(), c.formats) << c.shown;
    }
}

TEST(ChooserRules, QuantityRules)
{
    const auto greeting = ChooserRules::Category::of(QStringLiteral("Greeting Cards"));
    const auto prints = ChooserRules::Category::of(QStringLiteral("Prints"));
    // Two limits apply to the same text: any number above zero opens the categories, while
    // greeting cards need at least 10. So "9" opens them but is too few. Leading zeros do not
    // matter: "0012" counts as 12 and "0000" as zero, like empty text.
    const struct {
        const char *quantity;
        bool opens;
        bool tooFewCards;
    } cases[] = {
        {"", false, true}, {"0", false, true}, {"0000", false, true}, {"1", true, true},
        {"9", true, true}, {"10", true, false}, {"0012", true, false}, {"9999", true, false},
    };
    for (const auto &c : cases) {
        const QString q = QString::fromUtf8(c.quantity);
        EXPECT_EQ(ChooserRules::QuantityOpensCategories(q), c.opens) << c.quantity;
        EXPECT_EQ(ChooserRules::BelowMinimum(greeting, q), c.tooFewCards) << c.quantity;
        // Prints have no minimum, so even an empty quantity is not below it.
        EXPECT_FALSE(ChooserRules::BelowMinimum(prints, q)) << c.quantity;
    }
}

TEST(ChooserRules, OptionsOfAnItemAndTheFormatLists)
{
    // The three items differ on purpose: one has its surfaces tag in capitals with blanks around
    // the names, one has a trailing comma and an empty Mounting, and one has no options.
    const auto prices = PriceList::parse(QStringLiteral(
        "<PriceList><Version>1</Version><Printing><Prints>"
        "<Item><Size>4x6</Size><price>1</price><SURFACES> Glossy , Matte,Lustre </SURFACES></Item>"
        "<Item><Size>5x7</Size><price>1</price><Surfaces>Glossy,</Surfaces><Mounting></Mounting></Item>"
        "<Item><Size>8x10</Size></Item>"
        "</Prints></Printing><Crop_Options>Full, Crop</Crop_Options><Canvas_Wrap></Canvas_Wrap></PriceList>"));
    // This must stop the test on failure, because prices is dereferenced further down.
    ASSERT_TRUE(prices);
    const ChooserRules::Catalogue catalogue(prices);
    ASSERT_TRUE(catalogue.usable());
    EXPECT_EQ(catalogue.sizeRows(0), QStringList({"4x6", "5x7", "8x10"}));
    // Categories count from 0 but sizes from 1, as row 0 of the size popup is its prompt. Item 1
    // is therefore "4x6", the first entry of sizeRows. Tag names match in any case, and each
    // option is trimmed.
    EXPECT_EQ(ChooserRules::FinishingOptions(catalogue.sizeItem(0, 1), "Surfaces"),
              QStringList({"Glossy", "Matte", "Lustre"}));
    // The text is split at each comma and empty parts are kept, so "Glossy," gives two options,
    // the second empty.
    EXPECT_EQ(ChooserRules::FinishingOptions(catalogue.sizeItem(0, 2), "surfaces"), QStringList({"Glossy", ""}));
    // An empty element counts as no option list at all, the same as a missing one, and not as a
    // list with one empty entry.
    EXPECT_EQ(ChooserRules::FinishingOptions(catalogue.sizeItem(0, 2), "Mounting"), std::nullopt);
    EXPECT_EQ(ChooserRules::FinishingOptions(catalogue.sizeItem(0, 3), "Surfaces"), std::nullopt);
    // The item's own name is no option list.
    EXPECT_EQ(ChooserRules::FinishingOptions(catalogue.sizeItem(0, 3), "Size"), std::nullopt);
    // A null item is accepted, so the result of sizeItem can be passed on without a check.
    EXPECT_EQ(ChooserRules::FinishingOptions(nullptr, "Surfaces"), std::nullopt);
    // The prompt row, a row past the last of the three sizes and a category past the only one all
    // give null.
    EXPECT_EQ(catalogue.sizeItem(0, 0), nullptr);
    EXPECT_EQ(catalogue.sizeItem(0, 4), nullptr);
    EXPECT_EQ(catalogue.sizeItem(1, 1), nullptr);
    // Format rows are not trimmed.
    EXPECT_EQ(ChooserRules::RootList(*prices, "crop_options"), QStringList({"Full", " Crop"}));
    // Here an empty list and an absent one look alike: both come back as an empty list, with no
    // nullopt as for item options.
    EXPECT_TRUE(ChooserRules::RootList(*prices, "Canvas_Wrap").isEmpty());
    EXPECT_TRUE(ChooserRules::RootList(*prices, "Delivery").isEmpty());
}

TEST(ChooserRules, APriceListWithoutPrintingOffersNothing)
{
    // The items sit under Other rather than Printing, so the catalogue has no categories to offer.
    const auto other = PriceList::parse(QStringLiteral("<PriceList><Version>1</Version><Other><Mounting>"
                                                       "<Item><Size>8x10</Size></Item></Mounting></Other></PriceList>"));
    EXPECT_FALSE(ChooserRules::Catalogue(other).usable());
    EXPECT_TRUE(ChooserRules::Catalogue(other).categoryRows().isEmpty());
    // A parse of empty text and a null price list both lead to an unusable catalogue, not to a
    // crash.
    EXPECT_FALSE(ChooserRules::Catalogue(PriceList::parse(QString())).usable());
    EXPECT_FALSE(ChooserRules::Catalogue(nullptr).usable());
    // Neither the root's name nor the case of "printing" matters. The category has no items but
    // still gets its row, with underscores shown as blanks.
    const auto names = PriceList::parse(QStringLiteral("<P><V>1</V><printing><Gallery_Canvas_Wrap/></printing></P>"));
    EXPECT_EQ(ChooserRules::Catalogue(names).categoryRows(), QStringList({"Gallery Canvas Wrap"}));
}

} // namespace
