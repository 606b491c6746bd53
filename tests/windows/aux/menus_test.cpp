// Every auxiliary window opens from its menu item, as the program wires
// them: the application's items and the main window's.
#include "auxtestsupport.h"
#include "app/app.h"
#include "app/buttons.h"
#include "app/core/programinfo.h"
#include "app/menubars.h"
#include "app/labels.h"
#include "app/core/transcript.h"
#include "app/core/prefkeys.h"
#include "windows/main/filetypes.h"
#include "windows/main/thumbnailholder.h"
#include "order/calculateorder.h"
#include "testsupport.h"
#include "windows/aux/about.h"
#include "windows/aux/auxhooks.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/helpviewer.h"
#include "windows/aux/inspectorwindow.h"
#include "windows/aux/libcurllicense.h"
#include "windows/aux/pricepage.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/runsheetviewer.h"
#include "windows/aux/serverlog.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/maincontainer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

using auxtest::openWindows;

// Wires the menu items, the main container and the auxiliary windows through their own
// registration calls, so that a test can pick an item by name and then look for the window among
// the open ones. The handlers, the hooks and the main window are shared by the whole process,
// which is why TearDown removes what a test left behind before the next one counts windows.
// Resources are read from the source tree, not from an installed program.
class MenuItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::instance()->AddMenuHandlers();
        MainContainer::RegisterHooks();
        AuxWindows::RegisterHooks();
        ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
    }
    void TearDown() override
    {
        // The windows go first and the hooks and handlers after them, so the windows are destroyed
        // while their wiring is still in place. A test that made no main window is fine here if
        // existing() gives null, since deleting null does nothing.
        delete Main::existing();
        auxtest::deleteVisibleWindows();
        MainHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
        MenuHandlers::clearForTesting();
    }
};

TEST_F(MenuItems, TheApplicationsItemsOpenAboutHelpAndThePriceList)
{
    // The price list is loaded from the lab data in the source tree before the price window is
    // asked for, so this test has known prices without fetching them.
    ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
    // Each item is chosen twice to tell the windows that are reused from those made anew: two
    // requests leave one About and one price window, but two help windows.
    for (int twice = 0; twice < 2; ++twice) {
        MenuHandlers::Choose(nullptr, "AppleAboutLumbrel");
        MenuHandlers::Choose(nullptr, "PriceViewer");
        MenuHandlers::Choose(nullptr, "InstructionManual");
    }
    EXPECT_EQ(openWindows<About>().size(), 1);
    ASSERT_EQ(openWindows<PriceWindow>().size(), 1);
    PriceWindow *prices = openWindows<PriceWindow>()[0];
    // The price page is made after the window opens: HTMLlist() stays empty until it is there, so
    // the text is read only after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prices->HTMLlist().isEmpty(); }, 60000));
    EXPECT_TRUE(prices->HTMLViewer1()->toPlainText().contains("Economy Prints"));
    const QList<Helpviewer *> help = openWindows<Helpviewer>();
    ASSERT_EQ(help.size(), 2); // a new one per request
    ASSERT_TRUE(QTest::qWaitFor([&] { return !help[0]->HTMLViewer1()->toPlainText().isEmpty(); }, 60000));
    EXPECT_TRUE(help[0]->HTMLViewer1()->toPlainText().contains("Choosing pictures"));
}

// These items are chosen with the main window as the first argument, where the application's own
// items pass nullptr. Choosing each twice must still leave one transcript and one order summary.
TEST_F(MenuItems, TheMainWindowsItemsOpenTheTranscriptAndTheOrderSummary)
{
    Main *window = Main::instance();
    window->show();
    MenuHandlers::Choose(window, "UploadLogger");
    MenuHandlers::Choose(window, "UploadLogger");
    EXPECT_EQ(openWindows<ServerLog>().size(), 1);
    MenuHandlers::Choose(window, "WindowOrderSummary");
    MenuHandlers::Choose(window, "WindowOrderSummary");
    const QList<RunSheetViewer *> summaries = openWindows<RunSheetViewer>();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0]->windowTitle(), Main::kSummary());
    EXPECT_TRUE(summaries[0]->PushButton1()->isVisible());
    EXPECT_TRUE(summaries[0]->OrderDisplay()->toPlainText().contains("Approximate Total Sale"));
}

// Pictures of every window as the desktop shows it, for a person to look
// at: run under Xvfb with QT_QPA_PLATFORM=xcb and LUMBREL_AUX_SCREENSHOTS
// naming a folder. Each window is saved alone (<name>.png) and with the
// whole screen (<name>-screen.png).
TEST_F(MenuItems, Screenshots)
{
    const QString folder = qEnvironmentVariable("LUMBREL_AUX_SCREENSHOTS");
    // Without the variable the test skips itself, so an ordinary run writes no pictures and opens
    // none of these windows.
    if (folder.isEmpty())
        GTEST_SKIP() << "LUMBREL_AUX_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // Saves one window and hides it again, so that it does not cover the next one in the
    // whole-screen picture and first() no longer finds it. A failed ASSERT in here leaves only the
    // lambda; the test goes on to the next window.
    auto shoot = [&](QWidget *window, const char *name) {
        ASSERT_NE(window, nullptr) << name;
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name;
        QTest::qWait(400);
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QLatin1String(name) + ".png")));
        // Window id 0 stands for the whole screen, so this picture shows the window among whatever
        // else is on the desktop.
        EXPECT_TRUE(window->screen()->grabWindow(0).save(QDir(folder).filePath(QLatin1String(name) + "-screen.png")));
        window->hide();
    };
    // Finds a window by its class name among the visible top-level widgets, subclasses included.
    // It gives nullptr where none is shown, which shoot() then reports under the picture's name.
    auto first = [](const char *className) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(className))
                return w;
        return nullptr;
    };
    Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
    Prefs::setValue(PrefKeys::Address, QStringLiteral("12 Harbour Road, Portmoor"));
    Prefs::setValue(PrefKeys::Phone, QStringLiteral("555 0100"));
    ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
    QFile::remove(PricePage::pageFile());

    MenuHandlers::Choose(nullptr, "AppleAboutLumbrel");
    About *about = qobject_cast<About *>(first("About"));
    shoot(about, "about");
    // An opener that swallows every link keeps the press on the About window's label from starting
    // a browser. The About window is already hidden by then, but QTest sends the press straight to
    // the label.
    URLClickableTextClass::setUrlOpenerForTesting([](const QUrl &) { return true; });
    QTest::mousePress(about->URLClickableTextClass1(), Qt::LeftButton);
    shoot(first("libcurlLicense"), "libcurl-licence");
    MenuHandlers::Choose(nullptr, "PriceViewer");
    shoot(first("PriceWindow"), "prices");
    MenuHandlers::Choose(nullptr, "InstructionManual");
    auto *help = qobject_cast<Helpviewer *>(first("Helpviewer"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !help->HTMLViewer1()->toPlainText().isEmpty(); }, 60000));
    shoot(help, "help");

    // A static local is initialized once per process, so the file types are not set up a second
    // time when the test is repeated in one run.
    static const bool typesKnown = [] {
        FileTypes::InitializeAll();
        return true;
    }();
    ASSERT_TRUE(typesKnown);
    QTemporaryDir pictures;
    for (int i = 0; i < 3; ++i) {
        QImage picture(1200, 800, QImage::Format_RGB32);
        // Hues 0, 70 and 140 give the three pictures clearly different colours, so the chosen one
        // can be told apart by eye.
        picture.fill(QColor::fromHsv(i * 70, 160, 220));
        ASSERT_TRUE(picture.save(pictures.filePath(QStringLiteral("photo %1.jpg").arg(i)), "JPEG"));
    }
    Main *window = Main::instance();
    window->show();
    window->SortFilesAndDrawThumbs(pictures.path());
    // The listing goes on through the event loop, so row 1, the second of the three pictures, is
    // chosen only once the main window is no longer busy.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->busy(); }, 20000));
    window->setListIndex(1);
    window->Thumbnailviewer()->ShowInspector(1);
    auto *inspector = qobject_cast<InspectorWindow *>(first("InspectorWindow"));
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([inspector] { return !inspector->isLoading(); }, 20000));
    shoot(inspector, "inspector");

    MenuHandlers::Choose(window, "WindowOrderSummary");
    shoot(first("RunSheetViewer"), "order-summary");
    // Feeds an invented session to the log before the transcript window opens, so its picture has
    // lines to show, among them a login whose display can be checked by eye.
    App::instance()->DoLogLiveUpdate("> GET https://lab.example/Lumbrel/VersionCheck.plist\n< HTTP 200, 2210 bytes\n"
                                     "> USER customer\n> PASS secret\n< 230 Logged in\n");
    MenuHandlers::Choose(window, "UploadLogger");
    QTest::qWait(700);
    shoot(first("ServerLog"), "transcript");
    URLClickableTextClass::setUrlOpenerForTesting(nullptr);
}

} // namespace
