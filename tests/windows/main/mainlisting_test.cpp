// Choosing images and filling the main window's list: the listing, the
// thumbnail pass, the busy state, the preview and its rotate arrows.
#include "mainfixture.h"

#include "app/buttons.h"
#include "app/orderentrycontrols.h"
#include "app/core/notificationtexts.h"
#include "app/menubars.h"
#include "app/windowhooks.h"
#include "order/savedorder.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/listingthread.h"
#include "windows/main/listtimer.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/thumbnailholder.h"
#include "windows/main/thumbnailtimer.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

using MainListing = MainFixture;
using MainPreview = MainFixture;

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

TEST_F(MainListing, ChosenFolderIsListedSortedWithThumbnailsAndAPreview)
{
    jpeg("f/b.jpg", QSize(80, 40));
    jpeg("f/A.jpg");
    jpeg("f/c.jpg");
    chosen = path("f");
    Main *window = Main::instance();
    window->show();
    window->FolderSelectButton()->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(window->busy());
    ASSERT_TRUE(waitIdle(window));

    EXPECT_EQ(rows(window), QStringList({"A.jpg", "b.jpg", "c.jpg"}));
    ASSERT_EQ(lines().size(), 3);
    for (const auto &line : lines())
        EXPECT_FALSE(line->myThumbnail.isEmpty());
    EXPECT_EQ(ThumbnailHolder::decodeThumbnail(lines()[1]->myThumbnail).size(), QSize(150, 75));
    // The last row is selected and shown.
    EXPECT_EQ(window->ListIndex(), 2);
    EXPECT_EQ(window->NumberOfImages()->text(), "3");
    EXPECT_TRUE(window->PathWindow()->text().startsWith("c.jpg\n"));
    EXPECT_EQ(window->ListText()->toPlainText(), Main::kNothing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Thumbnailviewer()->myImage().isNull(); }, 60000));
    EXPECT_FALSE(window->RotateCanvas(0)->isHidden());
    EXPECT_FALSE(window->RotateCanvas(1)->isHidden());
    EXPECT_FALSE(window->displayTimer()->isActive());
    // Idle again: the bars are hidden, the buttons follow the rows.
    EXPECT_TRUE(window->ListingProgress()->isHidden());
    EXPECT_TRUE(window->ThumbnailProgress()->isHidden());
    EXPECT_TRUE(window->PreviewRenderingLabel()->isHidden());
    EXPECT_TRUE(window->EraseButton()->isEnabled());
    EXPECT_TRUE(window->DeleteButton()->isEnabled());
    EXPECT_TRUE(window->FileSelectButton()->isEnabled());
    EXPECT_TRUE(window->MainContainer1()->QuantityField()->isEnabled());
    // Rows of images without any order are bold and drawn red.
    EXPECT_TRUE(window->FileList()->item(0)->font().bold());
    EXPECT_EQ(window->FileList_CellTextPaint(0), QColor(255, 0, 0));

    // A second choice adds after the rows there are; the first ones stay.
    jpeg("d.jpg");
    const QPersistentModelIndex first = window->FileList()->model()->index(0, 0);
    chosen = path("d.jpg");
    window->FileSelectButton()->click();
    EXPECT_EQ(window->WhereToStartListing, 3);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"A.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_TRUE(first.isValid()) << "the list was built afresh";
    EXPECT_EQ(first.row(), 0);
    EXPECT_EQ(window->ListIndex(), 3);
}

TEST_F(MainListing, ThePassShowsItsProgressAndHoldsTheQuantityField)
{
    for (int i = 0; i < 40; ++i)
        jpeg(QStringLiteral("f/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), QSize(1600, 1200));
    Main *window = Main::instance();
    window->SortFilesAndDrawThumbs(path("f"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->myTimer() && window->myTimer()->ThreadStarted; }, 10000));
    EXPECT_FALSE(window->ThumbnailProgress()->isHidden());
    EXPECT_FALSE(window->PreviewRenderingLabel()->isHidden());
    EXPECT_FALSE(window->MainContainer1()->QuantityField()->isEnabled());
    EXPECT_FALSE(window->FileSelectButton()->isEnabled());
    EXPECT_FALSE(window->DeleteButton()->isEnabled());
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window->ThumbnailProgress()->value(), 100);
    EXPECT_TRUE(window->MainContainer1()->QuantityField()->isEnabled());
    EXPECT_FALSE(window->myTimer()->isActive());
}

// The window is busy from the moment a listing is armed (not only once its
// bar shows), until its thumbnail pass has ended: a second choice, a drop,
// an import and both removals are refused meanwhile, and the menus say so.
TEST_F(MainListing, EveryWayOfAddingOrRemovingIsRefusedFromArmingUntilThePassEnds)
{
    jpeg("first.jpg");
    jpeg("second.jpg");
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("first.jpg")));
    ASSERT_EQ(lines().size(), 1);

    jpeg("f/x.jpg");
    window->SortFilesAndDrawThumbs(path("f"));
    // Armed: no tick has run yet.
    ASSERT_TRUE(window->myListTimer()->isActive());
    ASSERT_FALSE(window->myListTimer()->ThreadStarted);
    EXPECT_TRUE(window->busy());
    EXPECT_FALSE(window->ListingProgress()->isHidden());

    window->SortFilesAndDrawThumbs(path("second.jpg"));
    window->Event_DropObject(path("second.jpg"));
    chosen = path("second.jpg");
    window->FileSelectButton()->click();
    window->FolderSelectButton()->click();
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("FileOpen")));
    EXPECT_EQ(dialogs, 0);
    ASSERT_TRUE(testsupport::writeFile(path("saved.vedErera"),
                                       GlobalMethods::SavedOrderDocument(GlobalMethods::SnapshotCurrentOrder(
                                           QString(), QString(), QStringLiteral("t")))));
    window->Event_DropObject(path("saved.vedErera"));
    window->importTheOrder(path("saved.vedErera"));
    window->setListIndex(0);
    window->EraseButton_Action();
    window->DeleteButton_Action();
    MenuHandlers::Choose(window, QStringLiteral("RemoveFile"));
    EXPECT_EQ(lines().size(), 1);

    EXPECT_FALSE(window->FileSelectButton()->isEnabled());
    EXPECT_FALSE(window->FolderSelectButton()->isEnabled());
    EXPECT_FALSE(window->EraseButton()->isEnabled());
    EXPECT_FALSE(window->DeleteButton()->isEnabled());
    MenuBar1::instance()->refresh(window);
    for (const char *off : {"FileOpen", "FileSelectFolder", "FileImportOrder", "FileSaveOrder", "RemoveFile"})
        EXPECT_FALSE(MenuBar1::instance()->item(QLatin1String(off))->isEnabled()) << off;

    // The listing and its pass run their course; then the window takes
    // choices again.
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"first.jpg", "x.jpg"}));
    EXPECT_TRUE(window->DeleteButton()->isEnabled());
    ASSERT_TRUE(listAndWait(window, path("second.jpg")));
    EXPECT_EQ(rows(window), QStringList({"first.jpg", "x.jpg", "second.jpg"}));
}

// No order can be entered for lines still joining: the quantity field and
// the Accept buttons are off from the arming of a listing, whatever row is
// chosen meanwhile, until its thumbnail pass has ended.
TEST_F(MainListing, TheOrderEntryIsHeldFromTheArmingOfAListing)
{
    jpeg("first.jpg");
    for (int i = 0; i < 20; ++i)
        jpeg(QStringLiteral("f/%1.jpg").arg(i, 3, 10, QLatin1Char('0')), QSize(1200, 900));
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("first.jpg")));
    MainContainerKind *panel = window->MainContainer1();
    ASSERT_TRUE(panel->QuantityField()->isEnabled());
    panel->AcceptButton(0)->setEnabled(true); // as a panel does for a valid quantity
    panel->AcceptButton(1)->setEnabled(true);

    // Held through the hand-over to the thumbnail pass, until it has ended.
    bool heldThroughout = true;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (window->busy() && panel->QuantityField()->isEnabled())
            heldThroughout = false;
    });
    probe.start();

    window->SortFilesAndDrawThumbs(path("f"));
    ASSERT_FALSE(window->myListTimer()->ThreadStarted); // armed, no tick yet
    EXPECT_FALSE(panel->QuantityField()->isEnabled());
    EXPECT_FALSE(panel->AcceptButton(0)->isEnabled());
    EXPECT_FALSE(panel->AcceptButton(1)->isEnabled());
    window->setListIndex(0);
    EXPECT_FALSE(panel->QuantityField()->isEnabled());
    ASSERT_TRUE(waitIdle(window));
    probe.stop();
    EXPECT_TRUE(heldThroughout);
    EXPECT_EQ(window->FileList()->count(), 21);
    EXPECT_TRUE(panel->QuantityField()->isEnabled());
}

// A listing that stops part-way ends like one that finished: what it found
// is listed, the customer is told, and the window is free again.
TEST_F(MainListing, ListingThatFailsPartWayKeepsItsLinesAndFreesTheWindow)
{
    Prefs::setValue(PrefKeys::Subfolders, false);
    jpeg("f/a.jpg");
    jpeg("f/b/inside.jpg");
    jpeg("f/c.jpg");
    ListingThread::setUnreadableFolderForTesting(path("f/b"));
    Main *window = Main::instance();
    const bool idle = listAndWait(window, path("f"));
    ListingThread::setUnreadableFolderForTesting({});
    ASSERT_TRUE(idle);

    EXPECT_EQ(rows(window), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(window->NumberOfImages()->text(), "2");
    EXPECT_FALSE(lines()[1]->myThumbnail.isEmpty());
    bool told = false;
    for (const Notification &n : Notifications::instance()->history())
        told = told || (n.title == GlobalMethods::kGrowlError() && n.message.contains(path("f/b")));
    EXPECT_TRUE(told);
    EXPECT_TRUE(window->FileSelectButton()->isEnabled());
    EXPECT_TRUE(window->DeleteButton()->isEnabled());

    // A choice that cannot be listed at all leaves the window as it was.
    window->SortFilesAndDrawThumbs(path("gone"));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_FALSE(window->busy());
}

// A row that cannot be sent carries the warning icon, after its name: the
// names of all rows start in one column, as drawn on the screen.
TEST_F(MainListing, RowsWithTheWarningIconKeepTheirNamesInLineWithTheOthers)
{
    jpeg("f/x-good.jpg");
    ASSERT_TRUE(testsupport::writeFile(path("f/x-empty.jpg"), QByteArray()));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(rows(window), QStringList({"x-empty.jpg", "x-good.jpg"}));
    ASSERT_FALSE(window->LineReadable(0));
    ASSERT_FALSE(window->FileList()->item(0)->icon().isNull());
    // Both rows blue: an order for all images.
    state->GlobalOrder = prints(1);
    window->FileList()->refreshRows(0, 1);
    QTest::qWait(50);

    // Where each row's name begins on the screen: its leftmost blue ink.
    QListView *list = window->FileList();
    list->clearSelection();
    list->setCurrentIndex(QModelIndex());
    QTest::qWait(50);
    const QImage shown = list->viewport()->grab().toImage();
    const auto nameStarts = [&](int row) {
        const QRect place = list->visualRect(list->model()->index(row, 0));
        for (int x = place.left(); x <= place.right(); ++x) {
            for (int y = place.top(); y <= place.bottom(); ++y) {
                const QColor c = shown.pixelColor(x, y);
                if (c.blue() > 150 && c.red() < 150 && c.green() < 150)
                    return x;
            }
        }
        return -1;
    };
    const int withIcon = nameStarts(0);
    const int without = nameStarts(1);
    ASSERT_GE(withIcon, 0);
    ASSERT_GE(without, 0);
    // An italic letter may start a pixel or two off; an icon before the
    // name would move it by the icon's width.
    EXPECT_LE(std::abs(withIcon - without), 3) << withIcon << " / " << without;
}

// The file details of every row are shown whole: a deep folder, a long name
// and the reason a file cannot be sent take the lines they need. The room is
// that of the order's rows, whichever row is chosen, and goes with them.
TEST_F(MainListing, EveryRowsFileDetailsAreShownWholeWhicheverRowIsChosen)
{
    const QString deep = QStringLiteral("f/Summer holiday at the lake with the whole family/"
                                        "Pictures taken on the second day by the water");
    jpeg(deep + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(testsupport::writeFile(path(deep + QStringLiteral("/b notes of the trip kept with the pictures.jpg")),
                                       "not a picture"));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QSize before = window->size();
    ASSERT_TRUE(listAndWait(window, path(deep)));
    ASSERT_EQ(lines().size(), 2);

    QLabel *details = window->PathWindow();
    QSize listed;
    for (int round = 0; round < 2; ++round) {
        for (int row : {0, 1, 0}) {
            window->setListIndex(row);
            QCoreApplication::processEvents();
            EXPECT_GE(details->height(), details->heightForWidth(details->width()))
                << "row " << row << " cut off: " << details->text().toStdString();
            EXPECT_LE(details->geometry().bottom(), window->ListText()->geometry().top())
                << "row " << row << " runs into the order text";
            if (!listed.isValid())
                listed = window->size();
            EXPECT_EQ(window->size(), listed) << "row " << row;
        }
    }
    window->EraseButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), before);
}

// A name longer than the list is wide is neither cut nor elided: the list
// scrolls sideways to it, and the warning icon of a file that cannot be sent
// stands right after its name, wherever the name ends.
TEST_F(MainListing, ALongNameIsShownWholeAndTheListScrollsToIt)
{
    const QString longName = QStringLiteral("Summer holiday at the lake, the whole family on the jetty.jpg");
    jpeg(QStringLiteral("f/") + longName);
    jpeg("f/a.jpg");
    ASSERT_TRUE(testsupport::writeFile(path("f/b.jpg"), QByteArray()));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(rows(window), QStringList({"a.jpg", "b.jpg", longName}));
    QListView *list = window->FileList();
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    QFont bold = list->font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(longName);
    for (int row = 0; row < 3; ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_GE(rect.width(), needed) << "row " << row << " is narrower than the longest name: " << rect.width();
    }
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0) << "the list does not scroll to the name's end";

    // The icon after the short name, not at the end of the row.
    list->clearSelection();
    QCoreApplication::processEvents();
    const QImage shown = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->model()->index(1, 0));
    int yellowAt = -1;
    for (int x = row.left(); x <= row.right() && yellowAt < 0; ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 180 && c.green() > 150 && c.blue() < 100) {
                yellowAt = x;
                break;
            }
        }
    }
    ASSERT_GE(yellowAt, 0) << "no warning icon";
    EXPECT_LT(yellowAt, row.left() + QFontMetrics(bold).horizontalAdvance("b.jpg") + 30);

    // Without the long name the rows take the list's width again.
    window->setListIndex(2);
    window->DeleteButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(MainListing, ADuplicateNameRenamesTheListedRowToo)
{
    jpeg("one/x.jpg");
    jpeg("two/X.jpg");
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("one/x.jpg")));
    ASSERT_TRUE(listAndWait(window, path("two/X.jpg")));
    EXPECT_EQ(rows(window), QStringList({"1-x.jpg", "2-X.jpg"}));

    // After Remove All the counter starts again from 1: the next pair gets 2 and 3.
    window->EraseChosenFiles();
    EXPECT_EQ(GlobalMethods::DupePrefix, 1);
    ASSERT_TRUE(listAndWait(window, path("one/x.jpg")));
    ASSERT_TRUE(listAndWait(window, path("two/X.jpg")));
    EXPECT_EQ(rows(window), QStringList({"2-x.jpg", "3-X.jpg"}));
}

TEST_F(MainListing, TheOrderForAllImagesIsAskedAboutBeforeListing)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("a.jpg")));
    EXPECT_EQ(additionQuestions, 0);

    state->GlobalOrder = QStringLiteral("Quantity:  1\nPhoto Print\n4x6\n---\n");
    MainHooks::askGlobalOrderAddition = [&](QWidget *) {
        ++additionQuestions;
        EXPECT_FALSE(window->myListTimer()->isActive()); // nothing listed yet
    };
    ASSERT_TRUE(listAndWait(window, path("b.jpg")));
    EXPECT_EQ(additionQuestions, 1);
    // With an order for all images no row is marked.
    EXPECT_FALSE(window->FileList()->item(1)->font().bold());
    EXPECT_EQ(window->FileList_CellTextPaint(1), QColor(0, 0, 255));
}

TEST_F(MainListing, ADropTakesItsFirstItemAndImportsASavedOrder)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    Main *window = Main::instance();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("a.jpg")), QUrl::fromLocalFile(path("b.jpg"))});
    QDragEnterEvent enter(QPoint(20, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg"}));

    // A saved order's images come in with the thumbnails they were saved with.
    const QByteArray saved =
        GlobalMethods::SavedOrderDocument(GlobalMethods::SnapshotCurrentOrder(QString(), QString(), "t"));
    window->EraseChosenFiles();
    ASSERT_TRUE(testsupport::writeFile(path("order.vedErera"), saved));
    window->Event_DropObject(path("order.vedErera"));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg"}));
    EXPECT_FALSE(window->Importing);
}

// ---- preview and rotation ---------------------------------------------------------

TEST_F(MainPreview, ArrowsTurnOnlyTheSelectedImage)
{
    jpeg("f/a.jpg", QSize(80, 40));
    jpeg("f/b.jpg", QSize(80, 40));
    jpeg("f/c.jpg", QSize(80, 40));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    const QByteArray untouched = lines()[1]->myThumbnail;
    window->setListIndex(0);
    ASSERT_FALSE(window->RotateCanvas(0)->isHidden());

    QTest::mouseClick(window->RotateCanvas(0), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 90);
    EXPECT_EQ(ThumbnailHolder::decodeThumbnail(lines()[0]->myThumbnail).size(), QSize(75, 150));
    EXPECT_EQ(window->Thumbnailviewer()->myImage().size(), QSize(75, 150));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(window->RotateCanvas(0), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 360);
    EXPECT_EQ(window->Thumbnailviewer()->myImage().size(), QSize(150, 75));
    QTest::mouseClick(window->RotateCanvas(1), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 270);
    EXPECT_EQ(lines()[1]->myRotationFactor, 0);
    EXPECT_EQ(lines()[1]->myThumbnail, untouched);

    // A row without a thumbnail yet keeps its rotation: nothing is shown to turn.
    lines()[2]->myThumbnail.clear();
    window->setListIndex(2);
    EXPECT_TRUE(window->RotateCanvas(0)->isHidden());
    window->RotateCanvas_MouseDown(window->RotateCanvas(0));
    EXPECT_EQ(lines()[2]->myRotationFactor, 0);
}

TEST_F(MainPreview, TheDisplayTimerShowsAThumbnailOnceItExists)
{
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("f")));
    const QByteArray thumbnail = lines()[0]->myThumbnail;
    lines()[0]->myThumbnail.clear();
    window->setListIndex(0);
    EXPECT_TRUE(window->Thumbnailviewer()->myImage().isNull());
    EXPECT_TRUE(window->displayTimer()->isActive());
    // It looks again, and goes on looking.
    QSignalSpy looks(window->displayTimer(), &QTimer::timeout);
    ASSERT_TRUE(looks.wait(30000));
    EXPECT_TRUE(window->displayTimer()->isActive());

    lines()[0]->myThumbnail = thumbnail;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->displayTimer()->isActive(); }, 60000));
    EXPECT_FALSE(window->Thumbnailviewer()->myImage().isNull());

    // The redraw hook of the picture turns reaches the preview.
    Main::RegisterHooks();
    window->Thumbnailviewer()->setMyImage(QImage());
    WindowHooks::repaintPreview(0);
    EXPECT_FALSE(window->Thumbnailviewer()->myImage().isNull());
    WindowHooks::resetToDefaults();
}

// A thumbnail whose bytes do not decode is rendered again instead of being
// decoded in vain every tick; with no row to show, the display timer rests.
TEST_F(MainPreview, AThumbnailThatDoesNotDecodeIsRenderedAgainAndTheDisplayTimerRests)
{
    Main *window = Main::instance();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->displayTimer()->isActive(); }, 60000));
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    ASSERT_TRUE(listAndWait(window, path("f")));
    const QByteArray good = lines()[0]->myThumbnail;
    lines()[0]->myThumbnail = QByteArray("\xff\xd8 damaged");
    window->setListIndex(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window->Thumbnailviewer()->myImage().isNull() && !window->busy(); }, 10000));
    EXPECT_EQ(lines()[0]->myThumbnail, good);
    EXPECT_FALSE(window->displayTimer()->isActive());
    EXPECT_EQ(lines()[1]->myThumbnail.isEmpty(), false);

    // A choice that adds nothing to an empty list leaves nothing to wait for.
    window->EraseChosenFiles();
    window->SortFilesAndDrawThumbs(path("gone"));
    ASSERT_TRUE(waitIdle(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->displayTimer()->isActive(); }, 60000));
}

TEST_F(MainPreview, AClickOpensOneLargePreviewPerImageFile)
{
    jpeg("f/a.jpg");
    ASSERT_TRUE(testsupport::writeFile(path("f/notes.txt"), "text"));
    QList<MainHooks::InspectorRequest> opened;
    QList<double> turns;
    MainHooks::newInspectorWindow = [&](const MainHooks::InspectorRequest &request) {
        opened << request;
        auto *inspector = new QWidget;
        inspector->setAttribute(Qt::WA_DeleteOnClose);
        return inspector;
    };
    MainHooks::flipInspector = [&](QWidget *, double angle) { turns << angle; };
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(rows(window), QStringList({"a.jpg", "notes.txt"}));

    window->setListIndex(1);
    QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty()); // not an image file

    window->setListIndex(0);
    QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
    QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].title, "a.jpg");
    EXPECT_EQ(opened[0].fileLocation, path("f/a.jpg"));
    EXPECT_EQ(opened[0].index, 0);
    QTest::mouseClick(window->RotateCanvas(1), Qt::LeftButton);
    EXPECT_EQ(turns, QList<double>({-90.0}));

    // Remove All closes the large previews.
    QPointer<QWidget> inspector = window->inspectors().value(0);
    ASSERT_TRUE(inspector);
    inspector->show();
    window->EraseChosenFiles();
    EXPECT_TRUE(window->inspectors().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector.isNull(); }, 60000));
}

// ---- removing ---------------------------------------------------------------------

TEST_F(MainListing, RemovingSelectsTheNeighbourAndTheLastRemovalClearsAll)
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        jpeg(QStringLiteral("f/") + QLatin1String(name));
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("f")));
    state->GlobalInstructions = QStringLiteral("all");

    window->setListIndex(1);
    window->DeleteButton()->click();
    EXPECT_EQ(rows(window), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(window->ListIndex(), 1);
    EXPECT_EQ(window->NumberOfImages()->text(), "2");
    window->DeleteButton()->click();
    EXPECT_EQ(window->ListIndex(), 0);
    window->DeleteButton()->click();

    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());
    EXPECT_TRUE(state->orderCleared);
    EXPECT_EQ(GlobalMethods::DupePrefix, 1);
    EXPECT_TRUE(window->ListText()->toPlainText().isEmpty());
    EXPECT_EQ(window->NumberOfImages()->text(), "0");
    EXPECT_FALSE(window->EraseButton()->isEnabled());
    EXPECT_FALSE(window->DeleteButton()->isEnabled());
    EXPECT_TRUE(window->FileSelectButton()->isEnabled());
    EXPECT_TRUE(window->RotateCanvas(0)->isHidden());
    EXPECT_TRUE(window->Thumbnailviewer()->myImage().isNull());
}

} // namespace
