#include "ordertestsupport.h"

#include "order/savedorder.h"
#include "order/savedorderreader.h"

#include "queued.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

using namespace ordertest;

namespace {

QByteArray jpeg()
{
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

std::shared_ptr<OrderSummary> imageLine(const QString &name, const QString &path, const QByteArray &thumbnail)
{
    auto l = line(name);
    l->setFilePath(path);
    l->myThumbnail = thumbnail;
    l->OrderForThisFile = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    return l;
}

// A saved order of `count` lines whose files are all missing, with real
// thumbnails: large enough that reading it takes a while.
QString largeOrder(const QTemporaryDir &dir, int count)
{
    SavedOrder order;
    const QByteArray thumbnail = jpeg();
    for (int i = 0; i < count; ++i)
        order.lines.append(imageLine(QStringLiteral("img%1.jpg").arg(i), dir.filePath("none.jpg"), thumbnail));
    const QString file = dir.filePath("large.vedErera");
    testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order));
    return file;
}

} // namespace

class SavedOrderReaderTest : public OrderTest {};

TEST_F(SavedOrderReaderTest, ReadsOnAWorkerAndMarksUnreadableFilesAndBrokenThumbnails)
{
    QTemporaryDir dir;
    const QByteArray good = jpeg();
    const QString present = dir.filePath("present.jpg");
    ASSERT_TRUE(testsupport::writeFile(present, good));
    const QString locked = dir.filePath("locked.jpg");
    ASSERT_TRUE(testsupport::writeFile(locked, good));
    QFile::setPermissions(locked, QFileDevice::WriteOwner);

    SavedOrder order;
    order.header.purchaseOrder = "PO 7";
    order.lines = {
        imageLine("present.jpg", present, good),
        imageLine("missing.jpg", dir.filePath("missing.jpg"), good),
        imageLine("folder.jpg", dir.path(), "not a picture at all"),
        imageLine("no path.jpg", QString(), good),
        imageLine("locked.jpg", locked, QByteArray()),
    };
    const QString file = dir.filePath("order.vedErera");
    ASSERT_TRUE(testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order)));

    SavedOrderReader reader(file);
    QSignalSpy finished(&reader, &SavedOrderReader::finished);
    reader.Run();
    EXPECT_TRUE(finished.isEmpty()); // nothing is read on the calling thread
    EXPECT_TRUE(reader.isRunning());
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_EQ(finished.size(), 1);
    const SavedOrderRead read = finished[0][0].value<SavedOrderRead>();
    EXPECT_FALSE(reader.isRunning());
    ASSERT_TRUE(read.order);
    EXPECT_EQ(read.file, file);
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_FALSE(read.canceled);
    EXPECT_EQ(read.order->header.purchaseOrder, "PO 7");
    ASSERT_EQ(read.order->lines.size(), 5);

    QSet<qsizetype> unreadable{1, 2, 3};
    if (geteuid() != 0) // the super-user reads every file
        unreadable.insert(4);
    EXPECT_EQ(read.unreadableLines, unreadable);

    // A thumbnail that decodes is kept to the byte; one that does not is
    // emptied, so that the renderer makes a new one.
    EXPECT_EQ(read.order->lines[0]->myThumbnail, good);
    EXPECT_EQ(read.order->lines[1]->myThumbnail, good);
    EXPECT_TRUE(read.order->lines[2]->myThumbnail.isEmpty());
    EXPECT_TRUE(read.order->lines[4]->myThumbnail.isEmpty());
    EXPECT_EQ(read.order->lines[0]->OrderForThisFile, "Quantity:  1\nPhoto Print\n4x6\n---\n");
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());
    EXPECT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
}

// A saved order can name any file as a picture: its lines are judged by
// the rule of the listing and the upload (WhyNotSendable), each unsendable
// one marked with its reason; a picture under another name is sent, a key
// under a picture's name is not, and a FIFO must not block the read.
TEST_F(SavedOrderReaderTest, ItsImagesAreJudgedByTheOneRuleForWhatCanBeSent)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"photo.jpg", jpeg()},
        {"photo.key", jpeg()},
        {"scan.tif", QByteArray("II*\0", 4) + "rest"},
        {"id_rsa.jpg", "-----BEGIN OPENSSH PRIVATE KEY-----\n"},
        {"empty.jpg", ""},
        {"short.png", "\x89PN"},
    };
    SavedOrder order;
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(testsupport::writeFile(path, f.bytes));
        order.lines.append(imageLine(QString::fromLatin1(f.name), path, QByteArray()));
    }
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    order.lines.append(imageLine("pipe.jpg", fifo, QByteArray()));
    order.lines.append(imageLine("gone.jpg", dir.filePath("gone.jpg"), QByteArray()));
    const QString file = dir.filePath("order.vedErera");
    ASSERT_TRUE(testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order)));

    const SavedOrderRead read = GlobalMethods::ReadAndCheckSavedOrder(file);
    ASSERT_TRUE(read.order) << read.error.toStdString();
    ASSERT_EQ(read.order->lines.size(), order.lines.size());
    for (qsizetype i = 0; i < read.order->lines.size(); ++i) {
        const OrderSummary &line = *read.order->lines[i];
        const QString why = GlobalMethods::WhyNotSendable(line.filePath());
        EXPECT_EQ(line.FileProblem.toStdString(), why.toStdString()) << line.MyUploadFolderName.toStdString();
        EXPECT_EQ(read.unreadableLines.contains(i), !why.isEmpty()) << line.MyUploadFolderName.toStdString();
    }
    EXPECT_TRUE(read.order->lines[1]->FileProblem.isEmpty()) << "a picture under another name";
    EXPECT_EQ(read.order->lines[3]->FileProblem, GlobalMethods::SendableTexts::kIsNotItsNamedPicture().arg("JPEG"));
    EXPECT_TRUE(read.unreadableLines.contains(6)) << "the FIFO";
}

TEST_F(SavedOrderReaderTest, FailureFinishesOnceWithTheReasonAndTellsTheCustomerUnlessAsked)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.vedErera");
    ASSERT_TRUE(testsupport::writeFile(broken, "<Order><Header/>"));
    struct Case {
        const char *name;
        QString file;
        bool notifies;
        const char *message;
    } cases[] = {
        {"missing file", dir.filePath("none.vedErera"), true, "The saved order \"none.vedErera\" could not be read: "},
        {"not valid xml", broken, true, "Not valid XML: the saved order \"broken.vedErera\", "},
        {"not told", broken, false, "Not valid XML: the saved order \"broken.vedErera\", "},
    };
    for (const Case &c : cases) {
        Notifications::instance()->clearHistory();
        SavedOrderReader reader(c.file);
        reader.setNotifiesFailure(c.notifies);
        QSignalSpy finished(&reader, &SavedOrderReader::finished);
        reader.Run();
        ASSERT_TRUE(finished.wait(5000)) << c.name;
        ASSERT_TRUE(testsupport::queuedDone()) << c.name;
        ASSERT_EQ(finished.size(), 1) << c.name;
        const SavedOrderRead read = reader.result();
        EXPECT_FALSE(read.order) << c.name;
        EXPECT_FALSE(read.canceled) << c.name;
        EXPECT_TRUE(read.error.startsWith(c.message)) << c.name << ": " << qPrintable(read.error);
        const auto notes = Notifications::instance()->history();
        ASSERT_EQ(notes.size(), c.notifies ? 1 : 0) << c.name;
        if (c.notifies) {
            EXPECT_EQ(notes[0].title, "Error");
            EXPECT_EQ(notes[0].message, read.error);
        }
    }
}

TEST_F(SavedOrderReaderTest, CancelFinishesAtOnceAndDestructionNeverWaits)
{
    QTemporaryDir dir;
    const QString file = largeOrder(dir, 3000);

    auto *autoDeleted = new SavedOrderReader(file);
    autoDeleted->setAutoDelete(true);
    QSignalSpy destroyed(autoDeleted, &QObject::destroyed);
    QSignalSpy finished(autoDeleted, &SavedOrderReader::finished);
    autoDeleted->Run();
    autoDeleted->cancel();
    ASSERT_EQ(finished.size(), 1);
    const SavedOrderRead read = finished[0][0].value<SavedOrderRead>();
    EXPECT_TRUE(read.canceled);
    EXPECT_FALSE(read.order);
    EXPECT_TRUE(read.error.isEmpty());
    ASSERT_TRUE(destroyed.wait(5000));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(finished.size(), 1);

    // Deleted while its worker reads: no signal, no wait, and the worker's
    // end touches nothing.
    {
        SavedOrderReader reader(file);
        QSignalSpy none(&reader, &SavedOrderReader::finished);
        reader.Run();
        reader.cancel();
        reader.cancel();
        EXPECT_EQ(none.size(), 1);
    }
    auto *dropped = new SavedOrderReader(file);
    dropped->Run();
    delete dropped;
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // What the worker's end queued for this thread has come.
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());

    // The synchronous form stops at the next line once asked to.
    std::atomic<bool> stop{true};
    const SavedOrderRead stopped = GlobalMethods::ReadAndCheckSavedOrder(file, &stop);
    EXPECT_TRUE(stopped.canceled);
    EXPECT_FALSE(stopped.order);
    const SavedOrderRead whole = GlobalMethods::ReadAndCheckSavedOrder(file);
    ASSERT_TRUE(whole.order);
    EXPECT_EQ(whole.order->lines.size(), 3000);
    EXPECT_EQ(whole.unreadableLines.size(), 3000);
}
