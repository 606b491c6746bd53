// Saved orders: the XML document of ".vedErera" files that the customer
// saves and opens, and of "Order Data.vedErera" in an upload's working
// folder, where it marks an order whose upload can be resumed.
//
//   <?xml version="1.0" encoding="UTF-8"?><Order>
//     <Header purchaseOrder deliveryMethod shipOption dropShipAddress
//             orderAllFiles instructionsAllFiles target/>
//     <Images><Image name path theOrder instructions theThumbnail rotation
//                    typesetting fileSize/>...</Images></Order>
//
// written without any text between elements; every value is an attribute,
// in the order above. "dropShipAddress" (UTF-8), "path" and "theThumbnail"
// are Base64 in lines of 76 characters; numbers are plain decimal digits.
// TAB, LF and CR inside values are written as character references, and
// characters XML 1.0 cannot hold are left out, so every value reads back as
// written. OrderSummary::MetaData is not stored.
#pragma once

#include "app/core/localized.h"
#include "order/ordersummary.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The order-wide values of a saved order.
struct SavedOrderHeader {
    QString purchaseOrder;        // "purchaseOrder": AppState::PurchaseOrder
    QString deliveryMethod;       // "deliveryMethod": GlobalMethods::OrderFormShipIndex
    QString shipOption;           // "shipOption": GlobalMethods::OrderFormAddressIndex
    QString dropShipAddress;      // "dropShipAddress": GlobalMethods::dropShipAddress
    QString orderAllFiles;        // "orderAllFiles": the order records for all images
    QString instructionsAllFiles; // "instructionsAllFiles": the instructions for all images
    QString target;               // "target": the order's folder name

    bool operator==(const SavedOrderHeader &) const = default;
};

struct SavedOrder {
    SavedOrderHeader header;
    // Lines of their own: a snapshot shares no line with the current order.
    OrderLines lines;
};

namespace GlobalMethods {

// A snapshot of the current order as a saved order: copies of the header
// values (AppState, order state) and of every line, taken now. GUI thread.
SavedOrder SnapshotCurrentOrder(const QString &globalOrder, const QString &globalInstructions,
                                const QString &target);

// The document's bytes (UTF-8).
QByteArray SavedOrderDocument(const SavedOrder &order);

// What of an order the customer would lose if it went unsaved: its header
// but for the folder name, and every line but for its thumbnail (which is
// drawn again from the image). Two snapshots of an unchanged order give the
// same fingerprint.
QByteArray OrderFingerprint(const SavedOrder &order);
// Whether the current order has lines that Save Order has not written as
// they are now (LastSavedOrder). An order that was sent has left the main
// window and has no lines here. GUI thread.
bool OrderHasUnsavedLines();
// The working folder of the order brought back from "Interrupted Uploads"
// (ReloadedFrom) when the current order is still that order, unchanged,
// and goes on as itself; empty otherwise. GUI thread.
QString UnchangedReloadedOrder();
// The order brought back to go to the lab as a new order (ReloadedFrom's
// asNewOrder) is now kept elsewhere: handed to an upload in a working
// folder of its own, or saved by the customer outside "Temp". Its old
// working folder goes, unless an upload or a cancellation has it: removed
// on a worker, the customer told when it could not be. GUI thread.
void ReloadedOrderKeptElsewhere();
// Whether the file is inside the working folder "Temp": an order read from
// there is no order the customer keeps.
bool InWorkingFolder(const QString &file);

// Reads a saved-order document. Names are cleaned (CleanUploadName) and
// made unique within the order ("1-x.jpg" for the second "x.jpg"). Changes
// no order state: the caller decides what to take into the current order.
// A file that is missing or unreadable, not well-formed (kSavedOrderNotXml,
// with the parser's reason), or whose root lacks the header and the image
// list, gives nothing, an "Error" notification and *error set: a sentence
// that names the file. Element names are not compared: a
// document of the same shape with other names reads the same. No DTD or
// external entity is loaded.
std::optional<SavedOrder> LoadSavedOrder(const QString &file, QString *error = nullptr);
// The same without the notification.
std::optional<SavedOrder> ReadSavedOrder(const QString &file, QString *error = nullptr);
// The same on the document's bytes; *error names no file ("Not valid XML:
// <the parser's reason>", kNoOrderInDocument).
std::optional<SavedOrder> ParseSavedOrder(const QByteArray &document, QString *error = nullptr);

// The whole file (a saved order or an order form). Nothing, with *reason the
// system's reason alone, when it is missing or cannot be read.
std::optional<QByteArray> ReadOrderFile(const QString &file, QString *reason = nullptr);

struct SavedOrderTexts {
    K_TEXT(GlobalMethods, kNotValidXml, "Not valid XML")
    K_TEXT(GlobalMethods, kNoOrderInDocument, "The document holds no order.")
    // %1 the file's name, %2 the system's reason
    K_TEXT(GlobalMethods, kSavedOrderUnreadable, "The saved order \"%1\" could not be read: %2.")
    K_TEXT(GlobalMethods, kNotASavedOrder, "\"%1\" is not a saved order.")
    // After kNotValidXml and ": ". %1 the file's name, %2 the parser's reason.
    K_TEXT(GlobalMethods, kSavedOrderNotXml, "the saved order \"%1\", %2.")
    // %1 the folder's name in "Temp"
    K_TEXT(GlobalMethods, kOldFolderStays,
           "The earlier working folder \"%1\" of the order could not be removed from this computer; it stays among the interrupted uploads.")
};

} // namespace GlobalMethods
