// Comparison of the version that the lab announces with the program's own.
#include "labdata/configfetch.h"

#include <gtest/gtest.h>

TEST(VersionComparisonTest, LaterOnlyWhenTheRunsSaySo)
{
    struct Case {
        const char *next, *current;
        bool later;
    } cases[] = {
        {"3.8.10", "3.8.5", true},    // 10 is larger than 5
        {"3.8.5", "3.8.10", false},
        {"3.8.5", "3.8.5", false},    // equal
        {"3.08", "3.8", false},       // equal values
        {"4", "3.8.5", true},
        {"3.9.1", "3.9", true},       // goes on with a dot
        {"3.9", "3.9.1", false},
        {"3.9.", "3.9", true},        // a trailing dot goes on
        {"3.9b1", "3.9", false},      // goes on with letters: earlier
        {"3.9", "3.9b1", true},
        {"3.9b2", "3.9b1", true},
        {"3.9rc1", "3.9b1", true},    // rc sorts after b
        {"3.9beta", "3.9b", true},    // b before beta before rc
        {"3.9rc", "3.9beta", true},
        {"3.9b10", "3.9b", true},     // goes on with a number
        {"3.x", "3.8", false},        // other ranks below digit
        {"3.8", "3.x", true},
        {"3.1", "3..1", true},        // digit ranks above dot
        {"3..1", "3.1", false},
        {"V4.0", "3.8.5", false},     // a leading letter ranks below a digit
        {"3.8.5 ", "3.8.5", false},   // goes on with an other run
        {"", "3.8.5", false},
        {"3.8.5", "", true},
        {"", "", false},
        {"3.9RC1", "3.9rc1", false},  // letters compare without regard to case
        {"3.9RC1", "3.9b1", true},
        // Digit runs of any length compare by value.
        {"3.100000000000000000001", "3.100000000000000000000", true},
        {"3.0000000000000000000009", "3.10", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConfigFetch::compareVersion(QString::fromUtf8(c.next), QString::fromUtf8(c.current)), c.later)
            << '"' << c.next << "\" after \"" << c.current << '"';
}

TEST(VersionComparisonTest, RunsAndCharacterKinds)
{
    struct Case {
        const char *version;
        QStringList runs;
    } cases[] = {
        {"3.10b2", {"3", ".", "10", "b", "2"}},
        {"3..1", {"3", ".", ".", "1"}},
        {"007", {"007"}},
        {"", {""}},
        {"..", {".", "."}},
        {"v 2", {"v ", "2"}},
    };
    for (const Case &c : cases) {
        QStringList runs{QStringLiteral("left over")};
        ConfigFetch::splitVersion(QString::fromUtf8(c.version), runs);
        EXPECT_EQ(runs, c.runs) << c.version;
    }
    EXPECT_EQ(ConfigFetch::getCharType(QStringLiteral("7")), 1);
    EXPECT_EQ(ConfigFetch::getCharType(QStringLiteral(".")), 3);
    EXPECT_EQ(ConfigFetch::getCharType(QStringLiteral("b")), 2);
    EXPECT_EQ(ConfigFetch::getCharType(QStringLiteral("-")), 2);
    EXPECT_EQ(ConfigFetch::getCharType(QString()), 2);
    EXPECT_EQ(ConfigFetch::getCharType(QStringLiteral("\u0663")), 2);  // only 0-9 are digits
}
