// The removal of a cancelled order on its own: the names of a server's
// listing, and the commands that remove the files and the folder.
#include "windows/resume/orderdeletion.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest looks this overload up through the namespace of QString, the global one, so it has to
// stand outside the unnamed namespace below. With it a failed comparison prints each string as
// quoted text.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

TEST(OrderDeletion, AListingGivesItsNamesWhateverItsLineEnds)
{
    // Names keep their order and their inner characters: in the row with dots, five lines come in,
    // the two dot entries and the two blank ones drop out, and "photo 1 #1.jpg" stays whole.
    const struct {
        const char *name;
        QByteArray listing;
        QStringList names;
    } cases[] = {
        {"LF", "a.jpg\nOrder-1.txt\n", {"a.jpg", "Order-1.txt"}},
        {"CR LF", "a.jpg\r\nOrder-1.txt\r\n", {"a.jpg", "Order-1.txt"}},
        {"no last line end", "a.jpg\r\nOrder-1.txt", {"a.jpg", "Order-1.txt"}},
        {"empty lines, dots (SFTP lists them)", ".\n..\n\r\n\nphoto 1 #1.jpg\n", {"photo 1 #1.jpg"}},
        {"empty", "", {}},
        {"UTF-8", "Bild \xc3\xbc.jpg\r\n", {QStringLiteral("Bild \u00fc.jpg")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrderDeletion::ListingNames(c.listing), c.names) << c.name;
}

TEST(OrderDeletion, OnlyAListOfPlainNamesIsReadAsAListing)
{
    // The binary row gives its length, 7, because a QByteArray made from a bare literal ends at
    // the first zero byte. Without the length the row would be an empty listing, which counts as
    // readable.
    const struct {
        const char *name;
        QByteArray listing;
        bool readable;
    } cases[] = {
        {"names", "a.jpg\r\nOrder-1.txt\r\n", true},
        {"empty", "", true},
        {"SFTP dots", ".\n..\nphoto 1 #1.jpg\n", true},
        {"not UTF-8", "a.jpg\r\n\xff\xfe.jpg\r\n", false},
        {"control characters", "a.jpg\r\n\x1b[2Jb.jpg\r\n", false},
        {"binary", QByteArray("\x00\x01\x02 x\r\n", 7), false},
        {"long format", "-rw-r--r--   1 owner    group        1234 Jun 01 12:00 Order-1.txt\r\n", false},
        {"long format, folder", "drwxr-xr-x 2 0 0 4096 Jun  1 12:00 Order 1\n", false},
    };
    // An empty listing still yields a value, so an empty folder can be told from an answer that is
    // no list of names.
    for (const auto &c : cases)
        EXPECT_EQ(OrderDeletion::ReadListing(c.listing).has_value(), c.readable) << c.name;
}

TEST(OrderDeletion, CommandsRemoveEachFileThenTheFolder)
{
    // FTP commands use bare names, then step up with CDUP before removing the folder by its own
    // name. SFTP commands carry the whole decoded path in quotes: "/~/" gives a path without a
    // leading slash, another path keeps its slash, and quotes and backslashes inside a name get a
    // backslash, so a\b.jpg becomes a\\b.jpg.
    const struct {
        const char *name;
        bool sftp;
        const char *folderURL;
        QStringList names;
        QStringList commands;
    } cases[] = {
        {"FTP, two files", false, "ftp://lab:2121/Order%201/", {"a.jpg", "Order-1.txt"},
         {"DELE a.jpg", "DELE Order-1.txt", "CDUP", "*RMD Order 1", "QUIT"}},
        {"FTP, empty folder", false, "ftp://lab/orders/Order%201/", {}, {"CDUP", "*RMD Order 1", "QUIT"}},
        {"FTP, a name that is no plain name is left alone", false, "ftp://lab/Order%201/", {"../x", "a.jpg"},
         {"DELE a.jpg", "CDUP", "*RMD Order 1", "QUIT"}},
        {"SFTP below the home", true, "sftp://lab/~/lab%20orders/Order%201/", {"photo 1.jpg", "say \"hi\".jpg"},
         {"rm \"lab orders/Order 1/photo 1.jpg\"", "rm \"lab orders/Order 1/say \\\"hi\\\".jpg\"",
          "*rmdir \"lab orders/Order 1\""}},
        {"SFTP, absolute folder", true, "sftp://lab/srv/up/Order%201/", {"a\\b.jpg"},
         {"rm \"/srv/up/Order 1/a\\\\b.jpg\"", "*rmdir \"/srv/up/Order 1\""}},
        {"SFTP, empty folder", true, "sftp://lab/~/Order%201/", {}, {"*rmdir \"Order 1\""}},
    };
    // The lists are compared whole, so the order counts too: the folder's removal has to follow
    // the removal of its files.
    for (const auto &c : cases)
        EXPECT_EQ(OrderDeletion::RemovalCommands(c.sftp, QString::fromLatin1(c.folderURL), QStringLiteral("Order 1"),
                                                 c.names),
                  c.commands)
            << c.name;
}

} // namespace
