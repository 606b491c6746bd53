// Stand-ins for the windows of later subsystems that the service chooser
// and the order-entry panel open (orderentryhooks.h), until their
// subsystems set the hooks. Each does the least its caller needs.
#pragma once

#include "app/core/localized.h"
#include "order/ordersummary.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace OrderEntryStandins {

// Stands in for the payment window (CreditCardWindow, subsystem 15): cash
// on delivery and "Remember for Future Sessions."; OK stores them and
// updates the panel.
class PaymentStandin : public QWidget {
    Q_OBJECT
public:
    PaymentStandin();
    QCheckBox *COD() const { return m_cod; }
    QCheckBox *Remember() const { return m_remember; }
    void OK_Action();

    K_TEXT(CreditCardWindow, kTitle, "Payment")
    K_TEXT(CreditCardWindow, kCOD, "Cash on delivery")
    K_TEXT(CreditCardWindow, kRemember, "Remember for Future Sessions.")

private:
    QCheckBox *m_cod;
    QCheckBox *m_remember;
};

// Stands in for the ship-to dialog (DropShipInfoWindow, subsystem 17): the
// address as "caption:  value" lines, and "Save address for all orders
// this session."; closed with no address, the destination goes back to
// row 1.
class DropShipStandin : public QWidget {
    Q_OBJECT
public:
    DropShipStandin();
    QPlainTextEdit *AddressText() const { return m_address; }
    QCheckBox *SaveForSession() const { return m_save; }
    void OK_Action();

    K_TEXT(DropShipInfoWindow, kTitle, "Ship To")
    K_TEXT(DropShipInfoWindow, kSaveAddress, "Save address for all orders this session.")

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPlainTextEdit *m_address;
    QCheckBox *m_save;
};

// The hooks' defaults.
void showPaymentWindow();
void showDropShipWindow();

} // namespace OrderEntryStandins
