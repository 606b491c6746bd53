// The main window's menus and the windows it opens: the order summary, the
// server transcript, the customer profile and the large previews.
#include "mainfixture.h"

#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/orderentrycontrols.h"
#include "app/windowhooks.h"
#include "labdata/startuphooks.h"
#include "order/runsheet.h"
#include "windows/main/mainhooks.h"
#include "windows/main/thumbnailholder.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>

namespace {

using MainMenus = MainFixture;

// The windows the main window opens, as it sees them.
class Viewer : public QWidget, public RunSheetViewerKind {
public:
    Viewer(const QString &text, bool refreshable) : text(text), refreshable(refreshable)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    QString text;
    bool refreshable;
};

class Log : public QWidget, public ServerLogKind {
public:
    Log() { setAttribute(Qt::WA_DeleteOnClose); }
    void AddToCurrentMessage(const QString &text) override { received += text; }
    QString received;
};

TEST_F(MainMenus, TheWindowCarriesItsTenCommandsAndTheEditMenuItsCaptions)
{
    Main *window = Main::instance();
    for (const char *name : {"EditUserProfile", "FileOpen", "FileSelectFolder", "RemoveFile", "FileImportOrder",
                             "HelpCheckForUpdate", "WindowOrderSummary", "UploadLogger", "EditResumePartial",
                             "WindowIncompleteOrders"})
        EXPECT_TRUE(MenuHandlers::hasHandler(window, QLatin1String(name))) << name;
    for (const char *name : {"PrefsLink", "InstructionManual", "FileSaveOrder", "PriceViewer", "AppleAboutLumbrel"})
        EXPECT_FALSE(MenuHandlers::hasHandler(window, QLatin1String(name))) << name;

    // The Edit menu's first item reads "Undo" in the window's own bar.
    QMenu *edit = window->menuBar()->findChild<QMenu *>(QStringLiteral("EditMenu"));
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(edit->actions().isEmpty());
    EXPECT_EQ(edit->actions()[0]->objectName(), "EditUndo");
    EXPECT_EQ(edit->actions()[0]->text(), "Undo");
    EXPECT_EQ(edit->actions()[0]->shortcut(), QKeySequence("Ctrl+Z"));

    // "Remove Image From Order" follows the Remove Selected button, not the
    // selection; Check for Update is always there.
    jpeg("a.jpg");
    ASSERT_TRUE(listAndWait(window, path("a.jpg")));
    window->setListIndex(-1);
    window->SetButtons();
    MenuBar1::instance()->refresh(window);
    EXPECT_EQ(MenuBar1::instance()->item("RemoveFile")->isEnabled(), window->DeleteButton()->isEnabled());
    EXPECT_TRUE(MenuBar1::instance()->item("HelpCheckForUpdate")->isEnabled());
    window->DeleteButton()->SetMyState(false);
    MenuBar1::instance()->refresh(window);
    EXPECT_FALSE(MenuBar1::instance()->item("RemoveFile")->isEnabled());
}

// The items and their shortcuts follow the window as its state changes,
// with no menu opened in between: a listing, its end, a removal, an import.
TEST_F(MainMenus, ShortcutsFollowTheWindowsStateAtOnce)
{
    Main *window = Main::instance();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    int saves = 0;
    MenuHandlers::AddMenuHandler(QStringLiteral("FileSaveOrder"), [&saves] {
        ++saves;
        return false;
    });
    const auto restoreHandlers = qScopeGuard([] { MenuHandlers::clearForTesting(); });
    auto enabled = [](const char *name) { return MenuBar1::instance()->item(QLatin1String(name))->isEnabled(); };
    auto press = [window](Qt::Key key) {
        QTest::keyClick(window->FileList(), key, Qt::ControlModifier);
        QApplication::processEvents();
    };

    // A listing under way: nothing that would change or save the order.
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(window->FileList()->count(), 2);
    for (int i = 0; i < 30; ++i)
        jpeg(QStringLiteral("g/%1.jpg").arg(i));
    window->SortFilesAndDrawThumbs(path("g"));
    ASSERT_TRUE(window->busy());
    for (const char *off : {"FileOpen", "FileSelectFolder", "FileImportOrder", "FileSaveOrder", "RemoveFile"})
        EXPECT_FALSE(enabled(off)) << off;
    press(Qt::Key_S);
    press(Qt::Key_D);
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window->FileList()->count(), 32);

    // Its end: Save Order and Remove Image From Order are there at once.
    for (const char *on : {"FileOpen", "FileSelectFolder", "FileImportOrder", "FileSaveOrder", "RemoveFile"})
        EXPECT_TRUE(enabled(on)) << on;
    press(Qt::Key_S);
    EXPECT_EQ(saves, 1);
    press(Qt::Key_D);
    EXPECT_EQ(window->FileList()->count(), 31);

    // Removing the last image leaves nothing to save or remove.
    window->EraseChosenFiles();
    EXPECT_FALSE(enabled("FileSaveOrder"));
    EXPECT_FALSE(enabled("RemoveFile"));
    press(Qt::Key_S);
    EXPECT_EQ(saves, 1);

    // An import: nothing to save while it runs, Save Order at once after it.
    window->importTheOrder(savedOrder("one.vedErera", SavedOrderHeader{}, {{jpeg("h/a.jpg"), "a.jpg", prints(1), QString()}}));
    if (window->busy()) {
        EXPECT_FALSE(enabled("FileSaveOrder"));
        EXPECT_FALSE(enabled("FileImportOrder"));
    }
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(window->FileList()->count(), 1);
    EXPECT_TRUE(enabled("FileSaveOrder"));
    EXPECT_TRUE(enabled("FileImportOrder"));
    press(Qt::Key_S);
    EXPECT_EQ(saves, 2);
}

TEST_F(MainMenus, OrderSummaryIsOneWindowShownAgainAsItWas)
{
    int made = 0;
    MainHooks::newRunSheetViewer = [&](const QString &text, bool refreshable) {
        ++made;
        return new Viewer(text, refreshable);
    };
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, jpeg("a.jpg")));
    MenuHandlers::Choose(window, QStringLiteral("WindowOrderSummary"));
    QList<QWidget *> open = GlobalMethods::OpenWindowsOf<RunSheetViewerKind>();
    ASSERT_EQ(open.size(), 1);
    auto *summary = dynamic_cast<Viewer *>(open[0]);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->windowTitle(), Main::kSummary());
    EXPECT_EQ(summary->text, GlobalMethods::CreateRunSheet());
    EXPECT_TRUE(summary->text.contains("a.jpg"));
    EXPECT_TRUE(summary->refreshable);

    // Chosen again after the order changed: the same window is shown.
    ASSERT_TRUE(listAndWait(window, jpeg("b.jpg")));
    MenuHandlers::Choose(window, QStringLiteral("WindowOrderSummary"));
    EXPECT_EQ(GlobalMethods::OpenWindowsOf<RunSheetViewerKind>().size(), 1);
    EXPECT_EQ(made, 1);

    // A viewer with another title (an interrupted upload's review) is not
    // the summary.
    summary->close();
    QWidget *review = MainHooks::newRunSheetViewer(QStringLiteral("old order"), false);
    review->setWindowTitle(QStringLiteral("Review of Partially Uploaded Order"));
    review->show();
    MenuHandlers::Choose(window, QStringLiteral("WindowOrderSummary"));
    open = GlobalMethods::OpenWindowsOf<RunSheetViewerKind>();
    ASSERT_EQ(open.size(), 2);
    int summaries = 0;
    for (QWidget *viewer : open)
        summaries += viewer->windowTitle() == Main::kSummary();
    EXPECT_EQ(summaries, 1);
    qDeleteAll(open);
}

TEST_F(MainMenus, TranscriptIsNeverOpenedTwiceAndUserProfileAsksForTheProfileWindow)
{
    int made = 0;
    MainHooks::newServerLog = [&] {
        ++made;
        return new Log;
    };
    Main *window = Main::instance();
    window->show();
    MenuHandlers::Choose(window, QStringLiteral("UploadLogger"));
    MenuHandlers::Choose(window, QStringLiteral("UploadLogger"));
    const QList<QWidget *> logs = GlobalMethods::OpenWindowsOf<ServerLogKind>();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(made, 1);
    delete logs[0];

    // Without the transcript window's subsystem nothing opens.
    MainHooks::resetToDefaults();
    MenuHandlers::Choose(window, QStringLiteral("UploadLogger"));
    MenuHandlers::Choose(window, QStringLiteral("WindowOrderSummary"));
    EXPECT_TRUE(GlobalMethods::OpenWindowsOf<ServerLogKind>().isEmpty());
    EXPECT_TRUE(GlobalMethods::OpenWindowsOf<RunSheetViewerKind>().isEmpty());

    // The profile window is the profile subsystem's: Edit > User Profile
    // asks for it every time (it brings an open one to the front).
    int profileAsked = 0;
    MainHooks::showProfileWindow = [&] { ++profileAsked; };
    MenuHandlers::Choose(window, QStringLiteral("EditUserProfile"));
    MenuHandlers::Choose(window, QStringLiteral("EditUserProfile"));
    EXPECT_EQ(profileAsked, 2);
    MainHooks::resetToDefaults();
}

// ---- large previews -----------------------------------------------------------------

// A large preview as the main window sees it: it knows its order line, and
// is deleted when closed (or, kept, only hidden).
class KeptInspector : public QWidget, public InspectorWindowKind {
public:
    explicit KeptInspector(std::weak_ptr<OrderSummary> line, bool kept = true) : m_line(std::move(line))
    {
        setAttribute(Qt::WA_DeleteOnClose, !kept);
    }
    qint64 inspectedRow() const override
    {
        const auto line = m_line.lock();
        return line ? GlobalMethods::CollectedOrderData.indexOf(line.get()) : -1;
    }

private:
    std::weak_ptr<OrderSummary> m_line;
};

class MainInspectors : public MainFixture {
protected:
    // a.jpg to d.jpg in f/, and large previews that are deleted when closed.
    void fourImagesWithClosingPreviews()
    {
        for (const char *name : {"f/a.jpg", "f/b.jpg", "f/c.jpg", "f/d.jpg"})
            jpeg(QLatin1String(name));
        MainHooks::newInspectorWindow = [](const MainHooks::InspectorRequest &request) {
            auto *preview = new KeptInspector(request.line, false);
            preview->show();
            return static_cast<QWidget *>(preview);
        };
    }
};

TEST_F(MainInspectors, EachPreviewKeepsToItsOwnImageThroughRemovalsAndClosing)
{
    fourImagesWithClosingPreviews();
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, path("f")));
    for (qint64 row : {0, 2, 3})
        window->Thumbnailviewer()->ShowInspector(row);
    QList<QPointer<QWidget>> &previews = window->inspectors();
    ASSERT_EQ(previews.size(), 4);
    QPointer<QWidget> a = previews[0], c = previews[2], d = previews[3];
    ASSERT_TRUE(a && c && d);
    EXPECT_FALSE(previews[1]);

    // Removing a's image closes a's preview; the others move with their
    // images and know their new rows.
    window->setListIndex(0);
    window->RemoveFileFromOrder();
    EXPECT_TRUE(aligned(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.isNull(); }, 60000));
    EXPECT_EQ(previews[1], c);
    EXPECT_EQ(previews[2], d);
    EXPECT_EQ(dynamic_cast<InspectorWindowKind *>(c.data())->inspectedRow(), 1);
    EXPECT_EQ(dynamic_cast<InspectorWindowKind *>(d.data())->inspectedRow(), 2);

    // Closing c's preview while another row is selected empties c's slot only.
    window->setListIndex(0);
    c->close();
    EXPECT_FALSE(previews[1]);
    EXPECT_EQ(previews[2], d);
    window->Thumbnailviewer()->ShowInspector(1); // opens a new one for c's image
    ASSERT_TRUE(previews[1]);
    EXPECT_NE(previews[1], c);

    // A preview that survives its close leaves its slot all the same.
    MainHooks::newInspectorWindow = [](const MainHooks::InspectorRequest &request) {
        auto *kept = new KeptInspector(request.line);
        kept->show();
        return static_cast<QWidget *>(kept);
    };
    window->Thumbnailviewer()->ShowInspector(0);
    QPointer<QWidget> kept = previews[0];
    ASSERT_TRUE(kept);
    kept->close();
    EXPECT_FALSE(previews[0]);
    window->Thumbnailviewer()->ShowInspector(0);
    EXPECT_TRUE(previews[0]);
    EXPECT_NE(previews[0], kept);

    // An image that leaves the order leaves its preview without a row.
    window->setListIndex(2);
    window->RemoveFileFromOrder();
    EXPECT_TRUE(aligned(window));
    if (d) {
        EXPECT_EQ(dynamic_cast<InspectorWindowKind *>(d.data())->inspectedRow(), -1);
    }
    QPointer<QWidget> keptToo = previews[0];
    window->EraseChosenFiles();
    EXPECT_TRUE(window->inspectors().isEmpty());
    EXPECT_TRUE(keptToo && keptToo->isHidden());
    delete kept;
    delete keptToo;
}

// Removing given lines (a greeting card withdrawn) takes their rows, their
// previews and their services with them; the selected image stays selected.
TEST_F(MainInspectors, RemovingGivenLinesKeepsTheRestAligned)
{
    fourImagesWithClosingPreviews();
    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("f")));
    CalculateOrder::setXmlstring(priceList());
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    lines[0]->OrderForThisFile = prints(2);
    lines[2]->OrderForThisFile = canvas(1);
    state->GlobalOrder = prints(1, "5x7");
    summaryFromScratch();
    window->Thumbnailviewer()->ShowInspector(2);
    QPointer<QWidget> c = window->inspectors()[2];
    ASSERT_TRUE(c);

    window->setListIndex(3);
    window->RemoveOrderLines({lines[0].get(), lines[2].get()});
    EXPECT_EQ(rows(window), QStringList({"b.jpg", "d.jpg"}));
    EXPECT_TRUE(aligned(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.isNull(); }, 60000));
    EXPECT_EQ(window->ListIndex(), 1);
    EXPECT_EQ(window->NumberOfImages()->text(), "2");
    EXPECT_EQ(sortedSummary(), summaryFromScratch());

    // The selected image itself goes: its neighbour is selected.
    window->RemoveOrderLines({lines[1].get()});
    EXPECT_EQ(rows(window), QStringList({"b.jpg"}));
    EXPECT_EQ(window->ListIndex(), 0);
    CalculateOrder::setXmlstring(QString());
}

} // namespace
