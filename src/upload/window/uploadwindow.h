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
//                     new order the order form ("Order-<date>.txt") and,
//                     through an OrderWriter, "Order Data.vedErera" in the
//                     working folder; a resumed order (whose folder holds
//                     that file) goes straight on. A failed write stops here
//                     with the reason: nothing is sent, the window stays
//                     open for the customer to close.
//   ScratchFileTimer  100 ms, while the order data is written; then Start.
//   UploadTimer       100 ms from Start: at the window's turn in the queue
//                     (UploadQueue) it starts the upload worker
//                     (CURLUploadThread) once, copies its progress into the
//                     bars and labels, and at its end hands over to the
//                     mail, reports the failure, or closes a paused window.
//   MailTimer         100 ms after a successful upload: reports the
//                     confirmation mail (mailthread) once it has ended.
//   CompletionTimer   500 ms: closes the window once MailTimer is off.
//
// A sent order is marked so before its mail starts, and again once the lab
// took the mail (SentOrder). A resumed order whose folder carries the mark
// is not sent again: it is only mailed when its mail had not been taken,
// and then closed, which removes its folder.
//
// Closing is refused while the window prepares its order, uploads or
// mails; the close deletes the working folder of an order that was sent
// (GlobalMethods::RemoveFolder), moves the windows behind it up in the
// queue, and may quit the program (UploadQueue::QuitsOnClose). From its
// creation until it closes the window registers its working folder with
// GlobalMethods::UploadWindowOpened, so no second upload of the order
// starts meanwhile.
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
#include "upload/curluploadthread.h"
#include "upload/uploadtexts.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class OrderWriter;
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
    // The open upload windows, in the order they opened (queue order).
    static QList<UploadWindow *> openWindows();
    // The Quit command while uploads run: asks the customer once
    // (UploadWindowHooks::askStopUploads); on yes every open window pauses
    // (StopForQuit) and the quit is carried out (UploadWindowHooks::quit)
    // once the last one has closed. Answers whether the quit may go on now.
    static bool StopUploadsForQuit();
    // Deletes every upload window, each stopping its upload and mail first.
    // For the end of the event loop (SIGTERM, a quit from elsewhere).
    static void EndAllUploads();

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

    // ---- state -------------------------------------------------------------------
    // The order as it was handed over.
    const UploadHandOff &order() const { return *m_order; }
    const OrderLines &myOrderSummary() const { return m_order->orders; }
    QString myWorkingFolder() const { return m_order->workingFolder; }
    // The run sheet.
    QString myOrder() const { return m_order->runSheet; }
    QString myGlobalOrder() const { return m_order->globalOrder; }
    QString myGlobalInstructions() const { return m_order->globalInstructions; }
    // "Order Data.vedErera" in the working folder; set by the kick-off.
    QString theOrderData() const { return m_theOrderData; }
    // The order data writer of a new order; null otherwise.
    OrderWriter *TempData() const { return m_tempData; }
    mailthread *myMailThread() const { return m_mailThread; }

    // The order's total in bytes (the lines' sizes), set by the kick-off.
    quint64 myUploadSize = 0;
    // The place in the queue: 0 until the window opens, then 1.. .
    qint64 windowIndex = 0;
    // The status text and the name of the file being sent, as the upload
    // reports them; the upload timer shows them.
    QString currentStatus;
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
    // Writes the order form into the working folder; false, with the order
    // stopped and the customer told why, when it could not be written.
    bool WriteOrderForm(const QString &ipAddress);
    // After a successful upload: the success notice and the confirmation
    // mail, once per window.
    void SendTheMail();
    // Pauses the upload without a notice, for the program's quit; a window
    // whose order is stopped closes at once, one that mails finishes first.
    void StopForQuit();

    bool Event_CancelClose() const;
    void EnableMenuItems() override;

    // Fixed texts of the kick-off and the quit.
    K_TEXT(UploadWindow, kStopUploadsQuestion,
           "Uploads are still in progress. Quit now? Each unfinished upload is paused and can be resumed the next time the program starts.")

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

    void continueKickoff(const QString &ipAddress);
    // Ends the kick-off: nothing is sent, the reason stays in the status line.
    void stopOrder(const QString &reason);
    UploadRequest request() const;
    void setContentHeight(int height);
    void showStatus();
    void lastTransferSucceeded();
    // A resumed order that an earlier run sent whole (SentOrder): mailed
    // when its mail had not been taken, then closed. False for any other.
    bool finishSentOrder();

    std::shared_ptr<const UploadHandOff> m_order;
    QString m_theOrderData;
    OrderWriter *m_tempData = nullptr;
    mailthread *m_mailThread = nullptr;
    bool m_registered = false; // the working folder is in the upload-folder registry
    bool m_opened = false;
    bool m_closed = false;
    bool m_preparing = true;    // from creation until Start or a stop of the kick-off
    bool m_uploadStarted = false;
    bool m_uploadEnded = false;
    bool m_mailAccepted = false; // the lab's mail server took the confirmation
    UploadOutcome m_outcome = UploadOutcome::Failed;
    QString m_failure;
    QString m_stopReason;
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
