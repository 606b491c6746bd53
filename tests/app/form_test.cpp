// The forms' one rule for texts (Form::fit): a control whose text needs more
// room than its design grows, moves what stands beyond it in its row or
// column (as far as it must) and what is aligned with that, and the window
// takes the size that needs; nothing is made smaller, and the size depends
// on the design and the texts alone.
#include "app/dialogwindow.h"
#include "app/form.h"
#include "app/formfont.h"
#include "app/globalmethods.h"
#include "app/onscreen.h"
#include "mappedframes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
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

TEST(FormFit, AWiderTextGrowsItsControlAndMovesTheRowAndWhatIsAlignedWithItAsFarAsItMust)
{
    Form2 form;
    const QString item = QStringLiteral("Wallet Prints by Quantity, every size of the sheet");
    form.popup->addItem(item);
    Form::fit(&form.window);
    // The popup holds its widest item; what stood beyond it in its row
    // stands clear of it by the least spacing (the design's gap was larger),
    // and the column under that moved with it.
    EXPECT_GE(form.popup->width(), textSize(form.popup, item).width());
    EXPECT_GT(form.popup->geometry().right() + 1, 300);
    EXPECT_EQ(form.popup->pos(), QPoint(80, 10));
    EXPECT_EQ(form.caption->geometry(), QRect(10, 10, 60, 22));
    EXPECT_EQ(form.right->pos(), QPoint(form.popup->geometry().right() + 1 + Form::kSpacing, 10));
    EXPECT_EQ(form.rightBelow->pos(), QPoint(form.right->x(), 60));
    // The label under the popup stands in another row: it stays.
    EXPECT_EQ(form.aligned->pos(), QPoint(80, 60));
    // The window keeps its right margin of 20 beside the moved column.
    EXPECT_EQ(form.window.width(), form.right->geometry().right() + 1 + 20);
    EXPECT_EQ(form.window.height(), 200);
}

// Popups the design puts one under the other at one width keep both their
// edges aligned whichever of them needs more room: each is as wide as the
// widest; a control of another width in the column keeps its own.
TEST(FormFit, AColumnOfOneWidthKeepsItsRightEdgeAligned)
{
    const QString wide = QStringLiteral("Gallery Wrap with Mirrored Edges");
    for (const bool upperGrows : {true, false}) {
        QWidget window;
        window.setFixedSize(400, 200);
        auto *upper = new QComboBox(&window);
        auto *lower = new QComboBox(&window);
        auto *narrower = new QLabel(QStringLiteral("Mount"), &window);
        Form::place(upper, "Upper", 200, 38, 135, 26);
        Form::place(lower, "Lower", 200, 83, 135, 20);
        Form::place(narrower, "Narrower", 200, 120, 60, 20);
        for (QWidget *w : window.findChildren<QWidget *>())
            w->setFont(FormFont::system(12));
        upper->addItem(upperGrows ? wide : QStringLiteral("Canvas"));
        lower->addItem(upperGrows ? QStringLiteral("Canvas Mount:") : wide);
        Form::fit(&window);
        QComboBox *grown = upperGrows ? upper : lower;
        ASSERT_GT(grown->width(), 135) << "the wide item needs no more room than the design";
        EXPECT_EQ(upper->geometry(), QRect(200, 38, grown->width(), 26)) << upperGrows;
        EXPECT_EQ(lower->geometry(), QRect(200, 83, grown->width(), 20)) << upperGrows;
        EXPECT_EQ(narrower->geometry(), QRect(200, 120, 60, 20)) << upperGrows;
    }
}

TEST(FormFit, AGrowthThatTheDesignsGapHoldsMovesNothing)
{
    Form2 form;
    // Wider than the popup's 100 pixels, narrower than the 220 up to the
    // column at the right.
    form.popup->addItem(QStringLiteral("Fit with White Border"));
    Form::fit(&form.window);
    ASSERT_GT(form.popup->width(), 100);
    ASSERT_LT(form.popup->geometry().right() + 1 + Form::kSpacing, 300);
    EXPECT_EQ(form.right->pos(), QPoint(300, 10));
    EXPECT_EQ(form.rightBelow->pos(), QPoint(300, 60));
    EXPECT_EQ(form.window.size(), QSize(400, 200));
}

// A text set later is fitted when its window fits again (or shows); what is
// typed into a field takes no part.
TEST(FormFit, ALaterTextIsFittedWhenTheWindowFitsAndTypingMovesNothing)
{
    Form2 form;
    auto *field = new QLineEdit(&form.window);
    Form::place(field, "Field", 10, 150, 120, 22);
    field->setFont(FormFont::system(12));
    Form::fit(&form.window);
    form.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    field->setText(QStringLiteral("A value far longer than the field is wide, as a customer may type it"));
    Form::fit(&form.window);
    EXPECT_EQ(field->geometry(), QRect(10, 150, 120, 22));
    EXPECT_EQ(form.window.size(), QSize(400, 200));

    form.caption->setText(QStringLiteral("Clear Orders for This Image"));
    form.wrapped->setText(QStringLiteral("A note long enough to take several lines at two hundred pixels, "
                                         "which the design gave only one line of twenty pixels."));
    Form::fit(&form.window);
    EXPECT_GE(form.caption->width(), textSize(form.caption, form.caption->text()).width());
    // Growing from 60, the caption pushed the popup just clear of it.
    EXPECT_EQ(form.popup->x(), form.caption->geometry().right() + 1 + Form::kSpacing);
    EXPECT_EQ(form.wrapped->width(), 200);
    EXPECT_GE(form.wrapped->height(), form.wrapped->heightForWidth(200));
    EXPECT_GT(form.wrapped->height(), 20);
    EXPECT_GT(field->y(), form.wrapped->geometry().bottom());
    EXPECT_GE(form.window.height(), field->geometry().bottom() + 1);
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
        Form::fit(&form.window);
        EXPECT_EQ(form.popup->geometry(), popup);
        EXPECT_EQ(form.right->pos(), right);
        EXPECT_EQ(form.window.size(), window);
    }

    auto *masked = new QLineEdit(&form.window);
    Form::place(masked, "Masked", 10, 150, 20, 22);
    masked->setEchoMode(QLineEdit::Password);
    masked->setFont(FormFont::system(12));
    Form::holdTexts(masked, {QStringLiteral("MM/YY")});
    Form::fit(&form.window);
    QStyleOptionFrame option;
    option.initFrom(masked);
    const QChar sign(masked->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, masked));
    EXPECT_GE(masked->width(), masked->fontMetrics().horizontalAdvance(QString(5, sign)) + 4);
}

// A window's size is a function of its design and its texts: fitted again
// and again, shown, its form resized from outside, a text shown and taken
// back, or a part of its design shown and hidden, it comes back to the same
// size for the same content, and a dialog's fit leaves the main window it
// stands over alone.
TEST(FormFit, AWindowsSizeDependsOnlyOnItsDesignAndItsTexts)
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
    auto *below = new QLabel(QStringLiteral("Below"), content);
    Form::place(below, "Below", 170, 40, 220, 20);
    Form::fit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize grown = window.size();
    EXPECT_GT(grown.width(), 400);
    EXPECT_GE(status->width(), textSize(status, status->text()).width());
    for (int round = 0; round < 5; ++round) {
        content->resize(content->width(), content->height() - 3);
        Form::fit(&window);
        EXPECT_EQ(window.size(), grown) << "round " << round;
    }

    // A dialog over the window, fitted as its texts grow, grows itself only.
    QDialog dialog(&window);
    dialog.setFixedSize(200, 100);
    auto *question = new QLabel(QStringLiteral("Short"), &dialog);
    Form::place(question, "Question", 10, 10, 180, 20);
    Form::fit(&dialog);
    dialog.show();
    for (int round = 0; round < 3; ++round) {
        question->setText(QStringLiteral("A question whose words take a good deal more room than its design"));
        Form::fit(&dialog);
        EXPECT_GT(dialog.width(), 200);
        question->setText(QStringLiteral("Short"));
        Form::fit(&dialog);
        EXPECT_EQ(dialog.size(), QSize(200, 100)) << "round " << round;
        EXPECT_EQ(window.size(), grown) << "round " << round;
    }
    dialog.close();

    // A text shown and taken back.
    const QString longer = QStringLiteral("A reason that takes three lines or more at the width of the status line, "
                                          "as the reason an order stopped for does.");
    status->setWordWrap(true);
    Form::fit(&window);
    const QSize wrapped = window.size();
    const QString first = status->text();
    status->setText(longer);
    Form::fit(&window);
    EXPECT_GT(window.height(), wrapped.height());
    EXPECT_GT(below->y(), status->geometry().bottom());
    status->setText(first);
    Form::fit(&window);
    EXPECT_EQ(window.size(), wrapped);

    // A part of the design shown and hidden.
    const QSize wrappedContent = content->size();
    Form::setDesignedSize(&window, QSize(400, 300));
    EXPECT_EQ(content->size(), wrappedContent + QSize(0, 100));
    EXPECT_EQ(window.size(), wrapped + QSize(0, 100));
    Form::setDesignedSize(&window, QSize(400, 200));
    EXPECT_EQ(window.size(), wrapped);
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

// Under a window manager a window stands where the program placed it, its
// frame within the available area, from the moment the X server maps it:
// nothing is corrected after the manager framed it. A window placed at the
// area's top left corner stands there (the manager does not place it
// itself), one placed past the bottom right corner is kept in with its
// frame, one centred has its frame's centre there, and a window shown
// again stands where it stood. Runs under a window manager only
// (LUMBREL_WINDOW_MANAGER, as the test run sets it under openbox).
TEST(OnScreen, AWindowStandsWhereItIsPlacedFromItsMapping)
{
    if (!qEnvironmentVariableIsSet("LUMBREL_WINDOW_MANAGER"))
        GTEST_SKIP() << "runs under a window manager (openbox under Xvfb)";
    OnScreen::KeepWindowsOnScreen();
    testsupport::MappedFrames mapped;
    // A run's first framed window is placed by the frame the manager gives
    // the window asked about at the start (in the program the splash gives
    // that answer time to come): it is waited for here, so that every case
    // is placed by a frame the manager reported.
    ASSERT_TRUE(testsupport::MappedFrames::managerCaughtUp());
    QCoreApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(400, 300);
    const struct {
        const char *why;
        QPoint point;
        Qt::Alignment anchor;
        std::function<bool(const QRect &)> where;
    } cases[] = {
        {"at the area's top left corner", area.topLeft(), Qt::AlignLeft | Qt::AlignTop,
         [&](const QRect &f) { return f.topLeft() == area.topLeft(); }},
        {"past the bottom right corner", area.bottomRight(), Qt::AlignLeft | Qt::AlignTop,
         [&](const QRect &f) { return f.bottomRight() == area.bottomRight(); }},
        {"centred", area.center(), Qt::AlignCenter,
         [&](const QRect &f) { return (f.center() - area.center()).manhattanLength() <= 2; }},
        {"at the right edge", QPoint(area.right() + 1, area.top() + 100), Qt::AlignRight | Qt::AlignTop,
         [&](const QRect &f) { return f.right() == area.right() && f.top() == area.top() + 100; }},
    };
    for (const bool fixed : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.why) + (fixed ? ", of fixed size" : ", resizable"));
            QWidget window;
            window.resize(size);
            if (fixed)
                window.setFixedSize(size);
            OnScreen::Place(&window, c.point, c.anchor);
            for (int showing = 1; showing <= 2; ++showing) {
                SCOPED_TRACE(showing == 1 ? "first shown" : "shown again");
                const qsizetype before = mapped.mappings().size();
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                ASSERT_TRUE(QTest::qWaitFor([&] { return mapped.mappings().size() > before; }, 10000));
                const QRect frame = mapped.lastOf(&window);
                EXPECT_GT(frame.height(), size.height()) << "the window manager never framed the window";
                EXPECT_TRUE(c.where(frame)) << "mapped at " << frame.x() << "," << frame.y() << " " << frame.width()
                                            << "x" << frame.height();
                EXPECT_TRUE(area.contains(frame)) << "the frame reaches beyond the area";
                EXPECT_EQ(OnScreen::FrameOf(&window), frame) << "the frame the program knows is not the server's";
                window.hide();
                QTest::qWait(20);
            }
        }
    }
}

// A notice places itself at the screen's top right corner: under a window
// manager its title bar stands on the screen too, from the moment it is
// mapped, on a busy machine as on a quiet one.
TEST(OnScreen, ANoticeIsMappedWithinTheAvailableArea)
{
    if (!qEnvironmentVariableIsSet("LUMBREL_WINDOW_MANAGER"))
        GTEST_SKIP() << "runs under a window manager (openbox under Xvfb)";
    OnScreen::KeepWindowsOnScreen();
    testsupport::MappedFrames mapped;
    DialogWindow::setTimingForTesting(600000, 1000);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QPointer<DialogWindow> notice =
            new DialogWindow(QStringLiteral("Success"), QStringLiteral("Your order was received by the lab."));
        notice->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice && !mapped.lastOf(notice).isNull(); }, 20000))
            << "the notice was never mapped";
        const QRect frame = mapped.lastOf(notice);
        EXPECT_GT(frame.height(), notice->height()) << "the window manager never framed the notice";
        EXPECT_TRUE(area.contains(frame)) << "mapped at " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height() << ", reaching outside the area";
        EXPECT_EQ(frame.topRight(), area.topRight());
        notice->close();
        QTest::qWait(20);
    }
    DialogWindow::setTimingForTesting(5000, 1000);
}

// A window the customer minimized comes back when a menu item asks for it
// (Window > Incomplete Uploads, Prices, ...): without a task bar, as under
// openbox, there is no other way back to it.
TEST(OnScreen, AMinimizedWindowComesBackWhenItIsAskedFor)
{
    if (!qEnvironmentVariableIsSet("LUMBREL_WINDOW_MANAGER"))
        GTEST_SKIP() << "runs under a window manager (openbox under Xvfb)";
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        window.showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized() && !window.windowHandle()->isExposed(); }, 10000))
            << "the window manager never minimized the window";
        GlobalMethods::BringToFront(&window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized() && window.windowHandle()->isExposed(); }, 10000))
            << "the window stays minimized";
    }
}

} // namespace
