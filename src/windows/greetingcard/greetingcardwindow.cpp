/*
 * Runs the window in which a customer orders a greeting card for the selected image, and keeps the
 * card's text and its added images in step with the order afterwards. Opening commits the card's
 * record at once; OK completes it with greeting, design and image names, while any other way of
 * closing takes it back out. Pictures are decoded on worker threads and handed over through future
 * watchers, and two timers poll for work done elsewhere. Order lines are held weakly, so they are
 * looked up again before use. The static functions serve as hooks and work without an open window.
 */
#include "windows/greetingcard/greetingcardwindow.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/onscreen.h"

#include "app/core/appstate.h"
#include "app/core/notificationtexts.h"
#include "app/core/notifications.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "app/wrappedrows.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "windows/instructions/spellcheck.h"
#include "windows/main/filetypes.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/listtimer.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/orderentry/popupcontainer.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The order's own list, not a copy: indexes into it go stale as soon as lines are added or
// removed, so code here keeps pointers to lines and asks for the index when needed.
const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// The preview canvas: draws what its window's CardCanvas_Paint draws.
class CardCanvasWidget : public QWidget {
public:
    CardCanvasWidget(GreetingCardWindow *window, QWidget *parent) : QWidget(parent), m_window(window) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_window->CardCanvas_Paint(painter);
    }

private:
    GreetingCardWindow *m_window;
};

// The design list's cells: the list's own background and selection, then
// the window's thumbnail.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    ThumbnailDelegate(GreetingCardWindow *window, QObject *parent) : QStyledItemDelegate(parent), m_window(window) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class paints first, so that the thumbnail and its selection frame end up on top
        // of the list's own background.
        QStyledItemDelegate::paint(painter, option, index);
        m_window->ThumbnailList_CellBackgroundPaint(*painter, option.rect, index.row(),
                                                    option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), GreetingCardWindow::kRowHeight};
    }

private:
    GreetingCardWindow *m_window;
};

// Runs on worker threads for thumbnails and previews, so it works on QImage and touches no widget.
// A picture that cannot be decoded into an image stays null through FitInto, which the paint code
// tests for.
QImage decodeFitted(const QString &path, const QSize &box)
{
    return GreetingCardModel::FitInto(GlobalMethods::DrawItOurselves(path, 1, 1), box);
}

void setFontSize(QWidget *control, int pixels, bool bold = false)
{
    control->setFont(FormFont::system(pixels, bold));
}

} // namespace

// ---- finding, opening and closing ---------------------------------------------------

void GreetingCardWindow::RegisterHooks()
{
    // Fills in function pointers through which the order panel and the main window reach this
    // window without including it. Until this has run, none of the links between cards and images
    // below are kept up by those hooks.
    OrderEntryHooks::openGreetingCardWindow = &GreetingCardWindow::ShowOrOpen;
    OrderEntryHooks::greetingCardWindowOpen = [] { return openWindow() != nullptr; };
    OrderEntryHooks::dumpGreetingCardWindow = &GreetingCardWindow::CloseAll;
    // An image added for a card is paid for with the card.
    CalculateOrder::setUnpricedServices({kAdditionalImage(), QStringLiteral("Additional Image for Card")});
    OrderEntryHooks::cardWithdrawn = &GreetingCardWindow::WithdrawCard;
    MainHooks::imageLeftOrder = &GreetingCardWindow::ImageLeftOrder;
    MainHooks::savedLinesLoaded = &GreetingCardWindow::LinkCards;
    GlobalMethods::setLineRenamedHandler(&GreetingCardWindow::ImageRenamed);
    OrderEntryHooks::cardsCleared = [](const std::shared_ptr<OrderSummary> &line) {
        if (!line)
            return;
        // Withdraws from the last card to the first: each call takes one card out of Details,
        // which leaves the indexes of the cards before it as they were. With three cards the calls
        // get 2, 1 and 0.
        for (qsizetype card = GreetingCardModel::CardsInDetails(line->Details).size(); card > 0; --card)
            WithdrawCard(line, card - 1);
    };
}

namespace {

// Whether one of the card line's cards names the image (by its current
// upload name, which the cards keep).
bool cardsName(const OrderSummary &card, const OrderSummary &image)
{
    // Details is parsed afresh on each call, so the answer follows the text as it stands now.
    // WithdrawCard relies on that when it asks after having cut a card out. Letter case counts in
    // the comparison.
    for (const GreetingCardModel::CardLines &lines : GreetingCardModel::CardsInDetails(card.Details)) {
        if (lines.addedNames.contains(image.MyUploadFolderName))
            return true;
    }
    return false;
}

} // namespace

void GreetingCardWindow::ImageLeftOrder(const OrderSummary &gone)
{
    const QString name = gone.MyUploadFolderName;
    bool changed = false;
    // Only lines linked to the image through NamedByCards are rewritten; a card that merely
    // contains the same name in its text, without the link, is not touched.
    for (const std::shared_ptr<OrderSummary> &card : gone.NamedByCards.alive()) {
        const QString details = GreetingCardModel::WithoutAddedImage(card->Details, name);
        if (details != card->Details) {
            card->Details = details;
            changed = true;
        }
    }
    if (changed)
        MainHooks::orderTextsChanged();
    // An open card window no longer lists it among the card's images.
    if (GreetingCardWindow *open = openWindow()) {
        // Counts down because rows are taken out on the way, and stops at 1 because row 0 is the
        // card's own image, not an added one.
        for (int i = open->m_cardImageList->count() - 1; i >= 1; --i) {
            QListWidgetItem *row = open->m_cardImageList->item(i);
            const std::shared_ptr<OrderSummary> line = open->m_rowLines.value(row).lock();
            // A row whose line is still alive is matched by identity, so another image of the same
            // name keeps its row. Only a row without a live line is matched by its text.
            if (line ? line.get() == &gone : row->text() == name) {
                // The entry goes before the row is deleted: the map is keyed by the row's address,
                // which a later row could be given again.
                open->m_rowLines.remove(row);
                delete open->m_cardImageList->takeItem(i);
            }
        }
    }
}

void GreetingCardWindow::ImageRenamed(const OrderSummary &line, const QString &before)
{
    // The line already carries its new name here, so the old one has to be passed in as before to
    // be found in the cards' text.
    for (const std::shared_ptr<OrderSummary> &card : line.NamedByCards.alive())
        card->Details = GreetingCardModel::RenamedInCards(card->Details, before, line.MyUploadFolderName);
    if (GreetingCardWindow *open = openWindow())
        open->showRowNames();
}

void GreetingCardWindow::LinkCards(const OrderLines &loaded)
{
    // Rebuilds the links of loaded lines from the names in their cards. Names are compared without
    // regard to letter case, and when two lines share a name the later one is used. All lines are
    // entered before the cards are read, since a card may name an image that comes after it.
    QHash<QString, std::shared_ptr<OrderSummary>> byName;
    for (const std::shared_ptr<OrderSummary> &line : loaded) {
        if (line)
            byName.insert(line->MyUploadFolderName.toCaseFolded(), line);
    }
    for (const std::shared_ptr<OrderSummary> &card : loaded) {
        if (!card)
            continue;
        for (const GreetingCardModel::CardLines &lines : GreetingCardModel::CardsInDetails(card->Details)) {
            for (const QString &name : lines.addedNames) {
                if (const std::shared_ptr<OrderSummary> image = byName.value(name.toCaseFolded()))
                    image->NamedByCards.add(card);
            }
        }
    }
}

// Takes one card out of the image's instructions, then the images that were there only for it,
// then brings totals and panel up to date. The card's own record in OrderForThisFile is not
// touched here.
void GreetingCardWindow::WithdrawCard(const std::shared_ptr<OrderSummary> &line, qsizetype cardIndex)
{
    if (!line)
        return;
    const QList<GreetingCardModel::CardLines> cards = GreetingCardModel::CardsInDetails(line->Details);
    if (cards.isEmpty())
        return;
    // An index outside the list stands for the last card. The copy is needed because its names are
    // still read after the text they came from has been cut.
    const GreetingCardModel::CardLines card = cards.value(cardIndex, cards.constLast());
    // The card has to go from the text first: cardsName below then sees only the cards that
    // remain.
    line->Details.remove(card.at, card.length);
    // The card's images are the lines linked to its image that it names;
    // the names are the upload names, kept current through every rename.
    // They go with it, unless another card names them too or they carry
    // services of their own.
    const QString record = GreetingCardModel::AddedImageRecord();
    QList<const OrderSummary *> gone;
    for (const auto &image : lines()) {
        if (!image->NamedByCards.contains(line.get()) || !card.addedNames.contains(image->MyUploadFolderName))
            continue;
        // The link stands for the whole line, not for one card, so it stays while another card in
        // the same instructions names the image.
        if (!cardsName(*line, *image))
            image->NamedByCards.remove(line.get());
        bool stillNamed = false;
        // Another line keeps the image only if it is still in the order; a line can be alive
        // without being listed any more.
        for (const std::shared_ptr<OrderSummary> &other : image->NamedByCards.alive())
            stillNamed = stillNamed || (lines().indexOf(other.get()) >= 0 && cardsName(*other, *image));
        // The whole text is compared with the bare record, so a single further service on the
        // image makes it differ and the image stays. The lines are only collected here, because
        // removing one would change the list this loop runs over.
        if (image != line && image->OrderForThisFile == record && !stillNamed)
            gone << image.get();
    }
    Main *main = Main::existing();
    if (main && !gone.isEmpty())
        main->RemoveOrderLines(gone);
    AppState *state = AppState::instance();
    // Follows the removal, so that the total and the summary printed after it are worked out from
    // the lines that are left.
    CalculateOrder::RetotalOrder(lines().lines(), state ? state->GlobalOrder : QString());
    if (MainContainer *panel = MainContainer::Current()) {
        panel->PrintOrderSummary();
        panel->CheckForLegalOrder();
    }
}

GreetingCardWindow *GreetingCardWindow::openWindow()
{
    for (QWidget *window : GlobalMethods::OpenWindowsOf<GreetingCardWindow>()) {
        auto *card = static_cast<GreetingCardWindow *>(window);
        // A closed window can exist a while longer, until its deferred deletion or until the image
        // it was listing has arrived. It no longer counts as open, so a new card can be started
        // meanwhile.
        if (!card->m_closed)
            return card;
    }
    return nullptr;
}

void GreetingCardWindow::ShowOrOpen()
{
    if (GreetingCardWindow *open = openWindow()) {
        GlobalMethods::BringToFront(open);
        return;
    }
    Main *main = Main::existing();
    if (!main)
        return;
    auto *window = new GreetingCardWindow(main);
    // Opening is settled before show(), so a card order the panel refuses never brings up a
    // window.
    if (!window->Event_Open()) {
        delete window;
        return;
    }
    window->show();
}

void GreetingCardWindow::CloseAll()
{
    // Goes through closeEvent, so a card not yet accepted is taken out of the order here just as
    // it is by Cancel.
    for (QWidget *window : GlobalMethods::OpenWindowsOf<GreetingCardWindow>())
        window->close();
}

// ---- the form ---------------------------------------------------------------------------

GreetingCardWindow::GreetingCardWindow(Main *main) : QWidget(main, Qt::Window)
{
    Layout();
    CreateControls();
}

GreetingCardWindow::~GreetingCardWindow() = default;

void GreetingCardWindow::Layout()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Untitled"));
}

// Builds the controls at their design positions and wires them up. The listing timer starts at
// once, while the adding timer waits for AddTheImage. Form::fit stands at the end, when all the
// controls exist.
void GreetingCardWindow::CreateControls()
{
    m_cardCanvas = new CardCanvasWidget(this, this);
    m_cardCanvas->setObjectName(QStringLiteral("CardCanvas"));
    m_cardCanvas->setGeometry(122, 20, 640, 460);
    m_cardCanvas->setFocusPolicy(Qt::NoFocus);

    m_thumbnailList = new QListWidget(this);
    m_thumbnailList->setObjectName(QStringLiteral("ThumbnailList"));
    m_thumbnailList->setGeometry(20, 0, 90, 629);
    m_thumbnailList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_thumbnailList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_thumbnailList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbnailList->setUniformItemSizes(true);
    m_thumbnailList->setItemDelegate(new ThumbnailDelegate(this, m_thumbnailList));
    setFontSize(m_thumbnailList, 10);
    connect(m_thumbnailList, &QListWidget::itemSelectionChanged, this, &GreetingCardWindow::ThumbnailList_Change);

    m_customText = new QPlainTextEdit(this);
    m_customText->setObjectName(QStringLiteral("CustomText"));
    m_customText->setGeometry(122, 519, 256, 110);
    m_customText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of putting a tab character into the greeting.
    m_customText->setTabChangesFocus(true);
    m_customText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_customText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both colours are set together: a white field with the system's own text colour could be
    // unreadable under a dark palette.
    QPalette field = m_customText->palette();
    field.setColor(QPalette::Base, Qt::white);
    field.setColor(QPalette::Text, Qt::black);
    m_customText->setPalette(field);
    // The greeting is typeset as typed: its spelling is checked like the
    // special instructions'.
    SpellCheck::attach(m_customText);

    m_label1 = new QLabel(kCustomText(), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(122, 492, 256, 20);
    setFontSize(m_label1, 10, true);

    m_acceptButton = new QPushButton(AppState::kOK(), this);
    m_acceptButton->setObjectName(QStringLiteral("AcceptButton"));
    m_acceptButton->setGeometry(630, 573, 80, 22);
    m_acceptButton->setDefault(true);
    // There is no design to order yet; updateAcceptButton enables the button once one is selected.
    m_acceptButton->setEnabled(false);
    connect(m_acceptButton, &QPushButton::clicked, this, &GreetingCardWindow::AcceptButton_Action);

    m_designTitle = new QLabel(this);
    m_designTitle->setObjectName(QStringLiteral("DesignTitle"));
    m_designTitle->setGeometry(606, 483, 156, 34);
    m_designTitle->setAlignment(Qt::AlignCenter);
    setFontSize(m_designTitle, 12, true);

    m_listingTimer = new QTimer(this);
    m_listingTimer->setObjectName(QStringLiteral("ListingTimer"));
    m_listingTimer->setInterval(100);
    connect(m_listingTimer, &QTimer::timeout, this, &GreetingCardWindow::ListingTimer_Action);
    m_listingTimer->start();

    m_cancelButton = new QPushButton(AppState::kCancel(), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setGeometry(630, 607, 80, 22);
    connect(m_cancelButton, &QPushButton::clicked, this, &GreetingCardWindow::CancelButton_Action);

    m_groupBox1 = new QGroupBox(kImageList(), this);
    m_groupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_groupBox1->setGeometry(398, 492, 196, 144);
    setFontSize(m_groupBox1, 10);

    m_cardImageList = new QListWidget(m_groupBox1);
    m_cardImageList->setObjectName(QStringLiteral("CardImageList"));
    m_cardImageList->setGeometry(20, 27, 156, 76);
    m_cardImageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cardImageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An image's whole name, however long, wrapped within the design's width.
    m_cardImageList->setWordWrap(true);
    m_cardImageList->setItemDelegate(new WrappedRows(m_cardImageList, 0));
    setFontSize(m_cardImageList, 10);

    m_addImagesButton = new QPushButton(kAddImage(), m_groupBox1);
    m_addImagesButton->setObjectName(QStringLiteral("AddImagesButton"));
    m_addImagesButton->setGeometry(43, 115, 109, 20);
    setFontSize(m_addImagesButton, 10);
    connect(m_addImagesButton, &QPushButton::clicked, this, &GreetingCardWindow::AddImagesButton_Action);

    setTabOrder(m_thumbnailList, m_customText);
    setTabOrder(m_customText, m_acceptButton);
    setTabOrder(m_acceptButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_cardImageList);
    setTabOrder(m_cardImageList, m_addImagesButton);

    m_addTimer = new QTimer(this);
    m_addTimer->setInterval(50);
    connect(m_addTimer, &QTimer::timeout, this, &GreetingCardWindow::addTimer_Action);

    connect(&m_previewWatcher, &QFutureWatcher<QImage>::finished, this, [this] {
        // The flag is cleared even when the picture is then dropped, because decoding() reports
        // whether work is running, not whether its result was used.
        m_decoding.preview = false;
        const int row = m_thumbnailList->currentRow();
        // The selection may have moved on while the worker was decoding. A picture for another row
        // is dropped, so the canvas does not show a design other than the one selected.
        if (m_previewRow != row || m_thumbnailList->selectedItems().isEmpty())
            return;
        m_currentPicture = m_previewWatcher.result();
        if (m_currentPicture.isNull())
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kNotYetCached());
        m_cardCanvas->update();
    });
    connect(&m_thumbnailWatcher, &QFutureWatcher<QList<QImage>>::finished, this, [this] {
        m_decoding.thumbnails = false;
        // The list is taken over whole: entry n belongs to row n. Until then thumbnail() returns
        // null images and the cells stay without a picture.
        m_thumbnails = m_thumbnailWatcher.result();
        m_thumbnailList->viewport()->update();
    });
    connect(&m_backdropWatcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_decoding.backdrop = false;
        m_backdrop = m_backdropWatcher.result();
        // The texts drawn straight onto the backdrop stay legible on it.
        if (!m_backdrop.isNull()) {
            for (QWidget *text : {static_cast<QWidget *>(m_label1), static_cast<QWidget *>(m_designTitle),
                                  static_cast<QWidget *>(m_groupBox1)}) {
                QPalette colours = text->palette();
                // The three controls are direct children of the window, so their geometry is in
                // the same coordinates as the backdrop, which is drawn at (0, 0).
                colours.setColor(QPalette::WindowText, GreetingCardModel::TextColourOver(m_backdrop, text->geometry()));
                text->setPalette(colours);
            }
        }
        update();
    });
    Form::fit(this);
}

// ---- opening -----------------------------------------------------------------------------

bool GreetingCardWindow::Event_Open()
{
    Main *main = Main::existing();
    MainContainer *panel = MainContainer::Current();
    if (!main || !panel)
        return false;
    setAcceptDrops(true);

    const qint64 row = main->ListIndex();
    // The row is checked against both lists, the order's lines and the main window's file list,
    // because it is used as an index into each and their lengths may differ.
    if (row >= 0 && row < lines().size() && row < main->FileList()->count()) {
        const std::shared_ptr<OrderSummary> &line = lines()[row];
        m_cardLine = line;
        // Row 0 of the images used: the card's image as the main list names it.
        m_cardImageList->addItem(main->FileList()->item(int(row))->text());
        // A greeting stored with the image by an earlier card is offered again for editing.
        m_customText->setPlainText(GreetingCardModel::StoredGreeting(line->CustomTypesetting));
    }
    m_originalCount = main->FileList()->count();
    setWindowTitle(Prefs::value(PrefKeys::Company) + kGreetingCardTitle());

    // The card order: the panel refuses it (and says why) without a selected
    // image or with too few pieces.
    m_record = panel->Commit(0);
    // The record is kept exactly as committed: ChargeGreeting and WithdrawRecord later find it in
    // the order text by searching for this string.
    if (m_record.isEmpty() || m_cardLine.expired())
        return false;

    // The backdrop is decoded on a worker; the window opens without it
    // meanwhile, and for good when the background is missing or damaged.
    const QString folder = GreetingCardCache::BackgroundFolder();
    // At the design width of 90 this gives 110, the list's left edge at 20 plus its width, so the
    // background picture begins where the design list ends.
    const int left = m_thumbnailList->width() + 20;
    m_decoding.backdrop = true;
    // The worker gets copies of folder and left and no pointer to the window, which may be closed
    // and deleted before the decoding ends.
    m_backdropWatcher.setFuture(QtConcurrent::run([folder, left] {
        const QString file = GreetingCardModel::BackgroundFile(folder);
        if (file.isEmpty())
            return QImage();
        return GreetingCardModel::Backdrop(GlobalMethods::DrawItOurselves(file, 1, 1), QSize(kWidth, kHeight), left);
    }));
    return true;
}

void GreetingCardWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placed over the main window on the first showing only; later ones leave it where the
    // customer moved it.
    if (m_centred)
        return;
    m_centred = true;
    if (QWidget *main = parentWidget())
        OnScreen::Place(this, OnScreen::FrameOf(main).center(), Qt::AlignCenter);
}

// Looked up on each call, because the row changes when lines before it leave the order. Gives -1
// once the line no longer exists, which AcceptButton_Action takes as a card without an image.
qint64 GreetingCardWindow::OriginalList() const
{
    const std::shared_ptr<OrderSummary> line = m_cardLine.lock();
    return line ? lines().indexOf(line.get()) : -1;
}

// ---- the designs ---------------------------------------------------------------------------

void GreetingCardWindow::ListingTimer_Action()
{
    const MainContainer *panel = MainContainer::Current();
    const CardCacheThread *worker = panel ? panel->PopUpContainer1()->GreetingCardListandThumbs() : nullptr;
    // Tries again at the next tick while the cache thread is still running. Without a panel or a
    // thread there is nothing to wait for, and the designs known so far are listed.
    if (worker && worker->isRunning())
        return;
    // Has to stop before the rows are made: the cell painting draws nothing while this timer is
    // active.
    m_listingTimer->stop();
    m_designs = LabModule::GreetingCardList();
    for (qsizetype i = 0; i < m_designs.size(); ++i) {
        auto *row = new QListWidgetItem(m_thumbnailList);
        row->setSizeHint(thumbnailCell());
    }
    startThumbnails();
}

QSize GreetingCardWindow::thumbnailCell() const
{
    return {m_thumbnailList->width() - 2 * m_thumbnailList->frameWidth(), kRowHeight};
}

void GreetingCardWindow::startThumbnails()
{
    QStringList files;
    const QDir folder(GreetingCardCache::ThumbnailFolder());
    for (const QString &design : std::as_const(m_designs))
        files << folder.filePath(design);
    const QSize cell = thumbnailCell();
    m_decoding.thumbnails = true;
    m_thumbnailWatcher.setFuture(QtConcurrent::run([files, cell] {
        QList<QImage> pictures;
        // Each file adds one entry, even a null image for one that cannot be decoded, so that the
        // positions keep matching m_designs and the list's rows.
        for (const QString &file : files)
            pictures << decodeFitted(file, cell);
        return pictures;
    }));
}

QImage GreetingCardWindow::thumbnail(int row) const
{
    // Asked for while the worker is still decoding, when m_thumbnails is shorter than the list,
    // hence the test of the upper bound.
    return row >= 0 && row < m_thumbnails.size() ? m_thumbnails[row] : QImage();
}

void GreetingCardWindow::ThumbnailList_CellBackgroundPaint(QPainter &painter, const QRect &cell, int row,
                                                           bool selected)
{
    if (m_listingTimer->isActive())
        return;
    const QImage picture = thumbnail(row);
    painter.save();
    painter.setClipRect(cell);
    if (!picture.isNull())
        painter.drawImage(cell.topLeft(), picture);
    if (selected) {
        // The selection shows as a frame over the picture.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // Keeps the 3-pixel pen inside the cell. In a cell 80 wide the rectangle becomes 77 wide
        // from 1, its lines run at 1 and 78, and the pen covers 0 to 2 and 77 to 79.
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
    }
    painter.restore();
}

void GreetingCardWindow::ThumbnailList_Change()
{
    const int row = m_thumbnailList->currentRow();
    if (m_thumbnailList->selectedItems().isEmpty() || row < 0 || row >= m_designs.size()) {
        updateAcceptButton();
        return;
    }
    // The title always names the design chosen: it is what OK orders.
    m_designTitle->setText(GreetingCardModel::DesignTitle(m_designs[row]));
    updateAcceptButton();
    // Notes which row the decoding is for, so that the finished handler can tell whether its
    // picture is still wanted.
    m_previewRow = row;
    const QString file = QDir(GreetingCardCache::PreviewFolder()).filePath(m_designs[row]);
    const QSize box = m_cardCanvas->size();
    m_decoding.preview = true;
    // Giving the watcher a new future detaches it from the one before, so clicking quickly through
    // the designs reports only the last. The file name and size are read here, on the window's own
    // thread, and copied into the task.
    m_previewWatcher.setFuture(QtConcurrent::run([file, box] { return decodeFitted(file, box); }));
}

void GreetingCardWindow::CardCanvas_Paint(QPainter &painter)
{
    if (!m_currentPicture.isNull())
        painter.drawImage(0, 0, m_currentPicture);
}

bool GreetingCardWindow::decoding() const
{
    return m_decoding.preview || m_decoding.thumbnails || m_decoding.backdrop;
}

void GreetingCardWindow::paintEvent(QPaintEvent *event)
{
    if (m_backdrop.isNull()) {
        QWidget::paintEvent(event);
        return;
    }
    // The backdrop is made at the window's design size; a window its texts
    // made larger is black beyond it, as the backdrop is around its picture.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_backdrop);
}

void GreetingCardWindow::updateAcceptButton()
{
    // Has to be called whenever either condition changes: on a new selection, and when the listing
    // of an added image starts or ends. OK waits for that listing because the image's upload name
    // is known only afterwards.
    m_acceptButton->setEnabled(!m_thumbnailList->selectedItems().isEmpty() && !m_adding);
}

// ---- images for the card ----------------------------------------------------------------

void GreetingCardWindow::AddImagesButton_Action()
{
    const QString file = MainHooks::chooseFile(this);
    if (!file.isEmpty())
        AddTheImage(file);
}

void GreetingCardWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first of several dragged files is looked at. dropEvent makes the same choice and
    // the same tests again, and adds that one file.
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()
        && FileTypes::IsImageType(FileTypes::TypeOf(urls.constFirst().toLocalFile())))
        event->acceptProposedAction();
}

void GreetingCardWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    const QString path = urls.constFirst().toLocalFile();
    if (!FileTypes::IsImageType(FileTypes::TypeOf(path)))
        return;
    event->acceptProposedAction();
    Event_DropObject(path);
}

void GreetingCardWindow::Event_DropObject(const QString &path) { AddTheImage(path); }

// Button and drop both end here. An image already in the order gets its row at once; any other is
// handed to the main window for listing, and addTimer_Action finishes the job when its line has
// arrived.
void GreetingCardWindow::AddTheImage(const QString &file)
{
    Main *main = Main::existing();
    if (!main || file.isEmpty() || m_closed)
        return;
    // A main window that is busy lists nothing: the image would be named on
    // the card but never sent.
    if (m_adding || main->busy()) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kMainWindowBusy());
        return;
    }
    // An image in the order already is that image: named on the card, not
    // listed a second time under a new name.
    const QByteArray wanted = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    for (const auto &line : lines()) {
        if (line->ImageFileInfo == wanted || QFileInfo(line->filePath()) == QFileInfo(file)) {
            // The line is not put into m_added: Cancel then leaves it in the order, and OK leaves
            // its services as they are.
            m_rowLines.insert(new QListWidgetItem(line->MyUploadFolderName, m_cardImageList), line);
            return;
        }
    }
    // Has to be read before the listing starts. With 5 lines in the order the new image's line
    // will be at index 5.
    const qsizetype firstLine = lines().size();
    main->SortFilesAndDrawThumbs(file);
    // Waiting makes sense only if the main window is now listing this very file; otherwise it took
    // nothing and no row is made.
    if (!main->myListTimer()->isActive() || main->myListTimer()->myFolderItem != file)
        return;
    auto *row = new QListWidgetItem(QFileInfo(file).fileName(), m_cardImageList);
    // From here until addTimer_Action clears it, OK is disabled and further images are refused.
    m_adding = Adding{row, firstLine};
    m_addTimer->start();
    updateAcceptButton();
}

void GreetingCardWindow::addTimer_Action()
{
    Main *main = Main::existing();
    // Polled every 50 ms; the new lines are counted only after the main window's list timer has
    // stopped.
    if (!m_adding || !main || main->myListTimer()->isActive())
        return;
    m_addTimer->stop();
    // Copied before the reset, which destroys the original. The reset comes early so that
    // updateAcceptButton below finds no adding under way.
    const Adding adding = *m_adding;
    m_adding.reset();
    // The listing has handed its lines over: those from its first line on
    // are this image's (the main window takes no other images meanwhile).
    qsizetype taken = 0;
    // With firstLine 5 and 6 lines now in the order, one line is taken. They are remembered in
    // m_added as this window's own, to be removed again if the card is not ordered.
    for (qsizetype i = adding.firstLine; i < lines().size(); ++i, ++taken)
        m_added.append(lines()[i]);
    if (taken == 0) {
        delete adding.row; // nothing was listed (the listing has told why)
    } else {
        // The row stands for the image's line, under the name the order
        // gave it (a prefix when another image had its name).
        m_rowLines.insert(adding.row, lines()[adding.firstLine]);
        showRowNames();
    }
    // The window was closed during the listing. Event_Close has already run for the rest of the
    // card and now removes just this image, after which the window can be deleted.
    if (m_withdrawWhenListed) {
        Event_Close();
        deleteLater();
        return;
    }
    updateAcceptButton();
    // The customer goes on with the card: whatever the adding brought to the
    // front (the main window's question about the order for all images, the
    // main window itself), the card window comes back in front.
    GlobalMethods::BringToFront(this);
}

std::shared_ptr<OrderSummary> GreetingCardWindow::lineOfRow(const QListWidgetItem *row) const
{
    // Null for a row without an entry, for a line that no longer exists, and for one that has left
    // the order but is still held somewhere. Callers then fall back on the row's text or leave the
    // row alone.
    std::shared_ptr<OrderSummary> line = m_rowLines.value(row).lock();
    return line && lines().indexOf(line.get()) >= 0 ? line : nullptr;
}

void GreetingCardWindow::showRowNames()
{
    // Starts at 1 because row 0 carries the main list's text for the card's own image, not an
    // upload name.
    for (int i = 1; i < m_cardImageList->count(); ++i) {
        QListWidgetItem *row = m_cardImageList->item(i);
        if (const std::shared_ptr<OrderSummary> line = lineOfRow(row); line && row->text() != line->MyUploadFolderName)
            row->setText(line->MyUploadFolderName);
    }
}

OrderLines GreetingCardWindow::addedLines() const
{
    OrderLines found;
    // Lines the customer has meanwhile removed in the main window are left out, so neither OK nor
    // closing touches them.
    for (const std::weak_ptr<OrderSummary> &added : m_added) {
        if (std::shared_ptr<OrderSummary> line = added.lock(); line && lines().indexOf(line.get()) >= 0)
            found << line;
    }
    return found;
}

// ---- OK, Cancel and closing ---------------------------------------------------------------

void GreetingCardWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Clicks the button rather than closing directly, so that Escape and Cancel take the same
        // path.
        m_cancelButton->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button that has the focus takes Return itself; elsewhere Return
        // is OK.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->hasFocus())
            button->click();
        else if (m_acceptButton->isEnabled())
            m_acceptButton->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Completes the card on the image's line: greeting and its charge, the names of the added images,
// the design, then the records of the images this window listed. The conditions for OK are tested
// again before anything is written.
void GreetingCardWindow::AcceptButton_Action()
{
    const int design = m_thumbnailList->currentRow();
    if (m_thumbnailList->selectedItems().isEmpty() || design < 0 || design >= m_designs.size() || m_adding)
        return;
    Main *main = Main::existing();
    const std::shared_ptr<OrderSummary> line = m_cardLine.lock();
    const qint64 row = OriginalList();
    if (!main || !line || row < 0) {
        // The card was not completed, so the close() that follows also withdraws whatever it had
        // put into the order.
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kCardImageGone());
        close();
        return;
    }
    // Has to be set before close(), since closeEvent would otherwise take the card back out.
    m_orderCompleted = true;
    main->setListIndex(row);

    const QString greeting = m_customText->toPlainText();
    if (!greeting.isEmpty())
        line->CustomTypesetting = GreetingCardModel::GreetingBlock(greeting);
    // The greeting is typeset for the card: its record carries the charge,
    // unless another card for the image carries it already.
    if (!line->CustomTypesetting.isEmpty())
        GreetingCardModel::ChargeGreeting(&line->OrderForThisFile, m_record);
    // Each image by the name it is uploaded under, linked to the card so
    // that the name stays current and the card's withdrawal finds it.
    QStringList names;
    for (int i = 1; i < m_cardImageList->count(); ++i) {
        const QListWidgetItem *row = m_cardImageList->item(i);
        if (const std::shared_ptr<OrderSummary> image = lineOfRow(row)) {
            names << image->MyUploadFolderName;
            image->NamedByCards.add(line);
        } else {
            names << row->text();
        }
    }
    // Appended, never replaced: one image can carry several cards, and CardsInDetails tells them
    // apart by their design lines.
    line->Details += GreetingCardModel::CardDetails(names, GreetingCardModel::DesignTitle(m_designs[design]));

    const QString record = GreetingCardModel::AddedImageRecord();
    const OrderLines added = addedLines();
    for (const std::shared_ptr<OrderSummary> &image : added)
        image->OrderForThisFile = record;
    refreshOrder(added);
    close();
}

void GreetingCardWindow::CancelButton_Action() { close(); }

void GreetingCardWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A window waiting for its image to be listed can be asked to close again; the withdrawal must
    // not start a second time.
    if (m_closed)
        return;
    m_closed = true;
    m_listingTimer->stop();
    if (!m_orderCompleted && m_adding) {
        // The image being listed is removed once its line has arrived; the
        // rest of the card goes now.
        m_withdrawWhenListed = true;
        Event_Close();
        // Returns without deleteLater: the window stays alive, hidden, because its adding timer
        // still has to collect the image's line.
        return;
    }
    if (!m_orderCompleted)
        Event_Close();
    deleteLater();
}

void GreetingCardWindow::Event_Close()
{
    // The card's record goes once (a window closed while an image was being
    // listed comes here again for that image).
    if (const std::shared_ptr<OrderSummary> line = m_cardLine.lock())
        GreetingCardModel::WithdrawRecord(&line->OrderForThisFile, m_record);
    const std::shared_ptr<OrderSummary> card = m_cardLine.lock();
    // Clearing the pointer is what makes the second visit skip the record. The local copy above
    // keeps the line at hand so that refreshOrder can still mark its row.
    m_cardLine.reset();
    QList<const OrderSummary *> gone;
    for (const std::shared_ptr<OrderSummary> &added : addedLines())
        gone << added.get();
    // Emptied before the removal, so that a second visit deals only with the image that arrived
    // later.
    m_added.clear();
    if (Main *main = Main::existing(); main && !gone.isEmpty())
        main->RemoveOrderLines(gone);
    refreshOrder(card ? OrderLines{card} : OrderLines{});
}

// Brings everything shown up to date after the order has changed. Totals come first, as the row
// marks and the summary follow from them; without a main window or a panel they are all that is
// done.
void GreetingCardWindow::refreshOrder(const OrderLines &changed)
{
    AppState *state = AppState::instance();
    CalculateOrder::RetotalOrder(lines().lines(), state ? state->GlobalOrder : QString());
    Main *main = Main::existing();
    MainContainer *panel = MainContainer::Current();
    if (!main || !panel)
        return;
    // Empty after Event_Close, which is why that function passes the card's line in changed
    // instead.
    if (const std::shared_ptr<OrderSummary> card = m_cardLine.lock())
        panel->MarkRow(lines().indexOf(card.get()));
    for (const std::shared_ptr<OrderSummary> &line : changed)
        panel->MarkRow(lines().indexOf(line.get()));
    // Read after any lines have been removed, so that the selection called up again is the one
    // that now holds.
    const qint64 selected = main->ListIndex();
    main->CallFile(selected);
    MainHooks::updateSpecialInstructions(selected);
    panel->PrintOrderSummary();
    panel->CheckForLegalOrder();
}
