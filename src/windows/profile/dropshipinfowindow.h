// The ship-to dialog (DropShipInfoWindow): the delivery address of the
// current order when it goes to another party. It leaves the address in
// GlobalMethods::dropShipAddress (windows/profile/dropshipaddress.h gives
// the text's form), which the run sheet and saved orders carry, and offers
// to keep it for every further order of this run
// (GlobalMethods::SaveDropShipAddress, never stored).
//
// The order-entry panel opens a new dialog each time its destination menu
// comes to the row for another party's address, or its edit link is
// clicked (ShowDropShipWindow); the panel goes on at once. The dialog is
// modal to the main window.
//
//   OK      every empty field is marked and the dialog stays open, the
//           address as it was; with all seven filled the address is built
//           from them and the dialog closes
//   Clear   no ship-to address; closes
//   Cancel  closes; the address stays as it was (so does the close box)
// Return presses OK, the default button; Escape presses no button: the
// dialog has no cancel button, and what was typed stays.
// However it closes, without an address the panel's destination menu goes
// back to row 1 (delivery without another party's address).
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "windows/profile/controlset.h"

#include <QDialog>

class ErrorProvider;
class QCheckBox;
class QPushButton;

class DropShipInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit DropShipInfoWindow(QWidget *parent = nullptr);

    // A new dialog over the main window, shown; returns at once.
    static DropShipInfoWindow *ShowNew();

    static constexpr int kWidth = 378;
    static constexpr int kHeight = 340;
    static constexpr int kFields = 7;

    // ---- controls, by name --------------------------------------------------------
    QLineEdit *DropShipField(int index) const { return m_fields[index]; }
    QLabel *FieldLabel(int index) const { return m_captions[index]; }
    QLabel *StaticText8() const { return m_intro; }
    QPushButton *PushButton1() const { return m_ok; }
    QCheckBox *FlushAddressCheckBox() const { return m_keep; }
    ErrorProvider *ErrorProvider1() const { return m_errors; }
    QPushButton *PushButton4() const { return m_cancel; }
    QPushButton *PushButton2() const { return m_clear; }

    // The last index of the address fields (6 once the dialog is open).
    qint64 arrayBound = -1;

    // ---- handlers -------------------------------------------------------------------
    void PushButton1_Action();
    void FlushAddressCheckBox_Action();
    void FlushAddressCheckBox_Open();
    void PushButton4_Action();
    void PushButton2_Action();

    K_TEXT(DropShipInfoWindow, InfoMissing, "This is a required field for the chosen shipping method.")

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Layout();
    void _CreateControls0();
    void Event_Open();
    void Event_Close();

    // The sets: DropShipField 0 to 6 (first name, last name, company,
    // address, city, state, ZIP) and FieldLabel 0 to 6, caption i above
    // field i and the label of its line in the address text.
    TextFieldMember *m_fields[kFields] = {};
    LabelMember *m_captions[kFields] = {};
    QLabel *m_intro = nullptr;
    QPushButton *m_ok = nullptr;
    QCheckBox *m_keep = nullptr;
    ErrorProvider *m_errors = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_clear = nullptr;
    bool m_closed = false;
};

// For the order-entry panel's hook (OrderEntryHooks::showDropShipWindow):
// a new ship-to dialog, shown.
void ShowDropShipWindow();
