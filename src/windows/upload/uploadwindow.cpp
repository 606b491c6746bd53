#include "windows/upload/uploadwindow.h"

#include "app/form.h"
#include "app/labels.h"
#include "app/onscreen.h"
#include "app/core/bletchleypark.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "app/formfont.h"
#include "app/globalmethods.h"
#include "app/windowhooks.h"
#include "labdata/webrequest.h"
#include "mail/confirmationmessage.h"
#include "mail/mailsettings.h"
#include "order/filedigests.h"
#include "order/savedorder.h"
#include "order/sentregister.h"
#include "settings/savefile.h"
#include "upload/orderform.h"
#include "upload/sentorder.h"
#include "upload/servercopies.h"
#include "windows/upload/mailthread.h"
#include "windows/upload/uploadqueue.h"
#include "windows/upload/uploadwindowhooks.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace {

Q_LOGGING_CATEGORY(lcUploadWindow, "lumbrel.upload.window")

// A fixed text of the kick-off (not looked up).
const char kFatalError[] = "A fatal error occurred when initializing the upload window.  Please contact the developer";

// The order's upload names that take the most room on one line in these
// metrics: among them is the one that takes the most lines when wrapped.
QStringList widestNames(const OrderLines &lines, const QFontMetrics &metrics)
{
    constexpr qsizetype kCandidates = 32;
    QList<std::pair<int, QString>> names;
    names.reserve(lines.size());
    for (const auto &line : lines)
        names.append({metrics.horizontalAdvance(line->MyUploadFolderName), line->MyUploadFolderName});
    const qsizetype kept = std::min(kCandidates, names.size());
    std::partial_sort(names.begin(), names.begin() + kept, names.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList widest;
    for (qsizetype i = 0; i < kept; ++i)
        widest << names[i].second;
    return widest;
}

// The open upload windows, in the order they opened.
QList<UploadWindow *> &queue()
{
    static QList<UploadWindow *> windows;
    return windows;
}

// Every upload window not yet closed: those in the queue and those that
// show why their order was not sent.
QList<UploadWindow *> &allWindows()
{
    static QList<UploadWindow *> windows;
    return windows;
}

// The orders of this run of uploads, from the first upload window that
// opens while none is open to the close of the last, by working folder:
// whether each was sent (by any of its windows).
QHash<QString, bool> &runOrders()
{
    static QHash<QString, bool> orders;
    return orders;
}

// Whether every order of the run but the one of that folder was sent.
bool everyOrderSentBut(const QString &folder)
{
    const QHash<QString, bool> &orders = runOrders();
    return std::all_of(orders.keyValueBegin(), orders.keyValueEnd(),
                       [&](const auto &order) { return order.second || order.first == folder; });
}

// The customer chose to quit while uploads ran: the quit follows once the
// last upload window has closed.
bool g_quitPending = false;

bool autoQuitChecked()
{
    Main *main = Main::existing();
    MainContainerKind *panel = main ? main->MainContainer1() : nullptr;
    QAbstractButton *box = panel ? panel->AutoQuitButton() : nullptr;
    return box && box->isChecked();
}

void quitLater()
{
    QTimer::singleShot(0, qApp, [] { UploadWindowHooks::quit(); });
}

// The form kept in an order's folder: its first file by name whose name
// ends in ".txt", as the upload takes it; "" when there is none.
QString keptOrderForm(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.endsWith(u".txt", Qt::CaseInsensitive))
            return dir.filePath(name);
    }
    return {};
}

QByteArray readWhole(const QString &file) { return GlobalMethods::ReadOrderFile(file).value_or(QByteArray()); }

// The window's disk work that a synced save makes long: job on a worker,
// then(its result) on the GUI thread while the window lives.
template <typename Job, typename Then>
void onWorker(QObject *window, Job job, Then then)
{
    using Result = std::invoke_result_t<Job>;
    auto *watcher = new QFutureWatcher<Result>(window);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, window, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

// The parts of a new order's form; the card code only in the form as sent.
OrderForm::Parts formParts(const UploadHandOff &order, const QString &ipAddress, bool withCardCode)
{
    OrderForm::Parts parts;
    parts.company = Prefs::value(PrefKeys::Company);
    parts.date = order.orderDate.isValid() ? order.orderDate : QDate::currentDate();
    parts.ipAddress = ipAddress;
    parts.version = ProgramInfo::version();
    parts.system = QSysInfo::prettyProductName();
    parts.header = OrderForm::CreateOrderHeader(
        Prefs::root(), withCardCode ? order.paymentTerms : OrderForm::TermsAtRest(order.paymentTerms));
    parts.folderName = QFileInfo(order.workingFolder).fileName();
    parts.imageCount = order.orders.size();
    parts.runSheet = order.runSheet;
    return parts;
}

// The preview canvas: its paint is the window's.
class PreviewCanvas : public QWidget {
public:
    PreviewCanvas(UploadWindow *window, QWidget *parent) : QWidget(parent), m_window(window) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_window->Canvas1_Paint(painter);
    }

private:
    UploadWindow *m_window;
};

} // namespace

// ---- construction and form -----------------------------------------------------------

UploadWindow::UploadWindow(const UploadHandOff &handOff)
    : m_order(std::make_shared<const UploadHandOff>(handOff))
{
    // Held from the first moment, so that nothing starts this order again;
    // the folder's lock is known before the kick-off goes on.
    m_folderHold = GlobalMethods::UploadWindowOpened(m_order->workingFolder, &m_folderHeldBy, this,
                                                     [this](bool held, GlobalMethods::OrderFolderWork heldBy) {
                                                         folderAnswered(held, heldBy);
                                                     });
    if (!m_folderHold) {
        // Refused at once, or a window without a folder.
        m_folderAnswered = true;
        m_folderHeld = m_order->workingFolder.isEmpty();
    }
    m_registered = true;
    if (allWindows().isEmpty())
        runOrders().clear();
    allWindows().append(this);
    runOrders().insert(m_order->workingFolder, runOrders().value(m_order->workingFolder));
    // A window of this order that says why it was not sent would now
    // contradict this one, which sends it: it goes.
    const QList<UploadWindow *> windows = allWindows();
    for (UploadWindow *other : windows) {
        if (other != this && other->m_failureShown && other->myWorkingFolder() == myWorkingFolder())
            other->close();
    }
    Layout();
    CreateControls();
    AddMenuHandlers();
}

UploadWindow::~UploadWindow()
{
    // Nothing that ends now reaches this window any more: the upload is
    // paused and waited for, the mail ended, the order data written.
    if (m_upload) {
        m_upload->disconnect(this);
        delete m_upload;
        m_upload = nullptr;
    }
    if (m_mailThread) {
        m_mailThread->disconnect(this);
        delete m_mailThread;
        m_mailThread = nullptr;
    }
    // Ended before it closed (the event loop ended): an order whose mail
    // the lab took is done with all the same.
    if (m_mailAccepted && m_recorded && !m_closed)
        GlobalMethods::RemoveFolder(m_order->workingFolder);
    allWindows().removeOne(this);
    leaveQueue();
    if (g_quitPending && queue().isEmpty())
        g_quitPending = false;
    unregister();
}

void UploadWindow::Layout()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("UploadWindow"));
    setWindowTitle(kTitle());
    // A document window with close and minimize boxes, not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    specialMenu::instance()->buildFor(this);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    setCentralWidget(content);
    setContentHeight(UploadQueue::kExpandedHeight);
}

void UploadWindow::CreateControls()
{
    QWidget *c = centralWidget();
    using Form::place;
    const auto label = [&](const char *name, const QString &text, int left, int top, int width, bool bold = false,
                           QLabel *l = nullptr) {
        if (!l)
            l = new QLabel(c);
        l->setText(text);
        place(l, name, left, top, width, 20);
        l->setFont(FormFont::system(10, bold));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        return l;
    };

    m_canvas1 = new PreviewCanvas(this, c);
    place(m_canvas1, "Canvas1", 10, 10, 150, 150);
    m_canvas1->setFocusPolicy(Qt::NoFocus);

    const auto bar = [&](const char *name, int left, int top, int width) {
        auto *b = new QProgressBar(c);
        place(b, name, left, top, width, 20);
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
        return b;
    };
    m_fileProgressBar = bar("FileProgressBar", 172, 56, 211);
    m_uploadProgressBar = bar("UploadProgressBar", 172, 122, 212);

    // The name of the file under way wraps in its width, inside a word
    // where it must; its room is that of the order's name that takes the
    // most lines, so nothing moves as the files go.
    m_fileNameHere = label("FileNameHere", QString(), 172, 31, 212, true, new WrapAnywhereLabel(c));
    m_fileNameHere->setWordWrap(true);
    m_fileNameHere->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Form::holdTexts(m_fileNameHere, widestNames(myOrderSummary(), m_fileNameHere->fontMetrics()));
    // To the window's edge. A status wraps in its width: the line has the
    // room of the longest status of an order under way from the start, so
    // nothing moves as the order goes; a reason the order stops or waits for
    // (the card's code, a file that could not be written) takes the lines it
    // needs when it shows, a folder's path wrapped inside its words where
    // they are wider than the line.
    m_statusDisplay = label("StatusDisplay", kStatus(), 172, 10, 226, false, new WrapAnywhereLabel(c));
    m_statusDisplay->setWordWrap(true);
    m_statusDisplay->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_disclosureTriangle1 = new QToolButton(c);
    place(m_disclosureTriangle1, "DisclosureTriangle1", 14, 172, 18, 18);
    m_disclosureTriangle1->setCheckable(true);
    m_disclosureTriangle1->setChecked(false);
    m_disclosureTriangle1->setArrowType(Qt::RightArrow);
    m_disclosureTriangle1->setAutoRaise(true);
    // The keyboard opens the order's details as a click does (Space).
    m_disclosureTriangle1->setFocusPolicy(Qt::TabFocus);
    connect(m_disclosureTriangle1, &QToolButton::toggled, this, &UploadWindow::DisclosureTriangle1_Action);

    m_triangleLabel = label("TriangleLabel", kShowTriangle(), 44, 172, 134);
    m_orderSizeHere = label("OrderSizeHere", kUploadSize(), 172, 97, 208);

    m_thisFileOrderField = new QPlainTextEdit(c);
    place(m_thisFileOrderField, "ThisFileOrderField", 10, 196, 384, 138);
    m_thisFileOrderField->setReadOnly(true);
    m_thisFileOrderField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_thisFileOrderField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thisFileOrderField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_thisFileOrderField->setTabChangesFocus(true);
    // Below the window's edge while the details are hidden: no stop of Tab then.
    m_thisFileOrderField->setFocusPolicy(Qt::NoFocus);

    // The window's cancel button: Escape presses it; Return does not.
    m_pushButton2 = new QPushButton(kPause(), c);
    place(m_pushButton2, "PushButton2", 304, 164, 80, 20);
    m_pushButton2->setToolTip(kPauseMessage());
    m_pushButton2->setFont(FormFont::system(10));
    m_pushButton2->setAutoDefault(false);
    m_pushButton2->setDefault(false);
    connect(m_pushButton2, &QPushButton::clicked, this, &UploadWindow::PushButton2_Action);

    const auto timer = [this](const char *name, int ms, void (UploadWindow::*action)()) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, action);
        return t;
    };
    m_uploadTimer = timer("UploadTimer", 100, &UploadWindow::UploadTimer_Action);
    m_mailTimer = timer("MailTimer", 100, &UploadWindow::MailTimer_Action);

    m_upload = new CURLUploadThread(this);
    m_upload->setObjectName(QStringLiteral("myCURLuploadThread"));
    connect(m_upload, &CURLUploadThread::statusChanged, this, [this](const QString &status) { currentStatus = status; });
    connect(m_upload, &CURLUploadThread::notProtected, this, &UploadWindow::showNotProtected);
    connect(m_upload, &CURLUploadThread::fileStarted, this, [this](int file, const QString &name, quint64) {
        if (file >= 0)
            currentFileName = name;
    });
    connect(m_upload, &CURLUploadThread::progress, this, [this](const UploadProgress &p) {
        UploadSoFar = p.uploadSoFar;
        uploadCheckPoint = p.uploadCheckPoint;
        m_filePercent = p.filePercent;
    });
    connect(m_upload, &CURLUploadThread::fileFinished, this, [this](const UploadFileResult &result) {
        if (result.result != 0)
            return;
        // The order form and every image: the last of them just arrived.
        if (++m_filesDone == myOrderSummary().size() + 1)
            lastTransferSucceeded();
    });
    connect(m_upload, &CURLUploadThread::finished, this, [this](UploadOutcome outcome, const QString &reason,
                                                                UploadFailure failure) {
        m_uploadEnded = true;
        m_outcome = outcome;
        m_failure = reason;
        m_failureKind = failure;
        uploadSuccessful = outcome == UploadOutcome::Succeeded;
        if (uploadSuccessful)
            lastTransferSucceeded();
    });

    m_completionTimer = timer("CompletionTimer", 500, &UploadWindow::CompletionTimer_Action);
    m_scratchFileTimer = timer("ScratchFileTimer", 100, &UploadWindow::ScratchFileTimer_Action);
    m_kickoffTimer = timer("KickoffTimer", 250, &UploadWindow::KickoffTimer_Action);
    m_kickoffTimer->setSingleShot(true);
    m_kickoffTimer->start();
    // Every status of an order under way, with the largest counts it shows.
    Form::holdTexts(m_statusDisplay,
                    {kStatus(), QueueNotice() + QStringLiteral("99"), kCreatingOrderForm(),
                     kLoggingInto() + Prefs::value(PrefKeys::Company) + kServer(), kSendingOrderForm(),
                     kSendingNotice1() + QStringLiteral("9999") + kSendingNotice2() + QStringLiteral("9999"),
                     kEmailNotice()});
    Form::holdTexts(m_triangleLabel, {kShowTriangle(), kHideTriangle()});
    Form::fit(this);
}

void UploadWindow::AddMenuHandlers()
{
    // A Quit that reaches this window is swallowed.
    MenuHandlers::AddMenuHandler(this, QStringLiteral("FileQuit"), [] { return true; });
}

void UploadWindow::setContentHeight(int height)
{
    m_contentHeight = height;
    // A window of fixed size, its form designed this tall now (the order's
    // details shown or hidden): once the form is built, its fit sizes it.
    if (!Form::designedSize(this).isValid())
        setFixedSize(kWidth, height + menuBar()->sizeHint().height());
    Form::setDesignedSize(this, QSize(kWidth, height));
}

int UploadWindow::ContentHeight() const { return m_contentHeight; }

// ---- the program's side ----------------------------------------------------------------

void UploadWindow::RegisterHooks()
{
    GlobalMethods::setUploadWindowFactory([](const UploadHandOff &handOff) {
        auto *window = new UploadWindow(handOff);
        window->show();
    });
    GlobalMethods::setOrderFormWriter(&UploadWindow::WriteHandOffForm);
    WindowHooks::stopUploadsBeforeQuit = &UploadWindow::StopUploadsForQuit;
    WindowHooks::endUploadsAtOnce = &UploadWindow::EndAllUploads;
    static bool endsWithTheLoop = false;
    if (!endsWithTheLoop && QCoreApplication::instance()) {
        endsWithTheLoop = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &UploadWindow::EndAllUploads);
    }
}

QList<UploadWindow *> UploadWindow::openWindows() { return queue(); }

bool UploadWindow::StopUploadsForQuit()
{
    if (queue().isEmpty())
        return true;
    if (g_quitPending)
        return false;
    // Over the main window, which stays while uploads run; an upload window
    // in front may close while the question is open.
    Main *main = Main::existing();
    if (!UploadWindowHooks::askStopUploads(main && main->isVisible() ? main : QApplication::activeWindow()))
        return false;
    // The uploads may have ended while the question was open: the quit the
    // customer just confirmed goes on now, and nothing is left waiting for
    // a later close.
    if (queue().isEmpty()) {
        quitLater();
        return false;
    }
    g_quitPending = true;
    const QList<UploadWindow *> windows = queue();
    for (UploadWindow *window : windows)
        window->StopForQuit();
    return false;
}

bool UploadWindow::UploadsUnderWay()
{
    return std::any_of(queue().cbegin(), queue().cend(), [](const UploadWindow *w) { return w->Event_CancelClose(); });
}

void UploadWindow::EndAllUploads()
{
    g_quitPending = false;
    // Found first: deleting a window deletes its menus, top-level widgets too.
    QList<QPointer<UploadWindow>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *upload = qobject_cast<UploadWindow *>(window))
            windows << upload;
    }
    for (const QPointer<UploadWindow> &window : std::as_const(windows))
        delete window.data();
}

// ---- opening, closing, menus ---------------------------------------------------------

void UploadWindow::showEvent(QShowEvent *event)
{
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
    QMainWindow::showEvent(event);
}

void UploadWindow::Event_Open()
{
    queue().append(this);
    windowIndex = queue().size();
    setContentHeight(UploadQueue::kCollapsedHeight);
    // Linux desktops keep their panels out of the available area; there is
    // no screen menu bar to leave room for.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QList<QRect> open;
        for (const UploadWindow *other : queue()) {
            if (other != this && other->isVisible())
                open.append(OnScreen::FrameOf(other));
        }
        OnScreen::Place(this, UploadQueue::WindowPlace(open, screen->availableGeometry(), OnScreen::FrameOf(this).size()));
    }
    m_statusDisplay->setText(QueueNotice() + QString::number(windowIndex));
    m_triangleLabel->setText(kHideTriangle());
}

bool UploadWindow::Event_CancelClose() const
{
    // The user's close box and the program's quit alike: not while the
    // order is being prepared, sent or confirmed.
    return m_preparing || m_uploadTimer->isActive() || m_recording || m_mailTimer->isActive();
}

void UploadWindow::keyPressEvent(QKeyEvent *event)
{
    // Pause is the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_pushButton2->isEnabled())
            m_pushButton2->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void UploadWindow::closeEvent(QCloseEvent *event)
{
    // An order that waits for its public address, its card code or its
    // payment is on disk whole: the customer may close it meanwhile, and it
    // stays for the interrupted-uploads window.
    if (waitingForCustomerOrPage())
        leavePreparation();
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

void UploadWindow::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // An order that reached the server whole, and whose records say so, is
    // done with once the lab's mail server took its confirmation (or none
    // was to go); any other stays for the interrupted-uploads window, and a
    // confirmation not taken is mailed again from there or at the next
    // start.
    const bool sent = uploadSuccessful && m_recorded;
    if (sent && (m_mailAccepted || !m_mailWanted))
        GlobalMethods::RemoveFolder(myWorkingFolder());

    allWindows().removeOne(this);
    leaveQueue();
    unregister();
    UpdateBackBurner();

    if (UploadQueue::QuitsOnClose(autoQuitChecked(), allWindows().size(), everyOrderSentBut(myWorkingFolder()), sent,
                                  m_failureShown || !m_stopReason.isEmpty())) {
        g_quitPending = false;
        quitLater();
    } else if (g_quitPending && queue().isEmpty()) {
        g_quitPending = false;
        quitLater();
    }
}

void UploadWindow::leaveQueue()
{
    if (!queue().removeOne(this))
        return;
    // The windows behind this one move up.
    for (UploadWindow *other : std::as_const(queue())) {
        if (other->windowIndex <= windowIndex)
            continue;
        --other->windowIndex;
        // A window that waits says its new place; one that prepares or
        // uploads keeps its own status.
        if (!other->m_preparing && !other->m_uploadStarted) {
            other->currentStatus = QueueNotice() + QString::number(other->windowIndex);
            other->showStatus();
        }
    }
}

void UploadWindow::unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    GlobalMethods::UploadWindowClosed(m_order->workingFolder, m_folderHold);
}

void UploadWindow::folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy)
{
    m_folderAnswered = true;
    m_folderHeld = held;
    m_folderHeldBy = heldBy;
    if (m_kickoffWaits) {
        m_kickoffWaits = false;
        KickoffTimer_Action();
    }
}

void UploadWindow::EnableMenuItems()
{
    if (QAction *quit = FileQuit())
        quit->setEnabled(false);
}

// ---- kick-off --------------------------------------------------------------------------

void UploadWindow::KickoffTimer_Action()
{
    try {
        if (leftForQuit())
            return;
        // The folder's lock is still being taken: the kick-off goes on once
        // it is known.
        if (!m_folderAnswered) {
            m_kickoffWaits = true;
            return;
        }
        // Another work has the order: another copy of the program sends or
        // cancels it.
        if (!m_folderHeld)
            return stopOrder(GlobalMethods::OrderFolderRefusal(m_order->workingFolder, m_folderHeldBy));
        QString error;
        if (!GlobalMethods::CheckPrefsFolders(&error))
            return stopOrder(error);
        const OrderLines &lines = myOrderSummary();
        if (!lines.isEmpty()) {
            for (const auto &line : lines)
                myUploadSize += line->myFileSize;
            m_orderSizeHere->setText(kUploadSize() + QStringLiteral("  ")
                                     + GlobalMethods::FormatBytes(qint64(myUploadSize)));
            const QString folder = myWorkingFolder();
            m_theOrderData = QDir(folder).filePath(QLatin1String(GlobalMethods::kOrderDataFileName));
            if (!m_order->resumed) {
                // A new order, on disk since its hand-off: its form needs the
                // customer's public address, asked for without holding up
                // the window.
                currentStatus = kCreatingOrderForm();
                showStatus();
                m_waitingForAddress = true;
                GlobalMethods::GetIPAddress(this, [this](const QString &address) { continueKickoff(address); });
                return;
            }
            // Sent whole in an earlier run: only its mail may be left to do.
            return finishSentOrderOr([this] { prepareResumedForm(); });
        }
        finishSentOrderOr([this] {
            Start();
            m_canvas1->update();
        });
    } catch (...) {
        stopOrder(QString::fromLatin1(kFatalError));
    }
}

void UploadWindow::finishSentOrderOr(std::function<void()> notSent)
{
    // The mark is read, and the register line of an order whose mail went
    // written, on a worker; the kick-off waits, the window live.
    struct Found {
        SentOrder::State state = SentOrder::State::NotSent;
        bool recorded = false;
    };
    onWorker(
        this,
        [folder = myWorkingFolder()] {
            Found found;
            found.state = SentOrder::StateOf(folder);
            if (found.state == SentOrder::State::MailSent) {
                const QString mark = QDir(folder).filePath(QLatin1String(SentOrder::kMarkFileName));
                found.recorded = SentRegister::Record(QFileInfo(folder).fileName(), QFileInfo(mark).lastModified());
            }
            return found;
        },
        [this, notSent = std::move(notSent)](const Found &found) {
            try {
                if (leftForQuit())
                    return;
                if (found.state == SentOrder::State::NotSent)
                    return notSent();
                finishSentOrder(found.state, found.recorded);
            } catch (...) {
                stopOrder(QString::fromLatin1(kFatalError));
            }
        });
}

void UploadWindow::finishSentOrder(SentOrder::State state, bool recorded)
{
    // Sent whole in an earlier run: nothing is sent again.
    m_preparing = false;
    uploadSuccessful = true;
    lastTransferSucceeded();
    if (state == SentOrder::State::MailPending)
        return SendTheMail();
    // And confirmed: only its folder is left, which the close removes once
    // the register has the order.
    m_mailAccepted = true;
    m_recorded = recorded;
    if (m_recorded)
        runOrders()[myWorkingFolder()] = true;
    QTimer::singleShot(0, this, [this] { close(); });
}

bool UploadWindow::leftForQuit()
{
    // Stopped before it began (the program quits): the order is on disk as
    // the hand-off left it.
    if (!Aborting)
        return false;
    m_preparing = false;
    announcePause();
    close();
    return true;
}

void UploadWindow::continueKickoff(const QString &ipAddress)
{
    // Left for the next start meanwhile (the program quits).
    if (!m_waitingForAddress)
        return;
    m_waitingForAddress = false;
    try {
        WriteOrderForm(ipAddress);
    } catch (...) {
        stopOrder(QString::fromLatin1(kFatalError));
    }
}

void UploadWindow::prepareResumedForm()
{
    if (m_order->paymentToChoose)
        return askForPayment();
    // The form is read, and held to its record, on a worker; the kick-off
    // waits, the window live.
    struct Kept {
        QString form;
        QByteArray bytes;
        bool disowned = false;
    };
    onWorker(
        this,
        [folder = myWorkingFolder()] {
            Kept kept;
            kept.form = keptOrderForm(folder);
            if (kept.form.isEmpty())
                return kept;
            kept.bytes = readWhole(kept.form);
            kept.disowned =
                FileDigests::Disowned(FileDigests::Check(folder, QFileInfo(kept.form).fileName(), kept.bytes));
            return kept;
        },
        [this](const Kept &kept) {
            try {
                if (leftForQuit())
                    return;
                // The resume held the form to its record; one changed since
                // is not sent.
                if (kept.disowned)
                    return stopOrder(CURLUploadThread::kOrderFormNotAsWritten().arg(
                        QFileInfo(kept.form).fileName(), QFileInfo(myWorkingFolder()).fileName()));
                sendKeptForm(kept.bytes);
            } catch (...) {
                stopOrder(QString::fromLatin1(kFatalError));
            }
        });
}

void UploadWindow::sendKeptForm(const QByteArray &bytes)
{
    const QString plain = BletchleyPark().DoDecryption(QString::fromUtf8(bytes));
    if (!OrderForm::LacksCardCode(plain)) {
        // A form the resume made anew goes whole, in place of whatever the
        // server holds of an earlier one.
        if (m_order->formMadeAnew)
            m_sentForm = bytes;
        Start();
        m_canvas1->update();
        return;
    }
    // The card code was never kept: the customer gives it again.
    const QString name = QFileInfo(myWorkingFolder()).fileName();
    currentStatus = kCardCodeNeeded().arg(name);
    showStatus();
    m_waitingForCode = true;
    QPointer<UploadWindow> self(this);
    UploadWindowHooks::askCardCode(this, name, [self, plain, name](const QString &code) {
        if (!self || !self->m_waitingForCode)
            return;
        self->m_waitingForCode = false;
        if (code.trimmed().isEmpty())
            return self->stopOrder(kNoCardCode().arg(name));
        self->m_sentForm = BletchleyPark().DoEncryption(OrderForm::WithCardCode(plain, code.trimmed())).toUtf8();
        if (self->m_sentForm.isEmpty())
            return self->stopOrder(OrderForm::NotWritten(name, OrderForm::Texts::kNoCipher()));
        self->Start();
        self->m_canvas1->update();
    });
}

void UploadWindow::askForPayment()
{
    // The form was never written and the preferences keep no payment for
    // it: a payment chosen for this session only may be another order's,
    // and none at all is not "COD". The customer chooses; nothing is
    // written or sent before.
    const QString name = QFileInfo(myWorkingFolder()).fileName();
    currentStatus = kPaymentNeeded().arg(name);
    showStatus();
    m_waitingForPayment = true;
    QPointer<UploadWindow> self(this);
    UploadWindowHooks::askPayment(this, name, [self, name](bool chosen) {
        if (!self || !self->m_waitingForPayment)
            return;
        self->m_waitingForPayment = false;
        // The order stays as it is, its order data alone, to be resumed.
        if (!chosen || !PaymentChoice::PaymentSettled())
            return self->stopOrder(kNoPayment().arg(name));
        self->writeFormWithChosenPayment();
    });
}

void UploadWindow::writeFormWithChosenPayment()
{
    UploadHandOff order = *m_order;
    order.paymentTerms = PaymentChoice::PaymentTerms(Prefs::root());
    if (!order.orderDate.isValid())
        order.orderDate = QDate::currentDate();
    order.paymentToChoose = false;
    m_order = std::make_shared<const UploadHandOff>(std::move(order));
    // Kept without the card code, sent with it.
    writeFormThen(formParts(*m_order, QString(), false), false, [this](bool written, const QString &error) {
        if (!written)
            return stopOrder(error);
        // New, so sent whole, in place of whatever the server holds of an
        // earlier form.
        m_sentForm =
            BletchleyPark().DoEncryption(OrderForm::PlainText(formParts(*m_order, QString(), true))).toUtf8();
        if (m_sentForm.isEmpty())
            return stopOrder(
                OrderForm::NotWritten(QFileInfo(myWorkingFolder()).fileName(), OrderForm::Texts::kNoCipher()));
        startWhenPrepared();
    });
}

GlobalMethods::OrderFormWrite UploadWindow::WriteHandOffForm(const UploadHandOff &handOff)
{
    return [parts = formParts(handOff, QString(), false)](const QString &folder, QString *error) {
        return !OrderForm::Write(folder, parts, error).isEmpty();
    };
}

void UploadWindow::WriteOrderForm(const QString &ipAddress)
{
    currentStatus = kCreatingOrderForm();
    showStatus();
    writeFormThen(formParts(*m_order, ipAddress, false), true, [this, ipAddress](bool written, const QString &error) {
        if (!written)
            Transcript::instance()->append(error + u'\n');
        // What is sent is what is kept, with the card code.
        OrderForm::Parts sent = formParts(*m_order, written ? ipAddress : QString(), true);
        const QString plain = OrderForm::PlainText(sent);
        if (plain != OrderForm::PlainText(formParts(*m_order, sent.ipAddress, false)))
            m_sentForm = BletchleyPark().DoEncryption(plain).toUtf8();
        startWhenPrepared();
    });
}

void UploadWindow::writeFormThen(const OrderForm::Parts &kept, bool newOrder,
                                 std::function<void(bool, const QString &)> then)
{
    // The window stays live meanwhile (its close refused, as while it
    // prepares), and nothing is sent before the form is on disk.
    struct Written {
        bool ok = false;
        QString error;
    };
    onWorker(
        this,
        [folder = myWorkingFolder(), kept, newOrder] {
            Written written;
            written.ok = !OrderForm::Write(folder, kept, &written.error).isEmpty();
            // A new order has nothing on the lab's server, and its record
            // says so from the start: its upload makes a folder of its own,
            // and a cancel before that asks the server nothing.
            if (written.ok && newOrder && !QFileInfo::exists(QDir(folder).filePath(QLatin1String(ServerCopies::kFileName)))) {
                ServerCopies::Record nothingYet;
                nothingYet.folder = QString();
                ServerCopies::Write(folder, nothingYet);
            }
            return written;
        },
        [then = std::move(then)](const Written &written) { then(written.ok, written.error); });
}

void UploadWindow::startWhenPrepared()
{
    try {
        Start();
        m_canvas1->update();
    } catch (...) {
        stopOrder(QString::fromLatin1(kFatalError));
    }
}

void UploadWindow::ScratchFileTimer_Action()
{
    // Nothing to wait for: the order data are on disk before the window
    // opens.
    m_scratchFileTimer->stop();
}

void UploadWindow::stopOrder(const QString &reason)
{
    leavePreparation();
    m_scratchFileTimer->stop();
    m_stopReason = reason;
    currentStatus = reason;
    showStatus();
    m_statusDisplay->setToolTip(reason);
    m_pushButton2->setEnabled(false);
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), reason);
    if (g_quitPending && Aborting) {
        // The quit was promised to go on once this window had stopped; it
        // now waits for the customer, who sees why the order failed.
        g_quitPending = false;
        QPointer<UploadWindow> self(this);
        QTimer::singleShot(0, this, [self, reason] {
            if (!self || g_quitPending || !UploadWindowHooks::askQuitAfterFailure(self, reason))
                return;
            g_quitPending = true;
            const QList<UploadWindow *> windows = queue();
            for (UploadWindow *window : windows)
                window->StopForQuit();
        });
    }
}

void UploadWindow::leavePreparation()
{
    // The answers that come later find nothing waiting for them.
    m_waitingForAddress = false;
    m_waitingForCode = false;
    m_waitingForPayment = false;
    m_preparing = false;
}

void UploadWindow::Start()
{
    m_preparing = false;
    UpdateBackBurner();
    currentStatus = QueueNotice() + QString::number(windowIndex);
    showStatus();
    m_uploadTimer->start();
}

void UploadWindow::UpdateBackBurner()
{
    for (QWidget *window : GlobalMethods::OpenWindowsOf<BackBurnerKind>())
        dynamic_cast<BackBurnerKind *>(window)->RelistTheWindow = true;
}

// ---- upload ----------------------------------------------------------------------------

UploadRequest UploadWindow::request() const
{
    UploadRequest r;
    r.server = UploadWindowHooks::transferSettings();
    r.workingFolder = myWorkingFolder();
    r.orderForm = m_sentForm;
    for (const auto &line : myOrderSummary())
        r.images.append(UploadImage{line->filePath(), line->MyUploadFolderName});
    r.company = Prefs::value(PrefKeys::Company);
    return r;
}

void UploadWindow::UploadTimer_Action()
{
    const bool turn = UploadQueue::HasTurn(windowIndex, windowIndex != 1 && Prefs::value(PrefKeys::AllowSimultaneous));
    if (!turn) {
        if (Aborting) {
            m_uploadTimer->stop();
            announcePause();
            close();
            return;
        }
        showStatus();
        return;
    }
    if (!m_uploadStarted) {
        // Paused before its turn: nothing is sent.
        if (Aborting) {
            m_uploadTimer->stop();
            announcePause();
            close();
            return;
        }
        m_uploadStarted = true;
        m_upload->Run(request());
    }

    // The display follows the upload; a control is written only when what
    // it shows changes.
    if (m_filePercent >= 0 && m_fileProgressBar->value() != m_filePercent)
        m_fileProgressBar->setValue(m_filePercent);
    const int overall = UploadQueue::OverallPercent(UploadSoFar, uploadCheckPoint, myUploadSize,
                                                    m_uploadProgressBar->value());
    if (overall != m_uploadProgressBar->value())
        m_uploadProgressBar->setValue(overall);
    if (m_fileNameHere->text() != currentFileName) {
        m_canvas1->update();
        m_fileNameHere->setText(currentFileName);
        // The order details show the first order line, whichever is sent.
        const OrderSummary &first = *myOrderSummary().constFirst();
        m_thisFileOrderField->setPlainText(protectionNotice() + first.OrderForThisFile + myGlobalOrder() + u'\n' + first.Details + u'\n'
                                           + myGlobalInstructions());
    }
    showStatus();

    if (!m_uploadEnded)
        return;
    m_uploadTimer->stop();
    switch (UploadQueue::EndOf(m_outcome, Aborting)) {
    case UploadQueue::UploadEnd::SendMail:
        SendTheMail();
        break;
    case UploadQueue::UploadEnd::ReportFailure:
        // A refused login or a problem with the order's own files says so
        // first; the connection notice is for the line and the server.
    {
        const QString reason = m_failure.isEmpty()                          ? kNetworkError()
                               : m_failureKind == UploadFailure::Connection ? kNetworkError() + QStringLiteral("\n\n") + m_failure
                                                                            : m_failure;
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), reason);
        showFailure(reason);
        break;
    }
    case UploadQueue::UploadEnd::ClosePaused:
        announcePause();
        close();
        break;
    }
}

void UploadWindow::showFailure(const QString &reason)
{
    // A quit waits for this window: it goes on, the notice has told why.
    if (g_quitPending) {
        close();
        return;
    }
    // The order's own window keeps the reason in sight until the customer
    // closes it; the uploads behind it go on meanwhile, and the order is
    // free for "Interrupted Uploads".
    m_failureShown = true;
    m_pushButton2->setEnabled(false);
    currentStatus = kOrderNotSent();
    showStatus();
    m_statusDisplay->setToolTip(reason);
    m_thisFileOrderField->setPlainText(reason + QStringLiteral("\n\n") + m_thisFileOrderField->toPlainText());
    if (!m_disclosureTriangle1->isChecked())
        m_disclosureTriangle1->click();
    leaveQueue();
    unregister();
    UpdateBackBurner();
}

// A connection without TLS: the status line's tip and the order details
// say so for the rest of the upload.
void UploadWindow::showNotProtected(const QString &sentence)
{
    m_notProtected = sentence;
    m_statusDisplay->setToolTip(sentence);
    const QString shown = m_thisFileOrderField->toPlainText();
    if (!shown.startsWith(sentence))
        m_thisFileOrderField->setPlainText(protectionNotice() + shown);
}

QString UploadWindow::protectionNotice() const
{
    return m_notProtected.isEmpty() ? QString() : m_notProtected + QStringLiteral("\n\n");
}

void UploadWindow::showStatus()
{
    if (m_statusDisplay->text() == currentStatus)
        return;
    m_statusDisplay->setText(currentStatus);
    // A reason the window stopped for may take more lines than the statuses
    // of an order under way, whose room the line holds from the start.
    Form::fit(this);
}

void UploadWindow::lastTransferSucceeded()
{
    // The order is on the server: a pause now would leave a sent order as
    // interrupted.
    m_pushButton2->setEnabled(false);
}

void UploadWindow::PushButton2_Action()
{
    if (uploadSuccessful || !m_pushButton2->isEnabled())
        return;
    // Pressed in the instant after the last file arrived, before the window
    // heard of it: the order is sent already and goes on to its
    // confirmation, so there is no pause to announce.
    if (!m_upload->Abort()) {
        lastTransferSucceeded();
        return;
    }
    Aborting = true;
    m_pauseAsked = true;
}

void UploadWindow::announcePause()
{
    if (!m_pauseAsked)
        return;
    m_pauseAsked = false;
    bool onServer = false;
    bool learned = false;
    if (m_uploadStarted) {
        for (const UploadFileResult &result : m_upload->results()) {
            learned = true;
            onServer = onServer || result.sent > 0 || result.startingPosition > 0;
        }
    }
    const QString message = onServer          ? kGrowlPauseMessage()
                            : learned         ? kGrowlPausedBeforeSending()
                            : m_order->resumed ? kGrowlPausedNothingMore()
                                              : kGrowlPausedBeforeSending();
    GlobalMethods::SendNotification(GlobalMethods::kGrowlPaused(), message);
}

void UploadWindow::StopForQuit()
{
    Aborting = true;
    m_upload->Abort();
    // An order that waits for its public address, its card code or its
    // payment is on disk whole: it is left for the next start as it is.
    if (waitingForCustomerOrPage())
        leavePreparation();
    // A window with nothing under way closes now; the others close from
    // their timers once their upload has stopped or their mail has ended.
    if (!Event_CancelClose())
        close();
}

// ---- confirmation mail ---------------------------------------------------------------

void UploadWindow::SendTheMail()
{
    if (m_mailThread || m_recording)
        return;
    m_pushButton2->setEnabled(false);
    // Marked before the mail starts, and again the moment the lab's mail
    // server has taken it (its 250): an order folder that outlives this
    // window is never sent a second time, nor confirmed but with the same
    // message. The records are written on a worker and the mail waits for
    // them; without them it does not go, and the close keeps the order.
    m_recording = true;
    recordSentOrder([this](const QString &held) {
        m_recording = false;
        if (!held.isEmpty()) {
            qCWarning(lcUploadWindow).noquote() << held;
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), held);
            m_completionTimer->start();
            return;
        }
        startMail();
    });
}

void UploadWindow::startMail()
{
    GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kGrowlUploadSuccessMessage());
    m_mailWanted = Prefs::value(PrefKeys::SMTPConfigured);
    // The mail names the order's folder on the lab's server, the one the
    // upload went into.
    m_mailThread = new mailthread(ServerCopies::FolderName(myWorkingFolder()), myOrder(), m_messageId, this);
    m_mailThread->setReplyTimeout(UploadWindowHooks::mailReplyTimeoutMs);
    connect(m_mailThread, &mailthread::MailSent, this, &UploadWindow::mailTaken);
    connect(m_mailThread, &mailthread::finished, this, [this](bool success) {
        if (success)
            mailTaken();
    });
    m_mailThread->Run();
    if (Prefs::value(PrefKeys::SMTPConfigured))
        m_statusDisplay->setText(kEmailNotice());
    m_mailTimer->start();
    m_completionTimer->start();
}

void UploadWindow::recordSentOrder(std::function<void(const QString &held)> then)
{
    const QString folder = myWorkingFolder();
    // The confirmation's Message-ID, unless the mark holds one already.
    const QString fresh = ConfirmationMessage::newMessageId(MailSettings::read(Prefs::root()).labAddress);
    onWorker(
        this, [folder, fresh] { return writeSentRecords(folder, fresh); },
        [this, folder, then = std::move(then)](const SentRecords &records) {
            m_messageId = records.messageId;
            if (records.held.isEmpty()) {
                m_recorded = true;
                runOrders()[folder] = true;
            }
            then(records.held);
        });
}

UploadWindow::SentRecords UploadWindow::writeSentRecords(const QString &folder, const QString &freshMessageId)
{
    SentRecords records;
    const QString name = QFileInfo(folder).fileName();
    QString error;
    SaveFile::Cause cause = SaveFile::Cause::Other;
    // Mailed again (the program ended before the lab's answer came): the
    // same message.
    records.messageId = SentOrder::MessageId(folder);
    if (records.messageId.isEmpty()) {
        if (!SentOrder::MarkPending(folder, freshMessageId, &error, &cause)) {
            records.held = confirmationHeld(name, folder, cause, error);
            return records;
        }
        records.messageId = freshMessageId;
    }
    // Any other copy of the order is refused from now on.
    if (!SentRegister::Record(name, QDateTime::currentDateTime(), &error, &cause))
        records.held = confirmationHeld(name, QFileInfo(SentRegister::Path()).absolutePath(), cause, error);
    return records;
}

QString UploadWindow::confirmationHeld(const QString &order, const QString &folder, SaveFile::Cause cause,
                                       const QString &why)
{
    using Cause = SaveFile::Cause;
    const QString fate = cause == Cause::DiskFull                                  ? kHeldUntilRoom()
                         : cause == Cause::ReadOnly || cause == Cause::NotAllowed ? kHeldUntilWritable()
                         : cause == Cause::FolderGone                              ? kHeldFolderGone()
                                                                                   : kHeldUntilRecorded();
    return kConfirmationHeld().arg(order, QDir::toNativeSeparators(folder), why, fate);
}

void UploadWindow::mailTaken()
{
    if (m_mailAccepted)
        return;
    m_mailAccepted = true;
    // The mark is the first thing done with the lab's 250, on a worker: the
    // mail client holds its QUIT, and the mail does not end, until it is on
    // disk, so that a program ended in between has it and mails nothing
    // twice.
    struct Marked {
        bool ok = false;
        QString why;
    };
    const QPointer<mailthread> mail = m_mailThread;
    if (mail)
        mail->holdQuit();
    m_markingConfirmed = true;
    onWorker(
        this,
        [folder = myWorkingFolder()] {
            Marked marked;
            marked.ok = SentOrder::MarkConfirmed(folder, &marked.why);
            return marked;
        },
        [this, mail](const Marked &marked) {
            m_markingConfirmed = false;
            if (!marked.ok)
                qCWarning(lcUploadWindow) << "the confirmed order could not be marked:" << marked.why;
            if (mail)
                mail->releaseQuit();
        });
}

void UploadWindow::MailTimer_Action()
{
    if ((m_mailThread && m_mailThread->isRunning()) || m_markingConfirmed)
        return;
    if (Prefs::value(PrefKeys::SMTPConfigured)) {
        // As the lab's mail server answered: taken (its 250), refused or
        // never reached, or gone out without an answer. One not taken stays
        // with the order, to be mailed again.
        if (m_mailAccepted || (m_mailThread && m_mailThread->mySuccess()))
            GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kGrowlEmailSuccess());
        else
            GlobalMethods::SendNotification(
                GlobalMethods::kGrowlError(),
                (m_mailThread && m_mailThread->mayHaveArrived() ? kMailUnanswered() : kReassurance()) + u' '
                    + kMailKept());
    }
    if (UploadQueue::SessionCompleted(autoQuitChecked(), allWindows().size() - 1, everyOrderSentBut(myWorkingFolder())))
        GlobalMethods::SendNotification(GlobalMethods::kGrowlSessionCompleted(),
                                        ProgramInfo::name() + kGrowlAutoQuitMessage());
    m_mailTimer->stop();
}

void UploadWindow::CompletionTimer_Action()
{
    if (!m_mailTimer->isActive())
        close();
}

// ---- display ---------------------------------------------------------------------------

void UploadWindow::Canvas1_Paint(QPainter &painter)
{
    const OrderLines &lines = myOrderSummary();
    if (lines.isEmpty() || !lines.constFirst())
        return;
    QImage picture;
    if (!picture.loadFromData(lines.constFirst()->myThumbnail, "JPEG"))
        return;
    painter.drawImage(UploadQueue::PreviewOrigin(m_canvas1->size(), picture.size()), picture);
}

void UploadWindow::DisclosureTriangle1_Action()
{
    const bool open = m_disclosureTriangle1->isChecked();
    m_disclosureTriangle1->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    setContentHeight(open ? UploadQueue::kExpandedHeight : UploadQueue::kCollapsedHeight);
    m_triangleLabel->setText(open ? kShowTriangle() : kHideTriangle());
    // The details take the focus only while they show.
    if (!open && m_thisFileOrderField->hasFocus())
        m_disclosureTriangle1->setFocus(Qt::OtherFocusReason);
    m_thisFileOrderField->setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
}
