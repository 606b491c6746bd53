#include "ordertestsupport.h"

#include "app/core/notificationtexts.h"
#include "app/core/apphooks.h"
#include "order/orderhooks.h"
#include "order/orderwriter.h"
#include "order/savedorder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

using namespace ordertest;

namespace {

SavedOrder sampleOrder()
{
    SavedOrder order;
    order.header = {"PO <1> & \"2\"", "2", "1", QString::fromUtf8("Name:  Åse\nStreet:  Storgata 1\n"),
                    "Quantity:  1\nPhoto Print\n4x6\n---\nQuantity:  2\nCanvas\n11x14\n---\n",
                    "All:\ttabbed\r\nand <angled> & \"quoted\"", "Studio-2024-05-01-123"};
    auto a = std::make_shared<OrderSummary>();
    a->MyUploadFolderName = "a & b.jpg";
    a->setFilePath(QString::fromUtf8("/home/ann/Pictures/Sommer i Nord-Norge med familien/bilde 1.jpg"));
    a->OrderForThisFile = "Quantity:  3\nPhoto Print\n4x6\n---\nQuantity:  1\nCanvas\n11x14\n---\n";
    a->Details = "line one\nline two\tcol";
    a->myThumbnail = QByteArray(300, '\xff') + QByteArray("JFIF", 4);
    a->myRotationFactor = -90;
    a->CustomTypesetting = "##### Custom Greeting #####\n\nHi\n\n#####";
    a->myFileSize = 5'000'000'000ULL;
    auto b = std::make_shared<OrderSummary>();
    b->MyUploadFolderName = "b.jpg";
    order.lines = {a, b};
    return order;
}

} // namespace

class SavedOrders : public OrderTest {};

TEST_F(SavedOrders, EmptyOrderDocumentReadsExactly)
{
    SavedOrder order;
    EXPECT_EQ(GlobalMethods::SavedOrderDocument(order),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Order><Header purchaseOrder=\"\" "
              "deliveryMethod=\"\" shipOption=\"\" dropShipAddress=\"\" orderAllFiles=\"\" "
              "instructionsAllFiles=\"\" target=\"\"/><Images></Images></Order>");
}

TEST_F(SavedOrders, ImageAttributesInOrderBase64InLinesOf76)
{
    SavedOrder order;
    auto l = std::make_shared<OrderSummary>();
    l->MyUploadFolderName = "x.jpg";
    l->ImageFileInfo = QByteArray(100, 'p');
    l->OrderForThisFile = "Quantity:  1\n---\n";
    l->myRotationFactor = -90;
    l->myFileSize = 4'294'967'297ULL;
    l->MetaData = "never stored";
    order.lines = {l};
    const QByteArray doc = GlobalMethods::SavedOrderDocument(order);
    const QByteArray path = QByteArray(100, 'p').toBase64();
    EXPECT_TRUE(doc.contains("<Images><Image name=\"x.jpg\" path=\"" + path.left(76) + "&#10;" + path.mid(76)
                             + "\" theOrder=\"Quantity:  1&#10;---&#10;\" instructions=\"\" theThumbnail=\"\" "
                               "rotation=\"-90\" typesetting=\"\" fileSize=\"4294967297\"/></Images>"))
        << doc.constData();
    EXPECT_FALSE(doc.contains("never stored"));
}

TEST_F(SavedOrders, EveryFieldButMetaDataComesBackUnchanged)
{
    const SavedOrder written = sampleOrder();
    const auto read = GlobalMethods::ParseSavedOrder(GlobalMethods::SavedOrderDocument(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header, written.header);
    ASSERT_EQ(read->lines.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(*read->lines[i], *written.lines[i]) << i;
}

TEST_F(SavedOrders, CharactersXmlCannotHoldAreLeftOutSoTheOrderReadsBack)
{
    SavedOrder order;
    order.header.instructionsAllFiles = QString::fromUtf8("bell\x07" "form\x0c" "esc\x1b" "ok");
    order.header.purchaseOrder = QString("a") + QChar(0xFFFE) + QChar(0xD800) + "b";
    auto l = std::make_shared<OrderSummary>();
    l->Details = QString("nul") + QChar(0) + "x\r\n\ty";
    l->MyUploadFolderName = "x.jpg";
    order.lines = {l};
    const auto read = GlobalMethods::ParseSavedOrder(GlobalMethods::SavedOrderDocument(order));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header.instructionsAllFiles, "bellformescok");
    EXPECT_EQ(read->header.purchaseOrder, "ab");
    EXPECT_EQ(read->lines[0]->Details, "nulx\r\n\ty");
}

TEST_F(SavedOrders, ReaderTakesTheShapeNotTheNamesAndDefaultsMissingAttributes)
{
    const QByteArray doc = "<a><b purchaseOrder=\"7\" extra=\"x\"/><c><d name=\"one.jpg\"/>"
                           "<e name=\"two.jpg\" rotation=\"180.7\" fileSize=\"12abc\" "
                           "path=\"L2hv&#10;bWUv&#13;&#10;eC5qcGc=\"/></c></a>";
    const auto read = GlobalMethods::ParseSavedOrder(doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header.purchaseOrder, "7");
    ASSERT_EQ(read->lines.size(), 2);
    EXPECT_EQ(read->lines[0]->myFileSize, 0u);
    EXPECT_EQ(read->lines[0]->myRotationFactor, 0);
    EXPECT_TRUE(read->lines[0]->ImageFileInfo.isEmpty());
    EXPECT_EQ(read->lines[1]->myRotationFactor, 180);
    EXPECT_EQ(read->lines[1]->myFileSize, 12u);
    EXPECT_EQ(read->lines[1]->filePath(), "/home/x.jpg");

    const auto empty = GlobalMethods::ParseSavedOrder("<Order><Header shipOption=\"3\"/><Images/></Order>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lines.isEmpty());
    EXPECT_EQ(empty->header.shipOption, "3");
}

TEST_F(SavedOrders, UploadNamesFromAFileAreCleanedAndUnique)
{
    const auto read = GlobalMethods::ParseSavedOrder(
        "<Order><Header/><Images><Image name=\"../../etc/cron.d/x\"/><Image name=\"..\"/>"
        "<Image name=\"IMG.jpg\"/><Image name=\"img.JPG\"/><Image name=\"a&#10;DELE b\"/></Images></Order>");
    ASSERT_TRUE(read);
    QStringList got;
    for (const auto &l : read->lines)
        got.append(l->MyUploadFolderName);
    EXPECT_EQ(got, QStringList({".etccron.dx", "image", "IMG.jpg", "1-img.JPG", "aDELE b"}));
}

TEST_F(SavedOrders, UnusableDocumentsAreRejectedWithANoticeAndNoChange)
{
    QTemporaryDir dir;
    GlobalMethods::dropShipAddress = "kept";
    GlobalMethods::AppendOrderLine(line("kept.jpg"));
    struct Case {
        const char *name;
        const char *content; // nullptr: no file
        const char *message;
    } cases[] = {
        // "Not valid XML" named no file; it stands as it is, the file and
        // the parser's reason after it, in one pair of brackets.
        {"plain text", "this is not xml",
         "Not valid XML: the saved order \"bad.vedErera\", Start tag expected (line 1, column 1)."},
        {"empty file", "", "Not valid XML: the saved order \"bad.vedErera\", Premature end of document"},
        {"broken xml", "<Order><Header/><Images>", "Not valid XML: the saved order \"bad.vedErera\", Premature end of document"},
        {"root without children", "<Order/>", "\"bad.vedErera\" is not a saved order."},
        {"header without image list", "<Order><Header/></Order>", "\"bad.vedErera\" is not a saved order."},
        {"missing file", nullptr, "The saved order \"bad.vedErera\" could not be read: "},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath("bad.vedErera");
        QFile::remove(file);
        if (c.content) {
            ASSERT_TRUE(testsupport::writeFile(file, c.content));
        }
        Notifications::instance()->clearHistory();
        QString error;
        EXPECT_FALSE(GlobalMethods::LoadSavedOrder(file, &error)) << c.name;
        EXPECT_TRUE(error.startsWith(c.message)) << c.name << ": " << qPrintable(error);
        const auto notes = Notifications::instance()->history();
        ASSERT_EQ(notes.size(), 1) << c.name;
        EXPECT_EQ(notes[0].title, "Error");
        EXPECT_EQ(notes[0].message, error);
    }
    EXPECT_EQ(GlobalMethods::dropShipAddress, "kept");
    EXPECT_EQ(names(), QStringList({"kept.jpg"}));
}

TEST_F(SavedOrders, LoadingChangesNoStateOfTheOrderBeingPrepared)
{
    app->PurchaseOrder = "mine";
    app->GlobalOrder = "Quantity:  1\nCanvas\n11x14\n---\n";
    GlobalMethods::dropShipAddress = "Name:  Current\n";
    GlobalMethods::OrderFormShipIndex = "4";
    const auto loaded = GlobalMethods::LoadSavedOrder(dataFile("saved-order.vedErera"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->header.purchaseOrder, "Job 4711");
    EXPECT_EQ(loaded->header.dropShipAddress, "Name:  Bo Lind\nCity:  Malmo\n");
    EXPECT_EQ(loaded->lines.size(), 2);
    EXPECT_EQ(app->PurchaseOrder, "mine");
    EXPECT_EQ(app->GlobalOrder, "Quantity:  1\nCanvas\n11x14\n---\n");
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n");
    EXPECT_EQ(GlobalMethods::OrderFormShipIndex, "4");
    EXPECT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
}

TEST_F(SavedOrders, SnapshotCopiesTheCurrentOrder)
{
    app->PurchaseOrder = "PO 9";
    GlobalMethods::OrderFormShipIndex = "2";
    GlobalMethods::OrderFormAddressIndex = "1";
    GlobalMethods::dropShipAddress = "Name:  X\n";
    GlobalMethods::AppendOrderLine(line("a.jpg"));
    const SavedOrder snap = GlobalMethods::SnapshotCurrentOrder("G", "I", "T");
    EXPECT_EQ(snap.header, (SavedOrderHeader{"PO 9", "2", "1", "Name:  X\n", "G", "I", "T"}));
    GlobalMethods::CollectedOrderData[0]->Details = "changed later";
    EXPECT_TRUE(snap.lines[0]->Details.isEmpty());
}

// The writer.

TEST_F(SavedOrders, WriterWritesTheSnapshotOnAWorkerAndReportsSuccess)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Order Data.vedErera");
    ASSERT_TRUE(testsupport::writeFile(file, "an older document"));
    OrderWriter writer(sampleOrder(), file);
    QSignalSpy finished(&writer, &OrderWriter::finished);
    writer.Run();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_TRUE(writer.succeeded());
    EXPECT_EQ(testsupport::readFile(file), GlobalMethods::SavedOrderDocument(sampleOrder()));
    const auto read = GlobalMethods::LoadSavedOrder(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->header, sampleOrder().header);
}

TEST_F(SavedOrders, WriterKeepsLinesOfItsOwnFromItsConstruction)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("saved.vedErera");
    SavedOrder order = sampleOrder();
    const SavedOrder expected = sampleOrder();
    OrderWriter writer(order, file);
    // The starter's lines change after the writer was made (a late thumbnail,
    // a new choice on the GUI thread).
    order.lines[0]->myThumbnail = "late";
    order.lines[0]->OrderForThisFile.clear();
    EXPECT_NE(writer.order().lines[0].get(), order.lines[0].get());
    QSignalSpy finished(&writer, &OrderWriter::finished);
    writer.Run();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(testsupport::readFile(file), GlobalMethods::SavedOrderDocument(expected));
}

TEST_F(SavedOrders, FailedWriteIsReportedAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QString file;
    } cases[] = {
        {"missing folder", dir.filePath("no such folder/x.vedErera")},
        {"a folder in the way", dir.path()},
    };
    for (const Case &c : cases) {
        Notifications::instance()->clearHistory();
        OrderWriter writer(sampleOrder(), c.file);
        QSignalSpy finished(&writer, &OrderWriter::finished);
        writer.Run();
        ASSERT_TRUE(finished.wait(5000)) << c.name;
        EXPECT_FALSE(finished[0][0].toBool()) << c.name;
        EXPECT_EQ(finished[0][1].toString(), writer.errorString());
        EXPECT_TRUE(writer.errorString().startsWith("The order could not be saved as \"")) << c.name;
        ASSERT_EQ(Notifications::instance()->history().size(), 1) << c.name;
        EXPECT_EQ(Notifications::instance()->history()[0].title, "Error");
    }
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST_F(SavedOrders, WriteThatFailsPartWayGivesTheSystemsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("saved.vedErera");
    SavedOrder large = sampleOrder();
    large.lines[0]->myThumbnail = QByteArray(200'000, 'j'); // past the write buffer
    struct Case {
        const char *name;
        SavedOrder order;
    } cases[] = {{"written on commit", sampleOrder()}, {"written straight through", large}};
    for (const Case &c : cases) {
        ASSERT_TRUE(testsupport::writeFile(file, "an older document"));
        OrderWriter writer(c.order, file);
        writer.setNotifiesFailure(false);
        QSignalSpy finished(&writer, &OrderWriter::finished);
        {
            testsupport::FileSizeLimit limit(128);
            writer.Run();
            finished.wait(5000);
        }
        ASSERT_EQ(finished.size(), 1) << c.name;
        EXPECT_FALSE(writer.succeeded()) << c.name;
        EXPECT_EQ(writer.reason(), "File too large") << c.name;
        EXPECT_EQ(writer.errorString(), "The order could not be saved as \"saved.vedErera\": File too large.")
            << c.name;
        EXPECT_EQ(testsupport::readFile(file), "an older document") << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"saved.vedErera"})) << c.name;
    }
}

TEST_F(SavedOrders, ApplicationHooksSaveTheCurrentOrderAndReachItsLines)
{
    OrderModel::RegisterAppHooks();
    app->PurchaseOrder = "PO 1";
    auto l = line("a.jpg");
    GlobalMethods::AppendOrderLine(l);
    EXPECT_EQ(AppHooks::priceListXml(), CalculateOrder::xmlstring());
    EXPECT_TRUE(AppHooks::editOrderLine(0, [](QByteArray &thumb, qint64 &rotation) {
        thumb = "jpeg";
        rotation += 90;
    }));
    EXPECT_EQ(l->myThumbnail, "jpeg");
    EXPECT_EQ(l->myRotationFactor, 90);
    EXPECT_FALSE(AppHooks::editOrderLine(1, [](QByteArray &, qint64 &) {}));

    QTemporaryDir dir;
    struct Case {
        QString file;
        bool ok;
    } cases[] = {{dir.filePath("saved.vedErera"), true}, {dir.filePath("missing/saved.vedErera"), false}};
    for (const Case &c : cases) {
        Notifications::instance()->clearHistory();
        std::optional<std::pair<bool, QString>> result;
        AppHooks::writeSavedOrder({"G", "I", c.file, "Target-1"},
                                  [&result](bool ok, const QString &reason) { result = {ok, reason}; });
        l->Details = "changed after the save was asked for";
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        EXPECT_EQ(result->first, c.ok);
        if (c.ok) {
            const auto read = GlobalMethods::ReadSavedOrder(c.file);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->header, (SavedOrderHeader{"PO 1", "", "", "", "G", "I", "Target-1"}));
            EXPECT_TRUE(read->lines[0]->Details.isEmpty());
        } else {
            EXPECT_FALSE(result->second.isEmpty());
            EXPECT_FALSE(result->second.contains("could not be saved")); // the system's reason alone
            EXPECT_TRUE(Notifications::instance()->history().isEmpty()); // the application tells
        }
        l->Details.clear();
    }
    AppHooks::resetToDefaults();
}
