// The forms' one rule for texts (Form::fit): a control whose text needs more
// room than its design grows, moves what stands beyond it in its row or
// column and what is aligned with that, and the window grows to hold it;
// nothing is made smaller, and a later text change is fitted as well.
#include "app/form.h"
#include "app/formfont.h"
#include "app/onscreen.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWidget>

#include <functional>

namespace {

QSize textSize(const QWidget *w, const QString &text) { return w->fontMetrics().size(0, text); }

// A form of two rows: a caption and a field beside it, a button below the
// caption and a label aligned with the field under it; a column at the
// right aligned at its left edge.
struct Form2 {
    QWidget window;
    QPushButton *caption = new QPushButton(QStringLiteral("OK"), &window);
    QComboBox *popup = new QComboBox(&window);
    QLabel *aligned = new QLabel(QStringLiteral("Below the popup"), &window);
    QLabel *right = new QLabel(QStringLiteral("Right"), &window);
    QLabel *rightBelow = new QLabel(QStringLiteral("Right too"), &window);
    QLabel *wrapped = new QLabel(QStringLiteral("A short note."), &window);

    Form2()
    {
        window.setFixedSize(400, 200);
        Form::place(caption, "Caption", 10, 10, 60, 22);
        Form::place(popup, "Popup", 80, 10, 100, 22);
        Form::place(aligned, "Aligned", 80, 60, 160, 20);
        Form::place(right, "Right", 300, 10, 80, 20);
        Form::place(rightBelow, "RightBelow", 300, 60, 80, 20);
        Form::place(wrapped, "Wrapped", 10, 100, 200, 20);
        wrapped->setWordWrap(true);
        for (QWidget *w : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->setFont(FormFont::system(12));
        popup->addItem(QStringLiteral("Pick"));
    }
};

TEST(FormFit, ATextThatFitsKeepsTheDesign)
{
    Form2 form;
    Form::fit(&form.window);
    EXPECT_EQ(form.caption->geometry(), QRect(10, 10, 60, 22));
    EXPECT_EQ(form.popup->geometry(), QRect(80, 10, 100, 22));
    EXPECT_EQ(form.right->geometry(), QRect(300, 10, 80, 20));
    EXPECT_EQ(form.window.size(), QSize(400, 200));
}

TEST(FormFit, AWiderTextGrowsItsControlAndMovesTheRowAndWhatIsAlignedWithIt)
{
    Form2 form;
    const QString item = QStringLiteral("Wallet Prints by Quantity, every size of the sheet");
    form.popup->addItem(item);
    Form::fit(&form.window);
    // The popup holds its widest item; what stood beyond it in its row
    // moved by as much, and the column under that moved with it.
    const int grown = form.popup->width() - 100;
    EXPECT_GE(form.popup->width(), textSize(form.popup, item).width());
    EXPECT_GT(grown, 0);
    EXPECT_EQ(form.popup->pos(), QPoint(80, 10));
    EXPECT_EQ(form.caption->geometry(), QRect(10, 10, 60, 22));
    EXPECT_EQ(form.right->pos(), QPoint(300 + grown, 10));
    EXPECT_EQ(form.rightBelow->pos(), QPoint(300 + grown, 60));
    // The label under the popup stands in another row: it stays.
    EXPECT_EQ(form.aligned->pos(), QPoint(80, 60));
    // The window keeps its right margin of 20 beside the moved column.
    EXPECT_EQ(form.window.width(), form.right->geometry().right() + 1 + 20);
    EXPECT_EQ(form.window.height(), 200);
}

TEST(FormFit, ALaterTextIsFittedAndAWrappingLabelGrowsDownward)
{
    Form2 form;
    form.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    Form::fit(&form.window);
    form.caption->setText(QStringLiteral("Clear Orders for This Image"));
    form.wrapped->setText(QStringLiteral("A note long enough to take several lines at two hundred pixels, "
                                         "which the design gave only one line of twenty pixels."));
    QTest::qWait(50);
    EXPECT_GE(form.caption->width(), textSize(form.caption, form.caption->text()).width());
    // Growing from 60, the caption pushed the popup and the column beyond.
    EXPECT_EQ(form.popup->x(), 80 + form.caption->width() - 60);
    EXPECT_EQ(form.wrapped->width(), 200);
    EXPECT_GE(form.wrapped->height(), form.wrapped->heightForWidth(200));
    EXPECT_GT(form.wrapped->height(), 20);
    EXPECT_GE(form.window.height(), form.wrapped->geometry().bottom() + 1);
    // Nothing was made smaller.
    for (QWidget *w : form.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(w->font().pixelSize(), 12) << w->objectName().toStdString();
}

TEST(FormFit, AControlTheDesignPutsOutOfSightStaysOutOfTheWindow)
{
    Form2 form;
    auto *hidden = new QCheckBox(QStringLiteral("A box beyond the right edge"), &form.window);
    Form::place(hidden, "Hidden", 493, 20, 40, 20);
    auto *title = new QLabel(QStringLiteral("A title"), &form.window);
    Form::place(title, "Title", 10, 170, 600, 20); // wider than the window, its text is short
    Form::fit(&form.window);
    EXPECT_EQ(form.window.size(), QSize(400, 200));
}

// Every text a control can show gives it its room from the start: a popup
// that is filled, emptied, shown and hidden as the customer works moves
// nothing, and a masked field has room for a sign per character.
TEST(FormFit, HeldTextsGiveTheirRoomAtOnceAndNothingMovesLater)
{
    Form2 form;
    form.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    const QString widest = QStringLiteral("Fit with a White Border of Two Inches");
    Form::holdTexts(form.popup, {QStringLiteral("Full Bleed"), widest});
    Form::fit(&form.window);
    QTest::qWait(20);
    EXPECT_GE(form.popup->width(), textSize(form.popup, widest).width());
    const QRect popup = form.popup->geometry();
    const QPoint right = form.right->pos();
    const QSize window = form.window.size();
    EXPECT_GT(right.x(), 300);
    const auto steps = std::initializer_list<std::function<void()>>{
        [&] { form.popup->addItem(widest); },
        [&] { form.popup->hide(); },
        [&] { form.popup->clear(); },
        [&] { form.popup->show(); },
    };
    for (const auto &step : steps) {
        step();
        QTest::qWait(20);
        EXPECT_EQ(form.popup->geometry(), popup);
        EXPECT_EQ(form.right->pos(), right);
        EXPECT_EQ(form.window.size(), window);
    }

    auto *masked = new QLineEdit(&form.window);
    Form::place(masked, "Masked", 10, 150, 20, 22);
    masked->setEchoMode(QLineEdit::Password);
    masked->setFont(FormFont::system(12));
    Form::holdTexts(masked, {QStringLiteral("MM/YY")});
    QTest::qWait(20);
    QStyleOptionFrame option;
    option.initFrom(masked);
    const QChar sign(masked->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, masked));
    EXPECT_GE(masked->width(), masked->fontMetrics().horizontalAdvance(QString(5, sign)) + 4);
}

// A window of fixed size whose form the fit grew: a size that the platform
// or the window's layout gives the form meanwhile is not taken for a new
// design, so the window is never grown again by its own growth.
TEST(FormFit, AFixedWindowIsGrownOnceAndNeverFeedsOnItsOwnGrowth)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto *content = new QWidget;
    window.setCentralWidget(content);
    window.setFixedSize(400, 200 + window.menuBar()->sizeHint().height());
    auto *status = new QLabel(QStringLiteral("The order was not sent: it needs the card's code. Resume it later."),
                              content);
    Form::place(status, "Status", 170, 10, 220, 20);
    status->setFont(FormFont::system(12));
    Form::fit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20);
    const QSize grown = window.size();
    EXPECT_GT(grown.width(), 400);
    EXPECT_GE(status->width(), textSize(status, status->text()).width());
    for (int round = 0; round < 5; ++round) {
        content->resize(content->width(), content->height() - 3);
        QTest::qWait(20);
        EXPECT_EQ(window.size(), grown) << "round " << round;
    }
    // The window's code fixes a new size: that is the design now.
    window.setFixedSize(400, 150 + window.menuBar()->sizeHint().height());
    QTest::qWait(20);
    EXPECT_EQ(window.size(), QSize(grown.width(), 150 + window.menuBar()->sizeHint().height()));
}

TEST(OnScreen, AWindowIsPlacedWithinTheAvailableArea)
{
    const QRect area(0, 30, 1024, 700);
    const struct {
        QRect frame;
        QPoint place;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100}},  // within: stays
        {{100, 600, 400, 300}, {100, 430}},  // below the bottom
        {{900, 100, 400, 300}, {624, 100}},  // past the right edge
        {{-50, 0, 400, 300}, {0, 30}},       // above and left of the area
        {{200, 200, 1200, 900}, {0, 30}},    // larger than the area: its top left corner
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnScreen::PlaceWithin(c.frame, area), c.place) << c.frame.x() << "," << c.frame.y();
}

} // namespace
