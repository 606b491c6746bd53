#include "order/uploadhandoff.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "order/orderstate.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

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

namespace {

// What a resume reads, on any thread.
UploadResumer::Reading readForResume(const QString &workingFolder)
{
    UploadResumer::Reading read;
    QString reason;
    std::optional<QString> runSheet = RetrieveOrderFormFromTempFolder(workingFolder, &reason);
    if (runSheet) {
        read.order = ReadSavedOrder(QDir(workingFolder).filePath(QString::fromLatin1(kOrderDataFileName)),
                                    &reason);
    }
    if (!runSheet || !read.order) {
        read.order.reset();
        read.error = UploadTexts::kNotResumed().arg(QFileInfo(workingFolder).fileName(), reason);
        return read;
    }
    read.runSheet = *runSheet;
    return read;
}

// An order that an open upload window sends is refused, without a notice.
bool refuseWhileSent(const QString &workingFolder, QString *error)
{
    if (!UploadFolderInUse(workingFolder))
        return false;
    if (error)
        *error = UploadTexts::kOrderBeingSent().arg(QFileInfo(workingFolder).fileName());
    return true;
}

// The GUI-thread part of a resume: the hand-over, or the customer told why not.
bool handOverResumed(const QString &workingFolder, const UploadResumer::Reading &read, QString *error)
{
    if (refuseWhileSent(workingFolder, error))
        return false;
    if (!read.order) {
        if (error)
            *error = read.error;
        SendNotification(kGrowlError(), read.error);
        return false;
    }
    if (DoUpload(*read.order, workingFolder, read.runSheet))
        return true;
    if (error)
        *error = UploadTexts::kNoUploadWindow();
    return false;
}

} // namespace

bool ResumeUpload(const QString &workingFolder, QString *error)
{
    if (refuseWhileSent(workingFolder, error))
        return false;
    return handOverResumed(workingFolder, readForResume(workingFolder), error);
}

} // namespace GlobalMethods

UploadResumer::UploadResumer(QString workingFolder, QObject *parent)
    : QObject(parent), m_folder(std::move(workingFolder))
{
    connect(&m_watcher, &QFutureWatcher<Reading>::finished, this, &UploadResumer::done);
}

void UploadResumer::Run()
{
    if (m_started)
        return;
    m_started = true;
    const QString folder = m_folder;
    if (GlobalMethods::refuseWhileSent(folder, &m_error)) {
        // Nothing to read: the refusal comes by finished() all the same.
        m_refused = true;
        m_watcher.setFuture(QtFuture::makeReadyFuture(Reading{}));
        return;
    }
    m_watcher.setFuture(QtConcurrent::run([folder] {
        try {
            return GlobalMethods::readForResume(folder);
        } catch (...) {
            Reading read;
            read.error = GlobalMethods::UploadTexts::kNotResumed().arg(QFileInfo(folder).fileName(),
                                                                      AppState::kUnknownError());
            return read;
        }
    }));
}

void UploadResumer::cancel()
{
    if (!isRunning())
        return;
    m_watcher.disconnect(this);
    m_canceledByCall = true;
    finish();
}

void UploadResumer::done()
{
    if (m_finished)
        return;
    if (!m_refused)
        m_ok = GlobalMethods::handOverResumed(m_folder, m_watcher.result(), &m_error);
    finish();
}

void UploadResumer::finish()
{
    m_finished = true;
    emit finished(m_ok, m_error);
    if (m_autoDelete)
        deleteLater();
}
