// Printing: the pagination of paragraphs and the drawing on a paged device.
#include "app/printing.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using Printing::Paginate;
using Printing::Placement;

namespace {
// Top 100, bottom 500: 400 of text height per page.
QList<Placement> paginate(const QList<QList<double>> &paragraphs) { return Paginate(paragraphs, 100, 500); }

QList<int> pagesOf(const QList<Placement> &placements)
{
    QList<int> pages;
    for (const Placement &p : placements)
        pages << p.page;
    return pages;
}
} // namespace

TEST(Pagination, ParagraphsThatFitStayWholeAndMoveWhole)
{
    // 3 x 100 fills 300; the next 2-line paragraph (200) does not fit in the
    // 100 left and moves whole; a line ending exactly at the bottom stays.
    const auto placed = paginate({{100}, {100}, {100}, {100, 100}, {100, 100}});
    EXPECT_EQ(pagesOf(placed), QList<int>({0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(placed[3].y, 100);
    EXPECT_EQ(placed[6].y, 400); // ends at 500 exactly
    const auto exact = paginate({{200}, {200}, {1}});
    EXPECT_EQ(pagesOf(exact), QList<int>({0, 0, 1}));
}

TEST(Pagination, ATallParagraphIsBrokenAtLinesWithoutABlankFirstPage)
{
    // One paragraph of 10 lines of 90: 4 lines (360) per page.
    QList<double> tall(10, 90.0);
    const auto placed = paginate({tall});
    ASSERT_EQ(placed.size(), 10) << "every line is placed";
    EXPECT_EQ(placed[0].page, 0) << "no blank first page";
    EXPECT_EQ(placed[0].y, 100);
    EXPECT_EQ(pagesOf(placed), QList<int>({0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));
    for (const Placement &p : placed)
        EXPECT_LE(p.y + 90, 500) << "line " << p.line << " runs past the bottom margin";

    // After other text, a tall paragraph starts on a new page and is broken there.
    const auto later = paginate({{50}, tall, {10}});
    EXPECT_EQ(later[1].page, 1);
    EXPECT_EQ(later[1].y, 100);
    EXPECT_EQ(later.last().page, 3);
    EXPECT_EQ(later.last().y, 100 + 2 * 90);

    // A single line taller than a page still goes on a page of its own, once.
    const auto huge = paginate({{10}, {1000}, {10}});
    EXPECT_EQ(pagesOf(huge), QList<int>({0, 1, 2}));
}

TEST(Pagination, LineEndingsAndEmptyLines)
{
    EXPECT_EQ(Printing::Paragraphs("a\r\nb\rc\n\n\nd"), QStringList({"a", "b", "c", " ", " ", "d"}));
    EXPECT_TRUE(Paginate({}, 100, 500).isEmpty());
}

TEST(PrintText, EveryLineIsDrawnOnAsFewPagesAsNeeded)
{
    auto pageCount = [](const QString &text) {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const int pages = Printing::PrintText(&writer, text);
        buffer.close();
        const int inFile = int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "));
        return std::make_pair(pages, pdf.isEmpty() ? 0 : inFile);
    };

    // One short text: one page.
    auto [pages, inFile] = pageCount("Server transcript\nline two");
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(inFile, 1);

    // One paragraph far taller than a page: several pages, none blank.
    QString tall;
    for (int i = 0; i < 3000; ++i)
        tall += QStringLiteral("word%1 ").arg(i);
    std::tie(pages, inFile) = pageCount("heading\n" + tall);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(inFile, pages);

    // Many short lines break across pages too.
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("STOR image%1.jpg").arg(i);
    std::tie(pages, inFile) = pageCount(lines.join('\n'));
    EXPECT_GE(pages, 4);
    EXPECT_EQ(inFile, pages);

    EXPECT_EQ(pageCount(QString()).first, 0);
}
