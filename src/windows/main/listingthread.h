// The listing of a chosen file or folder into order lines.
//
// ListingThread lives on the GUI thread and runs one listing:
//
//     auto *listing = new ListingThread(this);
//     listing->myFolderItem = chosenPath;
//     connect(listing, &ListingThread::finished, this, &Main::doListingStuff);
//     listing->Run();
//     ...  // a timer may poll listing->myProgress() and listing->Finished()
//
// Run() starts the walk on a pool thread. The walk works only on data it
// owns: it reads the file system and makes new OrderSummary objects (file
// path, size, cleaned upload name), which it hands over in batches. The
// folders of a tree are read by several threads at once (each subfolder as
// soon as its parent has been read); the walk takes their entries in walk
// order all the same, one folder after the other. Each
// batch is appended on the GUI thread, in walk order (a few milliseconds'
// worth of batches per turn of the event loop, when they come faster), through
// GlobalMethods::AppendOrderLine, which applies the order's duplicate-name
// rule (a hash look-up per new line) and renames clashing lines; then the
// order for all images (AppState::GlobalOrder) as it stands at that moment
// is priced once for each line of the batch, so that an order for all
// images entered or cleared while the walk goes on (which counts the lines
// there are then) is never counted twice nor lost. When the walk has ended
// and its last batch is appended, Finished() turns true and finished() is
// emitted: exactly once per Run(), on every path (completed, cancelled, or
// ended by a failure).
//
// What the walk takes:
//   - a chosen file: always one line, whatever its name, visibility or kind
//     (a symbolic link is listed as the file it points to);
//   - a chosen folder: its entries sorted by name (letter case ignored,
//     ties by exact name), each of them
//       skipped when hidden (name beginning with "."), when a symbolic link
//       (never followed, to a folder neither), when its name contains
//       "DS_Store" (letter case ignored) or, with "Subfolders" true, when
//       it is a folder;
//       walked in place, to any depth, when it is a folder and "Subfolders"
//       is false (hidden folders as well); a folder reached a second time
//       (a loop through a mount) is not walked again;
//       otherwise listed (no file-type test).
//   - a chosen folder that gives nothing because it holds only folders,
//     which are left out, is told (kOnlySubfolders), with where to change
//     that;
//   - upload names are cleaned by GlobalMethods::CleanUploadName; every
//     file whose upload name differs from its file name gets the notice
//     "Files to be Renamed" / kGrowlIllegalCharacters.
//
// A folder or file that cannot be read does not stop the listing: it is
// left out, the walk goes on, and at the end the customer gets one "Error"
// notification naming the first such item (and how many there were). A
// failure that stops the walk (out of memory, ...) ends it the same way: the
// lines appended so far stay, they are priced, finished() comes with the
// error. Either way the outcome's error holds the sentence that was shown.
//
// Destroying the object cancels the walk and waits for it (the walk stops
// at its next entry); batches not yet appended are dropped and no signal is
// emitted any more. Only the program's end destroys a listing still under
// way: the main window lets go of one once it has finished.
#pragma once

#include "app/core/localized.h"
#include "order/ordersummary.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

// What one listing did, complete when finished() is emitted.
struct ListingOutcome {
    // The index in CollectedOrderData of the first line this listing
    // appended (the line count when the first batch arrived), and how many
    // it appended.
    qsizetype firstNewIndex = 0;
    qsizetype appended = 0;
    // The duplicate rule renamed lines that were already in the list: the
    // window shows the whole list afresh (Main::WhereToStartListing = 0).
    bool renamedListed = false;
    // Cancel() was called before the walk ended.
    bool cancelled = false;
    // Items that could not be read (path: reason), in walk order.
    QStringList unreadable;
    // Empty when everything was listed; else the sentence the customer was
    // shown in an "Error" notification.
    QString error;
};

class ListingThread : public QObject {
    Q_OBJECT
public:
    explicit ListingThread(QObject *parent = nullptr);
    ~ListingThread() override;

    // The chosen file or folder (a path). Set before Run().
    QString myFolderItem;
    // Whether subfolders are left out. Unset: Run() reads the preference
    // "Subfolders" (missing reads true and is stored).
    std::optional<bool> SkipSubfolders;

    // Starts the listing (GUI thread). Returns false, and does nothing, when
    // this object has been run before.
    bool Run();
    // Asks the walk to stop at the next entry. Lines already appended stay
    // and are priced; finished() follows with outcome().cancelled true.
    void Cancel();

    // Percent of the folder being walked at the moment, 0 to 100: the
    // entries taken so far out of the folder's entries, rounded (a walk into
    // a subfolder shows that folder's percent, then the parent's again). A
    // chosen file reads 100 at once; an empty folder stays at 0. Any thread.
    int myProgress() const { return m_progress.load(std::memory_order_relaxed); }
    // True from the moment finished() is emitted.
    bool Finished() const { return m_finished; }
    // True from Run() until finished() is emitted.
    bool isRunning() const { return m_started && !m_finished; }
    // What the listing did so far (complete once Finished()).
    const ListingOutcome &outcome() const { return m_outcome; }

    // Tests only: opening the folder at this path fails as if unreadable.
    static void setUnreadableFolderForTesting(const QString &path);

    K_TEXT(ListingThread, kGrowlIllegalCharacters,
           "This file\u2019s original name contains one or more characters that cannot be used for FTP.  The upload name is modified.")
    K_TEXT(ListingThread, kNotListed, "\u201c%1\u201d could not be read (%2). Nothing was added to the order.")
    K_TEXT(ListingThread, kPartlyListed,
           "\u201c%1\u201d could not be read (%2), so not every file was added. The images found otherwise are in the order.")
    K_TEXT(ListingThread, kPartlyListedMany,
           "%3 items, among them \u201c%1\u201d (%2), could not be read, so not every file was added. The images found otherwise are in the order.")
    // %1 the chosen folder
    K_TEXT(ListingThread, kOnlySubfolders,
           "\u201c%1\u201d holds only folders, and subfolders are not imported, so nothing was added. To import the images inside them, turn off \u201cDo not import subfolders\u201d under Help > Preferences\u2026 and choose the folder again.")
    // %1 the first such file's sentence (GlobalMethods::CannotBeSent), %2 how many more
    K_TEXT(ListingThread, kMoreUnsendable, "%1 %2 more listed files cannot be sent either; they are marked in the list.")

signals:
    // A batch of lines was appended and priced: CollectedOrderData[first ..
    // first+count-1]. When the batch renamed earlier lines,
    // outcome().renamedListed is true already.
    void linesAppended(qsizetype first, qsizetype count);
    // Exactly once per Run(), after the last batch.
    void finished(const ListingOutcome &outcome);

private:
    struct Walk;
    struct WalkEnd {
        QStringList unreadable;
        QString failure;
        bool cancelled = false;
    };
    // The walk's batches and its end arrive here, in order; they are
    // applied a bounded time per turn of the event loop.
    void takeBatch(const OrderLines &batch);
    void takeEnd(const QStringList &unreadable, const QString &failure, bool cancelled);
    void scheduleApplying();
    void applyWaiting();
    void appendBatch(const OrderLines &batch);
    void endWalk(const QStringList &unreadable, const QString &failure, bool cancelled);

    QFuture<void> m_future;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::atomic<int> m_progress{0};
    ListingOutcome m_outcome;
    bool m_started = false;
    bool m_finished = false;
    bool m_firstBatch = true;
    bool m_skipSubfolders = true;
    // Listed files that cannot be sent (OrderSummary::FileProblem): how
    // many, and the sentence for the first.
    qsizetype m_unsendable = 0;
    QString m_firstUnsendable;
    QList<OrderLines> m_waiting;
    std::optional<WalkEnd> m_end;
    QTimer m_applying;
};
