// Choosing a row of the main window reads no picture on the GUI thread.
// Every opening of a ".jpg" is counted by the thread that made it
// (diskwaits.h).
#include "mainfixture.h"

#include "diskwaits.h"
#include "order/sendable.h"

#include <QFile>
#include <QLabel>

#include <unistd.h>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

using MainWaits = MainFixture;

// A row whose picture changed since it was listed (cut short, gone, whole
// again) is looked at on a worker when it is chosen: the GUI thread opens
// no picture, and the row then shows what was found.
TEST_F(MainWaits, ChoosingARowReadsNoPictureOnTheGuiThread)
{
    using T = GlobalMethods::SendableTexts;
    Main *window = Main::instance();
    const QString a = jpeg("Rows/a.jpg", QSize(300, 200));
    const QString b = jpeg("Rows/b.jpg", QSize(300, 200));
    ASSERT_TRUE(listAndWait(window, path("Rows")));
    ASSERT_EQ(lines().size(), 2);
    const qint64 rowA = lines()[0]->filePath() == a ? 0 : 1;
    const struct {
        const char *what;
        std::function<void()> change;
        qint64 row;
        QString shows; // the end of the row's details (empty: its size)
        bool read;     // the picture is opened (elsewhere)
    } cases[] = {
        {"cut short", [&] { ASSERT_EQ(::truncate(QFile::encodeName(a).constData(), QFileInfo(a).size() / 2), 0); },
         rowA, GlobalMethods::RowCannotBeSent("a.jpg", T::kIsCutShort().arg("JPEG")), true},
        {"gone", [&] { ASSERT_TRUE(QFile::remove(b)); }, 1 - rowA,
         GlobalMethods::RowCannotBeSent("b.jpg", T::kIsNotFound()), false},
        {"whole again", [&] { jpeg("Rows/a.jpg", QSize(240, 160)); }, rowA, QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->setListIndex(1 - c.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->PathWindow()->text().isEmpty(); }, 10000));
        c.change();
        const QString shows = c.shows.isEmpty() ? GlobalMethods::FormatBytes(QFileInfo(a).size()) : c.shows;
        DiskWaits::start({".jpg"});
        window->setListIndex(c.row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->PathWindow()->text().endsWith(shows); }, 10000))
            << window->PathWindow()->text().toStdString();
        EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "pictures opened on the GUI thread";
        if (c.read) {
            EXPECT_GE(DiskWaits::elsewhere().reads, 1) << "the picture was not looked at";
        }
    }
}

} // namespace
