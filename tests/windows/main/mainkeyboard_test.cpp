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
        // The fixture's prices, and the lab's ways of delivery.
        QString prices = priceList();
        prices.replace(QLatin1String("</PriceList>"),
                       QLatin1String("<Delivery>Pick up at the lab,Ship by mail</Delivery>"
                                     "<Destination>To my address,To another address</Destination></PriceList>"));
        ASSERT_TRUE(CalculateOrder::setXmlstring(prices));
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

    // Tab from the image list round the window and back with this delivery
    // (and this destination row, -1 for none); shipping: the stops that
    // come after the delivery popup.
    void tabRoundTheWindow(Main *window, const char *delivery, int destination, const QStringList &shipping);
};

} // namespace

// With a priced image (lines in the totals table), Tab goes from the image
// list through the order-entry panel and the four buttons back to the list,
// in the form's order, Shift+Tab the same road backwards, and each control
// shows that it has the focus.
// Sent to another address, the ship-to popup and its "(edit)" link come
// after the delivery popup.
TEST_F(MainKeyboard, TabGoesRoundEveryControlInTheFormsOrderAndEachShowsTheFocus)
{
    struct Case {
        const char *delivery;
        int destination; // the row of the destination popup, -1 for none
        QStringList shipping; // the road's stops after the delivery popup
    };
    const Case cases[] = {
        {"Pick up at the lab", -1, {}},
        {"Ship by mail", 1, {"AddressMenu"}},
        {"Ship by mail", 2, {"AddressMenu", "AddressEdit"}},
    };
    Main *window = windowWithAPricedImage();
    ASSERT_FALSE(HasFailure());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.delivery) + " to row " + std::to_string(c.destination));
        tabRoundTheWindow(window, c.delivery, c.destination, c.shipping);
    }
}

void MainKeyboard::tabRoundTheWindow(Main *window, const char *delivery, int destination, const QStringList &shipping)
{
    auto *panel = static_cast<MainContainer *>(window->MainContainer1());
    panel->ShipMenu()->setCurrentIndex(panel->ShipMenu()->findText(QLatin1String(delivery)));
    if (destination >= 0)
        panel->AddressMenu()->setCurrentIndex(destination);
    QStringList forwards = {"AutoQuitButton",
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
    // Upload, once the order is complete, comes first.
    if (panel->UploadButton()->isEnabled())
        forwards.prepend(QStringLiteral("UploadButton"));
    for (qsizetype i = 0; i < shipping.size(); ++i)
        forwards.insert(forwards.indexOf(QLatin1String("ShipMenu")) + 1 + i, shipping.at(i));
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

// The "(edit)" link of another address opens the ship-to dialog with Space,
// Return or Enter, as a click does; other keys leave it.
TEST_F(MainKeyboard, SpaceAndEnterOnTheShipToLinkOpenTheShipToDialog)
{
    Main *window = windowWithAPricedImage();
    ASSERT_FALSE(HasFailure());
    auto *panel = static_cast<MainContainer *>(window->MainContainer1());
    panel->ShipMenu()->setCurrentIndex(panel->ShipMenu()->findText(QStringLiteral("Ship by mail")));
    panel->AddressMenu()->setCurrentIndex(2);
    ASSERT_EQ(dropShipDialogs, 1) << "choosing another address asks for it";
    ASSERT_TRUE(panel->AddressEdit()->isVisible());
    for (int i = 0; i < 60 && QApplication::focusWidget() != panel->AddressEdit(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel->AddressEdit());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int opens;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, 1}, {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, 1}, {Qt::Key_A, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        const int before = dropShipDialogs;
        press(c.key, c.modifiers);
        EXPECT_EQ(dropShipDialogs - before, c.opens);
        EXPECT_EQ(QApplication::focusWidget(), panel->AddressEdit());
    }
}

// Every push button of the panel frames its caption when the keyboard
// brings the focus to it, the same frame whatever the button: the pixels
// that the focus changes are the same on each of the four buttons of one
// size.
TEST_F(MainKeyboard, EveryButtonShowsTheKeyboardFocusWithTheSameFrame)
{
    Main *window = windowWithAPricedImage();
    ASSERT_FALSE(HasFailure());
    auto *panel = static_cast<MainContainer *>(window->MainContainer1());
    QAbstractButton *buttons[] = {panel->SpecialInstructionsButton(), panel->clearbutton(), panel->AcceptButton(0),
                                  panel->AcceptButton(1)};
    // Where a button's picture with the focus differs from the one without.
    const auto focusSign = [&](QAbstractButton *button) {
        for (int i = 0; i < 60 && QApplication::focusWidget() != button; ++i)
            press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), button) << "Tab never reached " << button->text().toStdString();
        const QImage focused = button->grab().toImage();
        press(Qt::Key_Tab);
        const QImage plain = button->grab().toImage();
        QImage sign(focused.size(), QImage::Format_Mono);
        sign.fill(0);
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x)
                sign.setPixel(x, y, focused.pixel(x, y) != plain.pixel(x, y) ? 1 : 0);
        }
        return sign;
    };
    for (QAbstractButton *button : buttons) {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        ASSERT_EQ(button->size(), buttons[0]->size()) << button->text().toStdString();
    }
    const QImage frame = focusSign(panel->clearbutton());
    for (QAbstractButton *button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(focusSign(button), frame);
    }
}
