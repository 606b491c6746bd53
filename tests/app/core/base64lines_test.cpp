/*
 * Checks that Base64 text is cut into lines of 76 characters with the chosen separator only
 * between them, and that Qt's decoder restores the bytes in spite of such gaps. The first test
 * takes the encoded text apart and compares the pieces with plain toBase64(); the second puts gaps
 * after each character and around the encoder's own output.
 */
#include "app/core/base64lines.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

TEST(Base64Lines, CutInto76CharacterLinesWithoutATrailingSeparator)
{
    // 57 bytes make 57 / 3 * 4 = 76 characters, exactly one line; byte 58 starts a second line of
    // 4. 114 bytes fill two lines with no separator after them.
    struct Case {
        qsizetype bytes;
        QByteArrayView separator;
        QList<qsizetype> lineLengths;
    } cases[] = {
        {0, "\n", {}},
        {1, "\n", {4}},
        {57, "\n", {76}},
        {58, "\n", {76, 4}},
        {114, "\n", {76, 76}},
        {115, "&#10;", {76, 76, 4}},
    };
    for (const Case &c : cases) {
        QByteArray bytes(c.bytes, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 37 + 11);
        QByteArray text = Base64Lines::encode(bytes, c.separator);
        const qsizetype separators = text.count(c.separator);
        text.replace(c.separator.toByteArray(), "\n");
        // Splitting an empty text would give one empty line, where the zero-byte case expects
        // none.
        const QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
        ASSERT_EQ(lines.size(), c.lineLengths.size()) << c.bytes;
        EXPECT_EQ(separators, qMax<qsizetype>(0, lines.size() - 1)) << c.bytes;
        QByteArray joined;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), c.lineLengths[i]) << c.bytes << " line " << i;
            joined += lines[i];
        }
        EXPECT_EQ(joined, bytes.toBase64()) << c.bytes;
    }
}

// Readers decode with QByteArray::fromBase64() and its default options, which
// skip line breaks, tabs and blanks wherever they stand.
TEST(Base64Lines, TheDecoderSkipsLineBreaksTabsAndBlanks)
{
    const QByteArray bytes = "any binary \x01\x02\xff value of some length, ending in padding!";
    const QByteArray clean = bytes.toBase64();
    // Makes sure that the gaps also fall around the padding signs.
    ASSERT_TRUE(clean.endsWith('='));
    for (const char *gap : {"\n", "\r\n", "\r", "\t", " ", " \t\r\n "}) {
        QByteArray spread;
        for (char c : clean)
            spread += c + QByteArray(gap);
        EXPECT_EQ(QByteArray::fromBase64(spread), bytes) << gap;
        EXPECT_EQ(QByteArray::fromBase64(gap + Base64Lines::encode(bytes, gap) + gap), bytes) << gap;
    }
}
