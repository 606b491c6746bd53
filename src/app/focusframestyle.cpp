/*
 * Adds the focus cues at paint time, around the style it proxies: drawControl paints a frame over
 * a push button already drawn, while drawPrimitive changes which element the proxied style is
 * asked for.
 */
#include "app/focusframestyle.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

void FocusFrameStyle::install()
{
    // Checks the style in force, so a repeated call doesn't replace it; QApplication owns the new
    // one.
    if (!qobject_cast<FocusFrameStyle *>(QApplication::style()))
        QApplication::setStyle(new FocusFrameStyle);
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const QStyle::State focused = State_HasFocus | State_KeyboardFocusChange;
    // Compared with the whole mask: State_HasFocus alone is not enough.
    if (element != CE_PushButton || !button || (button->state & focused) != focused)
        return;
    QStyleOptionFocusRect focus;
    // Copies the base part only; its rect, the whole button's, is narrowed next.
    focus.QStyleOption::operator=(*button);
    focus.rect = subElementRect(SE_PushButtonFocusRect, button, widget);
    focus.backgroundColor = button->palette.color(QPalette::Button);
    drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const bool textArea = qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget);
    // Changes the local argument only, so the option goes on untouched.
    if (element == PE_Frame && textArea && (option->state & State_HasFocus))
        element = PE_FrameLineEdit;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
