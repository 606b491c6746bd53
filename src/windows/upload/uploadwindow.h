// The upload window: one per order being sent, from the hand-off of the
// order (GlobalMethods::DoUpload) until its upload has ended.
//
// It shows the preview of the order's first image, the status line, the
// name of the file being sent, that file's progress, the order's total size
// and the progress of the whole order; the disclosure triangle shows the
// order details below; the Pause button stops the upload, which stays
// resumable. Its life, driven by its timers:
//
//   KickoffTimer      250 ms after the window is made: the total size; for a
//                     new order (whose order data and form the hand-off
//                     wrote) the customer's public address (at most 10 s),
//                     which goes into the order form ("Order-<date>.txt");
//                     a resumed order goes straight on, a resumed card
//                     order once the customer has given the card code
//                     again, a resumed order whose form was never written
//                     and whose payment is not kept once the customer has
//                     chosen the payment (the form is written only then).
//                     A failure stops here with the reason: nothing
//                     is sent, the window stays open for the customer to
//                     close, the order stays resumable.
//   ScratchFileTimer  100 ms, off: the form's timer for an order data
//                     writer. The hand-off writes a new order's data before
//                     the window opens, so the window never waits for one.
//   UploadTimer       100 ms from Start: at the window's turn in the queue
//                     (UploadQueue) it starts the upload worker
//                     (CURLUploadThread) once, copies its progress into the
//                     bars and labels, and at its end hands over to the
//                     mail, reports the failure, or closes a paused window.
//   MailTimer         100 ms after a successful upload: reports the
//                     confirmation mail (mailthread) once it has ended, and
//                     that the session is completed where the program
//                     quits after it.
//   CompletionTimer   500 ms: closes the window once MailTimer is off.
//
// A sent order is marked so, with the Message-ID of its confirmation,
// before its mail starts, and again once the lab took the mail
// (SentOrder); the register of sent orders has it before the mail too
// (SentRegister). Where either cannot be written (a full disk) the mail
// waits: the customer is told why, and the order stays to be mailed when
// it is resumed. The mail has the mail client's time (its reply time-out);
// the customer is told what the lab's mail server answered: taken (its
// 250), not taken, or no answer after the message (it may have the mail).
// A mail not taken keeps the order's folder with its mark. A resumed order
// whose folder carries the mark is not sent again: it is only mailed when
// its mail had not been taken, with the same Message-ID, and then closed.
//
// An upload that fails leaves the queue at once (the windows behind it go
// on) and the window stays open with the reason in its order details until
// the customer closes it; the order stays for "Interrupted Uploads". A
// window that then takes the order (a resume, an upload from the main
// window) closes it.
//
// Closing is refused while the window prepares its order, uploads or
// mails; the close deletes the working folder of an order that was sent and
// confirmed (GlobalMethods::RemoveFolder), moves the windows behind it up
// in the queue, and may quit the program (UploadQueue::QuitsOnClose: the
// last window of a run whose every order was sent, or the customer's close
// of the last window, showing a failure, when the others were sent). From
// its creation until it closes the window holds its working folder
// (GlobalMethods::UploadWindowOpened), so no second upload of the order
// starts meanwhile, in this program or in another copy of it; the kick-off
// waits until the folder's lock is taken (by a worker), and a folder that
// another copy holds is refused then, and nothing of it is sent.
//
// The form kept in the working folder never holds the card code; the form
// as it is sent does (formAsSent, memory only).
//
// The window works on its own snapshot of the order (the hand-off), held by
// shared ownership; the order writer and the upload worker get copies of
// what they need when they start. The worker and the mail client never
// outlive the window: its destructor stops the upload (a pause, so the
// order stays resumable) and waits for it, and ends the mail.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "app/menubars.h"
#include "order/uploadhandoff.h"
#include "settings/savefile.h"
#include "upload/curluploadthread.h"
#include "upload/orderform.h"
#include "upload/sentorder.h"
#include "upload/uploadtexts.h"

#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class mailthread;

class UploadWindow : public QMainWindow, public UploadWindowTexts, public MenuEnabler {
    Q_OBJECT
public:
    explicit UploadWindow(const UploadHandOff &handOff);
    ~UploadWindow() override;

    // Registers the window as the order model's upload window (each
    // hand-off opens one, shown), the stop of running uploads before the
    // program quits (WindowHooks::stopUploadsBeforeQuit), and the end of
    // every upload when the event loop ends (EndAllUploads). Called once
    // by the bootstrap.
    static void RegisterHooks();
    // The open upload windows in the queue, in the order they opened (a
    // window that only shows why its upload failed has left it).
    static QList<UploadWindow *> openWindows();
    // The Quit command while uploads run: asks the customer once
    // (UploadWindowHooks::askStopUploads); on yes every open window pauses
    // (StopForQuit) and the quit is carried out (UploadWindowHooks::quit)
    // once the last one has closed. Answers whether the quit may go on now.
    static bool StopUploadsForQuit();
    // Deletes every upload window, each stopping its upload and mail first.
    // For the end of the event loop (SIGTERM, a quit from elsewhere).
    static void EndAllUploads();
    // Whether an open window still prepares, sends or confirms its order.
    static bool UploadsUnderWay();

    // ---- form ------------------------------------------------------------------
    // Content area (below the menu bar): 404 wide, 342 high with the order
    // details shown, 195 with them hidden.
    static constexpr int kWidth = 404;
    int ContentHeight() const;

    QWidget *Canvas1() const { return m_canvas1; }
    QProgressBar *FileProgressBar() const { return m_fileProgressBar; }
    QProgressBar *UploadProgressBar() const { return m_uploadProgressBar; }
    QLabel *FileNameHere() const { return m_fileNameHere; }
    QLabel *StatusDisplay() const { return m_statusDisplay; }
    QToolButton *DisclosureTriangle1() const { return m_disclosureTriangle1; }
    QLabel *TriangleLabel() const { return m_triangleLabel; }
    QLabel *OrderSizeHere() const { return m_orderSizeHere; }
    QPlainTextEdit *ThisFileOrderField() const { return m_thisFileOrderField; }
    QPushButton *PushButton2() const { return m_pushButton2; }
    QTimer *UploadTimer() const { return m_uploadTimer; }
    QTimer *MailTimer() const { return m_mailTimer; }
    CURLUploadThread *myCURLuploadThread() const { return m_upload; }
    QTimer *CompletionTimer() const { return m_completionTimer; }
    QTimer *ScratchFileTimer() const { return m_scratchFileTimer; }
    QTimer *KickoffTimer() const { return m_kickoffTimer; }

    // ---- menu items ------------------------------------------------------------
    // The menus and items of the window's current menu bar (the shared
    // specialMenu), each found by its name; a menu as its action on the bar.
    // The window handles none of them itself.
    QAction *EditMenu() const;
    QAction *EditSelectAll() const;
    QAction *UntitledMenu0() const;
    QAction *EditClear() const;
    QAction *EditPaste() const;
    QAction *EditCopy() const;
    QAction *EditCut() const;
    QAction *FileMenu() const;
    QAction *FileSave() const;
    QAction *FilePrint() const;
    QAction *FilePageSetup() const;

    // ---- state -------------------------------------------------------------------
    // The order as it was handed over; for one whose payment the customer
    // chose here (paymentToChoose), with that payment once it is chosen.
    const UploadHandOff &order() const { return *m_order; }
    const OrderLines &myOrderSummary() const { return m_order->orders; }
    QString myWorkingFolder() const { return m_order->workingFolder; }
    // The run sheet.
    QString myOrder() const { return m_order->runSheet; }
    QString myGlobalOrder() const { return m_order->globalOrder; }
    QString myGlobalInstructions() const { return m_order->globalInstructions; }
    // "Order Data.vedErera" in the working folder; set by the kick-off.
    QString theOrderData() const { return m_theOrderData; }
    mailthread *myMailThread() const { return m_mailThread; }

    // The order's total in bytes (the lines' sizes), set by the kick-off.
    quint64 myUploadSize = 0;
    // The place in the queue: 0 until the window opens, then 1.. .
    qint64 windowIndex = 0;
    // The status text and the name of the file being sent, as the upload
    // reports them; the upload timer shows them.
    QString currentStatus;
    // Shows currentStatus in the status line.
    void showStatus();
    QString currentFileName;
    // Bytes of the files finished, and of those under way on the server.
    quint64 uploadCheckPoint = 0;
    quint64 UploadSoFar = 0;
    // The customer paused the upload.
    bool Aborting = false;
    // Every file of the order is on the server.
    bool uploadSuccessful = false;
    // The upload worker has been started.
    bool uploadstarted() const { return m_uploadStarted; }
    // Why the kick-off stopped the order before its upload (a write that
    // failed); empty otherwise.
    QString stopReason() const { return m_stopReason; }

    // ---- handlers --------------------------------------------------------------------
    // Draws the first order line's thumbnail, centred and unscaled.
    void Canvas1_Paint(QPainter &painter);
    void DisclosureTriangle1_Action();
    // Pause: the upload stops and stays resumable. Disabled, and without
    // effect, once the last transfer has succeeded.
    void PushButton2_Action();
    void UploadTimer_Action();
    void MailTimer_Action();
    void CompletionTimer_Action();
    void ScratchFileTimer_Action();
    void KickoffTimer_Action();

    // The queue notice and the upload timer.
    void Start();
    // Asks the open interrupted-uploads windows to list their orders again.
    void UpdateBackBurner();
    // Writes the order form, with the public address, into the working
    // folder in place of the one the hand-off wrote (on a worker), keeps the
    // form as it is sent, then starts. A write that fails leaves the
    // hand-off's form (without the address), which is then the one sent,
    // with the reason in the transcript.
    void WriteOrderForm(const QString &ipAddress);
    // The writing of a new order's form for its hand-off: without the
    // address and the card code, its text taken now (GUI thread), written
    // on any thread. Registered as the order model's form writer.
    static GlobalMethods::OrderFormWrite WriteHandOffForm(const UploadHandOff &handOff);
    // The order form as it is sent whole, from memory: a card order's, with
    // its code, and a form made anew for a resume or with a payment chosen
    // here; empty when the kept file is sent (continued from what the
    // server holds of it).
    QByteArray formAsSent() const { return m_sentForm; }
    // The kick-off waits for the public address, the card code or the
    // payment.
    bool waitingForCustomerOrPage() const { return m_waitingForAddress || m_waitingForCode || m_waitingForPayment; }
    // Stops waiting for any of them; the order stays on disk as it is.
    void leavePreparation();
    // After a successful upload: the success notice and the confirmation
    // mail, once per window.
    void SendTheMail();
    // Pauses the upload without a notice, for the program's quit; a window
    // whose order is stopped closes at once, one that mails finishes first.
    void StopForQuit();

    bool Event_CancelClose() const;
    void EnableMenuItems() override;

    // Fixed texts of the kick-off and the quit.
    // %1 the order's folder name
    K_TEXT(UploadWindow, kCardCodeNeeded,
           "The order \"%1\" is paid by card: please give the card's code again to send it.")
    K_TEXT(UploadWindow, kNoCardCode,
           "The order \"%1\" was not sent: it needs the card's code. Resume it from \"Interrupted Uploads\" to give the code.")
    K_TEXT(UploadWindow, kPaymentNeeded,
           "The order \"%1\" has no payment kept: please choose the payment again to send it.")
    K_TEXT(UploadWindow, kNoPayment,
           "The order \"%1\" was not sent: it needs its payment. Resume it from \"Interrupted Uploads\" to choose the payment.")
    K_TEXT(UploadWindow, kStopUploadsQuestion,
           "Uploads are still in progress. Quit now? Each unfinished upload is paused and can be resumed the next time the program starts.")
    // The status line of a window whose upload failed.
    K_TEXT(UploadWindow, kOrderNotSent, "Not sent: the reason stands below. The order is kept for later.")
    // A confirmation whose message went out but that the lab's mail server
    // never answered (its time ran out, the connection closed).
    K_TEXT(UploadWindow, kMailUnanswered,
           "The e-mail notification went out, but the lab's mail server did not confirm it, so it may have reached the lab or not. Your order was sent alright.")
    // After kReassurance or kMailUnanswered: a confirmation the lab's mail
    // server did not take stays with the order.
    K_TEXT(UploadWindow, kMailKept,
           "The notification is kept with the order and sent again, as the same message, when the program next starts or when the order is resumed from \"Interrupted Uploads\".")
    // The question above once no upload is under way any more.
    K_TEXT(UploadWindow, kUploadsEndedQuestion, "The uploads have ended. Quit now?")
    // %1 why the order's preparation failed
    K_TEXT(UploadWindow, kQuitAfterFailureQuestion, "This order could not be prepared for sending: %1\n\nQuit now?")
    // %1 the order's folder name, %2 the folder the record could not be
    // written in, %3 why (SaveFile::Words), %4 what becomes of the order
    // (one of the four below, by the cause)
    K_TEXT(UploadWindow, kConfirmationHeld,
           "The order \"%1\" is on the lab's server, but its confirmation was not mailed: the record that keeps the order from being sent or confirmed twice could not be written in \"%2\": %3. %4")
    K_TEXT(UploadWindow, kHeldUntilRoom,
           "Nothing of the order is lost: it stays among the incomplete uploads, and its confirmation is mailed once it is resumed with room on the disk.")
    K_TEXT(UploadWindow, kHeldUntilWritable,
           "Nothing of the order is lost: it stays among the incomplete uploads, and its confirmation is mailed once it is resumed where the folder can be written again.")
    K_TEXT(UploadWindow, kHeldUntilRecorded,
           "Nothing of the order is lost: it stays among the incomplete uploads, and its confirmation is mailed once it is resumed and the record can be written.")
    // The folder is gone: nothing is left here to resume or confirm.
    K_TEXT(UploadWindow, kHeldFolderGone,
           "This computer keeps nothing more of the order to resume or confirm it with: please let the lab know of the order.")
    // The held confirmation's sentence for a record that could not be
    // written in folder for that cause.
    static QString confirmationHeld(const QString &order, const QString &folder, SaveFile::Cause cause,
                                    const QString &why);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void Event_Open();
    void Event_Close();
    // Leaves the queue; the windows behind move up.
    void leaveQueue();
    // The window no longer works on its order: it stops counting among the
    // open upload windows and lets go of its working folder.
    void unregister();

    void continueKickoff(const QString &ipAddress);
    // A resumed order: its kept form read on a worker, then sent with
    // sendKeptForm; a card order's waits for the code.
    void prepareResumedForm();
    void sendKeptForm(const QByteArray &bytes);
    // A resumed order without a form or a kept payment: the customer
    // chooses the payment, then the form is written with it and sent.
    void askForPayment();
    void writeFormWithChosenPayment();
    // Ends the kick-off: nothing is sent, the reason stays in the status line.
    // A quit that waited for this window is asked about again
    // (UploadWindowHooks::askQuitAfterFailure): yes goes on with it, no
    // drops it, so that a later Quit asks anew.
    void stopOrder(const QString &reason);
    UploadRequest request() const;
    void setContentHeight(int height);
    void lastTransferSucceeded();
    // The upload failed: the window stays with the reason in its details
    // until the customer closes it, out of the queue.
    void showFailure(const QString &reason);
    // The customer's pause has taken hold: the notice says what the server
    // holds of the order, as far as this window knows.
    void announcePause();
    // Writes the kept order form on a worker (a new order's with the record
    // that it has nothing on the lab's server yet), then(written, why not)
    // on this thread.
    void writeFormThen(const OrderForm::Parts &kept, bool newOrder, std::function<void(bool, const QString &)> then);
    // Start(), once the kick-off is done; a fault stops the order.
    void startWhenPrepared();
    // A resumed order that an earlier run sent whole (SentOrder): mailed
    // when its mail had not been taken, then closed; any other goes on with
    // notSent. Its mark is read, and a confirmed one's register line
    // written (recorded), on a worker; finishSentOrder is the rest.
    void finishSentOrderOr(std::function<void()> notSent);
    void finishSentOrder(SentOrder::State state, bool recorded);
    // Paused and closed when the program quits before the kick-off is done.
    bool leftForQuit();
    // The mark and the register of a sent order, written on a worker, then
    // then(held) here: held is empty once both are on disk (m_recorded),
    // else the customer's sentence of why the mail waits.
    void recordSentOrder(std::function<void(const QString &held)> then);
    struct SentRecords {
        QString messageId; // of the confirmation, as the mark holds it
        QString held;      // confirmationHeld; empty when both are written
    };
    // Any thread: the mark (unless there is one), then the register.
    static SentRecords writeSentRecords(const QString &folder, const QString &freshMessageId);
    // The success notice and the confirmation mail, once the order's
    // records are on disk.
    void startMail();
    // The lab's mail server has the confirmation: marked so at once.
    void mailTaken();
    void showNotProtected(const QString &sentence);
    QString protectionNotice() const;
    // What the window was told of its working folder's hold.
    void folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy);

    std::shared_ptr<const UploadHandOff> m_order;
    QString m_theOrderData;
    mailthread *m_mailThread = nullptr;
    bool m_registered = false; // counted among the open upload windows
    // The window holds its working folder (GlobalMethods::UploadWindowOpened),
    // once that is known (m_folderAnswered); when it could not, what held it.
    // The kick-off waits for the answer (m_kickoffWaits).
    GlobalMethods::OrderFolderHold m_folderHold = 0;
    bool m_folderAnswered = false;
    bool m_kickoffWaits = false;
    bool m_folderHeld = false;
    GlobalMethods::OrderFolderWork m_folderHeldBy = GlobalMethods::OrderFolderWork::None;
    bool m_opened = false;
    bool m_closed = false;
    bool m_preparing = true;    // from creation until Start or a stop of the kick-off
    bool m_uploadStarted = false;
    bool m_uploadEnded = false;
    bool m_mailAccepted = false; // the lab's mail server took the confirmation
    bool m_markingConfirmed = false; // its mark is being written (mailTaken)
    bool m_mailWanted = false;   // a confirmation was to be mailed ("SMTPConfigured")
    bool m_failureShown = false; // the window shows why the upload failed
    bool m_recorded = false;     // the sent order's mark and register entry are on disk
    bool m_recording = false;    // they are being written
    QString m_messageId;         // of the order's confirmation
    bool m_pauseAsked = false;   // the customer pressed Pause (a quit pauses without a notice)
    UploadOutcome m_outcome = UploadOutcome::Failed;
    QString m_failure;
    QString m_notProtected; // why the connection is not protected; empty while it is
    UploadFailure m_failureKind = UploadFailure::Connection;
    QString m_stopReason;
    QByteArray m_sentForm;
    bool m_waitingForAddress = false;
    bool m_waitingForCode = false;
    bool m_waitingForPayment = false;
    int m_filePercent = -1;
    qsizetype m_filesDone = 0;
    int m_contentHeight = 0;

    QWidget *m_canvas1 = nullptr;
    QProgressBar *m_fileProgressBar = nullptr;
    QProgressBar *m_uploadProgressBar = nullptr;
    QLabel *m_fileNameHere = nullptr;
    QLabel *m_statusDisplay = nullptr;
    QToolButton *m_disclosureTriangle1 = nullptr;
    QLabel *m_triangleLabel = nullptr;
    QLabel *m_orderSizeHere = nullptr;
    QPlainTextEdit *m_thisFileOrderField = nullptr;
    QPushButton *m_pushButton2 = nullptr;
    QTimer *m_uploadTimer = nullptr;
    QTimer *m_mailTimer = nullptr;
    CURLUploadThread *m_upload = nullptr;
    QTimer *m_completionTimer = nullptr;
    QTimer *m_scratchFileTimer = nullptr;
    QTimer *m_kickoffTimer = nullptr;
};
