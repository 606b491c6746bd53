// The main window's looks at its rows' files on workers: a row, its charge
// in the totals and its details follow the newest look at its file, in
// whatever order the looks answer.
#include "mainfixture.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

using MainLooks = MainFixture;

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

} // namespace

// The file of the row shown changes twice while the first look at it is
// still under way: that look, which saw the file before the second change,
// answers after the look that saw it after. The row, its charge and its
// details are what the second look found.
TEST_F(MainLooks, AnOlderLookThatAnswersLastLeavesTheRowAsTheNewerOneFoundIt)
{
    const QByteArray empty;
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    // Another picture, of another size than the one listed.
    const QString other = jpeg("other.jpg", QSize(160, 120), Qt::darkRed);
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QByteArray picture = otherFile.readAll();
    ASSERT_FALSE(picture.isEmpty());

    Main *window = Main::instance();
    ASSERT_TRUE(listAndWait(window, path("f")));
    ASSERT_EQ(rows(window), QStringList({"a.jpg", "b.jpg"}));
    CalculateOrder::setXmlstring(priceList());

    const struct {
        const char *what;
        QByteArray first;  // the file as the older look sees it
        QByteArray second; // as the newer look sees it
    } cases[] = {
        {"emptied, then mended", empty, picture},
        {"replaced, then emptied", picture, empty},
    };
    qint64 row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool readable = !c.second.isEmpty();
        const QString file = lines()[row]->filePath();
        for (const auto &line : lines())
            line->OrderForThisFile.clear();
        lines()[row]->OrderForThisFile = canvas(1);
        ASSERT_TRUE(choose(window, row));
        ASSERT_TRUE(window->LineReadable(row));
        summaryFromScratch();
        ASSERT_FALSE(CalculateOrder::Summary().isEmpty());

        HeldLook held;
        ASSERT_TRUE(testsupport::writeFile(file, c.first));
        window->CallFile(row);
        ASSERT_TRUE(held.waitHeld());
        ASSERT_TRUE(testsupport::writeFile(file, c.second));
        QSignalSpy answered(window, &Main::fileLookedAt);
        window->CallFile(row);
        ASSERT_TRUE(answered.wait(30000));
        held.release();
        ASSERT_TRUE(QTest::qWaitFor([window] { return !window->LookingAtFiles(); }, 30000));
        EXPECT_EQ(answered.count(), 2);

        EXPECT_EQ(window->LineReadable(row), readable);
        EXPECT_EQ(lines()[row]->FileProblem,
                  readable ? QString() : GlobalMethods::SendableTexts::kIsEmpty());
        EXPECT_EQ(lines()[row]->CheckedSize, qint64(c.second.size()));
        // Charged only while it can be sent; the totals agree with the rows.
        EXPECT_EQ(!CalculateOrder::Summary().isEmpty(), readable);
        EXPECT_EQ(sortedSummary(), summaryFromScratch());
        EXPECT_EQ(window->PathWindow()->text().contains(
                      GlobalMethods::RowCannotBeSent(lines()[row]->MyUploadFolderName,
                                                     GlobalMethods::SendableTexts::kIsEmpty())),
                  !readable);
        ++row;
    }
    CalculateOrder::setXmlstring(QString());
}
