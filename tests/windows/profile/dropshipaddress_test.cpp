// The ship-to address text: built line by line, read back by line, every
// value whole.
#include "windows/profile/dropshipaddress.h"

#include <gtest/gtest.h>

namespace {
// Checks that a seven-field address text can be built, then read back by line position with blanks
// and separators kept. It also checks that breaks inside a value do not add lines, and that short
// or unfamiliar texts still yield seven entries.
const QStringList kCaptions = {"First Name", "Last Name", "Company", "Address", "City", "State", "ZIP"};
}

TEST(DropShipAddress, BuildsOneLinePerFieldAndReadsEveryValueBackWhole)
{
    // "Berg:  Print" holds the separator itself, so reading must cut at the first one only; " Berg
    // " shows that blanks are not trimmed.
    const QStringList values = {"Ann", " Berg ", "Berg:  Print", "1 Main St", "Oslo", "  ", "0150"};
    const QString text = DropShipAddress::Build(kCaptions, values);
    EXPECT_EQ(text, "First Name:  Ann\nLast Name:   Berg \nCompany:  Berg:  Print\nAddress:  1 Main St\n"
                    "City:  Oslo\nState:    \nZIP:  0150\n");
    EXPECT_EQ(DropShipAddress::Values(text, 7), values);
}

TEST(DropShipAddress, LineBreaksInAValueStayOnItsLine)
{
    const QString text = DropShipAddress::Build(
        kCaptions, {"Ann", "Berg", "Co", "1 Main St\nApt 2\r\n", "Oslo\u2028West", "OS", "0150"});
    // A break left in the address would push City and what follows to wrong indexes.
    EXPECT_EQ(text.count(u'\n'), 7);
    const QStringList values = DropShipAddress::Values(text, 7);
    // The final "\r\n" becomes two blanks, one per character.
    EXPECT_EQ(values[3], "1 Main St Apt 2  ");
    EXPECT_EQ(values[4], "Oslo West");
    EXPECT_EQ(values[6], "0150");
}

TEST(DropShipAddress, ReadsTextsItDidNotWriteWithinBounds)
{
    // Captions are not matched: ":  x" on the third line fills index 2, and an eighth line is
    // dropped.
    const struct {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"", QStringList(7, QString())},
        {"First Name:  Ann\nLast Name:  Berg", {"Ann", "Berg", "", "", "", "", ""}},  // few lines, no final LF
        {"First Name:  Ann\r\nno separator\r\n", {"Ann", "", "", "", "", "", ""}},
        {"a:  1\nb:  2\nc:  3\nd:  4\ne:  5\nf:  6\ng:  7\nh:  8\n", {"1", "2", "3", "4", "5", "6", "7"}},
        {"\n\n:  x\n", {"", "", "x", "", "", "", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DropShipAddress::Values(QString::fromUtf8(c.text), 7), c.expected) << c.text;
}
