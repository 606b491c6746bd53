#include "windows/resume/backburner.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/onscreen.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/pictures.h"
#include "app/wrappedrows.h"
#include "order/filedigests.h"
#include "order/savedorder.h"
#include "order/uploadhandoff.h"
#include "upload/imageidentity.h"
#include "upload/imagessent.h"
#include "upload/sentorder.h"
#include "upload/servercopies.h"
#include "upload/transfersettings.h"
#include "windows/main/mainwindow.h"
#include "windows/resume/crashcatcher.h"
#include "windows/resume/sentorders.h"
#include "windows/resume/unreadableorder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

using Form::place;

QIcon iconOf(const Pictures::Picture *picture) { return picture ? picture->icon() : QIcon(); }

// A real folder (not a link) directly inside the folder parent.
bool isFolderDirectlyIn(const QString &folder, const QString &parent)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink()
           && QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(parent).canonicalFilePath();
}

// The tree's rows at the design's width (WrappedRows): an order's row shows
// its whole name, however long, and under it its details (its second
// column, which the tree does not show as one), and a row is as tall as its
// lines, at least the design's 18 px. So the window has one size whatever
// its orders are called.
class OrderRows : public WrappedRows {
public:
    explicit OrderRows(QTreeWidget *tree) : WrappedRows(tree, kRowHeight), m_tree(tree) {}

    static constexpr int kRowHeight = 18;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        WrappedRows::initStyleOption(option, index);
        const QString details = index.siblingAtColumn(1).data().toString();
        if (index.column() == 0 && !details.isEmpty())
            option->text += u'\n' + details;
    }

    // The view's width less the row's indentation.
    int cellWidth(const QModelIndex &index) const override
    {
        int depth = m_tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        return std::max(1, WrappedRows::cellWidth(index) - depth * m_tree->indentation());
    }

private:
    QTreeWidget *m_tree;
};

// Erases the folder on a worker (GlobalMethods::RemoveFolder: its lock,
// its files, which wait for the disk), then calls erased in the GUI thread
// with whether it is gone, unless context is gone by then. A quit
// meanwhile waits for the worker: the folder is not left half erased.
void eraseOnWorker(const QString &folder, QObject *context, std::function<void(bool gone)> erased)
{
    auto *erasing = new QFutureWatcher<bool>(QCoreApplication::instance());
    QObject::connect(erasing, &QFutureWatcherBase::finished, erasing,
                     [erasing, context = QPointer<QObject>(context), erased = std::move(erased)] {
                         erasing->deleteLater();
                         if (context)
                             erased(erasing->result());
                     });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, erasing,
                     [erasing] { erasing->waitForFinished(); });
    erasing->setFuture(QtConcurrent::run([folder] { return GlobalMethods::RemoveFolder(folder); }));
}

} // namespace

QString BackBurner::OrderDetails(const QFileInfo &order)
{
    const QString data = QDir(order.filePath()).filePath(QLatin1String(GlobalMethods::kOrderDataFileName));
    const QFileInfo info(data);
    if (!info.isFile())
        return {};
    const std::optional<QByteArray> document = GlobalMethods::ReadOrderFile(data);
    const qsizetype images = document ? document->count("<Image ") : 0;
    QString when = QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    if (const std::optional<ImagesSent::Count> sent = ImagesSent::Read(order.filePath()))
        when = kImagesSent().arg(std::min<qsizetype>(sent->sent, images)) + QLatin1String(", ") + when;
    return (images == 1 ? BackBurner::kOrderDetailsOne() : BackBurner::kOrderDetails()).arg(images).arg(when);
}

namespace {

// The records the upload keeps beside an order's files for itself, and the
// folder's lock: they are no part of the customer's order, and the tree does
// not show them.
bool isUploadsOwnRecord(const QString &name)
{
    for (const char *record : {ImageIdentity::kFileName, SentOrder::kMarkFileName, ImagesSent::kFileName,
                               ServerCopies::kFileName, GlobalMethods::kOrderLockFileName, FileDigests::kFileName}) {
        if (name == QLatin1String(record))
            return true;
    }
    // QLockFile's companion while it takes a stale lock over.
    return name == QLatin1String(GlobalMethods::kOrderLockFileName) + QLatin1String(".rmlock");
}

bool isPlainFile(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() && !info.isSymLink();
}

} // namespace

RetrieveButtonClass::RetrieveButtonClass(qint64 index, QWidget *parent) : LinuxAwareButton(parent), m_index(index) {}

BackBurner::BackBurner()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

BackBurner::~BackBurner()
{
    // Deleted without a close: the removal from the server stops as at a
    // close (one from "Temp" holds the order to its end).
    stopRemoval();
}

void BackBurner::RegisterHooks()
{
    MainHooks::newBackBurner = []() -> QWidget * {
        // One that waits for its first reading to show is the one opened.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *waiting = qobject_cast<BackBurner *>(window); waiting && waiting->m_showWhenListed)
                return waiting;
        }
        return new BackBurner;
    };
    MainHooks::askResumePartial = [](QWidget *parent) {
        // Orders that were sent whole are finished without a question.
        return SentOrders::FinishAll(parent) && CrashCatcher::Ask(parent);
    };
    GlobalMethods::setOrderFormOtherKeyHandler(&UnreadableOrder::Handle);
}

// ---- form ----------------------------------------------------------------------

void BackBurner::Layout()
{
    setObjectName(QStringLiteral("BackBurner"));
    // A document window with close and minimize boxes; not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kTitle());
    specialMenu::instance()->buildFor(this);

    Form::makeMainWindowForm(this, QSize(kWidth, kHeight));
}

void BackBurner::CreateControls()
{
    QWidget *c = centralWidget();

    m_queueListing = new QTreeWidget(c);
    place(m_queueListing, "QueueListing", 125, 14, 235, 200);
    // One column of the design's width, whose rows wrap (OrderRows); an
    // order's details are its second column, shown under its name.
    m_queueListing->setColumnCount(2);
    m_queueListing->setColumnHidden(1, true);
    m_queueListing->setHeaderHidden(true);
    m_queueListing->setSelectionMode(QAbstractItemView::SingleSelection);
    m_queueListing->setFrameShape(QFrame::NoFrame);
    m_queueListing->setIconSize(QSize(16, 16));
    m_queueListing->setWordWrap(true);
    m_queueListing->setItemDelegate(new OrderRows(m_queueListing));
    m_queueListing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_queueListing->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette treeColours = m_queueListing->palette();
    treeColours.setColor(QPalette::Base, Qt::white);
    treeColours.setColor(QPalette::AlternateBase, Qt::white);
    m_queueListing->setPalette(treeColours);
    connect(m_queueListing, &QTreeWidget::itemSelectionChanged, this, &BackBurner::QueueListing_SelectionChanged);

    m_staticText1 = new QLabel(kWindowInstructions(), c);
    place(m_staticText1, "StaticText1", 20, 245, 340, 107);
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_staticText1->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = m_staticText1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_staticText1->setPalette(black);
    m_staticText1->setFont(FormFont::system(10));

    // Created in the form's order: Resume Upload, View Order, Reload Order.
    auto makeButton = [](QPushButton *button, const char *name, int top, const QString &caption) {
        place(button, name, 20, top, 90, 20);
        button->setText(caption);
        button->setEnabled(false);
        button->setAutoDefault(false);
        button->setFont(FormFont::system(9));
    };
    m_retrieveButton[0] = new RetrieveButtonClass(0, c);
    makeButton(m_retrieveButton[0], "RetrieveButton", 92, kResumeUpload());
    m_reviewButton = new QPushButton(c);
    makeButton(m_reviewButton, "ReviewButton", 52, kViewOrder());
    m_retrieveButton[1] = new RetrieveButtonClass(1, c);
    makeButton(m_retrieveButton[1], "RetrieveButton", 14, kReloadOrder());
    for (RetrieveButtonClass *button : m_retrieveButton)
        connect(button, &QPushButton::clicked, this, [this, button] { RetrieveButton_Action(button); });
    connect(m_reviewButton, &QPushButton::clicked, this, &BackBurner::ReviewButton_Action);
    // "Resume Upload" is the default button: Return presses it while it is on.
    m_retrieveButton[0]->setDefault(true);
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_retrieveButton[0]->isVisible() && m_retrieveButton[0]->isEnabled())
                m_retrieveButton[0]->click();
        });
    }

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(1);
    connect(m_timer1, &QTimer::timeout, this, &BackBurner::Timer1_Action);

    m_ftpTimer = new QTimer(this);
    m_ftpTimer->setObjectName(QStringLiteral("FTPtimer"));
    m_ftpTimer->setInterval(100);
    connect(m_ftpTimer, &QTimer::timeout, this, &BackBurner::FTPtimer_Action);

    m_cancelButton = new QPushButton(c);
    makeButton(m_cancelButton, "CancelButton", 131, kCancelOrder());
    connect(m_cancelButton, &QPushButton::clicked, this, &BackBurner::CancelButton_Action);

    m_deleteLabel = new QLabel(kDeletingPartialOrder(), c);
    place(m_deleteLabel, "DeleteLabel", 128, 222, 229, 20);
    m_deleteLabel->setFont(FormFont::system(10, true));
    m_deleteLabel->setPalette(black);
    m_deleteLabel->setAutoFillBackground(true);
    m_deleteLabel->hide();

    m_listingTimer = new QTimer(this);
    m_listingTimer->setObjectName(QStringLiteral("ListingTimer"));
    m_listingTimer->setInterval(1000);
    connect(m_listingTimer, &QTimer::timeout, this, &BackBurner::ListingTimer_Action);

    // Keyboard focus: the tree, Resume Upload, View Order, Reload Order,
    // Cancel Order.
    setTabOrder(m_queueListing, m_retrieveButton[0]);
    setTabOrder(m_retrieveButton[0], m_reviewButton);
    setTabOrder(m_reviewButton, m_retrieveButton[1]);
    setTabOrder(m_retrieveButton[1], m_cancelButton);
    Form::fit(this);

    // A rebuild asked for while the folder was read follows at once; the
    // tree then shows the folder as it is now, not as it was.
    connect(&m_reader, &QFutureWatcher<Listing>::finished, this, [this] {
        m_reading = false;
        if (m_readAgain)
            return ReList();
        showOrders(m_reader.result());
    });

    m_timer1->start();
    m_listingTimer->start();
}

void BackBurner::setVisible(bool visible)
{
    m_showWhenListed = visible && !m_listed;
    if (m_showWhenListed)
        return;
    QMainWindow::setVisible(visible);
}

void BackBurner::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    // Centred over the main window.
    if (const Main *main = Main::existing(); main && main->isVisible())
        OnScreen::Place(this, OnScreen::FrameOf(main).center(), Qt::AlignCenter);
}

void BackBurner::closeEvent(QCloseEvent *event)
{
    // A removal from the server under way stops (stopRemoval). One from
    // "Temp" goes on to its end, holding the order till then.
    m_ftpTimer->stop();
    m_listingTimer->stop();
    stopRemoval();
    startThread = false;
    QMainWindow::closeEvent(event);
}

void BackBurner::stopRemoval()
{
    m_deletionFTP.cancel([folder = m_cancelFolder, hold = m_cancelHold] { GlobalMethods::ReleaseOrderFolder(folder, hold); });
    m_cancelHold = 0;
    m_cancelFolder.clear();
}

// ---- the tree ----------------------------------------------------------------

void BackBurner::Timer1_Action()
{
    m_rootFolder = GlobalMethods::WorkingFolder();
    ReList();
}

void BackBurner::ListingTimer_Action()
{
    if (RelistTheWindow) {
        // Cleared first: a request made while the tree is rebuilt is kept.
        RelistTheWindow = false;
        ReList();
        return;
    }
    // Upload windows open, resumes and cancellations start and order folders
    // go meanwhile: a button whose action is no longer possible goes off.
    // None goes on here: after an action the buttons stay off until the
    // selection changes.
    QPushButton *const all[] = {m_retrieveButton[0], m_retrieveButton[1], m_reviewButton, m_cancelButton};
    bool wasOn[4];
    for (int i = 0; i < 4; ++i)
        wasOn[i] = all[i]->isEnabled();
    updateButtons();
    for (int i = 0; i < 4; ++i)
        all[i]->setEnabled(wasOn[i] && all[i]->isEnabled());
}

BackBurner::Listing BackBurner::ReadOrders(const QString &workingFolder)
{
    Listing listing;
    const QDir root(workingFolder);
    if (workingFolder.isEmpty() || !root.exists())
        return listing;
    const QFileInfoList orders =
        root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &order : orders) {
        if (order.isSymLink())
            continue;
        OrderFolder folder{order.fileName(), OrderDetails(order), {}};
        const QFileInfoList files =
            QDir(order.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &file : files) {
            if (!isUploadsOwnRecord(file.fileName()))
                folder.files << file.fileName();
        }
        listing.orders << folder;
    }
    return listing;
}

void BackBurner::ReList()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;
    m_reader.setFuture(QtConcurrent::run(&BackBurner::ReadOrders, m_rootFolder));
}

void BackBurner::showOrders(const Listing &listing)
{
    m_queueListing->setUpdatesEnabled(false);
    {
        const QSignalBlocker quiet(m_queueListing);
        m_queueListing->clear();
        const QIcon folderIcon = iconOf(Pictures::Folder());
        const QIcon documentIcon = iconOf(Pictures::Document());
        auto *rootNode = new QTreeWidgetItem(m_queueListing, {QDir(m_rootFolder).dirName()});
        rootNode->setIcon(0, folderIcon);
        for (const OrderFolder &order : listing.orders) {
            auto *orderNode = new QTreeWidgetItem(rootNode, {order.name, order.details});
            orderNode->setIcon(0, folderIcon);
            orderNode->setToolTip(0, order.name + u'\n' + order.details);
            orderNode->setToolTip(1, orderNode->toolTip(0));
            for (const QString &file : order.files) {
                auto *fileNode = new QTreeWidgetItem(orderNode, {file});
                fileNode->setIcon(0, documentIcon);
            }
        }
        m_queueListing->expandAll();
    }
    m_queueListing->setUpdatesEnabled(true);
    // Every order is told apart by its whole name, wrapped within the
    // design's width: the window keeps its size whatever the names.
    Form::fit(this);
    // Nothing is selected now.
    m_reviewButton->setEnabled(false);
    SetButtons(false);
    m_listed = true;
    if (m_showWhenListed) {
        show();
        raise();
        activateWindow();
    }
}

BackBurner::Selection BackBurner::GetMyFolderItem() const
{
    Selection selection;
    const QList<QTreeWidgetItem *> chosen = m_queueListing->selectedItems();
    if (chosen.size() != 1 || m_rootFolder.isEmpty())
        return selection;
    // A file node: under an order node, which is under the root node. An
    // order node itself counts only for an incomplete order.
    const QTreeWidgetItem *node = chosen.constFirst();
    const QTreeWidgetItem *order = node->parent();
    if (order && !order->parent()) {
        order = node;
        node = nullptr;
    }
    if (!order || !order->parent() || order->parent()->parent())
        return selection;
    const QString orderName = order->text(0);
    const QString fileName = node ? node->text(0) : QString();
    const QString orderFolder = QDir(m_rootFolder).filePath(orderName);
    if (orderName.contains(u'/') || fileName.contains(u'/') || !isFolderDirectlyIn(orderFolder, m_rootFolder))
        return selection;
    const QString orderData = QDir(orderFolder).filePath(QLatin1String(GlobalMethods::kOrderDataFileName));
    if (!isPlainFile(orderData)) {
        if (!QFileInfo::exists(orderData)) {
            selection.kind = Selection::Incomplete;
            selection.orderFolder = orderFolder;
        }
        return selection;
    }
    if (!node)
        return selection;
    selection.orderFolder = orderFolder;
    if (fileName.contains(u".vedErera", Qt::CaseInsensitive)) {
        selection.kind = Selection::OrderData;
        selection.file = orderData;
    } else if (fileName.contains(u".txt", Qt::CaseInsensitive) && isPlainFile(QDir(orderFolder).filePath(fileName))) {
        selection.kind = Selection::OrderForm;
        selection.file = QDir(orderFolder).filePath(fileName);
    }
    return selection;
}

void BackBurner::QueueListing_SelectionChanged() { updateButtons(); }

void BackBurner::updateButtons()
{
    const Selection selection = GetMyFolderItem();
    m_reviewButton->setEnabled(selection.kind == Selection::OrderForm);
    SetButtons(selection.kind == Selection::OrderData);
    // An order that a resume is reading can be neither resumed nor cancelled.
    if (GlobalMethods::OrderFolderClaim(selection.orderFolder) != GlobalMethods::OrderFolderWork::None) {
        m_retrieveButton[0]->setEnabled(false);
        m_cancelButton->setEnabled(false);
    }
    if (selection.kind == Selection::Incomplete)
        m_cancelButton->setEnabled(m_cancelFolder.isEmpty() && m_erasingFolder.isEmpty()
                                   && !GlobalMethods::UploadFolderInUse(selection.orderFolder));
    // Nothing is read from a folder being erased.
    if (!selection.orderFolder.isEmpty() && selection.orderFolder == m_erasingFolder) {
        m_retrieveButton[1]->setEnabled(false);
        m_reviewButton->setEnabled(false);
    }
}

void BackBurner::SetButtons(bool b)
{
    const bool free =
        b && !GlobalMethods::CheckForUploadsInProgress() && m_cancelFolder.isEmpty() && m_erasingFolder.isEmpty();
    m_retrieveButton[0]->setEnabled(free);
    m_retrieveButton[1]->setEnabled(b);
    m_cancelButton->setEnabled(free);
}

// ---- resume, reload, view ---------------------------------------------------------

void BackBurner::RetrieveButton_Action(RetrieveButtonClass *button)
{
    const Selection selection = GetMyFolderItem();
    if (selection.kind != Selection::OrderData) {
        updateButtons();
        return;
    }
    if (button->Index() == 1) {
        // Into the main window, as an import of the saved order.
        Main *main = Main::instance();
        GlobalMethods::BringToFront(main);
        main->reloadInterruptedOrder(selection.orderFolder);
        SetButtons(false);
        return;
    }
    if (refusedAsBusy(selection.orderFolder))
        return;
    // Read on a worker; the customer is told when the order cannot be sent.
    // It runs on when this window closes.
    auto *resumer = new UploadResumer(selection.orderFolder);
    resumer->setAutoDelete(true);
    resumer->Run();
    SetButtons(false);
}

void BackBurner::ReviewButton_Action()
{
    const Selection selection = GetMyFolderItem();
    if (selection.kind != Selection::OrderForm) {
        updateButtons();
        return;
    }
    QString error;
    const std::optional<QString> runSheet = GlobalMethods::PullRunSheetFromOrderForm(selection.file, &error);
    if (!runSheet) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), error);
        return;
    }
    QWidget *viewer = MainHooks::newRunSheetViewer(*runSheet, false);
    if (!viewer)
        return;
    viewer->setWindowTitle(kOrderReview());
    GlobalMethods::BringToFront(viewer);
}

// ---- cancellation ------------------------------------------------------------------

void BackBurner::CancelButton_Action()
{
    if (!m_cancelFolder.isEmpty() || !m_erasingFolder.isEmpty())
        return; // one at a time
    const Selection selection = GetMyFolderItem();
    if (selection.kind != Selection::OrderData && selection.kind != Selection::Incomplete) {
        updateButtons();
        return;
    }
    if (refusedAsBusy(selection.orderFolder))
        return;
    if (selection.kind == Selection::Incomplete)
        return eraseIncomplete(selection.orderFolder);
    // Held until the completion step: no resume takes the order meanwhile,
    // here or in another copy of the program. The removal from the server
    // starts once the folder's lock is taken.
    const QString folder = selection.orderFolder;
    GlobalMethods::OrderFolderWork heldBy = GlobalMethods::OrderFolderWork::None;
    const auto answered = [this, folder](bool held, GlobalMethods::OrderFolderWork by) {
        cancelFolderAnswered(folder, held, by);
    };
    m_cancelHold =
        GlobalMethods::ClaimOrderFolder(folder, GlobalMethods::OrderFolderWork::Cancel, &heldBy, this, answered);
    if (!m_cancelHold) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), GlobalMethods::OrderFolderRefusal(folder, heldBy));
        SetButtons(false);
        return;
    }
    m_cancelFolder = folder;
    m_deleteLabel->show();
    SetButtons(false);
}

void BackBurner::eraseIncomplete(const QString &folder)
{
    // Never sent (an upload starts only from an order with its data): there
    // is nothing on the server to remove. The folder's lock is taken, and
    // the folder removed, on a worker; the tree shows it until it is gone.
    m_erasingFolder = folder;
    SetButtons(false);
    eraseOnWorker(folder, this, [this, folder](bool gone) {
        m_erasingFolder.clear();
        const QString name = QFileInfo(folder).fileName();
        if (gone)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlOrderDeleted(), kIncompleteRemoved().arg(name));
        else
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kNotErased().arg(name));
        ReList();
    });
}

void BackBurner::cancelFolderAnswered(const QString &folder, bool held, GlobalMethods::OrderFolderWork heldBy)
{
    // Given up meanwhile (the window closed).
    if (m_cancelFolder != folder)
        return;
    if (held) {
        m_ftpTimer->start();
        return;
    }
    m_cancelFolder.clear();
    m_cancelHold = 0;
    m_deleteLabel->hide();
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), GlobalMethods::OrderFolderRefusal(folder, heldBy));
    SetButtons(false);
}

bool BackBurner::refusedAsBusy(const QString &orderFolder)
{
    const QString name = QFileInfo(orderFolder).fileName();
    QString why;
    if (orderFolder == m_cancelFolder || orderFolder == m_erasingFolder
        || GlobalMethods::OrderFolderClaim(orderFolder) == GlobalMethods::OrderFolderWork::Cancel)
        why = GlobalMethods::UploadTexts::kOrderBeingCancelled().arg(name);
    else if (GlobalMethods::UploadFolderInUse(orderFolder))
        why = GlobalMethods::UploadTexts::kOrderBeingSent().arg(name);
    else if (GlobalMethods::OrderFolderClaim(orderFolder) == GlobalMethods::OrderFolderWork::Resume)
        why = GlobalMethods::UploadTexts::kOrderBeingResumed().arg(name);
    else
        return false;
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), why);
    SetButtons(false);
    return true;
}

void BackBurner::FTPtimer_Action()
{
    if (!startThread) {
        startThread = true;
        m_deletionFTP.Start(TransferSettings::FromPreferences(), m_cancelFolder);
        SetButtons(false);
    }
    if (m_deletionFTP.isRunning())
        return;
    completeCancellation();
}

void BackBurner::TellRemoval(const OrderRemoval &removal, const QString &folder, GlobalMethods::OrderFolderHold hold,
                             QObject *context, std::function<void()> done)
{
    const auto end = [folder, hold, context = QPointer<QObject>(context), done = std::move(done)] {
        GlobalMethods::ReleaseOrderFolder(folder, hold);
        if (context)
            done();
    };
    const QString name = QFileInfo(folder).fileName();
    switch (removal.outcome) {
    case OrderRemoval::Removed:
    case OrderRemoval::FolderStays:
    case OrderRemoval::NotOnServer:
        break;
    case OrderRemoval::Failed:
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), removal.reason);
        return end();
    case OrderRemoval::Cancelled:
        return end();
    }
    // An upload window that took the order meanwhile owns it now.
    if (GlobalMethods::UploadFolderInUse(folder)) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kSentMeanwhile().arg(name));
        return end();
    }
    const QString told = removal.outcome == OrderRemoval::Removed       ? kGrowlDeletionMessage()
                         : removal.outcome == OrderRemoval::FolderStays ? removal.reason
                                                                        : kGrowlNotOnServerMessage();
    // Told whatever becomes of context meanwhile.
    eraseOnWorker(folder, QCoreApplication::instance(), [name, told, end](bool gone) {
        if (gone)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlOrderDeleted(), told);
        else
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kNotErased().arg(name));
        end();
    });
}

void BackBurner::completeCancellation()
{
    const OrderRemoval removal = m_deletionFTP.result();
    m_ftpTimer->stop();
    m_deleteLabel->hide();
    startThread = false;
    // The cancellation lasts, its buttons off, until its folder is gone or
    // kept.
    const QString folder = m_cancelFolder;
    m_erasingFolder = folder;
    SetButtons(false);
    TellRemoval(removal, folder, std::exchange(m_cancelHold, 0), this, [this, folder] {
        if (m_cancelFolder == folder)
            m_cancelFolder.clear();
        m_erasingFolder.clear();
        ReList();
    });
}
