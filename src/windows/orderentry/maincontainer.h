// The order-entry panel (MainContainer): the panel of the main window
// (Main::MainContainer1, at 273,226, 661 x 394) with which the customer
// turns the listed images into an order that can be sent.
//
// Controls (positions in the panel):
//   top strip        POCheck "Use PO/Job#" with POfield below it (shown while
//                    ticked; mirrored into AppState::PurchaseOrder),
//                    ShipMenu (row 0 "Delivery:", then the price list's
//                    "Delivery"), AddressMenu (row 0 "Destination:", then
//                    "Destination"; shown for delivery rows 2 and up) and the
//                    link AddressEdit (shown while destination row 2 is
//                    chosen; reopens the ship-to dialog)
//   left             PopUpContainer1, the service chooser (popupcontainer.h);
//                    the accept buttons AcceptButton(0) "Order for This
//                    Image" and AcceptButton(1) "Order for All Images",
//                    SpecialInstructionsButton and clearbutton; the check box
//                    AutoQuitButton with its note StaticText3; the upload-mode
//                    radio buttons QueueButton(0) "in line" and (1) "at once"
//                    (the preference "AllowSimultaneous")
//   right            StaticText2 (the total is an estimate), PriceSummary
//                    (one row per summary line, then the total), ThumbsUp
//                    (whether the order can be sent), PayButton, UploadButton
//                    and the payment notice SavedPayment
//
// The decisions are OrderEntryModel's (orderentrymodel.h): the verdict of
// the ready-to-send check, the Payment button, the notice and the summary
// rows; whether payment is settled and whether a payment choice is stored
// are the payment record's (PaymentChoice, app/core/paymentchoice.h). The
// panel reads the main window that holds it (Main::existing(), when its
// MainContainer1() is this panel); a panel held by no main window commits
// nothing and sees no images.
//
// Other windows reach the panel by casting Main::MainContainer1() to
// MainContainer: the payment window calls CheckForLegalOrder() as it closes
// (after its OK too); the greeting-card window calls Commit(0), and after a
// withdrawal PrintOrderSummary() and CheckForLegalOrder(); the
// special-instructions window CheckForLegalOrder() and PrintOrderSummary();
// the ship-to dialog sets AddressMenu() back to row 1. CheckForLegalOrder()
// also brings the Payment button and the payment notice up to date with the
// profile and the payment choice, so the profile window's save calls it too.
//
// GUI thread only.
#pragma once

#include "app/orderentrycontrols.h"
#include "windows/main/maincontainerkind.h"
#include "windows/orderentry/orderentrymodel.h"
#include "windows/orderentry/summarylist.h"

#include <QCheckBox>
#include <QWidget>

class Main;
class PopUpContainer;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPainter;
class QRadioButton;
class QuantityButtonClass;
class URLClickableTextClass;

class MainContainer : public QWidget, public MainContainerKind, public MainContainerTexts {
    Q_OBJECT
public:
    explicit MainContainer(QWidget *parent = nullptr);
    ~MainContainer() override;

    // Sets the hooks through which the main window makes this panel
    // (MainHooks::newMainContainer) and asks the added-images question
    // (MainHooks::askGlobalOrderAddition: GlobalOrderAdditionChecker).
    // Called once by the bootstrap (and by tests).
    static void RegisterHooks();

    // ---- controls, in creation order -----------------------------------------
    QLabel *ThumbsUp() const { return m_thumbsUp; }
    AcceptButtonClass *UploadButton() override;
    QLabel *StaticText2() const { return m_staticText2; }
    QCheckBox *AutoQuitButton() override;
    QLabel *StaticText3() const { return m_staticText3; }
    QAbstractButton *SpecialInstructionsButton() override;
    AcceptButtonClass *clearbutton() override { return m_clearbutton; }
    // 0: "Order for This Image", 1: "Order for All Images"; nullptr otherwise.
    AcceptButtonClass *AcceptButton(int index) override;
    AcceptButtonClass *PayButton() const { return m_payButton; }
    QLabel *SavedPayment() const { return m_savedPayment; }
    PopUpContainer *PopUpContainer1() const { return m_popUpContainer1; }
    QCheckBox *POCheck() override;
    QLineEdit *POfield() override;
    QComboBox *ShipMenu() override { return m_shipMenu; }
    QComboBox *AddressMenu() override { return m_addressMenu; }
    URLClickableTextClass *AddressEdit() const { return m_addressEdit; }
    // 0: "Orders upload in line", 1: "Orders upload at once"; nullptr otherwise.
    QRadioButton *QueueButton(int index) const;
    SummaryList *PriceSummary() const { return m_priceSummary; }

    // ---- MainContainerKind ---------------------------------------------------------
    QWidget *widget() override { return this; }
    // The ready-to-send check: the status line and the Upload button, which
    // is on only for a ready order; also the Payment button and notice.
    void CheckForLegalOrder() override;
    // Refills PriceSummary from CalculateOrder::SummaryLines().
    void PrintOrderSummary() override;
    void HoldOrderEntry(bool held) override;
    QLineEdit *QuantityField() override;

    // ---- the panel's methods ---------------------------------------------------------
    // Enters the chooser's choice as an order record: mode 1 for all images
    // (AppState::GlobalOrder), any other mode for the image selected in the
    // main window (its OrderForThisFile). Refused, with a notification and
    // nothing changed, when no image is selected, the quantity is not a
    // whole number above zero or a greeting card has too few pieces. Then
    // the chooser is reset, the accept buttons go off and the clear button
    // on, and the row marks, the order text, the ready-to-send check, the
    // special-instructions window and the summary follow. Returns the record
    // stored ("---" line included), empty when nothing was stored.
    QString Commit(qint64 mode);
    // The Payment button: on unless the profile holds an account number.
    void UpdatePayButton();
    // The payment notice (OrderEntryModel::PayCaptionFor).
    void UpdatePayCaption();
    // Nothing to prepare: the hand-off (GlobalMethods::DoUpload) makes the
    // upload window.
    void prepareUploadWindow();
    // Marks the main window's row (bold, drawn red) exactly when its image
    // has no order of its own and there is no order for all images.
    void MarkRow(qint64 row) const;
    // The panel of the running main window, when it is this class.
    static MainContainer *Current();

    // ---- handlers ------------------------------------------------------------------------
    void UploadButton_Action();
    void SpecialInstructionsButton_Action();
    // Removes everything ordered for the selected image; the order for all
    // images becomes every other image's own. Nothing without a selection.
    void clearbutton_Action();
    void AcceptButton_Action(int index);
    void PayButton_Action();
    void POCheck_Action(bool checked);
    void POfield_TextChange();
    void ShipMenu_Change();
    void AddressMenu_Change();
    void AddressEdit_MouseDown();
    void QueueButton_Action(int index);
    // The controls' Open handlers, run once by Event_Open in creation
    // order: the Payment button and notice follow the profile, the PO
    // field takes the order's number, the delivery popups their rows from
    // the price list, and the queue button of the stored choice is checked.
    void PayButton_Open();
    void SavedPayment_Open();
    void POCheck_Open();
    void POfield_Open();
    void ShipMenu_Open();
    void AddressMenu_Open();
    void QueueButton_Open(int index);
    // The summary's columns 1 and 2 line their amounts up on the decimal
    // point, 14 pixels left of the cell's right margin.
    void PriceSummary_Open();
    // Draws the text of a column-0 cell itself, as two lines from the
    // cell's top left (quantity and service, then the item), and answers
    // true; any other column is left to the list (false).
    bool PriceSummary_CellTextPaint(QPainter &painter, qint64 row, qint64 column, const QRect &cell);

private:
    // The main window when it holds this panel.
    Main *holder() const;
    void setAcceptButtons(bool complete);
    void showStatus(OrderEntryModel::Verdict verdict, const QString &uploadStep);
    // The form, made once by the constructor: _LinkCC (nothing to link),
    // Layout (the panel's name and size), CreateControls (_CreateControls0:
    // the controls in creation order and the keyboard order); then
    // Event_Open, the fit of the texts, and the handlers bound.
    void _LinkCC();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void bindHandlers();
    // The controls' opening, run once when the panel is made.
    void Event_Open();

    QLabel *m_thumbsUp;
    AcceptButtonClass *m_uploadButton;
    QLabel *m_staticText2;
    QCheckBox *m_autoQuitButton;
    QLabel *m_staticText3;
    QPushButton *m_specialInstructionsButton;
    AcceptButtonClass *m_clearbutton;
    AcceptButtonClass *m_acceptButton[2];
    AcceptButtonClass *m_payButton;
    QLabel *m_savedPayment;
    PopUpContainer *m_popUpContainer1;
    QCheckBox *m_poCheck;
    QLineEdit *m_poField;
    QComboBox *m_shipMenu;
    QComboBox *m_addressMenu;
    URLClickableTextClass *m_addressEdit;
    QRadioButton *m_queueButton[2];
    QButtonGroup *m_queueGroup;
    SummaryList *m_priceSummary;
    // The main window holds the order entry while it fills its list.
    bool m_held = false;
};
