// The service chooser's widgets over the lab's sample price list: what each
// popup offers, the cascade of resets, the accept gate, the greeting-card
// rules and a price list that cannot be used.
#include "chooserfixture.h"

#include "app/core/notificationtexts.h"
#include "app/orderentrycontrols.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/popupcontainer.h"

#include <QLabel>
#include <QWidget>

#include <optional>

namespace {

// Holds one chooser at a time and listens to its accept signal, so a test can work the popups as a
// user would and then read accepted, gateRuns or the entered record.
class Chooser : public ChooserFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the chooser reads the price list while it is being built, so the
        // list has to be in place before make().
        ChooserFixture::SetUp();
        make();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the widgets go before what the base set up for them.
        chooser.reset();
        ChooserFixture::TearDown();
    }
    // Tests that change the price list reset the chooser first, then call this. gateRuns and
    // accepted are not set back here, so a test that builds a second chooser carries their old
    // values along.
    void make()
    {
        chooser = std::make_unique<PopUpContainer>();
        // Connected after construction, so only signals sent from then on are counted. The
        // connection ends with the chooser that sends them.
        QObject::connect(chooser.get(), &PopUpContainer::acceptButtonsChanged, [this](bool complete) {
            ++gateRuns;
            accepted = complete;
        });
        chooser->QuantityField()->setEnabled(true); // as the main window does for a selected image
    }
    // findText matches the whole text, with case and blanks, so "8x10" does not find " 8x10 ". A
    // failed ASSERT leaves only this helper and the calling test runs on. Choosing the row that is
    // already current sends no change signal, so no handler runs.
    void choose(QComboBox *popup, const QString &text)
    {
        const int row = popup->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        popup->setCurrentIndex(row);
    }
    // Enters the current choice as the main window's order would be and returns its text. The
    // collected orders are replaced by one fresh line each time, so calls do not build on each
    // other. A refusal gives a marker that no expected record equals.
    QString record()
    {
        auto line = std::make_shared<OrderSummary>();
        GlobalMethods::CollectedOrderData.clear();
        GlobalMethods::CollectedOrderData.append(line);
        const auto entered = LabModule::EnterThisOrder(chooser->CurrentChoice(), 0, 0);
        return entered ? entered->record : QStringLiteral("<refused>");
    }

    std::unique_ptr<PopUpContainer> chooser;
    // Counts signals, not completed choices; zero means that no handler reported at all.
    int gateRuns = 0;
    // The value of the latest signal, which stays as it is until the next one.
    bool accepted = false;
};

TEST_F(Chooser, ANewChooserWaitsForAQuantity)
{
    EXPECT_EQ(chooser->QuantityLabel()->text(), "Quantity:");
    EXPECT_TRUE(chooser->QuantityField()->text().isEmpty());
    EXPECT_EQ(rows(chooser->CategoryMenu()),
              QStringList({"Select Service Desired:", "Prints", "Economy Prints", "Wallet Prints by Quantity",
                           "Canvas", "Gallery Canvas", "Greeting Cards"}));
    // The casts give the list one element type, since the size and surface getters return pointers
    // to other classes than the category getter.
    for (QComboBox *popup : {chooser->CategoryMenu(), static_cast<QComboBox *>(chooser->SizeMenu()),
                             static_cast<QComboBox *>(chooser->SurfaceMenu())}) {
        EXPECT_EQ(popup->currentIndex(), 0) << popup->objectName().toStdString();
        EXPECT_FALSE(popup->isEnabled()) << popup->objectName().toStdString();
        // The chooser itself is never shown here, so isVisible() would be false for every popup.
        // isVisibleTo() asks whether the popup would appear if the chooser did.
        EXPECT_TRUE(popup->isVisibleTo(chooser.get())) << popup->objectName().toStdString();
    }
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:"}));
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:"}));
    EXPECT_EQ(rows(chooser->CanvasMountMenu()), QStringList({"Canvas Mount:"}));
    EXPECT_FALSE(chooser->CanvasMountMenu()->isVisibleTo(chooser.get()));
    EXPECT_FALSE(chooser->CanvasMountMenu()->isEnabled());
    EXPECT_FALSE(chooser->FormatMenu()->isVisibleTo(chooser.get()));
    // The format popup starts hidden but enabled, unlike the mount popup, which is both hidden and
    // off. Being enabled therefore does not mean that it is offered.
    EXPECT_TRUE(chooser->FormatMenu()->isEnabled());
    EXPECT_EQ(chooser->FormatMenu()->count(), 0);
    // Made without running a handler, and without starting the card worker.
    EXPECT_EQ(gateRuns, 0);
    EXPECT_FALSE(chooser->GreetingCardListandThumbs()->wasStarted());
    EXPECT_FALSE(chooser->GreetingCardListandThumbs()->isRunning());
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

TEST_F(Chooser, TheQuantityOpensAndClosesTheCategories)
{
    chooser->QuantityField()->setText("1");
    EXPECT_TRUE(chooser->CategoryMenu()->isEnabled());
    EXPECT_EQ(chooser->CategoryMenu()->currentIndex(), 0);
    // A quantity alone opens the categories but reports nothing to the accept gate.
    EXPECT_EQ(gateRuns, 0);

    // The choices have to go from top to bottom: the sizes exist only after a category is chosen,
    // the surfaces only after a size.
    choose(chooser->CategoryMenu(), "Prints");
    choose(chooser->SizeMenu(), "4x6");
    choose(chooser->SurfaceMenu(), "Matte");
    EXPECT_TRUE(accepted);

    // Emptying the field (as a commit does) resets the whole choice.
    chooser->QuantityField()->clear();
    // Clearing the quantity closes every level and takes back the acceptance, so the next image
    // cannot inherit a finished choice.
    EXPECT_FALSE(chooser->CategoryMenu()->isEnabled());
    EXPECT_EQ(chooser->CategoryMenu()->currentIndex(), 0);
    EXPECT_FALSE(chooser->SizeMenu()->isEnabled());
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:"}));
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:"}));
    EXPECT_FALSE(chooser->SurfaceMenu()->isEnabled());
    EXPECT_EQ(chooser->FormatMenu()->count(), 0);
    EXPECT_FALSE(chooser->FormatMenu()->isVisibleTo(chooser.get()));
    EXPECT_FALSE(accepted);

    // Zero counts as no quantity, although the field is not empty.
    chooser->QuantityField()->setText("0");
    EXPECT_FALSE(chooser->CategoryMenu()->isEnabled());
}

// Every category of the sample list: its sizes, formats, surfaces and
// mounts, and when the choice is complete.
TEST_F(Chooser, EveryCategoryOfTheSampleList)
{
    const QStringList crops = {"Full Frame (no crop)", "Crop to Fit", "Fit with White Border"};
    const QStringList wraps = {"Image Wrap", "Mirror Wrap", "Black Edge", "White Edge"};
    struct Size {
        const char *name;
        QStringList surfaces;           // empty: the surface popup stays off
        // Three cases: {} is no mount popup; an empty QStringList is a popup that is shown and
        // enabled but holds only its prompt; a filled list adds rows to choose from. Writing {}
        // where QStringList{} is meant changes the expectation.
        std::optional<QStringList> mounts; // none: the mount popup is hidden and off
    };
    const struct {
        const char *category;
        QStringList formats;
        // Apart from the rows: Economy Prints fills the format popup and still keeps it hidden.
        bool formatShown;
        // For cards, choosing a surface opens the card window instead of completing the choice.
        bool cards;
        QList<Size> sizes;
    } categories[] = {
        {"Prints", crops, true, false,
         {{"4x6", {"Glossy", "Lustre", "Matte"}, {}},
          {"5x7", {"Glossy", "Lustre", "Matte"}, {}},
          {"8x10", {"Lustre", "Metallic"}, {}},
          {"11x14", {"Lustre", "Metallic"}, {}},
          {"Custom Size", {}, {}}}},
        {"Economy Prints", crops, false, false, {{"4x6", {"Glossy"}, {}}, {"5x7", {}, {}}, {" 8x10 ", {}, {}}}},
        {"Wallet Prints by Quantity", crops, true, false,
         {{"Wallets (8 per sheet)", {"Lustre"}, {}}, {"4x6", {"Glossy", "Lustre"}, {}}}},
        {"Canvas", wraps, true, false,
         {{"11x14", {"Satin", "Matte"}, QStringList{"Gallery Wrap", "Museum Wrap", "Stretcher Bars"}},
          {"16x20", {"Satin", "Matte"}, QStringList{}},
          {"24x36", {}, QStringList{}}}},
        {"Gallery Canvas", wraps, true, false, {{"20x30", {"Satin"}, {}}, {"30x40", {}, {}}}},
        {"Greeting Cards", crops, true, true,
         {{"5x7 Folded", {"Matte Card Stock", "Linen Card Stock"}, {}}, {"4x8 Flat", {"Matte Card Stock"}, {}}}},
    };
    // Twelve is enough for Greeting Cards, which need ten, so one quantity serves every category.
    chooser->QuantityField()->setText("12");
    for (const auto &c : categories) {
        SCOPED_TRACE(c.category);
        // No reset between categories: each one is chosen on top of the last one's finished state,
        // so leftovers in the lower popups would show up here.
        choose(chooser->CategoryMenu(), c.category);
        QStringList sizes = {"Size:"};
        for (const Size &s : c.sizes)
            sizes << s.name;
        EXPECT_EQ(rows(chooser->SizeMenu()), sizes);
        EXPECT_TRUE(chooser->SizeMenu()->isEnabled());
        EXPECT_EQ(chooser->SizeMenu()->currentIndex(), 0);
        EXPECT_FALSE(chooser->SurfaceMenu()->isEnabled());
        EXPECT_EQ(rows(chooser->FormatMenu()), c.formats);
        EXPECT_EQ(chooser->FormatMenu()->currentIndex(), 0);
        EXPECT_EQ(chooser->FormatMenu()->isVisibleTo(chooser.get()), c.formatShown);
        // Prints ends on Custom Size, which is complete by itself, so the change to Economy Prints
        // has to take an acceptance back.
        EXPECT_FALSE(accepted);

        for (const Size &s : c.sizes) {
            SCOPED_TRACE(s.name);
            // The count runs on through the whole test, so each size compares with its own
            // starting value.
            const int opened = cardWindowsOpened;
            choose(chooser->SizeMenu(), s.name);
            EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:"}) + s.surfaces);
            EXPECT_EQ(chooser->SurfaceMenu()->currentIndex(), 0);
            EXPECT_EQ(chooser->SurfaceMenu()->isEnabled(), !s.surfaces.isEmpty());
            EXPECT_EQ(chooser->CanvasMountMenu()->isVisibleTo(chooser.get()), s.mounts.has_value());
            EXPECT_EQ(chooser->CanvasMountMenu()->isEnabled(), s.mounts.has_value());
            EXPECT_EQ(rows(chooser->CanvasMountMenu()), QStringList({"Canvas Mount:"}) + s.mounts.value_or(QStringList()));
            // Complete without a surface only where there is none to choose.
            EXPECT_EQ(accepted, s.surfaces.isEmpty() && !s.mounts);
            // By now a size without surfaces and without a mount popup, such as Custom Size, is
            // accepted. Canvas 24x36 has no surfaces either but does have a mount popup, so it is
            // not.
            if (!s.surfaces.isEmpty()) {
                chooser->SurfaceMenu()->setCurrentIndex(1);
                if (c.cards) {
                    // A card surface hands over to the card window (the cache
                    // worker is not running).
                    EXPECT_EQ(cardWindowsOpened, opened + 1);
                    // Skips the checks below, which expect that no card window was opened for this
                    // size.
                    continue;
                }
                // The surface completes the choice unless a mount popup is there: Prints 4x6 is
                // accepted, Canvas 16x20 is not.
                EXPECT_EQ(accepted, !s.mounts);
            }
            // Only Canvas 11x14 gets here. Its surface was chosen just above, so the mount is the
            // last thing needed.
            if (s.mounts && !s.mounts->isEmpty()) {
                chooser->CanvasMountMenu()->setCurrentIndex(1);
                EXPECT_EQ(accepted, !s.surfaces.isEmpty());
            }
            EXPECT_EQ(cardWindowsOpened, opened);
        }
    }
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

TEST_F(Chooser, TheRecordHoldsTheVisibleEnabledPopupsInOrder)
{
    chooser->QuantityField()->setText("2");
    choose(chooser->CategoryMenu(), "Canvas");
    choose(chooser->SizeMenu(), "11x14");
    choose(chooser->SurfaceMenu(), "Satin");
    choose(chooser->CanvasMountMenu(), "Museum Wrap");
    choose(chooser->FormatMenu(), "Mirror Wrap");
    // Only the mounting line carries a label; the other choices stand as bare popup texts.
    EXPECT_EQ(record(), "Quantity:  2\nCanvas\n11x14\nSatin\nMounting:  Museum Wrap\nMirror Wrap\n");

    // Leaving Canvas hides the mount popup, so the Museum Wrap chosen before must not turn up in
    // the next record.
    choose(chooser->CategoryMenu(), "Economy Prints");
    choose(chooser->SizeMenu(), "4x6");
    choose(chooser->SurfaceMenu(), "Glossy");
    EXPECT_EQ(record(), "Quantity:  2\nEconomy Prints\n4x6\nGlossy\n"); // the hidden format gives no line

    choose(chooser->CategoryMenu(), "Prints");
    choose(chooser->SizeMenu(), "Custom Size");
    EXPECT_TRUE(accepted);
    // With no surfaces the surface popup is off and gives no line. The format was never touched,
    // and its first row is entered as the choice.
    EXPECT_EQ(record(), "Quantity:  2\nPrints\nCustom Size\nFull Frame (no crop)\n");
}

TEST_F(Chooser, GreetingCardsNeedTenPieces)
{
    chooser->QuantityField()->setText("9");
    choose(chooser->CategoryMenu(), "Greeting Cards");
    // Nine is one too few: the category falls back to its prompt, and everything below stays
    // closed.
    EXPECT_EQ(chooser->CategoryMenu()->currentIndex(), 0);
    EXPECT_EQ(messages(), QStringList({GlobalMethods::kGrowlError() + ": " + PopUpContainer::kInsufficient()}));
    EXPECT_EQ(cardWindowsClosed, 1);
    EXPECT_FALSE(chooser->SizeMenu()->isEnabled());
    EXPECT_EQ(chooser->FormatMenu()->count(), 0);

    // messages() returns the whole history, so it is emptied to make the next check see new
    // messages only.
    Notifications::instance()->clearHistory();
    chooser->QuantityField()->setText("10");
    choose(chooser->CategoryMenu(), "Greeting Cards");
    EXPECT_EQ(chooser->CategoryMenu()->currentText(), "Greeting Cards");
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(cardWindowsClosed, 2); // a "Cards" category closes open card windows

    // Lowered afterwards: no complete choice and no card window.
    choose(chooser->SizeMenu(), "4x8 Flat");
    // Lowering the quantity keeps the category and size. The minimum is checked again when a
    // surface is chosen, which is why the message comes a second time below.
    chooser->QuantityField()->setText("5");
    EXPECT_EQ(chooser->CategoryMenu()->currentText(), "Greeting Cards");
    EXPECT_FALSE(accepted);
    chooser->SurfaceMenu()->setCurrentIndex(1);
    EXPECT_EQ(cardWindowsOpened, 0);
    EXPECT_EQ(messages(), QStringList({GlobalMethods::kGrowlError() + ": " + PopUpContainer::kInsufficient()}));
    chooser->QuantityField()->setText("50");
    // Row 1 is already current and setting it again would send no signal, so the test goes through
    // the prompt to make the handler run. The count of 1 also shows that raising the quantity
    // opened no window by itself.
    chooser->SurfaceMenu()->setCurrentIndex(0);
    chooser->SurfaceMenu()->setCurrentIndex(1);
    EXPECT_EQ(cardWindowsOpened, 1);
}

// Refilling and flushing popups runs no choice handler at a choice row:
// nothing opens a card window again, nothing completes the choice.
TEST_F(Chooser, RefillingRunsNoChoice)
{
    chooser->QuantityField()->setText("20");
    choose(chooser->CategoryMenu(), "Greeting Cards");
    choose(chooser->SizeMenu(), "5x7 Folded");
    choose(chooser->SurfaceMenu(), "Linen Card Stock");
    // The baseline: from here on the count must stay at 1, however often the popups are refilled.
    ASSERT_EQ(cardWindowsOpened, 1);

    choose(chooser->SizeMenu(), "4x8 Flat");       // the surface popup is refilled
    EXPECT_EQ(chooser->SurfaceMenu()->currentIndex(), 0);
    choose(chooser->CategoryMenu(), "Prints");     // everything below is refilled
    // Going back to the cards does not bring the earlier surface back, so no window opens until a
    // surface is chosen again.
    choose(chooser->CategoryMenu(), "Greeting Cards");
    chooser->QuantityField()->clear();
    EXPECT_EQ(cardWindowsOpened, 1);
    EXPECT_FALSE(accepted);

    // Going back to "Size:" empties the lower popups and keeps their state.
    chooser->QuantityField()->setText("3");
    choose(chooser->CategoryMenu(), "Canvas");
    choose(chooser->SizeMenu(), "11x14");
    choose(chooser->CanvasMountMenu(), "Gallery Wrap");
    // Unlike clearing the quantity, which switches the surface popup off, this only removes the
    // rows; the popups stay enabled and visible.
    chooser->SizeMenu()->setCurrentIndex(0);
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:"}));
    EXPECT_EQ(rows(chooser->CanvasMountMenu()), QStringList({"Canvas Mount:"}));
    EXPECT_TRUE(chooser->SurfaceMenu()->isEnabled());
    EXPECT_TRUE(chooser->CanvasMountMenu()->isVisibleTo(chooser.get()));
    EXPECT_FALSE(accepted);
}

TEST_F(Chooser, APriceListThatCannotBeUsedOffersOnlyThePrompts)
{
    // One list that does not parse, and one that parses and has mounts and crops but no services
    // to offer.
    const struct {
        const char *what;
        const char *xml;
    } cases[] = {
        {"not well-formed", "<PriceList><Printing><Prints>"},
        {"no Printing", "<PriceList><Version>1</Version><Other><Mounting><Item><Size>8x10</Size></Item>"
                        "</Mounting></Other><Crop_Options>A,B</Crop_Options></PriceList>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The old chooser goes before the list under it is replaced.
        chooser.reset();
        CalculateOrder::setXmlstring(QString::fromUtf8(c.xml));
        // The complaint comes while the chooser is being built, so the history has to be emptied
        // before make(), not after.
        Notifications::instance()->clearHistory();
        make();
        EXPECT_EQ(rows(chooser->CategoryMenu()), QStringList({"Select Service Desired:"}));
        EXPECT_EQ(messages(), QStringList({GlobalMethods::kGrowlError() + ": " + PopUpContainer::kPriceListUnusable()}));
        // A quantity normally opens the categories; here it adds no rows and does not repeat the
        // message.
        chooser->QuantityField()->setText("5");
        EXPECT_EQ(chooser->CategoryMenu()->count(), 1);
        EXPECT_EQ(messages().size(), 1);
    }
}

// A size is offered and entered exactly as the price list writes it, blanks
// and all; pricing still finds its item.
TEST_F(Chooser, ASizeKeepsItsBlanksInThePopupAndTheRecord)
{
    // The lab's sample list writes " 8x10 " with a blank on each side.
    chooser->QuantityField()->setText("2");
    choose(chooser->CategoryMenu(), "Economy Prints");
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:", "4x6", "5x7", " 8x10 "}));
    choose(chooser->SizeMenu(), " 8x10 ");
    EXPECT_EQ(chooser->SizeMenu()->currentText(), " 8x10 ");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(record(), "Quantity:  2\nEconomy Prints\n 8x10 \n");
    // The order summary drops the blanks that the popup and the record keep: " 8x10 " is priced
    // and listed as "8x10".
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"2:\tEconomy Prints\t8x10\t1.49\n"}));
    // Set back by hand, since a new chooser does not do it and the check further down would pass
    // on the old value.
    accepted = false;
    // Otherwise the first order would still stand in the summary that is compared after the second
    // one.
    CalculateOrder::ClearSummary();

    chooser.reset();
    ASSERT_TRUE(CalculateOrder::setXmlstring(
        QString::fromUtf8(testsupport::readFile(testsupport::sourceDir() + "/tests/order/data/prices.xml"))));
    make();
    chooser->QuantityField()->setText("3");
    choose(chooser->CategoryMenu(), "Photo Print");
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:", "4x6", "  8x10  ", "5x7"}));
    // Chosen by row, so the text check that follows tells what the popup really holds.
    chooser->SizeMenu()->setCurrentIndex(2);
    EXPECT_EQ(chooser->SizeMenu()->currentText(), "  8x10  ");
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:", "Matte"}));
    choose(chooser->SurfaceMenu(), "Matte");
    EXPECT_TRUE(accepted);
    // Both blanks on each side survive into the record, while the summary below has none.
    EXPECT_EQ(record(), "Quantity:  3\nPhoto Print\n  8x10  \nMatte\nFull Frame\n");
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"3:\tPhoto Print\t8x10\t3.50\n"}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

// Every category element is a row of its own, also when two share a name;
// each row offers its own element's sizes.
TEST_F(Chooser, CategoriesOfTheSameNameKeepTheirRows)
{
    chooser.reset();
    ASSERT_TRUE(CalculateOrder::setXmlstring(QStringLiteral(
        "<PriceList><Version>1</Version><Printing>"
        "<Prints><Item><Size>4x6</Size><price>1</price><Surfaces>Glossy</Surfaces></Item></Prints>"
        "<Canvas><Item><Size>11x14</Size><price>9</price></Item></Canvas>"
        "<prints><Item><Size>5x7</Size><price>2</price><Surfaces>Matte</Surfaces></Item>"
        "<Item><Size>8x10</Size><price>3</price></Item></prints>"
        "</Printing><Crop_Options>Full,Crop</Crop_Options><Canvas_Wrap>Wrap</Canvas_Wrap></PriceList>")));
    make();
    // The two names differ only in case. Both keep their own row, in the order of the list, with
    // Canvas between them.
    EXPECT_EQ(rows(chooser->CategoryMenu()), QStringList({"Select Service Desired:", "Prints", "Canvas", "prints"}));
    // Counts the category elements without the prompt, so it is one less than the rows of the
    // popup.
    EXPECT_EQ(chooser->SubNode().categoryCount(), 3);
    chooser->QuantityField()->setText("2");
    // Chosen by row rather than by text, because the row number is what leads to the element. Row
    // 3 must give 5x7 and 8x10; a lookup by name that ignored case would stop at the first element
    // and give 4x6.
    chooser->CategoryMenu()->setCurrentIndex(3);
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:", "5x7", "8x10"}));
    chooser->SizeMenu()->setCurrentIndex(1);
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:", "Matte"}));
    // Back to the first of the pair, to see that its sizes and surfaces are its own again and not
    // those of row 3.
    chooser->CategoryMenu()->setCurrentIndex(1);
    EXPECT_EQ(rows(chooser->SizeMenu()), QStringList({"Size:", "4x6"}));
    chooser->SizeMenu()->setCurrentIndex(1);
    EXPECT_EQ(rows(chooser->SurfaceMenu()), QStringList({"Surface:", "Glossy"}));
}

} // namespace
