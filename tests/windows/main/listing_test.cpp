// The listing of chosen files and folders into order lines.
#include "windows/main/listingthread.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "queued.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (const QString &s : list)
        *out << " \"" << s.toStdString() << '"';
    *out << " }";
}

namespace {

class Listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        Notifications::instance()->clearHistory();
        app = std::make_unique<AppState>();
    }
    void TearDown() override
    {
        ListingThread::setUnreadableFolderForTesting({});
        app.reset();
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
    }

    QString path(const QString &relative) const { return QDir(tmp.path()).filePath(relative); }
    // By default a file that opens as a JPEG does: listed, it is a picture
    // that can be sent and is charged.
    void file(const QString &relative, const QByteArray &bytes = QByteArray("\xFF\xD8\xFF\xFE\x00\x06" "data\xFF\xD9", 12))
    {
        ASSERT_TRUE(testsupport::writeFile(path(relative), bytes)) << relative.toStdString();
    }
    void folder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void link(const QString &target, const QString &relative)
    {
        ASSERT_TRUE(QFile::link(target, path(relative))) << relative.toStdString();
    }

    // Runs one listing to its end; the finished() signals it saw.
    int list(const QString &item, std::optional<bool> skipSubfolders = false)
    {
        ListingThread listing;
        listing.myFolderItem = item;
        listing.SkipSubfolders = skipSubfolders;
        QSignalSpy finished(&listing, &ListingThread::finished);
        EXPECT_TRUE(listing.Run());
        EXPECT_TRUE(finished.wait(10000));
        EXPECT_TRUE(testsupport::queuedDone()); // nothing more may follow
        progress = listing.myProgress();
        outcome = listing.outcome();
        EXPECT_TRUE(listing.Finished());
        EXPECT_FALSE(listing.isRunning());
        return int(finished.count());
    }

    static QStringList names()
    {
        QStringList result;
        for (const auto &l : GlobalMethods::CollectedOrderData)
            result << l->MyUploadFolderName;
        return result;
    }
    static QList<Notification> notices(const QString &message)
    {
        QList<Notification> found;
        for (const Notification &n : Notifications::instance()->history()) {
            if (n.message == message)
                found << n;
        }
        return found;
    }

    QTemporaryDir tmp;
    std::unique_ptr<AppState> app;
    ListingOutcome outcome;
    int progress = -1;
};

TEST_F(Listing, ChosenFileIsAlwaysOneLine)
{
    file("real.jpg", "12345");
    link(path("real.jpg"), "alias.jpg");
    for (const char *name : {"real.jpg", ".hidden.jpg", "x.DS_Store.jpg", "alias.jpg"}) {
        GlobalMethods::ResetOrderState();
        if (!QFile::exists(path(name)))
            file(name, "12345");
        EXPECT_EQ(list(path(name)), 1) << name;
        ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 1) << name;
        const auto &line = GlobalMethods::CollectedOrderData.at(0);
        EXPECT_EQ(line->filePath(), path(name));
        EXPECT_EQ(line->myFileSize, 5u);
        EXPECT_EQ(line->MyUploadFolderName, name);
        EXPECT_EQ(progress, 100);
        EXPECT_TRUE(outcome.error.isEmpty());
    }
}

TEST_F(Listing, FolderLeavesOutHiddenEntriesLinksAndDsStore)
{
    file("f/a.jpg");
    file("f/.hidden.jpg");
    file("f/.DS_Store");
    file("f/x_ds_store.png");
    file("elsewhere.jpg");
    link(path("elsewhere.jpg"), "f/alias.jpg");
    link(path("f/missing.jpg"), "f/dangling.jpg");
    EXPECT_EQ(list(path("f")), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg"}));
    EXPECT_EQ(progress, 100);
}

TEST_F(Listing, SubfoldersAreWalkedInNameOrderOrLeftOut)
{
    file("f/c.jpg");
    file("f/B.jpg");
    file("f/a.jpg");
    file("f/A sub/z.jpg");
    file("f/A sub/.hidden/h.jpg");
    folder("f/empty");

    EXPECT_EQ(list(path("f"), /*skipSubfolders=*/true), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "B.jpg", "c.jpg"}));

    GlobalMethods::ResetOrderState();
    EXPECT_EQ(list(path("f"), false), 1);
    // "A sub" sorts before "a.jpg"; a hidden subfolder is walked as well.
    EXPECT_EQ(names(), QStringList({"h.jpg", "z.jpg", "a.jpg", "B.jpg", "c.jpg"}));
    EXPECT_EQ(GlobalMethods::CollectedOrderData.at(0)->filePath(), path("f/A sub/.hidden/h.jpg"));
}

// A folder of folders whose subfolders are left out gives nothing: the
// customer is told why and where to change it; nothing is said where the
// folder gave images or holds no folder.
TEST_F(Listing, AFolderOfFoldersLeftOutSaysWhy)
{
    file("only/2024/a.jpg");
    file("only/2025/b.jpg");
    file("only/.hidden.jpg");
    file("mixed/c.jpg");
    file("mixed/sub/d.jpg");
    folder("empty");
    file("linked/target/e.jpg");
    folder("linkonly");
    link(path("linked/target"), "linkonly/to");
    const struct {
        const char *folder;
        bool skip;
        QStringList listed;
        bool told;
    } cases[] = {
        {"only", true, {}, true},
        {"only", false, {"a.jpg", "b.jpg"}, false},
        {"mixed", true, {"c.jpg"}, false},
        {"empty", true, {}, false},
        {"linkonly", true, {}, false},
    };
    for (const auto &c : cases) {
        GlobalMethods::ResetOrderState();
        Notifications::instance()->clearHistory();
        EXPECT_EQ(list(path(c.folder), c.skip), 1);
        EXPECT_EQ(names(), c.listed) << c.folder;
        const QString said = ListingThread::kOnlySubfolders().arg(QDir::toNativeSeparators(path(c.folder)));
        EXPECT_EQ(notices(said).size(), c.told ? 1 : 0) << c.folder << " skip " << c.skip;
        EXPECT_EQ(Notifications::instance()->history().size(), c.told ? 1 : 0) << c.folder;
    }
    EXPECT_TRUE(ListingThread::kOnlySubfolders().contains("\u201cDo not import subfolders\u201d under Help > Preferences"));
}

// Folders are read by several threads at once, and the small ones are read
// first: the lines still come in walk order, each folder in place.
TEST_F(Listing, ManyFoldersKeepTheWalkOrder)
{
    QStringList expected;
    for (int f = 0; f < 24; ++f) {
        const QString top = QStringLiteral("t/%1 folder").arg(f, 2, 10, QLatin1Char('0'));
        // Large folders first, small ones later: the later ones are read sooner.
        const int files = f < 4 ? 400 : f % 3;
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1_%2.jpg").arg(f).arg(i, 3, 10, QLatin1Char('0'));
            file(top + QStringLiteral("/") + name);
        }
        QStringList inner;
        for (int d = 0; d < 2; ++d) {
            const QString name = QStringLiteral("d%1_%2.jpg").arg(f).arg(d);
            file(top + QStringLiteral("/deep/") + name);
            inner << name;
        }
        // "deep" sorts between the files "d..." and "f...".
        for (int i = 0; i < files; ++i)
            expected << QStringLiteral("f%1_%2.jpg").arg(f).arg(i, 3, 10, QLatin1Char('0'));
        expected = expected.mid(0, expected.size() - files) + inner + expected.mid(expected.size() - files);
    }
    EXPECT_EQ(list(path("t"), false), 1);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(progress, 100);
    EXPECT_TRUE(outcome.error.isEmpty());
}

// A folder reached a second time (through a mount) is walked once, where
// the walk first reaches it, and a mount of a folder inside itself ends.
// Needs the right to mount (else skipped).
TEST_F(Listing, FolderReachedTwiceIsWalkedOnce)
{
    file("f/b/in b.jpg");
    file("f/z.jpg");
    folder("f/a");
    folder("f/b/loop");
    auto mount = [](const QString &from, const QString &to) {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), from, to}) == 0;
    };
    if (!mount(path("f/b"), path("f/a")))
        GTEST_SKIP() << "no right to mount";
    const bool looped = mount(path("f"), path("f/b/loop"));
    const auto unmount = qScopeGuard([&] {
        if (looped)
            QProcess::execute(QStringLiteral("umount"), {path("f/b/loop")});
        QProcess::execute(QStringLiteral("umount"), {path("f/a")});
    });
    ASSERT_TRUE(looped);
    EXPECT_EQ(list(path("f"), false), 1);
    EXPECT_EQ(names(), QStringList({"in b.jpg", "z.jpg"}));
    EXPECT_EQ(GlobalMethods::CollectedOrderData.at(0)->filePath(), path("f/a/in b.jpg"));
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST_F(Listing, SubfoldersPreferenceMissingReadsTrueAndIsStored)
{
    app->setLumbrelPreferences(std::make_unique<plist>());
    file("f/a.jpg");
    file("f/sub/b.jpg");
    EXPECT_EQ(list(path("f"), std::nullopt), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg"}));
    EXPECT_TRUE(app->LumbrelPreferences()->root()->Exists("Subfolders"));

    app->LumbrelPreferences()->root()->SetBoolean("Subfolders", false);
    GlobalMethods::ResetOrderState();
    EXPECT_EQ(list(path("f"), std::nullopt), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "b.jpg"}));
}

// A link to an ancestor would walk the same folders for ever; links are
// never followed, to folders neither, and a chosen link to a folder is
// walked as the folder itself.
TEST_F(Listing, LinksToFoldersAreNeverFollowed)
{
    file("f/a.jpg");
    file("f/sub/b.jpg");
    link(path("f"), "f/sub/up");
    link(".", "f/sub/self");
    link(path("f/sub"), "f/sideways");
    EXPECT_EQ(list(path("f"), false), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "b.jpg"}));

    GlobalMethods::ResetOrderState();
    link(path("f"), "chosen-link");
    EXPECT_EQ(list(path("chosen-link"), false), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "b.jpg"}));
}

TEST_F(Listing, UploadNamesAreCleanedAndEachCleanedNameIsTold)
{
    const struct {
        const char *file;
        const char *upload;
    } cases[] = {
        {"a:b?c.jpg", "abc.jpg"},
        {"my, photo 1.jpg", "my, photo 1.jpg"},
        {"tab\there.jpg", "tabhere.jpg"},
        {"line\nbreak\x7f.jpg", "linebreak.jpg"},
        {"??.jpg", "image.jpg"},
        {"?..jpg", "image.jpg"},
        {"***", "image"},
        {"\"quoted\" <x>|y.png", "quoted xy.png"},
    };
    int cleaned = 0;
    for (const auto &c : cases) {
        GlobalMethods::ResetOrderState();
        Notifications::instance()->clearHistory();
        file(QStringLiteral("names/") + c.file);
        EXPECT_EQ(list(path(QStringLiteral("names/") + c.file)), 1);
        EXPECT_EQ(names(), QStringList({c.upload})) << c.file;
        const bool changed = QString(c.file) != QString(c.upload);
        const auto told = notices(ListingThread::kGrowlIllegalCharacters());
        ASSERT_EQ(told.size(), changed ? 1 : 0) << c.file;
        if (changed) {
            EXPECT_EQ(told.first().title, "Files to be Renamed");
            ++cleaned;
        }
    }
    EXPECT_EQ(cleaned, 7);

    // One notice per cleaned file of a folder.
    GlobalMethods::ResetOrderState();
    Notifications::instance()->clearHistory();
    for (int i = 0; i < 10; ++i)
        file(QStringLiteral("ten/%1:x.jpg").arg(i));
    EXPECT_EQ(list(path("ten")), 1);
    EXPECT_EQ(notices(ListingThread::kGrowlIllegalCharacters()).size(), 10);
    EXPECT_EQ(names().first(), "0x.jpg");
}

TEST_F(Listing, DuplicateNamesFollowTheOrderRule)
{
    auto existing = std::make_shared<OrderSummary>();
    existing->MyUploadFolderName = "x.jpg";
    GlobalMethods::AppendOrderLine(existing);
    file("f/one/X.JPG");
    file("f/two/p.jpg");
    file("f/zz/P.jpg");
    EXPECT_EQ(list(path("f"), false), 1);
    // Each clash, with a line listed before or one of the same listing,
    // renames both lines; letter case is ignored.
    EXPECT_EQ(names(), QStringList({"1-x.jpg", "2-X.JPG", "3-p.jpg", "4-P.jpg"}));
    EXPECT_TRUE(outcome.renamedListed);
    EXPECT_EQ(outcome.firstNewIndex, 1);
    EXPECT_EQ(outcome.appended, 3);
    EXPECT_FALSE(notices(GlobalMethods::kGrowlDuplicateFound()).isEmpty());

    GlobalMethods::ResetOrderState();
    EXPECT_EQ(list(path("f/two/p.jpg")), 1);
    EXPECT_FALSE(outcome.renamedListed);
}

TEST_F(Listing, OrderForAllImagesIsPricedOncePerNewLine)
{
    app->GlobalOrder = "Quantity:  2\nPhoto Print\n4x6\n---\n";
    file("f/sub/1.jpg");
    file("f/sub/2.jpg");
    file("f/sub/3.jpg");
    EXPECT_EQ(list(path("f"), false), 1);
    ASSERT_EQ(CalculateOrder::SummaryLines().size(), 1);
    EXPECT_EQ(CalculateOrder::SummaryLines().first().quantity, 6);
    EXPECT_EQ(CalculateOrder::SummaryLines().first().service, "Photo Print");

    // An empty folder adds no line and no total, and still finishes.
    CalculateOrder::ClearSummary();
    folder("empty");
    EXPECT_EQ(list(path("empty")), 1);
    EXPECT_EQ(outcome.appended, 0);
    EXPECT_EQ(progress, 0);
    EXPECT_TRUE(CalculateOrder::SummaryLines().isEmpty());
}

// An order for all images entered (or put in place of another) while a long
// listing goes on counts each image once, as one entered after the walk
// does: the lines there were when it was entered by the entry itself, the
// lines joining later by the listing.
TEST_F(Listing, OrderForAllImagesEnteredMidWalkCountsEachImageOnce)
{
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        file(QStringLiteral("many/%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    LabModule::ServiceChoice choice;
    choice.quantity = QStringLiteral("2");
    choice.popups = {{"CategoryMenu", "Photo Print"}, {"SizeMenu", "4x6"}};

    const struct {
        const char *what;
        QString before; // the order for all images when the listing starts
    } cases[] = {
        {"entered mid-walk", QString()},
        {"replacing another mid-walk", QStringLiteral("Quantity:  5\nCanvas\n11x14\n---\n")},
    };
    for (const auto &c : cases) {
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        app->GlobalOrder = c.before;
        ListingThread listing;
        listing.myFolderItem = path("many");
        qsizetype linesAtEntry = -1;
        QObject::connect(&listing, &ListingThread::linesAppended, [&] {
            if (linesAtEntry >= 0)
                return;
            linesAtEntry = GlobalMethods::CollectedOrderData.size();
            // What the panel's Clear and Accept do with the order for all images.
            CalculateOrder::ParseOrderString(app->GlobalOrder, -linesAtEntry);
            const auto entered = LabModule::EnterThisOrder(choice, 1, 0);
            ASSERT_TRUE(entered.has_value());
            app->GlobalOrder = entered->record + QStringLiteral("---\n");
        });
        QSignalSpy finished(&listing, &ListingThread::finished);
        ASSERT_TRUE(listing.Run());
        ASSERT_TRUE(finished.wait(20000)) << c.what;
        ASSERT_GT(linesAtEntry, 0) << c.what;
        ASSERT_LT(linesAtEntry, kFiles) << c.what; // entered while lines were still joining
        ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), kFiles) << c.what;

        const QList<CalculateOrder::SummaryLine> summary = CalculateOrder::SummaryLines();
        ASSERT_EQ(summary.size(), 1) << c.what;
        EXPECT_EQ(summary.first().service, "Photo Print") << c.what;
        EXPECT_EQ(summary.first().quantity, 2 * kFiles) << c.what;
    }
}

// A folder that cannot be read used to end the walk without a word and
// leave the window busy for ever.
TEST_F(Listing, UnreadableFolderEndsLikeAFinishedListing)
{
    app->GlobalOrder = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    file("f/a.jpg");
    file("f/b/inside.jpg");
    file("f/c.jpg");
    ListingThread::setUnreadableFolderForTesting(path("f/b"));

    ListingThread listing;
    listing.myFolderItem = path("f");
    listing.SkipSubfolders = false;
    QStringList events;
    QObject::connect(&listing, &ListingThread::linesAppended, [&](qsizetype, qsizetype n) {
        events << QStringLiteral("lines %1").arg(n);
    });
    QObject::connect(&listing, &ListingThread::finished, [&](const ListingOutcome &o) {
        events << QStringLiteral("finished %1").arg(o.appended);
    });
    ASSERT_TRUE(listing.Run());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.Finished(); }, 10000));
    ASSERT_TRUE(testsupport::queuedDone());

    EXPECT_EQ(events.last(), "finished 2");
    EXPECT_EQ(events.filter("finished").size(), 1);
    EXPECT_EQ(names(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_EQ(CalculateOrder::SummaryLines().value(0).quantity, 2);
    const ListingOutcome &o = listing.outcome();
    ASSERT_EQ(o.unreadable.size(), 1);
    EXPECT_TRUE(o.unreadable.first().startsWith(path("f/b") + ": "));
    EXPECT_TRUE(o.error.contains(path("f/b")));
    const auto told = notices(o.error);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().title, GlobalMethods::kGrowlError());
}

TEST_F(Listing, MissingChoiceFinishesWithAnError)
{
    EXPECT_EQ(list(path("gone")), 1);
    EXPECT_EQ(outcome.appended, 0);
    EXPECT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
    EXPECT_TRUE(outcome.error.contains(path("gone")));
    EXPECT_EQ(notices(outcome.error).size(), 1);
}

TEST_F(Listing, CancelKeepsWhatWasAppendedAndPricesIt)
{
    app->GlobalOrder = "Quantity:  1\nPhoto Print\n4x6\n---\n";
    for (int i = 0; i < 3000; ++i)
        file(QStringLiteral("many/%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    ListingThread listing;
    listing.myFolderItem = path("many");
    QSignalSpy finished(&listing, &ListingThread::finished);
    ASSERT_TRUE(listing.Run());
    listing.Cancel();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(listing.outcome().cancelled);
    EXPECT_LT(listing.outcome().appended, 3000);
    EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), listing.outcome().appended);
    EXPECT_EQ(CalculateOrder::SummaryLines().value(0).quantity, listing.outcome().appended);
    EXPECT_FALSE(listing.Run()); // one listing per object
}

TEST_F(Listing, DestroyedWhileWalkingEmitsNothing)
{
    for (int i = 0; i < 2000; ++i)
        file(QStringLiteral("many/%1.jpg").arg(i));
    int signals_ = 0;
    {
        ListingThread listing;
        listing.myFolderItem = path("many");
        QObject::connect(&listing, &ListingThread::finished, [&] { ++signals_; });
        QObject::connect(&listing, &ListingThread::linesAppended, [&] { ++signals_; });
        listing.Run();
    }
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(signals_, 0);
}

} // namespace
