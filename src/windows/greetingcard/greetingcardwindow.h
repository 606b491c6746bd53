// The greeting-card window (GreetingCardWindow): where the customer
// completes a greeting-card order for the image selected in the main
// window: a design from the lab's cached catalogue, an optional custom
// greeting, and further images for the card.
//
// Controls (window coordinates; the window is 782 x 649 and not resizable):
//   ThumbnailList    20,0 90x629: one row (80 high) per design of
//                    LabModule::GreetingCardList, its thumbnail from the
//                    card cache drawn into the row
//   CardCanvas       122,20 640x460: the chosen design's preview
//   DesignTitle      606,483: the chosen design's title
//   Label1, CustomText   122,492 / 122,519 256x110: the custom greeting
//   GroupBox1        398,492 196x144 "Image(s) Used", holding CardImageList
//                    (row 0 the card's image, then each image added) and
//                    AddImagesButton
//   AcceptButton     "OK", 630,573; enabled while a design is chosen (and
//                    no added image is still being listed)
//   CancelButton     "Cancel", 630,607; Escape presses it
//   ListingTimer     100 ms until the chooser's card-cache worker has ended;
//                    then the design rows are added once
// The seasonal background of the card cache, when there is one, is the
// window's backdrop (black, the picture at 110,0).
//
// The card order:
//   opening   enters the chooser's card choice for the selected image
//             (MainContainer::Commit(0)); a refused commit opens no window
//   OK        the greeting into the image's CustomTypesetting, the design
//             (always the chosen one) and the added images' names into its
//             Details, the additional-image record into each added image;
//             an image with a greeting has it charged once, on the card's
//             record (its typesetting line); the order is then priced anew
//             from its lines, the additional images adding nothing
//   closing without OK (Cancel, the close box, the chooser)
//             takes back exactly the record it entered and removes exactly
//             the images it added; the order is priced anew
// The window holds its images by their order lines, never by row numbers:
// rows that the main window adds or removes meanwhile are not touched, and
// OriginalList() is wherever the card's image is now. An image added in the
// window joins the order through the main window's listing; the lines that
// listing appends are the window's. A window closed while that listing
// runs stays (hidden) until the lines have arrived, and removes them then.
//
// Pictures (thumbnails, preview, backdrop) are decoded on worker threads; a
// file that is missing or damaged leaves its place empty and never keeps
// the window from opening.
//
// No accessor: at most one window is open (RegisterHooks' hooks find it
// among the open windows). GUI thread only.
#pragma once

#include "order/ordersummary.h"
#include "windows/greetingcard/greetingcardmodel.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class Main;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class GreetingCardWindow : public QWidget, public GreetingCardTexts {
    Q_OBJECT
public:
    ~GreetingCardWindow() override;

    // Sets OrderEntryHooks::openGreetingCardWindow, greetingCardWindowOpen
    // and dumpGreetingCardWindow. Called once by the bootstrap (and tests).
    static void RegisterHooks();
    // MainHooks::imageLeftOrder: an image that has left the order is named
    // by no card's "Additional Files" any more, nor by an open card
    // window's list.
    static void ImageLeftOrder(const OrderSummary &gone);
    // OrderEntryHooks::cardWithdrawn: the card's lines out of the image's
    // instructions (the cardIndex-th card of them, the last when there are
    // fewer) and the images added for it alone out of the order.
    static void WithdrawCard(const std::shared_ptr<OrderSummary> &line, qsizetype cardIndex);
    // GlobalMethods::setLineRenamedHandler: the cards that name the image
    // (OrderSummary::NamedByCards), and an open card window's list, name it
    // by its new upload name.
    static void ImageRenamed(const OrderSummary &line, const QString &before);
    // MainHooks::savedLinesLoaded: each card of the lines is linked to the
    // lines it names (by the names the saved order gives them).
    static void LinkCards(const OrderLines &lines);
    // The open window (shown and not closed), or nullptr.
    static GreetingCardWindow *openWindow();
    // Brings the open window to the front, or opens a new one for the
    // selected image (none when the card cannot be entered).
    static void ShowOrOpen();
    // Closes every open window; each withdraws its card unless accepted.
    static void CloseAll();

    static constexpr int kWidth = 782;
    static constexpr int kHeight = 649;
    static constexpr int kRowHeight = 80;

    // ---- controls, in creation order -------------------------------------------
    QWidget *CardCanvas() const { return m_cardCanvas; }
    QListWidget *ThumbnailList() const { return m_thumbnailList; }
    QPlainTextEdit *CustomText() const { return m_customText; }
    QLabel *Label1() const { return m_label1; }
    QPushButton *AcceptButton() const { return m_acceptButton; }
    QLabel *DesignTitle() const { return m_designTitle; }
    QTimer *ListingTimer() const { return m_listingTimer; }
    QPushButton *CancelButton() const { return m_cancelButton; }
    QGroupBox *GroupBox1() const { return m_groupBox1; }
    QListWidget *CardImageList() const { return m_cardImageList; }
    QPushButton *AddImagesButton() const { return m_addImagesButton; }

    // ---- properties ---------------------------------------------------------------
    // The chosen design's preview; null until one has been decoded, and
    // again after a choice whose preview could not be.
    const QImage &currentPicture() const { return m_currentPicture; }
    // The row of the card's image now; -1 once it has left the order.
    qint64 OriginalList() const;
    // The number of images when the window opened.
    qint64 OriginalCount() const { return m_originalCount; }
    bool orderCompleted() const { return m_orderCompleted; }
    // The record the opening entered, "---" line included.
    const QString &enteredRecord() const { return m_record; }
    // The designs listed (LabModule::GreetingCardList when the rows came).
    const QStringList &designs() const { return m_designs; }
    // The backdrop; null without a usable seasonal background.
    const QImage &backdrop() const { return m_backdrop; }
    // The thumbnail drawn into a design row; null while it has none.
    QImage thumbnail(int row) const;
    // The order lines of the images added in this window (still in the order).
    OrderLines addedLines() const;
    // An added image is still being listed by the main window.
    bool addingImage() const { return m_adding.has_value(); }
    // A picture is still being decoded (or its result not yet taken).
    bool decoding() const;

    // ---- handlers ---------------------------------------------------------------------
    void CardCanvas_Paint(QPainter &painter);
    void ThumbnailList_Change();
    void ThumbnailList_CellBackgroundPaint(QPainter &painter, const QRect &cell, int row, bool selected);
    void AcceptButton_Action();
    void ListingTimer_Action();
    void CancelButton_Action();
    void AddImagesButton_Action();
    // A dropped image file (the first of a drop).
    void Event_DropObject(const QString &path);
    // Adds the file to the card: a row of CardImageList, and the main
    // window lists it into the order. Refused, with a notification, while
    // the main window is busy or another added image is being listed.
    void AddTheImage(const QString &file);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    explicit GreetingCardWindow(Main *main);
    void Layout();
    void CreateControls();
    // The opening: the card's image, the backdrop, the title and the card
    // record. False when there is no card to enter.
    bool Event_Open();
    void Event_Close();
    void updateAcceptButton();
    // Takes the lines of a finished listing of an added image.
    void addTimer_Action();
    // Prices the order anew and brings the main window and the panel up to
    // date with it; the card's row and the changed lines' rows are marked
    // anew.
    void refreshOrder(const OrderLines &changed);
    void startThumbnails();
    // The size of a design row's cell.
    QSize thumbnailCell() const;

    QWidget *m_cardCanvas = nullptr;
    QListWidget *m_thumbnailList = nullptr;
    QPlainTextEdit *m_customText = nullptr;
    QLabel *m_label1 = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QLabel *m_designTitle = nullptr;
    QTimer *m_listingTimer = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QGroupBox *m_groupBox1 = nullptr;
    QListWidget *m_cardImageList = nullptr;
    QPushButton *m_addImagesButton = nullptr;

    QImage m_currentPicture;
    QImage m_backdrop;
    QStringList m_designs;
    QList<QImage> m_thumbnails;
    std::weak_ptr<OrderSummary> m_cardLine;
    qint64 m_originalCount = 0;
    QString m_record;
    bool m_orderCompleted = false;
    bool m_closed = false;
    bool m_centred = false;

    // Images added: their order lines, once listed.
    QList<std::weak_ptr<OrderSummary>> m_added;
    // The order line of each row of the card's images after the first (an
    // image being listed has none yet): the card names it by its upload
    // name, whatever the row said when it was added.
    QHash<const QListWidgetItem *, std::weak_ptr<OrderSummary>> m_rowLines;
    // The row's order line while it is in the order, else nullptr.
    std::shared_ptr<OrderSummary> lineOfRow(const QListWidgetItem *row) const;
    // Every row shows its line's current upload name.
    void showRowNames();
    // The image being listed: its row and the first line its listing appends.
    struct Adding {
        QListWidgetItem *row;
        qsizetype firstLine;
    };
    std::optional<Adding> m_adding;
    QTimer *m_addTimer = nullptr;
    // Closed while an added image was being listed: remove it on arrival.
    bool m_withdrawWhenListed = false;

    QFutureWatcher<QImage> m_previewWatcher;
    int m_previewRow = -1;
    QFutureWatcher<QList<QImage>> m_thumbnailWatcher;
    QFutureWatcher<QImage> m_backdropWatcher;
    // Set from a decoding's start until its result has been taken.
    struct {
        bool preview = false;
        bool thumbnails = false;
        bool backdrop = false;
    } m_decoding;
};
