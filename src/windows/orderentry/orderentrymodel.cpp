/*
 * Turns the state of the order into what the panel shows, without touching a widget. One path
 * ranks the obstacles to sending and gives the status text, another reads the payment preferences
 * once into a PaymentState for the button and the notice, and a third builds the summary rows and
 * their total.
 */
#include "windows/orderentry/orderentrymodel.h"

#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "order/amount.h"

namespace OrderEntryModel {

// The first test that fails decides, so the order of the tests is the priority: with no images and
// no payment the answer is NoImages.
Verdict CheckForLegalOrder(const ReadyInputs &inputs)
{
    if (!inputs.uploadStep.isEmpty())
        return Verdict::UploadUnderWay;
    if (inputs.busy)
        return Verdict::Busy;
    if (inputs.images < 1)
        return Verdict::NoImages;
    if (inputs.fileUnsendable)
        return Verdict::FileUnsendable;
    if (!inputs.everyImageOrdered)
        return Verdict::ImageWithoutOrder;
    if (!inputs.paid)
        return inputs.cardCodeMissing ? Verdict::NoCardCode : Verdict::NoPayment;
    if (inputs.deliveryRow == 0)
        return Verdict::NoDelivery;
    return Verdict::Ready;
}

// The switch has no default, so a compiler can warn when a new verdict lacks a text.
QString VerdictText(Verdict verdict, const QString &uploadStep)
{
    using T = MainContainerTexts;
    switch (verdict) {
    case Verdict::Busy: return T::kPleaseWaitWhilePreviewsRender();
    case Verdict::NoImages: return T::kNoFilesChosen();
    case Verdict::Ready: return T::kReadyToSend();
    case Verdict::NoDelivery: return T::kPleaseSpecifyShipping();
    case Verdict::NoPayment: return T::kMustEnterPayment();
    case Verdict::NoCardCode: return T::kMustEnterCardCode();
    case Verdict::ImageWithoutOrder: return T::kOrderIncomplete();
    case Verdict::FileUnsendable: return T::kFileUnsendable();
    case Verdict::UploadUnderWay: return uploadStep;
    }
    return {};
}

PaymentState CurrentPayment()
{
    plistDict *root = Prefs::root();
    PaymentState payment;
    payment.choiceStored = PaymentChoice::ChoiceStored(root);
    payment.account = PaymentChoice::AccountHeld(root);
    // The root can be null, hence the test before the lookup; the setting then counts as off.
    payment.savePayInfo = root && Prefs::value(root, PrefKeys::SavePayInfoToProfile);
    payment.cardCodeMissing = PaymentChoice::CardCodeMissing(root);
    return payment;
}

bool PayButtonEnabled(const PaymentState &payment) { return !payment.account; }

// An account outranks a stored choice. Otherwise the text is filled in even when shown is false,
// so callers must test shown.
PayCaption PayCaptionFor(const PaymentState &payment)
{
    if (payment.account)
        return {true, MainContainerTexts::kYouHaveAnAccount()};
    return {payment.savePayInfo && payment.choiceStored && !payment.cardCodeMissing,
            MainContainerTexts::kPaymentProfileNotice()};
}

Summary PrintOrderSummary(const QList<CalculateOrder::SummaryLine> &lines)
{
    Summary summary;
    Amount total;
    for (const CalculateOrder::SummaryLine &line : lines) {
        SummaryRow row;
        row.item = QString::number(line.quantity) + QStringLiteral(":  ") + line.service + u'\n' + line.item;
        const Amount unit = line.unitAmount();
        row.unitPrice = unit.isZero() ? MainContainerTexts::kQuote() : line.unitPrice;
        // A price such as "5.00/sheet" keeps its text in the unit column, but its amount is a
        // quote and stays out of the total.
        if (unit.isZero() || row.unitPrice.contains(u'/')) {
            row.amount = MainContainerTexts::kQuote();
        } else {
            // Rounded before adding, so the total matches the amounts shown: two lines of 1.004
            // show 1.00 each and total 2.00, not 2.01.
            const Amount amount = line.total().roundedToCents();
            row.amount = amount.format();
            total += amount;
        }
        summary.rows.append(row);
    }
    if (!summary.rows.isEmpty())
        summary.total = total.isZero() ? MainContainerTexts::kQuote() : total.format();
    return summary;
}

} // namespace OrderEntryModel
