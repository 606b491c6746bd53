/*
 * Prices order records and keeps the running summary behind one mutex. A record's text goes from
 * parseOrderString through priceRecord to summarize, which looks up the item, picks a price tier
 * and merges the result into the summary. Public functions that touch the shared state take the
 * lock and call the unnamed-namespace helpers. Those helpers take no lock themselves, because
 * QMutex is not recursive and a second lock on the same thread would hang.
 */
#include "order/calculateorder.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtNumeric>

#include <cmath>
#include <limits>

namespace CalculateOrder {
namespace {

// summary and index change together: each index value is a position in summary, so removing a line
// calls for reindex. The price list is immutable, so a holder of the pointer can go on reading it
// after setXmlstring has put another in its place.
struct State {
    QMutex lock;
    QString xml;
    std::shared_ptr<const PriceList> prices = std::make_shared<PriceList>();
    QList<SummaryLine> summary;
    QHash<QString, qsizetype> index; // merge key -> position in summary
    QStringList unpriced;
};

State &state()
{
    static State s;
    return s;
}

// The tabs keep the fields apart, so "ab" + "c" and "a" + "bc" give different keys. The price is
// compared as text: "0.5" and "0.50" stay two lines.
QString mergeKey(const QString &service, const QString &item, const QString &unitPrice)
{
    return service.toCaseFolded() + u'\t' + item.toCaseFolded() + u'\t' + unitPrice.toCaseFolded();
}

void reindex(State &s)
{
    s.index.clear();
    for (qsizetype i = 0; i < s.summary.size(); ++i) {
        const SummaryLine &l = s.summary[i];
        s.index.insert(mergeKey(l.service, l.item, l.unitPrice), i);
    }
}

// item.tiers must not be empty, or the index becomes -1; summarize checks that first. With two
// tiers, wanted 3 reads index 1.
QString tier(const PriceList::Item &item, qsizetype wanted)
{
    // A tier the item lacks: its highest one.
    return item.tiers[qMin(wanted, item.tiers.size() - 1)];
}

// The largest quantity a record can be entered with (nine digits, as
// LabModule::IsValidQuantity takes it). A larger one, which only an edited
// saved order holds, prices as 0, the same way when it is entered and when
// it is taken out.
constexpr double kMaxRecordQuantity = 999999999;

double recordQuantityOf(QStringView quantity)
{
    const double value = OrderNumbers::leadingNumber(quantity);
    return std::fabs(value) <= kMaxRecordQuantity ? value : 0;
}

// service comes in with "_" because findItem looks it up in that form; only the copy kept in the
// summary gets blanks.
void summarize(State &s, const PriceList &prices, QStringView quantity, const QString &service,
               const QString &item, qint64 count, bool alternative)
{
    const double recordQuantity = recordQuantityOf(quantity);

    const PriceList::Item *found = prices.findItem(service, item);
    const bool priced = found && !found->tiers.isEmpty();
    QString unitPrice = QStringLiteral("0");
    if (priced)
        unitPrice = tier(*found, alternative ? 1 : 0);
    // A quantity break replaces the alternative tier; below 10 pieces the earlier choice stands.
    // Only the record's own quantity counts, not count: 6 pieces for each of 10 images stay below
    // the first break. Entering and taking out a record therefore find the same price and the same
    // merge key.
    if (priced && service.contains(u"Quantity", Qt::CaseInsensitive)) {
        const qint64 pieces = OrderNumbers::toWhole(recordQuantity);
        if (pieces >= 50)
            unitPrice = tier(*found, 3);
        else if (pieces >= 25)
            unitPrice = tier(*found, 2);
        else if (pieces >= 10)
            unitPrice = tier(*found, 1);
    }

    QString shown = service;
    shown.replace(u'_', u' ');
    // The cut toward zero is the same for both signs: 2.5 times 3 adds 7, and 2.5 times -3 takes
    // away 7.
    const qint64 lineQuantity = OrderNumbers::toWhole(double(count) * recordQuantity);

    const QString key = mergeKey(shown, item, unitPrice);
    const auto it = s.index.constFind(key);
    if (it != s.index.cend()) {
        qint64 &total = s.summary[*it].quantity;
        // A sum can only overflow in the direction of the added value, so the sign of lineQuantity
        // tells which limit to stop at.
        if (qAddOverflow(total, lineQuantity, &total))
            total = lineQuantity > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return;
    }
    // Taken before the append, size() is the position the new line is about to get. The line is
    // added even at zero or below, so that later records can still add to it.
    s.index.insert(key, s.summary.size());
    s.summary.append(SummaryLine{lineQuantity, shown, item, unitPrice});
}

// Part of a quantity line: after the first ":" up to the next one.
QStringView quantityText(QStringView line)
{
    // "Quantity:  12" gives "  12", whose blanks leadingNumber skips. Without a colon the view is
    // empty and the quantity reads as 0.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return {};
    QStringView rest = line.mid(colon + 1);
    const qsizetype next = rest.indexOf(u':');
    return next < 0 ? rest : rest.left(next);
}

// Lines are read by position: quantity, category, size. The views point into record, so its text
// must outlive the call.
void priceRecord(State &s, const PriceList &prices, QStringView record, qint64 count)
{
    const QList<QStringView> lines = record.split(u'\n');
    if (lines.size() >= 2 && s.unpriced.contains(lines[1].trimmed().toString()))
        return;
    const QStringView quantity = quantityText(lines.front().trimmed());
    const QString size = lines.size() >= 3 ? lines[2].trimmed().toString() : QString();
    const bool dezez = record.contains(u"Dezez", Qt::CaseInsensitive);
    // Once set by a typesetting line this stays set, so the lines after it are priced for "Cards"
    // too.
    bool cards = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        QString service;
        // From the third line on, only a line with a colon names a service: "Mounting:  Black"
        // gives "Mounting", while a size or surface line is skipped.
        if (colon >= 0)
            service = line.left(colon).trimmed().toString();
        else if (i == 1)
            service = line.trimmed().toString();
        if (service.isEmpty())
            continue;
        service.replace(u' ', u'_');
        const bool typesetting = service.contains(u"Typesetting", Qt::CaseInsensitive);
        cards = cards || typesetting;
        const bool alternative = dezez && service.contains(u"Mounting", Qt::CaseInsensitive);
        // Typesetting is charged once per image, whatever the quantity.
        summarize(s, prices, typesetting ? QStringView(u"1") : quantity, service,
                  cards ? QStringLiteral("Cards") : size, count, alternative);
    }
}

// Prices every record of the order text count times (the piece after the
// last separator is not a record).
void parseOrderString(State &s, QStringView orderText, qint64 count)
{
    const std::shared_ptr<const PriceList> prices = s.prices;
    const QList<QStringView> pieces = orderText.split(u"---\n");
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        priceRecord(s, *prices, pieces[i], count);
}

void removeEmptyLines(State &s)
{
    const auto before = s.summary.size();
    // Taking out a record brings its line down to 0, which drops it here. The lines behind it move
    // up, hence the new index.
    s.summary.removeIf([](const SummaryLine &l) { return l.quantity <= 0; });
    if (s.summary.size() != before)
        reindex(s);
}

} // namespace

QString SummaryLine::text() const
{
    return QString::number(quantity) + QStringLiteral(":\t") + service + u'\t' + item + u'\t' + unitPrice + u'\n';
}

QString xmlstring()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    return s.xml;
}

// Parsing happens before the lock is taken, so other callers need not wait for it. Text and list
// are then replaced under one lock and stay a pair. Lines already in the summary keep their old
// unit prices until the order is totalled again.
bool setXmlstring(const QString &text, QString *error)
{
    QString parseError;
    std::shared_ptr<const PriceList> parsed = PriceList::parse(text, &parseError);
    const bool ok = parsed != nullptr;
    if (!parsed)
        parsed = std::make_shared<PriceList>();
    State &s = state();
    QMutexLocker locker(&s.lock);
    s.xml = text;
    s.prices = std::move(parsed);
    if (!ok && error)
        *error = parseError;
    return ok;
}

std::shared_ptr<const PriceList> priceList()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    return s.prices;
}

void Summarize(const QString &quantity, const QString &service, const QString &item, qint64 count,
               bool alternative)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    summarize(s, *s.prices, quantity, service, item, count, alternative);
}

QString WriteString(const QString &quantity, const QString &service, const QString &item,
                    const QString &unitPrice)
{
    const double value = OrderNumbers::leadingNumber(quantity);
    const qint64 whole = OrderNumbers::toWhole(value);
    // "12" gives "12" and "2.50" gives "2.5"; the comparison with the cut value tells the two
    // cases apart.
    const QString number = double(whole) == value ? QString::number(whole) : QString::number(value, 'g', 15);
    return number + QStringLiteral(":\t") + service + u'\t' + item + u'\t' + unitPrice + u'\n';
}

void setUnpricedServices(const QStringList &services)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    s.unpriced.clear();
    // Trimmed because priceRecord compares against the trimmed second line; the comparison is
    // case-sensitive.
    for (const QString &service : services)
        s.unpriced.append(service.trimmed());
}

// Unlike ParseOrderString, this leaves lines at zero or below in the summary.
void PriceRecord(const QString &record, qint64 count)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    priceRecord(s, *s.prices, record, count);
}

void ParseOrderString(const QString &orderText, qint64 count)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    parseOrderString(s, orderText, count);
    // Runs after the last record, so a line that dips below zero midway can still recover.
    removeEmptyLines(s);
}

void RetotalOrder(const OrderLines &lines, const QString &globalOrder)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    s.summary.clear();
    s.index.clear();
    for (const std::shared_ptr<OrderSummary> &line : lines) {
        if (line->charged())
            parseOrderString(s, line->OrderForThisFile, 1);
    }
    // With no charged line the count is 0: the shared records add lines of quantity 0, which the
    // next step drops.
    parseOrderString(s, globalOrder, chargedLines(lines));
    removeEmptyLines(s);
}

QList<SummaryLine> SummaryLinesOf(const OrderLines &lines, const QString &globalOrder)
{
    // A private State lets the same helpers run without touching the current summary. The lock is
    // held just while the price list and the unpriced services are copied.
    State own;
    {
        State &s = state();
        QMutexLocker locker(&s.lock);
        own.prices = s.prices;
        own.unpriced = s.unpriced;
    }
    for (const std::shared_ptr<OrderSummary> &line : lines) {
        if (line->charged())
            parseOrderString(own, line->OrderForThisFile, 1);
    }
    parseOrderString(own, globalOrder, chargedLines(lines));
    removeEmptyLines(own);
    return own.summary;
}

QStringList Summary()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    QStringList lines;
    lines.reserve(s.summary.size());
    for (const SummaryLine &l : s.summary)
        lines.append(l.text());
    return lines;
}

QList<SummaryLine> SummaryLines()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    return s.summary;
}

void ClearSummary()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    s.summary.clear();
    s.index.clear();
}

Amount Total()
{
    Amount sum;
    // SummaryLines takes the lock and returns a copy, so this function must not hold the lock
    // itself.
    for (const SummaryLine &l : SummaryLines())
        sum += l.total();
    return sum;
}

} // namespace CalculateOrder
