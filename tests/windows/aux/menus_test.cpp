// Every auxiliary window opens from its menu item, as the program wires
// them: the application's items and the main window's.
#include "app/app.h"
#include "app/buttons.h"
#include "app/core/programinfo.h"
#include "app/menubars.h"
#include "order/calculateorder.h"
#include "testsupport.h"
#include "windows/aux/about.h"
#include "windows/aux/auxhooks.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/helpviewer.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/runsheetviewer.h"
#include "windows/aux/serverlog.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>

namespace {

// The top-level windows, guarded: deleting one deletes its menus too.
QList<QPointer<QWidget>> topLevel()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    return windows;
}

template <typename Window>
QList<Window *> openWindows()
{
    QList<Window *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            found << window;
    return found;
}

class MenuItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::instance()->AddMenuHandlers();
        AuxWindows::RegisterHooks();
        ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
    }
    void TearDown() override
    {
        delete Main::existing();
        for (const QPointer<QWidget> &w : topLevel())
            if (w && w->isVisible())
                delete w.data();
        MainHooks::resetToDefaults();
        WindowHooks::resetToStandins();
        MenuHandlers::clearForTesting();
    }
};

TEST_F(MenuItems, TheApplicationsItemsOpenAboutHelpAndThePriceList)
{
    ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
    for (int twice = 0; twice < 2; ++twice) {
        MenuHandlers::Choose(nullptr, "AppleAboutLumbrel");
        MenuHandlers::Choose(nullptr, "PriceViewer");
        MenuHandlers::Choose(nullptr, "InstructionManual");
    }
    EXPECT_EQ(openWindows<About>().size(), 1);
    ASSERT_EQ(openWindows<PriceWindow>().size(), 1);
    EXPECT_TRUE(openWindows<PriceWindow>()[0]->HTMLViewer1()->toPlainText().contains("Economy Prints"));
    const QList<Helpviewer *> help = openWindows<Helpviewer>();
    ASSERT_EQ(help.size(), 2); // a new one per request
    EXPECT_TRUE(help[0]->HTMLViewer1()->toPlainText().contains("Choose your pictures"));
}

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

} // namespace
