// Stand-in for the import of a saved order into the main window: the saved
// order's images are added after the current ones (their own orders priced,
// duplicate names renamed) and listed. The order-wide values of the saved
// order (PO, delivery, address, the order for all images) are not applied.
#include "windows/main/mainwindow.h"

#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/savedorder.h"

#include <QListWidget>

void Main::importTheOrder(const QString &file)
{
    if (file.isEmpty() || busy())
        return;
    const std::optional<SavedOrder> order = GlobalMethods::LoadSavedOrder(file);
    if (!order)
        return;
    Importing = true;
    WhereToStartListing = FileList()->count();
    for (const auto &line : order->lines) {
        CalculateOrder::ParseOrderString(line->OrderForThisFile, 1);
        if (GlobalMethods::AppendOrderLine(line))
            WhereToStartListing = 0;
    }
    doListingStuff();
    Importing = false;
}
