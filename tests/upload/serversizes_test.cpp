// Reading the sizes out of a folder's listing: a size is read only for a
// name found whole, and a name the listing may hold without a size it can
// read (also one that is the tail of another file's name) is asked for.
#include "upload/serversizes.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerSizes, ANameIsFoundWholeAndOnlyThoseWithoutASizeAreAsked)
{
    const QStringList names{"1.jpg", "photo 1.jpg", "a;b.jpg", "gone.jpg", "Order-2026-12-19.txt"};
    struct Case {
        const char *style;
        QByteArray listing;
        QHash<QString, quint64> sizes;
        QStringList asked;
    };
    const std::vector<Case> cases{
        {"ls", "-rw-r--r-- 1 lab lab 262144 Dec 19 10:00 photo 1.jpg\r\n"
               "-rw-r--r-- 1 lab lab 5 Dec 19 10:00 1.jpg\r\n"
               "-rw-r--r-- 1 lab lab 400 Dec 19  2025 Order-2026-12-19.txt\r\n",
         {{"photo 1.jpg", 262144}, {"1.jpg", 5}, {"Order-2026-12-19.txt", 400}}, {}},
        // The size is "photo 1.jpg"'s; "1.jpg", its tail, may be another
        // file that the line names, so it is asked.
        {"ls, one name the tail of another", "-rw-r--r-- 1 lab lab 7 Dec 19 10:00 photo 1.jpg\n",
         {{"photo 1.jpg", 7}}, {"1.jpg"}},
        {"DOS", "12-19-26  10:00AM               262144 photo 1.jpg\r\n"
                "12-19-26  10:00AM                    5 a;b.jpg\r\n",
         {}, {"1.jpg", "photo 1.jpg", "a;b.jpg"}},
        {"seven fields", "-rw-r--r-- 1 lab 262144 Dec 19 10:00 photo 1.jpg\n", {}, {"1.jpg", "photo 1.jpg"}},
        {"ISO dates", "-rw-r--r-- 1 lab lab 262144 2026-12-19 10:00 1.jpg\n", {}, {"1.jpg"}},
        {"bare names", "1.jpg\r\nphoto 1.jpg\r\n", {}, {"1.jpg", "photo 1.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        const QHash<QString, quint64> sizes = ServerSizes::FromLongListing(c.listing, names);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(ServerSizes::WithoutSize(c.listing, names, sizes), c.asked);
    }
}

TEST(ServerSizes, MlsdGivesTheSizesOfFilesAndAFileWithoutASizeFactIsAsked)
{
    const QStringList names{"1.jpg", "photo 1.jpg", "a;b.jpg", "folder", "bad.jpg", "last.jpg"};
    // The last line has no line end.
    const QByteArray listing = "type=dir;modify=20261219100000; folder\r\n"
                               "type=file;size=262144;modify=20261219100000; photo 1.jpg\r\n"
                               "Type=File;Size=5; a;b.jpg\r\n"
                               "type=file;modify=20261219100000; 1.jpg\r\n"
                               "type=file;size=12x; bad.jpg\n"
                               "type=file;perm;;size=9; last.jpg";
    const QHash<QString, quint64> sizes = ServerSizes::FromMlsd(listing);
    EXPECT_EQ(sizes, (QHash<QString, quint64>{{"photo 1.jpg", 262144}, {"a;b.jpg", 5}, {"last.jpg", 9}}));
    // The folder gives no size either; it is no file that was sent, and the
    // upload never names one.
    EXPECT_EQ(ServerSizes::WithoutSize(listing, names, sizes), (QStringList{"1.jpg", "folder", "bad.jpg"}));
}

} // namespace
