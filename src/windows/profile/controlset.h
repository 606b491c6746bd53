// A member of a control set: several controls of one class that a window
// keeps under one name and tells apart by their index (the profile window's
// "RequiredField" and "FieldLabel", the ship-to dialog's "DropShipField"
// and "FieldLabel"). The set's name is the control's objectName.
#pragma once

#include <QLabel>
#include <QLineEdit>

template <typename Control>
class ControlSetMember : public Control {
public:
    ControlSetMember(const char *setName, int index, QWidget *parent) : Control(parent), m_index(index)
    {
        this->setObjectName(QLatin1String(setName));
    }
    int Index() const { return m_index; }

private:
    const int m_index;
};

using TextFieldMember = ControlSetMember<QLineEdit>;
using LabelMember = ControlSetMember<QLabel>;
