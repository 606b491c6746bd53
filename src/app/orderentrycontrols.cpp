/*
 * Order entry controls that finish their own setup the first time they are shown: showEvent runs
 * Event_Open before the base class handles the event, and m_opened makes later showings skip it.
 */
#include "app/orderentrycontrols.h"

#include "app/form.h"
#include "app/formfont.h"

#include <QRegularExpressionValidator>

AcceptButtonClass::AcceptButtonClass(QWidget *parent) : QPushButton(parent) {}
AcceptButtonClass::AcceptButtonClass(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void AcceptButtonClass::SetMyState(bool on) { setEnabled(on); }

QuantityButtonClass::QuantityButtonClass(QWidget *parent) : QLineEdit(parent) {}

void QuantityButtonClass::SetMyState(bool on) { setEnabled(on); }

void QuantityButtonClass::Event_Open()
{
    if (m_opened)
        return;
    // A show event comes at every showing; without the flag each would create another validator,
    // kept until the field is destroyed.
    m_opened = true;
    // Up to four digits; empty is allowed.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    setMaxLength(4);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void QuantityButtonClass::showEvent(QShowEvent *event)
{
    Event_Open();
    QLineEdit::showEvent(event);
}

OrderingPopupClass::OrderingPopupClass(QWidget *parent) : QComboBox(parent) {}

void OrderingPopupClass::growOnOpen(QComboBox *popup)
{
    popup->setFont(FormFont::system(10));
    // Four pixels are added above and below, so the middle stays put: 20 high at y 100 becomes 28
    // high at y 96.
    Form::place(popup, Form::designedPlace(popup).adjusted(0, -4, 0, 4));
}

void OrderingPopupClass::Event_Open()
{
    if (m_opened)
        return;
    m_opened = true;
    growOnOpen(this);
}

void OrderingPopupClass::showEvent(QShowEvent *event)
{
    Event_Open();
    QComboBox::showEvent(event);
}
