// The price list of the run and the order summary (the priced totals of the
// current order).
//
// Summary line: one per service, item and unit price, in the order in which
// the combination first appeared:
//     quantity ":" TAB service TAB item TAB unit price LF
// e.g. "12:\tPhoto Print\t4x6\t0.35\n". The service is the price list's
// element name with "_" shown as blanks; the unit price is the price list's
// text unchanged, or "0" when nothing was found. Lines with the same
// service, item and unit price (ignoring case) are merged by adding their
// quantities.
//
// Thread-safe: every call runs to its end under one lock before another
// begins, so the GUI thread and a listing worker may both price. The price
// list is parsed once, when setXmlstring() is given a new text.
#pragma once

#include "order/amount.h"
#include "order/ordersummary.h"
#include "order/pricelist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace CalculateOrder {

struct SummaryLine {
    qint64 quantity = 0;
    QString service;   // as shown: blanks, not "_"
    QString item;      // the size as priced, or "Cards"
    QString unitPrice; // the price list's text, or "0"

    // The line's text, line feed included.
    QString text() const;
    // The unit price's number (0 when the text begins with none).
    Amount unitAmount() const { return Amount::fromText(unitPrice); }
    // quantity x unit price, unrounded.
    Amount total() const { return unitAmount().times(quantity); }
    bool operator==(const SummaryLine &) const = default;
};

// The price list's text; empty when none is loaded.
QString xmlstring();
// Replaces the price list. A text that is not well-formed XML is kept as
// the text but prices nothing (every unit price "0"); the result is false
// and *error holds the parser's message.
bool setXmlstring(const QString &text, QString *error = nullptr);
// The parsed form of xmlstring(), never null.
std::shared_ptr<const PriceList> priceList();

// Prices one service of one order record and adds count x quantity to the
// summary. quantity is the record's quantity text; service the price list's
// element name ("_" for blanks); alternative asks for the second price tier.
// A service whose name contains "Quantity" is priced by the record's
// quantity: 10-24 the second tier, 25-49 the third, 50 and more the fourth;
// a tier that the item lacks is replaced by its highest tier. A quantity
// beyond nine digits (above 999,999,999, more than the chooser takes) counts
// as 0; a summary line's quantity stops at the range of qint64. Never throws.
void Summarize(const QString &quantity, const QString &service, const QString &item, qint64 count,
               bool alternative);

// The summary line of these values: the quantity text written as the number
// it begins with (whole numbers without a decimal point).
QString WriteString(const QString &quantity, const QString &service, const QString &item,
                    const QString &unitPrice);

// Services that are paid for with another item and have no price of their
// own: a record whose service line (its second line, blanks around it
// ignored) is one of these adds nothing to the summary, however it is
// priced. The greeting-card window names the record of an image added for a
// card here. Replaces the earlier list.
void setUnpricedServices(const QStringList &services);

// Prices every service of one order record (its text without the closing
// "---" line) count times: the category (line 2) with the size (line 3) at
// the record's quantity, each "Mounting:  " line as "Mounting" for the size
// at the record's quantity (second tier when the record mentions "Dezez"),
// each "Typesetting:  per instructions" line as "Typesetting" for "Cards",
// once per image. Entering a record and taking it out both price through
// this one function, so the two cancel exactly.
void PriceRecord(const QString &record, qint64 count);

// Re-totals order text made of records, each closed by "---" LF: every
// record is priced with PriceRecord(record, count) (a negative count takes
// it out); then every summary line at 0 or below is removed. Text after the
// last "---" line is not read. Always completes.
void ParseOrderString(const QString &orderText, qint64 count);

// Prices the whole order anew: the summary becomes exactly what every
// line's own records and the order for all images (once per line) add up
// to, as an import prices them. For changes that touch several lines at
// once (a greeting card accepted or withdrawn). A line that is not charged
// (OrderSummary::charged) adds nothing, and the order for all images counts
// once per charged line. Always completes.
void RetotalOrder(const OrderLines &lines, const QString &globalOrder);
// The summary those lines and that order for all images add up to (as
// RetotalOrder makes it), priced with the current list, leaving the
// summary of the current order as it is.
QList<SummaryLine> SummaryLinesOf(const OrderLines &lines, const QString &globalOrder);

// The summary as text lines, and as values.
QStringList Summary();
QList<SummaryLine> SummaryLines();
// Empties the summary (the main window's Remove All).
void ClearSummary();
// The approximate total: the sum of the unrounded line totals.
Amount Total();

} // namespace CalculateOrder
