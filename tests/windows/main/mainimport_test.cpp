// Importing a saved order into the main window: replace and merge, the
// totals, the ship-to address, upload names, files that are gone, and
// failures that must leave the order as it was.
#include "mainfixture.h"

#include "order/savedorderreader.h"

#include "app/buttons.h"
#include "app/core/notificationtexts.h"
#include "app/orderentrycontrols.h"
#include "app/menubars.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/listtimer.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/thumbnailholder.h"
#include "windows/orderentry/globalorderadditionchecker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <stdexcept>

#include <sys/stat.h>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

class MainImport : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
    }
    void TearDown() override
    {
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
    }

    // The panel's menus get rows as a price list would give them.
    static void fillMenus(Main *window)
    {
        window->MainContainer1()->ShipMenu()->addItems({"Pick-up", "Mail", "Courier"});
        window->MainContainer1()->AddressMenu()->addItems({"To me", "To this address"});
    }

    SavedOrderHeader header() const
    {
        SavedOrderHeader h;
        h.purchaseOrder = QStringLiteral("PO-77");
        h.deliveryMethod = QStringLiteral("3");
        h.shipOption = QStringLiteral("2");
        h.dropShipAddress = QStringLiteral("Name:  Ada Byron\nCity:  Portmoor\n");
        h.orderAllFiles = canvas(1);
        h.instructionsAllFiles = QStringLiteral("Matte for all.");
        h.target = QStringLiteral("Old-folder");
        return h;
    }
};

TEST_F(MainImport, IntoAnEmptyOrderTheFileBecomesTheOrderHeaderIncluded)
{
    Main *window = Main::instance();
    fillMenus(window);
    const QString file =
        savedOrder("one.vedErera", header(),
                   {{jpeg("a.jpg"), "a.jpg", prints(2), "Crop tight."},
                    {jpeg("sub/a.jpg"), "A.jpg", QString(), QString()},
                    {jpeg("c.jpg"), "ba:d*name?.jpg", prints(1, "5x7"), QString()}});
    window->importTheOrder(file);
    EXPECT_FALSE(window->Importing);
    ASSERT_TRUE(waitIdle(window));

    // Names as the listing makes them: cleaned, unique ignoring case.
    EXPECT_EQ(rows(window), QStringList({"a.jpg", "1-A.jpg", "badname.jpg"}));
    EXPECT_TRUE(aligned(window));
    EXPECT_EQ(window->NumberOfImages()->text(), "3");
    EXPECT_EQ(window->ListIndex(), 2);

    // The header.
    QAbstractButton *poCheck = window->MainContainer1()->POCheck();
    QLineEdit *poField = window->MainContainer1()->POfield();
    EXPECT_EQ(state->PurchaseOrder, "PO-77");
    EXPECT_TRUE(poCheck->isChecked());
    EXPECT_FALSE(poField->isHidden());
    EXPECT_EQ(poField->text(), "PO-77");
    EXPECT_EQ(window->MainContainer1()->ShipMenu()->currentIndex(), 3);
    EXPECT_EQ(window->MainContainer1()->AddressMenu()->currentIndex(), 2);
    EXPECT_EQ(GlobalMethods::OrderFormShipIndex, "3");
    EXPECT_EQ(GlobalMethods::OrderFormAddressIndex, "2");
    // The menus' changes during the import kept the file's address.
    EXPECT_EQ(GlobalMethods::dropShipAddress, header().dropShipAddress);
    EXPECT_EQ(state->GlobalOrder, canvas(1));
    EXPECT_EQ(state->GlobalInstructions, "Matte for all.");
    EXPECT_EQ(lines()[0]->Details, "Crop tight.");

    // Totals: each own order once, the order for all images once per image.
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tPhoto Print\t5x7\t1.25\n", "2:\tPhoto Print\t4x6\t0.35\n",
                                            "3:\tCanvas\t11x14\t69.00\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());

    // After Remove All a file without a PO leaves the PO box off and the
    // field hidden and empty; every image gets its row again.
    window->EraseChosenFiles();
    SavedOrderHeader noPo = header();
    noPo.purchaseOrder.clear();
    window->importTheOrder(savedOrder("two.vedErera", noPo, {{path("a.jpg"), "a.jpg", prints(1), QString()}}));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg"}));
    EXPECT_FALSE(poCheck->isChecked());
    EXPECT_TRUE(poField->isHidden());
    EXPECT_TRUE(poField->text().isEmpty());
    EXPECT_TRUE(state->PurchaseOrder.isEmpty());
}

// The saved destination "ship-to address" is a choice of row 2 like the
// customer's: it opens the ship-to dialog, which shows the file's address.
TEST_F(MainImport, TheSavedShipToDestinationOpensTheShipToDialogWithTheFilesAddress)
{
    Main *window = Main::instance();
    fillMenus(window);
    QStringList dialogs; // the address each dialog opened with
    OrderEntryHooks::showDropShipWindow = [&dialogs] { dialogs.append(GlobalMethods::dropShipAddress); };
    window->importTheOrder(savedOrder("one.vedErera", header(), {{jpeg("a.jpg"), "a.jpg", prints(2), QString()}}));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window->MainContainer1()->AddressMenu()->currentIndex(), 2);
    EXPECT_EQ(dialogs, QStringList({header().dropShipAddress}));
    EXPECT_EQ(GlobalMethods::dropShipAddress, header().dropShipAddress);

    // And every later choice of row 2 asks again.
    window->MainContainer1()->AddressMenu()->setCurrentIndex(1);
    window->MainContainer1()->AddressMenu()->setCurrentIndex(2);
    EXPECT_EQ(dialogs.size(), 2);

    // A second import of the same destination into an empty order asks too.
    window->EraseChosenFiles();
    window->MainContainer1()->ShipMenu()->setCurrentIndex(1);
    window->importTheOrder(savedOrder("two.vedErera", header(), {{path("a.jpg"), "a.jpg", prints(1), QString()}}));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(dialogs.size(), 3);
    EXPECT_EQ(dialogs.value(2), header().dropShipAddress);
}

// Merge: the file's images are appended, carrying the file's order-wide
// services; the current header, ship-to address included, stays.
TEST_F(MainImport, MergeAddsTheImagesAndKeepsTheCurrentHeader)
{
    jpeg("f/x.jpg");
    jpeg("f/y.jpg");
    Main *window = Main::instance();
    fillMenus(window);
    state->GlobalOrder = prints(1); // for all images, priced per listed image
    ASSERT_TRUE(listAndWait(window, path("f")));
    window->MainContainer1()->ShipMenu()->setCurrentIndex(1);
    window->MainContainer1()->POCheck()->setChecked(true);
    window->MainContainer1()->POfield()->setText("Mine");
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Current\n");
    // The first row as it stands: a rebuilt list lets go of it.
    const QPersistentModelIndex before = window->FileList()->model()->index(0, 0);
    additionQuestions = 0; // answered "Yes": nothing changes

    const QString file = savedOrder("more.vedErera", header(),
                                    {{jpeg("g/x.jpg"), "X.jpg", prints(2, "5x7"), "Own."},
                                     {jpeg("g/z.jpg"), "z.jpg", QString(), QString()}});
    window->importTheOrder(file);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(additionQuestions, 1);

    // The clashing name renamed both and rebuilt the list.
    EXPECT_EQ(rows(window), QStringList({"1-x.jpg", "y.jpg", "2-X.jpg", "z.jpg"}));
    EXPECT_FALSE(before.isValid());
    EXPECT_TRUE(aligned(window));
    EXPECT_EQ(lines()[2]->OrderForThisFile, prints(2, "5x7") + canvas(1));
    EXPECT_EQ(lines()[2]->Details, "Own.\nMatte for all.");
    EXPECT_EQ(lines()[3]->OrderForThisFile, canvas(1));
    EXPECT_EQ(lines()[3]->Details, "\nMatte for all.");

    // The current header is untouched.
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n");
    EXPECT_EQ(state->PurchaseOrder, "Mine");
    EXPECT_EQ(window->MainContainer1()->ShipMenu()->currentIndex(), 1);
    EXPECT_EQ(state->GlobalOrder, prints(1));
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());

    // The total counts the order for all images for the added images too.
    const QStringList imported = sortedSummary();
    EXPECT_EQ(imported, QStringList({"2:\tCanvas\t11x14\t69.00\n", "2:\tPhoto Print\t5x7\t1.25\n",
                                     "4:\tPhoto Print\t4x6\t0.35\n"}));
    EXPECT_EQ(imported, summaryFromScratch());

    // Removing an added image takes out what it brought, no more.
    window->setListIndex(2);
    window->RemoveFileFromOrder();
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tCanvas\t11x14\t69.00\n", "3:\tPhoto Print\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_TRUE(aligned(window));
}

TEST_F(MainImport, MergeAnsweredNoFoldsTheOrderForAllImagesIntoTheImagesThere)
{
    jpeg("x.jpg");
    Main *window = Main::instance();
    state->GlobalOrder = prints(1);
    state->GlobalInstructions = QStringLiteral("Gloss.");
    ASSERT_TRUE(listAndWait(window, path("x.jpg")));
    additionQuestions = 0;
    MainHooks::askGlobalOrderAddition = [this](QWidget *) {
        ++additionQuestions;
        GlobalOrderAdditionChecker::FoldIntoExistingImages();
    };
    SavedOrderHeader h = header();
    window->importTheOrder(savedOrder("o.vedErera", h, {{jpeg("y.jpg"), "y.jpg", prints(3), QString()}}));
    ASSERT_TRUE(waitIdle(window));

    EXPECT_EQ(additionQuestions, 1);
    EXPECT_EQ(lines()[0]->OrderForThisFile, prints(1));
    EXPECT_EQ(lines()[0]->Details, "Gloss.");
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_EQ(lines()[1]->OrderForThisFile, prints(3) + canvas(1));
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tCanvas\t11x14\t69.00\n", "4:\tPhoto Print\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

TEST_F(MainImport, ASavedOrderWithoutImagesRestoresTheHeaderOrAddsNothing)
{
    Main *window = Main::instance();
    fillMenus(window);
    const QString empty = savedOrder("empty.vedErera", header(), {});
    window->importTheOrder(empty);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_EQ(state->PurchaseOrder, "PO-77");
    EXPECT_EQ(state->GlobalOrder, canvas(1));
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());

    ASSERT_TRUE(listAndWait(window, jpeg("x.jpg")));
    const QStringList before = sortedSummary();
    window->importTheOrder(empty);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"x.jpg"}));
    EXPECT_EQ(sortedSummary(), before);
}

// A saved order whose images have gone: each such row says so, is charged
// nothing while it cannot be sent, and selecting it shows that image's own
// details, not the previous image's.
TEST_F(MainImport, ARowWhoseFileIsGoneIsMarkedAndShowsItsOwnDetails)
{
    Main *window = Main::instance();
    SavedOrderHeader header;
    header.orderAllFiles = canvas(1);
    window->importTheOrder(savedOrder("o.vedErera", header,
                                      {{jpeg("here.jpg"), "here.jpg", prints(1), QString()},
                                       {path("gone/lost.jpg"), "lost.jpg", prints(2, "5x7"), QString()}}));
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(rows(window), QStringList({"here.jpg", "lost.jpg"}));
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tCanvas\t11x14\t69.00\n", "1:\tPhoto Print\t4x6\t0.35\n"}));
    const FileListRow lost = window->FileList()->item(1);
    EXPECT_TRUE(lost->font().italic());
    EXPECT_FALSE(lost->icon().isNull());
    EXPECT_TRUE(lost->toolTip().startsWith(GlobalMethods::RowCannotBeSent("lost.jpg", GlobalMethods::SendableTexts::kIsNotFound()))) << lost->toolTip().toStdString();
    EXPECT_FALSE(window->FileList()->item(0)->font().italic());
    EXPECT_TRUE(window->FileList()->item(0)->toolTip().isEmpty());

    ASSERT_TRUE(choose(window, 0));
    EXPECT_TRUE(window->PathWindow()->text().startsWith("here.jpg\n"));
    ASSERT_TRUE(choose(window, 1));
    EXPECT_EQ(window->PathWindow()->text(), "lost.jpg\n" + QDir::toNativeSeparators(path("gone")) + '\n'
                                                + GlobalMethods::RowCannotBeSent("lost.jpg", GlobalMethods::SendableTexts::kIsNotFound()));
    EXPECT_EQ(window->ListText()->toPlainText(), prints(2, "5x7") + canvas(1));
    EXPECT_TRUE(window->MainContainer1()->clearbutton()->isEnabled());

    // A listed file that disappears afterwards reads the same.
    QFile::remove(path("here.jpg"));
    ASSERT_TRUE(choose(window, 0));
    EXPECT_TRUE(window->PathWindow()->text().startsWith("here.jpg\n"));
    EXPECT_TRUE(window->PathWindow()->text().endsWith(
        GlobalMethods::RowCannotBeSent("here.jpg", GlobalMethods::SendableTexts::kIsNotFound())));
    EXPECT_EQ(window->ListText()->toPlainText(), prints(1) + canvas(1));
    EXPECT_TRUE(sortedSummary().isEmpty()) << sortedSummary().join("").toStdString();
    // Found again, it is charged again.
    jpeg("gone/lost.jpg");
    ASSERT_TRUE(choose(window, 1));
    EXPECT_EQ(sortedSummary(), QStringList({"1:\tCanvas\t11x14\t69.00\n", "2:\tPhoto Print\t5x7\t1.25\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

// Filling the list reads no file on the window's thread: each row is marked
// as its line's readability is known (listed: readable; imported: as the
// reader found it), also when the whole list is built afresh; the row shown
// is looked at anew.
TEST_F(MainImport, RowsAreMarkedFromWhatIsKnownAndTheRowShownIsLookedAtAfresh)
{
    Main *window = Main::instance();
    window->importTheOrder(savedOrder("o.vedErera", SavedOrderHeader{},
                                      {{jpeg("one/here.jpg"), "here.jpg", prints(1), QString()},
                                       {path("gone/lost.jpg"), "lost.jpg", prints(1), QString()}}));
    ASSERT_TRUE(waitIdle(window));
    ASSERT_TRUE(window->FileList()->item(1)->font().italic());
    QFile::remove(path("one/here.jpg"));

    // The clashing name renames the imported line: the list is built afresh.
    ASSERT_TRUE(listAndWait(window, jpeg("two/here.jpg")));
    ASSERT_EQ(rows(window), QStringList({"1-here.jpg", "lost.jpg", "2-here.jpg"}));
    EXPECT_FALSE(window->FileList()->item(0)->font().italic()); // not looked at
    EXPECT_TRUE(window->FileList()->item(1)->font().italic());
    EXPECT_FALSE(window->FileList()->item(2)->font().italic());
    EXPECT_TRUE(window->LineReadable(0));
    EXPECT_FALSE(window->LineReadable(1));

    ASSERT_TRUE(choose(window, 0));
    EXPECT_TRUE(window->PathWindow()->text().endsWith(
        GlobalMethods::RowCannotBeSent("1-here.jpg", GlobalMethods::SendableTexts::kIsNotFound())));
    EXPECT_TRUE(window->FileList()->item(0)->font().italic());
    EXPECT_FALSE(window->FileList()->item(0)->icon().isNull());
    EXPECT_FALSE(window->LineReadable(0));

    // A file that comes back is shown as readable again.
    jpeg("one/here.jpg");
    ASSERT_TRUE(choose(window, 1));
    ASSERT_TRUE(choose(window, 0));
    EXPECT_FALSE(window->FileList()->item(0)->font().italic());
    EXPECT_TRUE(window->FileList()->item(0)->toolTip().isEmpty());
}

// A saved order naming a FIFO with an image's extension held a renderer
// thread in open() for ever: the window stayed busy, and images could be
// neither added nor removed. The saved order itself as a FIFO did the same
// to the reader.
TEST_F(MainImport, AFifoNamedAsAnImageOrAsTheOrderNeverHoldsTheWindow)
{
    Main *window = Main::instance();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.vedErera")).constData(), 0600), 0);
    window->importTheOrder(savedOrder("o.vedErera", SavedOrderHeader{},
                                      {{jpeg("here.jpg"), "here.jpg", prints(1), QString()},
                                       {path("pipe.jpg"), "pipe.jpg", prints(1), QString()}}));
    ASSERT_TRUE(waitIdle(window, 10000)) << "the window stayed busy";
    ASSERT_EQ(rows(window), QStringList({"here.jpg", "pipe.jpg"}));
    EXPECT_TRUE(window->FileList()->item(1)->font().italic());
    EXPECT_FALSE(lines()[0]->myThumbnail.isEmpty());
    EXPECT_TRUE(lines()[1]->myThumbnail.isEmpty());

    // The window takes more images, and gives them up.
    ASSERT_TRUE(listAndWait(window, jpeg("more.jpg"), 10000));
    EXPECT_EQ(rows(window).size(), 3);
    window->setListIndex(1);
    window->RemoveFileFromOrder();
    EXPECT_EQ(rows(window), QStringList({"here.jpg", "more.jpg"}));

    // A FIFO for a saved order is not a saved order, and is not waited on.
    Notifications::instance()->clearHistory();
    window->importTheOrder(path("pipe.vedErera"));
    ASSERT_TRUE(waitIdle(window, 10000)) << "the reader waited on the FIFO";
    EXPECT_EQ(notices(), QStringList{GlobalMethods::kGrowlError() + ": "
                                     + GlobalMethods::SavedOrderTexts::kSavedOrderUnreadable().arg("pipe.vedErera", "not a file")});
}

// The placeholder of a missing image was stored as its thumbnail: saving an
// order of 100,000 missing images again grew it from 21 MB to 513 MB.
TEST_F(MainImport, AMissingImageShowsThePlaceholderWhichTheOrderNeverHolds)
{
    Main *window = Main::instance();
    QList<SavedImage> missing;
    for (int i = 0; i < 200; ++i)
        missing.append({path(QStringLiteral("gone/%1.jpg").arg(i)), QStringLiteral("%1.jpg").arg(i), prints(1), QString()});
    const QString file = savedOrder("missing.vedErera", SavedOrderHeader{}, missing);
    const qint64 sizeBefore = QFileInfo(file).size();
    window->importTheOrder(file);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(rows(window).size(), 200);

    // The row shows the placeholder, as a picture of the window's own.
    ASSERT_TRUE(choose(window, 5));
    const QImage shown = window->Thumbnailviewer()->myImage();
    EXPECT_EQ(shown, ImageRenderer::FailurePicture(window->Thumbnailviewer()->size()));
    for (const auto &line : lines())
        EXPECT_TRUE(line->myThumbnail.isEmpty());
    // The arrows do not show over it, and turning it turns nothing.
    EXPECT_TRUE(window->RotateCanvas(0)->isHidden());
    EXPECT_TRUE(window->RotateCanvas(1)->isHidden());
    window->RotateCanvas_MouseDown(window->RotateCanvas(0));
    EXPECT_TRUE(lines()[5]->myThumbnail.isEmpty());
    EXPECT_EQ(lines()[5]->myRotationFactor, 0);

    // Saved again, the order is as small as it was.
    SavedOrder again;
    again.lines = lines().lines();
    EXPECT_LE(GlobalMethods::SavedOrderDocument(again).size(), sizeBefore + 200);

    // A file that comes back gets its own picture.
    jpeg("gone/5.jpg");
    ASSERT_TRUE(choose(window, 4));
    ASSERT_TRUE(choose(window, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines()[5]->myThumbnail.isEmpty(); }, 10000));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Thumbnailviewer()->myImage().size() == QSize(150, 112); }, 5000))
        << window->Thumbnailviewer()->myImage().width();
    EXPECT_FALSE(window->RotateCanvas(0)->isHidden());
    EXPECT_FALSE(window->RotateCanvas(1)->isHidden());
}

// The order-entry panel, able to fail while the list is being filled.
class FailingPanel : public MainContainer {
public:
    using MainContainer::MainContainer;
    bool failNext = false;
    void PrintOrderSummary() override
    {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("the summary could not be shown");
        }
        MainContainer::PrintOrderSummary();
    }
};

TEST_F(MainImport, AFailedImportIsReportedAndLeavesTheOrderAsItWas)
{
    FailingPanel *panel = nullptr;
    MainHooks::newMainContainer = [&](QWidget *parent) { return panel = new FailingPanel(parent); };
    Main *window = Main::instance();
    fillMenus(window);
    state->GlobalOrder = prints(1);
    state->GlobalInstructions = QStringLiteral("All gloss.");
    ASSERT_TRUE(listAndWait(window, jpeg("f/x.jpg")));
    window->MainContainer1()->ShipMenu()->setCurrentIndex(2);
    state->PurchaseOrder = QStringLiteral("Mine");
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Current\n");
    const QStringList rowsBefore = rows(window);
    const QStringList summaryBefore = sortedSummary();
    const qint64 prefixBefore = GlobalMethods::DupePrefix;

    ASSERT_TRUE(testsupport::writeFile(path("broken.vedErera"), "<Order><Header"));
    ASSERT_TRUE(testsupport::writeFile(path("bare.vedErera"), "<?xml version=\"1.0\"?><Order/>"));
    ASSERT_TRUE(QDir().mkpath(path("folder.vedErera")));
    const QString clashing =
        savedOrder("clash.vedErera", header(), {{jpeg("g/x.jpg"), "x.jpg", canvas(2), QString()}});
    struct Case {
        const char *what;
        QString file;
        bool failWhileListing;
        const char *toldAbout;
    } cases[] = {
        {"not XML", path("broken.vedErera"), false, "Not valid XML: the saved order \"broken.vedErera\""},
        {"no header or image list", path("bare.vedErera"), false, "bare.vedErera"},
        {"missing", path("nowhere.vedErera"), false, "nowhere.vedErera"},
        {"not a file", path("folder.vedErera"), false, "folder.vedErera"},
        {"failure while listing", clashing, true, "the summary could not be shown"},
    };
    for (const Case &c : cases) {
        Notifications::instance()->clearHistory();
        panel->failNext = c.failWhileListing;
        window->importTheOrder(c.file);
        EXPECT_FALSE(window->Importing) << c.what;
        ASSERT_TRUE(waitIdle(window)) << c.what;
        const QStringList told = notices().filter(QRegularExpression("^" + GlobalMethods::kGrowlError() + ": "));
        ASSERT_EQ(told.size(), 1) << c.what << ": " << notices().join(" | ").toStdString();
        EXPECT_TRUE(told[0].contains(QLatin1String(c.toldAbout))) << c.what << ": " << told[0].toStdString();

        EXPECT_EQ(rows(window), rowsBefore) << c.what;
        EXPECT_EQ(lines()[0]->MyUploadFolderName, "x.jpg") << c.what;
        EXPECT_TRUE(aligned(window)) << c.what;
        EXPECT_EQ(sortedSummary(), summaryBefore) << c.what;
        EXPECT_EQ(state->GlobalOrder, prints(1)) << c.what;
        EXPECT_EQ(state->GlobalInstructions, "All gloss.") << c.what;
        EXPECT_EQ(state->PurchaseOrder, "Mine") << c.what;
        EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n") << c.what;
        EXPECT_EQ(window->MainContainer1()->ShipMenu()->currentIndex(), 2) << c.what;
        EXPECT_EQ(GlobalMethods::DupePrefix, prefixBefore) << c.what;
    }

    // The window takes the same file once nothing fails.
    window->importTheOrder(clashing);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"1-x.jpg", "2-x.jpg"}));
}

// The saved order is read on a worker, the window busy meanwhile: choosing,
// dropping, importing again and both removals are refused until it has been
// applied.
TEST_F(MainImport, WhileTheOrderIsReadTheWindowIsBusy)
{
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, jpeg("mine.jpg")));
    const QString file = savedOrder("o.vedErera", SavedOrderHeader{}, {{jpeg("a.jpg"), "a.jpg", prints(1), {}}});
    window->importTheOrder(file);
    EXPECT_TRUE(window->busy());
    EXPECT_EQ(rows(window), QStringList({"mine.jpg"})); // not applied yet
    EXPECT_FALSE(window->FileSelectButton()->isEnabled());
    EXPECT_FALSE(window->EraseButton()->isEnabled());
    MenuBar1::instance()->refresh(window);
    EXPECT_FALSE(MenuBar1::instance()->item("FileImportOrder")->isEnabled());

    window->importTheOrder(file);
    window->Event_DropObject(file);
    window->SortFilesAndDrawThumbs(jpeg("b.jpg"));
    EXPECT_FALSE(window->myListTimer()->isActive());
    window->setListIndex(0);
    window->EraseButton_Action();
    window->DeleteButton_Action();
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"mine.jpg", "a.jpg"}));
    EXPECT_TRUE(window->EraseButton()->isEnabled());
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
}

TEST_F(MainImport, ImportOrderMenuOpensTheSavedOrderDialog)
{
    Main *window = Main::instance();
    const QString file = savedOrder("o.vedErera", SavedOrderHeader{}, {{jpeg("a.jpg"), "a.jpg", prints(1), {}}});
    int asked = 0;
    QString answer;
    MainHooks::chooseSavedOrder = [&](QWidget *) {
        ++asked;
        return answer;
    };
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("FileImportOrder")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->FileList()->count(), 0); // cancelled

    answer = file;
    MenuHandlers::Choose(window, QStringLiteral("FileImportOrder"));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg"}));

    // The default dialog offers saved orders.
    EXPECT_TRUE(MyFileTypes::ApplicationLumbrel().nameFilter().contains("*.vedErera"));
}

} // namespace
