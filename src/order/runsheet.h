// The run sheet: the plain text in which the lab reads an order. It is the
// body of the order form (below the order header and the "###########" line)
// and of the confirmation mail.
//
//     PO/Job Number:  <PO>
//     [blank line, "Ship To:", the address, blank line]
//     Totals for this order:
//     <blank line>
//     per summary line:  "<q>:  <service> <item> @ <price>"
//                        TAB "=" <q x price, #,##0.00>
//                        "---", blank line
//     <blank line>
//     Approximate Total Sale:  <sum, #,##0.00>
//     ... services and instructions for all images, each image's entry,
//     Complete list of all files in this upload folder:
//     "| name " per image, no line end after the last.
//
// Numbers never depend on the user's locale ("1,234.50").
#pragma once

#include "order/calculateorder.h"
#include "order/ordersummary.h"

#include <QList>
#include <QString>

namespace GlobalMethods {

// Everything the run sheet is built from.
struct RunSheetInput {
    QString purchaseOrder;
    QString dropShipAddress;
    QList<CalculateOrder::SummaryLine> summary;
    QString globalOrder;
    QString globalInstructions;
    OrderLines lines;
};

// The run sheet of the current order: AppState's PurchaseOrder, GlobalOrder
// and GlobalInstructions, dropShipAddress, the order summary and
// CollectedOrderData. Changes nothing. GUI thread.
QString CreateRunSheet();
// The run sheet of the given values.
QString CreateRunSheet(const RunSheetInput &input);

} // namespace GlobalMethods
