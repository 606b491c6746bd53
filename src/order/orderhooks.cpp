#include "order/orderhooks.h"

#include "app/core/apphooks.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/orderwriter.h"
#include "order/savedorder.h"

namespace OrderModel {

void RegisterAppHooks()
{
    AppHooks::priceListXml = [] { return CalculateOrder::xmlstring(); };

    AppHooks::editOrderLine = [](qint64 row, const AppHooks::OrderLineEditor &edit) {
        const OrderLineList &lines = GlobalMethods::CollectedOrderData;
        if (row < 0 || row >= lines.size() || !edit)
            return false;
        OrderSummary &line = *lines[row];
        edit(line.myThumbnail, line.myRotationFactor);
        return true;
    };

    AppHooks::writeSavedOrder = [](const AppHooks::SavedOrderRequest &request,
                                   AppHooks::SavedOrderDone done) {
        SavedOrder order = GlobalMethods::SnapshotCurrentOrder(request.globalOrder, request.globalInstructions,
                                                               request.uploadFolder);
        // What is written counts as kept once it is on disk.
        const QByteArray fingerprint = GlobalMethods::OrderFingerprint(order);
        auto *writer = new OrderWriter(std::move(order), request.file);
        writer->setAutoDelete(true);
        // The application tells the customer itself, with the file's name.
        writer->setNotifiesFailure(false);
        // Saved outside "Temp", an order brought back to be sent anew is
        // kept there: its old working folder goes.
        const bool keptElsewhere = !GlobalMethods::InWorkingFolder(request.file);
        QObject::connect(writer, &OrderWriter::finished, writer,
                         [writer, done, fingerprint, keptElsewhere](bool ok, const QString &) {
                             if (ok && keptElsewhere) {
                                 GlobalMethods::LastSavedOrder = fingerprint;
                                 GlobalMethods::ReloadedOrderKeptElsewhere();
                             }
                             if (done)
                                 done(ok, writer->reason());
                         });
        writer->Run();
    };
}

} // namespace OrderModel
