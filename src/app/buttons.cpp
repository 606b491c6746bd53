/*
 * Widgets that finish their own layout or drawing: the button corrects its designed place through
 * Form when first shown, and the canvases paint a Picture that they point to but do not own.
 */
#include "app/buttons.h"

#include "app/form.h"
#include "app/pictures.h"

#include <QMouseEvent>
#include <QPainter>

LinuxAwareButton::LinuxAwareButton(QWidget *parent) : QPushButton(parent) {}
LinuxAwareButton::LinuxAwareButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void LinuxAwareButton::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    Form::place(this, Form::designedPlace(this).adjusted(0, 0, 0, 5));
}

void LinuxAwareButton::showEvent(QShowEvent *event)
{
    // Resized before the base class handles the show.
    Event_Open();
    QPushButton::showEvent(event);
}

BackdropCanvas::BackdropCanvas(QWidget *parent) : QWidget(parent) {}

void BackdropCanvas::setBackdrop(const Pictures::Picture *picture)
{
    // Only the pointer is stored, so the picture must stay alive while it is set here.
    m_backdrop = picture;
    update();
}

void BackdropCanvas::paintEvent(QPaintEvent *)
{
    if (!m_backdrop || m_backdrop->isNull())
        return;
    QPainter painter(this);
    // The pixel ratio is read at each paint, so a changed ratio takes effect with the next one.
    painter.drawImage(QPoint(0, 0), m_backdrop->image(devicePixelRatioF()));
}

void BackdropCanvas::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(event->position().toPoint());
    // Accepting the press keeps it from travelling on to the parent widget.
    event->accept();
}

RotateArrowCanvas::RotateArrowCanvas(int index, QWidget *parent) : BackdropCanvas(parent), m_index(index)
{
    if (index == 0)
        setBackdrop(Pictures::Clockwise());
    else if (index == 1)
        setBackdrop(Pictures::CounterClockwise());
}
