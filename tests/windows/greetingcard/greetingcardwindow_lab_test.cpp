// The greeting-card window in the real main window, opened by the service
// chooser over the lab's sample price list, with the catalogue that the
// card cache's pass fetches from the local lab: the form, the designs, the
// card accepted with a greeting and added images, and the card withdrawn.
#include "mainfixture.h"

#include "app/core/installconfig.h"
#include "app/core/notificationtexts.h"
#include "order/labmodule.h"
#include "order/runsheet.h"
#include "windows/greetingcard/greetingcardwindow.h"
#include "windows/instructions/specialinstructions.h"
#include "windows/instructions/spellcheck.h"
#include "windows/main/imagerenderer.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/popupcontainer.h"
#include "labconfig.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QScopeGuard>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// The card the tests order: 12 pieces, 5x7 folded on matte card stock.
const QString kCard = "Quantity:  12\nGreeting Cards\n5x7 Folded\nMatte Card Stock\nFull Frame (no crop)\n---\n";
const QString kPrints = "Quantity:  2\nPrints\n4x6\nGlossy\nFull Frame (no crop)\n---\n";
// The card's record once its greeting is charged.
const QString kTypesetCard =
    "Quantity:  12\nGreeting Cards\n5x7 Folded\nMatte Card Stock\nFull Frame (no crop)\n"
    "Typesetting:  per instructions\n---\n";
const QString kTypesettingLine = "Typesetting:  per instructions\n";

class CardWindow : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        ASSERT_NO_FATAL_FAILURE(testsupport::useLabConfig(*lab()));
        Prefs::setValue(PrefKeys::Website, lab()->httpsBase());
        ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
            testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
        LabModule::clearGreetingCardList();
        GreetingCardWindow::RegisterHooks();

        window = Main::instance();
        panel = MainContainer::Current();
        ASSERT_NE(panel, nullptr);
        // The card cache as the chooser fills it when it first shows.
        QDir(GreetingCardCache::RootFolder()).removeRecursively();
        CardCacheThread *worker = panel->PopUpContainer1()->GreetingCardListandThumbs();
        worker->Start(GreetingCardCache::CurrentSettings());
        ASSERT_TRUE(QTest::qWaitFor([worker] { return !worker->isRunning(); }, 60000));
        ASSERT_EQ(LabModule::GreetingCardList(),
                  QStringList({"Birthday%20Balloons.png", "ThankYou.jpg", "Winter%20Pines.jpg"}));
        Notifications::instance()->clearHistory();
    }
    void TearDown() override
    {
        closeOtherWindows();
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
        LabModule::clearGreetingCardList();
        InstallConfig::set(InstallConfig{});
    }

    // Lists n images (0.jpg, 1.jpg, ...) and selects row `selected`.
    void listImages(int n, int selected = 0)
    {
        for (int i = 0; i < n; ++i)
            jpeg(QStringLiteral("f/%1.jpg").arg(i));
        ASSERT_TRUE(listAndWait(window, path("f")));
        window->setListIndex(selected);
    }
    // Picks the card in the chooser as the customer does; the chooser opens
    // the card window. Returns the open window once its designs are listed.
    GreetingCardWindow *orderCard(const QString &quantity = "12")
    {
        PopUpContainer *chooser = panel->PopUpContainer1();
        chooser->QuantityField()->setEnabled(true);
        chooser->QuantityField()->setText(quantity);
        chooser->CategoryMenu()->setCurrentIndex(chooser->CategoryMenu()->findText("Greeting Cards"));
        chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->findText("5x7 Folded"));
        chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->findText("Matte Card Stock"));
        GreetingCardWindow *card = GreetingCardWindow::openWindow();
        if (card) {
            EXPECT_TRUE(settled(card));
        }
        return card;
    }
    // Enters 2 glossy 4x6 prints for the selected image through the chooser.
    void orderPrints()
    {
        PopUpContainer *chooser = panel->PopUpContainer1();
        chooser->QuantityField()->setEnabled(true);
        chooser->QuantityField()->setText("2");
        chooser->CategoryMenu()->setCurrentIndex(chooser->CategoryMenu()->findText("Prints"));
        chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->findText("4x6"));
        chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->findText("Glossy"));
        ASSERT_TRUE(panel->AcceptButton(0)->isEnabled());
        panel->AcceptButton(0)->click();
    }
    // Withdraws the first image's card (the first of its two order lines) in
    // the special instructions window.
    void withdrawTheCard(SpecialInstructions *instructions)
    {
        instructions->UpdateIndex(0);
        ASSERT_EQ(instructions->OrderList(0)->count(), 2);
        instructions->OrderList(0)->setCurrentRow(0);
        ASSERT_TRUE(instructions->DeleteButton(0)->isEnabled());
        instructions->DeleteButton(0)->click();
    }
    // The rows of the panel's price summary, their cells joined.
    QStringList summaryTable() const
    {
        QStringList rows;
        QTableWidget *table = panel->PriceSummary();
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
            rows << cells.join(" | ");
        }
        return rows;
    }
    // The totals part of the run sheet, up to the approximate total.
    static QString runSheetTotals()
    {
        const QString sheet = GlobalMethods::CreateRunSheet();
        return sheet.left(sheet.indexOf(AppState::kApproximateTotal()));
    }
    // Waits until the designs are listed and no picture is being decoded.
    static bool settled(GreetingCardWindow *card)
    {
        return QTest::qWaitFor([card] { return !card->ListingTimer()->isActive() && !card->decoding(); }, 20000);
    }
    static void chooseDesign(GreetingCardWindow *card, int row)
    {
        card->ThumbnailList()->setCurrentRow(row);
        EXPECT_TRUE(settled(card));
    }
    // Adds the image through the window's Add Image button and waits until
    // the main window has listed it.
    bool addByButton(GreetingCardWindow *card, const QString &file)
    {
        chosen = file;
        card->AddImagesButton()->click();
        return QTest::qWaitFor([&] { return !card->addingImage(); }, 20000) && waitIdle(window);
    }
    bool marked(int row) const { return window->FileList()->item(row)->font().bold(); }
    // Drags the files onto the window and drops them there; whether the
    // window took the drag.
    static bool drop(GreetingCardWindow *card, const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &enter);
        QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }

    Main *window = nullptr;
    MainContainer *panel = nullptr;
};

TEST_F(CardWindow, TheWindowAsItOpens)
{
    listImages(2, 1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->size(), QSize(782, 649));
    EXPECT_EQ(card->minimumSize(), card->maximumSize());
    EXPECT_EQ(card->windowTitle(), "Tessary Photo Lab Greeting Card Designs");
    const struct {
        QWidget *control;
        QRect where;
        QString text;
    } controls[] = {
        {card->CardCanvas(), {122, 20, 640, 460}, {}},
        {card->ThumbnailList(), {20, 0, 90, 629}, {}},
        {card->CustomText(), {122, 519, 256, 110}, {}},
        {card->Label1(), {122, 492, 256, 20}, "Custom Text (Optional)"},
        {card->AcceptButton(), {630, 573, 80, 22}, "OK"},
        {card->DesignTitle(), {606, 483, 156, 34}, ""},
        {card->CancelButton(), {630, 607, 80, 22}, "Cancel"},
        {card->GroupBox1(), {398, 492, 196, 144}, "Image(s) Used"},
        {card->CardImageList(), {20, 27, 156, 76}, {}},
        {card->AddImagesButton(), {43, 115, 109, 20}, "Add Image"},
    };
    for (const auto &c : controls) {
        EXPECT_EQ(c.control->geometry(), c.where) << c.control->objectName().toStdString();
        QString text = c.text;
        if (auto *label = qobject_cast<QLabel *>(c.control))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(c.control))
            text = button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(c.control))
            text = box->title();
        EXPECT_EQ(text, c.text) << c.control->objectName().toStdString();
    }
    EXPECT_EQ(card->CardImageList()->parentWidget(), card->GroupBox1());
    EXPECT_FALSE(card->AcceptButton()->isEnabled());
    EXPECT_TRUE(card->AcceptButton()->isDefault());
    EXPECT_TRUE(card->CustomText()->tabChangesFocus());

    // The card is entered for the selected image as the window opens.
    EXPECT_EQ(card->enteredRecord(), kCard);
    EXPECT_EQ(lines()[1]->OrderForThisFile, kCard);
    EXPECT_FALSE(marked(1));
    EXPECT_EQ(card->OriginalList(), 1);
    EXPECT_EQ(card->OriginalCount(), 2);
    EXPECT_TRUE(panel->QuantityField()->text().isEmpty());
    EXPECT_FALSE(panel->AcceptButton(0)->isEnabled());
    EXPECT_TRUE(panel->clearbutton()->isEnabled());
    EXPECT_EQ(sortedSummary(), QStringList({"12:\tGreeting Cards\t5x7 Folded\t2.50\n"}));
    EXPECT_EQ(card->CardImageList()->count(), 1);
    EXPECT_EQ(card->CardImageList()->item(0)->text(), "1.jpg");

    // One row per cached design, each with its thumbnail fitted into its row.
    ASSERT_EQ(card->ThumbnailList()->count(), 3);
    EXPECT_EQ(card->designs(), LabModule::GreetingCardList());
    for (int row = 0; row < 3; ++row) {
        const QImage thumbnail = card->thumbnail(row);
        ASSERT_FALSE(thumbnail.isNull()) << row;
        EXPECT_LE(thumbnail.width(), 90);
        EXPECT_LE(thumbnail.height(), 80);
    }

    // The lab's seasonal background: black behind the design list and below
    // the picture, the picture from x 110 on.
    const QImage backdrop = card->backdrop();
    ASSERT_EQ(backdrop.size(), QSize(782, 649));
    const QImage background =
        GlobalMethods::DrawItOurselves(GreetingCardCache::BackgroundFolder() + "/Winter%20Stars.bg.jpg", 1, 1);
    ASSERT_EQ(background.size(), QSize(800, 560));
    EXPECT_EQ(backdrop.pixel(50, 300), qRgb(0, 0, 0));
    EXPECT_EQ(backdrop.pixel(400, 600), qRgb(0, 0, 0));
    EXPECT_EQ(backdrop.pixel(110 + 37, 41), background.pixel(37, 41));
    // The lab's winter night is dark: the texts on it are white.
    EXPECT_EQ(card->Label1()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // Asked again, the open window comes to the front: no second card.
    OrderEntryHooks::openGreetingCardWindow();
    EXPECT_EQ(GreetingCardWindow::openWindow(), card);
    EXPECT_EQ(lines()[1]->OrderForThisFile, kCard);
    EXPECT_TRUE(OrderEntryHooks::greetingCardWindowOpen());
}

// No card window without a card: a refused commit opens none.
// The greeting had no spell checking, where the special instructions had.
TEST_F(CardWindow, TheGreetingChecksItsSpelling)
{
    const QString english = SpellChecker::DictionaryFor(QLocale(QLocale::English, QLocale::UnitedStates),
                                                        SpellChecker::DictionaryFolders());
    ASSERT_FALSE(english.isEmpty()) << "no English dictionary: scripts/deps.sh installs hunspell-en-us";
    QTemporaryDir words;
    auto checker = std::make_unique<SpellChecker>(english, words.filePath("Personal Dictionary.txt"));
    QSignalSpy arrival(checker.get(), &SpellChecker::dictionaryArrived);
    ASSERT_TRUE(arrival.wait(60000)) << "the dictionary never arrived";
    SpellChecker::setInstanceForTesting(std::move(checker));
    const auto restore = qScopeGuard([] { SpellChecker::setInstanceForTesting(nullptr); });
    listImages(2, 1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    card->CustomText()->setFocus();
    QTest::keyClicks(card->CustomText(), "Happy Holidyas to you all");
    EXPECT_EQ(SpellCheck::MarkedWords(card->CustomText()), QStringList({"Holidyas"}));
    card->close();
}

TEST_F(CardWindow, NoWindowWithoutACardToEnter)
{
    listImages(1);
    window->setListIndex(-1);
    OrderEntryHooks::openGreetingCardWindow();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + LabModule::Texts::kNoImageSelected()}));
    EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty());
}

// The title shows, and OK orders, the design chosen: also when its preview
// is not in the cache.
TEST_F(CardWindow, TheDesignOrderedIsTheOneChosen)
{
    listImages(1);
    ASSERT_TRUE(QFile::remove(GreetingCardCache::PreviewFolder() + "/ThankYou.jpg"));
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->currentPicture().isNull());

    chooseDesign(card, 2);
    EXPECT_EQ(card->DesignTitle()->text(), "Winter  Pines");
    EXPECT_TRUE(card->AcceptButton()->isEnabled());
    // The 700 x 490 preview, fitted into the 640 x 460 canvas.
    EXPECT_EQ(card->currentPicture().size(), QSize(640, 448));

    chooseDesign(card, 0);
    EXPECT_EQ(card->DesignTitle()->text(), "Birthday  Balloons");
    EXPECT_FALSE(card->currentPicture().isNull());

    card->ThumbnailList()->clearSelection();
    EXPECT_FALSE(card->AcceptButton()->isEnabled());
    EXPECT_EQ(card->DesignTitle()->text(), "Birthday  Balloons");
    card->AcceptButton_Action();
    EXPECT_EQ(GreetingCardWindow::openWindow(), card);
    EXPECT_TRUE(lines()[0]->Details.isEmpty());

    chooseDesign(card, 1);
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + GreetingCardWindow::kNotYetCached()}));
    EXPECT_EQ(card->DesignTitle()->text(), "ThankYou");
    EXPECT_TRUE(card->currentPicture().isNull());
    ASSERT_TRUE(card->AcceptButton()->isEnabled());
    card->AcceptButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(lines()[0]->Details, "Use Design:  ThankYou\n");
}

TEST_F(CardWindow, AcceptingACardWithAGreeting)
{
    listImages(1);
    lines()[0]->Details = "Matte please";
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->CustomText()->toPlainText().isEmpty());
    card->CustomText()->setPlainText("Happy Holidays\nfrom the Byrons");
    chooseDesign(card, 2);
    QTest::keyClick(card->ThumbnailList(), Qt::Key_Return);
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);

    // The greeting is charged on the card's record: in the estimate and on
    // the run sheet, once.
    const OrderSummary &line = *lines()[0];
    EXPECT_EQ(line.OrderForThisFile, kTypesetCard);
    EXPECT_EQ(line.CustomTypesetting, "##### Custom Greeting #####\n\nHappy Holidays\nfrom the Byrons\n\n#####");
    EXPECT_EQ(line.Details, "Matte pleaseUse Design:  Winter  Pines\n");
    const QStringList charged({"12:\tGreeting Cards\t5x7 Folded\t2.50\n", "1:\tTypesetting\tCards\t15.00\n"});
    EXPECT_EQ(sortedSummary(), charged);
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_TRUE(summaryTable().contains("1:  Typesetting\nCards | 15.00 | 15.00")) << summaryTable().join("\n").toStdString();
    QString runSheet = GlobalMethods::CreateRunSheet();
    EXPECT_TRUE(runSheet.contains("\nMatte pleaseUse Design:  Winter  Pines\n\n" + line.CustomTypesetting + "\n"))
        << runSheet.toStdString();
    EXPECT_TRUE(runSheet.contains("1:  Typesetting Cards @ 15.00\n\t=15.00\n")) << runSheet.toStdString();
    EXPECT_TRUE(runSheet.contains("Approximate Total Sale:  45.00\n")) << runSheet.toStdString();
    EXPECT_EQ(runSheet.count(kTypesettingLine), 1);

    // Prints for the same image are prints: no typesetting of their own.
    orderPrints();
    EXPECT_EQ(line.OrderForThisFile, kTypesetCard + kPrints);
    EXPECT_EQ(GlobalMethods::CreateRunSheet().count(kTypesettingLine), 1);

    // A second card for the image shows the greeting again; the greeting is
    // charged already, and an emptied field keeps it.
    card = orderCard("10");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->CustomText()->toPlainText(), "Happy Holidays\nfrom the Byrons");
    EXPECT_FALSE(card->enteredRecord().contains(kTypesettingLine));
    card->CustomText()->clear();
    chooseDesign(card, 0);
    card->AcceptButton()->click();
    EXPECT_EQ(line.CustomTypesetting, "##### Custom Greeting #####\n\nHappy Holidays\nfrom the Byrons\n\n#####");
    EXPECT_EQ(line.Details, "Matte pleaseUse Design:  Winter  Pines\nUse Design:  Birthday  Balloons\n");
    EXPECT_EQ(line.OrderForThisFile.count(kTypesettingLine), 1);
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tTypesetting\tCards\t15.00\n", "22:\tGreeting Cards\t5x7 Folded\t2.50\n",
                                            "2:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

// A card without a greeting is not charged for one; a greeting typed into
// a later card for the image charges that card.
TEST_F(CardWindow, OnlyACardWithAGreetingIsChargedForTypesetting)
{
    listImages(1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    chooseDesign(card, 0);
    card->AcceptButton()->click();
    EXPECT_EQ(lines()[0]->OrderForThisFile, kCard);
    EXPECT_EQ(sortedSummary(), QStringList({"12:\tGreeting Cards\t5x7 Folded\t2.50\n"}));

    card = orderCard("12");
    ASSERT_NE(card, nullptr);
    card->CustomText()->setPlainText("Cheers");
    chooseDesign(card, 1);
    card->AcceptButton()->click();
    EXPECT_EQ(lines()[0]->OrderForThisFile, kCard + kTypesetCard);
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tTypesetting\tCards\t15.00\n", "24:\tGreeting Cards\t5x7 Folded\t2.50\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

// The card taken out of the order again (deleted in the special-
// instructions window) takes its typesetting charge with it; the prints
// ordered for the image stay as they were.
TEST_F(CardWindow, WithdrawingTheCardTakesItsChargeOut)
{
    SpecialInstructions::RegisterHooks();
    listImages(1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    card->CustomText()->setPlainText("Season's greetings");
    chooseDesign(card, 2);
    card->AcceptButton()->click();
    orderPrints();
    ASSERT_EQ(lines()[0]->OrderForThisFile, kTypesetCard + kPrints);

    SpecialInstructions *instructions = SpecialInstructions::instance();
    ASSERT_NO_FATAL_FAILURE(withdrawTheCard(instructions));

    EXPECT_EQ(lines()[0]->OrderForThisFile, kPrints);
    EXPECT_EQ(sortedSummary(), QStringList({"2:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_FALSE(GlobalMethods::CreateRunSheet().contains(kTypesettingLine));
    EXPECT_FALSE(runSheetTotals().contains("Typesetting"));
    instructions->close();
}

// A card deleted in the special-instructions window takes everything it
// brought: its lines in the image's instructions, the image added for it,
// its greeting. An image of the order added to the card is that image, not
// a second copy, and stays with its own order. What goes to the lab (the
// run sheet of the order form and the mail, the images of the order
// folder) holds nothing of the card.
TEST_F(CardWindow, AWithdrawnCardTakesEverythingItBrought)
{
    SpecialInstructions::RegisterHooks();
    listImages(2);
    lines()[1]->OrderForThisFile = kPrints;
    summaryFromScratch();
    window->setListIndex(0);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    card->CustomText()->setPlainText("Happy birthday");
    chooseDesign(card, 2);
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));
    // The second image of the order, added again: named, not listed anew.
    card->AddTheImage(lines()[1]->filePath());
    EXPECT_FALSE(card->addingImage());
    ASSERT_EQ(card->CardImageList()->count(), 3);
    EXPECT_EQ(card->CardImageList()->item(2)->text(), "1.jpg");
    EXPECT_EQ(rows(window), QStringList({"0.jpg", "1.jpg", "x.jpg"}));
    window->setListIndex(0);
    card->AcceptButton()->click();
    ASSERT_TRUE(lines()[0]->Details.contains("Additional Files:\nx.jpg\n1.jpg\nUse Design:  ")) << lines()[0]->Details.toStdString();
    EXPECT_EQ(lines()[1]->OrderForThisFile, kPrints);
    orderPrints();

    SpecialInstructions *instructions = SpecialInstructions::instance();
    ASSERT_NO_FATAL_FAILURE(withdrawTheCard(instructions));

    EXPECT_EQ(lines()[0]->OrderForThisFile, kPrints);
    EXPECT_EQ(lines()[0]->Details, QString());
    EXPECT_TRUE(lines()[0]->CustomTypesetting.isEmpty());
    EXPECT_EQ(rows(window), QStringList({"0.jpg", "1.jpg"}));
    EXPECT_EQ(lines()[1]->OrderForThisFile, kPrints);
    const QString runSheet = GlobalMethods::CreateRunSheet();
    for (const char *leftover : {"Additional", "Use Design", "x.jpg", "Happy birthday", "Greeting"})
        EXPECT_FALSE(runSheet.contains(leftover)) << leftover << " in " << runSheet.toStdString();
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    instructions->close();
}

// "Clear Orders for This Image" withdraws the image's cards as Delete does:
// each card goes whole, the images added for it too, and nothing of it
// reaches the lab.
TEST_F(CardWindow, ClearingTheImagesOrdersTakesAllOfItsCards)
{
    listImages(2);
    lines()[1]->OrderForThisFile = kPrints;
    summaryFromScratch();
    window->setListIndex(0);
    for (const char *added : {"extra/x.jpg", "extra/y.jpg"}) {
        GreetingCardWindow *card = orderCard();
        ASSERT_NE(card, nullptr);
        chooseDesign(card, 2);
        ASSERT_TRUE(addByButton(card, jpeg(added)));
        window->setListIndex(0);
        card->AcceptButton()->click();
    }
    ASSERT_EQ(rows(window), QStringList({"0.jpg", "1.jpg", "x.jpg", "y.jpg"}));

    window->setListIndex(0);
    ASSERT_TRUE(panel->clearbutton()->isEnabled());
    panel->clearbutton()->click();

    EXPECT_EQ(rows(window), QStringList({"0.jpg", "1.jpg"}));
    EXPECT_EQ(lines()[0]->OrderForThisFile, QString());
    EXPECT_EQ(lines()[0]->Details, QString());
    EXPECT_EQ(lines()[1]->OrderForThisFile, kPrints);
    const QString runSheet = GlobalMethods::CreateRunSheet();
    for (const char *leftover : {"Additional", "Use Design", "x.jpg", "y.jpg", "Greeting"})
        EXPECT_FALSE(runSheet.contains(leftover)) << leftover << " in " << runSheet.toStdString();
    EXPECT_EQ(sortedSummary(), QStringList({"2:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_TRUE(aligned(window));
}

// An image added with an order for all images in place brings the main
// window's question to the front, over the main window (as a window manager
// raises the main window when its question closes): once the image is
// listed, the card window is in front again, where the customer goes on.
TEST_F(CardWindow, TheCardWindowIsInFrontAgainAfterAddImage)
{
    listImages(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(card));
    AppState::instance()->GlobalOrder = kPrints;
    GlobalMethods::QuestionGlobals = true;
    int asked = 0;
    MainHooks::askGlobalOrderAddition = [&asked](QWidget *parent) {
        ++asked;
        parent->window()->activateWindow();
    };
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QTest::qWaitFor([card] { return QApplication::activeWindow() == card; }, 5000))
        << "in front: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
}

// Images added by button or by drop join the card and the order; OK gives
// each the additional-image record, and the order is priced from its lines.
TEST_F(CardWindow, AddedImagesJoinTheCardAndTheOrder)
{
    listImages(2);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    chooseDesign(card, 2);

    chosen = jpeg("extra/x.jpg");
    card->AddImagesButton()->click();
    EXPECT_TRUE(card->addingImage());
    EXPECT_FALSE(card->AcceptButton()->isEnabled());
    // The main window is busy with the first: a second is refused, and said so.
    card->AddTheImage(jpeg("extra/y.jpg"));
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + GreetingCardWindow::kMainWindowBusy()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->addingImage(); }, 20000));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_TRUE(card->AcceptButton()->isEnabled());

    // Dropped files: the first image of the drop; other files are refused.
    EXPECT_TRUE(drop(card, {path("extra/y.jpg"), jpeg("extra/z.jpg")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->addingImage(); }, 20000));
    ASSERT_TRUE(waitIdle(window));
    ASSERT_TRUE(testsupport::writeFile(path("extra/notes.txt"), "x"));
    EXPECT_FALSE(drop(card, {path("extra/notes.txt")}));

    EXPECT_EQ(rows(window), QStringList({"0.jpg", "1.jpg", "x.jpg", "y.jpg"}));
    ASSERT_EQ(card->CardImageList()->count(), 3);
    EXPECT_EQ(card->CardImageList()->item(1)->text(), "x.jpg");
    EXPECT_EQ(card->CardImageList()->item(2)->text(), "y.jpg");
    ASSERT_EQ(card->addedLines().size(), 2);
    EXPECT_TRUE(marked(2));

    window->setListIndex(3);
    card->AcceptButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(window->ListIndex(), 0);
    EXPECT_EQ(lines()[0]->OrderForThisFile, kCard);
    EXPECT_EQ(lines()[0]->Details, "\nAdditional Files:\nx.jpg\ny.jpg\nUse Design:  Winter  Pines\n");
    for (int row : {2, 3}) {
        EXPECT_EQ(lines()[row]->OrderForThisFile, "Quantity:  1\nAdditional Image for Card\n---\n");
        EXPECT_FALSE(marked(row));
    }
    EXPECT_TRUE(marked(1));
    EXPECT_EQ(panel->ThumbsUp()->text(), "Not ready to upload.  Some files (in red) do not yet have orders.");
    // The added images are part of the card: no summary row, no quote.
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_EQ(sortedSummary(), QStringList({"12:\tGreeting Cards\t5x7 Folded\t2.50\n"}));
    EXPECT_EQ(summaryTable(), QStringList({"12:  Greeting Cards\n5x7 Folded | 2.50 | 30.00", " | Total: | 30.00"}))
        << summaryTable().join("\n").toStdString();
    EXPECT_FALSE(runSheetTotals().contains("Additional Image for Card")) << runSheetTotals().toStdString();
    EXPECT_TRUE(aligned(window));

    // Removing an added image leaves the totals as pricing the order gives,
    // and the card names it no more.
    window->setListIndex(3);
    window->RemoveFileFromOrder();
    EXPECT_EQ(sortedSummary(), QStringList({"12:\tGreeting Cards\t5x7 Folded\t2.50\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_EQ(lines()[0]->Details, "\nAdditional Files:\nx.jpg\nUse Design:  Winter  Pines\n");
    window->RemoveOrderLines({lines()[2].get()});
    EXPECT_EQ(lines()[0]->Details, "Use Design:  Winter  Pines\n");
    EXPECT_FALSE(GlobalMethods::CreateRunSheet().contains("x.jpg"));
}

// Two cameras' pictures of one name: the image added for the card is
// uploaded under a prefixed name, and the card names it so, in its window,
// in its text, and after every later rename; withdrawn, the card takes that
// image out, never the other one of its first name.
TEST_F(CardWindow, ACardNamesItsImagesAsTheyAreUploaded)
{
    listImages(2, 1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    chooseDesign(card, 2);
    ASSERT_TRUE(addByButton(card, jpeg("camera two/0.jpg")));
    ASSERT_EQ(rows(window), QStringList({"1-0.jpg", "1.jpg", "2-0.jpg"}));
    ASSERT_EQ(card->CardImageList()->count(), 2);
    EXPECT_EQ(card->CardImageList()->item(1)->text(), "2-0.jpg");
    window->setListIndex(1);
    card->AcceptButton()->click();
    ASSERT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(lines()[1]->Details, "\nAdditional Files:\n2-0.jpg\nUse Design:  Winter  Pines\n");
    EXPECT_EQ(lines()[2]->filePath(), path("camera two/0.jpg"));

    // A third picture under the card's image's new name renames it again.
    ASSERT_TRUE(listAndWait(window, jpeg("camera three/2-0.jpg")));
    ASSERT_EQ(rows(window), QStringList({"1-0.jpg", "1.jpg", "3-2-0.jpg", "4-2-0.jpg"}));
    EXPECT_EQ(lines()[1]->Details, "\nAdditional Files:\n3-2-0.jpg\nUse Design:  Winter  Pines\n");
    EXPECT_TRUE(GlobalMethods::CreateRunSheet().contains("3-2-0.jpg"));

    GreetingCardWindow::WithdrawCard(lines()[1], 0);
    EXPECT_EQ(rows(window), QStringList({"1-0.jpg", "1.jpg", "4-2-0.jpg"}));
    EXPECT_EQ(lines()[1]->Details, QString());
    EXPECT_EQ(lines()[2]->filePath(), path("camera three/2-0.jpg"));
    EXPECT_TRUE(aligned(window));
}

// A saved order's card joins an order that holds a picture of its image's
// name: the image is renamed as it joins, the card names it so, and
// withdrawing the card takes out the image it was for, never the other.
TEST_F(CardWindow, AnImportedCardFollowsItsImagesRename)
{
    listImages(1);
    const QString file = savedOrder(
        "card.vedErera", SavedOrderHeader{},
        {{jpeg("saved/card.jpg"), "card.jpg", kCard, "\nAdditional Files:\n0.jpg\nUse Design:  Winter  Pines\n"},
         {jpeg("saved/0.jpg"), "0.jpg", GreetingCardModel::AddedImageRecord(), QString()}});
    window->importTheOrder(file);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(rows(window), QStringList({"1-0.jpg", "card.jpg", "2-0.jpg"}));
    EXPECT_TRUE(lines()[1]->Details.startsWith("\nAdditional Files:\n2-0.jpg\nUse Design:  Winter  Pines\n"))
        << lines()[1]->Details.toStdString();

    GreetingCardWindow::WithdrawCard(lines()[1], 0);
    EXPECT_EQ(rows(window), QStringList({"1-0.jpg", "card.jpg"}));
    EXPECT_EQ(lines()[0]->filePath(), path("f/0.jpg"));
    EXPECT_TRUE(aligned(window));
}

// An added image removed from the order while the card window is open
// leaves the window's list, and OK names only the images still in the
// order.
TEST_F(CardWindow, AnAddedImageRemovedBeforeOKIsNotNamedByTheCard)
{
    listImages(1);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    chooseDesign(card, 2);
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));
    ASSERT_TRUE(addByButton(card, jpeg("extra/y.jpg")));
    ASSERT_EQ(rows(window), QStringList({"0.jpg", "x.jpg", "y.jpg"}));
    ASSERT_EQ(card->CardImageList()->count(), 3);

    window->RemoveOrderLines({lines()[1].get()});
    ASSERT_EQ(card->CardImageList()->count(), 2);
    EXPECT_EQ(card->CardImageList()->item(1)->text(), "y.jpg");
    card->AcceptButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(lines()[0]->Details, "\nAdditional Files:\ny.jpg\nUse Design:  Winter  Pines\n");
}

// Closing without OK takes back exactly the card's record and the images
// the window added, wherever the main window has moved them meanwhile;
// everything else the customer did stays.
TEST_F(CardWindow, WithdrawingTakesBackExactlyWhatTheCardAdded)
{
    listImages(3, 1);
    lines()[1]->OrderForThisFile = kPrints;
    lines()[1]->Details = "Matte please\n";
    summaryFromScratch();
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));

    // Meanwhile, in the main window: an image of its own added, the first
    // image removed, another order for the card's image.
    ASSERT_TRUE(listAndWait(window, jpeg("more/m.jpg")));
    window->setListIndex(0);
    window->RemoveFileFromOrder();
    EXPECT_EQ(rows(window), QStringList({"1.jpg", "2.jpg", "x.jpg", "m.jpg"}));
    EXPECT_EQ(card->OriginalList(), 0);
    window->setListIndex(0);
    lines()[0]->OrderForThisFile += kPrints;
    summaryFromScratch();

    window->setListIndex(1);
    card->CancelButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(rows(window), QStringList({"1.jpg", "2.jpg", "m.jpg"}));
    EXPECT_EQ(lines()[0]->OrderForThisFile, kPrints + kPrints);
    EXPECT_EQ(lines()[0]->Details, "Matte please\n");
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    EXPECT_EQ(window->ListIndex(), 1);
    EXPECT_EQ(window->ListText()->toPlainText(), Main::kNothing());
    EXPECT_EQ(sortedSummary(), QStringList({"4:\tPrints\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_EQ(window->NumberOfImages()->text(), "3");
    EXPECT_TRUE(aligned(window));
}

// A card whose image has left the order meanwhile is not ordered: OK says
// so and takes the card's added images back out.
TEST_F(CardWindow, ACardWhoseImageLeftTheOrderIsNotOrdered)
{
    listImages(2);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));
    window->setListIndex(0);
    window->RemoveFileFromOrder();
    EXPECT_EQ(card->OriginalList(), -1);
    chooseDesign(card, 0);
    Notifications::instance()->clearHistory();
    card->AcceptButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + GreetingCardWindow::kCardImageGone()}));
    EXPECT_EQ(rows(window), QStringList({"1.jpg"}));
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    EXPECT_TRUE(aligned(window));
}

// Cancel, Escape, the close box and the chooser's new card category all
// withdraw the card.
TEST_F(CardWindow, EveryCloseWithoutOKWithdrawsTheCard)
{
    listImages(1);
    const struct {
        const char *how;
        std::function<void(GreetingCardWindow *)> close;
    } ways[] = {
        {"Cancel", [](GreetingCardWindow *card) { card->CancelButton()->click(); }},
        {"Escape", [](GreetingCardWindow *card) { QTest::keyClick(card->CustomText(), Qt::Key_Escape); }},
        {"close box", [](GreetingCardWindow *card) { card->close(); }},
        {"card category",
         [this](GreetingCardWindow *) {
             PopUpContainer *chooser = panel->PopUpContainer1();
             chooser->QuantityField()->setText("15");
             chooser->CategoryMenu()->setCurrentIndex(chooser->CategoryMenu()->findText("Greeting Cards"));
         }},
    };
    for (const auto &way : ways) {
        QPointer<GreetingCardWindow> card = orderCard();
        ASSERT_FALSE(card.isNull()) << way.how;
        chooseDesign(card, 0);
        way.close(card);
        EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr) << way.how;
        EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty()) << way.how;
        EXPECT_TRUE(lines()[0]->Details.isEmpty()) << way.how;
        EXPECT_TRUE(marked(0)) << way.how;
        EXPECT_TRUE(CalculateOrder::Summary().isEmpty()) << way.how;
        EXPECT_EQ(panel->PriceSummary()->rowCount(), 0) << way.how;
        EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 5000)) << way.how;
    }
}

// A window closed while the main window still lists its added image
// removes the image once it has arrived.
TEST_F(CardWindow, AnImageStillBeingListedIsRemovedOnArrival)
{
    listImages(1);
    QPointer<GreetingCardWindow> card = orderCard();
    ASSERT_FALSE(card.isNull());
    chosen = jpeg("extra/x.jpg");
    card->AddImagesButton()->click();
    ASSERT_TRUE(card->addingImage());
    card->CancelButton()->click();
    EXPECT_EQ(GreetingCardWindow::openWindow(), nullptr);
    EXPECT_TRUE(lines()[0]->OrderForThisFile.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 20000));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"0.jpg"}));
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    EXPECT_TRUE(aligned(window));
}

// A damaged background or preview leaves its place empty; the window
// opens, and the card is entered, all the same.
TEST_F(CardWindow, DamagedPicturesNeverStopTheWindow)
{
    listImages(1);
    const QString background = GreetingCardCache::BackgroundFolder() + "/Winter%20Stars.bg.jpg";
    ASSERT_TRUE(testsupport::writeFile(background, "not a picture"));
    ASSERT_TRUE(testsupport::writeFile(GreetingCardCache::PreviewFolder() + "/Birthday%20Balloons.png", "\x89PNG broken"));
    ASSERT_TRUE(testsupport::writeFile(GreetingCardCache::ThumbnailFolder() + "/ThankYou.jpg", ""));
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(lines()[0]->OrderForThisFile, kCard);
    EXPECT_TRUE(card->backdrop().isNull());
    EXPECT_TRUE(card->thumbnail(1).isNull());
    EXPECT_FALSE(card->thumbnail(0).isNull());
    chooseDesign(card, 0);
    EXPECT_TRUE(card->currentPicture().isNull());
    EXPECT_EQ(notices(), QStringList({GlobalMethods::kGrowlError() + ": " + GreetingCardWindow::kNotYetCached()}));
    card->close();

    // No background at all: no backdrop either.
    ASSERT_TRUE(QFile::remove(background));
    card = orderCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->backdrop().isNull());
}

// A picture of the window in use, for looking at the layout under a real
// display (xvfb-run).
TEST_F(CardWindow, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_CARD_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_CARD_SCREENSHOT not set";
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    listImages(2);
    GreetingCardWindow *card = orderCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    ASSERT_TRUE(addByButton(card, jpeg("extra/x.jpg")));
    card->CustomText()->setPlainText("Happy Holidays from all of us");
    chooseDesign(card, 2);
    QTest::qWait(300);
    EXPECT_TRUE(card->grab().save(file));
}

} // namespace
