// The payment window (CreditCardWindow): card or cash on delivery (COD), for
// a card its type, number, expiry and code, and whether the choice is kept
// for later runs ("Remember for Future Sessions.").
//
// There is at most one; the order-entry panel's Payment button opens it with
// ShowPaymentWindow(), which brings an open one to the front. It is modal to
// the main window and does not wait: ShowPaymentWindow returns at once.
//
// The remember box is written back at every change ("SavePayInfoToProfile",
// and the preferences file at once where it exists). Everything else the
// window works on its controls only: nothing reaches the payment record
// (app/core/paymentchoice.h) before OK, which first checks the card and
// stores only a valid one (or COD). Cancel, Escape and the close box drop
// what was typed or chosen in the card fields; no close is refused but
// while a choice kept for future sessions is written (the window waits for
// the file, its controls off), and none while the program quits. After every close the order-entry
// panel re-evaluates the order (MainContainer::CheckForLegalOrder), which
// also refreshes its Payment button and saved-payment notice.
//
// A resumed order asks through this window too (UploadWindowHooks): for a
// kept card's code, and for the payment of an order whose form was never
// written, which counts only when closed with OK.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "app/core/paymentchoice.h"

#include <QDialog>
#include <QRadioButton>

#include <functional>

class QCheckBox;
class plistDict;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// An element of the Card/COD pair: 0 Card, 1 COD.
class TermsbuttonElement : public QRadioButton {
    Q_OBJECT
public:
    TermsbuttonElement(int index, QWidget *parent);
    int Index() const { return m_index; }

private:
    const int m_index;
};

class CreditCardWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the one payment window, creating it when none is open, and
    // returns it. The panel's Payment button calls this.
    static CreditCardWindow *ShowPaymentWindow();
    // The open payment window, or nullptr.
    static CreditCardWindow *existing();
    // Has the order-entry panel's Payment button open this window
    // (OrderEntryHooks::showPaymentWindow). Called once by the bootstrap.
    static void RegisterHooks();

    // The controls of the form, by name.
    TermsbuttonElement *Termsbutton(int index) const { return m_terms[index]; }
    QComboBox *CardTypePopup() const { return m_cardType; }
    QLineEdit *CardNumberField() const { return m_cardNumber; }
    QLineEdit *ExpirationField() const { return m_expiration; }
    QLabel *CardCaption() const { return m_cardCaption; }
    QLineEdit *VCodeField() const { return m_vcode; }
    QLabel *StaticText2() const { return m_expiresCaption; }
    QLabel *StaticText3() const { return m_vcodeCaption; }
    QPushButton *PushButton1() const { return m_ok; }
    QLabel *StaticText4() const { return m_note; }
    QPushButton *PushButton2() const { return m_cancel; }
    QCheckBox *CheckBox1() const { return m_remember; }

    // Card or COD chosen by the customer.
    void Termsbutton_Action(int index);
    // The card type row changed: the card fields are open only for a type.
    void CardTypePopup_Change();
    // Keeps a filled-in code masked.
    void VCodeField_LostFocus();
    // OK: checks the card, stores the choice, closes. With the box ticked
    // the choice is written to the preferences file first, the window
    // waiting; a file that cannot take it keeps the window open and the
    // stored choice as it was.
    void PushButton1_Action();
    // Cancel: closes, dropping what was changed.
    void PushButton2_Action();
    // The remember box shows the stored "SavePayInfoToProfile".
    void CheckBox1_Open();
    // The customer ticked or unticked it: "SavePayInfoToProfile" follows at
    // once, and so does the preferences file where it exists (a file that
    // cannot be written is told; the run keeps the box's state).
    void CheckBox1_Action();
    // Fills the controls from the stored payment choice.
    void Event_Open();
    // Asked before every close; true would keep the window open. The
    // window never refuses here (only a write under way holds it): what was not confirmed is dropped. Unless the
    // program quits, the panel re-evaluates the order.
    bool Event_CancelClose(bool appQuitting);

    // The card as the fields hold it now (no card type for row 0).
    PaymentChoice::Card cardInFields() const;

    K_TEXT(CreditCardWindow, kTitle, "Enter Credit/Debit Card")
    K_TEXT(CreditCardWindow, kRemember, "Remember for Future Sessions.")
    K_TEXT(CreditCardWindow, kCardNumber, "Card Number")
    K_TEXT(CreditCardWindow, kExpires, "Expires")
    K_TEXT(CreditCardWindow, kVcode, "3-Digit Code")
    K_TEXT(CreditCardWindow, kCardButton, "Card")
    K_TEXT(CreditCardWindow, kCODButton, "COD")
    K_TEXT(CreditCardWindow, kPaymentInfoError, "Please complete the card information, or indicate COD.")
    // What OK found wrong, after kPaymentInfoError
    K_TEXT(CreditCardWindow, kNoCardType, "Choose the card type.")
    K_TEXT(CreditCardWindow, kBadCardNumber, "The card number is not valid.")
    K_TEXT(CreditCardWindow, kBadExpiry, "Give the expiry date as MM/YY; the card must not have expired.")
    // %1 the number of digits, %2 the card type
    K_TEXT(CreditCardWindow, kBadVcode, "The card code has %1 digits for %2.")
    // The preferences file could not take the choice; %1 the reason, which
    // names the file
    K_TEXT(CreditCardWindow, kChoiceNotKept,
           "Your payment choice could not be kept for future sessions: %1  Untick \"Remember for Future Sessions.\" to use it for this order only.")
    // In place of the note while a kept choice is written.
    K_TEXT(CreditCardWindow, kKeepingChoice, "Keeping your payment choice for future sessions...")
    K_TEXT(CreditCardWindow, kChoiceNotForgotten,
           "Your stored payment choice could not be taken out of the preferences file: %1")

signals:
    // OK stored the choice (COD or a valid card, its code in memory); the
    // window closes next. Cancel, Escape and the close box never emit it.
    void choiceConfirmed();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CreditCardWindow(QWidget *parent);
    void _CreateControls0();
    // Enables the popup for Card, and the card fields for Card with a type.
    void UpdateCardControls();
    void ReportCardProblem(PaymentChoice::CardProblem problem);
    // Writes the preferences file, on the preferences writer, as the run's
    // preferences with change applied (to a copy), where the file exists;
    // then done(written), with the customer told failure (its %1 the
    // reason) when the file could not be written. With a context, only
    // while it exists.
    static void writePreferencesFile(QObject *context, const std::function<void(plistDict *)> &change,
                                     const QString &failure, const std::function<void(bool)> &done);
    // OK's end: the choice stored in the run, told, the window closed.
    void confirmChoice(const std::function<void(plistDict *)> &store);
    // The choice is written: no input, and no close, until it is on disk.
    void setSaving(bool saving);
    // The run's card code back to code after a choice that was not stored.
    static void restoreCardCode(const QString &code);

    TermsbuttonElement *m_terms[2];
    QComboBox *m_cardType;
    QLineEdit *m_cardNumber;
    QLineEdit *m_expiration;
    QLabel *m_cardCaption;
    QLineEdit *m_vcode;
    QLabel *m_expiresCaption;
    QLabel *m_vcodeCaption;
    QPushButton *m_ok;
    QLabel *m_note;
    QPushButton *m_cancel;
    QCheckBox *m_remember;
    bool m_saving = false;
};
