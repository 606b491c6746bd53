// Building the program's forms: every control sits where its form places
// it, named so that tests and the hooks find it.
//
// The places are the design: arrangement, order and alignment. The design
// was drawn for another desktop's font, so a text may need more room here
// than its control was given. One rule for every form, fit(): a control
// whose text does not fit grows to the room the text needs (a caption or
// popup wider, a wrapping label or a small field taller), the controls to
// its right (below) that share its row (column) move as far as they must to
// keep clear of it, and the window takes the size its form then needs. No
// text is cut or made smaller.
//
// A fit is a function of the design and of the texts alone: the same
// design and texts give the same places and the same window size, however
// often and in whatever order the window was fitted, shown or covered
// before. What the customer types takes no part (a field holds its longest
// value as a held text, below). A fit touches only its own window.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

class QMainWindow;
class QWidget;

namespace Form {

// Gives a main window, its menu bar built, its form: a central widget
// ("Content") of the designed size, the window as much taller as the bar.
void makeMainWindowForm(QMainWindow *window, const QSize &designed);

// Names the control and puts it at its place in its parent: its design from
// now on, also for a control placed anew after its window was fitted.
void place(QWidget *control, const char *name, int left, int top, int width, int height);
// Puts the control at a new place, its design from now on (a control that
// grows as it opens), and fits its window again when it was fitted before.
void place(QWidget *control, const QRect &place);

// Gives every text of the window that holds the form the room it needs
// (also in the containers inside it) and the window the size that takes.
// A window calls it once it is built, and again whenever what it shows
// changes in a way its held texts do not cover (a list loaded, a refusal
// shown or mended); from its first fit on, it is also fitted each time it
// shows. A container inside a window is fitted with its window:
// until the window's first fit, fit() on the container does nothing.
//
// A control's design is its place at its window's first fit, or the place
// Form::place last gave it; the form's designed size is its size then (for
// a main window, that of its central widget), or what setDesignedSize gave.
void fit(QWidget *form);

// The form's design is now of that size (a part of the window shown or
// hidden); the window is fitted to it when it has been fitted before.
void setDesignedSize(QWidget *form, const QSize &size);

// Every text the control can ever show besides what it shows now: a popup's
// items across the whole price list, a field's longest value, each message
// a status line can give. The control's room is decided from all of them
// (the widest; a wrapping label's tallest), so it does not grow or push
// anything when one of them shows, nor when it is shown or hidden. Taken
// at the window's next fit.
void holdTexts(QWidget *control, const QStringList &texts);

// The control (a list) gives way where its window would reach below its
// screen's available area, frame included: the form is shorter by as much,
// first by the room under its lowest controls (a control the design draws
// down to the form's bottom edge is shorter with it), then by the control
// itself, never below least pixels high, and what stands under it in its
// column comes up with it. Only on a screen that holds the window's width:
// a window wider than its screen stands at its top left corner.
void givesWay(QWidget *control, int least);

// The control's place in its form's design.
QRect designedPlace(const QWidget *control);

// The designed size of the form of the window (of a main window, of its
// central widget); an invalid size before its first fit.
QSize designedSize(const QWidget *window);

// The size the control's content takes, given its designed size: the size
// its place must have at least (0 x 0 for a control without a text of its
// own).
QSize contentSize(const QWidget *control, const QSize &designed);

// One control of an arrangement: its designed place, the size its text
// takes (0 x 0: the control has no text of its own), and (after arrange)
// where it goes.
struct Placed {
    QWidget *control = nullptr;
    QRect designed;
    QSize content;
    QRect placed;
};

// Arranges the controls of one container designed at that size: each takes
// at least its content's size; a control whose design puts another before
// it in its row (column) stands clear of that one, as far from it as the
// design has it or kSpacing, whichever is less; controls the design aligns
// at an edge stay aligned (those it gives one left and one right edge, one
// width: as wide as the widest of them). Answers the size the container then needs (never
// less than its design): it holds every control the design puts inside it,
// with the design's margins, and of a control whose design reaches past its
// edge at least the text (a box reaching past the edge, whole).
QSize arrange(QList<Placed> &controls, const QSize &designedSize);

// The least room kept between two neighbours that grew towards each other.
inline constexpr int kSpacing = 6;

} // namespace Form
