// The few file details the main window's label holds stand for every row:
// none of the order's rows needs more room than the tallest of them, whatever
// its name, its folder's depth, its script or its reason.
#include "windows/main/filedetails.h"

#include "app/core/globalmethods.h"
#include "app/labels.h"
#include "order/sendable.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Row {
    const char *folder;
    const char *name;
    const char *problem; // empty: the row can be sent
};

// Names short and long, names with words that wrap badly, names a little
// under and over a line, other scripts, and rows that cannot be sent.
const Row kRows[] = {
    {"/p", "a.jpg", ""},
    {"/p", "IMG_0001.jpg", ""},
    {"/p", "IMG_0002.jpg", ""},
    {"/p", "WWWWWWWWWWWWWWWWWWWWW.jpg", ""},
    {"/p", "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii.jpg", ""},
    {"/p", "a name of many short words wrapping where a word ends.jpg", ""},
    {"/p", "Averyveryverylongwordwithoutanyspaceatallthatmustbreakanywhere.jpg", ""},
    {"/p", "AV To Wa LT yo Ty.jpg", ""},
    {"/p", "\u0635\u0648\u0631\u0629 \u0627\u0644\u0639\u0627\u0626\u0644\u0629 \u0641\u064a "
           "\u0627\u0644\u0635\u064a\u0641 \u0639\u0644\u0649 \u0627\u0644\u0628\u062d\u064a\u0631\u0629.jpg", ""},
    {"/p", "\u590f\u4f11\u307f\u306e\u5bb6\u65cf\u5199\u771f\u3001\u6e56\u306e\u307b\u3068\u308a\u3067\u64ae\u3063"
           "\u305f\u3082\u306e\u3067\u3059\u3002\u4e8c\u65e5\u76ee\u306e\u5915\u65b9.jpg", ""},
    {"/p/Summer holiday at the lake with the whole family/Pictures taken on the second day", "b.jpg", ""},
    {"/q", "notes.jpg", "it is named as a JPEG picture but holds none"},
    {"/q", "notes of the trip kept with the pictures.jpg", "it is named as a JPEG picture but holds none"},
    {"/q", "empty.jpg", "it is empty"},
};

TEST(FileDetails, TheTallestRowsHoldEveryRowWhole)
{
    WrapAnywhereLabel label;
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
    label.setWordWrap(true);
    label.resize(237, 56);
    const int width = label.width() - label.contentsMargins().left() - label.contentsMargins().right();

    OrderLineList lines;
    int tallestRow = 0;
    for (const Row &row : kRows) {
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(QString::fromUtf8(row.folder) + u'/' + QString::fromUtf8(row.name));
        line->MyUploadFolderName = QString::fromUtf8(row.name);
        line->FileProblem = QString::fromUtf8(row.problem);
        // As the main window shows the row.
        const QString shown = FileDetails::Text(
            line->MyUploadFolderName, QString::fromUtf8(row.folder),
            line->FileProblem.isEmpty() ? GlobalMethods::FormatBytes(1023)
                                        : GlobalMethods::RowCannotBeSent(line->MyUploadFolderName, line->FileProblem));
        tallestRow = std::max(tallestRow, label.heightOf(shown, width));
        lines.append(line);
    }

    const QStringList held = FileDetails::Tallest(lines, label);
    int tallestHeld = 0;
    for (const QString &text : held)
        tallestHeld = std::max(tallestHeld, label.heightOf(text, width));
    EXPECT_EQ(tallestHeld, tallestRow);
    // Rows that take the same room are held once.
    EXPECT_LT(held.size(), std::size(kRows));

    // One row, one text; none, none.
    OrderLineList one;
    one.append(lines[0]);
    EXPECT_EQ(FileDetails::Tallest(one, label).size(), 1);
    EXPECT_TRUE(FileDetails::Tallest(OrderLineList(), label).isEmpty());
}

} // namespace
