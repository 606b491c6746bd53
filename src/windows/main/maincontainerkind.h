// The order-entry panel as the main window sees it.
//
// The panel (MainContainer, in windows/orderentry) sits above this library,
// so the main window reaches it through this interface. The order-entry
// subsystem sets MainHooks::newMainContainer at start-up to create its
// panel (MainContainer::RegisterHooks). The main window places the panel's
// widget at (273, 226), 661 x 394, and never deletes the object itself: the
// widget is a child of the window and goes with it.
//
// Code above the main window that needs more of the panel casts
// Main::MainContainer1() to its own class.
//
// GUI thread only.
#pragma once

class AcceptButtonClass;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

class MainContainerKind {
public:
    virtual ~MainContainerKind() = default;

    // The panel itself.
    virtual QWidget *widget() = 0;

    // The ready-to-send check: the status line and the Upload button. While
    // the main window is busy (Main::busy()) it keeps the Upload button off
    // and says what the window is busy with: the Upload's step
    // (Main::UploadUnderWay), else the previews.
    virtual void CheckForLegalOrder() = 0;
    // The on-screen price summary, refilled from CalculateOrder::Summary().
    virtual void PrintOrderSummary() = 0;

    // Holds the order entry while the main window fills its list, from the
    // arming of a listing until its thumbnail pass has ended: held, the
    // quantity field and both Accept buttons are off, so that no order is
    // entered for lines still joining; released, the quantity field is on
    // again and the Accept buttons follow the panel's own rules.
    virtual void HoldOrderEntry(bool held) = 0;

    // The service chooser's quantity field (PopUpContainer1.QuantityField).
    virtual QLineEdit *QuantityField() = 0;
    // The check box "Quit when uploads are finished."
    virtual QAbstractButton *AutoQuitButton() = 0;
    // Opens the special-instructions window for the selected image.
    virtual QAbstractButton *SpecialInstructionsButton() = 0;
    // Removes the orders of the selected image.
    virtual AcceptButtonClass *clearbutton() = 0;
    // 0: "Order for This Image", 1: "Order for All Images".
    virtual QAbstractButton *AcceptButton(int index) = 0;
    // Starts the upload (arms Main::UploadInitiator()).
    virtual QAbstractButton *UploadButton() = 0;

    // The "Use PO/Job#" check box and the PO/job number field, whose text
    // the panel mirrors into AppState::PurchaseOrder; the field shows only
    // while the box is ticked.
    virtual QAbstractButton *POCheck() = 0;
    virtual QLineEdit *POfield() = 0;
    // The delivery menu (row 0: none chosen) and the destination menu.
    // Their change handlers record the rows (GlobalMethods::
    // OrderFormShipIndex, OrderFormAddressIndex); a delivery change puts
    // the destination back to row 1, and both empty the ship-to address
    // (GlobalMethods::dropShipAddress) unless Main::Importing is true.
    virtual QComboBox *ShipMenu() = 0;
    virtual QComboBox *AddressMenu() = 0;
};
