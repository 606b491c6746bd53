// The main window by keyboard alone: Tab and Shift+Tab go round every
// control that takes the focus, in the form's order, none of them keeping
// it and each showing it; F10 and Alt with a menu's key open the menu bar.
#include "mainfixture.h"

#include "app/menubars.h"
#include "order/orderhooks.h"
#include "windows/orderentry/popupcontainer.h"
#include "windows/orderentry/summarylist.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// What a stop of the road is called: the control's name, and a button's
// caption (the two accept buttons share their name).
QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
        button && widget->objectName() == u"AcceptButton")
        return widget->objectName() + QLatin1Char(':') + button->text();
    return widget->objectName();
}

// Presses the key on the control that has the keyboard focus, as the
// customer's keyboard does.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focus, key, modifiers);
}

class MainKeyboard : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
        OrderModel::RegisterAppHooks();
        Prefs::setValue(PrefKeys::COD, true);
    }
    void TearDown() override
    {
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
    }

    // The chooser's quantity, category and size, set as a choice does.
    static void choose(PopUpContainer *chooser, const QString &quantity, const QString &category,
                       const QString &size)
    {
        chooser->QuantityField()->setText(quantity);
        chooser->CategoryMenu()->setCurrentIndex(chooser->CategoryMenu()->findText(category));
        chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->findText(size));
    }

    // The main window shown and active, with one image listed and ordered,
    // so that the totals table holds lines, and a next choice made, so that
    // both accept buttons are on.
    Main *windowWithAPricedImage()
    {
        jpeg("f/a.jpg");
        Main *window = Main::instance();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(listAndWait(window, path("f")));
        auto *panel = static_cast<MainContainer *>(window->MainContainer1());
        choose(panel->PopUpContainer1(), "2", "Photo Print", "4x6");
        EXPECT_TRUE(panel->AcceptButton(0)->isEnabled());
        panel->AcceptButton(0)->click();
        EXPECT_GT(panel->PriceSummary()->rowCount(), 0);
        choose(panel->PopUpContainer1(), "1", "Photo Print", "5x7");
        EXPECT_TRUE(panel->AcceptButton(1)->isEnabled());
        return window;
    }

    // Presses Tab (or Shift+Tab) until the focus is back where it began,
    // at most limit times; the controls it stopped at, the last being where
    // it began. Each stop's picture is kept with the focus and once the
    // focus has gone on: stops whose two pictures are the same are named in
    // unmarked.
    QStringList tabRoad(bool backwards, QStringList *unmarked, int limit = 60)
    {
        QWidget *start = QApplication::focusWidget();
        QStringList road;
        QWidget *previous = nullptr;
        QImage previousFocused;
        for (int i = 0; i < limit; ++i) {
            press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget *now = QApplication::focusWidget();
            if (previous && previous != now && unmarked && previous->grab().toImage() == previousFocused)
                *unmarked << nameOf(previous);
            road << nameOf(now);
            if (!now || now == start)
                break;
            previous = now;
            previousFocused = now->grab().toImage();
        }
        return road;
    }
};

} // namespace

// With a priced image (lines in the totals table), Tab goes from the image
// list through the order-entry panel and the four buttons back to the list,
// in the form's order, Shift+Tab the same road backwards, and each control
// shows that it has the focus.
TEST_F(MainKeyboard, TabGoesRoundEveryControlInTheFormsOrderAndEachShowsTheFocus)
{
    Main *window = windowWithAPricedImage();
    ASSERT_FALSE(HasFailure());
    const QStringList forwards = {"AutoQuitButton",
                                  "SpecialInstructionsButton",
                                  "clearbutton",
                                  "AcceptButton:Order for This Image",
                                  "AcceptButton:Order for All Images",
                                  "PayButton",
                                  "QuantityField",
                                  "CategoryMenu",
                                  "SizeMenu",
                                  "POCheck",
                                  "ShipMenu",
                                  "QueueButton",
                                  "PriceSummary",
                                  "FileSelectButton",
                                  "FolderSelectButton",
                                  "EraseButton",
                                  "DeleteButton",
                                  "FileList"};
    // The road begins at the image list.
    for (int i = 0; i < 20 && QApplication::focusWidget() != window->FileList(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->FileList());

    QStringList unmarked;
    EXPECT_EQ(tabRoad(false, &unmarked).join(" > ").toStdString(), forwards.join(" > ").toStdString());
    EXPECT_EQ(unmarked.join(", ").toStdString(), "") << "these show no sign of the focus";
    QStringList backwards(forwards.rbegin() + 1, forwards.rend());
    backwards << "FileList";
    EXPECT_EQ(tabRoad(true, nullptr).join(" > ").toStdString(), backwards.join(" > ").toStdString());
}

// F10 opens the bar at its first menu; Alt with a menu's underlined letter
// opens that menu; the captions read as before.
TEST_F(MainKeyboard, F10AndAltWithAMenusKeyOpenTheMenus)
{
    Main *window = windowWithAPricedImage();
    ASSERT_FALSE(HasFailure());
    QMenuBar *bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    QStringList shown;
    for (QAction *menu : bar->actions())
        shown << QString(menu->text()).remove(QLatin1Char('&'));
    EXPECT_EQ(shown, QStringList({"File", "Edit", "Help", "Window"}));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *menu;
    };
    const Case cases[] = {
        {Qt::Key_F10, Qt::NoModifier, "FileMenu"}, {Qt::Key_F, Qt::AltModifier, "FileMenu"},
        {Qt::Key_E, Qt::AltModifier, "EditMenu"},  {Qt::Key_H, Qt::AltModifier, "Help"},
        {Qt::Key_W, Qt::AltModifier, "WindowMenu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        press(c.key, c.modifiers);
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr) << "no menu opened";
        EXPECT_EQ(open->objectName(), c.menu);
        // Escape closes it, and the focus is where it was.
        QTest::keyClick(open, Qt::Key_Escape);
        if (QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        if (QApplication::focusWidget() != focus)
            press(Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
}
