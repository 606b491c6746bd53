/*
 * Holds the replaceable functions through which the core calls the order model; the initial values
 * and resetToDefaults use the same fallbacks.
 */
#include "app/core/apphooks.h"

namespace AppHooks {

namespace {
QString noPriceList() { return QString(); }
bool noOrderLines(qint64, const OrderLineEditor &) { return false; }
void cannotWriteSavedOrders(const SavedOrderRequest &, SavedOrderDone done)
{
    // Answers at once, inside the call, so a caller waiting for done is not left without a result.
    done(false, QStringLiteral("Saving orders is not available in this version."));
}
} // namespace

std::function<QString()> priceListXml = noPriceList;
std::function<bool(qint64, const OrderLineEditor &)> editOrderLine = noOrderLines;
std::function<void(const SavedOrderRequest &, SavedOrderDone)> writeSavedOrder = cannotWriteSavedOrders;

void resetToDefaults()
{
    priceListXml = noPriceList;
    editOrderLine = noOrderLines;
    writeSavedOrder = cannotWriteSavedOrders;
}

} // namespace AppHooks
