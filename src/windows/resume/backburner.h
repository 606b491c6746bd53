// The interrupted-uploads window (BackBurner, "Interrupted Uploads"): the
// unfinished orders of the working folder "Temp" as a tree, and for the
// selected one: resume its upload, reload it into the main window, view its
// order form, or cancel it, which removes it from the lab's server and then
// from "Temp".
//
// Controls (content coordinates; 380 x 372, not resizable):
//   QueueListing      125,14 235x200: "Temp", under it one node per order
//                     folder, under each the folder's files (folders inside
//                     an order folder, the upload's own records there and
//                     plain files in "Temp" get none);
//                     an order's row shows its whole name and under it its
//                     number of images and when it was handed over (also
//                     its tooltip). Rows wrap at the list's width: the
//                     window keeps its size whatever the names.
//   RetrieveButton(1) "Reload Order"  20,14
//   ReviewButton      "View Order"    20,52
//   RetrieveButton(0) "Resume Upload" 20,92; Return presses it
//   CancelButton      "Cancel Order"  20,131
//   DeleteLabel       128,222: shown while a cancellation runs
//   StaticText1       20,245 340x107: the instructions
// Timers: Timer1 (once, 1 ms after the window is made: the first tree),
// ListingTimer (every second: the tree anew when RelistTheWindow is set,
// else buttons whose action is no longer possible off), FTPtimer (100 ms while a
// cancellation runs: starts the server removal and completes it).
//
// The buttons act on a validated selection only (GetMyFolderItem): the
// order's "Order Data.vedErera" (a node whose name holds ".vedErera") or a
// file whose name holds ".txt", in an order folder that lies directly in
// "Temp" and holds "Order Data.vedErera". An order folder without that file
// (an order whose writing was cut short) can only be cancelled, which
// removes it from "Temp": it never reached the server. Every rebuild of the
// tree turns them off until a node is selected, and so does every action:
// Resume, Reload and Cancel stay off until the selection changes (the
// listing timer only ever turns buttons off). Resume and Cancel are off while
// an upload window is open, and are refused when pressed for an order that
// an upload window sends (GlobalMethods::UploadFolderInUse), that a resume
// reads or that a cancellation removes (GlobalMethods::OrderFolderClaim):
// an order is never resumed and cancelled at once.
//
// The tree and the orders' details are read on a worker (ReadOrders): the
// details come from each order's own files, which the GUI thread never
// waits for; the tree changes once, when they come (the window's size never
// does).
// The window first shows with the first reading, at its size for it.
//
// Resume reads the order on a worker (UploadResumer) and hands it to a new
// upload window; Reload imports "Order Data.vedErera" into the main window
// (Main::importTheOrder); View opens a run-sheet viewer titled
// kOrderReview. Neither resume nor view changes the order being prepared.
//
// Cancel removes the order from the server on a worker (DeletionFTP) and
// erases its folder in "Temp" only when the server no longer holds it, or
// never did; otherwise the order stays and the customer is told why. The
// folder is erased on a worker too, still held, and its row keeps its
// buttons off until it is gone. Closing the window stops a running removal
// from the server at once, its line cut, and never waits for it; the order
// then stays, held until the removal's worker has ended. An erasure from
// "Temp" goes on to its end whatever becomes of the window; a quit waits
// for it.
//
// No accessor: the main window's "Incomplete Uploads" finds an open one
// among the open windows (BackBurnerKind). GUI thread only.
#pragma once

#include "app/buttons.h"
#include "app/core/globalmethods.h"
#include "app/core/localized.h"
#include "windows/main/mainhooks.h"
#include "windows/resume/orderdeletion.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QString>

#include <functional>

class QFileInfo;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

// "Resume Upload" (Index 0) and "Reload Order" (Index 1).
class RetrieveButtonClass : public LinuxAwareButton {
    Q_OBJECT
public:
    RetrieveButtonClass(qint64 index, QWidget *parent);
    qint64 Index() const { return m_index; }

private:
    const qint64 m_index;
};

class BackBurner : public QMainWindow, public BackBurnerKind {
    Q_OBJECT
public:
    BackBurner();
    ~BackBurner() override;

    // Sets MainHooks::newBackBurner and MainHooks::askResumePartial (the
    // prompt CrashCatcher). Called once by the bootstrap (and tests).
    static void RegisterHooks();
    // The end of an order's removal from the server, its working folder
    // held by the cancellation (hold): the folder is erased on a worker
    // where the server no longer holds its files (unless an upload window
    // took the order meanwhile), still held, so that nothing takes it half
    // erased. Then the customer is told what happened, and what stays, the
    // hold is given up, and done runs (unless context is gone by then).
    static void TellRemoval(const OrderRemoval &removal, const QString &folder, GlobalMethods::OrderFolderHold hold,
                            QObject *context, std::function<void()> done);
    // What tells an order apart besides its name: how many images it has
    // ("Order Data.vedErera" holds one element per image) and when it was
    // handed over (kOrderDetails), and how many of them are on the server
    // as far as its upload saw (ImagesSent); empty without its order data.
    // It reads the order's files: any thread but the GUI thread's.
    static QString OrderDetails(const QFileInfo &orderFolder);

    // The working folder as the tree shows it, read on a worker (ReList).
    struct OrderFolder {
        QString name;
        QString details; // OrderDetails
        QStringList files; // its files, but the upload's own records
    };
    struct Listing {
        QList<OrderFolder> orders; // by name
    };
    // Any thread; nothing for a folder that is not there.
    static Listing ReadOrders(const QString &workingFolder);

    static constexpr int kWidth = 380;
    static constexpr int kHeight = 372;

    // ---- controls -------------------------------------------------------------------
    QTreeWidget *QueueListing() const { return m_queueListing; }
    QLabel *StaticText1() const { return m_staticText1; }
    RetrieveButtonClass *RetrieveButton(qint64 index) const { return m_retrieveButton[index == 1 ? 1 : 0]; }
    QPushButton *ReviewButton() const { return m_reviewButton; }
    QTimer *Timer1() const { return m_timer1; }
    QTimer *FTPtimer() const { return m_ftpTimer; }
    QPushButton *CancelButton() const { return m_cancelButton; }
    QLabel *DeleteLabel() const { return m_deleteLabel; }
    DeletionFTP &Deletion() { return m_deletionFTP; }
    QTimer *ListingTimer() const { return m_listingTimer; }

    // The working folder whose orders the tree shows; empty until Timer1.
    QString RootFolder() const { return m_rootFolder; }
    // The order folder of the cancellation under way, from the press until
    // its folder is gone or kept; empty when none.
    QString CancellingFolder() const { return m_cancelFolder; }

    // What the selected node stands for.
    struct Selection {
        // Incomplete: an order folder (or a file in it) without order data,
        // which was never sent and can only be removed.
        enum Kind { None, OrderData, OrderForm, Incomplete } kind = None;
        QString orderFolder; // the order's folder in "Temp"
        QString file;        // its "Order Data.vedErera", or the order form
    };
    Selection GetMyFolderItem() const;

    // ---- handlers -------------------------------------------------------------------
    void QueueListing_SelectionChanged();
    void RetrieveButton_Action(RetrieveButtonClass *button);
    void ReviewButton_Action();
    void Timer1_Action();
    void FTPtimer_Action();
    void CancelButton_Action();
    void ListingTimer_Action();
    // Rebuilds the tree from the working folder, read on a worker: the
    // tree and the window change once it is read (listing() until then),
    // and the buttons go off then. Asked for again while it reads, it reads
    // anew once more.
    void ReList();
    // A rebuild waits for its reading.
    bool listing() const { return m_reading; }

    K_TEXT(BackBurner, kTitle, "Interrupted Uploads")
    K_TEXT(BackBurner, kWindowInstructions,
           "Select an \".vedErera\" file to resume the upload from where it left off.  You may also cancel the order, which will delete the partial upload from the server.\n\n\"Reload Order\" will bring the order back into the Lumbrel main window, for editing.\n\nSelect a \".txt\" file to review the order form for that order.")
    K_TEXT(BackBurner, kDeletingPartialOrder, "Deleting partial order from server...")
    K_TEXT(BackBurner, kOrderReview, "Review of Partially Uploaded Order")
    K_TEXT(BackBurner, kGrowlDeletionMessage, "The partial upload has been removed from the lab server.")
    K_TEXT(BackBurner, kGrowlNotOnServerMessage,
           "The order had not reached the lab server; it has been removed from this computer.")
    // An order's row: %1 its number of images, %2 when it was handed over;
    // kOrderDetailsOne for an order of one image. Where its upload has seen
    // images whole on the server: how many, before the time (kImagesSent).
    K_TEXT(BackBurner, kOrderDetails, "%1 images, %2")
    K_TEXT(BackBurner, kOrderDetailsOne, "%1 image, %2")
    K_TEXT(BackBurner, kImagesSent, "%1 sent")
    K_TEXT(BackBurner, kResumeUpload, "Resume Upload")
    K_TEXT(BackBurner, kReloadOrder, "Reload Order")
    K_TEXT(BackBurner, kViewOrder, "View Order")
    K_TEXT(BackBurner, kCancelOrder, "Cancel Order")
    // %1 the order's folder name
    K_TEXT(BackBurner, kSentMeanwhile, "An upload window is sending the order \"%1\" again, so it has been kept.")
    // %1 the order's folder name
    K_TEXT(BackBurner, kIncompleteRemoved,
           "The order \"%1\" held no order data and had not been sent; it has been removed from this computer.")
    // %1 the order's folder name
    K_TEXT(BackBurner, kNotErased, "The order \"%1\" could not be removed from this computer.")

    // The window first shows once its first reading is in the tree, at its
    // size for it; a show() before then waits for it.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Layout();
    void CreateControls();
    // Resume, Reload and Cancel on or off (on only with b, Resume and Cancel
    // also only while no upload window is open and no cancellation runs).
    void SetButtons(bool b);
    // The four buttons from the selection as it is now.
    void updateButtons();
    void completeCancellation();
    // A removal from the server under way stops at once, its line cut, and
    // nothing waits for it; the order stays as it is, held until the
    // removal's worker has ended, and the cancellation is over.
    void stopRemoval();
    void showOrders(const Listing &listing);
    // Cancel of an order folder without its order data: removed on a
    // worker, then told and the tree rebuilt.
    void eraseIncomplete(const QString &folder);
    // What the cancellation of folder was told of its hold on the folder.
    void cancelFolderAnswered(const QString &folder, bool held, GlobalMethods::OrderFolderWork heldBy);
    // An order that an upload window sends, a resume reads or a cancellation
    // removes: the customer is told, Resume, Reload and Cancel go off, true.
    bool refusedAsBusy(const QString &orderFolder);

    QTreeWidget *m_queueListing = nullptr;
    QLabel *m_staticText1 = nullptr;
    RetrieveButtonClass *m_retrieveButton[2] = {nullptr, nullptr};
    QPushButton *m_reviewButton = nullptr;
    QTimer *m_timer1 = nullptr;
    QTimer *m_ftpTimer = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_deleteLabel = nullptr;
    QTimer *m_listingTimer = nullptr;
    DeletionFTP m_deletionFTP;
    QFutureWatcher<Listing> m_reader;
    bool m_reading = false;   // from ReList until the tree shows what was read
    bool m_readAgain = false; // asked for meanwhile
    bool m_listed = false;         // the tree has shown a reading
    bool m_showWhenListed = false; // a show() waits for the first one

    QString m_rootFolder;
    bool startThread = false;
    QString m_cancelFolder;
    // The cancellation's hold on m_cancelFolder; 0 once TellRemoval has it.
    GlobalMethods::OrderFolderHold m_cancelHold = 0;
    // The order folder being erased from this computer: an incomplete one
    // (no server holds it), or the cancelled one once the server no longer
    // does; empty when none.
    QString m_erasingFolder;
    bool m_centred = false;
};
