// The decisions of the service chooser (PopUpContainer), free of widgets:
// what a quantity allows, what a category's text decides, when the choice
// is complete (the accept gate), and which options a price-list item
// offers. The chooser's widgets ask these and do what they answer.
//
// All text tests ignore letter case. A category's shown text is its
// price-list element name with every "_" shown as a blank.
#pragma once

#include "order/pricelist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ChooserRules {

// The quantity field's number: the number its text begins with, 0 for an
// empty field.
double QuantityValue(const QString &quantityText);
// Categories can be chosen only while the quantity is above 0.
bool QuantityOpensCategories(const QString &quantityText);

// Greeting cards are made from this many pieces on.
inline constexpr qint64 kGreetingMinimum = 10;

// What a category's shown text decides.
struct Category {
    // Contains "Greeting": at least kGreetingMinimum pieces.
    bool greeting = false;
    // Contains "Economy": the format popup is filled but hidden.
    bool hidesFormat = false;
    // Contains "Canvas": the format rows come from "Canvas_Wrap", else from
    // "Crop_Options".
    bool canvasFormats = false;
    // Contains "Cards": choosing it closes open card windows, and a surface
    // chosen under it opens the greeting-card window instead of the gate.
    bool cards = false;
    // Is exactly "Canvas": a size offers the canvas mount popup.
    bool canvasMount = false;

    static Category of(const QString &shownText);
    QString formatList() const;
};

// Whether the quantity is too small for that category: a greeting-card
// category with a whole number of pieces below kGreetingMinimum.
bool BelowMinimum(const Category &category, const QString &quantityText);

// One control of the chooser as the accept gate sees it, in the chooser's
// control order (the quantity field excluded).
struct GateControl {
    bool isPopup = false;
    QString name;
    bool enabled = false;
    int selectedRow = -1;
};
// The accept gate: true when at least one enabled popup other than the
// format popup exists and every such popup, up to the format popup, has a
// row above its prompt row chosen. Visibility plays no part; the format
// popup's own row never matters.
bool AcceptGate(const QList<GateControl> &controls);

// The options an item lists under a child element of that name
// ("Surfaces", "Mounting"): its text split at every ",", each entry
// trimmed (an empty entry stays, as an empty row). Nothing when the item is
// absent, has no such element, or the element holds no text.
std::optional<QStringList> FinishingOptions(const PriceList::Item *item, const QString &name);

// The rows of a format list ("Crop_Options", "Canvas_Wrap") or of any
// other list of the price list's root: its text split at every ",",
// untrimmed. None when the list is missing or empty.
QStringList RootList(const PriceList &prices, const QString &name);

// The service categories the chooser offers, from the price list as
// CalculateOrder parsed it once.
class Catalogue {
public:
    // Nothing offered.
    Catalogue() = default;
    // The categories of prices' "Printing" element, in document order.
    explicit Catalogue(std::shared_ptr<const PriceList> prices);

    // Whether the list offers any category (it parsed and has "Printing"
    // with at least one category).
    bool usable() const { return !m_services.isEmpty(); }
    // The category rows, as shown ("_" as blanks).
    QStringList categoryRows() const;
    qsizetype categoryCount() const { return m_services.size(); }
    // Category k (row k + 1); null outside the range.
    const PriceList::Service *category(qsizetype k) const;
    // The size rows of category k, in document order, each as the list
    // writes it (blanks kept); items without a size name are left out
    // (sizeItem() maps a size row back to its item).
    QStringList sizeRows(qsizetype k) const;
    // The item behind size row r (r >= 1) of category k; null outside.
    const PriceList::Item *sizeItem(qsizetype k, int row) const;
    const PriceList *prices() const { return m_prices.get(); }

private:
    std::shared_ptr<const PriceList> m_prices;
    QList<const PriceList::Service *> m_services;
};

// The shown name of a category element: every "_" as a blank.
QString ShownCategoryName(const QString &elementName);

} // namespace ChooserRules
