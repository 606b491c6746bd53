// The main window: the list of the order's images, the selected image's file
// details, order text and preview with its rotate arrows, the lab's logo and
// address, and the embedded order-entry panel.
//
// There is one main window per run, reached as Main::instance(), which
// creates it hidden on first use (its open steps run then: title, cleaning
// of the working folder, the prompt about unfinished uploads); whoever asked
// shows it. Closing it ends the program.
//
// Filling the list (all on the GUI thread; the walk and the decoding run on
// the workers' threads):
//   SortFilesAndDrawThumbs(item)  arms myListTimer and starts its listing;
//                                 the window is busy from here on
//   ListTimer                     runs a ListingThread, which appends the
//                                 new order lines in batches; each batch
//                                 shows its rows as it arrives
//                                 (showListedLines); mirrors the progress in
//                                 ListingProgress; calls doListingStuff as
//                                 soon as the listing has ended, also when it
//                                 failed part-way
//   doListingStuff()              adds the rows not shown yet (from
//                                 WhereToStartListing on), selects the last
//                                 row, starts a new ThumbnailTimer (myTimer)
//   ThumbnailTimer                runs an ImageRenderer pass over the lines
//                                 without thumbnail; shows ThumbnailProgress
//                                 meanwhile; the window is idle again when
//                                 the pass has ended
//
// Busy: from the arming of a listing until its thumbnail pass has ended,
// while a saved order is being read or applied for an import, and while
// the Upload waits for a worker to read again the files that changed since
// their check or to write the order to disk (busy()).
// While busy, choosing, dropping, importing and both removals are refused, SetButtons() keeps the choose and remove buttons off, and the
// order entry is held (MainContainerKind::HoldOrderEntry: no quantity, no
// Accept), so that no order is entered for lines still joining. While the
// close waits for its save of the preferences, the order panel, the preview
// and its arrows are off as well, and every menu item but Quit: nothing
// opens a window or changes a preference the file would not hold.
//
// Importing a saved order (importTheOrder) reads it on a worker, applies
// it once it has been read (applySavedOrder: its lines join a slice per
// turn of the event loop, their rows showing as they join) and ends at
// doListingStuff; the
// upload start (UploadInitiator_Action) hands the order to a new upload
// window and clears the window; ResumePartial sends again the unfinished
// orders of the working folder; the Help menu's check for a newer version
// runs myVersionSocket and reports through updateTimer.
//
// The positions, sizes and texts of the controls are fixed: the window is
// 954 x 640 (content area, below its menu bar) and not resizable.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "app/menubars.h"
#include "app/labels.h"
#include "order/ordersummary.h"
#include "order/sendable.h"
#include "windows/main/filelist.h"
#include "windows/main/thumbnailtimer.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>

namespace PreferencesWriter {
struct Saved;
}

class AcceptButtonClass;
class AddressLabel;
class BackdropCanvas;
class ConfigFetch;
class LabEmail;
class ListTimer;
class MainContainerKind;
class QDir;
class QFileInfo;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class RotateArrowCanvas;
class SavedOrderReader;
class ThumbnailHolder;
struct OrderSummary;
struct SavedOrderRead;

class Main : public QMainWindow, public MenuEnabler {
    Q_OBJECT
public:
    // The main window, created hidden (and its open steps run) on first use.
    // During the open steps it already returns the window being opened.
    static Main *instance();
    // The main window if one exists; creates none.
    static Main *existing();
    ~Main() override;

    // Sets the hooks through which the lower subsystems reach the main
    // window: the start-up's hand-over (StartupHooks::showMainWindow,
    // openDocument and shownMainWindow) and the redraw of the preview
    // (WindowHooks::repaintPreview). Called once by the bootstrap.
    static void RegisterHooks();

    // The window's size (content area).
    static constexpr int kWidth = 954;
    static constexpr int kHeight = 640;

    // ---- controls, in creation order ---------------------------------------
    ThumbnailHolder *Thumbnailviewer() const { return m_thumbnailviewer; }
    AcceptButtonClass *FileSelectButton() const { return m_fileSelectButton; }
    AcceptButtonClass *FolderSelectButton() const { return m_folderSelectButton; }
    QLabel *PathWindow() const { return m_pathWindow; }
    AcceptButtonClass *EraseButton() const { return m_eraseButton; }
    QLabel *StaticText2() const { return m_staticText2; }
    QPlainTextEdit *ListText() const { return m_listText; }
    AcceptButtonClass *DeleteButton() const { return m_deleteButton; }
    QLabel *NumberOfImages() const { return m_numberOfImages; }
    MainContainerKind *MainContainer1() const { return m_mainContainer1; }
    QWidget *Canvas1() const { return m_canvas1; }
    // The version check of the Help menu. A check that found a newer
    // version hands its object to the new-version window, and a new one
    // (same address) takes its place.
    ConfigFetch *myVersionSocket() const { return m_myVersionSocket; }
    // 50 ms; runs displayTimer_Action while the selected row waits for its
    // thumbnail, and rests while no row is selected.
    QTimer *displayTimer() const { return m_displayTimer; }
    QLabel *PreviewRenderingLabel() const { return m_previewRenderingLabel; }
    QProgressBar *ThumbnailProgress() const { return m_thumbnailProgress; }
    QProgressBar *ListingProgress() const { return m_listingProgress; }
    ListTimer *myListTimer() const { return m_myListTimer; }
    // Single-shot, 20 ms; the order-entry panel's Upload button starts it;
    // it runs UploadInitiator_Action.
    QTimer *UploadInitiator() const { return m_uploadInitiator; }
    // One row per order line, row i = GlobalMethods::CollectedOrderData[i],
    // its text the line's upload name (windows/main/filelist.h). A marked
    // row (no order of its own and none for all images) is bold and drawn
    // red; other rows are blue (FileList_CellTextPaint). While a listing
    // walks, the rows of the lines found so far show batch by batch.
    FileListView *FileList() const { return m_fileList; }
    // 0: the clockwise arrow, 1: the counter-clockwise one; nullptr otherwise.
    RotateArrowCanvas *RotateCanvas(int index) const;
    BackdropCanvas *Canvas2() const { return m_canvas2; }
    AddressLabel *Address() const { return m_address; }
    LabEmail *Label2() const { return m_label2; }
    // 200 ms, off until a check for a newer version starts; runs
    // updateTimer_Action.
    QTimer *updateTimer() const { return m_updateTimer; }
    // The window's status: empty, or, while the lab's server has not
    // answered in this run, that the prices and services are those stored
    // at the last start (LabContact).
    QLabel *PriceStatus() const { return m_priceStatus; }

    // ---- properties ----------------------------------------------------------
    // The first order line that the next doListingStuff() adds as a row;
    // 0 rebuilds the whole list. (The duplicate-name counter is
    // GlobalMethods::DupePrefix.)
    qint64 WhereToStartListing = 0;
    // True while an import applies a saved order.
    bool Importing = false;
    // The thumbnail timer of the last filling of the list; null before one.
    ThumbnailTimer *myTimer() const { return m_myTimer; }

    // A listing is armed or running, a saved order is being read for an
    // import, a thumbnail pass runs, or the Upload waits for the files that
    // changed since their check to be read again.
    bool busy() const;
    // The Upload was pressed and waits for the files that changed since
    // their check to be read again (busy meanwhile); the status line says so.
    bool CheckingFilesForUpload() const { return m_checkingFiles; }
    // What the Upload does before the order goes to its upload window, or
    // the close's save of the preferences, one of UploadSteps(), "" when
    // none is under way: every text shown meanwhile says that, not that the
    // window renders previews.
    QString UploadUnderWay() const;
    static QStringList UploadSteps();

    // The selected row of FileList (the design's ListIndex), -1 for none;
    // setting it selects that row (-1 clears the selection), which runs
    // FileList_Change when the selection changes.
    qint64 ListIndex() const;
    void setListIndex(qint64 row);

    // The large-preview windows, one slot per order line (null: none open):
    // App::myInspector when the program runs, else the window's own list.
    QList<QPointer<QWidget>> &inspectors();
    // Puts a newly opened large preview into slot row. The slot empties
    // itself when that window closes or is deleted, whichever row it has
    // moved to by then.
    void setInspector(qint64 row, QWidget *inspector);

    // ---- the window's own methods ------------------------------------------
    // Starts listing a chosen file or folder into the order. Refused (without
    // a word) while busy. May first ask whether the order for all images
    // covers the new images.
    void SortFilesAndDrawThumbs(const QString &item);
    // Loads a saved order into the current order, then doListingStuff.
    // Refused while busy. The file is read on a worker (SavedOrderReader),
    // the window busy meanwhile; the order is applied when it has been read
    // (applySavedOrder), a slice of its lines per turn of the event loop, the
    // window busy and the order entry held until the thumbnail pass that
    // follows has ended. Into an empty order (replace) the file's header
    // comes along: PO, delivery and destination rows, ship-to address, the
    // order and instructions for all images. Into an order with images
    // (merge) only the images come, each carrying the file's order-wide
    // services and instructions in its own; the current header stays. Either
    // way the upload names are cleaned and made unique within the order,
    // every image's own order is priced once and the order for all images
    // once per added image. A file that cannot be read, or any failure
    // while it is applied, is reported and leaves the order as it was.
    void importTheOrder(const QString &file);
    // Reload Order of "Interrupted Uploads": the order of that working
    // folder imported, and known as that order while it is unchanged
    // (GlobalMethods::ReloadedFrom); asNewOrder: one that cannot go on as
    // itself, to be sent as a new order. An order read from "Temp" does
    // not count as saved: quitting asks about it. Asked while the window is
    // busy, it says so (kReloadWhenFree) and comes once the window is free;
    // of several asked meanwhile, the last.
    void reloadInterruptedOrder(const QString &workingFolder, bool asNewOrder = false);
    // Sends again every unfinished order of the working folder (its order
    // folders holding "Order Data.vedErera"), each in an upload window,
    // except those an open upload window is sending already (the resume
    // refuses them itself). Each order is read on a worker (UploadResumer)
    // and handed over when read; the window stays free meanwhile.
    void ResumePartial();
    // Whether orders of ResumePartial are still being read.
    bool resumingUploads() const;
    // Open-file dialog (MainHooks::chooseFile), then SortFilesAndDrawThumbs.
    // No dialog while busy.
    void PickSingleFile();
    // Folder dialog (MainHooks::chooseFolder), then SortFilesAndDrawThumbs.
    void BatchSelect();
    // After a listing or an import: adds the rows from WhereToStartListing
    // on (0: rebuilds the list), selects the last row, refreshes the totals
    // and the display, starts a new thumbnail pass (myTimer).
    void doListingStuff();
    // A listing's batch has joined the order: its rows show (one
    // insertion) and the count follows; renamed, the rows listed before show
    // their new names. Called by the listing's timer.
    void showListedLines(bool renamed);
    // After doListingStuff: the image count, the inspector slots, the
    // quantity field and the preview.
    void SetUpFileDisplay();
    // The enabled and visible states of the buttons, the rotate arrows and
    // the panel's special-instructions and clear buttons, from the row count,
    // the selection and busy(); then the menu items (EnableMenuItems), so
    // that their shortcuts follow every change of these.
    void SetButtons();
    // The row's file name, folder and size in PathWindow and its order text
    // (own order, then the order for all images, else kNothing) in ListText.
    // For a file that cannot be sent: its upload name, the folder it is in
    // and why (GlobalMethods::RowCannotBeSent). Shown from what is known of
    // the file; a worker looks at it afresh, and where it is no longer as
    // its check saw it (gone, come back, changed), its row, its charge and,
    // while it is the row shown, these details follow what was found
    // (fileLookedAt once the look is done); of several looks at one row,
    // what the newest found, whichever answers last.
    void CallFile(qint64 row);
    // Whether a look at a row's file (CallFile) has not answered yet.
    bool LookingAtFiles() const { return m_fileLooks > 0; }
    // PathWindow holds the details of every row of the order (Form::
    // holdTexts), so that choosing a row neither cuts them nor moves
    // anything; called whenever rows join or leave the order or a row's
    // reason changes.
    void holdFileDetails();
    // Remove All: the list, the order lines, the totals, the large previews,
    // the order and instructions for all images; the buttons reset. Not
    // refused while busy (the upload start needs it); the Remove All button
    // is (EraseButton_Action).
    void EraseChosenFiles();
    // Remove Selected: the selected row, its order line and its large
    // preview; its services leave the totals; the neighbouring row is
    // selected. The last image removed runs EraseChosenFiles. Refused while
    // busy.
    void RemoveFileFromOrder();
    // Removes these order lines (those still in the order) with their rows
    // and large previews, as Remove Selected does one at a time: their
    // services leave the totals and the count follows. The selected image
    // stays selected; when it went itself, the neighbouring row is. Not
    // refused while busy (a thumbnail pass drops the results of removed
    // lines). Removing every line is Remove All.
    void RemoveOrderLines(const QList<const OrderSummary *> &gone);
    // Whether row is marked (bold, drawn red): its image has no order of its
    // own and there is no order for all images.
    static bool RowHasNoOrder(qint64 row);
    // Whether the row's file could be read when last looked at, known
    // without touching the disk: a listed line could (the walk has just
    // found it), an imported line as the saved-order reader found it, and
    // any row as CallFile last found it when it was shown. A row whose file
    // could not is drawn in italics, with a warning icon and kFileNotFound
    // as its tip.
    bool LineReadable(qint64 row) const;
    // The same for a line of the order (the renderer leaves these out).
    bool LineKnownUnreadable(const OrderSummary &line) const;
    // The picture of the row's thumbnail; null while it has none. A
    // thumbnail that does not decode is dropped, so that the renderer makes
    // a new one: the display timer starts a pass once the window is idle.
    // A row without one whose file cannot be read, or of which none can be
    // made, shows the placeholder (ImageRenderer::FailurePicture), which is
    // never stored in the line.
    QImage ThumbnailPicture(qint64 row);
    // Whether picture is the placeholder of an image that cannot be shown.
    bool IsPlaceholder(const QImage &picture) const;
    // The colour of a row's text: red for a marked row, blue otherwise.
    QColor FileList_CellTextPaint(qint64 row) const;

    // ---- window events ---------------------------------------------------------
    // A dropped file or folder (the first of a drop): refused while busy; a
    // saved order is imported, anything else listed.
    void Event_DropObject(const QString &path);
    // Whether a close must be refused: while an upload window is open or an
    // order is on its way to one (the customer is told).
    bool Event_CancelClose();
    // Refuses a quit, saying why, while the Upload writes or checks the
    // order before handing it over.
    bool HoldsQuitForHandOver();
    // The close: the payment choice leaves the preferences unless the
    // customer keeps it, the preferences are saved, the program ends. The
    // save runs on the preferences writer: false (the window stays, busy)
    // until it has answered; then the window closes and the program ends,
    // or, the first time it failed, the window stays with the customer told.
    bool Event_Close();
    // Before the program quits (the Quit command through WindowHooks::
    // keepOrderBeforeQuit, or this window's close): an order with lines that
    // was neither sent nor saved is asked about once
    // (MainHooks::askUnsavedOrder). Quit lets it go; Cancel keeps the
    // program running with the order as it is; Save Order saves it
    // (MainHooks::saveOrder) and, once it is written, closes this window,
    // which ends the program. Returns whether the quit may go on now.
    bool AskAboutUnsavedOrder();
    // MenuEnabler: the enabled state of the window's menu items.
    void EnableMenuItems() override;

    // ---- texts -------------------------------------------------------------------
    K_TEXT(Main, kImageFilesInOrder, "Image Files in Order:")
    K_TEXT(Main, kNothing, "Nothing ordered for this image.")
    K_TEXT(Main, kGetFile, "Select Image")
    K_TEXT(Main, kGetFolder, "Select Folder")
    K_TEXT(Main, kRemoveAll, "Remove All")
    // What the Upload does before the order goes to its upload window:
    // it reads the pictures that changed again, writes the order to disk,
    // or reads the folder of an order brought back unchanged.
    K_TEXT(Main, kCheckingChangedPictures, "Checking the changed pictures before the upload...")
    K_TEXT(Main, kWritingOrder, "Writing the order to disk before it is sent...")
    K_TEXT(Main, kReadingReloadedOrder, "Reading the order's folder before it is sent again...")
    K_TEXT(Main, kRemoveSelected, "Remove Selected")
    K_TEXT(Main, kOpeningMessage,
           "Select the image files that you wish to order.  They may be selected individually, or by the folder.  Files and folders may simply be dragged into the large field at the left.")
    K_TEXT(Main, kGroundRules, "All files must have an associated order before you can upload.")
    K_TEXT(Main, kTitle, "FTP Connection to ")
    K_TEXT(Main, kSummary, "Summary of Current Order")
    K_TEXT(Main, kPreviewRendering, "Preview image rendering")
    K_TEXT(Main, kVersionCurrent, "Your copy of Lumbrel is current.")
    K_TEXT(Main, kStillUploading, "Uploads are still in progress")
    // A quit while the Upload writes or checks the order before it goes.
    K_TEXT(Main, kStillHandingOver,
           "The order is being made ready for its upload: the program can quit once its upload window has opened.")
    K_TEXT(Main, kSavingPreferences, "Saving your preferences before the program ends...")
    // %1 why the preferences file could not be written.
    K_TEXT(Main, kPreferencesNotSaved,
           "Your preferences could not be saved (%1). Quit again to leave without saving them.")
    K_TEXT(Main, kUnsavedOrderQuestion,
           "The current order has been neither sent nor saved. Save it before quitting? If you quit now, it is lost.")
    K_TEXT(Main, kFileNotFound, "File not found or not readable")
    // %1 the saved order's file name, %2 the reason
    K_TEXT(Main, kImportFailed, "The saved order \"%1\" could not be imported (%2). Your order is as it was.")
    K_TEXT(Main, kReloadOrderTitle, "Reload Order")
    // %1 the order's folder name
    K_TEXT(Main, kReloadWhenFree,
           "The order \"%1\" comes back into the main window as soon as the window has finished adding and rendering images.")
    // The same while the Upload makes the window's order ready.
    K_TEXT(Main, kReloadAfterUpload,
           "The order \"%1\" comes back into the main window as soon as the order being made ready for its upload has gone to its upload window.")
    K_TEXT(Main, kVersionNotChecked, "The check for a newer version could not be made. Please try again later.")

public slots:
    void FileSelectButton_Action();
    void FolderSelectButton_Action();
    void EraseButton_Action();
    void DeleteButton_Action();
    void displayTimer_Action();
    void FileList_Change();
    void RotateCanvas_MouseDown(RotateArrowCanvas *arrow);
    // The upload start: the order goes to a new upload window, the window
    // is cleared for the next order.
    void UploadInitiator_Action();
    // The poll of a running version check.
    void updateTimer_Action();
    // PriceStatus as LabContact says.
    void showLabContact();

signals:
    // A look at a row's file (CallFile) has answered, and the row shows it.
    void fileLookedAt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Return and Enter press the window's default button, the order-entry
    // panel's Upload, where no control of the window takes them itself.
    void keyPressEvent(QKeyEvent *event) override;

private:
    Main();
    void Layout();
    void CreateControls();
    void AddMenuHandlers();
    void Event_Open();
    void cleanWorkingFolder();
    static bool restoreCutShortHandOff(QDir &working, const QFileInfo &entry);
    void StaticText2_Open();
    void ListText_Open();
    void NumberOfImages_Open();
    // The menu handlers registered by item name, in registration order.
    bool _EditUserProfile_Action();
    bool _FileOpen_Action();
    bool _FileSelectFolder_Action();
    bool _RemoveFile_Action();
    bool _FileImportOrder_Action();
    bool _HelpCheckForUpdate_Action();
    bool _WindowOrderSummary_Action();
    bool _UploadLogger_Action();
    bool _EditResumePartial_Action();
    bool _WindowIncompleteOrders_Action();
    struct ImportApplying;
    void applySavedOrder(const SavedOrderRead &read);
    void applyImportSlice();
    void undoImport(const std::shared_ptr<ImportApplying> &job, const QString &reason);
    // Takes the line at row out of the order with its row and its large
    // preview (closed), and tells MainHooks::imageLeftOrder; nothing else.
    void takeLine(qint64 row);
    // The order (copies of its lines, their files as their checks found
    // them) to a new upload window, and the window cleared for the next.
    // The Upload of the order in the window as a new order.
    void uploadNewOrder();
    // Holds the order, the window busy, while the Upload waits for the
    // disk, saying what it waits for.
    void holdForHandOver(bool held, const QString &waitingFor = QString());
    // Holds the window busy, saying so, while the close saves the preferences.
    void holdForPreferences(bool held);
    // The close's save has answered: the program ends, or stays once with
    // the customer told.
    void preferencesSavedAtClose(const PreferencesWriter::Saved &saved);
    // A failure at a close that goes on anyway, written to the transcript
    // and the log.
    static void preferencesNotSaved(const PreferencesWriter::Saved &saved);
    void handOverOrder(const OrderLines &order, const QString &folder, const QString &runSheet);
    // The hand-over has ended: the order goes, or stays with the customer told why.
    void orderHandedOver(bool handedOver);
    // After a hand-over: the ship-to address and "To another address" left
    // for the next order only when the customer keeps them.
    void resetShipToForNextOrder();
    // The reload asked for while the window was busy, now that it is free.
    void reloadPendingOrder();
    void startThumbnailPass();
    void noteReadable(const std::shared_ptr<OrderSummary> &line, bool readable);
    // CallFile's steps: the details from what is known; the look at the
    // file on a worker; what a check of the row's file found (its row, its
    // charge in the totals and what the check saw).
    void showFileDetails(qint64 row);
    void lookAtFile(qint64 row);
    void markChecked(qint64 row, const QString &problem, GlobalMethods::FileSeen seen);
    // Each reading of a line's file on a worker (a look, the Upload's
    // reading of changed files) takes a number as it starts (nextLook); what
    // it found is taken only while no later reading of that line has been
    // noted (isNewestLook): an older one that answers last saw the file as
    // it was before. A look is noted as it starts, the Upload's reading of
    // a line once its answer is taken (noteLook).
    quint64 nextLook() { return ++m_lookNumber; }
    void noteLook(const OrderSummary *line, quint64 number);
    bool isNewestLook(const OrderSummary *line, quint64 number) const;
    // What a line's check found, as the Upload's reading of changed files
    // starts and ends (markRechecked takes what changed).
    struct FileCheck {
        QString problem;
        GlobalMethods::FileSeen seen;
        bool operator==(const FileCheck &) const = default;
    };
    static QList<FileCheck> fileChecks(const OrderLines &order);
    void markRechecked(const OrderLines &order, const QList<FileCheck> &before, quint64 number);
    ConfigFetch *newVersionSocket(const QString &address);

    ThumbnailHolder *m_thumbnailviewer = nullptr;
    AcceptButtonClass *m_fileSelectButton = nullptr;
    AcceptButtonClass *m_folderSelectButton = nullptr;
    WrapAnywhereLabel *m_pathWindow = nullptr;
    // The working folder of a reload asked for while the window was busy.
    QString m_pendingReload;
    bool m_pendingReloadAsNewOrder = false;
    AcceptButtonClass *m_eraseButton = nullptr;
    QLabel *m_staticText2 = nullptr;
    QPlainTextEdit *m_listText = nullptr;
    AcceptButtonClass *m_deleteButton = nullptr;
    QLabel *m_numberOfImages = nullptr;
    MainContainerKind *m_mainContainer1 = nullptr;
    QWidget *m_canvas1 = nullptr;
    ConfigFetch *m_myVersionSocket = nullptr;
    QTimer *m_displayTimer = nullptr;
    QLabel *m_previewRenderingLabel = nullptr;
    QProgressBar *m_thumbnailProgress = nullptr;
    QProgressBar *m_listingProgress = nullptr;
    ListTimer *m_myListTimer = nullptr;
    QTimer *m_uploadInitiator = nullptr;
    FileListView *m_fileList = nullptr;
    RotateArrowCanvas *m_rotateCanvas[2] = {nullptr, nullptr};
    BackdropCanvas *m_canvas2 = nullptr;
    AddressLabel *m_address = nullptr;
    LabEmail *m_label2 = nullptr;
    QTimer *m_updateTimer = nullptr;
    QLabel *m_priceStatus = nullptr;

    QPointer<ThumbnailTimer> m_myTimer;
    QPointer<SavedOrderReader> m_orderReader;
    // The import being applied, slice by slice; null otherwise.
    std::shared_ptr<ImportApplying> m_applying;
    QList<QPointer<QWidget>> m_ownInspectors;
    // The lines whose files could not be read (LineReadable), by object.
    QHash<const OrderSummary *, std::weak_ptr<OrderSummary>> m_unreadable;
    bool m_centred = false;
    // The customer chose to quit without keeping the order: the close that
    // follows does not ask again.
    bool m_orderLetGo = false;
    // The Upload waits for the files that changed since their check.
    bool m_checkingFiles = false;
    // The Upload waits for the order to be on disk (DoUpload), or for the
    // folder of a reloaded order to be read: the step it is at.
    bool m_handingOver = false;
    QString m_handOverStep;
    bool m_preferencesFailureTold = false;
    // The close waits for the preferences writer; then it closes for good.
    bool m_savingPreferences = false;
    bool m_leaving = false;
    // A thumbnail was dropped for not decoding: a new pass is due.
    bool m_renderAgain = false;
    // Looks at rows' files under way (CallFile).
    int m_fileLooks = 0;
    // The number of the newest reading noted of each line's file.
    QHash<const OrderSummary *, quint64> m_newestLook;
    quint64 m_lookNumber = 0;
    QImage m_placeholder;
};
