#include "ordertestsupport.h"

#include "app/core/base64lines.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notificationtexts.h"
#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "settings/plist.h"
#include "order/filedigests.h"
#include "order/orderwriter.h"
#include "order/runsheet.h"
#include "order/uploadhandoff.h"

#include "handover.h"
#include "lockholder.h"
#include "notices.h"
#include "queued.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace ordertest;

namespace {

// The key the order-form fixture was enciphered with (lab/labcipher.py).
const char kFixtureKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

QString fixtureRunSheet()
{
    return "PO/Job Number:  Job 4711\nTotals for this order:\n\n2:  Canvas 11x14 @ 69.00\n\t=138.00\n---\n\n\n"
           "Approximate Total Sale:  138.00\n\n| beach.jpg | front page.png";
}

// Copies the fixture working folder into dir and returns the copy's path.
QString copyWorkingFolder(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath("Lind-2024-05-01-1234");
    QDir().mkpath(folder);
    const QDir source(dataFile("working-folder"));
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), QDir(folder).filePath(name));
    return folder;
}

} // namespace

class UploadHandOffTest : public OrderTest {
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        BletchleyPark::setKeyTextForTesting(kFixtureKey);
        GlobalMethods::setUploadWindowFactory([this](const UploadHandOff &h) { handOffs.append(h); });
    }
    void TearDown() override
    {
        GlobalMethods::setUploadWindowFactory({});
        OrderTest::TearDown();
    }

    // A line whose file is a picture (a JPEG's frame, whole), as the
    // hand-over sends only those.
    std::shared_ptr<OrderSummary> line(const QString &name)
    {
        auto l = ordertest::line(name);
        const QString file = QDir(pictures.path()).filePath(name);
        EXPECT_TRUE(testsupport::writeFile(file, QByteArray("\xFF\xD8\xFF\xFE\x00\x09picture\xFF\xD9", 15)));
        l->setFilePath(file);
        return l;
    }

    QList<UploadHandOff> handOffs;
    QTemporaryDir pictures;
};

TEST_F(UploadHandOffTest, NewOrderIsASnapshotThatClearingCannotChange)
{
    app->PurchaseOrder = "PO 5";
    app->GlobalOrder = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    app->GlobalInstructions = "All matte.";
    GlobalMethods::OrderFormShipIndex = "2";
    GlobalMethods::OrderFormAddressIndex = "1";
    GlobalMethods::dropShipAddress = "Name:  Ann\n";
    auto a = line("a.jpg");
    a->OrderForThisFile = "Quantity:  2\nCanvas\n11x14\n---\n";
    GlobalMethods::AppendOrderLine(a);
    GlobalMethods::AppendOrderLine(line("b.jpg"));

    QTemporaryDir dir;
    const QString folder = dir.filePath("Ann-2024-05-01-99");
    bool handedOver = false;
    ASSERT_TRUE(GlobalMethods::DoUpload(GlobalMethods::CollectedOrderData.lines(), folder, "the run sheet",
                                        [&](bool handed) { handedOver = handed; }));

    // While the order is written: the main window clears its order for the
    // next one; a late thumbnail lands on the old line object.
    a->myThumbnail = "late";
    a->OrderForThisFile.clear();
    GlobalMethods::CollectedOrderData.clear();
    app->GlobalOrder.clear();
    app->GlobalInstructions.clear();
    app->PurchaseOrder.clear();
    GlobalMethods::dropShipAddress.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver; }, 60000));
    ASSERT_EQ(handOffs.size(), 1);

    const UploadHandOff &h = handOffs[0];
    EXPECT_EQ(h.workingFolder, folder);
    EXPECT_EQ(h.runSheet, "the run sheet");
    EXPECT_EQ(h.globalOrder, "Quantity:  1\nPhoto Print\n4x6\n---\n");
    EXPECT_EQ(h.globalInstructions, "All matte.");
    EXPECT_FALSE(h.resumed);
    EXPECT_EQ(h.header, (SavedOrderHeader{"PO 5", "2", "1", "Name:  Ann\n", "Quantity:  1\nPhoto Print\n4x6\n---\n",
                                          "All matte.", "Ann-2024-05-01-99"}));
    ASSERT_EQ(h.orders.size(), 2);
    EXPECT_EQ(h.orders[0]->OrderForThisFile, "Quantity:  2\nCanvas\n11x14\n---\n");
    EXPECT_TRUE(h.orders[0]->myThumbnail.isEmpty());

    // What the upload writes as "Order Data.vedErera" comes from the snapshot alone.
    QDir().mkpath(folder);
    const QString data = QDir(folder).filePath(GlobalMethods::kOrderDataFileName);
    OrderWriter writer(h.savedOrder(), data);
    QSignalSpy finished(&writer, &OrderWriter::finished);
    writer.Run();
    ASSERT_TRUE(finished.wait(5000));
    const auto written = GlobalMethods::ReadSavedOrder(data);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->header, h.header);
    EXPECT_EQ(written->lines[0]->OrderForThisFile, "Quantity:  2\nCanvas\n11x14\n---\n");

    // Two calls, two uploads.
    EXPECT_TRUE(testsupport::handOverAndWait(OrderLines{}, folder + "-2", "x"));
    EXPECT_EQ(handOffs.size(), 2);
}

// The order is on disk before it is handed over: its order data, then its
// form, in a hidden folder that becomes the order's folder; a write that
// fails hands nothing over and leaves nothing behind.
TEST_F(UploadHandOffTest, ANewOrderIsOnDiskWholeBeforeItIsHandedOver)
{
    app->GlobalOrder = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    GlobalMethods::dropShipAddress = "Name:  Ann\n";
    auto a = line("a.jpg");
    a->OrderForThisFile = "Quantity:  2\nCanvas\n11x14\n---\n";
    GlobalMethods::AppendOrderLine(a);
    QTemporaryDir dir;
    const auto restore = qScopeGuard([] { GlobalMethods::setOrderFormWriter({}); });

    struct Case {
        const char *what;
        bool formWritten;
        bool handedOver;
    };
    const Case cases[] = {{"the form written", true, true}, {"the form not written", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handOffs.clear();
        Notifications::instance()->clearHistory();
        const QString folder = dir.filePath(QStringLiteral("Ann-%1").arg(c.formWritten));
        QStringList seenByWriter;
        GlobalMethods::setOrderFormWriter([&](const UploadHandOff &h) {
            // The form's text is the order's own.
            EXPECT_EQ(h.workingFolder, folder);
            return [&](const QString &into, QString *error) {
                // The order data is there before the form.
                seenByWriter = QDir(into).entryList(QDir::Files | QDir::Hidden);
                EXPECT_NE(into, folder);
                if (!c.formWritten) {
                    *error = "no room for the form";
                    return false;
                }
                return testsupport::writeFile(QDir(into).filePath("Order-2024-05-01.txt"), "form");
            };
        });
        GlobalMethods::setUploadWindowFactory([&](const UploadHandOff &h) {
            handOffs.append(h);
            // What a program that ends now leaves.
            const auto written = GlobalMethods::ReadSavedOrder(QDir(h.workingFolder).filePath(GlobalMethods::kOrderDataFileName));
            ASSERT_TRUE(written);
            EXPECT_EQ(written->header.orderAllFiles, "Quantity:  1\nPhoto Print\n4x6\n---\n");
            EXPECT_EQ(written->header.dropShipAddress, "Name:  Ann\n");
            ASSERT_EQ(written->lines.size(), 1);
            EXPECT_EQ(written->lines[0]->OrderForThisFile, "Quantity:  2\nCanvas\n11x14\n---\n");
            EXPECT_TRUE(QFileInfo::exists(QDir(h.workingFolder).filePath("Order-2024-05-01.txt")));
        });
        EXPECT_EQ(testsupport::handOverAndWait(GlobalMethods::CollectedOrderData.lines(), folder, "sheet"), c.handedOver);
        EXPECT_EQ(handOffs.size(), c.handedOver ? 1 : 0);
        EXPECT_EQ(seenByWriter, QStringList({FileDigests::kFileName, GlobalMethods::kOrderDataFileName}));
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.handedOver) {
            EXPECT_EQ(left.filter(QFileInfo(folder).fileName()), QStringList({QFileInfo(folder).fileName()}));
            EXPECT_TRUE(Notifications::instance()->history().isEmpty());
        } else {
            EXPECT_TRUE(left.filter(QFileInfo(folder).fileName()).isEmpty()) << left.join(", ").toStdString();
            ASSERT_EQ(Notifications::instance()->history().size(), 1);
            EXPECT_EQ(Notifications::instance()->history()[0].title, "Error");
            EXPECT_EQ(Notifications::instance()->history()[0].message,
                      "no room for the form The order was not sent; it stays in the main window.");
        }
    }
}

// Whatever the umask: the working folder made for the order, the order's
// folder and its order data are the owner's alone.
TEST_F(UploadHandOffTest, UnderAnOpenUmaskANewOrderIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString temp = dir.filePath("Temp");
    const QString folder = QDir(temp).filePath("Ann-2024-05-01");
    {
        testsupport::OpenUmask open;
        ASSERT_TRUE(testsupport::handOverAndWait(OrderLines{line("a.jpg")}, folder, "sheet"));
    }
    ASSERT_EQ(handOffs.size(), 1);
    EXPECT_EQ(testsupport::modeOf(temp), 0700);
    EXPECT_EQ(testsupport::modeOf(folder), 0700);
    EXPECT_EQ(testsupport::modeOf(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)), 0600);
}

TEST_F(UploadHandOffTest, WithoutAnUploadWindowNothingIsHandedAndTheCustomerIsTold)
{
    GlobalMethods::setUploadWindowFactory({});
    EXPECT_FALSE(GlobalMethods::DoUpload(OrderLines{}, "/tmp/x", "sheet"));
    ASSERT_FALSE(Notifications::instance()->history().isEmpty());
    EXPECT_EQ(Notifications::instance()->history().last().title, "Error");
}

TEST_F(UploadHandOffTest, NewOrderTakesThePaymentWithItsCardCodeWhichServesThisOrderOnly)
{
    app->setLumbrelPreferences(std::make_unique<plist>());
    plistDict *root = app->LumbrelPreferences()->root();
    const auto forget = qScopeGuard([] { PaymentChoice::ForgetCardCode(); });
    ASSERT_TRUE(PaymentChoice::StoreCard(root, {"Visa", "4111111111111111", "12/39", "737"}));

    // Nothing took the order: the code stays for it.
    GlobalMethods::setUploadWindowFactory({});
    EXPECT_FALSE(GlobalMethods::DoUpload(OrderLines{}, "/tmp/x", "sheet"));
    EXPECT_EQ(PaymentChoice::CardCode(), "737");

    GlobalMethods::setUploadWindowFactory([this](const UploadHandOff &h) { handOffs.append(h); });
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::handOverAndWait(OrderLines{}, dir.filePath("x"), "sheet"));
    ASSERT_EQ(handOffs.size(), 1);
    EXPECT_EQ(handOffs[0].paymentTerms, "Visa 4111111111111111, Expires 12/39, V-Code:  737");
    EXPECT_TRUE(PaymentChoice::CardCode().isEmpty());
    EXPECT_FALSE(PaymentChoice::PaymentSettled(root)) << "the next order asks for the code again";

    PaymentChoice::StoreCOD(root);
    ASSERT_TRUE(testsupport::handOverAndWait(OrderLines{}, dir.filePath("y"), "sheet"));
    EXPECT_EQ(handOffs[1].paymentTerms, "COD");
}

TEST_F(UploadHandOffTest, ResumedOrderTakesItsOwnTextsAndLeavesTheCurrentOrderAlone)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    app->GlobalOrder = "current order";
    app->GlobalInstructions = "current instructions";
    app->PurchaseOrder = "current PO";
    GlobalMethods::dropShipAddress = "Name:  Current\n";
    GlobalMethods::AppendOrderLine(line("current.jpg"));

    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    ASSERT_EQ(handOffs.size(), 1);
    const UploadHandOff &h = handOffs[0];
    EXPECT_TRUE(h.resumed);
    EXPECT_EQ(h.runSheet, fixtureRunSheet());
    EXPECT_EQ(h.globalOrder, "Quantity:  1\nPhoto Print\n4x6\nGlossy\n---\n");
    EXPECT_EQ(h.globalInstructions, "Please \"auto\" correct & crop.");
    ASSERT_EQ(h.orders.size(), 2);
    EXPECT_EQ(h.orders[1]->MyUploadFolderName, "front page.png");
    EXPECT_EQ(h.header.target, "Lind-2024-05-01-1234");

    EXPECT_EQ(app->GlobalOrder, "current order");
    EXPECT_EQ(app->PurchaseOrder, "current PO");
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n");
    EXPECT_EQ(names(), QStringList({"current.jpg"}));
}

TEST_F(UploadHandOffTest, RunSheetComesBackFromTheOrderForm)
{
    EXPECT_EQ(GlobalMethods::PullRunSheetFromOrderForm(dataFile("working-folder/Order-2024-05-01.txt")),
              fixtureRunSheet());

    QTemporaryDir dir;
    const QString form = dir.filePath("Order-2024-06-01.txt");
    BletchleyPark cipher;
    testsupport::writeFile(form, cipher.DoEncryption("header\n###########\n\n first \n###########\nsecond\n").toUtf8());
    EXPECT_EQ(GlobalMethods::PullRunSheetFromOrderForm(form), "first");

    // The first ".txt" in any case is taken.
    testsupport::writeFile(dir.filePath("A-notes.TXT"), cipher.DoEncryption("h\n###########\nnotes").toUtf8());
    EXPECT_EQ(GlobalMethods::RetrieveOrderFormFromTempFolder(dir.path()), "notes");

    // A new order's run sheet survives the order form unchanged but for the trim.
    GlobalMethods::AppendOrderLine(line("z.jpg"));
    const QString sheet = GlobalMethods::CreateRunSheet();
    testsupport::writeFile(form, cipher.DoEncryption("h\n###########\n" + sheet).toUtf8());
    EXPECT_EQ(GlobalMethods::PullRunSheetFromOrderForm(form), sheet.trimmed());
}

TEST_F(UploadHandOffTest, AFolderWithoutAUsableOrderFormIsReportedAndNotResumed)
{
    BletchleyPark cipher;
    struct Case {
        const char *name;
        const char *formName; // nullptr: no order form
        QByteArray content;
        const char *reason;
    } cases[] = {
        {"no order form", nullptr, {}, "holds no order form"},
        {"empty order form", "Order-2024-05-01.txt", "", "holds no run sheet"},
        {"no separator", "Order-2024-05-01.txt", cipher.DoEncryption("header only").toUtf8(),
         "cannot be read with the lab's current key"},
        {"empty run sheet", "Order-2024-05-01.txt", cipher.DoEncryption("header\n###########\n  \n").toUtf8(),
         "holds no run sheet"},
        {"not a cipher text", "Order-2024-05-01.txt", "#### plain text ####", "cannot be read with the lab's current key"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Order-folder");
        QDir().mkpath(folder);
        // As the program wrote them, each recorded.
        ASSERT_TRUE(FileDigests::WriteWhole(folder, "Order Data.vedErera",
                                            testsupport::readFile(dataFile("saved-order.vedErera")))
                        .ok);
        if (c.formName) {
            ASSERT_TRUE(FileDigests::WriteWhole(folder, c.formName, c.content).ok);
        }
        Notifications::instance()->clearHistory();
        QString error;
        EXPECT_FALSE(GlobalMethods::RetrieveOrderFormFromTempFolder(folder)) << c.name;
        EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.reason)) << c.name << ": " << qPrintable(error);
        ASSERT_EQ(Notifications::instance()->history().size(), 1) << c.name;
        EXPECT_EQ(Notifications::instance()->history()[0].title, "Error");
    }
    EXPECT_TRUE(handOffs.isEmpty());
}

TEST_F(UploadHandOffTest, AFolderWithoutItsSavedOrderIsNotResumed)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    QFile::remove(QDir(folder).filePath("Order Data.vedErera"));
    QString error;
    EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error));
    EXPECT_TRUE(error.contains("could not be read")) << qPrintable(error);
    EXPECT_TRUE(handOffs.isEmpty());
}

TEST_F(UploadHandOffTest, ResumerReadsOnAWorkerThenHandsOverOnTheGuiThread)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    UploadResumer resumer(folder);
    QSignalSpy finished(&resumer, &UploadResumer::finished);
    resumer.Run();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(handOffs.isEmpty());
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_TRUE(finished[0][1].toString().isEmpty());
    EXPECT_TRUE(resumer.succeeded());
    ASSERT_EQ(handOffs.size(), 1);
    EXPECT_TRUE(handOffs[0].resumed);
    EXPECT_EQ(handOffs[0].runSheet, fixtureRunSheet());
    EXPECT_EQ(handOffs[0].orders.size(), 2);
    EXPECT_EQ(handOffs[0].workingFolder, folder);
}

TEST_F(UploadHandOffTest, ResumerFailureIsToldOnceAndCancelHandsNothingOver)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    QFile::remove(QDir(folder).filePath("Order Data.vedErera"));
    UploadResumer failing(folder);
    QSignalSpy failed(&failing, &UploadResumer::finished);
    failing.Run();
    ASSERT_TRUE(failed.wait(5000));
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed[0][0].toBool());
    EXPECT_TRUE(failed[0][1].toString().contains("could not be read")) << qPrintable(failed[0][1].toString());
    EXPECT_EQ(failing.errorString(), failed[0][1].toString());
    ASSERT_EQ(Notifications::instance()->history().size(), 1);
    EXPECT_EQ(Notifications::instance()->history()[0].message, failing.errorString());

    const QString whole = copyWorkingFolder(dir);
    auto *canceled = new UploadResumer(whole);
    canceled->setAutoDelete(true);
    QSignalSpy destroyed(canceled, &QObject::destroyed);
    QSignalSpy finished(canceled, &UploadResumer::finished);
    canceled->Run();
    canceled->cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_TRUE(finished[0][1].toString().isEmpty());
    ASSERT_TRUE(destroyed.wait(5000));

    auto *dropped = new UploadResumer(whole);
    dropped->Run();
    delete dropped;
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    // What the worker's end queued for this thread has come.
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_TRUE(handOffs.isEmpty());
    EXPECT_EQ(Notifications::instance()->history().size(), 1);
}

// Another copy of the program holds the order (its upload window, resume or
// cancellation works on it): a resume here reads and sends nothing and says
// why; once that copy is gone (killed), the order is resumed here.
TEST_F(UploadHandOffTest, AnOrderAnotherCopyHoldsIsNotResumedUntilThatCopyIsGone)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    testsupport::LockHolder other({"order", folder, "upload"});
    ASSERT_TRUE(other.held());

    const QString why = GlobalMethods::UploadTexts::kOrderInOtherCopy().arg("Lind-2024-05-01-1234");
    QString error;
    EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error));
    EXPECT_EQ(error, why);
    UploadResumer refused(folder);
    QSignalSpy finished(&refused, &UploadResumer::finished);
    refused.Run();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toString(), why);
    EXPECT_TRUE(handOffs.isEmpty());
    const QList<Notification> told = Notifications::instance()->history();
    ASSERT_EQ(told.size(), 2);
    for (const Notification &n : told) {
        EXPECT_EQ(n.title, GlobalMethods::kGrowlError());
        EXPECT_EQ(n.message, why);
    }

    other.kill();
    EXPECT_TRUE(GlobalMethods::ResumeUpload(folder));
    EXPECT_EQ(handOffs.size(), 1);
}

TEST_F(UploadHandOffTest, AnOrderWhoseUploadWindowIsOpenIsNeverHandedOverAgain)
{
    QTemporaryDir dir;
    const QString folder = copyWorkingFolder(dir);
    GlobalMethods::UploadWindowOpened(QDir(folder).filePath("."));
    const auto close = qScopeGuard([&] { GlobalMethods::UploadWindowClosed(folder); });

    QString error;
    EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error));
    EXPECT_EQ(error, "The order in \"Lind-2024-05-01-1234\" is being sent already in an open upload window.");

    UploadResumer refused(folder);
    QSignalSpy finished(&refused, &UploadResumer::finished);
    refused.Run();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toString(), error);

    // The window opens while the order is read: the hand-over is refused.
    GlobalMethods::UploadWindowClosed(folder);
    UploadResumer late(folder);
    QSignalSpy lateFinished(&late, &UploadResumer::finished);
    late.Run();
    GlobalMethods::UploadWindowOpened(folder);
    ASSERT_TRUE(lateFinished.wait(5000));
    EXPECT_FALSE(lateFinished[0][0].toBool());
    EXPECT_EQ(lateFinished[0][1].toString(), error);

    EXPECT_TRUE(handOffs.isEmpty());
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());

    // Once the window has closed, the order can be resumed.
    GlobalMethods::UploadWindowClosed(folder);
    EXPECT_TRUE(GlobalMethods::ResumeUpload(folder));
    EXPECT_EQ(handOffs.size(), 1);
}

TEST_F(UploadHandOffTest, AFailedResumeIsOneSentenceNamingTheFolderAndTheFile)
{
    struct Case {
        const char *name;
        bool orderForm;
        const char *savedOrder; // nullptr: none, "": the folder's own
        const char *message;
    } cases[] = {
        // Without a writer of order forms (the upload window's) none can be
        // made from the order data.
        {"no order form", false, "",
         "The order in \"Lind-2024-05-01-1234\" cannot be resumed: its folder holds no order form. Choose "
         "\"Reload Order\" in \"Incomplete Uploads\" to bring it back into the main window and send it anew."},
        {"no saved order", true, nullptr,
         "The order in \"Lind-2024-05-01-1234\" cannot be resumed: its saved order \"Order Data.vedErera\" "
         "could not be read (No such file or directory)."},
        // By an earlier version, which kept no record of it.
        {"damaged saved order", true, "<Order><Header/>",
         "The order in \"Lind-2024-05-01-1234\" cannot be resumed: its saved order \"Order Data.vedErera\" "
         "is damaged."},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString folder = copyWorkingFolder(dir);
        const QDir working(folder);
        if (!c.orderForm)
            QFile::remove(working.filePath("Order-2024-05-01.txt"));
        if (!c.savedOrder || *c.savedOrder)
            QFile::remove(working.filePath("Order Data.vedErera"));
        if (c.savedOrder && *c.savedOrder) {
            testsupport::writeFile(working.filePath("Order Data.vedErera"), c.savedOrder);
            QFile::remove(working.filePath(FileDigests::kFileName));
        }
        Notifications::instance()->clearHistory();
        QString error;
        EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        ASSERT_EQ(Notifications::instance()->history().size(), 1) << c.name;
        EXPECT_EQ(Notifications::instance()->history()[0].message, c.message) << c.name;
    }
    QString error;
    QTemporaryDir dir;
    EXPECT_FALSE(GlobalMethods::PullRunSheetFromOrderForm(dir.filePath("Order-2024-05-01.txt"), &error));
    EXPECT_EQ(error, "The order form \"Order-2024-05-01.txt\" could not be read: No such file or directory.");
    EXPECT_TRUE(handOffs.isEmpty());
}

namespace {

// The bytes with the cipher byte under the plain text's byte at changed:
// the block of the order form that holds it deciphers to other bytes.
QByteArray withCipherByteChanged(const QByteArray &form, qsizetype at)
{
    QByteArray cipher = QByteArray::fromBase64(form);
    cipher[at] = char(cipher[at] ^ 0x21);
    return Base64Lines::encode(cipher);
}

QStringList messages() { return testsupport::noticeMessages(); }

} // namespace

// What a resume reads is held to what was recorded when it was written. An
// order form cut short or changed since, one the record knows nothing of,
// and one written by an earlier version (which kept no record) are not sent:
// the form is made anew from the order data (every image in its run sheet),
// in place of the old one, and goes whole; an earlier version's order data,
// read as an order, are recorded as they are.
TEST_F(UploadHandOffTest, AnOrderFormNotAsWrittenIsMadeAnewFromTheOrderData)
{
    app->setLumbrelPreferences(std::make_unique<plist>());
    plistDict *root = app->LumbrelPreferences()->root();
    PaymentChoice::StoreCOD(root);
    Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, true);
    const auto restore = qScopeGuard([] { GlobalMethods::setOrderFormWriter({}); });
    GlobalMethods::setOrderFormWriter([](const UploadHandOff &h) {
        return [h](const QString &folder, QString *error) {
            const QByteArray form = BletchleyPark().DoEncryption("header\n###########\n" + h.runSheet).toUtf8();
            const QString name = "Order-" + h.orderDate.toString("yyyy-MM-dd") + ".txt";
            const SaveFile::Outcome saved = FileDigests::WriteWhole(folder, name, form);
            *error = saved.reason;
            return saved.ok;
        };
    });
    const QString form = "Order-2024-05-01.txt";
    const QString data = GlobalMethods::kOrderDataFileName;
    struct Case {
        const char *what;
        std::function<void(const QString &folder)> damage;
        QString told; // the form the customer hears of (an earlier version's folder is no fault)
        QDate placed; // the day of the form it replaces, kept by the new one
    };
    const Case cases[] = {
        {"cut in half",
         [&](const QString &folder) {
             const QByteArray whole = testsupport::readFile(QDir(folder).filePath(form));
             ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(form), whole.left(whole.size() / 2)));
         },
         form, QDate(2024, 5, 1)},
        {"a byte changed in its file list",
         [&](const QString &folder) {
             const QByteArray whole = testsupport::readFile(QDir(folder).filePath(form));
             const qsizetype at =
                 BletchleyPark().DoDecryption(QString::fromUtf8(whole)).toUtf8().lastIndexOf("| front page.png");
             ASSERT_GT(at, 0);
             ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(form), withCipherByteChanged(whole, at)));
         },
         form, QDate(2024, 5, 1)},
        {"not the recorded one",
         [&](const QString &folder) {
             ASSERT_TRUE(QFile::rename(QDir(folder).filePath(form), QDir(folder).filePath("Order-2024-04-30.txt")));
         },
         "Order-2024-04-30.txt", QDate(2024, 4, 30)},
        {"by an earlier version",
         [&](const QString &folder) { ASSERT_TRUE(QFile::remove(QDir(folder).filePath(FileDigests::kFileName))); },
         QString(), QDate(2024, 5, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handOffs.clear();
        Notifications::instance()->clearHistory();
        QTemporaryDir dir;
        const QString folder = copyWorkingFolder(dir);
        c.damage(folder);
        const QByteArray orderData = testsupport::readFile(QDir(folder).filePath(data));
        const QString old = QDir(folder).entryList({"*.txt"}, QDir::Files).value(0);
        const QByteArray damaged = testsupport::readFile(QDir(folder).filePath(old));

        QString error;
        ASSERT_TRUE(GlobalMethods::ResumeUpload(folder, &error)) << error.toStdString();
        ASSERT_EQ(handOffs.size(), 1);
        const UploadHandOff &h = handOffs[0];
        EXPECT_TRUE(h.formMadeAnew);
        EXPECT_FALSE(h.paymentToChoose);
        EXPECT_TRUE(h.runSheet.trimmed().endsWith("| beach.jpg | front page.png")) << h.runSheet.toStdString();
        EXPECT_TRUE(h.runSheet.contains("beach.jpg\nQuantity:  2\nCanvas\n11x14\n")) << h.runSheet.toStdString();
        // The new form alone, in place of the old one and of its day (the
        // lab's copy has its name), and held to its record.
        EXPECT_EQ(h.orderDate, c.placed);
        const QStringList forms = QDir(folder).entryList({"*.txt"}, QDir::Files);
        ASSERT_EQ(forms, QStringList{"Order-" + c.placed.toString("yyyy-MM-dd") + ".txt"});
        EXPECT_NE(testsupport::readFile(QDir(folder).filePath(forms[0])), damaged);
        const QByteArray made = testsupport::readFile(QDir(folder).filePath(forms[0]));
        EXPECT_EQ(FileDigests::Check(folder, forms[0], made), FileDigests::Verdict::Matches);
        EXPECT_EQ(GlobalMethods::PullRunSheetFromOrderForm(QDir(folder).filePath(forms[0])), h.runSheet.trimmed());
        // The order data stay as they were, and are vouched for from now on.
        EXPECT_EQ(testsupport::readFile(QDir(folder).filePath(data)), orderData);
        EXPECT_EQ(FileDigests::Check(folder, data, orderData), FileDigests::Verdict::Matches);
        const QStringList told = c.told.isEmpty() ? QStringList()
                                                  : QStringList{GlobalMethods::UploadTexts::kOrderFormMadeAnew().arg(
                                                        c.told, "Lind-2024-05-01-1234")};
        EXPECT_EQ(messages(), told);
    }
}

// Order data that are not as they were written are never sent as they are,
// whether they still read as an order or not: nothing is handed over, the
// customer is told which order and which file, and what to do, and the
// folder stays as it is. An order brought back into the main window from
// such a folder goes, when its Upload is pressed, as a new order: what the
// customer sees, never those data.
TEST_F(UploadHandOffTest, OrderDataNotAsWrittenAreNeverResumed)
{
    QList<std::pair<GlobalMethods::ResumeStop, QString>> asked;
    GlobalMethods::setOrderFormOtherKeyHandler(
        [&](const QString &, const QString &why, GlobalMethods::ResumeStop stop) { asked.append({stop, why}); });
    const auto restore = qScopeGuard([] { GlobalMethods::setOrderFormOtherKeyHandler({}); });
    using T = GlobalMethods::UploadTexts;
    const QString folderName = "Lind-2024-05-01-1234";
    const QString data = GlobalMethods::kOrderDataFileName;
    struct Case {
        const char *what;
        std::function<QByteArray(const QByteArray &)> damage;
        bool readsAsAnOrder;
        QString why;
    };
    const Case cases[] = {
        {"cut in half", [](const QByteArray &d) { return d.left(d.size() / 2); }, false, T::kNotAsWritten()},
        {"a quantity changed",
         [](const QByteArray &d) { return QByteArray(d).replace("Quantity:  2", "Quantity:  9"); }, true,
         T::kNotAsWritten()},
        {"unknown to the record",
         [](const QByteArray &d) { return d; }, true, T::kUnchecked()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        Notifications::instance()->clearHistory();
        QTemporaryDir dir;
        const QString folder = copyWorkingFolder(dir);
        const QString file = QDir(folder).filePath(data);
        ASSERT_TRUE(testsupport::writeFile(file, c.damage(testsupport::readFile(file))));
        // A record of the form alone.
        if (c.why == T::kUnchecked()) {
            ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(FileDigests::kFileName),
                                               "Order-2024-05-01.txt\t1\t" + QByteArray(64, 'a') + '\n'));
        }
        QHash<QString, QByteArray> before;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            before.insert(name, testsupport::readFile(QDir(folder).filePath(name)));

        QString error;
        EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error));
        const QString expected = (c.readsAsAnOrder ? T::kResumeDataChanged() : T::kResumeDataDamaged()).arg(folderName, data, c.why);
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(handOffs.isEmpty());
        if (c.readsAsAnOrder) {
            // Asked once what becomes of it: reloaded and checked, or cancelled.
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0].first, GlobalMethods::ResumeStop::OrderDataChanged);
            EXPECT_EQ(asked[0].second, expected);
            EXPECT_TRUE(Notifications::instance()->history().isEmpty());
        } else {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(messages(), QStringList{expected});
        }
        QHash<QString, QByteArray> after;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            after.insert(name, testsupport::readFile(QDir(folder).filePath(name)));
        EXPECT_EQ(after, before);

        // Brought back into the main window and sent from there unchanged:
        // a new order.
        GlobalMethods::ReloadedFrom = {folder, "fingerprint", false};
        std::optional<GlobalMethods::ReloadedUpload> reloaded;
        QObject context;
        GlobalMethods::UploadReloadedOrder(folder, &context,
                                           [&](GlobalMethods::ReloadedUpload outcome) { reloaded = outcome; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reloaded.has_value(); }, 60000));
        EXPECT_EQ(reloaded, GlobalMethods::ReloadedUpload::NewOrder);
        EXPECT_TRUE(GlobalMethods::ReloadedFrom.asNewOrder);
        EXPECT_TRUE(handOffs.isEmpty());
        GlobalMethods::ReloadedFrom = {};
    }
}
