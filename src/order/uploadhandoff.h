// Handing an order to an upload, and reading the run sheet back from an
// order form.
//
// The upload window (a widget window in a higher library) registers a
// factory at start-up; GlobalMethods::DoUpload calls it with an
// UploadHandOff, on the GUI thread, once the order is on disk. The hand-off carries a
// snapshot: the upload's own copies of the order lines and every value it
// will write into "Order Data.vedErera", taken when DoUpload is called, so
// that clearing the current order for the next one changes nothing of it.
//
// Order form: "Order-<yyyy-MM-dd>.txt" in the working folder, the cipher
// text (BletchleyPark) of the order header, a line "###########" and the
// run sheet.
//
// A new order is on disk before the main window lets go of it: DoUpload
// writes its "Order Data.vedErera" and then its order form (through the
// writer the upload window's library registers) into a hidden folder beside
// the working folder, ".<name>", which is then renamed to the working
// folder: the order's folder appears whole or not at all. The writes and
// their syncs run on a worker; only then, on the GUI thread, is the order
// handed over and the caller told (HandOverDone), so that the main window
// keeps the order, live, until it is whole on disk. When anything cannot
// be written nothing is handed over, nothing of the order stays on disk,
// and the customer is told why; the main window keeps the order. The form kept
// on disk never holds the card code: that is in memory only, in the
// hand-off, and goes into the form as it is sent.
//
// Resuming an interrupted upload reads the working folder's order form and
// "Order Data.vedErera" (a large order takes a while) and then hands the
// order over. ResumeUpload does both on the calling thread; UploadResumer
// reads on a worker and hands over on the GUI thread. The main window's
// Resume Partial Uploads starts one resumer per unfinished order:
//
//     auto *resumer = new UploadResumer(folder, this);
//     resumer->setAutoDelete(true);
//     resumer->Run();               // the customer is told of a failure
//
// and connects to finished() only when it wants to know the outcome.
#pragma once

#include "app/core/globalmethods.h"
#include "app/core/localized.h"
#include "order/filedigests.h"
#include "order/ordersummary.h"
#include "order/savedorder.h"

#include <QDate>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct UploadHandOff {
    // The order's working folder (absolute path; its name is the order's
    // folder on the lab's server).
    QString workingFolder;
    QString runSheet;
    // The order records and the special instructions for all images.
    QString globalOrder;
    QString globalInstructions;
    // The upload's own lines (copies, in order).
    OrderLines orders;
    // The header of "Order Data.vedErera": PO, delivery and destination
    // rows, ship-to address as they stood at the hand-off; the order-wide
    // texts and the target (the working folder's name) as above.
    SavedOrderHeader header;
    // A resumed upload: its working folder already holds its order form and
    // "Order Data.vedErera".
    bool resumed = false;
    // A resumed upload whose folder holds its order data alone, and whose
    // payment the preferences do not hold as a kept choice
    // (PaymentChoice::ChoiceKept): the upload window asks the customer for
    // the payment and only then writes the order form and sends it.
    bool paymentToChoose = false;
    // A resumed upload whose order form the resume made anew from its order
    // data: the form is sent whole, in place of whatever the lab's server
    // holds of an earlier one, never continued from it.
    bool formMadeAnew = false;
    // The payment text of the order form (PaymentChoice::PaymentTerms), card
    // code included, as it stood at the hand-off; the code is forgotten
    // once the order has been handed over. Empty for a resumed upload,
    // whose order form is written already.
    QString paymentTerms;
    // The day a new order was handed over: its order form's date. For a
    // resumed order whose form is made anew, the day of the form it
    // replaces (today when there was none).
    QDate orderDate;

    // What the upload writes as "Order Data.vedErera" (for OrderWriter).
    SavedOrder savedOrder() const { return SavedOrder{header, orders}; }
};

namespace GlobalMethods {

// The separator line between the order header and the run sheet.
inline constexpr char kOrderFormSeparator[] = "###########";
// The name of the saved order in a working folder.
inline constexpr char kOrderDataFileName[] = "Order Data.vedErera";

using UploadWindowFactory = std::function<void(const UploadHandOff &handOff)>;
// Registered by the upload window's library at start-up (and by tests).
// An empty function unregisters.
void setUploadWindowFactory(UploadWindowFactory factory);

// The order form of a new order, without the card code and without the
// public address (which the upload window adds once it is known): the
// writer, called on the GUI thread, takes what the form says (from the
// hand-off and the preferences) and returns its writing, which runs on any
// thread and writes the form into the folder it is given; that gives false,
// with *error a sentence for the customer, when the form was not written.
// Registered with the factory by the upload window's library; without one,
// DoUpload writes the order data alone.
using OrderFormWrite = std::function<bool(const QString &folder, QString *error)>;
using OrderFormWriter = std::function<OrderFormWrite(const UploadHandOff &handOff)>;
void setOrderFormWriter(OrderFormWriter writer);

// Makes a new order durable in its working folder (see above): the order
// data, then the order form (form, when there is one), in the hidden
// folder, which then becomes the working folder (owner-only). On failure
// *error says why and whatever this call made is removed again. Any
// thread; DoUpload runs it on a worker before the hand-over.
bool SecureNewOrder(const UploadHandOff &handOff, const OrderFormWrite &form, QString *error);
// The same with the registered writer's form, on the calling thread: the
// GUI thread, as the writer reads the preferences.
bool SecureNewOrder(const UploadHandOff &handOff, QString *error);

// Whether any line's file is no longer as its check saw it (a look at each
// file's size and modification time; reads none).
bool AnyFileChangedSinceCheck(const OrderLines &lines);
// Looks again at the lines' files that changed since their check: one that
// is gone is marked so, and up to 16 of the others are read again, each
// line keeping the answer (OrderSummary::FileProblem and what the check
// saw). The upload reads every file again before it sends any, so a changed
// one beyond these is refused there. It reads files: any thread but the
// GUI thread's, on lines no other thread touches meanwhile (copies).
void RecheckChangedFiles(const OrderLines &lines);

// Hands a new order to a new upload: the lines (copied), the working folder,
// the run sheet, AppState's GlobalOrder and GlobalInstructions, and the
// header values of the order state as they stand now. A line whose file
// cannot be sent, as its check found it, keeps the order back with an
// "Error" notification naming the file (the caller has had the files that
// changed since looked at again: RecheckChangedFiles); DoUpload reads no
// picture. Returns false at once, with an "Error" notification and without
// calling done, when no upload window is registered or a file keeps the
// order back. Otherwise the order is written on a worker (SecureNewOrder)
// and the call returns true at once; once written it is handed over, on
// the GUI thread, and done(true) follows; an order that could not be
// written is handed nowhere, the customer gets an "Error" notification and
// done(false) follows. done comes from the event loop, exactly once.
using HandOverDone = std::function<void(bool handedOver)>;
bool DoUpload(const OrderLines &orders, const QString &workingFolder, const QString &runSheet,
              HandOverDone done = {});
// How a resumed order's form stands: the one its first attempt wrote, one
// the resume has just made anew from its order data
// (UploadHandOff::formMadeAnew), or one still to be written once the
// customer has chosen the payment (UploadHandOff::paymentToChoose).
enum class ResumedForm { Kept, MadeAnew, PaymentToChoose };
// Hands a resumed order to a new upload: the order read from its
// "Order Data.vedErera", whose order-wide texts go with it. orderDate: the
// date of a form made anew or still to be written (UploadHandOff::orderDate).
bool DoUpload(const SavedOrder &reloaded, const QString &workingFolder, const QString &runSheet,
              ResumedForm form = ResumedForm::Kept, const QDate &orderDate = QDate());

// The run sheet of an order form: the text after the first "###########"
// up to the next one or the end, white space trimmed at both ends. Nothing,
// with *error set, when the file cannot be read, or deciphers to a text
// without the separator or with an empty run sheet.
std::optional<QString> PullRunSheetFromOrderForm(const QString &file, QString *error = nullptr);
// The run sheet of the working folder's order form: its first file (by
// name) whose name holds ".txt" in any case. Nothing, with *error set, when
// there is none or PullRunSheetFromOrderForm gives nothing.
std::optional<QString> RetrieveOrderFormFromTempFolder(const QString &folder,
                                                       QString *error = nullptr);

// A resume whose order form does not decipher with the current key (the
// lab changed it), with a picture that cannot be sent, or whose order data
// read as an order but are not as they were written, is handed to this, on
// the GUI thread, with the order's working folder, why, and which of the
// three it is; registered by the interrupted-uploads window, which lets the
// customer choose what becomes of the order. Default: an "Error"
// notification. An empty function restores the default.
enum class ResumeStop { OrderFormOtherKey, PictureUnsendable, OrderDataChanged };
using OrderFormOtherKeyHandler =
    std::function<void(const QString &workingFolder, const QString &why, ResumeStop stop)>;
void setOrderFormOtherKeyHandler(OrderFormOtherKeyHandler handler);

// Resumes an interrupted upload: reads the working folder's
// "Order Data.vedErera" and its order form's run sheet and hands both to
// DoUpload. Each is first held to what was recorded when it was written
// (FileDigests). Order data that differ are not sent: the customer is told
// (ResumeStop::OrderDataChanged when they still read as an order) and the
// folder stays as it is. A folder written by an earlier version has no
// record: its order data are checked by reading them alone, and recorded
// as they are. A folder whose order form is missing (the program ended
// between the two writes), differs from what was written, or was written by
// an earlier version, gets its form made anew from the order data first
// (any other form there removed), without the public address and the card
// code, through the registered writer, when the preferences hold a kept
// payment (PaymentChoice::ChoiceKept); otherwise the upload window asks for
// the payment before it writes the form. Changes no state of the order
// being prepared. When either cannot
// be read nothing is handed over, *error says why and the customer gets an
// "Error" notification; the folder stays as it is. The folder is held for
// the resume (ClaimOrderFolder) until the upload window has it. An order
// whose upload window is open is never handed over a second time: it is
// refused with *error set and no notification, as its window shows it. So is
// one that another resume is reading; one that a cancellation is removing
// from the server, or that another copy of the program holds, is refused
// with an "Error" notification, and nothing of it is read or sent.
bool ResumeUpload(const QString &workingFolder, QString *error = nullptr);
// The sentence for a work on the order that was refused because heldBy
// holds its folder (ClaimOrderFolder).
QString OrderFolderRefusal(const QString &workingFolder, OrderFolderWork heldBy);

// The Upload of an order brought back from "Interrupted Uploads" and not
// changed since (UnchangedReloadedOrder): it is that order, so it goes on
// from its own working folder, as a resume (ResumeUpload), and reaches the
// lab once, in its own folder there. One that reached the lab already
// (SentRegister), or that is being sent, read or cancelled meanwhile, is
// refused with a notification saying why. Gone without having been sent (it
// was cancelled), it is a new order again; so is one whose order data in
// its folder are no longer as they were written (the order the customer
// sees goes, as a new order, never those data: ReloadedFrom.asNewOrder).
// What it reads (the register, the order data, the folder's lock, the order
// form) is read on workers, and the call returns at once: done tells, on
// the GUI thread and exactly once, what became of the order, unless context
// is gone by then.
enum class ReloadedUpload { HandedOver, Refused, NewOrder };
using ReloadedUploadDone = std::function<void(ReloadedUpload)>;
void UploadReloadedOrder(const QString &workingFolder, QObject *context, ReloadedUploadDone done);

struct UploadTexts {
    K_TEXT(GlobalMethods, kNoUploadWindow, "The order could not be handed to an upload window.")
    // %1 why a file cannot be sent (CannotBeSent)
    K_TEXT(GlobalMethods, kNotSent, "The order was not sent: %1")
    // %1 the order's folder name, %2 the image's name, %3 why it cannot be
    // sent (WhyNotSendable)
    K_TEXT(GlobalMethods, kResumeUnsendable,
           "The order in \"%1\" cannot be sent: its image \"%2\" %3. Reload it into the main window to remove the image and send the order anew, or cancel it.")
    // %1 the order form's or folder's name, %2 the reason
    K_TEXT(GlobalMethods, kOrderFormUnreadable, "The order form \"%1\" could not be read: %2.")
    K_TEXT(GlobalMethods, kOrderFormWithoutRunSheet, "The order form \"%1\" holds no run sheet.")
    K_TEXT(GlobalMethods, kOrderFormOtherKey, "The order form \"%1\" cannot be read with the lab's current key.")
    K_TEXT(GlobalMethods, kNoOrderForm, "The order folder \"%1\" holds no order form.")
    K_TEXT(GlobalMethods, kNotResumed, "The order in \"%1\" cannot be resumed: %2")
    // Why a resume failed, each naming the order's folder (%1) and the file
    // (%2), with the system's reason (%3)
    // The order can still be brought back into the main window and sent anew.
    K_TEXT(GlobalMethods, kResumeNoOrderForm,
           "The order in \"%1\" cannot be resumed: its folder holds no order form. Choose \"Reload Order\" in \"Incomplete Uploads\" to bring it back into the main window and send it anew.")
    K_TEXT(GlobalMethods, kResumeOrderFormUnreadable,
           "The order in \"%1\" cannot be resumed: its order form \"%2\" could not be read (%3).")
    K_TEXT(GlobalMethods, kResumeOtherKey,
           "The order in \"%1\" cannot be resumed: its order form \"%2\" cannot be read with the lab's current key (it was written with another one).")
    K_TEXT(GlobalMethods, kResumeWithoutRunSheet,
           "The order in \"%1\" cannot be resumed: its order form \"%2\" holds no run sheet.")
    K_TEXT(GlobalMethods, kResumeSavedOrderUnreadable,
           "The order in \"%1\" cannot be resumed: its saved order \"%2\" could not be read (%3).")
    K_TEXT(GlobalMethods, kResumeNotASavedOrder,
           "The order in \"%1\" cannot be resumed: its saved order \"%2\" is damaged.")
    // The order data in a folder whose record does not vouch for them: %1
    // the order's folder name, %2 the file, %3 kNotAsWritten or kUnchecked.
    // Still read as an order: it can be reloaded and checked, or cancelled.
    K_TEXT(GlobalMethods, kResumeDataChanged,
           "The order in \"%1\" is not sent: its order data \"%2\" %3. Reload it into the main window to check it and send it anew, or cancel it.")
    // No longer read as an order: nothing of it can be used.
    K_TEXT(GlobalMethods, kResumeDataDamaged,
           "The order in \"%1\" is not sent: its order data \"%2\" %3, and can no longer be read. Make the order anew in the main window; this one stays among the incomplete uploads.")
    K_TEXT(GlobalMethods, kNotAsWritten, "are not as they were written (they were changed or cut short since)")
    K_TEXT(GlobalMethods, kUnchecked,
           "cannot be checked: the record made when they were written holds nothing of them")
    // %1 the order form's name, %2 the order's folder name
    K_TEXT(GlobalMethods, kOrderFormMadeAnew,
           "The order form \"%1\" of the order in \"%2\" was not as it was written (it was changed or cut short since); a new one has been made from the order's data and goes in its place.")
    // For the transcript. %1 the order's folder name
    K_TEXT(GlobalMethods, kOrderFormOfEarlierVersion,
           "The order in \"%1\" was written by an earlier version, which kept no record to check its order form by: the form is made anew from the order's data.")
    // %1 the order's folder name, %2 why (the disk is full, ...)
    K_TEXT(GlobalMethods, kFolderNotMade, "The order could not be kept: its folder \"%1\" could not be made (%2).")
    // After the reason a new order could not be kept for.
    K_TEXT(GlobalMethods, kStaysInMainWindow, "The order was not sent; it stays in the main window.")
    // %1 the order's folder name
    K_TEXT(GlobalMethods, kOrderBeingSent, "The order in \"%1\" is being sent already in an open upload window.")
    // %1 the order's folder name
    K_TEXT(GlobalMethods, kOrderBeingResumed, "The order in \"%1\" is being read to be sent again.")
    // %1 the order's folder name
    K_TEXT(GlobalMethods, kOrderBeingCancelled,
           "The order in \"%1\" is being cancelled and removed from the lab server; it is not sent again.")
    // %1 the order's folder name
    K_TEXT(GlobalMethods, kOrderInOtherCopy,
           "Another copy of the program is working on the order in \"%1\", so it is not sent, mailed or removed here.")
};

} // namespace GlobalMethods

// ResumeUpload in two steps: the order form and the saved order are read on a
// worker thread, then, on the thread that owns the object (the GUI thread),
// the order is handed to DoUpload, or the customer gets the "Error"
// notification; an order form made anew is written on a worker between the
// two, and the hand-over waits for it. The folder is claimed for the resume (ClaimOrderFolder) from
// Run to the hand-over, and read once its lock is taken; ResumeUpload's
// refusals apply at the start. Whether
// an upload window works in the folder is asked at the
// start and again at the hand-over. Nothing is handed over after cancel() or
// destruction.
class UploadResumer : public QObject {
    Q_OBJECT
public:
    explicit UploadResumer(QString workingFolder, QObject *parent = nullptr);
    // Never waits: a read still running finishes on its own and its result
    // is dropped (no finished(), nothing handed over).
    ~UploadResumer() override;

    // Starts the read and returns at once. A resumer runs once.
    void Run();
    // Stops a running resume before anything is handed over: finished(false,
    // "") is emitted at once, and nothing else follows.
    void cancel();
    // Whether the object deletes itself after finished().
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    bool isCanceled() const { return m_canceledByCall; }
    // Whether the order was handed to an upload window.
    bool succeeded() const { return m_ok; }
    // Why not (as ResumeUpload's *error); empty on success and after cancel.
    QString errorString() const { return m_error; }
    QString workingFolder() const { return m_folder; }

    // What the worker reads from the working folder.
    struct Reading {
        std::optional<SavedOrder> order;
        QString runSheet;
        // Why the order cannot be resumed; empty when both were read.
        QString error;
        // Its order form does not decipher with the current key.
        bool otherKey = false;
        // A picture of it cannot be sent (asked about as otherKey is).
        bool pictureUnsendable = false;
        // Its order data read as an order but are not as they were written
        // (asked about as otherKey is).
        bool dataChanged = false;
        // Its order form is made anew from the order data before the
        // hand-over: there is none, or none that was written for this order
        // as it is now (formNotAsWritten names it), or an earlier version
        // wrote the folder.
        bool formToMake = false;
        QString formNotAsWritten;
        // The day of the form it replaces (today for none): a form made
        // anew keeps it, and so its name on the lab's server.
        QDate formDate;
        // An earlier version's order data, found sound: recorded as read
        // before the form is made.
        std::optional<FileDigests::Digest> dataToRecord;
    };

signals:
    // Exactly once per run, on every path.
    void finished(bool handedOver, const QString &error);

private:
    void folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy);
    void refuse(GlobalMethods::OrderFolderWork heldBy);
    void done();
    void finish();
    void release();

    const QString m_folder;
    QFutureWatcher<Reading> m_watcher;
    // A form made anew, being written: the hand-over waits for it. Empty
    // when the form is on disk, else why not.
    QFutureWatcher<QString> m_writing;
    bool m_started = false;
    bool m_finished = false;
    bool m_canceledByCall = false;
    bool m_refused = false;
    GlobalMethods::OrderFolderHold m_hold = 0;
    bool m_autoDelete = false;
    bool m_ok = false;
    QString m_error;
};
