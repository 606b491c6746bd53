// The large preview of an order image: fitting, loading, turning, its order
// line, its place in the main window, and its closing.
#include "auxtestsupport.h"
#include "../main/mainfixture.h"

#include "app/buttons.h"
#include "app/orderentrycontrols.h"
#include "app/core/apphooks.h"
#include "app/pictures.h"
#include "order/orderhooks.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/inspectorwindow.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/thumbnailholder.h"

#include <QElapsedTimer>
#include <QImageWriter>
#include <QMenuBar>
#include <QSignalSpy>

#include <cstdio>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// The rectangle of the picture's pixels that are not white.
QRect drawnArea(const QImage &picture)
{
    QRect area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(255, 255, 255))
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(InspectorFitting, APictureIsScaledToFitTheCanvasAndCentred)
{
    struct Case {
        QSize source;
        QRect drawn;
    } cases[] = {
        {{2000, 1000}, {0, 86, 410, 205}},
        {{1000, 2000}, {111, 0, 188, 377}},
        {{100, 50}, {0, 86, 409, 204}},   // enlarged; sizes round down
        {{820, 754}, {0, 0, 410, 377}},   // the canvas's proportions
    };
    for (const Case &c : cases) {
        QImage source(c.source, QImage::Format_RGB32);
        source.fill(Qt::red);
        const QImage fitted = InspectorWindow::ScalePictureForCanvas(410, 377, source);
        ASSERT_EQ(fitted.size(), QSize(410, 377));
        EXPECT_EQ(drawnArea(fitted), c.drawn) << c.source.width() << "x" << c.source.height();
    }
}

TEST(InspectorFitting, NoSizeOrNoPictureGivesNothingToPaint)
{
    QImage source(100, 50, QImage::Format_RGB32);
    source.fill(Qt::red);
    EXPECT_TRUE(InspectorWindow::ScalePictureForCanvas(0, 377, source).isNull());
    EXPECT_TRUE(InspectorWindow::ScalePictureForCanvas(410, -12, source).isNull());
    EXPECT_TRUE(InspectorWindow::ScalePictureForCanvas(410, 377, QImage()).isNull());
    // A sliver still shows.
    QImage sliver(30000, 10, QImage::Format_RGB32);
    sliver.fill(Qt::red);
    EXPECT_FALSE(drawnArea(InspectorWindow::ScalePictureForCanvas(410, 377, sliver)).isEmpty());
}

class Inspector : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        OrderModel::RegisterAppHooks();
        AuxWindows::RegisterHooks();
    }
    void TearDown() override
    {
        auxtest::deleteWindowsOf<InspectorWindow>();
        MainFixture::TearDown();
        AppHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
    }

    // Lists the files and opens the inspector of row.
    InspectorWindow *open(Main *window, qint64 row)
    {
        window->setListIndex(row);
        window->Thumbnailviewer()->ShowInspector(row);
        return qobject_cast<InspectorWindow *>(window->inspectors().value(row).data());
    }
    static bool loaded(InspectorWindow *inspector)
    {
        return QTest::qWaitFor([inspector] { return !inspector->isLoading(); }, 10000);
    }
    // The inspector of a picture of 200 x 100 ("a.jpg"), the main window's
    // only line: shown, its picture loaded; none where any of that failed.
    InspectorWindow *shownOnAPicture()
    {
        jpeg("a.jpg", QSize(200, 100));
        Main *window = Main::instance();
        if (!listAndWait(window, path("a.jpg"))) {
            ADD_FAILURE() << "a.jpg was not listed";
            return nullptr;
        }
        InspectorWindow *inspector = open(window, 0);
        if (!inspector)
            return nullptr;
        inspector->show();
        if (!loaded(inspector)) {
            ADD_FAILURE() << "the inspector did not load its picture";
            return nullptr;
        }
        return inspector;
    }
};

TEST_F(Inspector, OpensFromThePreviewShowsThePictureAndTurnsTheOrderLine)
{
    jpeg("wide.jpg", QSize(400, 200));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("wide.jpg")));
    QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
    auto *inspector = qobject_cast<InspectorWindow *>(window->inspectors().value(0).data());
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->windowTitle(), "wide.jpg");
    EXPECT_NE(inspector->findChild<QMenuBar *>(), nullptr);
    EXPECT_EQ(inspector->RotateButton(0)->backdrop(), Pictures::Clockwise());
    EXPECT_EQ(inspector->RotateButton(1)->backdrop(), Pictures::CounterClockwise());
    // Its picture is decoded at a low priority, making way for the windows.
    const auto *renderer = inspector->findChild<ImageRenderer *>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->priority(), QThread::LowPriority);
    ASSERT_TRUE(loaded(inspector));
    for (int i : {0, 1})
        EXPECT_TRUE(inspector->RotateButton(i)->isVisible()) << "the picture is there to turn";
    const QSize wide = inspector->myPicture().size();
    EXPECT_GT(wide.width(), wide.height());
    EXPECT_EQ(inspector->scaledPicture().size(), inspector->Canvas1()->size());

    // Asking again brings the same window forward.
    QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
    EXPECT_EQ(window->inspectors().value(0).data(), inspector);

    const QByteArray thumbnail = lines()[0]->myThumbnail;
    const QSize small = QImage::fromData(thumbnail).size();
    QTest::mouseClick(inspector->RotateButton(0), Qt::LeftButton);
    QTest::mouseClick(inspector->RotateButton(0), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 180);
    QTest::mouseClick(inspector->RotateButton(1), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 90);
    EXPECT_EQ(inspector->myPicture().size(), wide.transposed());
    EXPECT_EQ(QImage::fromData(lines()[0]->myThumbnail).size(), small.transposed());

    // The main window's arrows turn the open inspector too, and the line once.
    QTest::mouseClick(window->RotateCanvas(1), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 0);
    EXPECT_EQ(inspector->myPicture().size(), wide);

    // Closed: its slot is empty; opened again it starts from the line's rotation.
    inspector->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->inspectors().value(0).isNull());
    lines()[0]->myRotationFactor = 90;
    inspector = open(window, 0);
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(loaded(inspector));
    EXPECT_EQ(inspector->myPicture().size(), wide.transposed());
}

TEST_F(Inspector, ATurnWhileLoadingWaitsForThePictureAndTheArrowsWaitToo)
{
    jpeg("wide.jpg", QSize(400, 200));
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("wide.jpg")));
    InspectorWindow *inspector = open(window, 0);
    ASSERT_NE(inspector, nullptr);
    // Nothing has been decoded yet: the picture comes through the event loop.
    ASSERT_TRUE(inspector->isLoading());
    // Its arrows are there from the start, enabled, though a press waits
    // for the picture.
    for (int i : {0, 1}) {
        EXPECT_TRUE(inspector->RotateButton(i)->isVisible()) << i;
        EXPECT_TRUE(inspector->RotateButton(i)->isEnabled()) << i;
    }
    inspector->Flip(90, false);
    QTest::mouseClick(inspector->RotateButton(0), Qt::LeftButton); // not on screen yet: nothing
    inspector->resize(300, 300);                                   // nothing either
    EXPECT_EQ(lines()[0]->myRotationFactor, 0);
    ASSERT_TRUE(loaded(inspector));
    const QSize shown = inspector->myPicture().size();
    EXPECT_GT(shown.height(), shown.width());
    EXPECT_EQ(lines()[0]->myRotationFactor, 0);
}

// A turn in the large preview of an image whose thumbnail is not made yet
// (the main window's pass still at work on it) shows on the thumbnail and
// the main window's preview once they arrive, and the next turn, from
// either window, starts from there.
TEST_F(Inspector, ATurnBeforeTheThumbnailExistsShowsOnItAndTheNextTurnStartsThere)
{
    jpeg("f/wide.jpg", QSize(400, 200));
    jpeg("g/later.jpg", QSize(400, 200));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    const QSize small = QImage::fromData(lines()[0]->myThumbnail).size();
    ASSERT_GT(small.width(), small.height());
    // Not made yet, as for a row the pass has not reached.
    lines()[0]->myThumbnail.clear();
    InspectorWindow *inspector = open(window, 0);
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(loaded(inspector));
    QTest::mouseClick(inspector->RotateButton(0), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 90);
    ASSERT_TRUE(lines()[0]->myThumbnail.isEmpty());

    // The next listing's pass makes the missing thumbnail.
    ASSERT_TRUE(listAndWait(window, path("g")));
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(QImage::fromData(lines()[0]->myThumbnail).size(), small.transposed());
    window->setListIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Thumbnailviewer()->showsPicture(); }, 10000));
    EXPECT_EQ(window->Thumbnailviewer()->myImage().size(), small.transposed()) << "the main preview shows the turn";

    // A turn back in the large preview: the thumbnail stands as the file again.
    QTest::mouseClick(inspector->RotateButton(1), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 0);
    EXPECT_EQ(QImage::fromData(lines()[0]->myThumbnail).size(), small);
    // And one from the main window turns all three together.
    QTest::mouseClick(window->RotateCanvas(0), Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 90);
    EXPECT_EQ(QImage::fromData(lines()[0]->myThumbnail).size(), small.transposed());
    EXPECT_EQ(window->Thumbnailviewer()->myImage().size(), small.transposed());
    EXPECT_GT(inspector->myPicture().height(), inspector->myPicture().width());
}

TEST_F(Inspector, ItFollowsItsOrderLineNotARowNumber)
{
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    jpeg("f/c.jpg");
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    InspectorWindow *c = open(window, 2);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(loaded(c));
    EXPECT_EQ(c->inspectedRow(), 2);

    window->setListIndex(0);
    window->DeleteButton()->click();
    ASSERT_EQ(rows(window), QStringList({"b.jpg", "c.jpg"}));
    EXPECT_EQ(c->inspectedRow(), 1);

    // Becoming active selects its own row; its arrows turn its own line.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000));
    window->setListIndex(0);
    c->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ListIndex() == 1; }, 5000));
    window->setListIndex(0);
    QTest::mouseClick(c->RotateButton(0), Qt::LeftButton);
    EXPECT_EQ(lines()[1]->myRotationFactor, 90);
    EXPECT_EQ(lines()[0]->myRotationFactor, 0);

    // Once its line has left the order it addresses no row.
    QPointer<InspectorWindow> kept(c);
    window->setListIndex(1);
    window->DeleteButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
}

TEST_F(Inspector, TheCanvasFollowsTheWindowAndTheArrowsKeepToTheBottomRight)
{
    InspectorWindow *inspector = shownOnAPicture();
    ASSERT_NE(inspector, nullptr);
    const int bar = inspector->height() - 453;
    EXPECT_EQ(inspector->Canvas1()->geometry(), QRect(20, 14 + bar, 410, 377));
    inspector->resize(600, 500 + bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->Canvas1()->width() == 560; }, 60000));
    EXPECT_EQ(inspector->Canvas1()->geometry(), QRect(20, 14 + bar, 560, 424));
    EXPECT_EQ(inspector->RotateButton(0)->geometry(), QRect(472, 450 + bar, 40, 40));
    EXPECT_EQ(inspector->RotateButton(1)->geometry(), QRect(540, 450 + bar, 40, 40));
    EXPECT_EQ(inspector->scaledPicture().size(), QSize(560, 424));

    // At the smallest size the canvas has no height left: nothing is fitted.
    inspector->resize(64, 64 + bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->Canvas1()->height() == 0; }, 60000));
    EXPECT_TRUE(inspector->scaledPicture().isNull());
    inspector->resize(450, 453 + bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inspector->scaledPicture().isNull(); }, 60000));
}

// The arrows are of the inspector's own arrow class; one made without an
// index, on an inspector, is a copy of the clockwise arrow in look, place
// and press.
TEST_F(Inspector, AnArrowMadeWithoutAnIndexIsACopyOfTheClockwiseArrow)
{
    InspectorWindow *inspector = shownOnAPicture();
    ASSERT_NE(inspector, nullptr);
    for (int i : {0, 1}) {
        auto *arrow = dynamic_cast<class InspectorWindow::RotateButton *>(inspector->RotateButton(i));
        ASSERT_NE(arrow, nullptr) << i;
        EXPECT_EQ(arrow->Index(), i);
        EXPECT_EQ(arrow->objectName(), "RotateButton");
    }

    auto *copy = new class InspectorWindow::RotateButton(inspector);
    EXPECT_EQ(copy->Index(), 0);
    EXPECT_EQ(copy->objectName(), "RotateButton");
    EXPECT_EQ(copy->backdrop(), Pictures::Clockwise());
    EXPECT_EQ(copy->parentWidget(), inspector);
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->isVisible(); }, 60000));
    EXPECT_EQ(copy->geometry(), inspector->RotateButton(0)->geometry());
    // Its press turns the image as the clockwise arrow's does.
    const QSize before = inspector->myPicture().size();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(lines()[0]->myRotationFactor, 90);
    EXPECT_EQ(inspector->myPicture().size(), before.transposed());
    // It keeps to the bottom right with the others.
    const int bar = inspector->height() - 453;
    inspector->resize(550, 553 + bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->RotateButton(0)->x() == 422; }, 60000));
    EXPECT_EQ(copy->geometry(), QRect(422, 503 + bar, 40, 40));

    // Without an inspector: the same look and place, and a press does nothing.
    class InspectorWindow::RotateButton loose;
    EXPECT_EQ(loose.Index(), 0);
    EXPECT_EQ(loose.backdrop(), Pictures::Clockwise());
    EXPECT_EQ(loose.geometry(), QRect(322, 403, 40, 40));
    class InspectorWindow::RotateButton other(7, nullptr);
    EXPECT_EQ(other.Index(), 7);
    EXPECT_EQ(other.backdrop(), nullptr);
}

// A file that gives no picture, one that only begins as a JPEG or one that
// cannot be sent at all (a text under a picture's name), opens a blank
// window whose arrows stand as in every inspector and turn nothing; it
// closes as any other.
TEST_F(Inspector, AFileThatDoesNotDecodeLeavesABlankWindowWhoseArrowsTurnNothing)
{
    ASSERT_TRUE(testsupport::writeFile(path("f/broken.jpg"), "\xff\xd8\xff not really a jpeg"));
    ASSERT_TRUE(testsupport::writeFile(path("f/text.jpg"), "The captions, not a picture.\n"));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(lines().size(), 2);
    for (qint64 row : {0, 1}) {
        SCOPED_TRACE(lines()[row]->MyUploadFolderName.toStdString());
        InspectorWindow *inspector = open(window, row);
        ASSERT_NE(inspector, nullptr);
        inspector->show();
        for (int i : {0, 1}) {
            EXPECT_TRUE(inspector->RotateButton(i)->isVisible()) << "no picture yet";
            EXPECT_TRUE(inspector->RotateButton(i)->isEnabled()) << "no picture yet";
        }
        auto *renderer = inspector->findChild<ImageRenderer *>();
        if (renderer) {
            QSignalSpy done(renderer, &ImageRenderer::finished);
            ASSERT_TRUE(done.wait(10000));
        }
        EXPECT_TRUE(inspector->isLoading());
        for (int i : {0, 1}) {
            EXPECT_TRUE(inspector->RotateButton(i)->isVisible()) << "no picture at all";
            EXPECT_TRUE(inspector->RotateButton(i)->isEnabled()) << "no picture at all";
            QTest::mouseClick(inspector->RotateButton(i), Qt::LeftButton);
        }
        EXPECT_EQ(lines()[row]->myRotationFactor, 0);
        EXPECT_TRUE(inspector->scaledPicture().isNull());
        QPointer<InspectorWindow> kept(inspector);
        inspector->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(kept.isNull());
        EXPECT_TRUE(window->inspectors().value(row).isNull());
    }
}

// Closing a large preview while its full-size picture is still being
// decoded returns at once, as does Remove All: the decoding is cancelled
// and the picture, when it comes, goes nowhere.
TEST_F(Inspector, ClosingNeverWaitsForThePicture)
{
    QImage big(6000, 4500, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            row[x] = qRgb(x * 7 ^ y, y * 3 ^ x, (x + y) * 5);
    }
    QImageWriter writer(path("big.png"), "png");
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(big));
    big = QImage();
    QElapsedTimer clock;
    clock.start();
    ASSERT_FALSE(GlobalMethods::DrawItOurselves(path("big.png"), 1, 1).isNull());
    const qint64 decodeMs = clock.elapsed();

    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("big.png")));
    struct Case {
        const char *what;
        std::function<void(QWidget *)> close;
    } cases[] = {
        {"deleted", [](QWidget *inspector) { delete inspector; }},
        {"closed", [](QWidget *inspector) {
             inspector->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"Remove All", [window](QWidget *) {
             window->EraseChosenFiles();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    for (const Case &c : cases) {
        if (window->FileList()->count() == 0) {
            ASSERT_TRUE(listAndWait(window, path("big.png")));
        }
        QTest::mouseClick(window->Thumbnailviewer(), Qt::LeftButton);
        QPointer<QWidget> inspector = window->inspectors().value(0);
        ASSERT_TRUE(inspector) << c.what;
        clock.restart();
        c.close(inspector);
        const qint64 closeMs = clock.elapsed();
        std::printf("[ figures  ] full-size decode %lld ms; large preview %s in %lld ms\n", decodeMs, c.what,
                    closeMs);
        EXPECT_TRUE(inspector.isNull()) << c.what;
        EXPECT_LT(closeMs, std::max<qint64>(decodeMs / 4, 20)) << c.what;
    }
    // The pictures finish (or were never begun) and reach nothing.
    QTest::qWait(int(3 * decodeMs));
}

} // namespace
