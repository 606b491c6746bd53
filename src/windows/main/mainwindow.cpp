#include "windows/main/mainwindow.h"

#include "app/onscreen.h"
#include "app/formfont.h"

#include "app/form.h"

#include "app/app.h"
#include "app/buttons.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/preferenceswriter.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/globalmethods.h"
#include "app/labels.h"
#include "windows/main/filedetails.h"
#include "app/menubars.h"
#include "app/core/transcript.h"
#include "app/orderentrycontrols.h"
#include "app/pictures.h"
#include "app/windowhooks.h"
#include "labdata/configfetch.h"
#include "labdata/labcontact.h"
#include "labdata/startuphooks.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "order/runsheet.h"
#include "order/savedorder.h"
#include "order/savedorderreader.h"
#include "order/uploadhandoff.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "windows/main/filelist.h"
#include "windows/main/filetypes.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/listtimer.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"
#include "windows/main/thumbnailholder.h"
#include "windows/main/thumbnailtimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QKeyEvent>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

Main *g_main = nullptr;

// The one-pixel black divider between the file column and the rest.
class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Canvas1_Paint: the whole canvas black.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
};

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

QString globalOrder()
{
    AppState *state = AppState::instance();
    return state ? state->GlobalOrder : QString();
}

} // namespace

// ---- instance ------------------------------------------------------------------

Main *Main::instance()
{
    if (!g_main) {
        // The window counts as the main window from here on, so that its
        // open steps (the prompt about unfinished uploads) reach this same
        // window.
        g_main = new Main;
        g_main->Event_Open();
    }
    return g_main;
}

Main *Main::existing() { return g_main; }

Main::Main()
{
    g_main = this;
    Layout();
    CreateControls();
    AddMenuHandlers();
}

Main::~Main()
{
    // The timers' workers end with their timers (children of the window).
    if (g_main == this)
        g_main = nullptr;
}

void Main::RegisterHooks()
{
    StartupHooks::showMainWindow = [] { Main::instance()->show(); };
    StartupHooks::openDocument = [](const QString &path, bool savedOrder) {
        Main *window = Main::instance();
        if (savedOrder)
            window->importTheOrder(path);
        else
            window->SortFilesAndDrawThumbs(path);
    };
    StartupHooks::shownMainWindow = []() -> QWidget * {
        Main *window = Main::existing();
        return window && window->isVisible() ? window : nullptr;
    };
    WindowHooks::mainWindowBusy = [] {
        const Main *window = Main::existing();
        return window && window->busy();
    };
    WindowHooks::repaintPreview = [](qint64 row) {
        if (Main *window = Main::existing())
            window->Thumbnailviewer()->Repaint(row);
    };
    WindowHooks::keepOrderBeforeQuit = [] {
        Main *window = Main::existing();
        return !window || (!window->HoldsQuitForHandOver() && window->AskAboutUnsavedOrder());
    };
}

// ---- form ----------------------------------------------------------------------

void Main::Layout()
{
    setObjectName(QStringLiteral("Main"));
    // A document window with close and minimize boxes only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Customized title in Open event"));
    MenuBar1::instance()->buildFor(this);

    Form::makeMainWindowForm(this, QSize(kWidth, kHeight));
    setAcceptDrops(true);
}

void Main::CreateControls()
{
    QWidget *c = centralWidget();
    const QFont font10 = FormFont::system(10);
    auto place = [](QWidget *control, const char *name, int left, int top, int width, int height) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(left, top, width, height);
    };
    auto makeButton = [&](const QString &caption, const char *name, int left, int top,
                          const QString &tooltip) {
        auto *button = new AcceptButtonClass(caption, c);
        place(button, name, left, top, 109, 22);
        button->setFont(font10);
        button->setToolTip(tooltip);
        button->setAutoDefault(false);
        return button;
    };
    auto makeLabel = [&](const char *name, int left, int top, int width, int height) {
        auto *label = new QLabel(c);
        place(label, name, left, top, width, height);
        label->setFont(font10);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        return label;
    };

    // 1
    m_thumbnailviewer = new ThumbnailHolder(this, c);
    place(m_thumbnailviewer, "Thumbnailviewer", 288, 8, 150, 150);
    // 2, 3
    m_fileSelectButton = makeButton(kGetFile(), "FileSelectButton", 11, 495,
                                    QStringLiteral("Import a single image file."));
    connect(m_fileSelectButton, &QAbstractButton::clicked, this, &Main::FileSelectButton_Action);
    m_folderSelectButton = makeButton(kGetFolder(), "FolderSelectButton", 139, 495,
                                      QStringLiteral("Import an entire folder of images (subfolders are ignored.)"));
    connect(m_folderSelectButton, &QAbstractButton::clicked, this, &Main::FolderSelectButton_Action);
    // 4
    // A folder's path wraps inside itself where it is longer than a line.
    m_pathWindow = new WrapAnywhereLabel(c);
    place(m_pathWindow, "PathWindow", 11, 282, 237, 56);
    m_pathWindow->setTextInteractionFlags(Qt::NoTextInteraction);
    {
        QPalette p = m_pathWindow->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        m_pathWindow->setPalette(p);
    }
    QFont bold = font10;
    bold.setBold(true);
    m_pathWindow->setFont(bold);
    m_pathWindow->setWordWrap(true);
    m_pathWindow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pathWindow->setAutoFillBackground(true);
    // 5
    m_eraseButton = makeButton(kRemoveAll(), "EraseButton", 11, 537,
                               QStringLiteral("Erases the entire order, to start over."));
    m_eraseButton->setEnabled(false);
    connect(m_eraseButton, &QAbstractButton::clicked, this, &Main::EraseButton_Action);
    // 6
    m_staticText2 = makeLabel("StaticText2", 11, 9, 210, 20);
    m_staticText2->setText(kImageFilesInOrder());
    m_staticText2->setAlignment(Qt::AlignCenter);
    StaticText2_Open();
    // 7
    m_listText = new QPlainTextEdit(c);
    place(m_listText, "ListText", 11, 382, 237, 101);
    m_listText->setFont(font10);
    m_listText->setReadOnly(true);
    m_listText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_listText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_listText->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette p = m_listText->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        m_listText->setPalette(p);
    }
    ListText_Open();
    // 8
    m_deleteButton = makeButton(kRemoveSelected(), "DeleteButton", 139, 537,
                                QStringLiteral("Removes the highlighted image, and any attached orders, from the list."));
    m_deleteButton->setEnabled(false);
    connect(m_deleteButton, &QAbstractButton::clicked, this, &Main::DeleteButton_Action);
    // 9
    // Wide enough for a count of six digits, ending at the list's right edge.
    m_numberOfImages = makeLabel("NumberOfImages", 196, 8, 52, 22);
    m_numberOfImages->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NumberOfImages_Open();
    // 10
    m_mainContainer1 = MainHooks::newMainContainer(c);
    place(m_mainContainer1->widget(), "MainContainer1", 273, 226, 661, 394);
    // 11
    m_canvas1 = new Divider(c);
    place(m_canvas1, "Canvas1", 260, 0, 1, 640);
    // 12
    m_myVersionSocket = newVersionSocket(ConfigFetch::defaultAddress());
    // 13
    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("displayTimer"));
    m_displayTimer->setInterval(50);
    connect(m_displayTimer, &QTimer::timeout, this, &Main::displayTimer_Action);
    m_displayTimer->start();
    // 14
    m_previewRenderingLabel = makeLabel("PreviewRenderingLabel", 293, 183, 138, 15);
    m_previewRenderingLabel->setText(kPreviewRendering());
    {
        QPalette p = m_previewRenderingLabel->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        m_previewRenderingLabel->setPalette(p);
    }
    m_previewRenderingLabel->hide();
    // 15, 16
    auto makeBar = [&](const char *name, int left, int top, int width, int height) {
        auto *bar = new QProgressBar(c);
        place(bar, name, left, top, width, height);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->hide();
        return bar;
    };
    m_thumbnailProgress = makeBar("ThumbnailProgress", 293, 162, 136, 20);
    m_listingProgress = makeBar("ListingProgress", 11, 350, 238, 20);
    // 17
    m_myListTimer = new ListTimer(this);
    m_myListTimer->setObjectName(QStringLiteral("myListTimer"));
    // 18
    m_uploadInitiator = new QTimer(this);
    m_uploadInitiator->setObjectName(QStringLiteral("UploadInitiator"));
    m_uploadInitiator->setInterval(20);
    m_uploadInitiator->setSingleShot(true);
    connect(m_uploadInitiator, &QTimer::timeout, this, &Main::UploadInitiator_Action);
    // 19
    m_fileList = new FileListView(this, c);
    place(m_fileList, "FileList", 11, 41, 237, 231);
    // Shorter on a screen that cannot hold the window's height, down to
    // five rows.
    Form::givesWay(m_fileList, 5 * 18);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setDragEnabled(false);
    m_fileList->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_fileList->setUniformItemSizes(true);
    m_fileList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A name longer than the list is wide is shown whole: the list scrolls
    // sideways to it.
    m_fileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_fileList, &FileListView::itemSelectionChanged, this, &Main::FileList_Change);
    // 20, 21: element 1 first, then element 0
    auto makeArrow = [&](int index, const char *name, int left, int top) {
        auto *arrow = new RotateArrowCanvas(index, c);
        place(arrow, name, left, top, 30, 30);
        arrow->hide();
        connect(arrow, &BackdropCanvas::mouseDown, this, [this, arrow] { RotateCanvas_MouseDown(arrow); });
        m_rotateCanvas[index] = arrow;
    };
    makeArrow(1, "RotateCanvas1", 451, 91);
    makeArrow(0, "RotateCanvas0", 450, 41);
    // 22
    m_canvas2 = new BackdropCanvas(c);
    place(m_canvas2, "Canvas2", 537, 20, 200, 135);
    m_canvas2->setBackdrop(Pictures::CompanyLogo());
    // 23
    m_address = new AddressLabel(c);
    place(m_address, "Address", 749, 20, 185, 91);
    m_address->setFont(FormFont::system(9));
    m_address->setWordWrap(true);
    m_address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 24
    m_label2 = new LabEmail(QStringLiteral("E-mail"), c);
    place(m_label2, "Label2", 749, 123, 45, 18);
    m_label2->setFont(font10);
    m_label2->setAutoFillBackground(true);
    // 25
    m_updateTimer = new QTimer(this);
    m_updateTimer->setObjectName(QStringLiteral("updateTimer"));
    m_updateTimer->setInterval(200);
    connect(m_updateTimer, &QTimer::timeout, this, &Main::updateTimer_Action);
    // 26: whether the prices are those of an earlier start, below the
    // lab's logo and address, above the order-entry panel.
    m_priceStatus = makeLabel("PriceStatus", 537, 163, 397, 40);
    m_priceStatus->setWordWrap(true);
    m_priceStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Form::holdTexts(m_priceStatus, {LabContact::kPricesOfLastStart()});
    connect(LabContact::instance(), &LabContact::changed, this, &Main::showLabContact);
    showLabContact();

    // Keyboard focus: the panel, the four buttons, the list.
    for (QWidget *canvas : {static_cast<QWidget *>(m_thumbnailviewer), m_canvas1,
                            static_cast<QWidget *>(m_rotateCanvas[0]),
                            static_cast<QWidget *>(m_rotateCanvas[1]), static_cast<QWidget *>(m_canvas2)})
        canvas->setFocusPolicy(Qt::NoFocus);
    m_thumbnailProgress->setFocusPolicy(Qt::NoFocus);
    m_listingProgress->setFocusPolicy(Qt::NoFocus);
    QWidget *panel = m_mainContainer1->widget();
    setTabOrder(panel, m_fileSelectButton);
    setTabOrder(m_fileSelectButton, m_folderSelectButton);
    setTabOrder(m_folderSelectButton, m_eraseButton);
    setTabOrder(m_eraseButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_fileList);
    Form::fit(this);
}

RotateArrowCanvas *Main::RotateCanvas(int index) const
{
    return index == 0 || index == 1 ? m_rotateCanvas[index] : nullptr;
}

void Main::AddMenuHandlers()
{
    const std::pair<const char *, bool (Main::*)()> handlers[] = {
        {"EditUserProfile", &Main::_EditUserProfile_Action},
        {"FileOpen", &Main::_FileOpen_Action},
        {"FileSelectFolder", &Main::_FileSelectFolder_Action},
        {"RemoveFile", &Main::_RemoveFile_Action},
        {"FileImportOrder", &Main::_FileImportOrder_Action},
        {"HelpCheckForUpdate", &Main::_HelpCheckForUpdate_Action},
        {"WindowOrderSummary", &Main::_WindowOrderSummary_Action},
        {"UploadLogger", &Main::_UploadLogger_Action},
        {"EditResumePartial", &Main::_EditResumePartial_Action},
        {"WindowIncompleteOrders", &Main::_WindowIncompleteOrders_Action},
    };
    for (const auto &entry : handlers) {
        const auto handler = entry.second;
        MenuHandlers::AddMenuHandler(this, QLatin1String(entry.first), [this, handler] { return (this->*handler)(); });
    }
}

// ---- state -----------------------------------------------------------------------

bool Main::busy() const
{
    return m_myListTimer->isActive() || !m_listingProgress->isHidden() || !m_thumbnailProgress->isHidden()
           || (m_myTimer && m_myTimer->isActive()) || (m_orderReader && m_orderReader->isRunning())
           || m_applying || m_checkingFiles || m_handingOver || m_savingPreferences;
}

qint64 Main::ListIndex() const
{
    const QModelIndexList selected = m_fileList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void Main::setListIndex(qint64 row)
{
    QItemSelectionModel *selection = m_fileList->selectionModel();
    if (row < 0 || row >= m_fileList->count()) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    selection->setCurrentIndex(m_fileList->rows()->index(int(row)), QItemSelectionModel::ClearAndSelect);
}

QList<QPointer<QWidget>> &Main::inspectors()
{
    if (App *app = App::instance())
        return app->myInspector;
    return m_ownInspectors;
}

void Main::setInspector(qint64 row, QWidget *inspector)
{
    QList<QPointer<QWidget>> &open = inspectors();
    if (row < 0 || !inspector)
        return;
    if (open.size() <= row)
        open.resize(qMax<qsizetype>(row + 1, lines().size()));
    open[row] = inspector;
    inspector->installEventFilter(this);
}

bool Main::eventFilter(QObject *watched, QEvent *event)
{
    // A large preview that closes (or is hidden by its program) leaves its
    // own slot, wherever removals have moved it; a deleted one leaves it
    // through its guarded pointer.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        for (QPointer<QWidget> &slot : inspectors()) {
            if (slot == watched) {
                watched->removeEventFilter(this);
                slot = nullptr;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Main::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || others != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // As a dialog's default button: pressed only while it can be.
    QAbstractButton *upload = m_mainContainer1->UploadButton();
    if (upload->isEnabled() && upload->isVisible())
        upload->click();
    event->accept();
}

bool Main::RowHasNoOrder(qint64 row)
{
    if (row < 0 || row >= lines().size())
        return false;
    return globalOrder().isEmpty() && lines()[row]->OrderForThisFile.isEmpty();
}

bool Main::LineReadable(qint64 row) const
{
    if (row < 0 || row >= lines().size())
        return false;
    return !LineKnownUnreadable(*lines()[row]);
}

bool Main::LineKnownUnreadable(const OrderSummary &line) const
{
    if (!line.FileProblem.isEmpty())
        return true;
    const auto found = m_unreadable.constFind(&line);
    // An entry whose line has gone may name a new line at the same address.
    return found != m_unreadable.cend() && found->lock().get() == &line;
}

void Main::noteReadable(const std::shared_ptr<OrderSummary> &line, bool readable)
{
    if (readable) {
        // A file that has come back gets its preview made.
        if (m_unreadable.remove(line.get()) > 0) {
            line->myThumbnailFailed = false;
            m_renderAgain = line->myThumbnail.isEmpty() || m_renderAgain;
        }
    } else {
        m_unreadable.insert(line.get(), line);
    }
}

QColor Main::FileList_CellTextPaint(qint64 row) const
{
    return RowHasNoOrder(row) ? QColor(255, 0, 0) : QColor(0, 0, 255);
}

// ---- window events -----------------------------------------------------------------

void Main::Event_Open()
{
    setWindowTitle(kTitle() + Prefs::value(PrefKeys::Company));
    cleanWorkingFolder();
    // Offered only for what can be resumed: an order folder with its order
    // data. Anything else stays for the interrupted-uploads window.
    const QDir working(GlobalMethods::WorkingFolder());
    bool resumable = false;
    if (working.exists()) {
        for (const QString &name : working.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (QFileInfo(QDir(working.filePath(name)).filePath(QLatin1String(GlobalMethods::kOrderDataFileName)))
                    .isFile()) {
                resumable = true;
                break;
            }
        }
    }
    if (resumable && MainHooks::askResumePartial(this))
        ResumePartial();
}

// A new order is written into ".<name>" and then renamed to "<name>" in one
// step. A program ended between the two leaves the hidden folder: once it
// holds the order data (written whole or not at all) the order is brought
// back under its own name, to be offered like any other.
bool Main::restoreCutShortHandOff(QDir &working, const QFileInfo &entry)
{
    const QString hidden = entry.fileName();
    if (hidden.size() < 2 || !hidden.startsWith(QLatin1Char('.')) || hidden.startsWith(QLatin1String("..")))
        return false;
    const QFileInfo data(QDir(entry.filePath()).filePath(QLatin1String(GlobalMethods::kOrderDataFileName)));
    if (!data.isFile() || data.isSymLink())
        return false;
    const QString name = hidden.mid(1);
    if (QFileInfo::exists(working.filePath(name)))
        return false;
    return working.rename(hidden, name);
}

void Main::cleanWorkingFolder()
{
    // Leftovers directly in the working folder: empty folders and hidden
    // entries, removed one by one without recursion (a hidden folder that
    // still holds something stays). The order folders are not looked into.
    QDir working(GlobalMethods::WorkingFolder());
    if (!working.exists())
        return;
    const QFileInfoList entries =
        working.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QFileInfoList queue;
    for (const QFileInfo &entry : entries) {
        const bool realFolder = entry.isDir() && !entry.isSymLink();
        if (realFolder && QDir(entry.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot))
            queue << entry;
        else if (realFolder && restoreCutShortHandOff(working, entry))
            continue;
        else if (entry.fileName().startsWith(QLatin1Char('.')))
            queue << entry;
    }
    for (const QFileInfo &entry : std::as_const(queue)) {
        if (entry.isDir() && !entry.isSymLink())
            working.rmdir(entry.fileName());
        else
            working.remove(entry.fileName());
    }
}

void Main::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            OnScreen::Place(this, screen->availableGeometry().center(), Qt::AlignCenter);
    }
    QMainWindow::showEvent(event);
}

bool Main::Event_CancelClose()
{
    if (HoldsQuitForHandOver())
        return true;
    if (!GlobalMethods::CheckForUploadsInProgress())
        return false;
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kStillUploading());
    return true;
}

bool Main::HoldsQuitForHandOver()
{
    // The order on its way to an upload is neither in the main window to be
    // kept nor whole in its folder yet: a quit now could leave it twice (a
    // kept copy beside the interrupted upload) or half written.
    if (!m_handingOver && !m_checkingFiles)
        return false;
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kStillHandingOver());
    return true;
}

bool Main::Event_Close()
{
    AppState *state = AppState::instance();
    plist *preferences = state ? state->LumbrelPreferences() : nullptr;
    if (!preferences) {
        MainHooks::quit();
        return true;
    }
    plistDict *root = Prefs::root();
    if (root && !Prefs::value(PrefKeys::SavePayInfoToProfile) && Prefs::exists(root, PrefKeys::CustomerPaymentInfo))
        root->Remove(QLatin1String(PrefKeys::CustomerPaymentInfo.name));
    // Written only where the preferences came from: a run without a
    // preferences file creates none at the close, and ends at once.
    const bool toWrite = !preferences->savePath().isEmpty() && QFileInfo::exists(preferences->savePath());
    PreferencesWriter::Options options;
    options.onlyWhereTheFileIs = true;
    if (toWrite && !MenuHandlers::QuittingWithoutQuestions()) {
        // The window stays, live and busy, until the file holds them.
        holdForPreferences(true);
        PreferencesWriter::Save(
            this, [this](const PreferencesWriter::Saved &saved) { preferencesSavedAtClose(saved); }, options);
        return false;
    }
    if (toWrite) {
        // The program ends at once: the write goes on, and the end of the
        // application waits for its worker.
        PreferencesWriter::Save(
            nullptr, [](const PreferencesWriter::Saved &saved) { preferencesNotSaved(saved); }, options);
    }
    MainHooks::quit();
    return true;
}

void Main::preferencesSavedAtClose(const PreferencesWriter::Saved &saved)
{
    holdForPreferences(false);
    // The customer is told, and the program stays, once: quitting again
    // leaves without them.
    if (!saved.ok && !m_preferencesFailureTold && !MenuHandlers::QuittingWithoutQuestions()) {
        m_preferencesFailureTold = true;
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kPreferencesNotSaved().arg(saved.reason));
        return;
    }
    preferencesNotSaved(saved);
    m_leaving = true;
    close();
}

void Main::preferencesNotSaved(const PreferencesWriter::Saved &saved)
{
    // A quit without questions, or one after the customer was told, goes
    // on, the failure written to the transcript and the log.
    if (saved.ok)
        return;
    const QString message = kPreferencesNotSaved().arg(saved.reason);
    Transcript::instance()->append(message + u'\n');
    qWarning().noquote() << message;
}

void Main::holdForPreferences(bool held)
{
    m_savingPreferences = held;
    m_listText->setPlainText(held ? kSavingPreferences() : QString());
    // Nothing the panel offers (payment, instructions, ship-to, upload
    // mode), the preview (its large view) or the arrows (the line's
    // rotation) opens a window or changes a thing after the save has taken
    // its copy; each control keeps its own state for a failed save.
    for (QWidget *input : {m_mainContainer1->widget(), static_cast<QWidget *>(m_thumbnailviewer),
                           static_cast<QWidget *>(m_rotateCanvas[0]), static_cast<QWidget *>(m_rotateCanvas[1])})
        input->setEnabled(!held);
    SetButtons();
    m_mainContainer1->HoldOrderEntry(held);
    m_mainContainer1->CheckForLegalOrder();
}

bool Main::AskAboutUnsavedOrder()
{
    if (m_orderLetGo || !GlobalMethods::OrderHasUnsavedLines())
        return true;
    switch (MainHooks::askUnsavedOrder(this)) {
    case MainHooks::UnsavedOrderAnswer::Quit:
        m_orderLetGo = true;
        return true;
    case MainHooks::UnsavedOrderAnswer::SaveOrder: {
        QPointer<Main> self(this);
        MainHooks::saveOrder(this, [self](bool saved) {
            // Once the order is on disk the quit goes on; a cancelled or
            // failed save keeps the program running (the customer was told).
            if (saved && self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->close();
                });
        });
        return false;
    }
    case MainHooks::UnsavedOrderAnswer::Cancel:
        break;
    }
    return false;
}

void Main::closeEvent(QCloseEvent *event)
{
    // The preferences on their way to the disk hold the close; once they
    // are there the window closes and the program ends.
    if (m_leaving) {
        m_leaving = false;
        MainHooks::quit();
        event->accept();
        return;
    }
    if (m_savingPreferences && !MenuHandlers::QuittingWithoutQuestions()) {
        event->ignore();
        return;
    }
    // A quit without questions closes the window whatever it holds: the
    // uploads have ended before (each resumable).
    const bool asks = !MenuHandlers::QuittingWithoutQuestions();
    if (asks && (Event_CancelClose() || !AskAboutUnsavedOrder())) {
        event->ignore();
        return;
    }
    m_orderLetGo = false;
    if (!Event_Close()) {
        event->ignore();
        return;
    }
    event->accept();
}

void Main::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().constFirst().isLocalFile())
        event->acceptProposedAction();
}

void Main::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    event->acceptProposedAction();
    Event_DropObject(urls.constFirst().toLocalFile());
}

void Main::Event_DropObject(const QString &path)
{
    if (busy() || path.isEmpty())
        return;
    if (FileTypes::TypeOf(path) == ProgramInfo::savedOrderType())
        importTheOrder(path);
    else
        SortFilesAndDrawThumbs(path);
}

void Main::EnableMenuItems()
{
    MenuBar1 *bar = MenuBar1::instance();
    const bool idle = !busy();
    const QDir working(GlobalMethods::WorkingFolder());
    const bool unfinished =
        working.exists()
        && !working.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    auto set = [bar](const char *name, bool on) {
        if (QAction *item = bar->item(QLatin1String(name)))
            item->setEnabled(on);
    };
    if (m_savingPreferences) {
        // The quit waits for its save: only a quit again is offered.
        for (QAction *menu : bar->menus())
            for (QAction *item : bar->items(menu->objectName()))
                item->setEnabled(item->objectName() == u"FileQuit");
        return;
    }
    set("EditUserProfile", true);
    set("FileImportOrder", idle);
    set("FileOpen", idle);
    set("FileSelectFolder", idle);
    set("FileSaveOrder", idle && m_fileList->count() > 0);
    set("RemoveFile", m_deleteButton->isEnabled());
    set("EditResumePartial", unfinished);
    set("WindowIncompleteOrders", unfinished);
    set("HelpCheckForUpdate", true);
}

// ---- set-up of the controls ----------------------------------------------------------

void Main::StaticText2_Open() { GlobalMethods::QuestionGlobals = true; }

void Main::ListText_Open() { m_listText->setPlainText(kOpeningMessage() + QLatin1Char('\n') + kGroundRules()); }

void Main::NumberOfImages_Open() { m_numberOfImages->setText(QStringLiteral("0")); }

// ---- buttons and menu commands ----------------------------------------------------------

void Main::FileSelectButton_Action() { PickSingleFile(); }

void Main::FolderSelectButton_Action() { BatchSelect(); }

void Main::EraseButton_Action()
{
    if (!busy())
        EraseChosenFiles();
}

void Main::DeleteButton_Action() { RemoveFileFromOrder(); }

bool Main::_FileOpen_Action()
{
    PickSingleFile();
    return false;
}

bool Main::_FileSelectFolder_Action()
{
    BatchSelect();
    return false;
}

bool Main::_RemoveFile_Action()
{
    RemoveFileFromOrder();
    return false;
}

void Main::PickSingleFile()
{
    if (busy())
        return;
    const QString file = MainHooks::chooseFile(this);
    if (!file.isEmpty())
        SortFilesAndDrawThumbs(file);
}

void Main::BatchSelect()
{
    if (busy())
        return;
    const QString folder = MainHooks::chooseFolder(this);
    if (!folder.isEmpty())
        SortFilesAndDrawThumbs(folder);
}

// ---- filling the list ------------------------------------------------------------------

void Main::SortFilesAndDrawThumbs(const QString &item)
{
    if (busy() || item.isEmpty())
        return;
    AppState *state = AppState::instance();
    if (state && !state->GlobalOrder.isEmpty() && GlobalMethods::QuestionGlobals)
        MainHooks::askGlobalOrderAddition(this);
    // The question may have let time pass: another choice may have come in.
    if (busy())
        return;

    m_displayTimer->start();
    WhereToStartListing = m_fileList->count();
    m_myListTimer->myFolderItem = item;
    m_myListTimer->Arm();
    // Busy from here on: the bar shows at once, and the buttons, the order
    // entry and the ready-to-send check follow.
    m_listingProgress->setValue(0);
    m_listingProgress->show();
    SetButtons();
    m_mainContainer1->HoldOrderEntry(true);
    m_mainContainer1->CheckForLegalOrder();
}

void Main::doListingStuff()
{
    // The rows shown stand for the lines before WhereToStartListing and
    // for those of this filling that showed while it went on; the rest
    // join in one insertion. 0 (renames, an import into an empty order) or
    // rows that stand for no line build the list afresh.
    {
        const QSignalBlocker block(m_fileList);
        FileListModel *rows = m_fileList->rows();
        if (WhereToStartListing <= 0 || m_fileList->count() > lines().size())
            rows->rebuild();
        else
            rows->showNewLines();
    }

    holdFileDetails();
    m_mainContainer1->PrintOrderSummary();
    // Selecting the last row shows it (FileList_Change); selecting the row
    // that is selected already still shows it afresh.
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->clearSelection();
    }
    setListIndex(m_fileList->count() - 1);
    if (m_fileList->count() == 0)
        FileList_Change();
    SetUpFileDisplay();
    startThumbnailPass();
    m_mainContainer1->CheckForLegalOrder();
    m_listingProgress->hide();
    if (m_fileList->count() > 0)
        m_fileList->scrollToBottom();
}

void Main::showListedLines(bool renamed)
{
    m_fileList->rows()->showNewLines();
    // Lines listed before may have taken a prefix.
    if (renamed)
        m_fileList->refreshRows(0, m_fileList->count() - 1);
    m_numberOfImages->setText(QString::number(m_fileList->count()));
}

void Main::startThumbnailPass()
{
    if (m_myTimer)
        m_myTimer->deleteLater();
    // The order entry stays held until the pass has ended (its timer
    // releases it).
    m_mainContainer1->HoldOrderEntry(true);
    m_myTimer = new ThumbnailTimer(this);
}

void Main::SetUpFileDisplay()
{
    m_numberOfImages->setText(QString::number(m_fileList->count()));
    inspectors().resize(lines().size());
    if (m_fileList->count() < 1)
        return;
    QLineEdit *quantity = m_mainContainer1->QuantityField();
    quantity->setEnabled(!busy());
    AppState *state = AppState::instance();
    if (state && state->orderCleared) {
        m_mainContainer1->AutoQuitButton()->setChecked(false);
        state->orderCleared = false;
    }
    quantity->setFocus();
    m_thumbnailviewer->Repaint(ListIndex());
}

// ---- selection and buttons ------------------------------------------------------------------

void Main::FileList_Change()
{
    const qint64 row = ListIndex();
    const bool selected = m_fileList->count() > 0 && row >= 0;
    if (selected) {
        CallFile(row);
        SetButtons();
    }
    QImage picture;
    if (selected)
        picture = ThumbnailPicture(row);
    if (picture.isNull())
        m_displayTimer->start();
    m_thumbnailviewer->setMyImage(picture);
    MainHooks::updateSpecialInstructions(row);
    QLineEdit *quantity = m_mainContainer1->QuantityField();
    // While the list fills, the order entry is held (MainContainerKind::
    // HoldOrderEntry) whatever row is chosen.
    quantity->setEnabled(selected && !busy());
    quantity->clear();
    m_mainContainer1->CheckForLegalOrder();
}

void Main::CallFile(qint64 row)
{
    if (row < 0 || row >= lines().size())
        return;
    const OrderSummary &line = *lines()[row];
    // The row shows what is known of its file; a worker looks at the file
    // afresh (lookAtFile), and the row follows what it finds.
    markChecked(row, line.FileProblem, {line.CheckedSize, line.CheckedModified});
    showFileDetails(row);
    lookAtFile(row);
}

void Main::showFileDetails(qint64 row)
{
    const OrderSummary &line = *lines()[row];
    // Names only: nothing here touches the disk.
    const QFileInfo file(line.filePath());
    const qint64 size = line.CheckedSize >= 0 ? line.CheckedSize : qint64(line.myFileSize);
    m_pathWindow->setText(
        line.FileProblem.isEmpty()
            ? FileDetails::Text(file.fileName(), file.absolutePath(), GlobalMethods::FormatBytes(size))
            : FileDetails::Text(line.MyUploadFolderName, file.absolutePath(),
                                GlobalMethods::RowCannotBeSent(line.MyUploadFolderName, line.FileProblem)));
    const QString all = globalOrder();
    const QString order = line.OrderForThisFile + all;
    m_listText->setPlainText(order.isEmpty() ? kNothing() : order);
    m_mainContainer1->clearbutton()->SetMyState(!line.OrderForThisFile.isEmpty() || !all.isEmpty());
}

namespace {

// What a look at a row's file found: whether it was no longer as its check
// saw it, and then why it cannot be sent (empty: it can) and what was seen.
struct FileLook {
    bool changed = false;
    QString problem;
    GlobalMethods::FileSeen seen;
};

} // namespace

void Main::lookAtFile(qint64 row)
{
    const std::weak_ptr<OrderSummary> line = lines()[row];
    const QString path = lines()[row]->filePath();
    const GlobalMethods::FileSeen checked{lines()[row]->CheckedSize, lines()[row]->CheckedModified};
    const OrderSummary *key = lines()[row].get();
    const quint64 number = nextLook();
    noteLook(key, number);
    ++m_fileLooks;
    auto *look = new QFutureWatcher<FileLook>(this);
    connect(look, &QFutureWatcher<FileLook>::finished, this, [this, look, line, key, number] {
        look->deleteLater();
        --m_fileLooks;
        const FileLook found = look->result();
        // A later reading of the file (a look started after this one, the
        // Upload's) saw it later: its answer holds.
        const bool newest = isNewestLook(key, number);
        const std::shared_ptr<OrderSummary> looked = line.lock();
        if (!looked && newest)
            m_newestLook.remove(key);
        const qint64 at = newest && looked ? lines().indexOf(looked.get()) : -1;
        if (found.changed && at >= 0) {
            markChecked(at, found.problem, found.seen);
            if (at == ListIndex()) {
                // Shown: its details and its preview (a file that came back
                // gets its picture made) follow.
                showFileDetails(at);
                const QImage picture = ThumbnailPicture(at);
                if (picture.isNull())
                    m_displayTimer->start();
                m_thumbnailviewer->setMyImage(picture);
                SetButtons();
            }
        }
        emit fileLookedAt();
    });
    // A file that has gone since (or come back, or changed) marks its row
    // anew; one as its check saw it keeps that check's answer.
    look->setFuture(QtConcurrent::run([path, checked, looked = MainHooks::fileLooked] {
        FileLook found;
        if (checked.size < 0 || GlobalMethods::SeenNow(path) != checked) {
            found.changed = true;
            found.problem = GlobalMethods::WhyNotSendable(path, &found.seen);
        }
        if (looked)
            looked();
        return found;
    }));
}

void Main::noteLook(const OrderSummary *line, quint64 number)
{
    quint64 &newest = m_newestLook[line];
    newest = std::max(newest, number);
}

bool Main::isNewestLook(const OrderSummary *line, quint64 number) const
{
    return m_newestLook.value(line, 0) <= number;
}

void Main::markChecked(qint64 row, const QString &problem, GlobalMethods::FileSeen seen)
{
    const OrderSummary &line = *lines()[row];
    const bool readable = problem.isEmpty();
    if (readable != LineReadable(row) || problem != line.FileProblem) {
        // A file that cannot be sent leaves the totals; one that can again
        // comes back into them.
        if (problem.isEmpty() != line.charged()) {
            CalculateOrder::ParseOrderString(line.OrderForThisFile + globalOrder(), problem.isEmpty() ? 1 : -1);
            m_mainContainer1->PrintOrderSummary();
        }
        lines()[row]->FileProblem = problem;
        noteReadable(lines()[row], readable);
        m_fileList->refreshRows(int(row), int(row));
        holdFileDetails();
    }
    lines()[row]->CheckedSize = seen.size;
    lines()[row]->CheckedModified = seen.modified;
}

void Main::holdFileDetails()
{
    m_fileList->holdNames(lines());
    Form::holdTexts(m_pathWindow, FileDetails::Tallest(lines(), *m_pathWindow));
    Form::fit(this);
}

void Main::SetButtons()
{
    const int rows = m_fileList->count();
    const qint64 row = ListIndex();
    const bool idle = !busy();
    // The arrows turn the picture shown: they show only with one.
    const bool arrows = rows >= 1 && m_thumbnailviewer->showsPicture();
    m_rotateCanvas[0]->setVisible(arrows);
    m_rotateCanvas[1]->setVisible(arrows);
    m_mainContainer1->SpecialInstructionsButton()->setEnabled(row >= 0);
    m_deleteButton->SetMyState(rows >= 1 && idle);
    m_eraseButton->SetMyState(rows >= 1 && idle);
    bool clear = false;
    if (rows > 0) {
        const bool ownOrder = row >= 0 && row < lines().size() && !lines()[row]->OrderForThisFile.isEmpty();
        clear = ownOrder || !globalOrder().isEmpty();
    }
    m_mainContainer1->clearbutton()->SetMyState(clear);
    m_fileSelectButton->setEnabled(idle);
    m_folderSelectButton->setEnabled(idle);
    // The menu items, and with them their shortcuts, follow at once, not
    // only when a menu opens.
    MenuBar1::instance()->refresh(this);
    // A reload that waited for the window comes once it is free, after the
    // work that freed it has finished its own steps.
    if (idle && !m_pendingReload.isEmpty())
        QMetaObject::invokeMethod(this, &Main::reloadPendingOrder, Qt::QueuedConnection);
}

// ---- preview ---------------------------------------------------------------------------

QImage Main::ThumbnailPicture(qint64 row)
{
    if (row < 0 || row >= lines().size())
        return {};
    OrderSummary &line = *lines()[row];
    const QImage picture = ThumbnailHolder::decodeThumbnail(line.myThumbnail);
    if (picture.isNull() && !line.myThumbnail.isEmpty()) {
        // Bytes that do not decode are no thumbnail: the renderer makes a
        // new one (the display timer starts a pass once the window is idle).
        line.myThumbnail.clear();
        m_renderAgain = true;
        m_displayTimer->start();
    }
    if (picture.isNull() && line.myThumbnail.isEmpty() && (line.myThumbnailFailed || !LineReadable(row))) {
        if (m_placeholder.isNull())
            m_placeholder = ImageRenderer::FailurePicture(m_thumbnailviewer->size());
        return m_placeholder;
    }
    return picture;
}

bool Main::IsPlaceholder(const QImage &picture) const
{
    return !m_placeholder.isNull() && picture.cacheKey() == m_placeholder.cacheKey();
}

void Main::displayTimer_Action()
{
    const qint64 row = ListIndex();
    if (m_fileList->count() == 0 || row < 0 || row >= lines().size()) {
        // No row shown: nothing to wait for until a row is chosen.
        m_displayTimer->stop();
        return;
    }
    const QImage picture = ThumbnailPicture(row);
    if (picture.isNull()) {
        if (m_renderAgain && !busy()) {
            m_renderAgain = false;
            startThumbnailPass();
            m_mainContainer1->CheckForLegalOrder();
        }
        return;
    }
    m_thumbnailviewer->setMyImage(picture);
    m_displayTimer->stop();
}

void Main::RotateCanvas_MouseDown(RotateArrowCanvas *arrow)
{
    const double angle = arrow->Index() == 0 ? 90.0 : -90.0;
    const qint64 row = ListIndex();
    if (row < 0 || row >= lines().size())
        return;
    OrderSummary &line = *lines()[row];
    // Only the picture shown can be turned: a row without its thumbnail yet
    // keeps its rotation, and the renderer still makes its thumbnail.
    const QImage thumbnail = ThumbnailPicture(row);
    if (thumbnail.isNull() || line.myThumbnail.isEmpty())
        return;  // no picture yet, or the placeholder
    line.myRotationFactor += qint64(angle);
    const QImage turned =
        GlobalMethods::DoPictureFlip(thumbnail, palette().color(QPalette::Window), angle, this, false);
    const QByteArray jpeg = ImageRenderer::EncodeJpeg(turned, 80);
    if (!jpeg.isEmpty())
        line.myThumbnail = jpeg;
    m_thumbnailviewer->Repaint(row);
    QList<QPointer<QWidget>> &open = inspectors();
    if (row < open.size() && open[row])
        MainHooks::flipInspector(open[row], angle);
}

// ---- removing images ---------------------------------------------------------------------

void Main::EraseChosenFiles()
{
    AppState *state = AppState::instance();
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->rows()->clear();
    }
    m_pathWindow->clear();
    m_listText->clear();
    GlobalMethods::CollectedOrderData.clear();
    holdFileDetails();
    GlobalMethods::ReloadedFrom = {};
    m_unreadable.clear();
    m_newestLook.clear();
    CalculateOrder::ClearSummary();
    GlobalMethods::DupePrefix = 1;
    const QList<QPointer<QWidget>> open = inspectors();
    for (const QPointer<QWidget> &inspector : open) {
        if (inspector)
            inspector->close();
    }
    for (QWidget *window : GlobalMethods::OpenWindowsOf<InspectorWindowKind>())
        window->close();
    inspectors().clear();
    m_renderAgain = false;
    if (state) {
        state->GlobalInstructions.clear();
        state->orderCleared = true;
    }
    m_eraseButton->SetMyState(false);
    m_deleteButton->SetMyState(false);
    m_fileSelectButton->SetMyState(true);
    m_folderSelectButton->SetMyState(true);
    m_mainContainer1->SpecialInstructionsButton()->setEnabled(false);
    QLineEdit *quantity = m_mainContainer1->QuantityField();
    quantity->clear();
    quantity->setEnabled(false);
    m_numberOfImages->setText(QStringLiteral("0"));
    m_mainContainer1->clearbutton()->setEnabled(false);
    m_mainContainer1->AcceptButton(0)->setEnabled(false);
    m_mainContainer1->AcceptButton(1)->setEnabled(false);
    if (state)
        state->GlobalOrder.clear();
    m_mainContainer1->UploadButton()->setEnabled(false);
    m_thumbnailviewer->setMyImage(QImage());
    SetButtons();
    m_mainContainer1->CheckForLegalOrder();
    m_mainContainer1->PrintOrderSummary();
    update();
}

void Main::RemoveFileFromOrder()
{
    if (busy())
        return;
    const qint64 row = ListIndex();
    if (row < 0 || row >= lines().size() || row >= m_fileList->count())
        return;
    const QString ownOrder = lines()[row]->OrderForThisFile;
    const bool charged = lines()[row]->charged();
    takeLine(row);
    m_numberOfImages->setText(QString::number(lines().size()));
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->clearSelection();
    }
    if (lines().isEmpty()) {
        EraseChosenFiles();
        return;
    }
    setListIndex(qMin<qint64>(row, m_fileList->count() - 1));
    // Arranged for the rows that stay, once the details show the new
    // selection's: not for the removed row's text.
    holdFileDetails();
    if (charged)
        CalculateOrder::ParseOrderString(ownOrder + globalOrder(), -1);
    m_mainContainer1->PrintOrderSummary();
    m_mainContainer1->CheckForLegalOrder();
}

void Main::RemoveOrderLines(const QList<const OrderSummary *> &gone)
{
    const qint64 selectedRow = ListIndex();
    const std::shared_ptr<OrderSummary> selected =
        selectedRow >= 0 && selectedRow < lines().size() ? lines()[selectedRow] : nullptr;
    bool removed = false;
    for (const OrderSummary *line : gone) {
        const qsizetype row = GlobalMethods::CollectedOrderData.indexOf(line);
        if (row < 0 || row >= m_fileList->count())
            continue;
        if (line->charged())
            CalculateOrder::ParseOrderString(line->OrderForThisFile + globalOrder(), -1);
        takeLine(row);
        removed = true;
    }
    if (!removed)
        return;
    m_numberOfImages->setText(QString::number(lines().size()));
    if (lines().isEmpty()) {
        EraseChosenFiles();
        return;
    }
    const qsizetype kept = selected ? GlobalMethods::CollectedOrderData.indexOf(selected.get()) : -1;
    if (kept < 0 || kept != ListIndex()) {
        {
            const QSignalBlocker block(m_fileList);
            m_fileList->clearSelection();
        }
        setListIndex(kept >= 0 ? kept : qMin<qint64>(selectedRow, m_fileList->count() - 1));
    }
    // Once the details show the selection's row, not a removed one's.
    holdFileDetails();
    m_mainContainer1->PrintOrderSummary();
    m_mainContainer1->CheckForLegalOrder();
}

void Main::takeLine(qint64 row)
{
    const std::shared_ptr<OrderSummary> gone = lines()[row];
    m_unreadable.remove(gone.get());
    {
        const QSignalBlocker block(m_fileList);
        m_fileList->rows()->removeLine(int(row));
    }
    QList<QPointer<QWidget>> &open = inspectors();
    if (row < open.size()) {
        if (open[row])
            open[row]->close();
        open.removeAt(row);
    }
    MainHooks::imageLeftOrder(*gone);
}

// ---- resuming -------------------------------------------------------------------------------

void Main::ResumePartial()
{
    const QDir working(GlobalMethods::WorkingFolder());
    if (!working.exists())
        return;
    const QStringList folders = working.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QSet<QString> reading;
    for (const UploadResumer *resumer : findChildren<UploadResumer *>(Qt::FindDirectChildrenOnly)) {
        if (resumer->isRunning())
            reading.insert(resumer->workingFolder());
    }
    for (const QString &name : folders) {
        const QString folder = working.filePath(name);
        // An order being read already goes once; one whose upload window
        // is open is refused by the resume itself.
        if (reading.contains(folder)
            || !QFileInfo::exists(QDir(folder).filePath(QLatin1String(GlobalMethods::kOrderDataFileName))))
            continue;
        auto *resumer = new UploadResumer(folder, this);
        resumer->setAutoDelete(true);
        resumer->Run();
    }
}

bool Main::resumingUploads() const
{
    for (const UploadResumer *resumer : findChildren<UploadResumer *>(Qt::FindDirectChildrenOnly)) {
        if (resumer->isRunning())
            return true;
    }
    return false;
}

// ---- upload start ---------------------------------------------------------------------------

void Main::UploadInitiator_Action()
{
    // The Upload button is on only for an order ready to send; a choice or a
    // removal in the moment since may have changed that.
    if (busy() || lines().isEmpty()) {
        m_mainContainer1->CheckForLegalOrder();
        return;
    }
    m_mainContainer1->SpecialInstructionsButton()->setEnabled(false);
    MainHooks::closeSpecialInstructions();
    AppState *state = AppState::instance();
    if (state)
        state->PurchaseOrder = m_mainContainer1->POfield()->text();
    // An unfinished order brought back unchanged goes on as itself: its
    // folder is read on workers, the window busy and live meanwhile, its
    // order held as it is.
    if (const QString reloaded = GlobalMethods::UnchangedReloadedOrder(); !reloaded.isEmpty()) {
        holdForHandOver(true, kReadingReloadedOrder());
        GlobalMethods::UploadReloadedOrder(reloaded, this, [this](GlobalMethods::ReloadedUpload outcome) {
            holdForHandOver(false);
            switch (outcome) {
            case GlobalMethods::ReloadedUpload::HandedOver:
                resetShipToForNextOrder();
                EraseChosenFiles();
                return;
            case GlobalMethods::ReloadedUpload::Refused:
                return;
            case GlobalMethods::ReloadedUpload::NewOrder:
                return uploadNewOrder();
            }
        });
        return;
    }
    uploadNewOrder();
}

QString Main::UploadUnderWay() const
{
    if (m_savingPreferences)
        return kSavingPreferences();
    if (m_checkingFiles)
        return kCheckingChangedPictures();
    return m_handOverStep;
}

QStringList Main::UploadSteps()
{
    return {kCheckingChangedPictures(), kWritingOrder(), kReadingReloadedOrder(), kSavingPreferences()};
}

void Main::holdForHandOver(bool held, const QString &waitingFor)
{
    m_handingOver = held;
    m_handOverStep = held ? waitingFor : QString();
    m_listText->setPlainText(m_handOverStep);
    SetButtons();
    m_mainContainer1->HoldOrderEntry(held);
    m_mainContainer1->CheckForLegalOrder();
}

void Main::uploadNewOrder()
{
    AppState *state = AppState::instance();
    const QString folder = QDir(GlobalMethods::WorkingFolder())
                               .filePath(state ? state->CreateTargetDirectory() : QStringLiteral("Order"));
    const QString runSheet = GlobalMethods::CreateRunSheet();
    const OrderLines order = copyOrderLines(lines().lines());
    if (!GlobalMethods::AnyFileChangedSinceCheck(order))
        return handOverOrder(order, folder, runSheet);
    // The files that changed since their check are read again on a worker,
    // the window busy and live meanwhile, its order held as it is; the
    // order then goes, or stays with the customer told why.
    m_checkingFiles = true;
    SetButtons();
    m_mainContainer1->HoldOrderEntry(true);
    m_mainContainer1->CheckForLegalOrder();
    const QList<FileCheck> before = fileChecks(order);
    const quint64 number = nextLook();
    auto *check = new QFutureWatcher<void>(this);
    connect(check, &QFutureWatcher<void>::finished, this, [this, check, order, before, number, folder, runSheet] {
        check->deleteLater();
        m_checkingFiles = false;
        m_mainContainer1->HoldOrderEntry(false);
        markRechecked(order, before, number);
        handOverOrder(order, folder, runSheet);
    });
    check->setFuture(QtConcurrent::run([order, looked = MainHooks::fileLooked] {
        GlobalMethods::RecheckChangedFiles(order);
        if (looked)
            looked();
    }));
}

QList<Main::FileCheck> Main::fileChecks(const OrderLines &order)
{
    QList<FileCheck> checks;
    checks.reserve(order.size());
    for (const auto &line : order)
        checks.append({line->FileProblem, {line->CheckedSize, line->CheckedModified}});
    return checks;
}

void Main::markRechecked(const OrderLines &order, const QList<FileCheck> &before, quint64 number)
{
    // The order stood still meanwhile: its rows show what was found, where
    // the file was read again and no look at it started since; a look that
    // started before answers too late.
    const QList<FileCheck> after = fileChecks(order);
    for (qsizetype row = 0; row < order.size() && row < lines().size(); ++row) {
        const OrderSummary *line = lines()[row].get();
        if (after[row] == before[row] || line->filePath() != order[row]->filePath() || !isNewestLook(line, number))
            continue;
        markChecked(row, after[row].problem, after[row].seen);
        noteLook(line, number);
    }
}

void Main::handOverOrder(const OrderLines &order, const QString &folder, const QString &runSheet)
{
    m_pathWindow->clear();
    // The order is written to disk on a worker before anything lets go of
    // it: the window is busy and live meanwhile, its order held as it is,
    // and says what it waits for.
    holdForHandOver(true, kWritingOrder());
    // The hand-off takes the order's header (ship-to address, destination)
    // as it stands, so the ship-to reset for the next order comes after it.
    const QPointer<Main> self(this);
    if (!GlobalMethods::DoUpload(order, folder, runSheet, [self](bool handedOver) {
            if (self)
                self->orderHandedOver(handedOver);
        }))
        orderHandedOver(false);
}

void Main::orderHandedOver(bool handedOver)
{
    holdForHandOver(false);
    if (!handedOver) {
        // Nothing took the order (the customer has been told): it stays.
        SetButtons();
        m_mainContainer1->CheckForLegalOrder();
        FileList_Change();
        return;
    }
    // On disk in its own working folder now.
    GlobalMethods::ReloadedOrderKeptElsewhere();
    resetShipToForNextOrder();
    EraseChosenFiles();
}

void Main::resetShipToForNextOrder()
{
    // The ship-to address goes with the order just handed over, unless the
    // customer keeps it for the next one.
    if (GlobalMethods::SaveDropShipAddress)
        return;
    GlobalMethods::dropShipAddress.clear();
    if (m_mainContainer1->AddressMenu()->count() > 1)
        m_mainContainer1->AddressMenu()->setCurrentIndex(1);
}

// ---- version check ----------------------------------------------------------------------------

namespace {
// pError before a check has compared anything.
constexpr qint64 kNoVersionResult = -1;
} // namespace

ConfigFetch *Main::newVersionSocket(const QString &address)
{
    auto *check = new ConfigFetch(this);
    check->setObjectName(QStringLiteral("myVersionSocket"));
    check->setAddress(address);
    return check;
}

bool Main::_HelpCheckForUpdate_Action()
{
    // One check at a time: a second choice while one runs is not a second check.
    if (m_updateTimer->isActive() || m_myVersionSocket->isRunning())
        return false;
    // Each check starts from no result, so that a check that fails is not
    // read as the result of an earlier one.
    m_myVersionSocket->pError = kNoVersionResult;
    m_myVersionSocket->manualCheck = true;
    m_myVersionSocket->Run();
    m_updateTimer->start();
    return false;
}

void Main::showLabContact()
{
    const QString status = LabContact::instance()->pricesFromLastStart() ? LabContact::kPricesOfLastStart() : QString();
    if (m_priceStatus->text() != status)
        m_priceStatus->setText(status);
}

void Main::updateTimer_Action()
{
    ConfigFetch *check = m_myVersionSocket;
    if (check->isRunning())
        return;
    m_updateTimer->stop();
    check->manualCheck = false;
    if (!check->lastRunAccepted()) {
        // The check's own notice has said why it failed.
    } else if (check->pError == kNoVersionResult) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlUpdateCheck(), kVersionNotChecked());
    } else if (check->pError == 0) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlUpdateCheck(), kVersionCurrent());
    } else if (check->pError == 5) {
        // The new-version window keeps the finished check; the next check
        // gets an object of its own.
        m_myVersionSocket = newVersionSocket(check->address());
        check->setParent(nullptr);
        StartupHooks::showNewVersionWindow(check);
    }
}

// ---- menu commands ----------------------------------------------------------------------------

bool Main::_EditUserProfile_Action()
{
    MainHooks::showProfileWindow();
    return false;
}

bool Main::_FileImportOrder_Action()
{
    if (busy())
        return false;
    const QString file = MainHooks::chooseSavedOrder(this);
    if (!file.isEmpty())
        importTheOrder(file);
    return false;
}

bool Main::_WindowOrderSummary_Action()
{
    for (QWidget *window : GlobalMethods::OpenWindowsOf<RunSheetViewerKind>()) {
        if (window->windowTitle() == kSummary()) {
            GlobalMethods::BringToFront(window);
            return false;
        }
    }
    QWidget *viewer = MainHooks::newRunSheetViewer(GlobalMethods::CreateRunSheet(), true);
    if (!viewer)
        return false;
    viewer->setWindowTitle(kSummary());
    GlobalMethods::BringToFront(viewer);
    return false;
}

bool Main::_UploadLogger_Action()
{
    const QList<QWidget *> open = GlobalMethods::OpenWindowsOf<ServerLogKind>();
    GlobalMethods::BringToFront(open.isEmpty() ? MainHooks::newServerLog() : open.constFirst());
    return false;
}

bool Main::_EditResumePartial_Action()
{
    ResumePartial();
    return true;
}

bool Main::_WindowIncompleteOrders_Action()
{
    const QList<QWidget *> open = GlobalMethods::OpenWindowsOf<BackBurnerKind>();
    for (QWidget *window : open)
        GlobalMethods::BringToFront(window);
    if (open.isEmpty())
        GlobalMethods::BringToFront(MainHooks::newBackBurner());
    return true;
}
