// Importing a saved order into the main window (Main::importTheOrder and,
// once the order has been read, Main::applySavedOrder).
#include "windows/main/mainwindow.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "order/savedorderreader.h"
#include "order/uploadhandoff.h"
#include "windows/main/filelist.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace {

// Everything of the current order that an import may change, taken before
// it starts, so that a failure part-way puts the order back as it was.
struct OrderBefore {
    OrderLines lines;
    // Per line: own order, instructions, upload name (the question about the
    // order for all images and the duplicate rule change them in place).
    struct LineTexts {
        QString order, details, name;
    };
    QList<LineTexts> texts;
    QString globalOrder, globalInstructions, purchaseOrder;
    QString dropShipAddress, shipIndex, addressIndex;
    bool saveDropShipAddress = false;
    qint64 dupePrefix = 0;
    int shipRow = -1, addressRow = -1;
    bool poChecked = false;
    QString poText;

    static OrderBefore take(MainContainerKind *panel)
    {
        OrderBefore before;
        before.lines = GlobalMethods::CollectedOrderData.lines();
        for (const auto &line : std::as_const(before.lines))
            before.texts.append({line->OrderForThisFile, line->Details, line->MyUploadFolderName});
        if (const AppState *state = AppState::instance()) {
            before.globalOrder = state->GlobalOrder;
            before.globalInstructions = state->GlobalInstructions;
            before.purchaseOrder = state->PurchaseOrder;
        }
        before.dropShipAddress = GlobalMethods::dropShipAddress;
        before.shipIndex = GlobalMethods::OrderFormShipIndex;
        before.addressIndex = GlobalMethods::OrderFormAddressIndex;
        before.saveDropShipAddress = GlobalMethods::SaveDropShipAddress;
        before.dupePrefix = GlobalMethods::DupePrefix;
        before.shipRow = panel->ShipMenu()->currentIndex();
        before.addressRow = panel->AddressMenu()->currentIndex();
        before.poChecked = panel->POCheck()->isChecked();
        before.poText = panel->POfield()->text();
        return before;
    }

    void restore(MainContainerKind *panel) const
    {
        // The address before the menus: a ship-to dialog that destination
        // row 2 opens shows the address the order had.
        GlobalMethods::dropShipAddress = dropShipAddress;
        panel->ShipMenu()->setCurrentIndex(shipRow);
        panel->AddressMenu()->setCurrentIndex(addressRow);
        panel->POCheck()->setChecked(poChecked);
        panel->POfield()->setText(poText);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            lines[i]->OrderForThisFile = texts[i].order;
            lines[i]->Details = texts[i].details;
            lines[i]->MyUploadFolderName = texts[i].name;
        }
        GlobalMethods::CollectedOrderData.replace(lines);
        GlobalMethods::CollectedOrderData.reindex();
        if (AppState *state = AppState::instance()) {
            state->GlobalOrder = globalOrder;
            state->GlobalInstructions = globalInstructions;
            state->PurchaseOrder = purchaseOrder;
        }
        GlobalMethods::dropShipAddress = dropShipAddress;
        GlobalMethods::OrderFormShipIndex = shipIndex;
        GlobalMethods::OrderFormAddressIndex = addressIndex;
        GlobalMethods::SaveDropShipAddress = saveDropShipAddress;
        GlobalMethods::DupePrefix = dupePrefix;
    }
};

// The totals the import has added, so that a failure takes them out again.
class Pricing {
public:
    void add(const QString &orderText, qint64 count)
    {
        if (orderText.isEmpty() || count == 0)
            return;
        CalculateOrder::ParseOrderString(orderText, count);
        m_added.append({orderText, count});
    }
    void undo()
    {
        for (qsizetype i = m_added.size() - 1; i >= 0; --i)
            CalculateOrder::ParseOrderString(m_added[i].first, -m_added[i].second);
        m_added.clear();
    }

private:
    QList<std::pair<QString, qint64>> m_added;
};

// A popup row taken from a saved order: a row the menu lacks (another price
// list) leaves the menu as it is.
void selectRow(QComboBox *menu, const QString &row)
{
    bool ok = false;
    const int index = row.trimmed().toInt(&ok);
    const int wanted = ok ? index : 0;
    if (wanted >= 0 && wanted < menu->count())
        menu->setCurrentIndex(wanted);
}

// A reload whose import did not apply as the whole order.
void forgetPendingReload()
{
    if (GlobalMethods::ReloadedFrom.fingerprint.isEmpty())
        GlobalMethods::ReloadedFrom = {};
}

} // namespace

void Main::reloadInterruptedOrder(const QString &workingFolder, bool asNewOrder)
{
    if (workingFolder.isEmpty())
        return;
    if (busy()) {
        // Brought back once the window is free (SetButtons, at the end of
        // every listing, import and thumbnail pass); the customer is told
        // why it does not come at once.
        const bool told = m_pendingReload == workingFolder;
        m_pendingReload = workingFolder;
        m_pendingReloadAsNewOrder = asNewOrder;
        const QString when = UploadUnderWay().isEmpty() ? kReloadWhenFree() : kReloadAfterUpload();
        if (!told)
            GlobalMethods::SendNotification(kReloadOrderTitle(), when.arg(QFileInfo(workingFolder).fileName()));
        return;
    }
    m_pendingReload.clear();
    // Known as that order once it is applied (applyImportSlice).
    GlobalMethods::ReloadedFrom = {workingFolder, {}, asNewOrder};
    importTheOrder(QDir(workingFolder).filePath(QLatin1String(GlobalMethods::kOrderDataFileName)));
}

void Main::reloadPendingOrder()
{
    if (m_pendingReload.isEmpty() || busy())
        return;
    const QString folder = std::exchange(m_pendingReload, QString());
    reloadInterruptedOrder(folder, m_pendingReloadAsNewOrder);
}

void Main::importTheOrder(const QString &file)
{
    if (file.isEmpty() || busy())
        return;
    // The file is read, and its images' files looked at, on a worker; the
    // window is busy meanwhile. The reader tells the customer itself why a
    // file cannot be read.
    auto *reader = new SavedOrderReader(file, this);
    reader->setAutoDelete(true);
    connect(reader, &SavedOrderReader::finished, this, &Main::applySavedOrder);
    m_orderReader = reader;
    reader->Run();
    SetButtons();
    m_mainContainer1->CheckForLegalOrder();
}

// An import being applied: the order read, and what is needed to put the
// order back as it was.
struct Main::ImportApplying {
    SavedOrderRead read;
    OrderBefore before;
    Pricing pricing;
    qint64 whereBefore = 0;
    bool merge = false;
    // The next line of the file to join the order.
    qsizetype next = 0;
};

void Main::applySavedOrder(const SavedOrderRead &read)
{
    if (!read.order) {
        forgetPendingReload();
        // Nothing changes: the window is as it was before the import.
        SetButtons();
        m_mainContainer1->CheckForLegalOrder();
        m_mainContainer1->QuantityField()->setEnabled(ListIndex() >= 0);
        return;
    }
    auto job = std::make_shared<ImportApplying>();
    job->read = read;
    MainHooks::savedLinesLoaded(job->read.order->lines);
    job->before = OrderBefore::take(MainContainer1());
    job->whereBefore = WhereToStartListing;
    m_applying = job;
    // Busy until the thumbnail pass that follows has ended; no order is
    // entered for lines still joining.
    m_mainContainer1->HoldOrderEntry(true);
    Importing = true;
    const auto endImport = qScopeGuard([this] { Importing = false; });
    try {
        WhereToStartListing = FileList()->count();
        job->merge = !GlobalMethods::CollectedOrderData.isEmpty();
        AppState *state = AppState::instance();
        if (job->merge && state && !state->GlobalOrder.isEmpty() && GlobalMethods::QuestionGlobals)
            MainHooks::askGlobalOrderAddition(this);
    } catch (const std::exception &failure) {
        undoImport(job, QString::fromLocal8Bit(failure.what()));
        return;
    } catch (...) {
        undoImport(job, AppState::kUnknownError());
        return;
    }
    applyImportSlice();
}

void Main::applyImportSlice()
{
    // The lines join a slice at a time, a turn of the event loop each, so
    // that a large order never holds the window; the header and the rows
    // not shown yet follow the last slice.
    constexpr qsizetype kLinesPerSlice = 1000;
    const std::shared_ptr<ImportApplying> job = m_applying;
    if (!job)
        return;
    Importing = true;
    const auto endImport = qScopeGuard([this] { Importing = false; });
    AppState *state = AppState::instance();
    const SavedOrderHeader &header = job->read.order->header;
    const OrderLines &loaded = job->read.order->lines;
    MainContainerKind *panel = MainContainer1();
    try {
        const qsizetype end = std::min(loaded.size(), job->next + kLinesPerSlice);
        for (; job->next < end; ++job->next) {
            const auto &line = loaded[job->next];
            if (job->merge) {
                // Each added image carries the file's order-wide services
                // and instructions in its own; the current header stays as
                // it is.
                line->OrderForThisFile += header.orderAllFiles;
                line->Details += QLatin1Char('\n') + header.instructionsAllFiles;
            }
            noteReadable(line, !job->read.unreadableLines.contains(job->next));
            job->pricing.add(line->OrderForThisFile, line->charged() ? 1 : 0);
            // Upload names: cleaned by the loader, made unique here against
            // the whole order.
            if (GlobalMethods::AppendOrderLine(line))
                WhereToStartListing = 0;
        }
        if (job->next < loaded.size()) {
            showListedLines(WhereToStartListing == 0);
            QMetaObject::invokeMethod(this, &Main::applyImportSlice, Qt::QueuedConnection);
            return;
        }
        if (job->merge) {
            // The order for all images, kept for the added images ("Yes"),
            // counts once for each of them, as for images added by a listing.
            if (state)
                job->pricing.add(state->GlobalOrder, chargedLines(loaded));
        } else {
            if (state) {
                state->GlobalOrder = header.orderAllFiles;
                state->GlobalInstructions = header.instructionsAllFiles;
            }
            // The file's address first, so that the ship-to dialog that the
            // destination row 2 opens shows it; the menus' changes keep it
            // while importing. The delivery then: its change puts the
            // destination back to row 1, then the saved destination is
            // chosen.
            GlobalMethods::dropShipAddress = header.dropShipAddress;
            selectRow(panel->ShipMenu(), header.deliveryMethod);
            selectRow(panel->AddressMenu(), header.shipOption);
            const bool po = !header.purchaseOrder.isEmpty();
            panel->POCheck()->setChecked(po);
            panel->POfield()->setVisible(po);
            panel->POfield()->setText(header.purchaseOrder);
            if (state)
                state->PurchaseOrder = header.purchaseOrder;
            job->pricing.add(header.orderAllFiles, chargedLines(loaded));
            // The order is the saved one: quitting does not ask about it
            // until it changes. One read from "Temp" is not kept by the
            // customer anywhere: quitting asks.
            const QByteArray fingerprint = GlobalMethods::OrderFingerprint(GlobalMethods::SnapshotCurrentOrder(
                state ? state->GlobalOrder : QString(), state ? state->GlobalInstructions : QString(), QString()));
            GlobalMethods::LastSavedOrder =
                GlobalMethods::InWorkingFolder(job->read.file) ? QByteArray() : fingerprint;
            // Brought back from "Interrupted Uploads": that order while it
            // stays as it is now.
            if (!GlobalMethods::ReloadedFrom.workingFolder.isEmpty() && GlobalMethods::ReloadedFrom.fingerprint.isEmpty())
                GlobalMethods::ReloadedFrom.fingerprint = fingerprint;
            else
                GlobalMethods::ReloadedFrom = {};
        }
        // Added to another order: a new order. One brought back to be sent
        // anew is part of it, and its folder goes once it is kept elsewhere.
        if (job->merge && GlobalMethods::ReloadedFrom.asNewOrder && GlobalMethods::ReloadedFrom.fingerprint.isEmpty())
            GlobalMethods::ReloadedFrom.fingerprint = GlobalMethods::OrderFingerprint(GlobalMethods::SnapshotCurrentOrder(
                state ? state->GlobalOrder : QString(), state ? state->GlobalInstructions : QString(), QString()));
        forgetPendingReload();
        m_applying.reset();
        doListingStuff();
    } catch (const std::exception &failure) {
        undoImport(job, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        undoImport(job, AppState::kUnknownError());
    }
}

void Main::undoImport(const std::shared_ptr<ImportApplying> &job, const QString &reason)
{
    // A failure part-way: the totals, the order and the rows as they were,
    // and the customer told.
    m_applying.reset();
    forgetPendingReload();
    job->pricing.undo();
    for (const auto &line : job->read.order->lines)
        m_unreadable.remove(line.get());
    job->before.restore(MainContainer1());
    WhereToStartListing = 0;
    try {
        doListingStuff();
    } catch (...) {
    }
    WhereToStartListing = job->whereBefore;
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                    kImportFailed().arg(QFileInfo(job->read.file).fileName(), reason));
}
