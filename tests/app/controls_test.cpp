// The small controls: order-entry controls, buttons, the rotate arrows.
#include "app/buttons.h"
#include "app/orderentrycontrols.h"
#include "app/pictures.h"

#include "app/core/programinfo.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

// The validator and the right alignment come with showing the field, not with constructing it: the
// left alignment set beforehand is replaced once the window is up.
TEST(OrderEntryControls, QuantityFieldTakesAtMostFourDigitsOnceShown)
{
    QWidget window;
    auto *field = new QuantityButtonClass(&window);
    field->setAlignment(Qt::AlignLeft);
    EXPECT_EQ(field->validator(), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_NE(field->validator(), nullptr);
    EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    field->setFocus();
    // Keys are judged one at a time: the x is refused and the digits around it stay, which gives
    // 1234. The fifth digit then changes nothing.
    QTest::keyClicks(field, "12x34");
    EXPECT_EQ(field->text(), "1234");
    QTest::keyClicks(field, "5");
    EXPECT_EQ(field->text(), "1234");
    field->clear();
    QTest::keyClicks(field, "9999");
    EXPECT_EQ(field->text(), "9999");
    field->clear();
    // The minus sign, the blank and the letter are all refused, so no negative quantity can be
    // typed.
    QTest::keyClicks(field, "-1 a");
    EXPECT_EQ(field->text(), "1");
}

TEST(OrderEntryControls, PopupMovesUpAndGrowsOnceWhenShown)
{
    QWidget window;
    window.resize(400, 200);
    auto *popup = new OrderingPopupClass(&window);
    popup->setGeometry(10, 83, 148, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The top moves from 83 to 79 and the height grows from 20 to 28, so the vertical centre stays
    // at 93; left edge and width are kept.
    EXPECT_EQ(popup->geometry(), QRect(10, 79, 148, 28));
    EXPECT_EQ(popup->font().pixelSize(), 10);
    // Were the adjustment made at each showing, the second one would give a top of 75 and a height
    // of 36.
    window.hide();
    window.show();
    EXPECT_EQ(popup->geometry(), QRect(10, 79, 148, 28));
}

TEST(OrderEntryControls, SetMyStateDoesWhatEnablingDoes)
{
    AcceptButtonClass button("Order for This Image");
    QuantityButtonClass field;
    button.setVisible(false);
    for (UserControlInterface *control : std::initializer_list<UserControlInterface *>{&button, &field}) {
        // UserControlInterface is reached next to the widget base, so a cross cast is needed to
        // ask for the enabled state.
        auto *widget = dynamic_cast<QWidget *>(control);
        control->SetMyState(false);
        EXPECT_FALSE(widget->isEnabled());
        control->SetMyState(false);
        EXPECT_FALSE(widget->isEnabled());
        control->SetMyState(true);
        EXPECT_TRUE(widget->isEnabled());
    }
    // Enabling must leave the caption alone and must not bring a hidden button into view.
    EXPECT_EQ(button.text(), "Order for This Image");
    EXPECT_TRUE(button.isHidden());
}

namespace {
// An element of a window's button array: behaves as its base.
class RetrieveButton : public LinuxAwareButton {
public:
    using LinuxAwareButton::LinuxAwareButton;
};
} // namespace

// The subclass is tested beside its base so that the growth is known to be inherited: 20 becomes
// 25 in both, with the top edge unmoved.
TEST(Buttons, LinuxAwareButtonGrowsFivePixelsDownwardsOnce)
{
    QWidget window;
    auto *ok = new LinuxAwareButton("OK", &window);
    ok->setGeometry(67, 73, 80, 20);
    auto *resume = new RetrieveButton("Resume Upload", &window);
    resume->setGeometry(10, 100, 120, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(ok->geometry(), QRect(67, 73, 80, 25));
    EXPECT_EQ(resume->geometry(), QRect(10, 100, 120, 25));
    window.hide();
    window.show();
    EXPECT_EQ(ok->height(), 25);
}

TEST(Buttons, RotateArrowsShowThePictureOfTheirIndex)
{
    ProgramInfo::setResourcesFolder(testsupport::sourceDir() + "/resources");
    RotateArrowCanvas clockwise(0), counterClockwise(1), other(2);
    // Stops the test here, since the picture is dereferenced further down.
    ASSERT_NE(Pictures::Clockwise(), nullptr);
    EXPECT_EQ(clockwise.backdrop(), Pictures::Clockwise());
    EXPECT_EQ(counterClockwise.backdrop(), Pictures::CounterClockwise());
    EXPECT_EQ(other.backdrop(), nullptr);
    EXPECT_EQ(clockwise.Index(), 0);

    // The arrow is drawn at the canvas's top-left corner: an opaque pixel
    // of the picture shows as it is.
    clockwise.resize(30, 30);
    const QImage drawn = clockwise.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = Pictures::Clockwise()->image(1.0).convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    // Only fully opaque pixels are compared, because the others blend with the canvas's background
    // and have no fixed colour.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (expected.pixelColor(x, y).alpha() == 255) {
                ++opaque;
                EXPECT_EQ(drawn.pixelColor(x, y), expected.pixelColor(x, y)) << x << "," << y;
            }
    // Without this count a blank picture would pass, as the loop would have compared nothing.
    EXPECT_GT(opaque, 50);
}
