// The greeting-card cache filled from the local lab over HTTPS with the
// lab's CA: the sample catalogue, a second pass, stale files, and listings
// and servers that go wrong.
#include "app/core/appstate.h"
#include "app/core/installconfig.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "app/orderentrycontrols.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "settings/plist.h"
#include "loopbackservers.h"
#include "notices.h"
#include "testsupport.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/cardlisting.h"
#include "windows/orderentry/greetingcardcurl.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/orderentry/popupcontainer.h"
#include "labconfig.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

QString docroot() { return lab()->json.value("docroot").toString(); }

QByteArray picture(const char *format, QColor colour, QSize size = QSize(60, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class CardCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        ASSERT_TRUE(cache.isValid());
        LabModule::clearGreetingCardList();
        Notifications::instance()->clearHistory();
        settings.root = QDir(cache.path()).filePath("Greeting Cards");
        settings.caBundle = lab()->caFile();
        settings.baseUrl = CardListing::BaseURL(lab()->httpsBase());
        QImage mark(10, 10, QImage::Format_ARGB32);
        mark.fill(Qt::red);
        settings.watermark = mark;
    }
    void TearDown() override
    {
        GreetingCardCURL::setTimeoutsForTesting(0, 0);
        LabModule::clearGreetingCardList();
    }

    QString thumbs() const { return QDir(settings.root).filePath("Thumbnails"); }
    QString previews() const { return QDir(settings.root).filePath("Images"); }
    QString backgrounds() const { return QDir(settings.root).filePath("Seasonal Background"); }

    GreetingCardCache::Outcome pass()
    {
        const std::atomic_bool cancel{false};
        return GreetingCardCache::RunPass(settings, cancel);
    }

    // A catalogue of the test's own below the lab's web root, with this
    // listing page; its base address becomes the pass's.
    QString publish(const QString &listing)
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString site = QStringLiteral("/tests/cards-%1-%2").arg(QString::fromUtf8(info->name())).arg(testsupport::runToken());
        folder = docroot() + site + "/Images/GreetingCards/";
        EXPECT_TRUE(testsupport::writeFile(folder + "images/index.html", listing.toUtf8()));
        settings.baseUrl = CardListing::BaseURL(lab()->httpsBase() + site);
        return folder;
    }
    void card(const QString &name, const QByteArray &image, bool thumbnail = true)
    {
        EXPECT_TRUE(testsupport::writeFile(folder + "images/" + name, image));
        if (thumbnail) {
            EXPECT_TRUE(testsupport::writeFile(folder + "thumbs/" + name, image));
        }
    }
    static QString listing(const QStringList &names)
    {
        QString html = "<html><body><ul>\n";
        for (const QString &name : names)
            html += "<li><a href=\"" + name + "\">" + name + "</a></li>\n";
        return html + "</ul></body></html>\n";
    }
    static QStringList messages() { return testsupport::noticeMessages(); }

    QTemporaryDir cache;
    GreetingCardCache::Settings settings;
    QString folder;
};

TEST_F(CardCache, TheSampleCatalogueIsCachedAndKeptUpToDate)
{
    // A card the lab no longer lists, an old background, and a thumbnail
    // named like a listed card in another letter case.
    ASSERT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath("Retired.jpg"), "old"));
    ASSERT_TRUE(testsupport::writeFile(QDir(previews()).filePath("Retired.jpg"), "old"));
    ASSERT_TRUE(testsupport::writeFile(QDir(backgrounds()).filePath("Autumn.bg.jpg"), "old"));
    ASSERT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath("thankyou.jpg"), "kept"));

    const GreetingCardCache::Outcome first = pass();
    const QStringList cards = {"Birthday%20Balloons.png", "ThankYou.jpg", "Winter%20Pines.jpg"};
    EXPECT_TRUE(first.listingRead);
    EXPECT_EQ(first.cards, cards);
    EXPECT_EQ(LabModule::GreetingCardList(), cards);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();

    const QString sample = docroot() + "/Images/GreetingCards/";
    EXPECT_EQ(files(thumbs()), QStringList({"Birthday%20Balloons.png", "ThankYou.jpg", "Winter%20Pines.jpg", "thankyou.jpg"}));
    EXPECT_EQ(testsupport::readFile(QDir(thumbs()).filePath("Winter%20Pines.jpg")),
              testsupport::readFile(sample + "thumbs/Winter Pines.jpg"));
    EXPECT_EQ(files(previews()), cards);
    EXPECT_EQ(files(backgrounds()), QStringList({"Winter%20Stars.bg.jpg"}));
    EXPECT_EQ(testsupport::readFile(QDir(backgrounds()).filePath("Winter%20Stars.bg.jpg")),
              testsupport::readFile(sample + "images/Winter Stars.bg.jpg"));
    // The previews: the lab's picture, its top-left corner under the
    // watermark, encoded by the name's type.
    const QImage original(sample + "images/Birthday Balloons.png");
    const QImage preview(QDir(previews()).filePath("Birthday%20Balloons.png"), "PNG");
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), original.size());
    EXPECT_EQ(preview.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(preview.pixel(300, 300), original.pixel(300, 300));
    EXPECT_FALSE(QImage(QDir(previews()).filePath("Winter%20Pines.jpg"), "JPEG").isNull());

    // A second pass fetches nothing that is cached.
    const QDateTime written = QFileInfo(QDir(previews()).filePath("ThankYou.jpg")).lastModified();
    QFile::remove(QDir(thumbs()).filePath("ThankYou.jpg"));
    const GreetingCardCache::Outcome second = pass();
    EXPECT_EQ(second.cards, cards);
    EXPECT_EQ(LabModule::GreetingCardList(), cards + cards);
    EXPECT_EQ(QFileInfo(QDir(previews()).filePath("ThankYou.jpg")).lastModified(), written);
    EXPECT_TRUE(QFileInfo::exists(QDir(thumbs()).filePath("ThankYou.jpg")));
}

// The catalogue's address has no scheme: for a lab site whose host began
// "ftp." libcurl guessed FTP, which the web-only transfer refused.
TEST_F(CardCache, ASiteWhoseHostBeginsFtpIsFetchedOverTheWeb)
{
    const QString suffix = QStringLiteral("/Images/GreetingCards/");
    const QString site = publish(listing({"Card.jpg"})).mid(docroot().size()).chopped(suffix.size());
    card("Card.jpg", picture("JPEG", Qt::magenta));
    const int port = lab()->json.value("http_port").toInt();
    ASSERT_GT(port, 0);
    settings.baseUrl = CardListing::BaseURL(QStringLiteral("http://ftp.localhost:%1").arg(port) + site);
    ASSERT_EQ(settings.baseUrl, QStringLiteral("ftp.localhost:%1").arg(port) + site + suffix);
    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_TRUE(outcome.listingRead);
    EXPECT_EQ(outcome.cards, QStringList{"Card.jpg"});
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

// The cache's folders were made as the umask allowed (0777 under umask
// 000); they are the program's and owner only, like its files.
TEST_F(CardCache, UnderAnOpenUmaskTheCacheIsOwnerOnly)
{
    testsupport::OpenUmask open;
    ASSERT_TRUE(pass().listingRead);
    ASSERT_FALSE(files(previews()).isEmpty());
    for (const QString &folder : {settings.root, thumbs(), previews(), backgrounds()}) {
        EXPECT_EQ(testsupport::modeOf(folder), 0700) << folder.toStdString();
        for (const QString &file : files(folder))
            EXPECT_EQ(testsupport::modeOf(QDir(folder).filePath(file)), 0600) << file.toStdString();
    }

    // A cache folder found open is tightened by the next pass.
    ASSERT_TRUE(QFile::setPermissions(settings.root, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(pass().listingRead);
    EXPECT_EQ(testsupport::modeOf(settings.root), 0700);
}

// A listing that gives no card is a failed listing: the cache stays whole.
TEST_F(CardCache, AListingWithoutCardsRemovesNothing)
{
    const struct {
        const char *what;
        QString page;
    } cases[] = {
        {"an error page with status 200", "<html><body><h1>Down for maintenance</h1></body></html>"},
        {"a listing in another layout", "<html><body><table><tr><td><a href=\"Card.jpg\">Card</a></td></tr></table>"},
        {"a broken listing", "<html><body><ul><li>Card.jpg<li><a href=\"folder/\">folder/</a></ul>"},
    };
    ASSERT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath("Kept.jpg"), "thumb"));
    ASSERT_TRUE(testsupport::writeFile(QDir(previews()).filePath("Kept.jpg"), "preview"));
    ASSERT_TRUE(testsupport::writeFile(QDir(backgrounds()).filePath("Kept.bg.jpg"), "bg"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Notifications::instance()->clearHistory();
        LabModule::clearGreetingCardList();
        publish(c.page);
        const GreetingCardCache::Outcome outcome = pass();
        EXPECT_FALSE(outcome.listingRead);
        // No listing names a design: none is offered, and the cache stays.
        EXPECT_TRUE(LabModule::GreetingCardList().isEmpty());
        EXPECT_EQ(files(thumbs()), QStringList({"Kept.jpg"}));
        EXPECT_EQ(files(previews()), QStringList({"Kept.jpg"}));
        EXPECT_EQ(files(backgrounds()), QStringList({"Kept.bg.jpg"}));
        EXPECT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
    }
}

// The designs offered are those the lab's last listing named: a design
// the lab withdrew is not offered after a pass that could not fetch every
// file, even though its files are still cached; and a listing that could
// not be read offers none (the cache itself stays for a later run).
TEST_F(CardCache, OnlyDesignsTheListingNamesAreOffered)
{
    const auto keep = [&](const QString &name) {
        EXPECT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath(name), picture("JPEG", Qt::red)));
        EXPECT_TRUE(testsupport::writeFile(QDir(previews()).filePath(name), picture("JPEG", Qt::red)));
    };
    keep("Withdrawn.jpg");
    keep("Still.jpg");
    // Incomplete: one listed design cannot be fetched.
    publish(listing({"Still.jpg", "Missing.jpg", "Fresh.png"}));
    card("Fresh.png", picture("PNG", Qt::blue));
    GreetingCardCache::Outcome outcome = pass();
    EXPECT_TRUE(outcome.listingRead);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.offered, QStringList({"Still.jpg", "Fresh.png"}));
    EXPECT_EQ(LabModule::GreetingCardList(), QStringList({"Still.jpg", "Fresh.png"}));
    ASSERT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
    EXPECT_FALSE(messages()[0].contains("kept from earlier")) << messages()[0].toStdString();
    // Nothing is removed after an incomplete pass.
    EXPECT_TRUE(QFileInfo::exists(QDir(previews()).filePath("Withdrawn.jpg")));

    // Cut off by the cap: a cached design the listing names beyond it is
    // still the lab's.
    Notifications::instance()->clearHistory();
    LabModule::clearGreetingCardList();
    publish(listing({"Fresh.png", "Other.jpg", "Still.jpg"}));
    card("Fresh.png", picture("PNG", Qt::blue));
    card("Other.jpg", picture("JPEG", Qt::green));
    settings.maxNames = 2;
    outcome = pass();
    settings.maxNames = GreetingCardCache::kMaxNames;
    EXPECT_EQ(outcome.offered, QStringList({"Fresh.png", "Other.jpg", "Still.jpg"}));

    // A listing that cannot be read, in every way it fails: nothing is
    // offered, nothing removed, and the notice does not promise designs.
    const QString refused =
        CardListing::BaseURL(QStringLiteral("https://localhost:%1").arg(testsupport::closedPort()));
    QStringList huge;
    for (int i = 0; i < 40000; ++i)
        huge << QStringLiteral("Design number %1 of a listing far too long.jpg").arg(i);
    const struct {
        const char *what;
        QString page; // empty: no server
    } failures[] = {
        {"no server", {}},
        {"an error page with status 200", "<html><body><h1>Down for maintenance</h1></body></html>"},
        {"a listing over the size cap", listing(huge)},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        Notifications::instance()->clearHistory();
        LabModule::clearGreetingCardList();
        if (f.page.isEmpty())
            settings.baseUrl = refused;
        else
            publish(f.page);
        outcome = pass();
        EXPECT_FALSE(outcome.listingRead);
        EXPECT_TRUE(outcome.offered.isEmpty()) << outcome.offered.join(", ").toStdString();
        EXPECT_TRUE(LabModule::GreetingCardList().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(QDir(previews()).filePath("Withdrawn.jpg")));
        ASSERT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
        EXPECT_FALSE(messages()[0].contains("kept from earlier")) << messages()[0].toStdString();
    }
}

TEST_F(CardCache, ARequestThatFailsStoresNothingAndThePassGoesOn)
{
    publish(listing({"Missing.jpg", "NoThumb.png", "Damaged.jpg", "Blocked.jpg", "Good.jpg"}));
    card("NoThumb.png", picture("PNG", Qt::blue), false);
    card("Damaged.jpg", "this is no picture");
    card("Blocked.jpg", picture("JPEG", Qt::green));
    card("Good.jpg", picture("JPEG", Qt::yellow));
    // A folder in the way of one preview: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(QDir(previews()).filePath("Blocked.jpg")));
    Transcript::instance()->clear();

    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_TRUE(outcome.listingRead);
    EXPECT_EQ(files(thumbs()), QStringList({"Blocked.jpg", "Damaged.jpg", "Good.jpg"}));
    EXPECT_EQ(files(previews()), QStringList({"Good.jpg", "NoThumb.png"}));
    // One notice for the pass, counting what could not be kept.
    ASSERT_EQ(messages().size(), 1) << messages().join(" | ").toStdString();
    EXPECT_TRUE(messages()[0].startsWith("5 of the lab's greeting-card files could not be kept (the last: Blocked.jpg "))
        << messages()[0].toStdString();
    EXPECT_TRUE(messages()[0].endsWith("The designs the lab lists whose pictures are kept can be ordered."));
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(LabModule::GreetingCardList(), QStringList({"NoThumb.png", "Good.jpg"}));
    const QString transcript = Transcript::instance()->text();
    EXPECT_TRUE(transcript.contains("Damaged.jpg is not a picture")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("Blocked.jpg could not be stored")) << transcript.toStdString();
    // Nothing half-written anywhere.
    for (const QString &name : files(previews())) {
        EXPECT_FALSE(QImage(QDir(previews()).filePath(name)).isNull()) << name.toStdString();
    }
}

// A listing of thousands of designs the lab does not have: the pass ends
// by its deadline with one notice, and the designs cached earlier stay (a
// design the listing no longer names is not offered). It used to give two
// notices per design, take minutes, and remove every design cached earlier.
TEST_F(CardCache, AListingOfMissingDesignsEndsInTimeWithOneNoticeAndKeepsTheCache)
{
    ASSERT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath("Kept.jpg"), picture("JPEG", Qt::red)));
    ASSERT_TRUE(testsupport::writeFile(QDir(previews()).filePath("Kept.jpg"), picture("JPEG", Qt::red)));
    ASSERT_TRUE(testsupport::writeFile(QDir(backgrounds()).filePath("Kept.bg.jpg"), "bg"));
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("Missing%1.jpg").arg(i);
    publish(listing(names));
    settings.deadlineMs = 3000;

    QElapsedTimer clock;
    clock.start();
    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_LT(clock.elapsed(), settings.deadlineMs + 3000);
    EXPECT_TRUE(outcome.listingRead);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.cards.size(), GreetingCardCache::kMaxNames);
    ASSERT_EQ(messages().size(), 1) << messages().mid(0, 3).join(" | ").toStdString();
    EXPECT_TRUE(messages()[0].endsWith("The designs the lab lists whose pictures are kept can be ordered."))
        << messages()[0].toStdString();
    EXPECT_FALSE(messages()[0].startsWith("Error "));
    EXPECT_EQ(files(thumbs()), QStringList({"Kept.jpg"}));
    EXPECT_EQ(files(previews()), QStringList({"Kept.jpg"}));
    EXPECT_EQ(files(backgrounds()), QStringList({"Kept.bg.jpg"}));
    EXPECT_TRUE(LabModule::GreetingCardList().isEmpty());
    EXPECT_TRUE(outcome.offered.isEmpty());
}

// The names beyond the cap are passed over, and nothing is removed for
// them; the listed designs that arrived are offered.
TEST_F(CardCache, NamesBeyondTheCapArePassedOverAndNothingIsRemoved)
{
    ASSERT_TRUE(testsupport::writeFile(QDir(previews()).filePath("Kept.jpg"), picture("JPEG", Qt::red)));
    publish(listing({"One.jpg", "Two.jpg", "Three.jpg", "Four.jpg", "Five.jpg"}));
    for (const char *name : {"One.jpg", "Two.jpg", "Three.jpg", "Four.jpg", "Five.jpg"})
        card(QString::fromLatin1(name), picture("JPEG", Qt::blue));
    settings.maxNames = 2;
    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_EQ(outcome.cards, QStringList({"One.jpg", "Two.jpg"}));
    EXPECT_EQ(files(previews()), QStringList({"Kept.jpg", "One.jpg", "Two.jpg"}));
    EXPECT_EQ(LabModule::GreetingCardList(), QStringList({"One.jpg", "Two.jpg"}));
    EXPECT_EQ(messages(), QStringList({"The lab lists 5 greeting-card files; only the first 2 are fetched. "
                                       "The designs the lab lists whose pictures are kept can be ordered."}));
}

// A listing larger than the cap is not read; the notice says so, not an
// error number.
TEST_F(CardCache, AListingOverTheSizeCapIsNotReadAndTheNoticeSaysSo)
{
    ASSERT_TRUE(testsupport::writeFile(QDir(previews()).filePath("Kept.jpg"), picture("JPEG", Qt::red)));
    QStringList names;
    for (int i = 0; i < 40000; ++i)
        names << QStringLiteral("Design number %1 of a listing far too long.jpg").arg(i);
    const QString page = listing(names);
    ASSERT_GT(page.size(), GreetingCardCache::kMaxListingBytes);
    publish(page);
    QElapsedTimer clock;
    clock.start();
    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(outcome.listingRead);
    EXPECT_EQ(messages(), QStringList({"The lab's list of greeting-card designs is larger than 2 MB and was not read, "
                                       "so no designs can be ordered until the program is started again."}));
    EXPECT_EQ(files(previews()), QStringList({"Kept.jpg"}));
    EXPECT_TRUE(LabModule::GreetingCardList().isEmpty());
}

TEST_F(CardCache, OnlyPlainNamesBecomeFiles)
{
    publish(listing({"../Escaped.jpg", "sub/Nested.jpg", ".Hidden.jpg", "..", "back\\slash.jpg",
                     "Control\x01.jpg", "Good%20Card.jpg"}));
    card("Good Card.jpg", picture("JPEG", Qt::cyan));
    const GreetingCardCache::Outcome outcome = pass();
    EXPECT_EQ(outcome.cards, QStringList({"Good%20Card.jpg"}));
    EXPECT_EQ(LabModule::GreetingCardList(), QStringList({"Good%20Card.jpg"}));
    EXPECT_EQ(files(thumbs()), QStringList({"Good%20Card.jpg"}));
    EXPECT_EQ(files(previews()), QStringList({"Good%20Card.jpg"}));
    EXPECT_EQ(QDir(settings.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Images", "Seasonal Background", "Thumbnails"}));
    EXPECT_FALSE(QFileInfo::exists(QDir(cache.path()).filePath("Escaped.jpg")));
}

TEST_F(CardCache, EveryListedBackgroundIsKept)
{
    publish(listing({"First.bg.jpg", "Second.bg.png", "Card.jpg"}));
    card("First.bg.jpg", picture("JPEG", Qt::gray), false);
    card("Second.bg.png", picture("PNG", Qt::gray), false);
    card("Card.jpg", picture("JPEG", Qt::magenta));
    ASSERT_TRUE(testsupport::writeFile(QDir(backgrounds()).filePath("Old.bg.jpg"), "old"));
    ASSERT_TRUE(testsupport::writeFile(QDir(backgrounds()).filePath("First.bg.jpg"), "cached"));
    pass();
    EXPECT_EQ(files(backgrounds()), QStringList({"First.bg.jpg", "Second.bg.png"}));
    EXPECT_EQ(testsupport::readFile(QDir(backgrounds()).filePath("First.bg.jpg")), "cached");
}

TEST_F(CardCache, NoServerOrAStallingOneEndsThePassInTime)
{
    settings.baseUrl = CardListing::BaseURL(QStringLiteral("https://localhost:%1").arg(testsupport::closedPort()));
    ASSERT_TRUE(testsupport::writeFile(QDir(thumbs()).filePath("Kept.jpg"), "thumb"));
    EXPECT_FALSE(pass().listingRead);
    EXPECT_EQ(messages(), QStringList({"Error 7 when trying to connect to web site."}));
    EXPECT_EQ(files(thumbs()), QStringList({"Kept.jpg"}));

    // A server that sends the headers and then nothing: the low-speed
    // limit gives up.
    Notifications::instance()->clearHistory();
    GreetingCardCURL::setTimeoutsForTesting(5, 2);
    settings.baseUrl = CardListing::BaseURL(lab()->httpsBase() + "/stall");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(pass().listingRead);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(messages(), QStringList({"The lab's web site did not send its list of greeting-card designs in time, "
                                       "so no designs can be ordered until the program is started again."}));
    EXPECT_EQ(files(thumbs()), QStringList({"Kept.jpg"}));
}

TEST_F(CardCache, QuittingCancelsThePassAndJoinsTheWorker)
{
    GreetingCardCURL::setTimeoutsForTesting(5, 60);
    settings.baseUrl = CardListing::BaseURL(lab()->httpsBase() + "/stall");
    auto worker = std::make_unique<CardCacheThread>();
    worker->Start(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isRunning(); }, 5000));
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    worker.reset();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
}

// The chooser's worker starts when the chooser opens; a card surface waits
// for it to end before the card window opens.
TEST_F(CardCache, ACardSurfaceWaitsForTheWorker)
{
    auto state = std::make_unique<AppState>();
    state->setLumbrelPreferences(std::make_unique<plist>());
    ASSERT_NO_FATAL_FAILURE(testsupport::useLabConfig(*lab()));
    Prefs::setValue(PrefKeys::Website, lab()->httpsBase() + "/stall");
    GreetingCardCURL::setTimeoutsForTesting(5, 3);
    ASSERT_TRUE(CalculateOrder::setXmlstring(QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"))));
    int opened = 0;
    OrderEntryHooks::openGreetingCardWindow = [&] { ++opened; };
    OrderEntryHooks::dumpGreetingCardWindow = [] {};
    {
        PopUpContainer chooser;
        chooser.show();
        ASSERT_TRUE(chooser.GreetingCardListandThumbs()->wasStarted());
        chooser.QuantityField()->setEnabled(true);
        chooser.QuantityField()->setText("25");
        chooser.CategoryMenu()->setCurrentIndex(chooser.CategoryMenu()->findText("Greeting Cards"));
        chooser.SizeMenu()->setCurrentIndex(1);
        ASSERT_TRUE(chooser.GreetingCardListandThumbs()->isRunning());
        chooser.SurfaceMenu()->setCurrentIndex(1);
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(messages(), QStringList({PopUpContainer::kThumbnailCacheNotReady()}));

        ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.GreetingCardListandThumbs()->isRunning(); }, 30000));
        chooser.SurfaceMenu()->setCurrentIndex(2);
        EXPECT_EQ(opened, 1);
    }
    OrderEntryHooks::resetToDefaults();
    CalculateOrder::setXmlstring(QString());
    InstallConfig::set(InstallConfig{});
}

TEST_F(CardCache, TheSessionKeepsOnlyWholeGoodAnswers)
{
    GreetingCardCURL session(settings.caBundle);
    session.OptionURL = settings.baseUrl + "images/";
    GreetingCardCURL::Result result = session.Perform();
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(session.OutputData().contains("Winter%20Pines.jpg"));

    session.OptionURL = settings.baseUrl + "images/Nothing.jpg";
    result = session.Perform();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.number(), 404);
    EXPECT_TRUE(session.OutputData().isEmpty());

    // Certificates are checked: without the lab's CA the lab is not trusted.
    GreetingCardCURL untrusting;
    untrusting.OptionURL = settings.baseUrl + "images/";
    result = untrusting.Perform();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code, 60) << result.error.toStdString();
    EXPECT_TRUE(untrusting.OutputData().isEmpty());
}

} // namespace
