// Text that keeps to the size its control was laid out with: the platform's
// font may be wider than the one the layout was made for, or a translation
// longer. A caption or text that does not fit takes a smaller size, down to
// kSmallestPoints, rather than being cut.
#pragma once

#include <QtGlobal>

class QWidget;

namespace FitText {

inline constexpr qreal kSmallestPoints = 7;

// Sets the control's font to designPoints, then smaller while its text does
// not fit: a button's or check box's caption its width, a word-wrapping
// label's text its width and height. Call again after the text changes.
void Fit(QWidget *control, qreal designPoints);

} // namespace FitText
