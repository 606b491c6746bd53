// Orders taken from the main window (the real window and its order-entry
// panel) through their upload windows to the local lab: its FTP and SFTP
// servers, and its mail server for the confirmation.
#include "labuploadfixture.h"

#include "loopbackservers.h"
#include "queued.h"
#include "app/core/appstate.h"
#include "app/core/base64lines.h"
#include "app/core/installconfig.h"
#include "app/core/paymentchoice.h"
#include "app/core/transcript.h"
#include "order/filedigests.h"
#include "upload/mycurlsmbs.h"
#include "upload/imagessent.h"
#include "upload/orderform.h"
#include "upload/sentorder.h"
#include "mail/idssmtpsocket.h"
#include "windows/upload/mailthread.h"
#include "order/savedorderreader.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/listingthread.h"
#include "windows/main/thumbnailholder.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/resume/backburner.h"
#include "windows/resume/unreadableorder.h"
#include "windows/resume/sentorders.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTreeWidget>

#include <cerrno>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

enum class Protocol { FTP, SFTP };

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

class UploadWindowLab : public LabUploadFixture {
protected:
    // The lab's settings for the server, as its configuration gives them.
    bool useServer(Protocol protocol)
    {
        const bool sftp = protocol == Protocol::SFTP;
        server = lab->server(sftp ? "sftp" : "ftp");
        if (server.isEmpty())
            return false;
        Prefs::setValue(PrefKeys::theProtocol, QLatin1String(sftp ? "SFTP" : "FTP"));
        Prefs::setValue(PrefKeys::UploadAddress, lab->json.value("host").toString());
        Prefs::setValue(PrefKeys::ftpPort, QString::number(server.value("port").toInt()));
        Prefs::setValue(PrefKeys::DefaultUserID, server.value("user").toString());
        Prefs::setValue(PrefKeys::ftpPassword, server.value("password").toString());
        Prefs::setValue(PrefKeys::TopLevelDirectory, QLatin1String(sftp ? "~" : ""));
        return true;
    }
    // Waits until the resumes started under main are over: an order that a
    // look at the working folder finds to mail again goes through one, and
    // has its upload window once it is over.
    static bool finishedResumes(Main *main)
    {
        return QTest::qWaitFor([main] { return !main->resumingUploads(); }, 30000);
    }
    // Uploads limited to 2 MiB/s, so that a pause finds
    // a file half sent; over that many sessions (0: as the preferences say).
    static void slowLine(int sessions = 0)
    {
        UploadWindowHooks::transferSettings = [sessions] {
            TransferSettings s = TransferSettings::FromPreferences();
            s.maxSendSpeed = 2 * kMiB;
            if (sessions > 0)
                s.sessions = sessions;
            return s;
        };
    }
    // Lists the folder's images in the main window, gives each an order and
    // starts the upload there; the new upload window.
    UploadWindow *uploadFromMain(Main *window, const QString &folder)
    {
        EXPECT_TRUE(listAndWait(window, path(folder)));
        for (qsizetype i = 0; i < lines().size(); ++i) {
            lines()[i]->OrderForThisFile = prints(int(i) + 1);
            CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile, 1);
        }
        window->MainContainer1()->CheckForLegalOrder();
        UploadWindow *opened = uploadInMainWindow(window);
        EXPECT_TRUE(lines().isEmpty());
        EXPECT_NE(opened, nullptr) << "no upload window opened";
        return opened;
    }

    // An order of one picture of about that many bytes ("<images>/one.jpg")
    // from the main window; its upload window.
    UploadWindow *onePictureFromMain(const QString &images, qsizetype bytes)
    {
        bigJpeg(images + "/one.jpg", bytes);
        return uploadFromMain(Main::instance(), images);
    }

    // The next start's mail server, one that answers; what the customer was
    // told and the transcript begin anew.
    void mailServerAnswers()
    {
        useMailServer(lab->server("smtp").value("port").toInt());
        Notifications::instance()->clearHistory();
        Transcript::instance()->clear();
    }

    // Whether the server holds every image of the local folder, byte for
    // byte, and an order form announcing them (of today, unless named).
    void expectLanded(const QString &localImages, const QString &workingFolder, QString formName = QString()) const
    {
        if (formName.isEmpty())
            formName = OrderForm::FileName(QDate::currentDate());
        const QDir images(path(localImages));
        const QStringList names = images.entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            EXPECT_TRUE(testsupport::readFile(onServer(workingFolder, name)) == testsupport::readFile(images.filePath(name)))
                << name.toStdString() << " differs on the server";
        }
        const QString form = BletchleyPark().DoDecryption(QString::fromUtf8(
            testsupport::readFile(onServer(workingFolder, formName))));
        EXPECT_TRUE(form.contains(QStringLiteral("There should be %1 ").arg(names.size()))) << form.toStdString();
    }

    // The Message-ID of a mail as mails() gives it; empty when it has none.
    static QString messageIdOf(const QString &mail)
    {
        static const QRegularExpression id(QStringLiteral("\r\nMessage-ID: (<[^>\r\n]+>)\r\n"));
        return id.match(mail).captured(1);
    }

    // The first upload that starts goes to a port where no server listens,
    // the others to the lab's server.
    static void firstUploadFails()
    {
        const quint16 port = testsupport::closedPort();
        EXPECT_NE(port, 0);
        UploadWindowHooks::transferSettings = [started = 0, port]() mutable {
            TransferSettings s = TransferSettings::FromPreferences();
            if (started++ == 0)
                s.portText = QString::number(port);
            return s;
        };
    }

    // The order folders on the lab's server that this test's orders made.
    QStringList labFolders() const
    {
        const QString mine = QStringLiteral("Lind%1").arg(testsupport::runToken());
        return QDir(server.value("home").toString())
            .entryList({QLatin1Char('*') + mine + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // An order from the main window, paused once part of its big image is on
    // the server: its working folder, left for "Interrupted Uploads". Over
    // one session the small image waits behind the big one, and the pause
    // never finds it begun.
    QString interruptedOrder(Main *main, const QString &images, int sessions = 0)
    {
        slowLine(sessions);
        bigJpeg(images + "/big.jpg", 4 * kMiB);
        jpeg(images + "/small.jpg");
        UploadWindow *window = uploadFromMain(main, images);
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        const QString folder = window->myWorkingFolder();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(onServer(folder, "big.jpg")).size() > kMiB / 2; }, 60000));
        window->PushButton2()->click();
        EXPECT_TRUE(closes(window));
        UploadWindowHooks::transferSettings = [] { return TransferSettings::FromPreferences(); };
        return folder;
    }

    // "Reload Order" in "Interrupted Uploads" for the order of that folder;
    // true once the main window holds it.
    bool reload(Main *main, const QString &folder)
    {
        if (!chooseInInterruptedUploads(folder, 1))
            return false;
        return QTest::qWaitFor([main] { return !main->busy() && !lines().isEmpty(); }, 20000);
    }
    // "Resume Upload" in "Interrupted Uploads" for the order of that folder;
    // the upload window that takes it, once it is open.
    UploadWindow *resumeFromInterruptedUploads(const QString &folder)
    {
        if (!chooseInInterruptedUploads(folder, 0))
            return nullptr;
        UploadWindow *resumed = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (UploadWindow *window : UploadWindow::openWindows()) {
                if (window->myWorkingFolder() == folder)
                    resumed = window;
            }
            return resumed != nullptr;
        }, 20000)) << "no upload window took the order";
        return resumed;
    }
    // Selects the order data of that folder's order in "Interrupted Uploads"
    // and presses Resume Upload (0) or Reload Order (1).
    bool chooseInInterruptedUploads(const QString &folder, int button)
    {
        auto *window = new BackBurner;
        window->Timer1_Action();
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->listing(); }, 10000));
        QTreeWidgetItem *data = nullptr;
        const QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem *order = root->child(i);
            if (order->text(0) != QFileInfo(folder).fileName())
                continue;
            for (int j = 0; j < order->childCount(); ++j) {
                if (order->child(j)->text(0) == QLatin1String(GlobalMethods::kOrderDataFileName))
                    data = order->child(j);
            }
        }
        EXPECT_NE(data, nullptr) << "the order is not listed";
        if (!data) {
            delete window;
            return false;
        }
        data->setSelected(true);
        EXPECT_TRUE(window->RetrieveButton(button)->isEnabled());
        window->RetrieveButton(button)->click();
        delete window;
        return true;
    }

    // A kill of the program while the order's window sends or mails: the
    // order's folder as it is on disk meets the next start. The windows go
    // (as the loop's end takes them), then meanwhile runs, then the folder
    // is put back as it was.
    static void killedWith(const QString &folder, const std::function<void()> &meanwhile = {})
    {
        QTemporaryDir kept;
        ASSERT_TRUE(kept.isValid());
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &file : files)
            ASSERT_TRUE(QFile::copy(QDir(folder).filePath(file), QDir(kept.path()).filePath(file)));
        UploadWindow::EndAllUploads();
        if (meanwhile)
            meanwhile();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &file : files)
            ASSERT_TRUE(QFile::copy(QDir(kept.path()).filePath(file), QDir(folder).filePath(file)));
    }
};

class UploadWindowLabTest : public UploadWindowLab, public ::testing::WithParamInterface<Protocol> {};

// The program's folder, with its "Temp" and the register of sent orders, on
// a small file system of its own that a test fills up (SmallDisk).
class SmallDiskLab : public UploadWindowLab {
protected:
    void SetUp() override
    {
        UploadWindowLab::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        disk = std::make_unique<testsupport::SmallDisk>(QFileInfo(GlobalMethods::WorkingFolder()).absolutePath(),
                                                        8 * kMiB);
        if (!disk->mounted())
            GTEST_SKIP() << "no small file system for the program's folder: " << disk->why().toStdString();
        ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
        ASSERT_TRUE(useServer(Protocol::FTP));
    }
    void TearDown() override
    {
        UploadWindowLab::TearDown();
        disk.reset();
    }

    std::unique_ptr<testsupport::SmallDisk> disk;
};

// Two orders from the main window, the second queued behind the first; the
// first paused half-way and resumed from the main window after the second
// has gone through. Each lands whole, is confirmed once, and leaves no
// working folder; the last one quits as the customer asked.
TEST_P(UploadWindowLabTest, TwoQueuedOrdersOnePausedAndResumedReachTheLab)
{
    if (!useServer(GetParam()))
        GTEST_SKIP() << "the lab runs no server for this protocol";
    slowLine();
    Main *main = Main::instance();
    bigJpeg("A/big.jpg", 6 * kMiB);
    const QString small = bigJpeg("A/small.jpg", 200 * 1024);
    bigJpeg("B/one.jpg", 300 * 1024);

    UploadWindow *first = uploadFromMain(main, "A");
    ASSERT_NE(first, nullptr);
    const QString folderA = first->myWorkingFolder();
    UploadWindow *second = uploadFromMain(main, "B");
    ASSERT_NE(second, nullptr);
    const QString folderB = second->myWorkingFolder();
    EXPECT_EQ(second->windowIndex, 2);

    // Paused once the big image is partly on the server and the window
    // shows it going.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QFileInfo(onServer(folderA, "big.jpg")).size() > kMiB / 2 && first->UploadProgressBar()->value() > 0
               && !first->FileNameHere()->text().isEmpty();
    }, 60000));
    EXPECT_FALSE(second->uploadstarted());
    EXPECT_EQ(second->StatusDisplay()->text(), "Waiting my turn.  I am upload #2");
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    const qint64 partial = QFileInfo(onServer(folderA, "big.jpg")).size();
    EXPECT_LT(partial, 6 * kMiB);
    EXPECT_TRUE(QFileInfo(QDir(folderA).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    // The order's folder says how much of it is on the server, never more
    // than is there whole (an image whose last bytes arrived as the pause
    // came was not seen arriving); the prompt and Interrupted Uploads tell it.
    const int whole = QFileInfo(onServer(folderA, "small.jpg")).size() == QFileInfo(small).size() ? 1 : 0;
    const std::optional<ImagesSent::Count> recorded = ImagesSent::Read(folderA);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->images, 2);
    EXPECT_LE(recorded->sent, whole);
    EXPECT_TRUE(BackBurner::OrderDetails(QFileInfo(folderA)).startsWith(
        BackBurner::kOrderDetails().arg(2).arg(BackBurner::kImagesSent().arg(recorded->sent))))
        << BackBurner::OrderDetails(QFileInfo(folderA)).toStdString();

    // The second order's turn.
    ASSERT_TRUE(closes(second, 60000));
    expectLanded("B", folderB);
    EXPECT_FALSE(QFileInfo::exists(folderB));
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails()[0].contains(QFileInfo(folderB).fileName()));
    EXPECT_EQ(programQuits, 0);

    // The first order, resumed from the main window, continues where the
    // server's copy ends.
    main->MainContainer1()->AutoQuitButton()->setChecked(true);
    main->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads(); }, 10000));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *resumed = UploadWindow::openWindows().constFirst();
    EXPECT_EQ(resumed->myWorkingFolder(), folderA);
    ASSERT_TRUE(closes(resumed, 60000));
    expectLanded("A", folderA);
    EXPECT_FALSE(QFileInfo::exists(folderA));

    // One confirmation per order, and the quit after the last upload.
    const QStringList sent = mails();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[1].contains(QFileInfo(folderA).fileName()));
    const QStringList shown = notices();
    EXPECT_EQ(shown.filter("Success: Your order was successfully uploaded.").size(), 2);
    EXPECT_EQ(shown.filter("Success: E-mail notification to the lab was successful.").size(), 2);
    EXPECT_EQ(shown.filter("Upload Paused: "), QStringList({"Upload Paused: " + UploadWindow::kGrowlPauseMessage()}));
    EXPECT_TRUE(shown.filter("Error: ").isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Session Completed: Tessary Lumbrel Client automatically quit after successfully "
                               "completing all uploads."));
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000));
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
}

INSTANTIATE_TEST_SUITE_P(Lab, UploadWindowLabTest, ::testing::Values(Protocol::FTP, Protocol::SFTP),
                         [](const auto &info) { return info.param == Protocol::FTP ? "FTP" : "SFTP"; });

// Once every file is on the server the order is sent: Pause is off and a
// press that still reaches the window changes nothing. A mail server that
// hangs up before the message leaves the order sent all the same: the
// customer is told once that the lab was not mailed, and the confirmation
// stays with the order, which "Interrupted Uploads" then mails, once, with
// the Message-ID of the first attempt, sending nothing of the order again.
TEST_F(UploadWindowLab, AnOrderOnTheServerCanNoLongerBePausedAndARefusedMailIsKeptAndSentLater)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    useMailServer(lab->server("smtp_trouble").value("close").toInt());
    UploadWindow *window = onePictureFromMain("C", 100 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();

    ASSERT_TRUE(QTest::qWaitFor([window] { return !isOpen(window) || window->myMailThread(); }, 30000));
    ASSERT_TRUE(isOpen(window)) << "closed before its mail";
    EXPECT_TRUE(window->uploadSuccessful);
    EXPECT_FALSE(window->PushButton2()->isEnabled());
    window->PushButton2_Action();
    EXPECT_FALSE(window->Aborting);
    EXPECT_FALSE(window->close()); // while the mail goes out

    ASSERT_TRUE(closes(window));
    expectLanded("C", folder);
    const QStringList shown = notices();
    EXPECT_TRUE(shown.filter("Upload Paused").isEmpty());
    EXPECT_EQ(shown.filter("Success: Your order was successfully uploaded.").size(), 1);
    EXPECT_EQ(shown.filter("Error: ").join(" | "),
              "Error: " + UploadWindow::kReassurance() + " " + UploadWindow::kMailKept())
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.filter("E-mail notification to the lab was successful").isEmpty());
    // Kept, marked sent and not confirmed.
    EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailPending);
    const QString messageId = SentOrder::MessageId(folder);
    EXPECT_FALSE(messageId.isEmpty());

    // Resumed from "Interrupted Uploads" with a mail server that answers.
    mailServerAnswers();
    UploadWindow *resumed = resumeFromInterruptedUploads(folder);
    ASSERT_NE(resumed, nullptr);
    ASSERT_TRUE(closes(resumed, 60000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(mails().size(), 1);
    EXPECT_EQ(messageIdOf(mails()[0]), messageId);
    EXPECT_FALSE(Transcript::instance()->text().contains("STOR ")) << "a file was sent again";
    EXPECT_EQ(notices().filter("Success: E-mail notification to the lab was successful.").size(), 1)
        << notices().join(" | ").toStdString();
}

// A mail server that stores the message and answers its 250 only 20 s
// later, within the mail client's reply time-out: the window waits for it,
// the customer is told that the lab was mailed, and the order is done with:
// one message, and nothing left to mail again.
TEST_F(UploadWindowLab, ASlowMailServersLate250IsWaitedForAndTold)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    useMailServer(lab->server("smtp").value("late_port").toInt());
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("SL", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(closes(window, 90000));
    const QStringList shown = notices();
    EXPECT_EQ(shown.filter("Success: E-mail notification to the lab was successful.").size(), 1)
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.filter("Error: ").isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(mails().size(), 1);
    EXPECT_FALSE(SentOrders::FinishAll(main));
    ASSERT_TRUE(finishedResumes(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(mails().size(), 1);
}

// The message went out and the mail server never answered it: its 250 came
// after the client's reply time-out, or it closed the connection with the
// message stored. The customer is told that the mail may have reached the
// lab, the confirmation stays with the order, and the next start mails it
// once more as the same message (the lab's mail system tells the repeat by
// its Message-ID), then removes the order.
TEST_F(UploadWindowLab, AMailTheServerNeverAnsweredMayHaveReachedTheLabAndIsSentAgainAsTheSameMessage)
{
    struct Case {
        const char *why;
        const char *port; // of the lab's mail server
        int replyTimeoutMs;
    } cases[] = {
        {"the 250 comes after the client's time-out", "late_port", 5000},
        {"the connection closes after the message", "dropped_port", 0},
    };
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const qsizetype before = mails().size();
        Notifications::instance()->clearHistory();
        useMailServer(lab->server("smtp").value(QLatin1String(c.port)).toInt());
        UploadWindowHooks::mailReplyTimeoutMs = c.replyTimeoutMs;
        const QString images = QStringLiteral("NA%1").arg(++n);
        UploadWindow *window = onePictureFromMain(images, 10 * 1024);
        ASSERT_NE(window, nullptr);
        const QString folder = window->myWorkingFolder();
        ASSERT_TRUE(closes(window, 90000));
        // The server has the message; the customer is told it may.
        ASSERT_EQ(mails().size(), before + 1);
        const QString messageId = messageIdOf(mails().constLast());
        EXPECT_FALSE(messageId.isEmpty());
        const QStringList shown = notices();
        EXPECT_EQ(shown.filter("Error: ").join(" | "),
                  "Error: " + UploadWindow::kMailUnanswered() + " " + UploadWindow::kMailKept())
            << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.filter(UploadWindow::kReassurance()).isEmpty());
        EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailPending);
        EXPECT_EQ(SentOrder::MessageId(folder), messageId);

        // The next start, with a mail server that answers.
        UploadWindowHooks::mailReplyTimeoutMs = 0;
        mailServerAnswers();
        EXPECT_FALSE(SentOrders::FinishAll(main)) << "the sent order is offered as unfinished";
        ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().size() == 1; }, 10000));
        ASSERT_TRUE(closes(UploadWindow::openWindows().constFirst(), 60000));
        EXPECT_FALSE(QFileInfo::exists(folder));
        ASSERT_EQ(mails().size(), before + 2);
        EXPECT_EQ(messageIdOf(mails().constLast()), messageId) << "the repeat is another message";
        EXPECT_EQ(notices().filter("Success: E-mail notification to the lab was successful.").size(), 1)
            << notices().join(" | ").toStdString();
    }
}

// "Quit when uploads are finished." with two orders, the first of which
// fails: the second is sent and confirmed, but nothing says that every
// upload succeeded, the failed order's window stays with its reason, and
// the program waits for the customer to close it. That close quits, as the
// closing of the last upload window does, the other order having been sent;
// the failed order stays for later.
TEST_F(UploadWindowLab, AutoQuitWaitsForAFailedOrdersWindowAndNeverCallsTheRunASuccess)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    firstUploadFails();
    Main *main = Main::instance();
    bigJpeg("QA/one.jpg", 10 * 1024);
    bigJpeg("QB/one.jpg", 10 * 1024);
    UploadWindow *first = uploadFromMain(main, "QA");
    ASSERT_NE(first, nullptr);
    UploadWindow *second = uploadFromMain(main, "QB");
    ASSERT_NE(second, nullptr);
    // Ticked with the last order (a new order's listing clears it).
    main->MainContainer1()->AutoQuitButton()->setChecked(true);
    const QPointer<UploadWindow> failed = first;
    const QString folderA = first->myWorkingFolder();
    const QString folderB = second->myWorkingFolder();

    ASSERT_TRUE(closes(second, 60000));
    expectLanded("QB", folderB);
    EXPECT_FALSE(QFileInfo::exists(folderB));
    // A quit comes from the event loop, queued at the window's close.
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_TRUE(failed) << "the failed order's window went";
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->StatusDisplay()->text(), UploadWindow::kOrderNotSent());
    EXPECT_EQ(programQuits, 0) << "the program quit while the failed order's window was open";
    QStringList shown = notices();
    EXPECT_TRUE(shown.filter("Session Completed").isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.filter("Error: " + UploadWindow::kNetworkError()).size(), 1) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.filter("Success: E-mail notification to the lab was successful.").size(), 1);
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails()[0].contains(QFileInfo(folderB).fileName()));

    // The customer has read it and closes it.
    failed->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 5000));
    EXPECT_TRUE(notices().filter("Session Completed").isEmpty()) << notices().join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo(QDir(folderA).filePath(GlobalMethods::kOrderDataFileName)).isFile());
}

// An order whose upload failed is resumed from "Interrupted Uploads" while
// its window still says that it was not sent: the resumed order's window
// takes its place, so the order never has two windows that disagree, and
// the order goes to the lab once.
TEST_F(UploadWindowLab, AResumeTakesThePlaceOfTheOrdersFailedWindow)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    firstUploadFails();
    UploadWindow *window = onePictureFromMain("RF", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QPointer<UploadWindow> failed = window;
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(closes(window, 60000)); // out of the queue, still on screen
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->StatusDisplay()->text(), UploadWindow::kOrderNotSent());

    UploadWindow *resumed = resumeFromInterruptedUploads(folder);
    ASSERT_NE(resumed, nullptr);
    EXPECT_NE(resumed, failed.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failed || !failed->isVisible(); }, 5000))
        << "the order's old window still says it was not sent";
    ASSERT_TRUE(closes(resumed, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failed; }, 5000));
    expectLanded("RF", folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(mails().size(), 1);
    EXPECT_EQ(labFolders(), QStringList{QFileInfo(folder).fileName()});
}

// The lab's server refuses the login: the customer is told that the server
// refused it, with its answer, not that the connection has a problem; the
// order stays in "Temp", to be resumed once the login works.
TEST_F(UploadWindowLab, ARefusedLoginIsToldAsSuchAndTheOrderStays)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Prefs::setValue(PrefKeys::ftpPassword, QStringLiteral("not the lab's password"));
    Main *main = Main::instance();
    jpeg("L/one.jpg");
    UploadWindow *window = uploadFromMain(main, "L");
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(closes(window, 60000));
    const QStringList errors = notices().filter(GlobalMethods::kGrowlError() + ": ");
    ASSERT_EQ(errors.size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(errors[0].startsWith(GlobalMethods::kGrowlError() + ": "
                                     + myCURLSMBS::kLoginRefused().arg(lab->json.value("host").toString(), "530")))
        << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains(UploadWindow::kNetworkError()));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_FALSE(QFileInfo::exists(onServer(folder)));
}

// The public-address page answers one byte every 5 seconds: after 10
// seconds the form is written without the address, as when the page fails,
// and the order goes.
TEST_F(UploadWindowLab, ATricklingAddressPageHoldsTheOrderTenSecondsAtMost)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Prefs::setValue(PrefKeys::IPaddressURL, lab->json.value("https_base").toString() + "/_lab/stream?every=5");
    Main *main = Main::instance();
    jpeg("T/one.jpg");
    QElapsedTimer clock;
    clock.start();
    UploadWindow *window = uploadFromMain(main, "T");
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->StatusDisplay()->text() == window->kCreatingOrderForm(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([window] { return !isOpen(window) || window->uploadstarted(); }, 15000))
        << "still " << window->StatusDisplay()->text().toStdString() << " after " << clock.elapsed() << " ms";
    EXPECT_GE(clock.elapsed(), 9000);
    const QString form = BletchleyPark().DoDecryption(QString::fromUtf8(
        testsupport::readFile(QDir(folder).filePath(OrderForm::FileName(QDate::currentDate())))));
    EXPECT_TRUE(form.contains("\nLogon from IP  by Lumbrel ")) << form.toStdString();
    ASSERT_TRUE(closes(window, 60000));
    expectLanded("T", folder);
}

// Quit while the order waits for its public address: the promise of the
// question holds. The window closes at once, the program quits, and the
// order is in "Temp" whole for the next start.
TEST_F(UploadWindowLab, QuitWhileTheAddressPageTricklesQuitsAndKeepsTheOrder)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Prefs::setValue(PrefKeys::IPaddressURL, lab->json.value("https_base").toString() + "/_lab/stream?every=5");
    Main *main = Main::instance();
    jpeg("Q/quit-one.jpg");
    UploadWindow *window = uploadFromMain(main, "Q");
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->StatusDisplay()->text() == window->kCreatingOrderForm(); }, 60000));
    QTest::qWait(500);
    EXPECT_TRUE(MenuHandlers::Choose(main, QStringLiteral("FileQuit")));
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_TRUE(closes(window, 2000)) << window->StatusDisplay()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000));
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
    EXPECT_TRUE(GlobalMethods::ReadSavedOrder(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).has_value());
    EXPECT_TRUE(GlobalMethods::RetrieveOrderFormFromTempFolder(folder).has_value());
    EXPECT_FALSE(QFileInfo::exists(onServer(folder, "quit-one.jpg")));
}

// Quit while an order goes to the lab, the question left open until the
// upload and its mail have ended: Quit then quits at once, and nothing of
// the question is remembered: a later order paused does not quit the
// program.
TEST_F(UploadWindowLab, AQuitConfirmedAfterTheUploadsEndedQuitsThenAndIsForgotten)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("QL", 100 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(preparedOrStopped(window));
    bool endedBeforeTheAnswer = false;
    UploadWindowHooks::askStopUploads = [&](QWidget *) {
        ++stopQuestions;
        // The question stays open while the order goes and is confirmed.
        endedBeforeTheAnswer = QTest::qWaitFor([] { return UploadWindow::openWindows().isEmpty(); }, 60000);
        return true;
    };
    EXPECT_TRUE(MenuHandlers::Choose(main, QStringLiteral("FileQuit")));
    EXPECT_EQ(stopQuestions, 1);
    ASSERT_TRUE(endedBeforeTheAnswer);
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000)) << "the confirmed quit was lost";
    expectLanded("QL", folder);
    EXPECT_EQ(mails().size(), 1);

    // A later order, paused: the program goes on.
    slowLine();
    bigJpeg("QM/big.jpg", 4 * kMiB);
    UploadWindow *later = uploadFromMain(main, "QM");
    ASSERT_NE(later, nullptr);
    const QString laterFolder = later->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(onServer(laterFolder, "big.jpg")).size() > 0; }, 30000));
    later->PushButton2()->click();
    ASSERT_TRUE(closes(later));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(programQuits, 1) << "a quit answered long ago came back";
    EXPECT_TRUE(QFileInfo(QDir(laterFolder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
}

// An interrupted order brought back into the main window and not changed is
// that order, whichever road sends it: Upload there goes on in its own
// folder, once; a Resume of it in the meantime, or the next start's
// prompt, sends it no second time, and the copy left in the main window is
// refused with the day and the folder it was sent as. Folders and mails are
// counted on the lab's side.
TEST_F(UploadWindowLab, AReloadedOrderReachesTheLabOnceWhicheverRoadSendsIt)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();

    // Reload, then Upload in the main window.
    const QString first = interruptedOrder(main, "RA");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(reload(main, first));
    main->MainContainer1()->CheckForLegalOrder();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(lines().isEmpty()) << "the order stayed in the main window";
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *going = UploadWindow::openWindows().constFirst();
    EXPECT_EQ(going->myWorkingFolder(), first);
    ASSERT_TRUE(closes(going, 60000));
    expectLanded("RA", first);
    EXPECT_EQ(labFolders(), QStringList{QFileInfo(first).fileName()});
    EXPECT_EQ(mails().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(first));
    // Nothing is left for the next start to offer.
    EXPECT_FALSE(SentOrders::FinishAll(main));

    // Reload, then Resume from "Interrupted Uploads"; the copy in the main
    // window is refused afterwards.
    const QString second = interruptedOrder(main, "RB");
    ASSERT_FALSE(second.isEmpty());
    ASSERT_TRUE(reload(main, second));
    main->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads(); }, 10000));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    ASSERT_TRUE(closes(UploadWindow::openWindows().constFirst(), 60000));
    expectLanded("RB", second);
    Notifications::instance()->clearHistory();
    main->MainContainer1()->CheckForLegalOrder();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty()) << "the copy was sent again";
    EXPECT_FALSE(lines().isEmpty()) << "the refused copy left the main window";
    const QStringList refused = notices().filter("was sent to the lab on");
    ASSERT_EQ(refused.size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(refused[0].contains(QFileInfo(second).fileName())) << refused[0].toStdString();
    EXPECT_EQ(labFolders().size(), 2);
    EXPECT_EQ(mails().size(), 2);

    // Changed, the copy is a new order of its own.
    lines()[0]->OrderForThisFile = prints(3);
    CalculateOrder::ParseOrderString(lines()[0]->OrderForThisFile, 1);
    main->MainContainer1()->CheckForLegalOrder();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *changed = UploadWindow::openWindows().constFirst();
    EXPECT_NE(changed->myWorkingFolder(), second);
    ASSERT_TRUE(closes(changed, 60000));
    EXPECT_EQ(labFolders().size(), 3);
    EXPECT_EQ(mails().size(), 3);
}

// One rule for what can be sent, from the listing to the lab. A picture
// under a name that is no picture's ("mid.dat" holding a JPEG) and files of
// other kinds (a BMP, a PSD) are listed unmarked, charged and sent as they
// are named; those the renderer cannot draw show its placeholder. Files
// that cannot be printed, an empty ".jpg" and a text under a picture's
// name, are marked when they are listed, each with its true reason, their
// rows say that their services are not counted, and the order is kept from
// "Ready to send", with a notice naming them, until they are removed; then
// the rest of the order reaches the lab. An order handed over with such a
// file (by an earlier version) is refused before it connects, naming the
// file, and the customer is asked once what becomes of it.
TEST_F(UploadWindowLab, FilesThatCannotBeSentAreMarkedWhenListedAndNeverReachTheLab)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    BackBurner::RegisterHooks();
    const auto oldAsk = UnreadableOrder::ask;
    const auto restore = qScopeGuard([&] {
        UnreadableOrder::ask = oldAsk;
        GlobalMethods::setOrderFormOtherKeyHandler({});
    });
    QStringList asked;
    UnreadableOrder::ask = [&](QWidget *, const QString &title, const QString &text) {
        // What failed is the picture, not the order form.
        EXPECT_EQ(title, UnreadableOrder::kPictureTitle());
        asked << text;
        return UnreadableOrder::Choice::Undecided;
    };
    Main *main = Main::instance();
    jpeg("U/good.jpg");
    ASSERT_TRUE(QFile::copy(jpeg("mid.jpg"), path("U/mid.dat")));
    testsupport::writeFile(path("U/empty.jpg"), QByteArray());
    testsupport::writeFile(path("U/text.jpg"), QByteArray("These are the captions, not a picture.\n"));
    {
        QImage bmp(40, 30, QImage::Format_RGB32);
        bmp.fill(Qt::darkRed);
        ASSERT_TRUE(bmp.save(path("U/paint.bmp"), "BMP"));
    }
    testsupport::writeFile(path("U/layers.psd"), QByteArray("8BPS\0\x01", 6) + " layers of a picture Qt cannot draw");
    ASSERT_TRUE(listAndWait(main, path("U")));
    ASSERT_EQ(lines().size(), 6);
    QHash<QString, qsizetype> row;
    for (qsizetype i = 0; i < lines().size(); ++i) {
        row.insert(lines()[i]->MyUploadFolderName, i);
        lines()[i]->OrderForThisFile = prints(1);
        if (lines()[i]->charged())
            CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile, 1);
    }
    using T = GlobalMethods::SendableTexts;
    const struct {
        const char *name;
        QString why;
    } marks[] = {
        {"good.jpg", {}},
        {"mid.dat", {}},
        {"empty.jpg", T::kIsEmpty()},
        {"text.jpg", T::kIsNotItsNamedPicture().arg("JPEG")},
        {"paint.bmp", {}},
        {"layers.psd", {}},
    };
    for (const auto &m : marks) {
        ASSERT_TRUE(row.contains(m.name)) << m.name;
        EXPECT_EQ(lines()[row[m.name]]->FileProblem.toStdString(), m.why.toStdString()) << m.name;
        EXPECT_EQ(main->LineReadable(row[m.name]), m.why.isEmpty()) << m.name;
        EXPECT_EQ(lines()[row[m.name]]->charged(), m.why.isEmpty()) << m.name;
    }
    // The four files that can be sent are charged, the two others not.
    const QStringList charged = sortedSummary();
    EXPECT_EQ(charged, summaryFromScratch());
    EXPECT_EQ(charged.join(QString()).toStdString(), "4:\tPhoto Print\t4x6\t0.35\n");
    const QString tip =
        main->FileList()->model()->data(main->FileList()->model()->index(int(row["text.jpg"]), 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(GlobalMethods::RowCannotBeSent("text.jpg", T::kIsNotItsNamedPicture().arg("JPEG"))))
        << tip.toStdString();
    const QStringList told = notices().filter(GlobalMethods::CannotBeSent("empty.jpg", T::kIsEmpty()));
    ASSERT_EQ(told.size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(ListingThread::kMoreUnsendable().arg(QString(), "1").trimmed())) << told[0].toStdString();
    // What the renderer cannot draw shows its placeholder, and nothing
    // else says so.
    for (const char *other : {"paint.bmp", "layers.psd"}) {
        main->setListIndex(row[other]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !main->Thumbnailviewer()->myImage().isNull(); }, 10000)) << other;
        EXPECT_EQ(main->Thumbnailviewer()->myImage(), ImageRenderer::FailurePicture(main->Thumbnailviewer()->size()))
            << other;
        EXPECT_FALSE(main->PathWindow()->text().contains("cannot be sent")) << main->PathWindow()->text().toStdString();
    }
    // Shown, the row says so too, not "File not found", and that its
    // services are not counted; a picture under another name shows as a
    // picture.
    main->setListIndex(row["empty.jpg"]);
    EXPECT_TRUE(main->PathWindow()->text().endsWith(GlobalMethods::RowCannotBeSent("empty.jpg", T::kIsEmpty())))
        << main->PathWindow()->text().toStdString();
    main->setListIndex(row["mid.dat"]);
    EXPECT_TRUE(main->LineReadable(row["mid.dat"]));
    EXPECT_FALSE(main->PathWindow()->text().contains("cannot be sent")) << main->PathWindow()->text().toStdString();

    auto *panel = dynamic_cast<MainContainer *>(main->MainContainer1());
    ASSERT_NE(panel, nullptr);
    panel->CheckForLegalOrder();
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    EXPECT_EQ(panel->ThumbsUp()->text(), MainContainerTexts::kFileUnsendable());
    // Pressed all the same: nothing leaves the main window.
    Notifications::instance()->clearHistory();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(lines().size(), 6);
    EXPECT_EQ(notices().filter("cannot be sent").size(), 1) << notices().join(" | ").toStdString();

    // Removed, the rest goes.
    main->RemoveOrderLines({lines()[row["empty.jpg"]].get(), lines()[row["text.jpg"]].get()});
    ASSERT_EQ(lines().size(), 4);
    panel->CheckForLegalOrder();
    EXPECT_NE(panel->ThumbsUp()->text(), MainContainerTexts::kFileUnsendable());
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(closes(window, 60000));
    QStringList landed = QDir(onServer(folder)).entryList(QDir::Files);
    landed.sort();
    QStringList expected = {OrderForm::FileName(QDate::currentDate()), "good.jpg", "mid.dat", "paint.bmp", "layers.psd"};
    expected.sort();
    EXPECT_EQ(landed, expected);
    for (const char *sent : {"mid.dat", "paint.bmp", "layers.psd"})
        EXPECT_EQ(testsupport::readFile(QDir(onServer(folder)).filePath(sent)), testsupport::readFile(path("U/") + sent))
            << sent;
    EXPECT_EQ(labFolders().size(), 1);

    // An order handed over with the empty file.
    UploadHandOff old;
    old.workingFolder = QDir(GlobalMethods::WorkingFolder()).filePath("Lind-old-order");
    old.orders = linesFor({path("U/good.jpg"), path("U/empty.jpg")});
    old.runSheet = QStringLiteral("Run sheet");
    QString error;
    ASSERT_TRUE(GlobalMethods::SecureNewOrder(old, &error)) << error.toStdString();
    Transcript::instance()->clear();
    Notifications::instance()->clearHistory();
    main->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads() && !UnreadableOrder::busy(); }, 10000));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    ASSERT_EQ(asked.size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(asked[0].contains(GlobalMethods::UploadTexts::kResumeUnsendable().arg("Lind-old-order", "empty.jpg",
                                                                                     T::kIsEmpty())))
        << asked[0].toStdString();
    EXPECT_FALSE(Transcript::instance()->text().contains("USER ")) << "it connected";
    EXPECT_TRUE(QFileInfo(QDir(old.workingFolder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_EQ(labFolders().size(), 1);
}

// A picture cut short on the disk (a copy that stopped half-way) is marked
// when it is listed, with a sentence that names it, is not charged, and
// keeps the order at the Upload; so does one cut short after it was listed,
// which the Upload looks at again because it no longer is as listed.
TEST_F(UploadWindowLab, PicturesCutShortAreMarkedAndRefusedAtTheUpload)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();
    using T = GlobalMethods::SendableTexts;
    const struct {
        const char *name;
        const char *format;
        const char *kind;
    } pictures[] = {
        {"half.jpg", "JPEG", "JPEG"},
        {"half.png", "PNG", "PNG"},
        {"half.tif", "TIFF", "TIFF"},
    };
    for (const auto &p : pictures) {
        QImage image(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
        }
        const QString file = path(QStringLiteral("C/") + p.name);
        ASSERT_TRUE(QDir().mkpath(path("C")));
        ASSERT_TRUE(image.save(file, p.format)) << p.name;
        ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), QFileInfo(file).size() / 2), 0) << p.name;
    }
    jpeg("C/good.jpg");
    jpeg("C/later.jpg");
    ASSERT_TRUE(listAndWait(main, path("C")));
    ASSERT_EQ(lines().size(), 5);
    QHash<QString, qsizetype> row;
    for (qsizetype i = 0; i < lines().size(); ++i) {
        row.insert(lines()[i]->MyUploadFolderName, i);
        lines()[i]->OrderForThisFile = prints(1);
        if (lines()[i]->charged())
            CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile, 1);
    }
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.name);
        const std::shared_ptr<OrderSummary> &line = lines()[row[p.name]];
        EXPECT_EQ(line->FileProblem, T::kIsCutShort().arg(p.kind));
        EXPECT_FALSE(line->charged());
        EXPECT_FALSE(main->LineReadable(row[p.name]));
    }
    EXPECT_EQ(sortedSummary(), QStringList({"2:\tPhoto Print\t4x6\t0.35\n"}));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    main->setListIndex(row["half.png"]);
    EXPECT_TRUE(main->PathWindow()->text().endsWith(GlobalMethods::RowCannotBeSent("half.png", T::kIsCutShort().arg("PNG"))))
        << main->PathWindow()->text().toStdString();
    const QStringList told = notices().filter(" cannot be sent: it ends before its ");
    ASSERT_EQ(told.size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(ListingThread::kMoreUnsendable().arg(QString(), "2").trimmed())) << told[0].toStdString();

    Notifications::instance()->clearHistory();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(notices().filter(GlobalMethods::CannotBeSent("half.jpg", T::kIsCutShort().arg("JPEG"))).size(), 1)
        << notices().join(" | ").toStdString();
    EXPECT_EQ(lines().size(), 5);

    // The cut ones removed, one more is cut after it was listed: the
    // Upload refuses it, naming it, and nothing leaves.
    main->RemoveOrderLines({lines()[row["half.jpg"]].get(), lines()[row["half.png"]].get(),
                            lines()[row["half.tif"]].get()});
    ASSERT_EQ(lines().size(), 2);
    const QString later = path("C/later.jpg");
    ASSERT_EQ(::truncate(QFile::encodeName(later).constData(), QFileInfo(later).size() - 2), 0);
    Notifications::instance()->clearHistory();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(notices().filter(GlobalMethods::CannotBeSent("later.jpg", T::kIsCutShort().arg("JPEG"))).size(), 1)
        << notices().join(" | ").toStdString();
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(labFolders().isEmpty());
}

// A card order: the lab's copy of the form has the card code, the form kept
// in "Temp" meanwhile never has it.
TEST_F(UploadWindowLab, ACardOrderSendsItsCodeToTheLabAndNeverKeepsIt)
{
    for (const Protocol protocol : {Protocol::FTP, Protocol::SFTP}) {
        SCOPED_TRACE(protocol == Protocol::SFTP ? "SFTP" : "FTP");
        if (!useServer(protocol))
            continue;
        ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
        Main *main = Main::instance();
        const QString images = protocol == Protocol::SFTP ? "CS" : "CF";
        bigJpeg(images + "/one.jpg", 50 * 1024);
        jpeg(images + "/two.jpg");
        UploadWindow *window = uploadFromMain(main, images);
        ASSERT_NE(window, nullptr);
        const QString folder = window->myWorkingFolder();
        ASSERT_TRUE(preparedOrStopped(window));
        const QString kept = BletchleyPark().DoDecryption(QString::fromUtf8(
            testsupport::readFile(QDir(folder).filePath(OrderForm::FileName(QDate::currentDate())))));
        EXPECT_TRUE(kept.contains("\nPayment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  \n")) << kept.toStdString();
        ASSERT_TRUE(closes(window, 60000));
        expectLanded(images, folder);
        const QString sent = BletchleyPark().DoDecryption(QString::fromUtf8(
            testsupport::readFile(onServer(folder, OrderForm::FileName(QDate::currentDate())))));
        EXPECT_EQ(sent, QString(kept).replace("V-Code:  \n", "V-Code:  123\n"));
    }
}

// Pause pressed in the instant after the last file arrived, before the
// window has heard of it (its worker's reports wait in the queue): the order
// has one outcome and the customer one notice, and it is confirmed once.
TEST_F(UploadWindowLab, APauseInTheInstantAfterTheLastFileGivesOneOutcomeAndOneNotice)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    slowLine();
    Main *main = Main::instance();
    const qint64 size = QFileInfo(bigJpeg("D/one.jpg", kMiB)).size();
    UploadWindow *window = uploadFromMain(main, "D");
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    const QString image = onServer(folder, "one.jpg");

    // The image under way, then the GUI thread deaf until the worker has
    // told its end (on its own thread, unheard here): it settled on the
    // upload's outcome, which a pause no longer changes. The file whole on
    // the server is not yet that: the worker still checks it there.
    const auto ended = std::make_shared<QSemaphore>();
    QObject::connect(window->myCURLuploadThread(), &CURLUploadThread::finished, window,
                     [ended] { ended->release(); }, Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(image).size() > 0; }, 30000));
    ASSERT_TRUE(ended->tryAcquire(1, 60000)) << "the upload never ended";
    ASSERT_EQ(QFileInfo(image).size(), size);
    ASSERT_TRUE(window->PushButton2()->isEnabled()) << "the window heard of the end before the press";
    window->PushButton2()->click();

    ASSERT_TRUE(closes(window, 60000));
    const QStringList shown = notices();
    const qsizetype paused = shown.filter("Upload Paused").size();
    const qsizetype uploaded = shown.filter("Success: Your order was successfully uploaded.").size();
    EXPECT_EQ(paused + uploaded, 1) << shown.join(" | ").toStdString();
    // Every file was there: the order is sent and confirmed, and gone here.
    EXPECT_EQ(uploaded, 1);
    expectLanded("D", folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(mails().size(), 1);
}

// The event loop ends (a termination) in the instant after the lab's mail
// server took the confirmation, before the window closed: the order is
// done with, and no later start mails it again.
TEST_F(UploadWindowLab, AnOrderWhoseMailWasTakenIsDoneWithWhenTheLoopEnds)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("E", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([window] {
        return !isOpen(window) || (window->myMailThread() && window->myMailThread()->isFinished());
    }, 30000));
    ASSERT_TRUE(isOpen(window)) << "closed before the loop could end";
    ASSERT_TRUE(window->myMailThread()->mySuccess());
    UploadWindow::EndAllUploads();
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a sent and confirmed order stays to be sent again";

    // The next start finds nothing to finish or to ask about.
    EXPECT_FALSE(SentOrders::FinishAll(main));
    ASSERT_TRUE(finishedResumes(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(mails().size(), 1);
}

// Under the installation's "try", a lab's FTP server without TLS takes the
// order in the clear: the window says so while it sends (the status line's
// tip, the order details), as the transcript does.
TEST_F(UploadWindowLab, AnUploadInTheClearSaysItIsNotProtected)
{
    ASSERT_EQ(InstallConfig::current().ftpTls, InstallConfig::FtpTls::Try);
    ASSERT_TRUE(useServer(Protocol::FTP));
    slowLine();
    UploadWindow *window = onePictureFromMain("H", 6 * kMiB);
    ASSERT_NE(window, nullptr);
    const QString sentence = myCURLSMBS::kNotProtected().arg(lab->json.value("host").toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isOpen(window) || window->StatusDisplay()->toolTip() == sentence; },
                                30000));
    ASSERT_TRUE(isOpen(window)) << "closed before it said so";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isOpen(window) || !window->ThisFileOrderField()->toPlainText().isEmpty(); },
                                30000));
    ASSERT_TRUE(isOpen(window));
    EXPECT_TRUE(window->ThisFileOrderField()->toPlainText().startsWith(sentence))
        << window->ThisFileOrderField()->toPlainText().toStdString();
    EXPECT_TRUE(Transcript::instance()->text().contains(sentence));
    ASSERT_TRUE(closes(window, 60000));
}

// The mail server has answered the message with 250 but never answers the
// QUIT: the order is marked as confirmed already, so a kill at that moment
// (the loop ends, nothing more runs) leaves an order that no later start
// mails again.
TEST_F(UploadWindowLab, AnOrderIsMarkedConfirmedAtTheMailServers250BeforeItsQuit)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    useMailServer(lab->server("smtp_trouble").value("stall_at_quit").toInt());
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("G", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    // The QUIT is out and unanswered.
    ASSERT_TRUE(QTest::qWaitFor([window] {
        return !isOpen(window) || Transcript::instance()->text().contains("QUIT");
    }, 30000));
    ASSERT_TRUE(isOpen(window));
    ASSERT_TRUE(window->myMailThread() && window->myMailThread()->isRunning());
    EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailSent);

    // A kill now.
    ASSERT_NO_FATAL_FAILURE(killedWith(folder));
    mailServerAnswers();
    EXPECT_FALSE(SentOrders::FinishAll(main));
    ASSERT_TRUE(finishedResumes(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(mails().isEmpty()) << "the confirmation was mailed a second time";
    EXPECT_FALSE(Transcript::instance()->text().contains("DATA"));
}

// The disk of the program's folder is full when an order reached the
// server whole: its mark cannot be written, so its confirmation is not
// mailed; the customer is told which folder and why, and the order stays.
// Its copy brought back into the main window earlier is that order: once
// there is room, its Upload sends nothing again and mails the lab once, in
// the one folder. Folders and mails are counted on the lab's side. The
// order was paused with every file's copy recorded up to its whole size, so
// the resume on the full disk has no record to write before its files go:
// a file whose transfer had just begun at the pause is recorded as holding
// nothing, the resume could not record it again before sending it, and it
// would rightly go again whole once there is room.
TEST_F(SmallDiskLab, AMarkThatCannotBeWrittenHoldsTheMailAndTheOrderIsMailedOnceThereIsRoom)
{
    Main *main = Main::instance();
    const QString folder = interruptedOrder(main, "DA", 1);
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(reload(main, folder));

    // Resumed from "Interrupted Uploads"; the disk fills as its window opens.
    Notifications::instance()->clearHistory();
    main->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().size() == 1; }, 10000));
    ASSERT_TRUE(disk->fill());
    UploadWindow *resumed = UploadWindow::openWindows().constFirst();
    ASSERT_TRUE(closes(resumed, 60000));
    expectLanded("DA", folder);
    EXPECT_TRUE(mails().isEmpty()) << "mailed without its mark";
    EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::NotSent);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    const QString held = UploadWindow::kConfirmationHeld().arg(QFileInfo(folder).fileName(),
                                                             QDir::toNativeSeparators(folder), "the disk is full",
                                                             UploadWindow::kHeldUntilRoom());
    EXPECT_EQ(notices().filter(held).size(), 1) << notices().join(" | ").toStdString();
    EXPECT_TRUE(notices().filter("successfully uploaded").isEmpty()) << notices().join(" | ").toStdString();

    // Room again: the copy in the main window goes on as that order.
    disk->makeRoom();
    Transcript::instance()->clear();
    main->MainContainer1()->CheckForLegalOrder();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *copy = UploadWindow::openWindows().constFirst();
    EXPECT_EQ(copy->myWorkingFolder(), folder);
    ASSERT_TRUE(closes(copy, 60000));
    EXPECT_FALSE(Transcript::instance()->text().contains("STOR ")) << "a file was sent again";
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(labFolders(), QStringList{QFileInfo(folder).fileName()});
    EXPECT_EQ(mails().size(), 1);
}

// An order that reached the server whole, whose record that guards its
// confirmation cannot be written: the notice says why in words (the disk is
// full, the folder is read-only, the folder was removed meanwhile) and what
// becomes of the order for that cause; no mail goes without the record.
TEST_F(SmallDiskLab, AHeldConfirmationSaysWhyItsRecordCouldNotBeWritten)
{
    Main *main = Main::instance();
    const QString nothingLost = QStringLiteral(
        "Nothing of the order is lost: it stays among the incomplete uploads, and its confirmation is mailed once it "
        "is resumed ");
    const struct {
        const char *what;
        // Applied as the resumed order's window opens, or once its big
        // image is on its way again (the order form is sent by then).
        bool whileSending;
        std::function<bool(const QString &folder)> fault;
        std::function<void()> undo;
        QString why, fate;
        bool kept;
    } cases[] = {
        {"a full disk", false, [this](const QString &) { return disk->fill(); }, [this] { disk->makeRoom(); },
         "the disk is full", nothingLost + "with room on the disk.", true},
        {"a read-only folder", false, [this](const QString &) { return disk->setReadOnly(true); },
         [this] { disk->setReadOnly(false); }, "the folder is read-only",
         nothingLost + "where the folder can be written again.", true},
        {"a folder removed meanwhile", true, [](const QString &folder) { return QDir(folder).removeRecursively(); },
         [] {}, "the folder no longer exists (it was removed)",
         "This computer keeps nothing more of the order to resume or confirm it with: please let the lab know of the "
         "order.",
         false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString images = QStringLiteral("H%1").arg(++n);
        const QString folder = interruptedOrder(main, images);
        ASSERT_FALSE(folder.isEmpty());
        const qint64 partial = QFileInfo(onServer(folder, "big.jpg")).size();
        if (c.whileSending)
            slowLine();
        Notifications::instance()->clearHistory();
        main->ResumePartial();
        ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().size() == 1; }, 10000));
        UploadWindow *resumed = UploadWindow::openWindows().constFirst();
        if (c.whileSending) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(onServer(folder, "big.jpg")).size() > partial; }, 30000));
        }
        ASSERT_TRUE(c.fault(folder));
        ASSERT_TRUE(closes(resumed, 60000));
        c.undo();
        UploadWindowHooks::transferSettings = [] { return TransferSettings::FromPreferences(); };
        expectLanded(images, folder);
        EXPECT_TRUE(mails().isEmpty()) << "mailed without its record";
        const QString held = QStringLiteral("The order \"%1\" is on the lab's server, but its confirmation was not "
                                            "mailed: the record that keeps the order from being sent or confirmed "
                                            "twice could not be written in \"%2\": %3. %4")
                                 .arg(QFileInfo(folder).fileName(), QDir::toNativeSeparators(folder), c.why, c.fate);
        EXPECT_EQ(notices().filter(held).size(), 1) << notices().join(" | ").toStdString();
        EXPECT_TRUE(notices().filter("successfully uploaded").isEmpty()) << notices().join(" | ").toStdString();
        EXPECT_EQ(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile(), c.kept);
        // The next case starts from an empty "Temp".
        QDir(folder).removeRecursively();
    }
}

// The disk fills while the confirmation goes: the lab's 250 is recorded all
// the same (the mark is turned to confirmed in the room it took before the
// mail), so a kill then leaves an order that the next start does not mail
// again.
TEST_F(SmallDiskLab, AConfirmationTakenOnAFullDiskIsRecordedAndNotMailedAgain)
{
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("DB", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    // The mail has begun: its records are on disk. Then the disk is full.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !isOpen(window) || window->myMailThread(); }, 30000));
    ASSERT_TRUE(isOpen(window));
    ASSERT_TRUE(disk->fill());
    EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailPending);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !isOpen(window) || SentOrder::StateOf(folder) == SentOrder::State::MailSent;
    }, 30000));
    ASSERT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailSent) << "the lab's 250 was not recorded";

    // A kill now; the next start has room.
    ASSERT_NO_FATAL_FAILURE(killedWith(folder, [this] { disk->makeRoom(); }));
    EXPECT_FALSE(SentOrders::FinishAll(main));
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(mails().size(), 1);
}

// The event loop ends while the mail server has the message but has not
// answered: the order stays marked as sent, and the next start mails it
// once, sends nothing again, and removes it without asking.
TEST_F(UploadWindowLab, AnOrderWhoseMailHadNotGoneIsMailedOnceAtTheNextStart)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    useMailServer(lab->server("smtp_trouble").value("stall_after_data").toInt());
    Main *main = Main::instance();
    UploadWindow *window = onePictureFromMain("F", 10 * 1024);
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([window] { return !isOpen(window) || window->myMailThread(); }, 30000));
    ASSERT_TRUE(isOpen(window));
    // The message is out; the server takes it and never answers.
    ASSERT_TRUE(QTest::qWaitFor([window] {
        return !isOpen(window) || Transcript::instance()->text().contains(idsSMTPSocket::kSendingEmail());
    }, 30000));
    ASSERT_TRUE(isOpen(window));
    ASSERT_TRUE(window->myMailThread()->isRunning());
    UploadWindow::EndAllUploads();
    ASSERT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_EQ(SentOrder::StateOf(folder), SentOrder::State::MailPending);
    const QString messageId = SentOrder::MessageId(folder);
    EXPECT_FALSE(messageId.isEmpty());
    const QDateTime imageSent = QFileInfo(onServer(folder, "one.jpg")).lastModified();

    // The next start, with a mail server that answers.
    mailServerAnswers();
    EXPECT_FALSE(SentOrders::FinishAll(main)) << "the sent order is offered as unfinished";
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().size() == 1; }, 10000));
    ASSERT_TRUE(closes(UploadWindow::openWindows().constFirst(), 60000));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(mails().size(), 1);
    // The message the first attempt began.
    EXPECT_TRUE(mails()[0].contains("\r\nMessage-ID: " + messageId + "\r\n")) << mails()[0].toStdString();
    EXPECT_EQ(QFileInfo(onServer(folder, "one.jpg")).lastModified(), imageSent);
    // Not even asked for: no FTP session at all.
    EXPECT_FALSE(Transcript::instance()->text().contains("USER ")) << "the order was sent again";
    EXPECT_FALSE(Transcript::instance()->text().contains("EPSV"));
    EXPECT_TRUE(Transcript::instance()->text().contains("DATA")) << "the mail's dialogue is not in the transcript";
    EXPECT_EQ(notices().filter("Success: E-mail notification to the lab was successful.").size(), 1)
        << notices().join(" | ").toStdString();
}

// The form with the cipher byte under its plain text's "| <image>" in the
// file list changed: that block deciphers to other bytes, the size stays.
QByteArray withFileListByteChanged(const QByteArray &form, const QByteArray &image)
{
    const qsizetype at = BletchleyPark().DoDecryption(QString::fromUtf8(form)).toUtf8().lastIndexOf("| " + image);
    EXPECT_GT(at, 0);
    QByteArray cipher = QByteArray::fromBase64(form);
    cipher[at] = char(cipher[at] ^ 0x21);
    return Base64Lines::encode(cipher);
}

QHash<QString, QByteArray> filesIn(const QString &folder)
{
    QHash<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, testsupport::readFile(QDir(folder).filePath(name)));
    return files;
}

QString plainOf(const QByteArray &form) { return BletchleyPark().DoDecryption(QString::fromUtf8(form)); }

// What a resume sends is held to what was recorded when it was written. An
// interrupted order whose order form was cut in half or changed by a byte
// since goes with a form made anew from its order data, whole, in place of
// the lab's copy of the first: the lab reads every image in its run sheet,
// and so does the confirmation. Order data cut in half or changed by a byte
// are never sent: nothing on the lab's server changes, the customer is told
// which order and which file and what to do, and the order stays as it was.
TEST_F(UploadWindowLab, AResumeSendsNoOrderFormOrOrderDataChangedSinceTheyWereWritten)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    PaymentChoice::StoreCOD(Prefs::root());
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    BackBurner::RegisterHooks();
    const auto oldAsk = UnreadableOrder::ask;
    const auto restore = qScopeGuard([&] {
        UnreadableOrder::ask = oldAsk;
        GlobalMethods::setOrderFormOtherKeyHandler({});
    });
    QStringList asked;
    UnreadableOrder::ask = [&](QWidget *, const QString &title, const QString &text) {
        asked << title + u'|' + text;
        return UnreadableOrder::Choice::Undecided;
    };
    Main *main = Main::instance();
    using T = GlobalMethods::UploadTexts;
    const QString formName = OrderForm::FileName(QDate::currentDate());
    const QString dataName = GlobalMethods::kOrderDataFileName;
    // A form cut at the end of a line (of 76 characters, 57 bytes) still
    // deciphers as far as it goes: cut in the middle of its run sheet, it
    // reads as a form with a shorter run sheet.
    const auto halfForm = [](const QByteArray &form) { return form.left(form.indexOf('\n', form.size() / 2)); };
    const auto cutInRunSheet = [](const QByteArray &form) {
        const QByteArray plain = plainOf(form).toUtf8();
        const qsizetype middle = (plain.indexOf("###########") + plain.lastIndexOf("| big.jpg")) / 2;
        return form.left((middle / 57 + 1) * 77 - 1);
    };
    const auto half = [](const QByteArray &bytes) { return bytes.left(bytes.size() / 2); };
    const QString earlierForm = OrderForm::FileName(QDate(2024, 5, 1));
    struct Case {
        const char *what;
        QString file;
        std::function<QByteArray(const QByteArray &)> damage;
        bool readsAsAnOrder; // order data only
    };
    const Case cases[] = {
        {"order form cut in half", formName, halfForm, false},
        {"order form cut short in its run sheet", formName, cutInRunSheet, false},
        {"order form with a byte changed", formName,
         [](const QByteArray &form) { return withFileListByteChanged(form, "big.jpg"); }, false},
        // Interrupted on an earlier day: the new form keeps that day, and
        // so the name of the lab's copy, which it replaces.
        {"order form of an earlier day cut in half", earlierForm, halfForm, false},
        {"order data cut in half", dataName, half, false},
        {"order data with a byte changed", dataName,
         [](const QByteArray &data) { return QByteArray(data).replace("Quantity:  1", "Quantity:  7"); }, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString images = QStringLiteral("H%1").arg(++n);
        const QString folder = interruptedOrder(main, images);
        ASSERT_FALSE(folder.isEmpty());
        const QString name = QFileInfo(folder).fileName();
        const QString form = c.file == dataName ? formName : c.file;
        if (form != formName) {
            // As that day's run wrote it, here and on the lab's server.
            const QByteArray bytes = testsupport::readFile(QDir(folder).filePath(formName));
            ASSERT_TRUE(QFile::rename(QDir(folder).filePath(formName), QDir(folder).filePath(form)));
            ASSERT_TRUE(FileDigests::Record(folder, form, FileDigests::Of(bytes)).ok);
            ASSERT_TRUE(QFile::rename(onServer(folder, formName), onServer(folder, form)));
        }
        const QByteArray labsForm = testsupport::readFile(onServer(folder, form));
        ASSERT_TRUE(plainOf(labsForm).contains("| small.jpg")) << "the lab's copy is not whole";
        const qint64 labsBig = QFileInfo(onServer(folder, "big.jpg")).size();
        const QString file = QDir(folder).filePath(c.file);
        const QByteArray written = testsupport::readFile(file);
        const QByteArray damaged = c.damage(written);
        ASSERT_NE(damaged, written);
        ASSERT_TRUE(testsupport::writeFile(file, damaged));
        const QHash<QString, QByteArray> before = filesIn(folder);
        const qsizetype mailed = mails().size();
        asked.clear();
        Notifications::instance()->clearHistory();

        main->ResumePartial();
        ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads() && !UnreadableOrder::busy(); }, 10000));
        if (c.file == form) {
            EXPECT_EQ(UploadWindow::openWindows().size(), 1) << asked.join(" | ").toStdString();
            if (UploadWindow::openWindows().size() != 1)
                continue;
            ASSERT_TRUE(closes(UploadWindow::openWindows().constFirst(), 60000));
            expectLanded(images, folder, form);
            // One order form, whole, in place of the lab's copy.
            EXPECT_EQ(QDir(onServer(folder)).entryList({"*.txt"}, QDir::Files), QStringList{form});
            const QString sent = plainOf(testsupport::readFile(onServer(folder, form)));
            ASSERT_EQ(mails().size(), mailed + 1);
            for (const char *image : {"| big.jpg", "| small.jpg"}) {
                EXPECT_TRUE(sent.contains(image)) << sent.toStdString();
                EXPECT_TRUE(mails().constLast().contains(image)) << image << " is not in the confirmation";
            }
            EXPECT_TRUE(notices().contains("Error: " + T::kOrderFormMadeAnew().arg(form, name)))
                << notices().join(" | ").toStdString();
            continue;
        }
        EXPECT_TRUE(UploadWindow::openWindows().isEmpty()) << "the order was resumed";
        EXPECT_EQ(testsupport::readFile(onServer(folder, form)), labsForm);
        EXPECT_EQ(QFileInfo(onServer(folder, "big.jpg")).size(), labsBig);
        EXPECT_EQ(filesIn(folder), before);
        EXPECT_EQ(mails().size(), mailed);
        if (c.readsAsAnOrder) {
            // Asked once: reloaded into the main window and checked there, or cancelled.
            EXPECT_EQ(asked, QStringList{UnreadableOrder::kDataTitle() + u'|'
                                         + T::kResumeDataChanged().arg(name, dataName, T::kNotAsWritten())
                                         + QStringLiteral("\n\n") + UnreadableOrder::kChoice()});
        } else {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(notices().filter(name),
                      QStringList{"Error: " + T::kResumeDataDamaged().arg(name, dataName, T::kNotAsWritten())});
        }
    }
}

// A resumed order's form is held to its record also when its turn comes:
// one cut short while the order waited behind another is not sent, the
// lab's copy stays as it was, and the window says why and what to do; the
// next resume sends the order with a form made anew.
TEST_F(UploadWindowLab, AnOrderFormCutShortWhileItsOrderWaitsItsTurnIsNotSent)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    PaymentChoice::StoreCOD(Prefs::root());
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    Main *main = Main::instance();
    const QString folder = interruptedOrder(main, "W1");
    ASSERT_FALSE(folder.isEmpty());
    const QString formName = OrderForm::FileName(QDate::currentDate());
    const QByteArray labsForm = testsupport::readFile(onServer(folder, formName));
    const qint64 labsBig = QFileInfo(onServer(folder, "big.jpg")).size();

    // Another order goes first; the resumed one waits for its turn.
    slowLine();
    bigJpeg("W2/big.jpg", 8 * kMiB);
    UploadWindow *first = uploadFromMain(main, "W2");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    ASSERT_EQ(UploadWindow::openWindows().size(), 2);
    UploadWindow *waiting = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(QTest::qWaitFor([waiting] { return waiting->UploadTimer()->isActive(); }, 10000));
    ASSERT_FALSE(waiting->uploadstarted());
    const QString form = QDir(folder).filePath(formName);
    const QByteArray written = testsupport::readFile(form);
    ASSERT_TRUE(testsupport::writeFile(form, written.left(written.size() / 2)));
    Notifications::instance()->clearHistory();
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));

    const QString why = CURLUploadThread::kOrderFormNotAsWritten().arg(formName, QFileInfo(folder).fileName());
    ASSERT_TRUE(QTest::qWaitFor([] { return !notices().filter("Error: ").isEmpty(); }, 30000));
    EXPECT_EQ(notices().filter("Error: "), QStringList{"Error: " + why});
    EXPECT_EQ(waiting->StatusDisplay()->text(), UploadWindow::kOrderNotSent());
    EXPECT_EQ(testsupport::readFile(onServer(folder, formName)), labsForm);
    EXPECT_EQ(QFileInfo(onServer(folder, "big.jpg")).size(), labsBig);
    ASSERT_TRUE(waiting->close());

    UploadWindowHooks::transferSettings = [] { return TransferSettings::FromPreferences(); };
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    ASSERT_TRUE(closes(UploadWindow::openWindows().constLast(), 60000));
    expectLanded("W1", folder);
    const QString sent = plainOf(testsupport::readFile(onServer(folder, formName)));
    EXPECT_TRUE(sent.contains("| big.jpg") && sent.contains("| small.jpg")) << sent.toStdString();
}

// Another order took this order's name on the lab's server in the moment
// between its hand-off and its upload (a second customer of the studio):
// the order goes into the next free name of the pattern, leaves the other
// folder as it was, its form names the folder it went into, and so does
// the confirmation mail.
TEST_F(UploadWindowLab, AnOrderWhoseNameIsTakenOnTheServerGoesIntoItsOwnFolderAndItsMailNamesIt)
{
    ASSERT_TRUE(useServer(Protocol::FTP));
    Main *main = Main::instance();
    jpeg("N/one.jpg");
    UploadWindow *window = uploadFromMain(main, "N");
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    // The window starts its upload from the event loop, which has not run
    // since its hand-off.
    const QString otherForm = onServer(folder, OrderForm::FileName(QDate::currentDate()));
    ASSERT_TRUE(QDir().mkpath(onServer(folder)));
    ASSERT_TRUE(testsupport::writeFile(otherForm, "another order's form"));
    ASSERT_TRUE(closes(window, 60000));

    const QString own = AppState::NextTargetDirectory(QFileInfo(folder).fileName());
    expectLanded("N", own);
    const QString form = BletchleyPark().DoDecryption(
        QString::fromUtf8(testsupport::readFile(onServer(own, OrderForm::FileName(QDate::currentDate())))));
    EXPECT_TRUE(form.contains(UploadWindowTexts::kFolderName() + own + u'\n')) << form.toStdString();
    EXPECT_EQ(QDir(onServer(folder)).entryList(QDir::Files), QStringList{QFileInfo(otherForm).fileName()});
    EXPECT_EQ(testsupport::readFile(otherForm), "another order's form");
    ASSERT_EQ(mails().size(), 1);
    EXPECT_TRUE(mails()[0].contains("The name of the order folder is  " + own + '.')) << mails()[0].toStdString();
}

} // namespace
