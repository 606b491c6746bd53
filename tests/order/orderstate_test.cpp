/*
 * Checks that file names in an order stay distinct, and that a name is cleaned to one plain file
 * name. Images are appended one at a time; when a new name equals a listed one, both get a number
 * in front, drawn from the shared counter DupePrefix, and a notice is raised. Matching goes
 * through an index kept by the order list, which has to follow removals, clearing and direct
 * changes of a name. Results depend on the counter, so tests of the exact prefixes begin from a
 * reset state.
 */
#include "ordertestsupport.h"

#include "app/core/notificationtexts.h"
#include "order/uploadnames.h"

using namespace ordertest;
using GlobalMethods::CollectedOrderData;

namespace {

// Lists the names in order through the rule, as the listing does.
void list(const QStringList &newNames)
{
    for (const QString &n : newNames)
        GlobalMethods::AppendOrderLine(line(n));
}

// Counts by title, so other notifications in the history do not matter.
int renameNotices()
{
    int n = 0;
    for (const Notification &note : Notifications::instance()->history())
        n += note.title == GlobalMethods::kGrowlFilesRenamed() ? 1 : 0;
    return n;
}

} // namespace

class DuplicateNames : public OrderTest {};

TEST_F(DuplicateNames, TheCommonCasesKeepTheirNames)
{
    struct Case {
        const char *name;
        qint64 counter;
        QStringList listed;
        QStringList expected;
        int notices;
    } cases[] = {
        {"no equal name", 0, {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, 0},
        {"a pair in a fresh window", 0, {"x.jpg", "x.jpg"}, {"1-x.jpg", "2-x.jpg"}, 1},
        {"a pair after Remove All", 1, {"x.jpg", "x.jpg"}, {"2-x.jpg", "3-x.jpg"}, 1},
        {"names equal but for case", 0, {"IMG.JPG", "img.jpg"}, {"1-IMG.JPG", "2-img.jpg"}, 1},
        {"a third no longer matches", 0, {"x.jpg", "x.jpg", "x.jpg"}, {"1-x.jpg", "2-x.jpg", "x.jpg"}, 1},
        {"prefixes stack", 0, {"x.jpg", "2-x.jpg", "x.jpg"}, {"1-x.jpg", "3-2-x.jpg", "4-2-x.jpg"}, 1},
    };
    for (const Case &c : cases) {
        GlobalMethods::ResetOrderState();
        Notifications::instance()->clearHistory();
        // Set after the reset, which puts the counter back to 0.
        GlobalMethods::DupePrefix = c.counter;
        list(c.listed);
        EXPECT_EQ(names(), c.expected) << c.name;
        EXPECT_EQ(renameNotices(), c.notices) << c.name;
    }
    const Notification note = Notifications::instance()->history().last();
    EXPECT_EQ(note.message, "Your order contains identically-named files.  They will be renamed for this order.");
}

// In the first case the new line's 2-x.jpg is taken by a line before the match, so it moves on to
// 3-x.jpg. In the second the listed line's 1-x.jpg is taken; the new line gets 2-x.jpg and the
// listed one moves on to 3-x.jpg.
TEST_F(DuplicateNames, EveryNameEndsUniqueAcrossTheWholeOrder)
{
    struct Case {
        const char *name;
        QStringList listed;
        QStringList expected;
    } cases[] = {
        // The prefixed new name equals a line before the match.
        {"new name equals an earlier line", {"2-x.jpg", "x.jpg", "x.jpg"}, {"2-x.jpg", "1-x.jpg", "3-x.jpg"}},
        // The renamed listed line equals another line.
        {"renamed line equals another", {"1-x.jpg", "x.jpg", "x.jpg"}, {"1-x.jpg", "3-x.jpg", "2-x.jpg"}},
    };
    for (const Case &c : cases) {
        GlobalMethods::ResetOrderState();
        list(c.listed);
        EXPECT_EQ(names(), c.expected) << c.name;
    }

    // Many equal names in one order: all distinct, ignoring case.
    GlobalMethods::ResetOrderState();
    // The second name of each round looks like one the renaming itself would produce, so prefixes
    // keep running into names already listed.
    for (int i = 0; i < 300; ++i)
        list({i % 2 ? "Photo.JPG" : "photo.jpg", QStringLiteral("%1-photo.jpg").arg(i)});
    QSet<QString> seen;
    for (const QString &n : names()) {
        EXPECT_FALSE(seen.contains(n.toCaseFolded())) << qPrintable(n);
        seen.insert(n.toCaseFolded());
    }
    EXPECT_EQ(seen.size(), 600);
}

TEST_F(DuplicateNames, ReportsTheRenameAndLeavesLinesOutsideTheRangeAlone)
{
    list({"x.jpg", "y.jpg"});
    auto fresh = line("y.jpg");
    // Starts as true, so the false expected below must have been written by the call.
    bool renamed = true;
    // The number is the last index to search: -1 searches nothing, while 1 below covers both lines
    // and finds y.jpg. The first call uses up no prefix, as the second still begins at 1.
    EXPECT_EQ(GlobalMethods::checkForDuplicates(fresh, -1, &renamed), fresh);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(fresh->MyUploadFolderName, "y.jpg");

    EXPECT_EQ(GlobalMethods::checkForDuplicates(fresh, 1, &renamed), fresh);
    EXPECT_TRUE(renamed);
    EXPECT_EQ(names(), QStringList({"x.jpg", "1-y.jpg"}));
    EXPECT_EQ(fresh->MyUploadFolderName, "2-y.jpg");
    EXPECT_EQ(CollectedOrderData.size(), 2); // not appended
}

TEST_F(DuplicateNames, TheIndexFollowsRemovalAndClearing)
{
    list({"a.jpg", "b.jpg", "c.jpg"});
    // The removed b.jpg must no longer match, and c.jpg must be found at its new position, 1
    // instead of 2.
    CollectedOrderData.removeAt(1);
    list({"b.jpg", "c.jpg"});
    EXPECT_EQ(names(), QStringList({"a.jpg", "1-c.jpg", "b.jpg", "2-c.jpg"}));
    CollectedOrderData.clear();
    list({"c.jpg"});
    EXPECT_EQ(names(), QStringList({"c.jpg"}));

    // A name set directly is found once the list is reindexed.
    CollectedOrderData[0]->MyUploadFolderName = "d.jpg";
    CollectedOrderData.reindex();
    list({"d.jpg"});
    // Clearing the list empties the index but leaves the counter at 2, hence the prefixes 3 and 4.
    EXPECT_EQ(names(), QStringList({"3-d.jpg", "4-d.jpg"}));
}

// Separators go before runs of dots shrink to one: "../../etc/passwd" becomes "....etcpasswd",
// then ".etcpasswd". When nothing but a suffix is left, "image" takes the place of the missing
// name, while ".hidden.jpg" has a name before its last dot and stays.
TEST(UploadNames, CleanedToOnePlainFileName)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a:b?c.jpg", "abc.jpg"},
        {"my, photo 1.jpg", "my, photo 1.jpg"},
        {"x/y\\z*<>|\".jpg", "xyz.jpg"},
        {"tab\there\nnew\x7f.jpg", "tabherenew.jpg"},
        {"../../etc/passwd", "image.etcpasswd"},
        {"a..b...jpg", "a.b.jpg"},
        {"..", "image"},
        {".", "image"},
        {"", "image"},
        {"???.jpg", "image.jpg"},
        {"..jpg", "image.jpg"},
        {".hidden.jpg", ".hidden.jpg"},
    };
    for (const Case &c : cases) {
        const QString out = GlobalMethods::CleanUploadName(QString::fromUtf8(c.in));
        EXPECT_EQ(out, QString(c.out)) << c.in;
        EXPECT_FALSE(out.contains("..") || out.contains('/') || out.contains('\\')) << c.in;
    }
}
