#include "windows/orderentry/orderentrymodel.h"

#include "app/core/prefkeys.h"
#include "order/amount.h"

namespace OrderEntryModel {

Verdict CheckForLegalOrder(const ReadyInputs &inputs)
{
    if (inputs.busy)
        return Verdict::Busy;
    if (inputs.images < 1)
        return Verdict::NoImages;
    if (!inputs.everyImageOrdered)
        return Verdict::ImageWithoutOrder;
    if (!inputs.paid)
        return Verdict::NoPayment;
    if (inputs.deliveryRow == 0)
        return Verdict::NoDelivery;
    return Verdict::Ready;
}

QString VerdictText(Verdict verdict)
{
    using T = MainContainerTexts;
    switch (verdict) {
    case Verdict::Busy: return T::kPleaseWaitWhilePreviewsRender();
    case Verdict::NoImages: return T::kNoFilesChosen();
    case Verdict::Ready: return T::kReadyToSend();
    case Verdict::NoDelivery: return T::kPleaseSpecifyShipping();
    case Verdict::NoPayment: return T::kMustEnterPayment();
    case Verdict::ImageWithoutOrder: return T::kOrderIncomplete();
    }
    return {};
}

PaymentState CurrentPayment()
{
    PaymentState payment;
    payment.cod = Prefs::value(PrefKeys::COD);
    payment.cardNumber = Prefs::value(PrefKeys::CardNumber);
    payment.accountNumber = Prefs::value(PrefKeys::AccountNumber);
    payment.savePayInfo = Prefs::value(PrefKeys::SavePayInfoToProfile);
    return payment;
}

bool CardNumberComplete(const QString &number)
{
    QList<int> digits;
    for (const QChar c : number) {
        if (c.isDigit() && c.unicode() < 128)
            digits << c.unicode() - u'0';
        else if (c != u' ' && c != u'-')
            return false;
    }
    if (digits.size() < 12 || digits.size() > 19)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i];
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

bool PaymentChosen(const PaymentState &payment) { return payment.cod || CardNumberComplete(payment.cardNumber); }

bool PaymentSettled(const PaymentState &payment)
{
    return PaymentChosen(payment) || !payment.accountNumber.isEmpty();
}

bool PayButtonEnabled(const PaymentState &payment) { return payment.accountNumber.isEmpty(); }

PayCaption PayCaptionFor(const PaymentState &payment)
{
    if (!payment.accountNumber.isEmpty())
        return {true, MainContainerTexts::kYouHaveAnAccount()};
    return {payment.savePayInfo && PaymentChosen(payment), MainContainerTexts::kPaymentProfileNotice()};
}

Summary PrintOrderSummary(const QList<CalculateOrder::SummaryLine> &lines)
{
    Summary summary;
    Amount total;
    for (const CalculateOrder::SummaryLine &line : lines) {
        SummaryRow row;
        row.item = QString::number(line.quantity) + QStringLiteral(":  ") + line.service + u'\n' + line.item;
        const Amount unit = line.unitAmount();
        row.unitPrice = unit.isZero() ? MainContainerTexts::kQuote() : line.unitPrice.trimmed();
        if (unit.isZero() || row.unitPrice.contains(u'/')) {
            row.amount = MainContainerTexts::kQuote();
        } else {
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
