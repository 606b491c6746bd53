/*
 * Writes the run sheet as one string, from top to bottom. The form without arguments gathers the
 * current order from global state into a RunSheetInput and passes it to the other, which takes the
 * order's values from that input alone. Optional blocks are left out together with their headings
 * when their text is empty.
 */
#include "order/runsheet.h"

#include "app/core/appstate.h"
#include "app/core/notificationtexts.h"
#include "order/orderstate.h"

namespace GlobalMethods {

QString CreateRunSheet()
{
    RunSheetInput input;
    // Without an AppState the three texts stay empty, while the address, summary and lines are
    // still taken.
    if (const AppState *app = AppState::instance()) {
        input.purchaseOrder = app->PurchaseOrder;
        input.globalOrder = app->GlobalOrder;
        input.globalInstructions = app->GlobalInstructions;
    }
    input.dropShipAddress = dropShipAddress;
    input.summary = CalculateOrder::SummaryLines();
    input.lines = CollectedOrderData.lines();
    return CreateRunSheet(input);
}

QString CreateRunSheet(const RunSheetInput &in)
{
    QString s;
    s += QStringLiteral("PO/Job Number:  ") + in.purchaseOrder + u'\n';
    if (!in.dropShipAddress.isEmpty())
        s += u'\n' + kShipTo() + u'\n' + in.dropShipAddress + u'\n';
    s += AppState::kOrderTotalsHeader() + QStringLiteral("\n\n");

    Amount sum;
    for (const CalculateOrder::SummaryLine &line : in.summary) {
        // The line as it reads up to its first line end.
        const QString price = line.unitPrice.section(u'\n', 0, 0);
        s += QString::number(line.quantity) + QStringLiteral(":  ") + line.service + u' ' + line.item
            + QStringLiteral(" @ ") + price + u'\n';
        // The same total is printed and added to the sum, so the two cannot disagree: quantity 3
        // at 0.35 prints "=1.05" and adds that amount.
        const Amount total = line.total();
        s += QStringLiteral("\t=") + total.format() + QStringLiteral("\n---\n\n");
        sum += total;
    }
    s += u'\n' + AppState::kApproximateTotal() + QStringLiteral("  ") + sum.format() + QStringLiteral("\n\n");

    if (!in.globalOrder.isEmpty())
        s += AppState::kGlobalServicesHeader() + QStringLiteral("\n\n") + in.globalOrder + QStringLiteral("\n\n");
    if (!in.globalInstructions.isEmpty())
        s += AppState::kGlobalDetailsHeader() + u'\n' + in.globalInstructions + QStringLiteral("\n\n");

    s += AppState::kIndividualServicesHeader() + u'\n';
    // Images without services or instructions are skipped here, but the file list at the end walks
    // all lines again and still names them.
    for (const auto &line : in.lines) {
        // A custom greeting alone still gets its entry, so it reaches the lab.
        if (line->OrderForThisFile.isEmpty() && line->Details.isEmpty()
            && line->CustomTypesetting.isEmpty())
            continue;
        s += QStringLiteral("********\n\n") + line->MyUploadFolderName + u'\n';
        if (!line->OrderForThisFile.isEmpty())
            s += line->OrderForThisFile + u'\n';
        // Either text alone brings the heading; with both, the details come before the greeting
        // under one heading.
        if (!line->Details.isEmpty() || !line->CustomTypesetting.isEmpty()) {
            s += AppState::kSpecialInstructions() + QStringLiteral(":  \n\n");
            if (!line->Details.isEmpty())
                s += line->Details + u'\n';
            if (!line->CustomTypesetting.isEmpty())
                s += line->CustomTypesetting + u'\n';
        }
    }

    s += QStringLiteral("\n\n") + AppState::kFileList() + QStringLiteral("\n\n");
    // Two images a.jpg and b.jpg give "| a.jpg | b.jpg ", with the last blank kept.
    for (const auto &line : in.lines)
        s += QStringLiteral("| ") + line->MyUploadFolderName + u' ';
    return s;
}

} // namespace GlobalMethods
