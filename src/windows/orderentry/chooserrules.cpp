/*
 * Turns field texts, row numbers and the parsed price list into the chooser's answers, without
 * touching a control. Category::of reads a category's text into flags, on which formatList and
 * BelowMinimum then decide; AcceptGate judges a snapshot of the controls. Catalogue shares
 * ownership of the price list and keeps pointers into it, so its rows and items correspond by
 * position.
 */
#include "windows/orderentry/chooserrules.h"

#include "order/amount.h"

namespace ChooserRules {

double QuantityValue(const QString &quantityText) { return OrderNumbers::leadingNumber(quantityText); }

bool QuantityOpensCategories(const QString &quantityText) { return QuantityValue(quantityText) > 0; }

Category Category::of(const QString &shownText)
{
    const auto has = [&](QStringView part) { return shownText.contains(part, Qt::CaseInsensitive); };
    // The flags are independent: "Greeting Cards" sets both greeting and cards, while "Canvas
    // Economy" sets canvasFormats and hidesFormat but not canvasMount.
    Category c;
    c.greeting = has(u"Greeting");
    c.hidesFormat = has(u"Economy");
    c.canvasFormats = has(u"Canvas");
    c.cards = has(u"Cards");
    c.canvasMount = shownText.compare(u"Canvas", Qt::CaseInsensitive) == 0;
    return c;
}

QString Category::formatList() const
{
    return canvasFormats ? QStringLiteral("Canvas_Wrap") : QStringLiteral("Crop_Options");
}

bool BelowMinimum(const Category &category, const QString &quantityText)
{
    return category.greeting && OrderNumbers::toWhole(QuantityValue(quantityText)) < kGreetingMinimum;
}

bool AcceptGate(const QList<GateControl> &controls)
{
    bool complete = false;
    for (const GateControl &c : controls) {
        if (!c.isPopup || !c.enabled)
            continue;
        // An unchosen popup has already ended the loop, so complete is false here only when no
        // enabled popup came before; the gate then stays shut. Otherwise the format popup is
        // skipped and popups after it still count: rows 2, format 0, 0 give false, and rows 2,
        // format 0, 1 give true.
        if (c.name.contains(u"FormatMenu", Qt::CaseInsensitive)) {
            if (complete)
                continue;
            break;
        }
        complete = c.selectedRow > 0;
        if (!complete)
            break;
    }
    return complete;
}

std::optional<QStringList> FinishingOptions(const PriceList::Item *item, const QString &name)
{
    if (!item)
        return std::nullopt;
    // The name is case-folded for the lookup, so only keys stored case-folded can match.
    const auto found = item->lists.constFind(name.toCaseFolded());
    if (found == item->lists.cend() || found->isEmpty())
        return std::nullopt;
    QStringList options = found->split(u',');
    for (QString &option : options)
        option = option.trimmed();
    return options;
}

QStringList RootList(const PriceList &prices, const QString &name)
{
    const QString text = prices.rootText(name);
    // Splitting an empty text would give one empty row instead of none.
    if (text.isEmpty())
        return {};
    return text.split(u',');
}

QString ShownCategoryName(const QString &elementName)
{
    QString shown = elementName;
    return shown.replace(u'_', u' ');
}

Catalogue::Catalogue(std::shared_ptr<const PriceList> prices) : m_prices(std::move(prices))
{
    if (!m_prices)
        return;
    // The addresses of the services are kept, so the list must stay alive and unchanged as long as
    // they are used; m_prices holds it for that.
    for (const PriceList::Service &service : m_prices->printingServices())
        m_services.append(&service);
}

QStringList Catalogue::categoryRows() const
{
    QStringList rows;
    for (const PriceList::Service *service : m_services)
        rows << ShownCategoryName(service->elementName);
    return rows;
}

const PriceList::Service *Catalogue::category(qsizetype k) const
{
    return k >= 0 && k < m_services.size() ? m_services[k] : nullptr;
}

QStringList Catalogue::sizeRows(qsizetype k) const
{
    QStringList rows;
    if (const PriceList::Service *service = category(k)) {
        for (const PriceList::Item &item : service->items) {
            // This filter must match the one in sizeItem(), or a chosen row would lead to the
            // wrong item.
            if (!item.name.isEmpty())
                rows << item.size;
        }
    }
    return rows;
}

const PriceList::Item *Catalogue::sizeItem(qsizetype k, int row) const
{
    const PriceList::Service *service = category(k);
    if (!service || row < 1)
        return nullptr;
    // Counts only named items: with names "A", "" and "B", row 2 is the third item.
    int shown = 0;
    for (const PriceList::Item &item : service->items) {
        if (item.name.isEmpty())
            continue;
        if (++shown == row)
            return &item;
    }
    return nullptr;
}

} // namespace ChooserRules
