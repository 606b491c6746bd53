// The run-wide state of the order being prepared (the order model's share
// of GlobalMethods), and the duplicate-name rule.
//
// GUI thread only. A listing worker hands the lines it made to the GUI
// thread, which appends them with AppendOrderLine(); workers and upload
// windows get copies (copyOrderLines, order/ordersummary.h).
//
// The order-wide texts (GlobalOrder, GlobalInstructions, PurchaseOrder) are
// AppState's (app/core/appstate.h).
#pragma once

#include "order/ordersummary.h"

#include <QHash>
#include <QString>
#include <functional>

// The lines of the current order, one per row of the main window's file
// list and in the same order. Reads like a list of shared lines; every change
// of the list goes through its own operations, which keep an index of the
// upload names so that a new file's name is checked by one hash lookup.
// An upload name is changed only through rename() (checkForDuplicates
// does); code that sets MyUploadFolderName itself calls reindex() after.
class OrderLineList {
public:
    using Line = std::shared_ptr<OrderSummary>;

    qsizetype size() const { return m_lines.size(); }
    qsizetype count() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qsizetype lastIndex() const { return m_lines.size() - 1; }
    const Line &at(qsizetype i) const { return m_lines.at(i); }
    const Line &operator[](qsizetype i) const { return m_lines.at(i); }
    OrderLines::const_iterator begin() const { return m_lines.cbegin(); }
    OrderLines::const_iterator end() const { return m_lines.cend(); }
    // The list itself (shared line objects), e.g. for a hand-off that copies.
    const OrderLines &lines() const { return m_lines; }
    qsizetype indexOf(const OrderSummary *line) const;

    void append(Line line);
    void removeAt(qsizetype i);
    void clear();
    // Makes the list hold exactly these lines (import into an empty order).
    void replace(const OrderLines &lines);

    // Gives line i a new upload name.
    void rename(qsizetype i, const QString &name);
    // Rebuilds the name index from the lines' current names.
    void reindex();

    // Whether a line other than `except` holds this upload name (case-blind).
    bool holdsName(const QString &name, const OrderSummary *except = nullptr) const;
    // The position of the first line after `after` and at most `last` that
    // holds this name, or -1.
    qsizetype nextWithName(const QString &name, qsizetype after, qsizetype last) const;

private:
    static QString key(const QString &name) { return name.toCaseFolded(); }
    void indexLine(const Line &line, qsizetype position);
    void unindexName(const OrderSummary *line, const QString &name);
    void ensurePositions() const;

    OrderLines m_lines;
    QHash<QString, QList<const OrderSummary *>> m_names;
    mutable QHash<const OrderSummary *, qsizetype> m_positions;
    mutable bool m_positionsValid = true;
};

namespace GlobalMethods {

// The order lines of the current order.
extern OrderLineList CollectedOrderData;
// The ship-to address: one "caption:  value" line per field; empty = none.
extern QString dropShipAddress;
// Keep the ship-to address for the following orders of this run.
extern bool SaveDropShipAddress;
// The row indexes of the order-entry panel's delivery and destination
// choices, as decimal text.
extern QString OrderFormShipIndex;
extern QString OrderFormAddressIndex;
// Whether adding images to an order with order-wide services asks whether
// those services cover the new images.
extern bool QuestionGlobals;
// The counter from which duplicate upload names take their prefixes: 0 at
// start, set to 1 by the main window's Remove All, only growing in between.
extern qint64 DupePrefix;
// The fingerprint (OrderFingerprint, order/savedorder.h) of the order as
// Save Order last wrote it; empty until an order was saved.
extern QByteArray LastSavedOrder;
// An unfinished order brought back into the main window from "Interrupted
// Uploads" (Reload Order): its working folder, and the fingerprint of the
// order as it was brought back (empty while the import is still applied).
// While the order is unchanged it is that order, not a new one. Cleared
// when the main window's order is cleared.
// One that cannot go on as itself (its form is in another key, a picture of
// it cannot be sent) is brought back asNewOrder: it goes to the lab as a
// new order, and its working folder stays in "Temp" until the order is
// kept elsewhere (ReloadedOrderKeptElsewhere).
struct ReloadedOrder {
    QString workingFolder;
    QByteArray fingerprint;
    bool asNewOrder = false;
};
extern ReloadedOrder ReloadedFrom;

// Makes the new line's upload name differ from every line of
// CollectedOrderData. The lines 0..lastIndex that share its name (ignoring
// case) are visited in order: for each, DupePrefix is increased and that
// line becomes "<DupePrefix>-<its name>", then DupePrefix is increased again
// and the new line becomes "<DupePrefix>-<its name>" (later lines are
// compared with that new name, so prefixes may stack: "4-2-x.jpg"). Any name
// that still collides with another line then takes the next counter value
// as its prefix until no two lines share a name. When a name changed, one
// notification "Files to be Renamed" is sent and *renamed is set true (the
// main window then rebuilds its whole file list). A negative lastIndex
// changes nothing. Returns the new line itself, which it does not append.
std::shared_ptr<OrderSummary> checkForDuplicates(const std::shared_ptr<OrderSummary> &newLine,
                                                 qint64 lastIndex, bool *renamed = nullptr);

// Told of every upload name that checkForDuplicates changes, after the
// change, with the name before: the greeting-card subsystem renames the
// image in the cards that name it (OrderSummary::NamedByCards). Default:
// nothing. GUI thread.
using LineRenamedHandler = std::function<void(const OrderSummary &line, const QString &before)>;
void setLineRenamedHandler(LineRenamedHandler handler);

// checkForDuplicates against the whole list (when it holds lines), then
// append. Returns whether any upload name changed.
bool AppendOrderLine(const std::shared_ptr<OrderSummary> &line);

// Every property above back to its value at program start (tests, and a
// fresh order state).
void ResetOrderState();

} // namespace GlobalMethods
