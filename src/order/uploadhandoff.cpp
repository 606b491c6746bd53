#include "order/uploadhandoff.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "order/calculateorder.h"
#include "order/filedigests.h"
#include "order/orderstate.h"
#include "order/orderwriter.h"
#include "order/runsheet.h"
#include "order/sendable.h"
#include "order/sentregister.h"
#include "settings/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace GlobalMethods {
namespace {

UploadWindowFactory &factory()
{
    static UploadWindowFactory f;
    return f;
}

OrderFormWriter &formWriter()
{
    static OrderFormWriter w;
    return w;
}

// Removes a folder that SecureNewOrder made and filled with plain files.
void removeStaged(const QString &folder)
{
    QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.isSymLink())
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(folder);
}

// How many files that changed since their check (their size or
// modification time) are read again before a hand-over. The upload reads
// every file again before it sends any, by the same rule, so one beyond
// these is refused there.
constexpr int kRereadAtHandOver = 16;

// The order's first image that cannot be sent (it is empty, cut short,
// not the picture its name says, cannot be read, and with missingToo is
// gone) as the lines' checks found it: its upload name and why; nothing
// when every one can.
struct Unsendable {
    QString name, why;
};
std::optional<Unsendable> firstUnsendable(const OrderLines &lines, bool missingToo)
{
    for (const auto &line : lines) {
        if (!line)
            continue;
        const QString &why = line->FileProblem;
        if (!why.isEmpty() && (missingToo || why != SendableTexts::kIsNotFound()))
            return Unsendable{line->MyUploadFolderName, why};
    }
    return std::nullopt;
}

// A new order's writes, as the worker ended them.
struct Secured {
    bool ok = false;
    QString error;
};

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

bool AnyFileChangedSinceCheck(const OrderLines &lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const auto &line) { return line && FileChangedSinceCheck(*line); });
}

void RecheckChangedFiles(const OrderLines &lines)
{
    int reread = 0;
    for (const auto &line : lines) {
        if (!line || !FileChangedSinceCheck(*line))
            continue;
        if (!QFileInfo::exists(line->filePath()))
            line->FileProblem = SendableTexts::kIsNotFound();
        else if (reread++ < kRereadAtHandOver)
            CheckLineFile(*line);
    }
}

void setUploadWindowFactory(UploadWindowFactory f) { factory() = std::move(f); }

void setOrderFormWriter(OrderFormWriter w) { formWriter() = std::move(w); }

bool SecureNewOrder(const UploadHandOff &handOff, QString *error)
{
    return SecureNewOrder(handOff, formWriter() ? formWriter()(handOff) : OrderFormWrite(), error);
}

bool SecureNewOrder(const UploadHandOff &handOff, const OrderFormWrite &form, QString *error)
{
    const QFileInfo target(handOff.workingFolder);
    const QString name = target.fileName();
    const QString staging = QDir(target.absolutePath()).filePath(u'.' + name);
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A folder left by an earlier attempt that the program did not survive
    // holds nothing the customer still has: this order is written anew.
    if (QFileInfo(staging).isDir() && !QFileInfo(staging).isSymLink())
        removeStaged(staging);
    // The working folder itself is the program's too: owner only when it
    // has to be made here.
    const QString parent = target.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        QDir().mkpath(QFileInfo(parent).absolutePath());
        CreatePrefsFolders(parent);
    }
    if (!QFileInfo(parent).isDir() || !CreatePrefsFolders(staging)) {
        const int failure = errno;
        return refuse(UploadTexts::kFolderNotMade().arg(
            name, SaveFile::Words(SaveFile::CauseOf(parent, failure), qt_error_string(failure))));
    }

    // Each recorded as it is written (FileDigests): a resume sends neither
    // as it is once it differs from what was written.
    const QString dataName = QString::fromLatin1(kOrderDataFileName);
    const SaveFile::Outcome data = FileDigests::WriteWhole(staging, dataName, SavedOrderDocument(handOff.savedOrder()));
    if (!data.ok) {
        removeStaged(staging);
        return refuse(OrderWriter::kNotSaved().arg(dataName, data.reason));
    }
    QString why;
    if (form && !form(staging, &why)) {
        removeStaged(staging);
        return refuse(why);
    }
    // The order's folder appears whole: an empty one of its name gives way,
    // anything else in its place is kept and the order is not.
    if (target.isDir() && !target.isSymLink())
        QDir().rmdir(target.filePath());
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target.filePath()).constData()) != 0) {
        const int failure = errno;
        const QString reason = SaveFile::Words(SaveFile::CauseOf(parent, failure), qt_error_string(failure));
        removeStaged(staging);
        return refuse(UploadTexts::kFolderNotMade().arg(name, reason));
    }
    return true;
}

bool DoUpload(const OrderLines &orders, const QString &workingFolder, const QString &runSheet, HandOverDone done)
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
    h.paymentTerms = PaymentChoice::PaymentTerms(Prefs::root());
    h.orderDate = QDate::currentDate();
    if (!factory()) {
        SendNotification(kGrowlError(), UploadTexts::kNoUploadWindow());
        return false;
    }
    // A file that cannot be sent keeps the whole order here, before
    // anything connects: as the lines' checks found it (the caller has
    // looked again at the files that changed since, RecheckChangedFiles).
    if (const std::optional<Unsendable> file = firstUnsendable(h.orders, true)) {
        SendNotification(kGrowlError(), UploadTexts::kNotSent().arg(CannotBeSent(file->name, file->why)));
        return false;
    }
    // On disk before anything lets go of it: written on a worker (a slow
    // disk's syncs would freeze the windows), the form's text taken here.
    const OrderFormWrite form = formWriter() ? formWriter()(h) : OrderFormWrite();
    auto *writing = new QFutureWatcher<Secured>();
    QObject::connect(writing, &QFutureWatcherBase::finished, [writing, h, done = std::move(done)] {
        writing->deleteLater();
        const Secured secured = writing->result();
        bool handedOver = false;
        if (!secured.ok)
            SendNotification(kGrowlError(), secured.error + u' ' + UploadTexts::kStaysInMainWindow());
        else if ((handedOver = handOver(h)))
            PaymentChoice::ForgetCardCode(); // the card code served this order only
        if (done)
            done(handedOver);
    });
    writing->setFuture(QtConcurrent::run([h, form] {
        Secured secured;
        try {
            secured.ok = SecureNewOrder(h, form, &secured.error);
        } catch (...) {
            secured.error = UploadTexts::kFolderNotMade().arg(QFileInfo(h.workingFolder).fileName(),
                                                              AppState::kUnknownError());
        }
        return secured;
    }));
    return true;
}

bool DoUpload(const SavedOrder &reloaded, const QString &workingFolder, const QString &runSheet, ResumedForm form,
              const QDate &orderDate)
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
    h.paymentToChoose = form == ResumedForm::PaymentToChoose;
    h.formMadeAnew = form != ResumedForm::Kept;
    h.orderDate = orderDate;
    return handOver(std::move(h));
}

namespace {

// Why an order form gave no run sheet: the parts of a sentence, so that
// each caller says it once in its own words.
struct FormProblem {
    enum Kind { None, NoOrderForm, Unreadable, OtherKey, NoRunSheet } kind = None;
    QString fileName;
    QString reason; // the system's reason, for Unreadable
};

// The run sheet of an order form's bytes.
std::optional<QString> runSheetOfBytes(const QByteArray &bytes, FormProblem *problem)
{
    const QString plain = BletchleyPark().DoDecryption(QString::fromUtf8(bytes));
    const QString separator = QString::fromLatin1(kOrderFormSeparator);
    const qsizetype start = plain.indexOf(separator);
    // Without its separator the form was enciphered with another key (the
    // lab changed it) or is no order form at all: it does not decipher.
    if (start < 0 && !bytes.trimmed().isEmpty()) {
        problem->kind = FormProblem::OtherKey;
        return std::nullopt;
    }
    QString runSheet;
    if (start >= 0) {
        const qsizetype from = start + separator.size();
        const qsizetype next = plain.indexOf(separator, from);
        runSheet = plain.mid(from, next < 0 ? -1 : next - from).trimmed();
    }
    if (runSheet.isEmpty()) {
        problem->kind = FormProblem::NoRunSheet;
        return std::nullopt;
    }
    return runSheet;
}

std::optional<QString> runSheetOf(const QString &file, FormProblem *problem)
{
    problem->fileName = QFileInfo(file).fileName();
    const std::optional<QByteArray> bytes = ReadOrderFile(file, &problem->reason);
    if (!bytes) {
        problem->kind = FormProblem::Unreadable;
        return std::nullopt;
    }
    return runSheetOfBytes(*bytes, problem);
}

// The first file of the working folder (by name) whose name holds ".txt",
// as the readers of the form take it; empty when there is none.
QString orderFormIn(const QString &workingFolder)
{
    const QDir dir(workingFolder);
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (file.contains(u".txt", Qt::CaseInsensitive))
            return file;
    }
    return {};
}

std::optional<QString> runSheetInFolder(const QString &folder, FormProblem *problem)
{
    if (const QString form = orderFormIn(folder); !form.isEmpty())
        return runSheetOf(QDir(folder).filePath(form), problem);
    problem->kind = FormProblem::NoOrderForm;
    return std::nullopt;
}

QString formError(const FormProblem &problem, const QString &folder)
{
    switch (problem.kind) {
    case FormProblem::NoOrderForm:
        return UploadTexts::kNoOrderForm().arg(QFileInfo(folder).fileName());
    case FormProblem::Unreadable:
        return UploadTexts::kOrderFormUnreadable().arg(problem.fileName, problem.reason);
    case FormProblem::OtherKey:
        return UploadTexts::kOrderFormOtherKey().arg(problem.fileName);
    case FormProblem::NoRunSheet:
        return UploadTexts::kOrderFormWithoutRunSheet().arg(problem.fileName);
    case FormProblem::None:
        break;
    }
    return {};
}

} // namespace

std::optional<QString> PullRunSheetFromOrderForm(const QString &file, QString *error)
{
    FormProblem problem;
    std::optional<QString> runSheet = runSheetOf(file, &problem);
    if (!runSheet && error)
        *error = formError(problem, QFileInfo(file).path());
    return runSheet;
}

std::optional<QString> RetrieveOrderFormFromTempFolder(const QString &folder, QString *error)
{
    FormProblem problem;
    std::optional<QString> runSheet = runSheetInFolder(folder, &problem);
    if (!runSheet && error)
        *error = formError(problem, folder);
    return runSheet;
}

namespace {

// Registered by the interrupted-uploads window; the plain notice otherwise.
OrderFormOtherKeyHandler g_otherKeyHandler = [](const QString &, const QString &why, ResumeStop) {
    SendNotification(kGrowlError(), why);
};

} // namespace

void setOrderFormOtherKeyHandler(OrderFormOtherKeyHandler handler)
{
    if (handler)
        g_otherKeyHandler = std::move(handler);
    else
        g_otherKeyHandler = [](const QString &, const QString &why, ResumeStop) {
            SendNotification(kGrowlError(), why);
        };
}

namespace {

// The order data, held to their record. False, with the sentence in read,
// when they are not sent.
bool readOrderData(const QString &workingFolder, UploadResumer::Reading *read)
{
    const QString folderName = QFileInfo(workingFolder).fileName();
    const QString dataName = QString::fromLatin1(kOrderDataFileName);
    QString reason;
    const std::optional<QByteArray> document = ReadOrderFile(QDir(workingFolder).filePath(dataName), &reason);
    if (!document) {
        read->error = UploadTexts::kResumeSavedOrderUnreadable().arg(folderName, dataName, reason);
        return false;
    }
    const FileDigests::Verdict verdict = FileDigests::Check(workingFolder, dataName, *document);
    read->order = ParseSavedOrder(*document);
    if (FileDigests::Disowned(verdict)) {
        const QString why = verdict == FileDigests::Verdict::Differs ? UploadTexts::kNotAsWritten() : UploadTexts::kUnchecked();
        // What still reads as an order can be brought back and checked by
        // the customer; nothing of these data is sent as they are.
        read->dataChanged = read->order.has_value();
        read->error = (read->dataChanged ? UploadTexts::kResumeDataChanged() : UploadTexts::kResumeDataDamaged())
                          .arg(folderName, dataName, why);
        read->order.reset();
        return false;
    }
    if (!read->order) {
        read->error = UploadTexts::kResumeNotASavedOrder().arg(folderName, dataName);
        return false;
    }
    // An earlier version kept no record: what reads as an order is taken,
    // and held to these bytes from now on.
    if (verdict == FileDigests::Verdict::NoRecord)
        read->dataToRecord = FileDigests::Of(*document);
    return true;
}

// The day an order form's name gives (OrderForm::FileName, "Order-2024-05-01.txt"),
// or today for none: a form made anew keeps the day its order was placed,
// and so the name of the form it replaces, on the lab's server too.
QDate formDate(const QString &formName)
{
    const QDate date = QDate::fromString(formName, QStringLiteral("'Order-'yyyy-MM-dd'.txt'"));
    return date.isValid() ? date : QDate::currentDate();
}

// The order form's run sheet, held to the form's record. The form is made
// anew from the order data (formToMake) where there is none (the program
// ended between its order data and its form), where it is not the one
// written for this order as it is now, and where an earlier version, which
// kept no record, wrote the folder.
void readOrderForm(const QString &workingFolder, UploadResumer::Reading *read)
{
    const QString folderName = QFileInfo(workingFolder).fileName();
    const QString formName = orderFormIn(workingFolder);
    read->formDate = formDate(formName);
    if (read->dataToRecord || formName.isEmpty()) {
        read->formToMake = true;
        return;
    }
    QString reason;
    const std::optional<QByteArray> bytes = ReadOrderFile(QDir(workingFolder).filePath(formName), &reason);
    if (bytes && FileDigests::Check(workingFolder, formName, *bytes) != FileDigests::Verdict::Matches) {
        read->formToMake = true;
        read->formNotAsWritten = formName;
        return;
    }
    FormProblem form{FormProblem::Unreadable, formName, reason};
    const std::optional<QString> runSheet = bytes ? runSheetOfBytes(*bytes, &form) : std::nullopt;
    if (runSheet) {
        read->runSheet = *runSheet;
        return;
    }
    read->order.reset();
    switch (form.kind) {
    case FormProblem::OtherKey:
        read->error = UploadTexts::kResumeOtherKey().arg(folderName, formName);
        read->otherKey = true;
        break;
    case FormProblem::NoRunSheet:
        read->error = UploadTexts::kResumeWithoutRunSheet().arg(folderName, formName);
        break;
    case FormProblem::None:
    case FormProblem::NoOrderForm:
    case FormProblem::Unreadable:
        read->error = UploadTexts::kResumeOrderFormUnreadable().arg(folderName, formName, form.reason);
        break;
    }
}

// What a resume reads, on any thread. A failure is one sentence that names
// the order's folder and the file, with the system's reason alone.
UploadResumer::Reading readForResume(const QString &workingFolder)
{
    UploadResumer::Reading read;
    if (!readOrderData(workingFolder, &read))
        return read;
    // Handed over with a file that cannot be sent (by an earlier version):
    // refused before it connects, and the customer asked once what becomes
    // of it, as for a form that no longer reads. A file that is not there
    // (a disk not mounted now) is the upload's to report; it may be back.
    RecheckChangedFiles(read.order->lines);
    if (const std::optional<Unsendable> file = firstUnsendable(read.order->lines, false)) {
        read.order.reset();
        read.error = UploadTexts::kResumeUnsendable().arg(QFileInfo(workingFolder).fileName(), file->name, file->why);
        read.otherKey = true;
        read.pictureUnsendable = true;
        return read;
    }
    readOrderForm(workingFolder, &read);
    return read;
}

// Removes the working folder's files that the readers could take for its
// order form (the name holds ".txt"): none is the one written for the order
// as it is now. False, with the system's reason, when one stays.
bool removeOrderForms(const QString &workingFolder, QString *reason)
{
    const QDir dir(workingFolder);
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!file.fileName().contains(u".txt", Qt::CaseInsensitive))
            continue;
        QFile form(file.filePath());
        if (!form.remove()) {
            *reason = form.errorString();
            return false;
        }
    }
    return true;
}

// The order form of an order whose folder holds no form written for it as
// it is now, made from its order data as the hand-off makes a new order's
// form: the run sheet priced with the current list, the payment as the
// preferences keep it (without the card code, which the upload window asks
// for). What it says is taken on the GUI thread (planOrderForm), and it is
// written on a worker (writeOrderFormAnew) before the hand-over.
struct FormAnew {
    QString runSheet;
    QDate orderDate;
    // A payment chosen for this session only, or none, is no answer for
    // this order: then only the run sheet is made, and the upload window
    // asks the customer before it writes the form.
    bool paymentToChoose = false;
    // The form's writing; empty while the payment is to be chosen.
    OrderFormWrite write;
};

// GUI thread, as the form writer reads the preferences. False, with
// *error, when no form can be made.
bool planOrderForm(const QString &workingFolder, const UploadResumer::Reading &read, FormAnew *anew, QString *error)
{
    if (!formWriter()) {
        *error = UploadTexts::kResumeNoOrderForm().arg(QFileInfo(workingFolder).fileName());
        return false;
    }
    const SavedOrder &order = *read.order;
    RunSheetInput input;
    input.purchaseOrder = order.header.purchaseOrder;
    input.dropShipAddress = order.header.dropShipAddress;
    input.summary = CalculateOrder::SummaryLinesOf(order.lines, order.header.orderAllFiles);
    input.globalOrder = order.header.orderAllFiles;
    input.globalInstructions = order.header.instructionsAllFiles;
    input.lines = order.lines;
    UploadHandOff h;
    h.workingFolder = workingFolder;
    h.runSheet = CreateRunSheet(input);
    h.globalOrder = order.header.orderAllFiles;
    h.globalInstructions = order.header.instructionsAllFiles;
    h.orders = order.lines;
    h.header = order.header;
    h.paymentTerms = PaymentChoice::PaymentTerms(Prefs::root());
    h.orderDate = read.formDate;
    anew->runSheet = h.runSheet;
    anew->orderDate = h.orderDate;
    anew->paymentToChoose = !PaymentChoice::ChoiceKept(Prefs::root());
    if (!anew->paymentToChoose)
        anew->write = formWriter()(h);
    return true;
}

// Any thread: an earlier version's order data recorded as they were read,
// whatever form the folder held removed, then the new form written (none
// while the payment is to be chosen). Empty when it is on disk, else the
// customer's sentence of why not.
QString writeOrderFormAnew(const QString &workingFolder, const std::optional<FileDigests::Digest> &dataToRecord,
                           const OrderFormWrite &write)
{
    const QString name = QFileInfo(workingFolder).fileName();
    if (dataToRecord) {
        const SaveFile::Outcome recorded =
            FileDigests::Record(workingFolder, QString::fromLatin1(kOrderDataFileName), *dataToRecord);
        if (!recorded.ok)
            return UploadTexts::kNotResumed().arg(name, recorded.reason);
    }
    QString reason;
    if (!removeOrderForms(workingFolder, &reason))
        return UploadTexts::kNotResumed().arg(name, reason);
    QString why;
    if (write && !write(workingFolder, &why))
        return UploadTexts::kNotResumed().arg(name, why);
    return {};
}

// The same on a worker, a fault told as the others are.
QFuture<QString> writeOrderFormAnewOnWorker(const QString &workingFolder, const UploadResumer::Reading &read,
                                            const FormAnew &anew)
{
    return QtConcurrent::run([workingFolder, data = read.dataToRecord, write = anew.write] {
        try {
            return writeOrderFormAnew(workingFolder, data, write);
        } catch (...) {
            return UploadTexts::kNotResumed().arg(QFileInfo(workingFolder).fileName(), AppState::kUnknownError());
        }
    });
}

// A form that could not be made: the customer is told.
bool formNotMade(const QString &why, QString *error)
{
    if (error)
        *error = why;
    SendNotification(kGrowlError(), why);
    return false;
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

// A resume refused because another work holds the order: the customer is
// told of a cancellation or another copy of the program; an upload window
// or another resume of this program's sends the order and says so itself.
void refuseHeld(const QString &workingFolder, OrderFolderWork heldBy, QString *error)
{
    const QString why = OrderFolderRefusal(workingFolder, heldBy);
    if (error)
        *error = why;
    if (heldBy == OrderFolderWork::Cancel || heldBy == OrderFolderWork::OtherCopy)
        SendNotification(kGrowlError(), why);
}

// Whether what a resume read can be handed over: false, the customer told
// why, when not. GUI thread.
bool mayHandOver(const QString &workingFolder, const UploadResumer::Reading &read, QString *error)
{
    if (refuseWhileSent(workingFolder, error))
        return false;
    if (read.order)
        return true;
    if (error)
        *error = read.error;
    if (read.otherKey || read.dataChanged)
        g_otherKeyHandler(workingFolder, read.error,
                          read.dataChanged         ? ResumeStop::OrderDataChanged
                          : read.pictureUnsendable ? ResumeStop::PictureUnsendable
                                                   : ResumeStop::OrderFormOtherKey);
    else
        SendNotification(kGrowlError(), read.error);
    return false;
}

// The hand-over of a resumed order with its form as it was kept, or made
// anew (anew) and on disk. GUI thread.
bool handOverRead(const QString &workingFolder, const UploadResumer::Reading &read, const FormAnew *anew,
                  QString *error)
{
    if (refuseWhileSent(workingFolder, error))
        return false;
    QString runSheet = read.runSheet;
    ResumedForm form = ResumedForm::Kept;
    QDate orderDate;
    if (anew) {
        runSheet = anew->runSheet;
        orderDate = anew->orderDate;
        form = anew->paymentToChoose ? ResumedForm::PaymentToChoose : ResumedForm::MadeAnew;
        const QString name = QFileInfo(workingFolder).fileName();
        if (!read.formNotAsWritten.isEmpty())
            SendNotification(kGrowlError(), UploadTexts::kOrderFormMadeAnew().arg(read.formNotAsWritten, name));
        else if (read.dataToRecord)
            Transcript::instance()->append(UploadTexts::kOrderFormOfEarlierVersion().arg(name) + u'\n');
    }
    if (DoUpload(*read.order, workingFolder, runSheet, form, orderDate))
        return true;
    if (error)
        *error = UploadTexts::kNoUploadWindow();
    return false;
}

// The GUI-thread part of a resume, its form made anew on the calling thread:
// the hand-over, or the customer told why not.
bool handOverResumed(const QString &workingFolder, const UploadResumer::Reading &read, QString *error)
{
    if (!mayHandOver(workingFolder, read, error))
        return false;
    if (!read.formToMake)
        return handOverRead(workingFolder, read, nullptr, error);
    FormAnew anew;
    QString why;
    if (!planOrderForm(workingFolder, read, &anew, &why))
        return formNotMade(why, error);
    why = writeOrderFormAnew(workingFolder, read.dataToRecord, anew.write);
    if (!why.isEmpty())
        return formNotMade(why, error);
    return handOverRead(workingFolder, read, &anew, error);
}

} // namespace

QString OrderFolderRefusal(const QString &workingFolder, OrderFolderWork heldBy)
{
    const QString name = QFileInfo(workingFolder).fileName();
    switch (heldBy) {
    case OrderFolderWork::Resume:
        return UploadTexts::kOrderBeingResumed().arg(name);
    case OrderFolderWork::Cancel:
        return UploadTexts::kOrderBeingCancelled().arg(name);
    case OrderFolderWork::OtherCopy:
        return UploadTexts::kOrderInOtherCopy().arg(name);
    case OrderFolderWork::Upload:
    case OrderFolderWork::None:
        break;
    }
    return UploadTexts::kOrderBeingSent().arg(name);
}

bool ResumeUpload(const QString &workingFolder, QString *error)
{
    OrderFolderWork heldBy = OrderFolderWork::None;
    if (!ClaimOrderFolder(workingFolder, OrderFolderWork::Resume, &heldBy)) {
        refuseHeld(workingFolder, heldBy, error);
        return false;
    }
    const bool handedOver = handOverResumed(workingFolder, readForResume(workingFolder), error);
    ReleaseOrderFolder(workingFolder, OrderFolderWork::Resume);
    return handedOver;
}

namespace {

// What UploadReloadedOrder looks at before the resume, on a worker.
struct ReloadedLook {
    std::optional<QDateTime> sentOn;
    bool dataThere = false;
    // Its order data are no longer those this order wrote.
    bool dataDisowned = false;
};

ReloadedLook lookAtReloaded(const QString &workingFolder)
{
    ReloadedLook look;
    look.sentOn = SentRegister::SentOn(QFileInfo(workingFolder).fileName());
    if (look.sentOn)
        return look;
    const QString data = QDir(workingFolder).filePath(QLatin1String(kOrderDataFileName));
    look.dataThere = QFileInfo(data).isFile();
    if (const std::optional<QByteArray> bytes = look.dataThere ? ReadOrderFile(data) : std::nullopt)
        look.dataDisowned =
            FileDigests::Disowned(FileDigests::Check(workingFolder, QLatin1String(kOrderDataFileName), *bytes));
    return look;
}

} // namespace

void UploadReloadedOrder(const QString &workingFolder, QObject *context, ReloadedUploadDone done)
{
    auto *looking = new QFutureWatcher<ReloadedLook>(context);
    QObject::connect(looking, &QFutureWatcherBase::finished, context, [looking, workingFolder, context, done] {
        looking->deleteLater();
        const ReloadedLook look = looking->result();
        const QString name = QFileInfo(workingFolder).fileName();
        if (look.sentOn) {
            SendNotification(kGrowlError(), SentRegister::SentAlready(name, *look.sentOn));
            return done(ReloadedUpload::Refused);
        }
        if (!look.dataThere)
            return done(ReloadedUpload::NewOrder);
        // Its order data are no longer those this order wrote: the order in
        // the main window, which the customer sees, goes as a new order; its
        // folder goes once that order is handed over.
        if (look.dataDisowned) {
            ReloadedFrom.asNewOrder = true;
            return done(ReloadedUpload::NewOrder);
        }
        auto *resumer = new UploadResumer(workingFolder, context);
        resumer->setAutoDelete(true);
        QObject::connect(resumer, &UploadResumer::finished, context,
                         [workingFolder, done](bool handedOver, const QString &error) {
                             if (handedOver)
                                 return done(ReloadedUpload::HandedOver);
                             // The resume leaves these to the window or resume
                             // that has the order; here the customer pressed
                             // Upload and is told.
                             if (UploadFolderInUse(workingFolder)
                                 || OrderFolderClaim(workingFolder) == OrderFolderWork::Resume)
                                 SendNotification(kGrowlError(), error);
                             done(ReloadedUpload::Refused);
                         });
        resumer->Run();
    });
    looking->setFuture(QtConcurrent::run([workingFolder] { return lookAtReloaded(workingFolder); }));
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
    // The folder is held from here to the hand-over, so that no
    // cancellation and no second resume takes it meanwhile; the reading
    // waits until the folder's lock is taken.
    GlobalMethods::OrderFolderWork heldBy = GlobalMethods::OrderFolderWork::None;
    m_hold = GlobalMethods::ClaimOrderFolder(m_folder, GlobalMethods::OrderFolderWork::Resume, &heldBy, this,
                                             [this](bool held, GlobalMethods::OrderFolderWork by) {
                                                 folderAnswered(held, by);
                                             });
    if (!m_hold)
        refuse(heldBy);
}

void UploadResumer::refuse(GlobalMethods::OrderFolderWork heldBy)
{
    // Nothing to read: the refusal comes by finished() all the same.
    GlobalMethods::refuseHeld(m_folder, heldBy, &m_error);
    m_refused = true;
    m_watcher.setFuture(QtFuture::makeReadyFuture(Reading{}));
}

void UploadResumer::folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy)
{
    if (m_finished)
        return;
    if (!held) {
        m_hold = 0;
        return refuse(heldBy);
    }
    const QString folder = m_folder;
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
    m_writing.disconnect(this);
    m_canceledByCall = true;
    finish();
}

void UploadResumer::done()
{
    if (m_finished)
        return;
    if (m_refused)
        return finish();
    const Reading read = m_watcher.result();
    if (!GlobalMethods::mayHandOver(m_folder, read, &m_error))
        return finish();
    if (!read.formToMake) {
        m_ok = GlobalMethods::handOverRead(m_folder, read, nullptr, &m_error);
        return finish();
    }
    // A form made anew is written on a worker, with its syncs; the
    // hand-over waits for it, so that the upload finds it on disk.
    GlobalMethods::FormAnew anew;
    QString why;
    if (!GlobalMethods::planOrderForm(m_folder, read, &anew, &why)) {
        GlobalMethods::formNotMade(why, &m_error);
        return finish();
    }
    connect(&m_writing, &QFutureWatcher<QString>::finished, this, [this, read, anew] {
        const QString why = m_writing.result();
        if (!why.isEmpty())
            GlobalMethods::formNotMade(why, &m_error);
        else
            m_ok = GlobalMethods::handOverRead(m_folder, read, &anew, &m_error);
        finish();
    });
    m_writing.setFuture(GlobalMethods::writeOrderFormAnewOnWorker(m_folder, read, anew));
}

UploadResumer::~UploadResumer() { release(); }

void UploadResumer::release()
{
    // A form still being written keeps the folder held until it is on
    // disk, so that no cancellation removes the folder meanwhile.
    if (m_hold && m_writing.isRunning()) {
        m_writing.future().then(QCoreApplication::instance(), [folder = m_folder, hold = m_hold](const QString &) {
            GlobalMethods::ReleaseOrderFolder(folder, hold);
        });
    } else {
        GlobalMethods::ReleaseOrderFolder(m_folder, m_hold);
    }
    m_hold = 0;
}

void UploadResumer::finish()
{
    // An upload window that took the order holds it from now on.
    release();
    m_finished = true;
    emit finished(m_ok, m_error);
    if (m_autoDelete)
        deleteLater();
}
