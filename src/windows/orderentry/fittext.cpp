/*
 * Lowers a control's font in half-point steps until its text fits the control's present size, so
 * the geometry must be set first. Each call starts again from the design size, which lets a
 * shorter text grow back.
 */
#include "windows/orderentry/fittext.h"

#include <QAbstractButton>
#include <QLabel>

namespace FitText {

namespace {

bool fits(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height();
        return label->sizeHint().width() <= label->width();
    }
    return control->sizeHint().width() <= control->width();
}

} // namespace

void Fit(QWidget *control, qreal designPoints)
{
    QFont font = control->font();
    font.setPointSizeF(designPoints);
    control->setFont(font);
    while (!fits(control) && font.pointSizeF() > kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        control->setFont(font);
    }
}

} // namespace FitText
