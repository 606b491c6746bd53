#include "order/orderhooks.h"

#include "app/core/apphooks.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/orderwriter.h"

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
        auto *writer = new OrderWriter(
            GlobalMethods::SnapshotCurrentOrder(request.globalOrder, request.globalInstructions,
                                                request.uploadFolder),
            request.file);
        writer->setAutoDelete(true);
        // The application tells the customer itself, with the file's name.
        writer->setNotifiesFailure(false);
        if (done)
            QObject::connect(writer, &OrderWriter::finished, writer,
                             [writer, done](bool ok, const QString &) { done(ok, writer->reason()); });
        writer->Run();
    };
}

} // namespace OrderModel
