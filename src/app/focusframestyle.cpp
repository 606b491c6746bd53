#include "app/focusframestyle.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

void FocusFrameStyle::install()
{
    if (!qobject_cast<FocusFrameStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusFrameStyle);
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const QStyle::State focused = State_HasFocus | State_KeyboardFocusChange;
    if (element != CE_PushButton || !button || (button->state & focused) != focused)
        return;
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(*button);
    focus.rect = subElementRect(SE_PushButtonFocusRect, button, widget);
    focus.backgroundColor = button->palette.color(QPalette::Button);
    drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
}
