// The order-entry panel inside the real main window, over the lab's sample
// price list: its form, committing and clearing orders, the summary and
// total, the ready-to-send check, delivery, payment, upload mode and the
// added-images question.
#include "../main/mainfixture.h"

#include "app/core/bletchleypark.h"
#include "app/core/notificationtexts.h"
#include "app/core/paymentchoice.h"
#include "app/labels.h"
#include "app/orderentrycontrols.h"
#include "windows/instructions/specialinstructions.h"
#include "windows/orderentry/globalorderadditionchecker.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/orderentry/popupcontainer.h"
#include "windows/payment/creditcardwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

// Checks the order-entry panel by driving its real controls inside the main window and reading
// back what they leave behind: the per-image order records, the order for all images, the price
// summary, the status label and the stored preferences. Tests set preferences, call open(), list
// image files made on the spot, choose a row, fill the chooser and press a button; open() comes
// first, because the other helpers work through the pointers it sets. Orders, prices, preferences
// and the card code are static state shared with the application, so set-up and tear-down around
// each test matter. The totals are often compared with a summary priced again from nothing. The
// two screenshot tests run only when an environment variable names a file.
const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// Adds the sample price list and an encryption key to the main-window fixture, with helpers that
// act as the customer does. Its choose() fills the chooser and hides the base class's function of
// the same name, which chooses a row; the latter must be called as MainFixture::choose.
class Panel : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        // The categories, sizes and prices expected below come from this list. An ASSERT stops the
        // test here if the list cannot be read, since otherwise each later price would fail for a
        // reason hard to see.
        ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(testsupport::readFile(
            testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
        // The key is static, so it is set before each test that stores or enciphers card data and
        // reset in TearDown.
        BletchleyPark::setKeyTextForTesting(QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    }
    void TearDown() override
    {
        // Windows go first and the base fixture next; the price list, card code and key are
        // emptied last, so that code running while the windows close still finds them. All three
        // are static and would otherwise reach the next test.
        closeOtherWindows();
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
        PaymentChoice::ForgetCardCode();
        BletchleyPark::setKeyTextForTesting(QString());
    }

    // Finds the panel in the single main window. Preferences that the panel reads when it is built
    // have to be set before this call. EXPECT is used because an ASSERT cannot stand in a function
    // that returns a value; a null panel is therefore reported but still returned. After the main
    // window is deleted both pointers are stale until open() runs again.
    MainContainer *open()
    {
        window = Main::instance();
        panel = dynamic_cast<MainContainer *>(window->MainContainer1());
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Lists n images and waits for the window to be idle.
    void listImages(int n, const QString &folder = "f")
    {
        for (int i = 0; i < n; ++i)
            jpeg(QStringLiteral("%1/%2.jpg").arg(folder).arg(i));
        // A failing ASSERT leaves only this helper, so the calling test goes on with too few rows.
        ASSERT_TRUE(listAndWait(window, path(folder)));
    }
    // Chooses in the chooser as the customer does.
    void choose(const QString &quantity, const QString &category, const QString &size, const QString &surface = {})
    {
        // The order of the steps matters: the category list is disabled without a quantity, and
        // the sizes and surfaces on offer depend on what was chosen before them. A text that is
        // not found gives index -1, which selects nothing, so a misspelt choice usually shows as
        // an Accept button that stays disabled.
        PopUpContainer *chooser = panel->PopUpContainer1();
        chooser->QuantityField()->setText(quantity);
        chooser->CategoryMenu()->setCurrentIndex(chooser->CategoryMenu()->findText(category));
        chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->findText(size));
        if (!surface.isEmpty())
            chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->findText(surface));
    }
    // Bold is the list's mark for an image that no order covers yet, neither its own nor the one
    // for all images. The row must exist, as the item is used without a check.
    bool marked(int row) const { return window->FileList()->item(row)->font().bold(); }
    // Joins the three cells of each row with bars. A cell without an item counts as empty text,
    // which is why the last row reads " | Total: | 10.50".
    QStringList summaryTable() const
    {
        QStringList rows;
        QTableWidget *table = panel->PriceSummary();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 3; ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells.join(" | ");
        }
        return rows;
    }
    QColor statusColour() const { return panel->ThumbsUp()->palette().color(QPalette::WindowText); }

    // Both are set by open() and null before it. The panel belongs to the window, so neither is
    // deleted through these pointers.
    Main *window = nullptr;
    MainContainer *panel = nullptr;
};

TEST_F(Panel, TheFormAsTheMainWindowShowsIt)
{
    open();
    EXPECT_TRUE(PlacedFrom(panel->geometry(), QRect(273, 226, 661, 394)));
    // Each entry gives a control, its expected place within the panel and its text before any
    // image is listed. A null text means that only the place is checked, as for the chooser and
    // the summary table.
    const struct {
        QWidget *control;
        QRect where;
        const char *text;
    } controls[] = {
        {panel->ThumbsUp(), {400, 309, 215, 28}, "Not ready to upload.  No files are chosen."},
        {panel->UploadButton(), {518, 336, 97, 22}, "Upload"},
        {panel->StaticText2(), {400, 7, 215, 33},
         "Order total is estimated, and excludes shipping, applicable tax and items subject to quote."},
        {panel->AutoQuitButton(), {20, 331, 177, 20}, "Quit when uploads are finished."},
        {panel->StaticText3(), {20, 363, 154, 26}, "(Auto-quit will be cancelled if you start a new order.)"},
        {panel->SpecialInstructionsButton(), {209, 262, 140, 20}, "Details/Special Instructions"},
        {panel->clearbutton(), {209, 299, 140, 20}, "Clear Orders for This Image"},
        {panel->AcceptButton(0), {20, 262, 140, 20}, "Order for This Image"},
        {panel->AcceptButton(1), {20, 299, 140, 20}, "Order for All Images"},
        {panel->PayButton(), {400, 336, 97, 22}, "Payment"},
        {panel->SavedPayment(), {400, 370, 215, 25}, "Payment information is saved.  Edit if desired."},
        {panel->PopUpContainer1(), {10, 50, 370, 200}, nullptr},
        {panel->POCheck(), {18, 3, 126, 20}, "Use PO/Job#"},
        {panel->ShipMenu(), {153, 3, 103, 28}, "Delivery:"},
        {panel->AddressMenu(), {268, 3, 94, 28}, "Destination:"},
        {panel->AddressEdit(), {138, 31, 220, 16}, "Third-party address entered (edit)"},
        {panel->QueueButton(0), {215, 331, 165, 20}, "Orders upload in line"},
        {panel->QueueButton(1), {215, 358, 165, 20}, "Orders upload at once"},
        {panel->PriceSummary(), {400, 44, 215, 255}, nullptr},
    };
    for (const auto &c : controls) {
        const std::string name = c.control->objectName().toStdString();
        EXPECT_TRUE(PlacedFrom(c.control->geometry(), c.where)) << name;
        if (!c.text)
            continue;
        // The text is read according to the widget's kind: a label's or button's own text, or the
        // current row of a popup. A control of another kind leaves it empty and so fails against a
        // non-null expectation.
        QString text;
        if (auto *l = qobject_cast<QLabel *>(c.control))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(c.control))
            text = b->text();
        else if (auto *m = qobject_cast<QComboBox *>(c.control))
            text = m->currentText();
        EXPECT_EQ(text.toStdString(), c.text) << name;
    }
    EXPECT_EQ(QStringList({panel->SpecialInstructionsButton()->toolTip(), panel->clearbutton()->toolTip(),
                           panel->AcceptButton(0)->toolTip(), panel->AcceptButton(1)->toolTip()}),
              QStringList({"Opens another window for editing the order or adding special instructions.",
                           "Will remove all orders from the highlighted image file.",
                           "Will add the indicated order to the highlighted image file.",
                           "Will add the indicated order to all image files in the list."}));
    EXPECT_EQ(QStringList({panel->ShipMenu()->itemText(1), panel->ShipMenu()->itemText(3)}),
              QStringList({"Pick up at the lab", "Ship by courier"}));
    EXPECT_EQ(panel->AddressMenu()->count(), 4);
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    EXPECT_TRUE(panel->PayButton()->isEnabled());
    for (int i : {0, 1})
        EXPECT_FALSE(panel->AcceptButton(i)->isEnabled());
    EXPECT_FALSE(panel->clearbutton()->isEnabled());
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false for
    // controls whose window is not on screen, and this test does not show the window.
    EXPECT_TRUE(panel->POfield()->isHidden());
    EXPECT_TRUE(panel->AddressMenu()->isHidden());
    EXPECT_TRUE(panel->AddressEdit()->isHidden());
    EXPECT_TRUE(panel->SavedPayment()->isHidden());
    EXPECT_TRUE(panel->QueueButton(0)->isChecked()); // "AllowSimultaneous" false
    // Without orders there is not even a total row; with one order the table has two rows, the
    // line and its total.
    EXPECT_EQ(panel->PriceSummary()->rowCount(), 0);
    // With no rows there is no vertical scroll bar, so the three columns together fill the table's
    // full width of 215.
    EXPECT_EQ(panel->PriceSummary()->columnWidth(0) + panel->PriceSummary()->columnWidth(1)
                  + panel->PriceSummary()->columnWidth(2),
              215);
}

TEST_F(Panel, OrdersForOneImageAndForAllImagesEnterTheSummary)
{
    open();
    listImages(3);
    // Row 1 of 3 is taken so that there is an image on each side of it, whose marks must stay when
    // only this one gets an order.
    window->setListIndex(1);
    EXPECT_TRUE(panel->QuantityField()->isEnabled());
    choose("3", "Prints", "8x10", "Metallic");
    ASSERT_TRUE(panel->AcceptButton(0)->isEnabled());
    panel->AcceptButton(0)->click();

    // The record holds one choice per line and ends with "---", so several can be joined in one
    // text. The crop line is there although the test did not choose it: the chooser supplies it.
    const QString own = "Quantity:  3\nPrints\n8x10\nMetallic\nFull Frame (no crop)\n---\n";
    EXPECT_EQ(lines()[1]->OrderForThisFile, own);
    EXPECT_FALSE(marked(1));
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(marked(2));
    // A commit empties the quantity, which disables the category list and both Accept buttons.
    // Pressing a button twice can thus not enter the same order twice.
    EXPECT_TRUE(panel->QuantityField()->text().isEmpty());
    EXPECT_FALSE(panel->PopUpContainer1()->CategoryMenu()->isEnabled());
    EXPECT_FALSE(panel->AcceptButton(0)->isEnabled());
    EXPECT_FALSE(panel->AcceptButton(1)->isEnabled());
    EXPECT_TRUE(panel->clearbutton()->isEnabled());
    EXPECT_EQ(window->ListText()->toPlainText(), own);
    // The replacement turns the first expected row into "3:  Prints\n8x10", the service name used
    // in the record. The amount is 3 x 3.50 = 10.50.
    EXPECT_EQ(summaryTable(), QStringList({"3:  Photo Print\n8x10 | 3.50 | 10.50", " | Total: | 10.50"})
                                  .replaceInStrings("Photo Print", "Prints"));

    window->setListIndex(0);
    panel->QuantityField()->setEnabled(true);
    choose("2", "Canvas", "11x14", "Satin");
    // Index 1 of the mounting list gives the record's "Mounting:  Gallery Wrap" line. The wrap
    // line that follows it comes from the chooser's own setting.
    panel->PopUpContainer1()->CanvasMountMenu()->setCurrentIndex(1);
    ASSERT_TRUE(panel->AcceptButton(1)->isEnabled());
    panel->AcceptButton(1)->click();
    const QString all = "Quantity:  2\nCanvas\n11x14\nSatin\nMounting:  Gallery Wrap\nImage Wrap\n---\n";
    EXPECT_EQ(state->GlobalOrder, all);
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(2));
    // An order for all images is kept once, in the global order, and is not copied into the
    // images' own records. The marks on rows 0 and 2 vanish all the same, because the global order
    // covers them.
    EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty());
    EXPECT_EQ(window->ListText()->toPlainText(), all);
    // 3 x 2 canvases and mounts, for every image.
    EXPECT_EQ(summaryTable(),
              QStringList({"3:  Prints\n8x10 | 3.50 | 10.50", "6:  Canvas\n11x14 | 79.00 | 474.00",
                           "6:  Mounting\n11x14 | 12.00 | 72.00", " | Total: | 556.50"}));
    // 10.50 for the prints, 6 x 79.00 = 474.00 for the canvases and 6 x 12.00 = 72.00 for the
    // mounts make 556.50.
    EXPECT_EQ(CalculateOrder::Total().format(), "556.50");
}

TEST_F(Panel, CommittingNeedsASelectedImageAndKeepsTheWholeRecord)
{
    // A small price list whose one size contains a bar. The replacement makes both tags "Prints",
    // so the text becomes well-formed XML; the bar in the size stays and has to come through into
    // the record uncut.
    CalculateOrder::setXmlstring(QStringLiteral(
        "<PriceList><Version>1</Version><Printing><Odd|Prints><Item><Size>4|6</Size><price>1.00</price></Item>"
        "</Odd|Prints></Printing></PriceList>").replace("Odd|Prints", "Prints"));
    open();
    listImages(2);
    choose("4", "Prints", "4|6");
    // The choice is complete before the selection is dropped, so the missing row is the only
    // reason left for Commit to refuse.
    window->setListIndex(-1);
    Notifications::instance()->clearHistory();
    // Each refusal returns an empty text, changes neither the orders nor the summary, and gives
    // one notice; the two calls account for the two notices counted below. That holds for mode 1
    // too, although an order for all images would not need a particular row.
    EXPECT_TRUE(panel->Commit(0).isEmpty());
    EXPECT_TRUE(panel->Commit(1).isEmpty());
    EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty());
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    EXPECT_EQ(notices().size(), 2) << notices().join(" | ").toStdString();
    panel->clearbutton_Action(); // no row: nothing happens

    window->setListIndex(1);
    panel->QuantityField()->setEnabled(true);
    choose("4", "Prints", "4|6");
    EXPECT_EQ(panel->Commit(0), "Quantity:  4\nPrints\n4|6\n---\n");
    EXPECT_EQ(lines()[1]->OrderForThisFile, "Quantity:  4\nPrints\n4|6\n---\n");
}

TEST_F(Panel, ClearingAnImageDissolvesTheOrderForAllImages)
{
    open();
    listImages(3);
    const QString own = prints(1);
    const QString all = QStringLiteral("Quantity:  2\nPrints\n5x7\n---\n");
    lines()[1]->OrderForThisFile = own;
    lines()[1]->Details = QStringLiteral("Crop tight.");
    state->GlobalOrder = all;
    state->GlobalInstructions = QStringLiteral("All gloss.");
    // The orders were written straight into the records, so the summary has to be built by hand:
    // each image brings its own order followed by the one for all images, and its mark is then set
    // to match.
    CalculateOrder::ClearSummary();
    for (qsizetype i = 0; i < lines().size(); ++i) {
        CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile + all, 1);
        panel->MarkRow(i);
    }
    window->setListIndex(1);

    // Enabled by hand, because the orders did not come in through the Accept buttons; click() does
    // nothing on a disabled button.
    panel->clearbutton()->setEnabled(true);
    panel->clearbutton()->click();
    EXPECT_TRUE(lines()[1]->OrderForThisFile.isEmpty());
    EXPECT_TRUE(lines()[1]->Details.isEmpty());
    // One image cannot be left out of an order for all images, so that order is dissolved: the
    // other rows get a copy as their own and the global text is emptied. Row 1 ends with nothing
    // and is marked. The general instructions are kept.
    EXPECT_EQ(lines()[0]->OrderForThisFile, all);
    EXPECT_EQ(lines()[2]->OrderForThisFile, all);
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_EQ(state->GlobalInstructions, "All gloss.");
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(0));
    EXPECT_EQ(window->ListText()->toPlainText(), Main::kNothing());
    // Two images keep 2 prints each, which makes 4; the cleared image's own order and its share of
    // the common one are both gone. Pricing again from nothing has to agree, which shows that the
    // subtraction took off exactly what had been added.
    EXPECT_EQ(sortedSummary(), QStringList({"4:\tPrints\t5x7\t1.25\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

// A file that cannot be sent is listed and marked, but charged for nothing:
// not by the order for all images, not by its own order, and a file that
// becomes a picture again (or stops being one) comes into the totals (or
// leaves them) when it is shown. After every step the totals are what the
// order priced from nothing gives.
TEST_F(Panel, FilesThatCannotBeSentAreNotCharged)
{
    open();
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    testsupport::writeFile(path("f/empty.jpg"), QByteArray());
    testsupport::writeFile(path("f/text.jpg"), QByteArray("Captions, not a picture.\n"));
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(lines().size(), 4);
    QHash<QString, qsizetype> row;
    // Rows are looked up by file name, so the test does not depend on the order in which the
    // folder was listed. The map is valid only until lines are removed, and it is not used after
    // that.
    for (qsizetype i = 0; i < lines().size(); ++i)
        row.insert(lines()[i]->MyUploadFolderName, i);
    // Returns the running summary after comparing it with one priced again from the records, so
    // each call checks both the change just made and the bookkeeping as a whole.
    const auto totals = [this] {
        const QStringList shown = sortedSummary();
        EXPECT_EQ(shown, summaryFromScratch());
        return shown;
    };
    // Each step waits for the look at the row's file to answer: an answer
    // still to come would see the files as the test changes them below.
    const auto enter = [this](qsizetype at, int mode, const QString &quantity) {
        // Qualified because Panel::choose hides this function; the plain choose() below fills the
        // chooser. A failing ASSERT leaves only the lambda, and the test goes on to its next
        // check.
        ASSERT_TRUE(MainFixture::choose(window, at));
        panel->QuantityField()->setEnabled(true);
        choose(quantity, "Prints", "4x6", "Lustre");
        ASSERT_TRUE(panel->AcceptButton(mode)->isEnabled());
        panel->AcceptButton(mode)->click();
    };
    // For all images, chosen on a good row and on a file that cannot be sent.
    enter(row["a.jpg"], 1, "1");
    EXPECT_EQ(totals(), QStringList({"2:\tPrints\t4x6\t0.35\n"}));
    // The second order for all images is added to the first, so each image is now due 3 prints,
    // and 2 x 3 = 6 are charged. That the selected file cannot be sent does not stop the order
    // from counting for the others.
    enter(row["empty.jpg"], 1, "2");
    EXPECT_EQ(totals(), QStringList({"6:\tPrints\t4x6\t0.35\n"}));
    // For one image.
    enter(row["text.jpg"], 0, "5");
    EXPECT_EQ(totals(), QStringList({"6:\tPrints\t4x6\t0.35\n"}));
    // b.jpg brings its own 3 on top of 6, which makes 9, and 9 x 0.35 = 3.15 is the total in the
    // table's last row.
    enter(row["b.jpg"], 0, "3");
    EXPECT_EQ(totals(), QStringList({"9:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(panel->PriceSummary()->item(panel->PriceSummary()->rowCount() - 1, 2)->text(), "3.15");

    // The empty file gets its picture: shown, it is charged the order for
    // all images; b.jpg loses its picture and leaves the totals with its own.
    jpeg("f/empty.jpg");
    testsupport::writeFile(path("f/b.jpg"), QByteArray());
    // Choosing the row is what makes the window look at the file again; changing it on disk alone
    // does not move the totals. The former empty file adds the common 3, from 9 to 12.
    ASSERT_TRUE(MainFixture::choose(window, row["empty.jpg"]));
    EXPECT_TRUE(window->LineReadable(row["empty.jpg"]));
    EXPECT_EQ(totals(), QStringList({"12:\tPrints\t4x6\t0.35\n"}));
    // b.jpg takes away the 3 common prints and its own 3, so 12 falls to 6, and 6 x 0.35 = 2.10.
    ASSERT_TRUE(MainFixture::choose(window, row["b.jpg"]));
    EXPECT_FALSE(window->LineReadable(row["b.jpg"]));
    EXPECT_EQ(totals(), QStringList({"6:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(panel->PriceSummary()->item(panel->PriceSummary()->rowCount() - 1, 2)->text(), "2.10");

    // Cleared and removed, they take nothing they did not bring.
    ASSERT_TRUE(MainFixture::choose(window, row["text.jpg"]));
    panel->clearbutton()->setEnabled(true);
    // Clearing text.jpg dissolves the order for all images into copies. a.jpg and empty.jpg still
    // have 3 prints each, and the 5 prints of text.jpg were not charged, so nothing may be
    // subtracted for them.
    panel->clearbutton()->click();
    EXPECT_EQ(totals(), QStringList({"6:\tPrints\t4x6\t0.35\n"}));
    // Both lines are uncharged by now, so the total must stay at 6. Subtracting their recorded
    // orders would make it too low.
    window->RemoveOrderLines({lines()[row["b.jpg"]].get(), lines()[row["text.jpg"]].get()});
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(totals(), QStringList({"6:\tPrints\t4x6\t0.35\n"}));
}

// The Upload button is on exactly when the order is ready; each missing
// piece says so in red, the weightiest last.
TEST_F(Panel, TheUploadButtonFollowsTheReadyToSendConditions)
{
    open();
    // Switched on by hand so that the check has something to undo; a button that was off already
    // would prove nothing.
    panel->UploadButton()->setEnabled(true);
    panel->CheckForLegalOrder();
    EXPECT_FALSE(panel->UploadButton()->isEnabled()); // no files chosen
    EXPECT_EQ(panel->ThumbsUp()->text(), MainContainer::kNoFilesChosen());

    listImages(2);
    // When several things are missing, one status is shown: an image without an order comes before
    // a missing payment, that before a missing card code, and that before a missing delivery. With
    // payment and delivery both missing, for example, the label asks for the payment.
    const struct {
        const char *what;
        bool ordered, delivery;
        const char *payment; // "cod", "card", "kept card", "account", "" or "empty card"
        QString status;
    } cases[] = {
        {"ready by cash on delivery", true, true, "cod", MainContainer::kReadyToSend()},
        {"ready by card", true, true, "card", MainContainer::kReadyToSend()},
        {"ready by account", true, true, "account", MainContainer::kReadyToSend()},
        {"no delivery", true, false, "cod", MainContainer::kPleaseSpecifyShipping()},
        {"no payment", true, true, "", MainContainer::kMustEnterPayment()},
        {"a kept card without its code", true, true, "kept card", MainContainer::kMustEnterCardCode()},
        {"a kept card without its code, no delivery", true, false, "kept card", MainContainer::kMustEnterCardCode()},
        {"an enciphered empty card", true, true, "empty card", MainContainer::kMustEnterPayment()},
        {"no payment, no delivery", true, false, "", MainContainer::kMustEnterPayment()},
        {"an image without order", false, true, "cod", MainContainer::kOrderIncomplete()},
        {"nothing", false, false, "", MainContainer::kOrderIncomplete()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString payment = QString::fromUtf8(c.payment);
        // Each case starts without a payment. The card code has to be dropped separately, because
        // it is kept outside the preferences and would survive the removal of this node.
        Prefs::root()->Remove(QStringLiteral("CustomerPaymentInfo"));
        PaymentChoice::ForgetCardCode();
        if (payment == "cod")
            PaymentChoice::StoreCOD(Prefs::root());
        if (payment == "card" || payment == "kept card") {
            ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "737"}));
        }
        // Storing a card and then forgetting its code gives the state of a later session: the card
        // is in the preferences, its code is not.
        if (payment == "kept card")
            PaymentChoice::ForgetCardCode();
        // The stored field holds the cipher of an empty number. It must count as no payment, so
        // the check has to judge the deciphered number and not whether something is stored.
        if (payment == "empty card")
            Prefs::setStoredText(PrefKeys::CardNumber, BletchleyPark().DoEncryption(QString()));
        // Written in each case, also as an empty text, so that an account number from the case
        // before cannot make this one ready.
        Prefs::setValue(PrefKeys::AccountNumber, payment == "account" ? QStringLiteral("A-17") : QString());
        lines()[0]->OrderForThisFile = prints(1);
        // The first image has an order in each case; the second decides. One image without an
        // order is enough to hold the upload back.
        lines()[1]->OrderForThisFile = c.ordered ? prints(2) : QString();
        panel->ShipMenu()->setCurrentIndex(c.delivery ? 1 : 0);
        panel->CheckForLegalOrder();
        const bool ready = c.status == MainContainer::kReadyToSend();
        EXPECT_EQ(panel->ThumbsUp()->text(), c.status);
        EXPECT_EQ(statusColour(), ready ? QColor(0, 0, 255) : QColor(255, 0, 0));
        EXPECT_EQ(panel->UploadButton()->isEnabled(), ready);
        // An account number takes the place of a payment choice, so it is the one case that
        // switches the Payment button off.
        EXPECT_EQ(panel->PayButton()->isEnabled(), payment != "account");
    }

    // Busy: a listing waits for its previews.
    window->SortFilesAndDrawThumbs(jpeg("more/x.jpg"));
    EXPECT_EQ(panel->ThumbsUp()->text(), MainContainer::kPleaseWaitWhilePreviewsRender());
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    ASSERT_TRUE(waitIdle(window));
}

TEST_F(Panel, TheDeliveryIsRestoredOnceBothPopupsHoldTheirRows)
{
    // The stored delivery is a text, not a row number. Its odd capitals show that the comparison
    // with the popup's rows ignores case.
    Prefs::setValue(PrefKeys::DeliveryTerms, QStringLiteral("ship BY MAIL"));
    open();
    EXPECT_EQ(panel->ShipMenu()->currentIndex(), 2);
    EXPECT_EQ(panel->AddressMenu()->currentIndex(), 1);
    EXPECT_FALSE(panel->AddressMenu()->isHidden());
    // The row numbers go into the order form as text: delivery row 2 as "2", address row 1 as "1".
    EXPECT_EQ(GlobalMethods::OrderFormShipIndex, "2");
    EXPECT_EQ(GlobalMethods::OrderFormAddressIndex, "1");

    // A ship-to address: row 2 asks for it, the link shows; row 1 drops it.
    panel->AddressMenu()->setCurrentIndex(2);
    EXPECT_EQ(dropShipDialogs, 1);
    EXPECT_FALSE(panel->AddressEdit()->isHidden());
    EXPECT_TRUE(panel->AddressEdit()->isEnabled());
    EXPECT_EQ(GlobalMethods::OrderFormAddressIndex, "2");
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Ada\n");
    GlobalMethods::SaveDropShipAddress = true;
    panel->AddressMenu()->setCurrentIndex(1);
    // Going back to row 1 must erase the address and the wish to save it, not merely hide the
    // link; otherwise the order would still carry an address the customer has dropped.
    EXPECT_TRUE(panel->AddressEdit()->isHidden());
    EXPECT_TRUE(GlobalMethods::dropShipAddress.isEmpty());
    EXPECT_FALSE(GlobalMethods::SaveDropShipAddress);

    panel->ShipMenu()->setCurrentIndex(1);
    EXPECT_TRUE(panel->AddressMenu()->isHidden());
    EXPECT_EQ(Prefs::value(PrefKeys::DeliveryTerms), "Pick up at the lab");
    panel->ShipMenu()->setCurrentIndex(0);
    // The prompt row's text is stored like any other choice, so "Delivery:" as a stored value
    // means that nothing is chosen.
    EXPECT_EQ(Prefs::value(PrefKeys::DeliveryTerms), "Delivery:");
    // Deleting the window lets the next open() build a new panel, which reads the changed
    // preference. The order state is static and outlives the window, so it is reset as well.
    delete Main::existing();

    // A stored delivery that the list no longer has: the prompt row, and no
    // row number recorded.
    GlobalMethods::ResetOrderState();
    Prefs::setValue(PrefKeys::DeliveryTerms, QStringLiteral("By airship"));
    open();
    EXPECT_EQ(panel->ShipMenu()->currentIndex(), 0);
    // An unknown delivery leaves the row texts empty instead of writing "0", so a row number
    // stands only for something really restored or chosen.
    EXPECT_TRUE(GlobalMethods::OrderFormShipIndex.isEmpty());
    EXPECT_TRUE(GlobalMethods::OrderFormAddressIndex.isEmpty());
}

// A card kept from an earlier session comes without its code, which is
// never stored: the panel says once, and plainly, that the code is missing.
TEST_F(Panel, AKeptCardWithoutItsCodeGetsOneNoticeNamingTheCode)
{
    open();
    listImages(1);
    lines()[0]->OrderForThisFile = prints(1);
    panel->ShipMenu()->setCurrentIndex(1);
    // With this preference on, the saved-payment notice could appear too; the test needs that
    // chance in order to show that it stays away while the code is missing.
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "737"}));
    PaymentChoice::ForgetCardCode();
    panel->CheckForLegalOrder();

    // Collects what a customer could read in the two notice labels. Comparing the whole list
    // catches a second message as well as a wrong one.
    QStringList shown;
    for (QLabel *notice : {panel->ThumbsUp(), panel->SavedPayment()}) {
        if (!notice->isHidden() && !notice->text().isEmpty())
            shown << notice->text();
    }
    EXPECT_EQ(shown, QStringList({MainContainer::kMustEnterCardCode()}));
    EXPECT_TRUE(shown.value(0).contains("security code")) << shown.value(0).toStdString();
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    EXPECT_TRUE(panel->PayButton()->isEnabled());

    // With the code entered again, the order is ready and the saved
    // payment is noted.
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "737"}));
    panel->CheckForLegalOrder();
    EXPECT_EQ(panel->ThumbsUp()->text(), MainContainer::kReadyToSend());
    EXPECT_FALSE(panel->SavedPayment()->isHidden());
    EXPECT_EQ(panel->SavedPayment()->text(), MainContainer::kPaymentProfileNotice());
}

TEST_F(Panel, ThePaymentControlsFollowThePaymentAndTheProfile)
{
    open();
    EXPECT_TRUE(panel->SavedPayment()->isHidden());
    // Keeping the payment shows the notice only once a choice is stored.
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    // The wish to keep the payment is not enough; there must also be a payment to keep. Only the
    // cash-on-delivery preference set below brings up the notice.
    panel->CheckForLegalOrder();
    EXPECT_TRUE(panel->SavedPayment()->isHidden());
    Prefs::setValue(PrefKeys::COD, true);
    panel->UpdatePayCaption();
    EXPECT_FALSE(panel->SavedPayment()->isHidden());
    EXPECT_EQ(panel->SavedPayment()->text(), MainContainer::kPaymentProfileNotice());

    // The profile saved with an account number.
    Prefs::setValue(PrefKeys::AccountNumber, QStringLiteral("A-17"));
    // An account number switches the Payment button off and changes the notice. Emptying the
    // number switches the button on again, so the state follows the preference and does not stick.
    panel->CheckForLegalOrder();
    EXPECT_FALSE(panel->PayButton()->isEnabled());
    EXPECT_EQ(panel->SavedPayment()->text(), MainContainer::kYouHaveAnAccount());
    Prefs::setValue(PrefKeys::AccountNumber, QString());
    panel->CheckForLegalOrder();
    EXPECT_TRUE(panel->PayButton()->isEnabled());

    int paymentWindows = 0;
    // Replaces the opening of the window with a count. The hook refers to a local variable, so it
    // may run only while this test's body does.
    OrderEntryHooks::showPaymentWindow = [&] { ++paymentWindows; };
    panel->PayButton()->click();
    EXPECT_EQ(paymentWindows, 1);

    // The upload mode.
    panel->QueueButton(1)->click();
    EXPECT_TRUE(Prefs::value(PrefKeys::AllowSimultaneous));
    EXPECT_FALSE(panel->QueueButton(0)->isChecked());
    // The two buttons exclude each other, and each click is written to the preference at once.
    // Going both ways shows that true and false are both stored.
    panel->QueueButton(0)->click();
    EXPECT_FALSE(Prefs::value(PrefKeys::AllowSimultaneous));
}

// Preferences that hold no upload mode: the panel shows and stores
// "Orders upload at once"; a stored mode is shown as it is.
TEST_F(Panel, TheUploadModeWithoutAStoredChoiceIsAtOnce)
{
    // Removing the preference is not the same as setting it to false: false is a stored choice and
    // shows "Orders upload in line".
    Prefs::remove(PrefKeys::AllowSimultaneous);
    open();
    EXPECT_TRUE(panel->QueueButton(1)->isChecked());
    EXPECT_FALSE(panel->QueueButton(0)->isChecked());
    // The type shows that opening the panel wrote a value. Reading it with false as the default
    // then proves that the true is the stored one and not a fallback.
    EXPECT_EQ(Prefs::root()->GetType(QStringLiteral("AllowSimultaneous")), "boolean");
    EXPECT_TRUE(Prefs::root()->GetBoolean(QStringLiteral("AllowSimultaneous"), false));
}

// The panel's Payment and Details buttons open the real windows, as the
// bootstrap registers them: cash on delivery chosen in the payment window
// makes the order ready, its remember box shows or hides the notice, and
// the special-instructions window shows the selected image.
TEST_F(Panel, ItsButtonsOpenThePaymentAndTheSpecialInstructionsWindows)
{
    // The real hooks are registered before any button is pressed, so that the clicks below open
    // the real windows.
    CreditCardWindow::RegisterHooks();
    SpecialInstructions::RegisterHooks();
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    listImages(2);
    window->setListIndex(1);
    choose("3", "Prints", "8x10", "Metallic");
    // The order for all images covers both rows, and the delivery is set next, so the payment is
    // the only thing still missing when the status is read.
    ASSERT_TRUE(panel->AcceptButton(1)->isEnabled());
    panel->AcceptButton(1)->click();
    panel->ShipMenu()->setCurrentIndex(1);
    EXPECT_EQ(panel->ThumbsUp()->text(), MainContainer::kMustEnterPayment());
    EXPECT_FALSE(panel->UploadButton()->isEnabled());

    // Pays by cash on delivery through the payment window, using mouse clicks on its own controls.
    // The window has to be gone before the panel is checked, which can take a few turns of the
    // event loop; five seconds is the limit.
    auto payByCod = [this](bool keep) {
        panel->PayButton()->click();
        CreditCardWindow *payment = CreditCardWindow::existing();
        ASSERT_NE(payment, nullptr);
        EXPECT_TRUE(payment->isVisible());
        EXPECT_EQ(payment->parentWidget(), window);
        QTest::mouseClick(payment->Termsbutton(1), Qt::LeftButton);
        // The box may open either ticked or not, so it is clicked only when its state differs from
        // the one wanted.
        if (payment->CheckBox1()->isChecked() != keep)
            QTest::mouseClick(payment->CheckBox1(), Qt::LeftButton);
        QTest::mouseClick(payment->PushButton1(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return CreditCardWindow::existing() == nullptr; }, 5000));
    };
    // The order of the three rounds covers both changes, from not kept to kept and back, and the
    // last shows that the notice is taken away again. The order is ready in each round, because
    // keeping the payment has no bearing on that.
    for (const bool keep : {false, true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        payByCod(keep);
        EXPECT_EQ(panel->ThumbsUp()->text(), MainContainer::kReadyToSend());
        EXPECT_TRUE(panel->UploadButton()->isEnabled());
        EXPECT_EQ(panel->SavedPayment()->isHidden(), !keep);
        EXPECT_EQ(panel->SavedPayment()->text(), MainContainer::kPaymentProfileNotice());
    }

    // Details: the special-instructions window, on the selected row.
    for (const int row : {1, 0}) {
        window->setListIndex(row);
        panel->SpecialInstructionsButton()->click();
        SpecialInstructions *instructions = SpecialInstructions::existing();
        ASSERT_NE(instructions, nullptr);
        EXPECT_TRUE(instructions->isVisible());
        EXPECT_EQ(instructions->fileIndex(), row);
        EXPECT_EQ(instructions->windowTitle(), window->FileList()->item(row)->text());
        EXPECT_EQ(instructions->OrderList(1)->count(), 1) << "the order for all images";
    }
}

TEST_F(Panel, ThePurchaseOrderNumber)
{
    state->PurchaseOrder = QStringLiteral("PO-1");
    open();
    // The number is filled into the field even while the box is unticked and the field hidden.
    EXPECT_EQ(panel->POfield()->text(), "PO-1");
    panel->POCheck()->setChecked(true);
    EXPECT_FALSE(panel->POfield()->isHidden());
    panel->POfield()->setText("PO-22");
    EXPECT_EQ(state->PurchaseOrder, "PO-22");
    panel->POCheck()->setChecked(false);
    EXPECT_TRUE(panel->POfield()->isHidden());
    // Unticking the box drops the number from the order as well as hiding the field, so an unseen
    // number is not sent.
    EXPECT_TRUE(state->PurchaseOrder.isEmpty());
}

// The real question window, answered while it is up.
void answerNextQuestion(bool yes)
{
    QTimer::singleShot(0, [yes] {
        auto *question = qobject_cast<GlobalOrderAdditionChecker *>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), "Add to global order?");
        // The refusing button is the default, so Return alone does not extend an order to the new
        // images.
        EXPECT_TRUE(question->PushButton2()->isDefault());
        EXPECT_TRUE(question->CheckBox1()->isHidden());
        (yes ? question->PushButton1() : question->PushButton2())->click();
    });
}

TEST_F(Panel, TheAddedImagesQuestionAppliesOrWithholdsTheOrderForAllImages)
{
    // Puts the real question in the hook and switches the asking on; both must be in place before
    // images are added to a list that has an order for all images.
    MainHooks::askGlobalOrderAddition = GlobalOrderAdditionChecker::Ask;
    GlobalMethods::QuestionGlobals = true;
    open();
    listImages(2);
    window->setListIndex(0);
    panel->QuantityField()->setEnabled(true);
    choose("1", "Prints", "5x7", "Matte");
    panel->AcceptButton(1)->click();
    const QString all = state->GlobalOrder;
    ASSERT_FALSE(all.isEmpty());
    state->GlobalInstructions = QStringLiteral("Gloss.");

    answerNextQuestion(true); // the new image is covered too
    ASSERT_TRUE(listAndWait(window, jpeg("g/new.jpg")));
    EXPECT_EQ(state->GlobalOrder, all);
    EXPECT_FALSE(marked(2));
    // The order has one print for each image: 2 before, 3 once the added image is covered.
    EXPECT_EQ(sortedSummary(), QStringList({"3:\tPrints\t5x7\t1.25\n"}));

    answerNextQuestion(false); // it is not: the others keep theirs
    ASSERT_TRUE(listAndWait(window, jpeg("h/other.jpg")));
    // With "no" the order for all images cannot stay as it is, since it would cover the new row
    // too. The three earlier rows receive the order and the instructions as their own, and the new
    // row stays without and marked.
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines()[i]->OrderForThisFile, all) << i;
        EXPECT_EQ(lines()[i]->Details, "Gloss.") << i;
    }
    EXPECT_TRUE(lines()[3]->OrderForThisFile.isEmpty());
    EXPECT_TRUE(marked(3));
    // Moving the order into three separate records must not change what is charged: still 3
    // prints, as before the question.
    EXPECT_EQ(sortedSummary(), QStringList({"3:\tPrints\t5x7\t1.25\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

// A greeting card needs ten pieces also when the quantity is lowered after
// the card was chosen.
TEST_F(Panel, ACardBelowItsMinimumIsNotCommitted)
{
    open();
    listImages(1);
    window->setListIndex(0);
    panel->QuantityField()->setEnabled(true);
    choose("12", "Greeting Cards", "4x8 Flat");
    // The card was chosen with 12, which satisfies the minimum of ten; 4 does not. Commit has to
    // test the quantity again at that moment and cannot rely on the check made when the card was
    // chosen.
    panel->PopUpContainer1()->QuantityField()->setText("4");
    // Cleared after the quantity is lowered, so that only Commit's own notice is counted.
    Notifications::instance()->clearHistory();
    EXPECT_TRUE(panel->Commit(0).isEmpty());
    EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty());
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + PopUpContainer::kInsufficient()}));
}

// The bounding box of what is drawn dark in an area of a picture: the ink
// of a text.
QRect inkIn(const QImage &picture, const QRect &area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// What the customer sees of the summary, taken from pictures of the list:
// every text whole in its cell, column 0 with the service and the item on
// lines of their own, the amounts lined up, with few rows and with more
// rows than the list's height holds (the scroll bar then takes its width).
TEST_F(Panel, EveryRowOfTheSummaryShowsWholeWithAndWithoutTheScrollBar)
{
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QStringList records = {
        "Quantity:  12\nGreeting Cards\n5x7 Folded\nMatte Card Stock\n---\n",
        "Quantity:  3575\nPrints\n4x6\nGlossy\n---\n",
        "Quantity:  11\nCanvas\n16x20\nSatin\n---\n",
        "Quantity:  3\nPrints\n8x10\nMetallic\n---\n",
        "Quantity:  1\nPrints\nCustom Size\n---\n",
        "Quantity:  2\nEconomy Prints\n5x7\n---\n",
        "Quantity:  1\nGallery Canvas\n30x40\nSatin\n---\n",
        "Quantity:  10\nGreeting Cards\n4x8 Flat\nMatte Card Stock\n---\n",
    };
    // Two orders make 3 rows with the total and fit the list; eight make 9 rows, which do not.
    const struct {
        int lines;
        bool scrollBar;
    } cases[] = {{2, false}, {8, true}};
    QTableWidget *list = panel->PriceSummary();
    const QFontMetrics metrics = list->fontMetrics();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        // Without this the second round would add its eight records to the two already summed in
        // the first.
        CalculateOrder::ClearSummary();
        for (int i = 0; i < c.lines; ++i)
            CalculateOrder::ParseOrderString(records[i], 1);
        panel->PrintOrderSummary();
        ASSERT_EQ(list->rowCount(), c.lines + 1);
        EXPECT_EQ(list->item(0, 0)->text(), "12:  Greeting Cards\n5x7 Folded");
        // 3575 x 0.35 = 1,251.25, an amount over a thousand, so the separator and the wider number
        // are measured too.
        EXPECT_EQ(list->item(1, 2)->text(), "1,251.25");
        // Lets the pending layout run; only then has the scroll bar appeared and taken its width
        // from the columns.
        QApplication::processEvents();
        EXPECT_EQ(list->verticalScrollBar()->isVisible(), c.scrollBar);

        QList<int> seen;
        // The long list does not fit in one picture, so it is taken once from the top and once
        // from the bottom. Rows already measured are skipped the second time.
        for (bool bottom : {false, true}) {
            if (bottom)
                list->scrollToBottom();
            else
                list->scrollToTop();
            QApplication::processEvents();
            const QImage picture = list->viewport()->grab().toImage();
            const QRect viewport = list->viewport()->rect();
            // Right ends of the two-decimal numbers in columns 1 and 2.
            QMap<int, QList<int>> ends;
            for (int row = 0; row < list->rowCount(); ++row) {
                const QRect rowArea = list->visualItemRect(list->item(row, 0));
                // A row cut by the edge of the view is left for the other scroll position, as its
                // missing ink would look like a fault of the cell.
                if (!viewport.contains(rowArea) || seen.contains(row))
                    continue;
                seen.append(row);
                for (int column = 0; column < 3; ++column) {
                    const QTableWidgetItem *item = list->item(row, column);
                    const QString text = item ? item->text() : QString();
                    if (text.isEmpty())
                        continue;
                    const QRect cell = list->visualItemRect(item) & viewport;
                    const QRect ink = inkIn(picture, cell);
                    const std::string where = QStringLiteral("row %1 column %2 \"%3\"")
                                                  .arg(row)
                                                  .arg(column)
                                                  .arg(text)
                                                  .toStdString();
                    int widest = 0;
                    for (const QString &line : text.split(u'\n'))
                        widest = qMax(widest, metrics.horizontalAdvance(line));
                    // Nothing of the text is cut at the cell's edges.
                    EXPECT_GE(ink.width(), widest - 3) << where;
                    EXPECT_GT(ink.left(), cell.left()) << where;
                    EXPECT_LT(ink.right(), cell.right()) << where;
                    EXPECT_LT(ink.bottom(), cell.bottom()) << where;
                    if (column == 0) {
                        // Two lines: the quantity and service above the item.
                        EXPECT_GE(ink.height(), metrics.lineSpacing() + metrics.xHeight()) << where;
                        EXPECT_LT(ink.height(), 2 * metrics.lineSpacing() + metrics.descent()) << where;
                    } else if (text.contains(u'.')) {
                        ends[column].append(ink.right());
                    }
                }
            }
            for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
                // A column gets its entry only when a number is added, so the list is not empty
                // and both iterators can be read. One pixel of difference is allowed for the shape
                // of the last digit.
                const auto [low, high] = std::minmax_element(it->cbegin(), it->cend());
                EXPECT_LE(*high - *low, 1) << "column " << it.key();
            }
        }
        // Guards the loop above: a row that was whole in neither picture would otherwise go
        // unmeasured without notice.
        EXPECT_EQ(seen.size(), list->rowCount());
    }
    // Relies on the eight-order case running last: rows 0 to 7 are its orders and row 8 is the
    // total.
    EXPECT_EQ(list->item(8, 1)->text(), "Total:");
    EXPECT_EQ(list->item(8, 2)->text(), "2,918.63");
}

// The panel's right column and the main window hold still while the
// customer picks every category of the sample list, each with a size and a
// surface, and goes back to nothing chosen: every popup has the room of
// its widest row from the start, shown or hidden (the format popup of
// "Economy Prints" is filled but hidden).
TEST_F(Panel, TheRightColumnAndTheWindowEachKeepsItsPlaceThroughEveryCategoryAndBack)
{
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    listImages(1);
    // The image is listed and chosen before the first measurement, so later differences can come
    // only from the choices in the chooser.
    window->setListIndex(0);
    PopUpContainer *chooser = panel->PopUpContainer1();
    const QList<QWidget *> column = {panel->StaticText2(), panel->PriceSummary(), panel->ThumbsUp(),
                                     panel->PayButton(), panel->UploadButton(), panel->SavedPayment()};
    // Places are taken relative to the window, so a shift of the panel or of a container in
    // between also shows. The last two entries hold only sizes, those of the window and of the
    // chooser.
    const auto places = [&] {
        QList<QRect> rects;
        for (QWidget *control : column)
            rects << QRect(control->mapTo(window, QPoint(0, 0)), control->size());
        rects << QRect(QPoint(), window->size()) << QRect(QPoint(), chooser->size());
        return rects;
    };
    // A layout change is posted as an event and can post further ones as parents adjust, so one
    // pass might measure too early.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    const QList<QRect> before = places();
    std::printf("nothing chosen: column at x %d, window %d x %d\n", before[0].x(), window->width(), window->height());
    const int categories = chooser->CategoryMenu()->count();
    ASSERT_GT(categories, 5);
    // Starts at 1 because row 0 is the prompt. The choices are not undone between rounds, so each
    // change from one category to the next is tested as well.
    for (int row = 1; row < categories; ++row) {
        const QString category = chooser->CategoryMenu()->itemText(row);
        SCOPED_TRACE(category.toStdString());
        // Twelve satisfies the greeting cards' minimum of ten, so the same quantity serves for
        // each category.
        chooser->QuantityField()->setText(QStringLiteral("12"));
        chooser->CategoryMenu()->setCurrentIndex(row);
        settle();
        EXPECT_EQ(places(), before) << "after the category";
        // More than one row means that there is something besides the prompt to choose; the last
        // row is taken.
        if (chooser->SizeMenu()->count() > 1)
            chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->count() - 1);
        if (!category.contains(QLatin1String("Cards")) && chooser->SurfaceMenu()->count() > 1)
            chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->count() - 1);
        settle();
        const QList<QRect> now = places();
        std::printf("%s: column at x %d, window %d x %d\n", qPrintable(category), now[0].x(), window->width(),
                    window->height());
        EXPECT_EQ(now, before) << "after its size and surface";
        // For a look under Xvfb: the window after each category.
        if (const QString shots = qEnvironmentVariable("LUMBREL_PANEL_SCREENSHOTS"); !shots.isEmpty()) {
            EXPECT_TRUE(window->grab().save(QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(row).arg(category))));
        }
    }
    // Emptying the quantity takes the chooser back to nothing chosen, and the places must equal
    // those measured at the start, not just those of the last round.
    chooser->QuantityField()->setText(QString());
    settle();
    EXPECT_EQ(places(), before) << "with the quantity emptied";
}

} // namespace

namespace {

// A picture of the main window with the panel in use, for looking at the
// layout under a real display (xvfb-run).
TEST_F(Panel, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_PANEL_SCREENSHOT");
    // Skipped in an ordinary run; the picture is meant for the eye, and the only thing tested is
    // that it could be saved.
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_PANEL_SCREENSHOT not set";
    // With a payment stored and marked to be kept, the saved-payment notice is in the picture too.
    Prefs::setValue(PrefKeys::COD, true);
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    listImages(4);
    window->setListIndex(1);
    choose("3", "Prints", "8x10", "Metallic");
    panel->AcceptButton(0)->click();
    window->setListIndex(2);
    // Left uncommitted on purpose of the picture: row 1 then shows a finished order in the summary
    // while the chooser still displays a choice for row 2.
    choose("2", "Canvas", "11x14", "Satin");
    panel->ShipMenu()->setCurrentIndex(2);
    panel->POCheck()->setChecked(true);
    panel->POfield()->setText("PO-77");
    QTest::qWait(300);
    EXPECT_TRUE(window->grab().save(file));
}

} // namespace

namespace {

// The summary with more rows than its height holds, long service names and
// amounts over a thousand, for looking at under a real display.
TEST_F(Panel, ScreenshotOfALongSummary)
{
    const QString file = qEnvironmentVariable("LUMBREL_SUMMARY_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_SUMMARY_SCREENSHOT not set";
    open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The records go straight into the summary without any image listed, which is enough because
    // the table is drawn from the summary alone.
    for (const char *record :
         {"Quantity:  12\nGreeting Cards\n5x7 Folded\nMatte Card Stock\n---\n",
          "Quantity:  3575\nPrints\n4x6\nGlossy\n---\n", "Quantity:  11\nCanvas\n16x20\nSatin\n---\n",
          "Quantity:  24\nWallet Prints by Quantity\nWallets (8 per sheet)\nLustre\n---\n",
          "Quantity:  3\nPrints\n8x10\nMetallic\n---\n", "Quantity:  1\nPrints\nCustom Size\n---\n",
          "Quantity:  2\nEconomy Prints\n5x7\n---\n", "Quantity:  1\nGallery Canvas\n30x40\nSatin\n---\n"})
        CalculateOrder::ParseOrderString(QString::fromUtf8(record), 1);
    panel->PrintOrderSummary();
    QTest::qWait(300);
    EXPECT_TRUE(window->grab().save(file));
    // The list is saved again at three times its size so that cut letters can be seen, first from
    // the top and then scrolled to the end, under names made from the given file name.
    EXPECT_TRUE(panel->PriceSummary()->grab().scaled(panel->PriceSummary()->size() * 3).save(file + ".list.png"));
    panel->PriceSummary()->scrollToBottom();
    QTest::qWait(100);
    EXPECT_TRUE(panel->PriceSummary()->grab().scaled(panel->PriceSummary()->size() * 3).save(file + ".end.png"));
}

} // namespace
