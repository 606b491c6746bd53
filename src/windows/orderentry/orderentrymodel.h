// The decisions of the order-entry panel (MainContainer), free of widgets:
// whether the order may be sent and what the status line says, what the
// Payment button and the payment notice show, and the rows of the
// price summary with the estimated total. The panel gathers the inputs
// from the main window and the preferences, asks these, and shows what
// they answer.
#pragma once

#include "app/core/localized.h"
#include "order/calculateorder.h"

#include <QList>
#include <QString>

// The panel's texts (key "MainContainer.<name>").
struct MainContainerTexts {
    K_TEXT(MainContainer, kCreateOrder, "Step 1:  Create Order")
    K_TEXT(MainContainer, kSendOrder, "Step 2:  Send Order")
    K_TEXT(MainContainer, kOrderThisImage, "Order for This Image")
    K_TEXT(MainContainer, kOrderAllImages, "Order for All Images")
    K_TEXT(MainContainer, kClear, "Clear Orders for This Image")
    K_TEXT(MainContainer, kSpecialInstructions, "Details/Special Instructions")
    K_TEXT(MainContainer, kUploadQueueCaption, "When uploading multiple orders:")
    K_TEXT(MainContainer, kSimultaneous, "Orders upload at once")
    K_TEXT(MainContainer, kQueue, "Orders upload in line")
    K_TEXT(MainContainer, kAutoQuitDescriptor, "(Auto-quit will be cancelled if you start a new order.)")
    K_TEXT(MainContainer, kAutoQuit, "Quit when uploads are finished.")
    K_TEXT(MainContainer, kEstimateNotice,
           "Order total is estimated, and excludes shipping, applicable tax and items subject to quote.")
    K_TEXT(MainContainer, kUpload, "Upload")
    K_TEXT(MainContainer, kPayment, "Payment")
    K_TEXT(MainContainer, kPaymentProfileNotice, "Payment information is saved.  Edit if desired.")
    K_TEXT(MainContainer, kPleaseWaitWhilePreviewsRender, "Please wait while previews finish rendering...")
    K_TEXT(MainContainer, kReadyToSend, "Ready to send  your order.")
    K_TEXT(MainContainer, kMustEnterPayment, "Payment information must be entered.")
    K_TEXT(MainContainer, kMustEnterCardCode,
           "Your saved card needs its security code, which is never stored: enter it under Payment.")
    K_TEXT(MainContainer, kOrderIncomplete, "Not ready to upload.  Some files (in red) do not yet have orders.")
    K_TEXT(MainContainer, kNoFilesChosen, "Not ready to upload.  No files are chosen.")
    K_TEXT(MainContainer, kFileUnsendable, "Not ready to upload.  Files marked with a warning cannot be sent.")
    K_TEXT(MainContainer, kPONumber, "Use PO/Job#")
    K_TEXT(MainContainer, kPleaseSpecifyShipping, "Please Specify your delivery wishes.")
    K_TEXT(MainContainer, kEditAddress, "Third-party address entered (edit)")
    K_TEXT(MainContainer, kNoDeliveryChosen, "Delivery method not established")
    K_TEXT(MainContainer, kYouHaveAnAccount,
           "You have indicated that you have an account with us.  You may review in Edit:User Profile")
    K_TEXT(MainContainer, kDidYouForgetSomething1, "It looks like you have an order you haven\u2019t finished entering")
    // Not among the original texts: the prompt rows of the delivery popups,
    // the total row, the word for an amount that is quoted and the tooltips
    // of the order buttons.
    K_TEXT(MainContainer, kDelivery, "Delivery:")
    K_TEXT(MainContainer, kDestination, "Destination:")
    K_TEXT(MainContainer, kTotal, "Total:")
    K_TEXT(MainContainer, kQuote, "quote")
    K_TEXT(MainContainer, kThisImageTip, "Will add the indicated order to the highlighted image file.")
    K_TEXT(MainContainer, kAllImagesTip, "Will add the indicated order to all image files in the list.")
    K_TEXT(MainContainer, kSpecialInstructionsTip,
           "Opens another window for editing the order or adding special instructions.")
    K_TEXT(MainContainer, kClearTip, "Will remove all orders from the highlighted image file.")
};

namespace OrderEntryModel {

// ---- ready to send ---------------------------------------------------------------
struct ReadyInputs {
    bool busy = false;           // the main window lists files or renders previews
    qsizetype images = 0;        // rows of the main window's list
    int deliveryRow = 0;         // the delivery popup's row (0: the prompt)
    bool paid = false;           // PaymentChoice::PaymentSettled
    bool everyImageOrdered = true; // no row is marked (own order and order for all images empty)
    bool cardCodeMissing = false;  // PaymentChoice::CardCodeMissing: only the card's code is missing
    bool fileUnsendable = false;   // a row's file cannot be sent (Main::LineReadable is false)
    QString uploadStep;            // what the Upload does before the order goes (Main::UploadUnderWay), "" for nothing
};
enum class Verdict {
    Busy,
    NoImages,
    Ready,
    NoDelivery,
    NoPayment,
    ImageWithoutOrder,
    NoCardCode,
    FileUnsendable,
    UploadUnderWay
};
// The verdict, by weight: the Upload under way (its step: the changed
// pictures checked, the order written, a reloaded order's folder read), busy, no images, a file that cannot be sent, an image without an order,
// no payment (NoCardCode when only the stored card's code is missing), no
// delivery; else ready.
Verdict CheckForLegalOrder(const ReadyInputs &inputs);
// The status line's text; for the Upload under way, its step.
QString VerdictText(Verdict verdict, const QString &uploadStep = QString());
// Only a ready order may be uploaded: every other verdict keeps the
// Upload button off.
inline bool UploadAllowed(Verdict verdict) { return verdict == Verdict::Ready; }

// ---- payment ---------------------------------------------------------------------------
// Whether the order's payment is settled is the payment record's own
// question (PaymentChoice::PaymentSettled, app/core/paymentchoice.h); the
// panel asks it for the ready-to-send check. What the panel shows of the
// payment follows from this:
struct PaymentState {
    bool choiceStored = false; // PaymentChoice::ChoiceStored: COD or a card
    bool account = false;      // PaymentChoice::AccountHeld: an account with the lab
    bool savePayInfo = false;  // "SavePayInfoToProfile"
    bool cardCodeMissing = false; // PaymentChoice::CardCodeMissing
};
// The running program's preferences. GUI thread.
PaymentState CurrentPayment();
// The Payment button is on unless the customer has an account.
bool PayButtonEnabled(const PaymentState &payment);
struct PayCaption {
    bool shown = false;
    QString text;
};
// The payment notice: "you have an account" with an account number; else
// "payment information is saved", shown only while a payment choice is
// stored and kept for later sessions, and not while the stored card still
// needs its code (the status line asks for the code then: one notice).
PayCaption PayCaptionFor(const PaymentState &payment);

// ---- price summary --------------------------------------------------------------------
struct SummaryRow {
    QString item;      // "12:  Photo Print" LF "4x6"
    QString unitPrice; // the price list's text, or "quote"
    QString amount;    // quantity x unit price, "#,##0.00", or "quote"
};
struct Summary {
    QList<SummaryRow> rows;
    // The estimated total ("#,##0.00", or "quote" when it is 0); empty
    // when there are no rows (no total row).
    QString total;
};
// The rows of the summary lines. A unit price of 0 (or none that begins
// with a number) is "quote", and so is the amount of such a line and of a
// line whose unit price holds "/". The total adds the amounts shown, as
// numbers, in every locale the same.
Summary PrintOrderSummary(const QList<CalculateOrder::SummaryLine> &lines);

} // namespace OrderEntryModel
