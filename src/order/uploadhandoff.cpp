#include "order/uploadhandoff.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "order/orderstate.h"

#include <QDir>
#include <QFileInfo>

namespace GlobalMethods {
namespace {

UploadWindowFactory &factory()
{
    static UploadWindowFactory f;
    return f;
}

bool handOver(UploadHandOff handOff)
{
    if (!factory()) {
        SendNotification(kGrowlError(), UploadTexts::kNoUploadWindow());
        return false;
    }
    factory()(handOff);
    return true;
}

} // namespace

void setUploadWindowFactory(UploadWindowFactory f) { factory() = std::move(f); }

bool DoUpload(const OrderLines &orders, const QString &workingFolder, const QString &runSheet)
{
    UploadHandOff h;
    h.workingFolder = workingFolder;
    h.runSheet = runSheet;
    if (const AppState *app = AppState::instance()) {
        h.globalOrder = app->GlobalOrder;
        h.globalInstructions = app->GlobalInstructions;
        h.header.purchaseOrder = app->PurchaseOrder;
    }
    h.orders = copyOrderLines(orders);
    h.header.deliveryMethod = OrderFormShipIndex;
    h.header.shipOption = OrderFormAddressIndex;
    h.header.dropShipAddress = dropShipAddress;
    h.header.orderAllFiles = h.globalOrder;
    h.header.instructionsAllFiles = h.globalInstructions;
    h.header.target = QFileInfo(workingFolder).fileName();
    return handOver(std::move(h));
}

bool DoUpload(const SavedOrder &reloaded, const QString &workingFolder, const QString &runSheet)
{
    UploadHandOff h;
    h.workingFolder = workingFolder;
    h.runSheet = runSheet;
    h.globalOrder = reloaded.header.orderAllFiles;
    h.globalInstructions = reloaded.header.instructionsAllFiles;
    h.orders = copyOrderLines(reloaded.lines);
    h.header = reloaded.header;
    h.header.target = QFileInfo(workingFolder).fileName();
    h.resumed = true;
    return handOver(std::move(h));
}

std::optional<QString> PullRunSheetFromOrderForm(const QString &file, QString *error)
{
    const QString name = QFileInfo(file).fileName();
    QString cipherText;
    QString reason;
    if (!OpenTextFile(file, &cipherText, &reason)) {
        if (error)
            *error = UploadTexts::kOrderFormUnreadable().arg(name, reason);
        return std::nullopt;
    }
    const QString plain = BletchleyPark().DoDecryption(cipherText);
    const QString separator = QString::fromLatin1(kOrderFormSeparator);
    const qsizetype start = plain.indexOf(separator);
    QString runSheet;
    if (start >= 0) {
        const qsizetype from = start + separator.size();
        const qsizetype next = plain.indexOf(separator, from);
        runSheet = plain.mid(from, next < 0 ? -1 : next - from).trimmed();
    }
    if (runSheet.isEmpty()) {
        if (error)
            *error = UploadTexts::kOrderFormWithoutRunSheet().arg(name);
        return std::nullopt;
    }
    return runSheet;
}

std::optional<QString> RetrieveOrderFormFromTempFolder(const QString &folder, QString *error)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &file : files) {
        if (file.contains(u".txt", Qt::CaseInsensitive))
            return PullRunSheetFromOrderForm(dir.filePath(file), error);
    }
    if (error)
        *error = UploadTexts::kNoOrderForm().arg(QFileInfo(folder).fileName());
    return std::nullopt;
}

bool ResumeUpload(const QString &workingFolder, QString *error)
{
    const QString folderName = QFileInfo(workingFolder).fileName();
    QString reason;
    std::optional<SavedOrder> order;
    std::optional<QString> runSheet = RetrieveOrderFormFromTempFolder(workingFolder, &reason);
    if (runSheet) {
        order = ReadSavedOrder(QDir(workingFolder).filePath(QString::fromLatin1(kOrderDataFileName)),
                                    &reason);
    }
    if (!runSheet || !order) {
        const QString message = UploadTexts::kNotResumed().arg(folderName, reason);
        if (error)
            *error = message;
        SendNotification(kGrowlError(), message);
        return false;
    }
    return DoUpload(*order, workingFolder, *runSheet);
}

} // namespace GlobalMethods
