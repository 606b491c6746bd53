// Against the local lab, as the program runs: the configuration and the
// price list are fetched from the lab's web server, the price window shows
// the lab's list, and the transcript window shows the fetches and an
// upload to the lab's file server, without a secret.
#include "../../labdata/labfixture.h"
#include "auxtestsupport.h"
#include "pagereader.h"

#include "app/app.h"
#include "app/menubars.h"
#include "app/transcriptfield.h"
#include "app/core/transcript.h"
#include "labdata/configfetch.h"
#include "labdata/pricecache.h"
#include "order/pricelist.h"
#include "upload/mycurlsmbs.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/pricepage.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/serverlog.h"
#include "windows/main/mainhooks.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

using LabWindows = labtest::LabTest;

TEST_F(LabWindows, ThePricePageShowsTheLabsListAndTheTranscriptItsFetches)
{
    App *app = App::instance();
    app->AddMenuHandlers();
    AuxWindows::RegisterHooks();
    ::Transcript::instance()->clear();
    QFile::remove(PricePage::pageFile());
    auto *log = qobject_cast<ServerLog *>(MainHooks::newServerLog());
    ASSERT_NE(log, nullptr);
    log->show();

    // The start-up's two fetches: the configuration, then the price list.
    ConfigFetch check;
    QSignalSpy configured(&check, &ConfigFetch::finished);
    check.Run();
    ASSERT_TRUE(configured.wait(30000));
    QString list;
    bool answered = false;
    GlobalMethods::DoPricingSocket(app, [&](const WebAnswer &answer) {
        list = answer.text();
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    list = PriceCache::withoutStyleSheet(list);
    ASSERT_TRUE(PriceCache::isUsable(list)) << list.left(200).toStdString();
    ASSERT_TRUE(CalculateOrder::setXmlstring(list));

    MenuHandlers::Choose(nullptr, "PriceViewer");
    QPointer<PriceWindow> window = auxtest::openWindows<PriceWindow>().value(0);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window || window->failed() || !window->HTMLlist().isEmpty(); }, 60000));
    ASSERT_FALSE(window->failed());

    // Every print service but canvas, in order, each item with its size and
    // all its price tiers.
    const Page page = readPage(testsupport::readFile(window->HTMLlist()));
    ASSERT_TRUE(page.parsed);
    const std::shared_ptr<const PriceList> prices = PriceList::parse(list);
    ASSERT_TRUE(prices);
    qsizetype column = 0;
    for (const PriceList::Service &service : prices->printingServices()) {
        if (service.elementName.contains("canvas", Qt::CaseInsensitive))
            continue;
        ASSERT_LT(column, page.columns.size());
        const PageColumn &shown = page.columns[column++];
        EXPECT_EQ(shown.heading, QString(service.elementName).replace('_', ' '));
        ASSERT_EQ(shown.rows.size(), service.items.size()) << service.elementName.toStdString();
        for (qsizetype i = 0; i < service.items.size(); ++i) {
            const PriceList::Item &item = service.items[i];
            // The size as the list writes it (the page's HTML folds its blanks).
            const QStringList expected = QStringList{item.size} + item.tiers;
            EXPECT_EQ(shown.rows[i].cells.mid(0, expected.size()), expected) << item.name.toStdString();
        }
    }
    EXPECT_EQ(column, page.columns.size());
    EXPECT_GE(column, 3);

    // The transcript window shows both fetches and their answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->LogWindow()->toPlainText() == ::Transcript::instance()->text(); },
                                5000));
    const QString transcript = log->LogWindow()->toPlainText();
    EXPECT_TRUE(transcript.contains("> GET https://" + config.labHost + "/Lumbrel/VersionCheck.plist\n"))
        << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("/Lumbrel/Prices/LumbrelPrices.xml\n")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("< HTTP 200, ")) << transcript.toStdString();
    for (const char *server : {"ftp", "sftp", "smtp"}) {
        const QString password = labtest::lab()->server(server).value("password").toString();
        if (!password.isEmpty()) {
            EXPECT_FALSE(transcript.contains(password)) << server;
        }
    }
    EXPECT_FALSE(transcript.contains(labtest::lab()->keyText()));
    EXPECT_FALSE(transcript.contains("<plist"));
    delete window;
    delete log;
}

// An image sent to the lab's FTP server while the transcript window is
// open: the window shows the session's dialogue as the upload writes it,
// on the upload's own thread, with the login masked.
TEST_F(LabWindows, TheTranscriptShowsAnUploadsDialogueWithoutItsLogin)
{
    const QJsonObject ftp = labtest::lab()->server("ftp");
    if (ftp.isEmpty())
        GTEST_SKIP() << "the lab offers no FTP server";
    AuxWindows::RegisterHooks();
    ::Transcript::instance()->clear();
    auto *log = qobject_cast<ServerLog *>(MainHooks::newServerLog());
    ASSERT_NE(log, nullptr);
    log->show();

    TransferSettings server;
    server.protocolText = QStringLiteral("FTP");
    server.host = labtest::lab()->json.value("host").toString();
    server.portText = QString::number(ftp.value("port").toInt());
    server.user = ftp.value("user").toString();
    server.password = ftp.value("password").toString();
    QTemporaryDir work;
    const QByteArray image = "IMAGE-BYTES " + QByteArray(64 * 1024, 'x');
    ASSERT_TRUE(testsupport::writeFile(work.filePath("photo.jpg"), image));
    const QString order = QStringLiteral("transcript-%1").arg(testsupport::runToken());

    int result = -1;
    QThread *upload = QThread::create([&] {
        myCURLSMBS session(server);
        const QString folder = myCURLSMBS::ChildURL(session.UploadFolderURL(), order, true);
        result = session.UploadFile(myCURLSMBS::ChildURL(folder, QStringLiteral("photo 1.jpg"), false),
                                    work.filePath("photo.jpg"));
    });
    upload->start();
    ASSERT_TRUE(QTest::qWaitFor([upload] { return upload->isFinished(); }, 60000));
    delete upload;
    ASSERT_EQ(result, 0);
    const QDir landed(QDir(ftp.value("home").toString()).filePath(order));
    EXPECT_EQ(testsupport::readFile(landed.filePath("photo 1.jpg")), image);

    ASSERT_TRUE(QTest::qWaitFor([&] { return log->LogWindow()->toPlainText() == ::Transcript::instance()->text(); },
                                5000));
    const QString shown = log->LogWindow()->toPlainText();
    for (const char *line : {"USER ******", "PASS ******", "STOR photo 1.jpg", "226"})
        EXPECT_TRUE(shown.contains(QLatin1String(line))) << line << "\n" << shown.toStdString();
    EXPECT_FALSE(shown.contains(server.password));
    EXPECT_FALSE(shown.contains(server.user));
    EXPECT_FALSE(shown.contains("IMAGE-BYTES"));
    delete log;
    QDir(landed).removeRecursively();
}

} // namespace
