// Shared set-up of the main-window suites: a run-wide state with fresh
// preferences, an empty working folder, the file types, answered dialogs,
// and helpers that make image files and wait for the window to be idle.
#pragma once

#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "notices.h"
#include "testsupport.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/orderentry/popupcontainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <algorithm>
#include <QListWidget>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// A control at its designed place, or moved right or down and grown from it
// where a text of its form needs more room on this desktop than the design
// gives (Form::fit; the window walk checks that every text is whole).
inline ::testing::AssertionResult PlacedFrom(const QRect &actual, const QRect &design)
{
    if (actual.x() >= design.x() && actual.y() >= design.y() && actual.width() >= design.width()
        && actual.height() >= design.height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << actual.x() << "," << actual.y() << " " << actual.width() << "x"
                                         << actual.height() << ", designed at " << design.x() << "," << design.y()
                                         << " " << design.width() << "x" << design.height();
}

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(images.isValid());
        static const bool typesRegistered = [] {
            FileTypes::InitializeAll();
            ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
            return true;
        }();
        (void)typesRegistered;
        ASSERT_EQ(Main::existing(), nullptr);
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        Notifications::instance()->clearHistory();
        state = std::make_unique<AppState>();
        ASSERT_EQ(AppState::instance(), state.get());
        auto preferences = std::make_unique<plist>();
        Prefs::setFirstRunDefaults(preferences->root());
        state->setLumbrelPreferences(std::move(preferences));
        Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        GlobalMethods::EraseScratchFiles(GlobalMethods::WorkingFolder());

        // The real order-entry panel; its windows are only counted.
        MainContainer::RegisterHooks();
        OrderEntryHooks::showDropShipWindow = [this] { ++dropShipDialogs; };
        OrderEntryHooks::showPaymentWindow = [] {};
        OrderEntryHooks::openGreetingCardWindow = [] {};
        MainHooks::chooseFile = [this](QWidget *) { ++dialogs; return chosen; };
        MainHooks::chooseFolder = [this](QWidget *) { ++dialogs; return chosen; };
        MainHooks::askResumePartial = [this](QWidget *) { ++resumePrompts; return false; };
        MainHooks::askGlobalOrderAddition = [this](QWidget *) { ++additionQuestions; };
        MainHooks::quit = [this] { ++quits; };
        // A close with an unsaved order asks; tests of that answer it
        // themselves, the others let the order go.
        MainHooks::askUnsavedOrder = [this](QWidget *) {
            ++unsavedOrderQuestions;
            return MainHooks::UnsavedOrderAnswer::Quit;
        };
    }

    void TearDown() override
    {
        delete Main::existing();
        MainHooks::resetToDefaults();
        OrderEntryHooks::resetToDefaults();
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        state.reset();
    }

    QString path(const QString &relative) const { return QDir(images.path()).filePath(relative); }

    // Shows the window and waits until the fetch its first showing started
    // has ended: the greeting-card catalogue's pass, which here (no lab's
    // web site) ends in a notice of its own, posted by its worker whenever
    // its request fails. A case that counts notices shows the window so,
    // to count only its own.
    static void showSettled(Main *window)
    {
        window->show();
        auto *panel = dynamic_cast<MainContainer *>(window->MainContainer1());
        if (!panel)
            return; // a stand-in panel fetches nothing
        const CardCacheThread *cards = panel->PopUpContainer1()->GreetingCardListandThumbs();
        ASSERT_TRUE(cards->wasStarted());
        // The pass's own deadline ends it; the bound only catches a hang.
        ASSERT_TRUE(QTest::qWaitFor([cards] { return cards->isFinished(); }, 2 * GreetingCardCache::kPassDeadlineMs))
            << "the greeting-card pass never ended";
    }

    // Closes every shown window but the main window (each runs its closing).
    static void closeOtherWindows()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != Main::existing() && w->isVisible())
                w->close();
        }
    }

    // A JPEG of that size and colour at path(relative).
    QString jpeg(const QString &relative, QSize size = QSize(80, 60), QColor colour = Qt::darkCyan)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path(relative), "JPEG", 90)) << relative.toStdString();
        return path(relative);
    }

    // Lists the item the way a choice does and waits until the thumbnail
    // pass has ended.
    // The listing's end is the event waited for; the bound only catches a
    // hang (a loaded machine takes its time over a large picture).
    bool listAndWait(Main *window, const QString &item, int timeoutMs = 300000)
    {
        window->SortFilesAndDrawThumbs(item);
        return waitIdle(window, timeoutMs);
    }
    static bool waitIdle(Main *window, int timeoutMs = 300000)
    {
        return QTest::qWaitFor([window] { return !window->busy(); }, timeoutMs);
    }
    // Chooses the row, and waits until the look at its file has answered
    // (Main::CallFile).
    static bool choose(Main *window, qint64 row)
    {
        window->setListIndex(row);
        return QTest::qWaitFor([window] { return !window->LookingAtFiles(); }, 30000);
    }

    // Holds the first reading of rows' files (a look, the Upload's) that has
    // read, before it answers, until released; the readings after it pass.
    class HeldLook {
    public:
        HeldLook()
        {
            MainHooks::fileLooked = [gate = m_gate] {
                if (gate->taken.exchange(true))
                    return;
                gate->held = true;
                gate->release.acquire();
            };
        }
        ~HeldLook()
        {
            MainHooks::fileLooked = nullptr;
            release();
        }
        bool waitHeld() const
        {
            return QTest::qWaitFor([gate = m_gate] { return gate->held.load(); }, 30000);
        }
        void release()
        {
            if (!m_gate->released.exchange(true))
                m_gate->release.release();
        }

    private:
        struct Gate {
            std::atomic<bool> taken{false};
            std::atomic<bool> held{false};
            std::atomic<bool> released{false};
            QSemaphore release;
        };
        // Shared with the looks, which may outlive a failed test's gate.
        std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    };

    static QStringList rows(Main *window)
    {
        QStringList texts;
        for (int i = 0; i < window->FileList()->count(); ++i)
            texts << window->FileList()->item(i)->text();
        return texts;
    }

    // ---- orders and prices -----------------------------------------------------
    // A small price list: Photo Print 4x6 0.35 and 5x7 1.25, Canvas 11x14 69.00.
    static QString priceList()
    {
        return QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PriceList><Version>1</Version><Printing>"
            "<Photo_Print><Item><Size>4x6</Size><price>0.35</price></Item>"
            "<Item><Size>5x7</Size><price>1.25</price></Item></Photo_Print>"
            "<Canvas><Item><Size>11x14</Size><price>69.00</price></Item></Canvas>"
            "</Printing></PriceList>");
    }
    static QString prints(int quantity, const char *size = "4x6")
    {
        return QStringLiteral("Quantity:  %1\nPhoto Print\n%2\n---\n").arg(quantity).arg(QLatin1String(size));
    }
    static QString canvas(int quantity) { return QStringLiteral("Quantity:  %1\nCanvas\n11x14\n---\n").arg(quantity); }

    // The summary lines, sorted (their order follows first appearance).
    static QStringList sortedSummary()
    {
        QStringList lines = CalculateOrder::Summary();
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // The summary that pricing the current order from nothing gives: every
    // charged image's own order and the order for all images once per
    // charged image (a file that cannot be sent is not charged). Leaves the
    // summary as that.
    QStringList summaryFromScratch()
    {
        CalculateOrder::ClearSummary();
        for (const auto &line : GlobalMethods::CollectedOrderData) {
            if (line->FileProblem.isEmpty())
                CalculateOrder::ParseOrderString(line->OrderForThisFile + state->GlobalOrder, 1);
        }
        return sortedSummary();
    }

    // One image of a saved order.
    struct SavedImage {
        QString file;  // its path
        QString name;  // its upload name as saved
        QString order; // its own order
        QString details;
    };
    // Writes a saved order at path(relative) and returns its path.
    QString savedOrder(const QString &relative, const SavedOrderHeader &header, const QList<SavedImage> &images)
    {
        SavedOrder order{header, {}};
        for (const SavedImage &image : images) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(image.file);
            line->MyUploadFolderName = image.name;
            line->OrderForThisFile = image.order;
            line->Details = image.details;
            line->myFileSize = quint64(QFileInfo(image.file).size());
            order.lines.append(line);
        }
        EXPECT_TRUE(testsupport::writeFile(path(relative), GlobalMethods::SavedOrderDocument(order)));
        return path(relative);
    }

    // The three sequences of the order: lines, rows, inspector slots.
    static bool aligned(Main *window)
    {
        const qsizetype n = GlobalMethods::CollectedOrderData.size();
        if (window->FileList()->count() != n || window->inspectors().size() != n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (window->FileList()->item(int(i))->text() != GlobalMethods::CollectedOrderData[i]->MyUploadFolderName)
                return false;
        }
        return true;
    }

    // The notifications' messages so far.
    static QStringList notices() { return testsupport::noticeLines(); }

    QTemporaryDir images;
    std::unique_ptr<AppState> state;
    QString chosen;
    int dialogs = 0;
    int resumePrompts = 0;
    int additionQuestions = 0;
    int quits = 0;
    int unsavedOrderQuestions = 0;
    int dropShipDialogs = 0;
};
