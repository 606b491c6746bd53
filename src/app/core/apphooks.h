// What the application core needs of the order model, which sits above it
// and registers these at start-up (the order model links the core, not the
// other way round). Until it does, the defaults give the plain answers: no
// price list, no order lines, and a saved order that reports it cannot be
// written.
//
// GUI thread only: the core calls them there, and they run there.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace AppHooks {

// The lab's price list as XML text (CalculateOrder::xmlstring).
extern std::function<QString()> priceListXml;

// Gives edit the thumbnail (JPEG bytes, empty until rendered) and the
// accumulated rotation of order line row of GlobalMethods::CollectedOrderData,
// to read and change in place. Returns false, without calling edit, when
// there is no such line.
using OrderLineEditor = std::function<void(QByteArray &thumbnail, qint64 &rotationFactor)>;
extern std::function<bool(qint64 row, const OrderLineEditor &edit)> editOrderLine;

// Writing a saved order (the order writer of the order model).
struct SavedOrderRequest {
    QString globalOrder;        // the order records for all images, as they are now
    QString globalInstructions; // the special instructions for all images, as they are now
    QString file;               // the file the customer chose
    QString uploadFolder;       // the working-folder name kept as the header's "target"
};
// Called once, on the GUI thread, when the writer has finished: ok, or the
// reason (a sentence for the customer) why the file was not written.
using SavedOrderDone = std::function<void(bool ok, const QString &reason)>;
// Starts the writer on a copy of the current order lines, taken when it is
// called, and returns at once.
extern std::function<void(const SavedOrderRequest &request, SavedOrderDone done)> writeSavedOrder;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace AppHooks
