// The order-entry panel's decisions without widgets: the ready-to-send
// verdict, payment and its notice, and the price summary with its total.
#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "settings/plist.h"
#include "windows/orderentry/orderentrymodel.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>
#include <tuple>

namespace {

using OrderEntryModel::Verdict;

// The rows fix the order in which the conditions are judged: busy first, then no images, then
// images without an order, then payment, and delivery last. Three images with no delivery, no
// payment and no order give ImageWithoutOrder; once ordered they give NoPayment; once paid,
// NoDelivery. Moving a check changes which message a customer sees first.
TEST(OrderEntryModel, TheUploadIsAllowedExactlyForAReadyOrder)
{
    const struct {
        bool busy;
        qsizetype images;
        // Only 0, the prompt row, counts as no delivery; both 2 and -1 pass.
        int delivery;
        bool paid;
        bool ordered;
        Verdict verdict;
        // Matters only while paid is false, where it turns NoPayment into NoCardCode; a paid order
        // stays Ready with it set. The default lets rows leave out this field and the next.
        bool codeMissing = false;
        // A busy panel with a step text gives UploadUnderWay, without one plain Busy, whatever the
        // other fields hold.
        QString step = {}; // the Upload under way
    } cases[] = {
        {false, 3, 2, true, true, Verdict::Ready},
        {false, 3, -1, true, true, Verdict::Ready}, // no row chosen is not the prompt
        {true, 3, 2, true, true, Verdict::Busy},
        {true, 0, 0, false, false, Verdict::Busy},
        {false, 0, 2, true, true, Verdict::NoImages},
        {false, 0, 0, false, false, Verdict::NoImages},
        {false, 3, 0, true, true, Verdict::NoDelivery},
        {false, 3, 2, false, true, Verdict::NoPayment},
        {false, 3, 0, false, true, Verdict::NoPayment},
        {false, 3, 2, true, false, Verdict::ImageWithoutOrder},
        {false, 3, 0, false, false, Verdict::ImageWithoutOrder},
        // Only the stored card's code is missing: the verdict says so.
        {false, 3, 2, false, true, Verdict::NoCardCode, true},
        {false, 3, 0, false, true, Verdict::NoCardCode, true},
        {false, 3, 2, false, false, Verdict::ImageWithoutOrder, true},
        {false, 3, 2, true, true, Verdict::Ready, true},
        // The Upload reads changed pictures again, or writes the order: the
        // order is under way.
        {true, 3, 2, true, true, Verdict::UploadUnderWay, false, "Checking..."},
        {true, 3, 0, false, false, Verdict::UploadUnderWay, true, "Writing..."},
    };
    for (const auto &c : cases) {
        // The seventh field is false for every row, so the table says nothing about its effect.
        const Verdict verdict =
            OrderEntryModel::CheckForLegalOrder(
            {c.busy, c.images, c.delivery, c.paid, c.ordered, c.codeMissing, false, c.step});
        // The values are printed without separators, so the first row reads "false32truetrue".
        // codeMissing and step are not printed: rows that differ only in those look alike in a
        // failure.
        EXPECT_EQ(verdict, c.verdict) << c.busy << c.images << c.delivery << c.paid << c.ordered;
        EXPECT_EQ(OrderEntryModel::UploadAllowed(verdict), c.verdict == Verdict::Ready);
    }
    // Texts are compared to the letter, double blanks included.
    EXPECT_EQ(OrderEntryModel::VerdictText(Verdict::Ready), "Ready to send  your order.");
    EXPECT_EQ(OrderEntryModel::VerdictText(Verdict::NoImages), "Not ready to upload.  No files are chosen.");
    EXPECT_EQ(OrderEntryModel::VerdictText(Verdict::ImageWithoutOrder),
              "Not ready to upload.  Some files (in red) do not yet have orders.");
    EXPECT_TRUE(OrderEntryModel::VerdictText(Verdict::NoCardCode).contains("security code"));
    // For an Upload under way the step text itself is the status line, so it has to be passed
    // along with the verdict.
    EXPECT_EQ(OrderEntryModel::VerdictText(Verdict::UploadUnderWay, "Writing..."), "Writing...");
}

TEST(OrderEntryModel, PaymentAndItsNotice)
{
    using OrderEntryModel::PaymentState;
    // An account alone switches the pay button off. The notice needs either an account, or a
    // choice that is both stored and kept and whose card code is not missing.
    const struct {
        const char *what;
        // Rows with three values leave the fourth, the missing card code, at its default; only the
        // last row sets it.
        PaymentState payment; // choice stored, account, kept
        bool payButton, noticeShown;
        bool accountNotice;
    } cases[] = {
        {"nothing", {false, false, false}, true, false, false},
        {"nothing, kept", {false, false, true}, true, false, false},
        {"a choice", {true, false, false}, true, false, false},
        {"a choice, kept", {true, false, true}, true, true, false},
        {"an account", {false, true, false}, false, true, true},
        {"an account and a choice, kept", {true, true, true}, false, true, true},
        // The status line asks for the code: no "saved" notice beside it.
        {"a kept card without its code", {true, false, true, true}, true, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OrderEntryModel::PayButtonEnabled(c.payment), c.payButton) << c.what;
        const OrderEntryModel::PayCaption caption = OrderEntryModel::PayCaptionFor(c.payment);
        EXPECT_EQ(caption.shown, c.noticeShown) << c.what;
        // The text is checked even where the notice is hidden: without an account it is the
        // profile notice, shown or not.
        EXPECT_EQ(caption.text, c.accountNotice ? MainContainerTexts::kYouHaveAnAccount()
                                                : MainContainerTexts::kPaymentProfileNotice())
            << c.what;
    }
}

// What the preferences hold, as the payment record judges it: the notice
// counts a kept card before its code is entered again, the ready-to-send
// check does not; an enciphered empty number is neither.
TEST(OrderEntryModel, ThePaymentAsStored)
{
    // The key is set through a static call and so outlives any one BletchleyPark object. It must
    // be in place before the first encryption below, and the last line of the test replaces it.
    BletchleyPark::setKeyTextForTesting(QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    // The card code is held apart from the stored card, so a fresh preference list alone would not
    // clear one left in memory.
    PaymentChoice::ForgetCardCode();
    AppState state;
    state.setLumbrelPreferences(std::make_unique<plist>());
    // Reads everything anew on each call, so each expectation sees the preferences just written.
    // The order is choice stored, account, kept, settled, code missing; the fourth value comes
    // from PaymentSettled, not from the state.
    auto payment = [] {
        const OrderEntryModel::PaymentState p = OrderEntryModel::CurrentPayment();
        return std::tuple{p.choiceStored, p.account, p.savePayInfo, PaymentChoice::PaymentSettled(),
                          p.cardCodeMissing};
    };
    using T = std::tuple<bool, bool, bool, bool, bool>;
    EXPECT_EQ(payment(), T(false, false, false, false, false));
    EXPECT_FALSE(Prefs::exists(Prefs::root(), PrefKeys::CustomerPaymentInfo)) << "reading creates nothing";
    Prefs::setValue(PrefKeys::COD, false);
    Prefs::setStoredText(PrefKeys::CardNumber, BletchleyPark().DoEncryption(QString()));
    // Shows that the enciphered empty number is itself non-empty text: a plain emptiness test on
    // the stored value would count a card here.
    EXPECT_FALSE(Prefs::storedText(PrefKeys::CardNumber).isEmpty());
    EXPECT_EQ(payment(), T(false, false, false, false, false));

    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    EXPECT_EQ(payment(), T(true, false, true, true, false));
    // Drops the code but leaves the card: the choice still counts as stored, while settled turns
    // false and code missing turns true.
    PaymentChoice::ForgetCardCode();
    EXPECT_EQ(payment(), T(true, false, true, false, true)) << "a kept card without its code";
    Prefs::setValue(PrefKeys::AccountNumber, QStringLiteral("A-17"));
    EXPECT_EQ(payment(), T(true, true, true, true, false)) << "the account settles it";
    Prefs::setValue(PrefKeys::AccountNumber, QString());
    // Cash on delivery takes the card's place. When COD is switched off below, no choice is left,
    // so the earlier card no longer counts.
    PaymentChoice::StoreCOD(Prefs::root());
    EXPECT_EQ(payment(), T(true, false, true, true, false));
    Prefs::setValue(PrefKeys::COD, false);
    Prefs::setValue(PrefKeys::AccountNumber, QStringLiteral("A-17"));
    EXPECT_EQ(payment(), T(false, true, true, true, false));
    BletchleyPark::setKeyTextForTesting(QString());
}

CalculateOrder::SummaryLine line(qint64 quantity, const char *service, const char *item, const char *price)
{
    // The price stays text, so the tests can pass an empty price or words as well as numbers.
    return {quantity, QString::fromUtf8(service), QString::fromUtf8(item), QString::fromUtf8(price)};
}

TEST(OrderEntryModel, TheSummaryAndItsTotal)
{
    const QString quote = QStringLiteral("quote");
    // An empty order has an empty total, neither zero nor "quote".
    EXPECT_TRUE(OrderEntryModel::PrintOrderSummary({}).rows.isEmpty());
    EXPECT_TRUE(OrderEntryModel::PrintOrderSummary({}).total.isEmpty());

    OrderEntryModel::Summary s = OrderEntryModel::PrintOrderSummary({line(3, "Photo Print", "4x6", "12.50")});
    ASSERT_EQ(s.rows.size(), 1);
    EXPECT_EQ(s.rows[0].item, "3:  Photo Print\n4x6");
    EXPECT_EQ(s.rows[0].unitPrice, "12.50");
    EXPECT_EQ(s.rows[0].amount, "37.50");
    EXPECT_EQ(s.total, "37.50");

    // Amounts as shown add up to the total shown, in every locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Two pieces at 0.497 make 0.994, shown as 0.99. The German default would write a comma for
    // the decimal point if the summary followed it.
    s = OrderEntryModel::PrintOrderSummary({line(1, "Canvas", "24x36", "1234.5"), line(2, "A", "x", "0.497"),
                                            line(2, "B", "y", "0.497"), line(4, "Prints", "Custom", "0"),
                                            line(1, "Prints", "Odd", ""), line(1, "Prints", "Text", "ask us"),
                                            line(5, "Wallets", "sheet", "2.00/sheet")});
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // hand the German default to later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(s.rows.size(), 7);
    EXPECT_EQ(s.rows[0].amount, "1,234.50");
    EXPECT_EQ(s.rows[1].amount, "0.99");
    EXPECT_EQ(s.rows[2].amount, "0.99");
    // A zero, an empty and a worded price all count as no price, and both columns say so.
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(s.rows[i].unitPrice, quote) << i;
        EXPECT_EQ(s.rows[i].amount, quote) << i;
    }
    // A price with a unit behind it is still shown as written, but it is not multiplied.
    EXPECT_EQ(s.rows[6].unitPrice, "2.00/sheet");
    EXPECT_EQ(s.rows[6].amount, quote);
    // The total adds the rounded amounts: 1,234.50 + 0.99 + 0.99 = 1,236.48. Summing before
    // rounding gives 1,236.488 and would show 1,236.49. Rows on quote add nothing.
    EXPECT_EQ(s.total, "1,236.48");

    // With no priced row at all the total is "quote" too, not 0.00.
    EXPECT_EQ(OrderEntryModel::PrintOrderSummary({line(1, "Prints", "Custom", "0")}).total, quote);
}

// Column 1 shows the unit price as the price list writes it.
TEST(OrderEntryModel, TheUnitPriceIsShownAsThePriceListGivesIt)
{
    const OrderEntryModel::Summary s = OrderEntryModel::PrintOrderSummary(
        {line(2, "Prints", "5x7", " 1.25 "), line(4, "Prints", "4x6", "0.5"), line(1, "Canvas", "11x14", "79")});
    ASSERT_EQ(s.rows.size(), 3);
    // The blanks stay in the unit price yet do not disturb the sum: 2 x 1.25 = 2.50.
    EXPECT_EQ(s.rows[0].unitPrice, " 1.25 ");
    EXPECT_EQ(s.rows[0].amount, "2.50");
    EXPECT_EQ(s.rows[1].unitPrice, "0.5");
    EXPECT_EQ(s.rows[1].amount, "2.00");
    EXPECT_EQ(s.rows[2].unitPrice, "79");
    EXPECT_EQ(s.total, "83.50");
}

} // namespace
