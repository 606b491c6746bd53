// Building the program's forms: every control sits where its form places
// it, named so that tests and the hooks find it.
//
// The places are the design: arrangement, order and alignment. The design
// was drawn for another desktop's font, so a text may need more room here
// than its control was given. One rule for every form, fit(): a control
// whose text does not fit grows to the room the text needs (a caption or
// popup wider, a wrapping label or a small field taller), the controls to
// its right (below) that share its row (column) move by as much, and the
// form grows to hold them, up to its window. No text is cut or made smaller.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

class QWidget;

namespace Form {

// Names the control and puts it at its place in its parent.
void place(QWidget *control, const char *name, int left, int top, int width, int height);

// Gives every text of the form (a window or a container of controls) the
// room it needs, now and whenever a text, a font or an item changes later,
// also in the containers inside it. A control the window's code moves
// itself keeps the new place as its design. Call once the form is built.
void fit(QWidget *form);

// Every text the control can ever show besides what it shows now: a popup's
// items across the whole price list, a field's longest value, each message
// a status line can give. The control's room is decided from all of them
// (the widest; a wrapping label's tallest), so it does not grow or push
// anything when one of them shows, nor when it is shown or hidden.
void holdTexts(QWidget *control, const QStringList &texts);

// The control's place in its form's design: where the form put it before a
// fit moved or grew it (its place now when no fit did).
QRect designedPlace(const QWidget *control);

// The size the control's text takes, given its designed size: the size its
// place must have at least (0 x 0 for a control without a text of its own).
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

// Arranges the controls of one container designed at that size: each grows
// to its content, pushing the controls that stand wholly to its right in
// its row, or wholly below it in its column, by as much. Answers the size
// the container then needs (never less than its design): it holds every
// control the design puts inside it, and of a control whose design reaches
// past its edge at least the text (a box reaching past the edge, whole).
QSize arrange(QList<Placed> &controls, const QSize &designedSize);

} // namespace Form
