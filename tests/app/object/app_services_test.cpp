// Services of the application object that windows call: the live
// transcript, popups from the price list and the page setup.
#include "app/app.h"
#include "app/core/apphooks.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/transcript.h"
#include "app/transcriptfield.h"
#include "app/windowhooks.h"
#include "settings/plist.h"
#include "settings/plistdict.h"

#include "queued.h"

#include <QComboBox>
#include <QPrinter>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A transcript window as the application object sees it.
class LogWindow : public QWidget, public ServerLogKind {
public:
    void AddToCurrentMessage(const QString &text) override
    {
        CurrentMessage += text;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    }
    QString CurrentMessage;
    bool onGuiThread = true;
};

// A transcript window as the program builds it: a transcript field that
// the application object feeds.
class FieldLogWindow : public QWidget, public ServerLogKind {
public:
    FieldLogWindow() : field(new TranscriptField(this)) {}
    void AddToCurrentMessage(const QString &text) override { field->Update(text); }
    TranscriptField *field;
};

} // namespace

TEST(LiveTranscript, AWindowOpenedWhileAWorkersTextIsOnItsWayShowsItOnce)
{
    App *app = App::instance();
    ::Transcript::instance()->clear();
    app->DoLogLiveUpdate("> CWD orders\n");

    QThread *worker = QThread::create([app] { app->DoLogLiveUpdate("< 250 OK\n"); });
    worker->start();
    worker->wait();
    delete worker;
    // The worker's text is stored; the window opens before it was handed out.
    FieldLogWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return ::Transcript::instance()->shownText() == ::Transcript::instance()->text(); }, 5000));
    EXPECT_EQ(window.field->toPlainText(), "> CWD orders\n< 250 OK\n");
    EXPECT_EQ(window.field->toPlainText(), ::Transcript::instance()->text());

    worker = QThread::create([app] { app->DoLogLiveUpdate("> STOR a.jpg\n"); });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.field->toPlainText().contains("STOR"); }, 5000));
    EXPECT_EQ(window.field->toPlainText(), ::Transcript::instance()->text());
}

TEST(LiveTranscript, WorkersWriteAndOnlyTheFrontTranscriptWindowFollowsOnTheGuiThread)
{
    App *app = App::instance();
    ::Transcript::instance()->clear();
    app->DoLogLiveUpdate("before any window\r\n");

    LogWindow back, front;
    back.show();
    front.show();
    front.activateWindow();
    QTest::qWait(20);

    QThread *worker = QThread::create([app] {
        app->DoLogLiveUpdate("> USER lab-customer\r\n");
        app->DoLogLiveUpdate("> PASS hunter2\r\n< 230 Logged in\r");
    });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_TRUE(QTest::qWaitFor([&] { return front.CurrentMessage.contains("230"); }, 5000));

    EXPECT_EQ(front.CurrentMessage, "> USER ******\n> PASS ******\n< 230 Logged in\n");
    EXPECT_TRUE(front.onGuiThread);
    EXPECT_TRUE(back.CurrentMessage.isEmpty()) << "only the first transcript window follows";
    EXPECT_EQ(app->Transcript(), "before any window\n> USER ******\n> PASS ******\n< 230 Logged in\n");
    EXPECT_FALSE(app->Transcript().contains("hunter2"));
    EXPECT_FALSE(app->Transcript().contains("lab-customer"));

    // An empty text changes nothing.
    app->DoLogLiveUpdate(QString());
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(front.CurrentMessage, "> USER ******\n> PASS ******\n< 230 Logged in\n");
}

TEST(PricePopups, RowsAreAddedAndNoneIsSelected)
{
    AppHooks::priceListXml = [] {
        return QString("<PriceList><Delivery>Pickup,Ship to me</Delivery></PriceList>");
    };
    QComboBox popup;
    App::instance()->PopulatePopupMenu("delivery", &popup);
    ASSERT_EQ(popup.count(), 2);
    EXPECT_EQ(popup.itemText(1), "Ship to me");
    EXPECT_EQ(popup.currentIndex(), -1);

    popup.setCurrentIndex(0);
    App::instance()->PopulatePopupMenu("Delivery", &popup);
    EXPECT_EQ(popup.count(), 4) << "rows already there stay";
    EXPECT_EQ(popup.currentIndex(), 0);

    // A price list that does not parse adds nothing and harms nobody.
    AppHooks::priceListXml = [] { return QString("<PriceList><Delivery>Pickup"); };
    App::instance()->PopulatePopupMenu("Delivery", &popup);
    EXPECT_EQ(popup.count(), 4);
    AppHooks::resetToDefaults();
}

TEST(PageSetup, OneForTheWholeRun)
{
    App *app = App::instance();
    app->CheckForPageSetup();
    ASSERT_TRUE(app->pageSetup);
    QPrinter *first = app->pageSetup.get();
    first->setPageOrientation(QPageLayout::Landscape);
    app->CheckForPageSetup();
    EXPECT_EQ(app->pageSetup.get(), first);
    EXPECT_EQ(app->pageSetup->pageLayout().orientation(), QPageLayout::Landscape);
}

// A document with its debug flag set shows each error it records as the
// program's notice; without the flag it records quietly.
TEST(DebugDocuments, ShowTheirErrorsAsNotices)
{
    Notifications::instance()->clearHistory();
    plist document;
    document.root()->SetString(QStringLiteral("Name"), QStringLiteral("Lab"));
    document.root()->SetBoolean(QStringLiteral("Name"), true); // a text is no Boolean
    ASSERT_TRUE(document.error());
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());

    document.setDebug(true);
    document.root()->SetBoolean(QStringLiteral("Name"), true);
    ASSERT_TRUE(document.error());
    const QList<Notification> shown = Notifications::instance()->history();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, GlobalMethods::kGrowlError());
    EXPECT_EQ(shown[0].message, document.errorMessage());
    Notifications::instance()->clearHistory();
}
