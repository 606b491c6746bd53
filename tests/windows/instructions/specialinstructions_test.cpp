// The special-instructions window: its form, the image it shows, the
// instruction fields and the Edit menu, and how it comes and goes.
#include "instructionsfixture.h"

#include "app/menubars.h"
#include "app/onscreen.h"
#include "windows/main/mainhooks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

namespace {

using InstructionsForm = InstructionsFixture;
using InstructionsShowing = InstructionsFixture;
using InstructionsFields = InstructionsFixture;

// Reads the Text role of the widget's palette, so it sees a colour set through the palette and not
// one set on the characters of the document.
QColor textColour(QPlainTextEdit *field) { return field->palette().color(QPalette::Text); }

// Drops plain text on a field, as a drag from another program does.
void dropText(QPlainTextEdit *field, const QString &text)
{
    // Both events keep only a pointer to this object. It can live on the stack because sendEvent
    // delivers at once and returns after the handler; with postEvent it would be gone before
    // delivery.
    QMimeData mime;
    mime.setText(text);
    // The enter comes before the drop, as in a real drag. Both go to the viewport, since a scroll
    // area such as QPlainTextEdit gets its drag events through that child widget.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &drop);
}

// Checks the form twice: first as built and still hidden, against the table of geometries, then
// after show(), when its place on the screen and the height of its buttons change.
TEST_F(InstructionsForm, ANewWindowIsHiddenFixedInSizeAndHoldsItsControlsInPlace)
{
    SpecialInstructions *window = SpecialInstructions::instance();
    EXPECT_EQ(SpecialInstructions::instance(), window);
    EXPECT_FALSE(window->isVisible());
    // The 505 by 600 is the area of the central widget, so the frame and the menu bar come on top
    // of it. Equal minimum and maximum sizes are what fix the size, though the maximize hint is
    // set.
    EXPECT_EQ(window->centralWidget()->size(), QSize(505, 600));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->windowTitle(), "Special Instructions for ");

    // One expected control: its geometry is relative to its parent, and its text is empty for a
    // control that shows none.
    struct Control {
        QWidget *widget;
        QRect geometry;
        QString text;
    };
    // These are the values before the window is shown. The three buttons stand here with a height
    // of 20 and are checked again at 25 once the window is open, so the table must be compared
    // before show().
    const Control controls[] = {
        // The heading wraps within the window, as wide as the captions.
        {window->FileLabel(), {25, 6, 460, 24}, "Special Instructions for "},
        {window->StaticText2(), {25, 270, 460, 20}, "Special Instructions for This Image"},
        {window->StaticText3(), {25, 405, 460, 20}, "Special Instructions For All Images In Order"},
        {window->SpecialInstructionsField(0), {20, 293, 465, 100}, QString()},
        {window->SpecialInstructionsField(1), {25, 437, 460, 99}, QString()},
        {window->StaticText1(), {20, 30, 215, 20}, "Ordered for This Image"},
        {window->StaticText8(), {265, 30, 220, 20}, "Ordered for All Images"},
        {window->DeleteButton(0), {20, 238, 80, 20}, "Delete"},
        {window->DeleteButton(1), {265, 238, 80, 20}, "Delete"},
        {window->PushButton1(), {212, 560, 80, 20}, "OK"},
        {window->OrderList(0), {20, 52, 220, 174}, QString()},
        {window->OrderList(1), {265, 52, 220, 174}, QString()},
    };
    // The assertion on the pointer has to come first, because every later line in the loop goes
    // through it.
    for (const Control &c : controls) {
        ASSERT_NE(c.widget, nullptr);
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->objectName().toStdString();
        // The text is read in a different way for each kind of widget. An order list matches none
        // of the casts, so its text stays null, which compares equal to the empty string in its
        // table row.
        QString text;
        if (auto *label = qobject_cast<QLabel *>(c.widget))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(c.widget))
            text = button->text();
        else if (auto *field = qobject_cast<QPlainTextEdit *>(c.widget))
            text = field->toPlainText();
        EXPECT_EQ(text, c.text) << c.widget->objectName().toStdString();
    }
    // The same index pairs the controls of one column: 0 is for the image shown, 1 for all images.
    // Each control also carries that index itself, and both Delete buttons start disabled because
    // the lists are empty.
    for (qint64 i : {0, 1}) {
        EXPECT_EQ(window->SpecialInstructionsField(i)->Index(), i);
        EXPECT_EQ(window->DeleteButton(i)->Index(), i);
        EXPECT_EQ(window->OrderList(i)->Index(), i);
        EXPECT_FALSE(window->DeleteButton(i)->isEnabled());
        EXPECT_EQ(window->OrderList(i)->count(), 0);
    }
    // Indexes outside 0 and 1 give a null pointer on either side, so a caller with a computed
    // index has to check the result.
    EXPECT_EQ(window->SpecialInstructionsField(2), nullptr);
    EXPECT_EQ(window->OrderList(-1), nullptr);
    EXPECT_TRUE(window->PushButton1()->isDefault());
    EXPECT_NE(window->menuBar()->findChild<QMenu *>(QStringLiteral("EditMenu")), nullptr);

    // Opened, its frame stands at the main screen's right edge, its buttons
    // 25 pixels high.
    window->show();
    // The frame belongs to the window system, so its geometry can be relied on only after the
    // window has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The available geometry leaves out task bars and docks. QRect::right() is left + width - 1
    // for both rectangles, so equal values mean the edges meet exactly.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->frameGeometry().right(), screen.right());
    for (QWidget *button : {static_cast<QWidget *>(window->DeleteButton(0)),
                            static_cast<QWidget *>(window->DeleteButton(1)),
                            static_cast<QWidget *>(window->PushButton1())})
        EXPECT_EQ(button->height(), 25) << button->objectName().toStdString();
}

// Row height and scroll bar are checked on the real list; the drawing is checked by calling the
// paint handler on an image whose pixels can be read.
TEST_F(InstructionsForm, RowsAre95PixelsHighAndDrawEveryLineOfTheirRecord)
{
    withImages(1);
    line(0).OrderForThisFile = QStringLiteral("Quantity:  1\nCanvas\n11x14\nMounting:  Gallery\n---\n");
    SpecialInstructions *window = showOrder(0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SpecialInstructions::OrderListClass *list = window->OrderList(0);
    ASSERT_EQ(list->count(), 1);
    // The list is 174 pixels high, so one row of 95 fits without a scroll bar, while the second
    // record added below makes 190 and needs one.
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 95);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    line(0).OrderForThisFile += prints(2);
    // The same row is passed again on purpose: the window reads the order anew on each such call,
    // which is how a changed record reaches the list.
    window->UpdateIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->verticalScrollBar()->isVisible(); }, 60000));

    // The four lines of the record stand one under the other, from the
    // cell's left edge.
    QImage cell(220, 95, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the fill the search for dark ones could find
    // ink that was never drawn. The cell is as wide as the list, 220, and as high as a row, 95.
    cell.fill(Qt::white);
    {
        // The inner block ends the painter before any pixel is read, so all drawing has reached
        // the image by then.
        QPainter painter(&cell);
        painter.setFont(list->font());
        painter.setPen(Qt::black);
        EXPECT_TRUE(window->OrderList_CellTextPaint(list, &painter, cell.rect(), 0, 0));
    }
    const int height = QFontMetrics(list->font()).height();
    // Tells whether a pixel darker than mid grey lies in rows top to bottom - 1 and columns 0 to
    // right - 1. The rows are clamped to the image, so a band reaching past its edge is cut and
    // never read outside it.
    auto inked = [&cell](int top, int bottom, int right) {
        for (int y = qMax(0, top); y < qMin(cell.height(), bottom); ++y)
            for (int x = 0; x < right; ++x)
                if (qGray(cell.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(inked(k * height + 2, (k + 1) * height + 2, cell.width())) << "line " << k;
    // Looks only at columns 0 to 3 over the full height, so text that is indented or centred fails
    // here.
    EXPECT_TRUE(inked(0, cell.height(), 4)) << "text from the left edge";
}

TEST_F(InstructionsShowing, AnImageShowsItsNameServicesAndInstructions)
{
    // Three images make 0 to 2 the valid rows, so -1 and 3 used at the end lie just outside on
    // both sides.
    withImages(3);
    // The orders and instructions are set before showOrder, because the window takes its contents
    // from them when it is given the row.
    line(1).OrderForThisFile = prints(2) + canvas(1);
    line(1).Details = QStringLiteral("crop\ntight");
    state->GlobalOrder = prints(1, "5x7");
    state->GlobalInstructions = QStringLiteral("rush");
    SpecialInstructions *window = showOrder(1);

    EXPECT_EQ(window->fileIndex(), 1);
    EXPECT_EQ(window->windowTitle(), "b.jpg");
    EXPECT_EQ(window->FileLabel()->text(), "Special Instructions for b.jpg");
    // The "---" line that closes a record is not part of its row, but the line end before it is,
    // so every row's text ends in a line break.
    EXPECT_EQ(rowsOf(window->OrderList(0)),
              QStringList({"Quantity:  2\nPhoto Print\n4x6\n", "Quantity:  1\nCanvas\n11x14\n"}));
    EXPECT_EQ(rowsOf(window->OrderList(1)), QStringList({"Quantity:  1\nPhoto Print\n5x7\n"}));
    EXPECT_EQ(window->SpecialInstructionsField(0)->toPlainText(), "crop\ntight");
    EXPECT_EQ(textColour(window->SpecialInstructionsField(0)), QColor(Qt::black));
    EXPECT_FALSE(window->SpecialInstructionsField(0)->isReadOnly());
    EXPECT_EQ(window->SpecialInstructionsField(1)->toPlainText(), "rush");

    // No row, or a row that names no image, changes nothing.
    for (qint64 row : {-1, 3}) {
        // The title, the index and the list must all keep the state of row 1. A half-done update
        // would show one image while edits went to another.
        window->UpdateIndex(row);
        EXPECT_EQ(window->fileIndex(), 1);
        EXPECT_EQ(window->windowTitle(), "b.jpg");
        EXPECT_EQ(window->OrderList(0)->count(), 2);
    }
}

// Guards the difference between text put into the field by the window and text typed by the
// customer: only the second may reach Details.
TEST_F(InstructionsShowing, ShowingAnImageNeverChangesItsInstructions)
{
    withImages(2);
    line(0).Details = QStringLiteral("from a saved order\nsecond line");
    line(0).CustomTypesetting = QStringLiteral("Happy Birthday");
    SpecialInstructions *window = showOrder(0);

    // Nothing ordered: the red notice, and the instructions stay.
    QPlainTextEdit *field = window->SpecialInstructionsField(0);
    // The notice depends on the order text of the image being empty. Having instructions and a
    // greeting does not prevent it.
    EXPECT_TRUE(window->showsNotice());
    EXPECT_EQ(field->toPlainText(), SpecialInstructions::kNothingOrdered());
    EXPECT_EQ(textColour(field), QColor(255, 0, 0));
    // The notice stands in the same field the instructions are typed into, so this fails if the
    // notice, or an emptied field, is taken for an edit.
    EXPECT_EQ(line(0).Details, "from a saved order\nsecond line");

    // Ordered: the instructions with their line breaks, then the greeting;
    // showing stores nothing.
    line(0).OrderForThisFile = prints(1);
    // Goes to the other image, which has nothing ordered and so brings the notice, and back again.
    // Details must survive both the leaving and the return.
    window->UpdateIndex(1);
    window->UpdateIndex(0);
    EXPECT_FALSE(window->showsNotice());
    // The greeting is joined on for display only, on a line of its own. Details and
    // CustomTypesetting stay two separate values, as the next lines check.
    EXPECT_EQ(field->toPlainText(), "from a saved order\nsecond line\nHappy Birthday");
    EXPECT_EQ(line(0).Details, "from a saved order\nsecond line");
    EXPECT_EQ(line(0).CustomTypesetting, "Happy Birthday");
}

// The window holds the heading and the title of every image of the order,
// so its size is the same whichever image it opened on and whichever it
// shows after, and a long name wraps within it, whole.
TEST_F(InstructionsShowing, ItsSizeHoldsEveryNameOfTheOrderWhicheverImageItShows)
{
    const QString longName = QStringLiteral("family_reunion_at_the_lake_house_summer_2026_grandparent.jpg");
    ASSERT_EQ(longName.size(), 60);
    jpeg("f/" + longName);
    jpeg("f/a.jpg");
    Main *main = Main::instance();
    ASSERT_TRUE(listAndWait(main, path("f")));
    // The row of each name is looked up, so the test does not depend on how the list is sorted.
    // With rows 0 and 1 only, 1 - longRow is the other one.
    const qint64 longRow = line(0).MyUploadFolderName == longName ? 0 : 1;
    const qint64 shortRow = 1 - longRow;
    ASSERT_EQ(line(longRow).MyUploadFolderName, longName);

    // Starts invalid, so the first image shown sets the reference. It is declared outside both
    // loops, so the second window is measured against the first one as well.
    QSize size;
    for (const auto &road : {QList<qint64>{longRow, shortRow, longRow}, QList<qint64>{shortRow, longRow, shortRow}}) {
        SpecialInstructions::ShowFor(road[0]);
        QPointer<SpecialInstructions> window = SpecialInstructions::existing();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (qint64 row : road) {
            SCOPED_TRACE(line(row).MyUploadFolderName.toStdString());
            // The row is chosen in the main window and not handed to this one, so the check after
            // it also proves that the window follows the selection.
            main->setListIndex(row);
            ASSERT_EQ(window->fileIndex(), row);
            QLabel *heading = window->FileLabel();
            EXPECT_EQ(heading->text(), "Special Instructions for " + line(row).MyUploadFolderName);
            // Leaves a margin of 20 pixels. At the smallest width, 505, the heading's right edge
            // is 25 + 460 - 1 = 484, within the limit of 485.
            EXPECT_LE(heading->geometry().right(), window->centralWidget()->width() - 20) << "past the window's edge";
            // heightForWidth gives the height the wrapped text needs at the label's present width,
            // so a larger value than the label's own height means part of the name is hidden.
            EXPECT_LE(heading->heightForWidth(heading->width()), heading->height()) << "its last line cut";
            EXPECT_LE(heading->geometry().bottom(), window->StaticText1()->geometry().top()) << "over the lists";
            if (!size.isValid())
                size = window->size();
            EXPECT_EQ(window->size(), size);
            EXPECT_GE(window->width(), 505);
            EXPECT_GE(window->width(), OnScreen::TitleBarWidth(window))
                << "narrower than its title \"" << window->windowTitle().toStdString() << '"';
        }
        // The window has to be gone before the next road, or that road would reuse it and not test
        // opening on the other image. Deletion is not immediate, so the guarded pointer is polled.
        window->PushButton1()->click();
        EXPECT_TRUE(QTest::qWaitFor([&window] { return window.isNull(); }, 5000));
    }
}

TEST_F(InstructionsShowing, TheWindowComesWithTheFirstSelectionAndGoesWhenClosed)
{
    Main *main = withImages(2);
    line(1).OrderForThisFile = prints(1);
    // The main window's selection made the window, hidden, and it follows.
    SpecialInstructions *first = SpecialInstructions::existing();
    // The window exists already because withImages ends by selecting row 0.
    ASSERT_NE(first, nullptr);
    main->setListIndex(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->fileIndex(), 1);

    // The panel's button shows it; OK closes it for good.
    SpecialInstructions::ShowFor(0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->fileIndex(), 0);
    // The guarded pointer is taken before the click, since it turns null when the window is
    // destroyed while the plain pointer would dangle.
    QPointer<SpecialInstructions> gone(first);
    first->PushButton1()->click();
    // Closing has two stages: existing() gives null at once, while the object itself goes later in
    // the event loop. A request in between therefore does not get the dying window.
    EXPECT_EQ(SpecialInstructions::existing(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&gone] { return gone.isNull(); }, 60000));

    // The next request makes a new one; the upload start closes it.
    MainHooks::updateSpecialInstructions(1);
    SpecialInstructions *second = SpecialInstructions::existing();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->fileIndex(), 1);
    // The update hook makes the window and gives it its row but leaves it hidden; ShowFor is the
    // call that brings it up.
    EXPECT_FALSE(second->isVisible());
    gone = second;
    MainHooks::closeSpecialInstructions();
    EXPECT_EQ(SpecialInstructions::existing(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&gone] { return gone.isNull(); }, 60000));
}

TEST_F(InstructionsShowing, TheWindowKeepsToItsImageWhenRowsGoAndShowsNoneOnceItsImageHasGone)
{
    Main *main = withImages(3);
    // Two records, so that deleting the first one leaves something to compare.
    line(2).OrderForThisFile = prints(1) + canvas(1);
    line(2).Details = QStringLiteral("c's own");
    state->GlobalInstructions = QStringLiteral("rush");
    SpecialInstructions *window = showOrder(2);

    // Another line leaves: the window's image is the same line at its new
    // row, and a deletion acts on it.
    const std::shared_ptr<OrderSummary> shown = GlobalMethods::CollectedOrderData[2];
    // With a.jpg gone, c.jpg moves from row 2 to row 1. The shared pointer taken above still names
    // the same line, so the test can tell a deletion on c.jpg from one on whatever now stands at
    // the old row.
    main->RemoveOrderLines({GlobalMethods::CollectedOrderData[0].get()});
    EXPECT_EQ(window->fileIndex(), 1);
    deleteRow(window, 0, 0);
    EXPECT_EQ(shown->OrderForThisFile, canvas(1));
    EXPECT_TRUE(line(0).OrderForThisFile.isEmpty());

    // Remove All: no image shown, nothing to delete or to type into.
    main->EraseChosenFiles();
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->fileIndex() < 0; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->windowTitle() == SpecialInstructions::kTitle(); }, 60000));
    EXPECT_EQ(window->OrderList(0)->count(), 0);
    EXPECT_EQ(window->OrderList(1)->count(), 0);
    EXPECT_TRUE(window->SpecialInstructionsField(0)->toPlainText().isEmpty());
    EXPECT_TRUE(window->SpecialInstructionsField(0)->isReadOnly());
    EXPECT_TRUE(window->SpecialInstructionsField(1)->toPlainText().isEmpty());
    // Emptying the field for a window without an image must not be stored as an edit. The line has
    // left the order, but the test's own pointer keeps it alive to be checked.
    EXPECT_EQ(shown->Details, "c's own");
    // The button is disabled when no image is shown, so it is enabled by force to reach its
    // handler, which must change no order and disable the button again.
    window->DeleteButton(0)->setEnabled(true);
    window->DeleteButton(0)->click();
    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());
    EXPECT_EQ(shown->OrderForThisFile, canvas(1));
}

TEST_F(InstructionsFields, EditsAreStoredWithTheirLineBreaksAndWithoutTheGreeting)
{
    withImages(1);
    line(0).OrderForThisFile = prints(1);
    line(0).Details = QStringLiteral("crop");
    line(0).CustomTypesetting = QStringLiteral("Happy Birthday");
    SpecialInstructions *window = showOrder(0);
    // Typing and focus changes reach a field only in the active window, so the test stops here if
    // activation fails.
    ASSERT_TRUE(activate(window));

    QPlainTextEdit *field = window->SpecialInstructionsField(0);
    field->setFocus();
    // The field shows "crop", then the greeting on line two. These two moves put the cursor right
    // after "crop", so Return and "tight" land between the instructions and the greeting.
    field->moveCursor(QTextCursor::Start);
    field->moveCursor(QTextCursor::EndOfLine);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("tight"));
    EXPECT_EQ(field->toPlainText(), "crop\ntight\nHappy Birthday");
    // The focus is still in the field, so the text is stored while it is typed and not only on
    // leaving. The greeting is taken off first, which leaves "crop" and "tight" on two lines.
    EXPECT_EQ(line(0).Details, "crop\ntight");
    EXPECT_EQ(line(0).CustomTypesetting, "Happy Birthday");

    QPlainTextEdit *all = window->SpecialInstructionsField(1);
    all->setFocus();
    QTest::keyClicks(all, QStringLiteral("rush"));
    EXPECT_EQ(state->GlobalInstructions, "rush");
    EXPECT_TRUE(window->fieldHasFocus);
    EXPECT_EQ(window->ReferringInstructionsIndex, 1);
}

TEST_F(InstructionsFields, OnlyTheNoticeHoldsKeysBackAndLeavingAFieldEndsItsTextOnce)
{
    withImages(1);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *notice = window->SpecialInstructionsField(0);
    QPlainTextEdit *all = window->SpecialInstructionsField(1);
    QWidget *elsewhere = window->OrderList(0);

    notice->setFocus();
    QTest::keyClicks(notice, QStringLiteral("abc"));
    // True means the key is held back. The handler is also called directly, so its answer is
    // checked apart from what the field does with real keys.
    EXPECT_TRUE(window->SpecialInstructionsField_KeyDown(window->SpecialInstructionsField(0), QStringLiteral("a")));
    EXPECT_EQ(notice->toPlainText(), SpecialInstructions::kNothingOrdered());
    EXPECT_TRUE(line(0).Details.isEmpty());

    // The other field takes keys while the notice shows.
    all->setFocus();
    // The decision is made for each field: the notice in field 0 must not block typing in field 1.
    EXPECT_FALSE(window->SpecialInstructionsField_KeyDown(window->SpecialInstructionsField(1), QStringLiteral("x")));
    QTest::keyClicks(all, QStringLiteral("x"));
    // Together with the line after the loop the field is left three times. The first leaving turns
    // "x" into "x\n"; the others find the line end there and add none.
    for (int i = 0; i < 2; ++i) {
        elsewhere->setFocus();
        all->setFocus();
    }
    elsewhere->setFocus();
    EXPECT_FALSE(window->fieldHasFocus);
    EXPECT_EQ(all->toPlainText(), "x\n");
    EXPECT_EQ(state->GlobalInstructions, "x\n");

    // Leaving the notice adds nothing to it; leaving an empty field neither.
    notice->setFocus();
    elsewhere->setFocus();
    EXPECT_EQ(notice->toPlainText(), SpecialInstructions::kNothingOrdered());
    // An empty field has no text to end, so leaving it must not store a lone line break as
    // instructions.
    all->clear();
    all->setFocus();
    elsewhere->setFocus();
    EXPECT_TRUE(all->toPlainText().isEmpty());
}

TEST_F(InstructionsFields, ADropAddsItsTextAfterABlankExceptOnTheNotice)
{
    withImages(1);
    line(0).OrderForThisFile = prints(1);
    state->GlobalInstructions = QStringLiteral("matte");
    SpecialInstructions *window = showOrder(0);

    dropText(window->SpecialInstructionsField(1), QStringLiteral("glossy"));
    EXPECT_EQ(state->GlobalInstructions, "matte glossy");
    dropText(window->SpecialInstructionsField(0), QStringLiteral("trim"));
    // The blank is put in front even when the field was empty, so the stored text begins with it.
    EXPECT_EQ(line(0).Details, " trim");

    // Clearing the order and giving the row again turns the field into the notice. The drop is
    // then refused, and the instructions stored earlier stay as they were.
    line(0).OrderForThisFile.clear();
    window->UpdateIndex(0);
    ASSERT_TRUE(window->showsNotice());
    dropText(window->SpecialInstructionsField(0), QStringLiteral("x"));
    EXPECT_EQ(window->SpecialInstructionsField(0)->toPlainText(), SpecialInstructions::kNothingOrdered());
    EXPECT_EQ(line(0).Details, " trim");
}

TEST_F(InstructionsFields, TheEditMenuFollowsTheFieldInUse)
{
    withImages(1);
    line(0).OrderForThisFile = prints(1);
    // Twelve characters, 6 + 1 + 5, which is where the end of the selection is expected after
    // Select All.
    state->GlobalInstructions = QStringLiteral("twelve chars");
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    specialMenu *bar = specialMenu::instance();
    // The items are refreshed before each reading, so the answer reflects the present focus,
    // selection and clipboard and not those of an earlier call.
    auto enabled = [bar, window](const char *name) {
        bar->refresh(window);
        return bar->item(QLatin1String(name))->isEnabled();
    };

    window->OrderList(0)->setFocus();
    for (const char *name : {"EditCopy", "EditPaste", "EditSelectAll", "EditCut", "EditClear", "FilePrint"})
        EXPECT_FALSE(enabled(name)) << name;

    // Paste is expected to be enabled below, so there has to be text on the clipboard first.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QPlainTextEdit *all = window->SpecialInstructionsField(1);
    all->setFocus();
    EXPECT_TRUE(enabled("EditSelectAll"));
    EXPECT_TRUE(enabled("EditPaste"));
    // Copy needs a selection, not just text, so it stays disabled until Select All has run.
    EXPECT_FALSE(enabled("EditCopy"));
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("EditSelectAll")));
    EXPECT_EQ(all->textCursor().selectionStart(), 0);
    EXPECT_EQ(all->textCursor().selectionEnd(), 12);
    EXPECT_TRUE(enabled("EditCopy"));
    EXPECT_TRUE(enabled("EditClear"));

    // An empty field: nothing to select or copy.
    window->SpecialInstructionsField(0)->setFocus();
    // The index moves with the focus, so the menu now judges the empty field and no longer the
    // selection left in the other one. Paste stays enabled, as this image has an order and its
    // field can be written to.
    EXPECT_EQ(window->ReferringInstructionsIndex, 0);
    EXPECT_FALSE(enabled("EditSelectAll"));
    EXPECT_FALSE(enabled("EditCopy"));
    EXPECT_TRUE(enabled("EditPaste"));
}

} // namespace
