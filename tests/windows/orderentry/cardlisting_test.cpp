// The card catalogue's address, listing and names, without network.
#include "windows/orderentry/cardlisting.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Checks CardListing's text functions on fixed strings, so no server is needed. Together the tests
// follow a card from the website preference to a base address, from a directory listing to link
// names, and from a name to its kind and its fitness as a file name. They share no state; each
// calls static functions and compares the results with literals.
TEST(CardListing, BaseAddressFromTheWebsitePreference)
{
    const struct {
        const char *website;
        const char *base;
    } cases[] = {
        {"http://lab.example", "lab.example/Images/GreetingCards/"},
        {"lab.example", "lab.example/Images/GreetingCards/"},
        {"http://lab.example/", "lab.example//Images/GreetingCards/"},
        {"http://lab.example/shop", "lab.example/shop/Images/GreetingCards/"},
        {"https://lab.example", "https://lab.example/Images/GreetingCards/"},
        {"  see http://lab.example  ", "lab.example  /Images/GreetingCards/"},
        {"HTTP://lab.example", "lab.example/Images/GreetingCards/"},
        {"http://one.example http://two.example", "one.example /Images/GreetingCards/"},
        {"http://", "/Images/GreetingCards/"},
        {"", "/Images/GreetingCards/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CardListing::BaseURL(QString::fromUtf8(c.website)).toStdString(), c.base) << c.website;
}

TEST(CardListing, NamesOfTheListingAsWritten)
{
    // The web server's own directory listing.
    const QString listing = QStringLiteral(
        "<!DOCTYPE HTML><html><head><title>Directory listing</title></head><body>\n<h1>Directory listing</h1>\n"
        "<hr>\n<ul>\n<li><a href=\"Birthday%20Balloons.png\">Birthday Balloons.png</a></li>\n"
        "<li><a href=\"ThankYou.jpg\">ThankYou.jpg</a></li>\n<li><a href=\"old/\">old/</a></li>\n"
        "<li>no link</li>\n</ul>\n<hr>\n</body>\n</html>\n");
    // Names come from the href, not the link text, so "%20" stays encoded. The folder "old/" is
    // still listed here; Classify is what ignores it.
    EXPECT_EQ(CardListing::ListingNames(listing), QStringList({"Birthday%20Balloons.png", "ThankYou.jpg", "old/"}));
    // Markers in capitals; only the first list counts, up to a second <ul>.
    EXPECT_EQ(CardListing::ListingNames("<UL><LI><A HREF=\"a.jpg\">a</A><ul><li><a href=\"b.jpg\">b</a></ul>"),
              QStringList({"a.jpg"}));
    // An error page, a page without links.
    EXPECT_TRUE(CardListing::ListingNames("<html><body><h1>Down for maintenance</h1></body></html>").isEmpty());
    EXPECT_TRUE(CardListing::ListingNames("<ul><li>one</li><li>two</li></ul>").isEmpty());
    EXPECT_TRUE(CardListing::ListingNames(QString()).isEmpty());
}

TEST(CardListing, WhatANameStandsForAndWhetherItCanBeAFile)
{
    using K = CardListing::Kind;
    // The extension counts anywhere in the name: "picture.jpg.txt" is a card and a JPEG, while
    // "photo.jpeg" contains neither ".jpg" nor ".png" and is ignored. ".bg" makes a background
    // only together with one of these two, so "Snow.bg.gif" is ignored.
    const struct {
        const char *name;
        K kind;
        bool jpeg;
    } kinds[] = {
        {"Winter.jpg", K::Card, true},       {"WINTER.JPG", K::Card, true},
        {"Balloons.png", K::Card, false},     {"both.png.jpg", K::Card, true},
        {"Snow.bg.jpg", K::Background, true}, {"Snow.BG.png", K::Background, false},
        {"Snow.bg.gif", K::Ignored, false},   {"photo.jpeg", K::Ignored, false},
        {"old/", K::Ignored, false},          {"picture.jpg.txt", K::Card, true},
    };
    for (const auto &c : kinds) {
        EXPECT_EQ(CardListing::Classify(QString::fromUtf8(c.name)), c.kind) << c.name;
        EXPECT_EQ(CardListing::IsJpeg(QString::fromUtf8(c.name)), c.jpeg) << c.name;
    }

    for (const char *plain : {"Winter.jpg", "Winter%20Pines.jpg", "a..b.jpg", "Été.png"})
        EXPECT_TRUE(CardListing::IsPlainFileName(QString::fromUtf8(plain))) << plain;
    // A leading dot, either slash or a control character rules a name out, as does an empty name.
    // Dots inside are fine, as "a..b.jpg" above shows.
    for (const char *hostile : {"", ".", "..", "../evil.jpg", ".hidden.jpg", "sub/card.jpg", "/etc/x.jpg",
                                "back\\slash.jpg", "line\nbreak.jpg", "tab\t.jpg", "nul\x01.jpg"})
        EXPECT_FALSE(CardListing::IsPlainFileName(QString::fromUtf8(hostile))) << hostile;
}

} // namespace
