/*
 * Shows the price page without making the window wait for it. The constructor builds the controls
 * and Event_Open starts load on a worker thread, which returns its findings as one Loaded value.
 * The watcher then runs pageLoaded on the GUI thread, and that either fills the view or passes to
 * openingFailed. An empty error string is the only sign of success between the two threads. The
 * widgets and m_page are touched on the GUI thread alone, so they need no lock.
 */
#include "windows/aux/pricewindow.h"

#include "app/formfont.h"
#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/labels.h"
#include "app/menubars.h"
#include "order/calculateorder.h"
#include "windows/aux/auxform.h"
#include "windows/aux/auxhooks.h"
#include "windows/aux/pageview.h"
#include "windows/aux/pricepage.h"
#include "windows/aux/safelinks.h"

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcPriceWindow, "lumbrel.aux.pricewindow")

namespace {
constexpr QSize kContent(995, 595);
} // namespace

PriceWindow::PriceWindow()
{
    // Closing deletes the object, so a PriceWindow must be created with new and not used after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

void PriceWindow::Layout()
{
    setObjectName(QStringLiteral("PriceWindow"));
    setWindowTitle(kTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void PriceWindow::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));
    const AuxForm::Locks bottomLeft = AuxForm::LockLeft | AuxForm::LockBottom;

    m_view = new PageView(this);
    m_view->setObjectName(QStringLiteral("HTMLViewer1"));
    SafeLinks::attach(m_view);
    form->place(m_view, QRect(20, 14, 955, 522), AuxForm::LockAll);

    m_close = new QPushButton(kClose(), this);
    m_close->setObjectName(QStringLiteral("PushButton1"));
    AuxForm::setDefaultButton(this, m_close);
    form->place(m_close, QRect(20, 548, 80, 20), bottomLeft);

    m_openInBrowser = new QPushButton(kOpenInBrowser(), this);
    m_openInBrowser->setObjectName(QStringLiteral("PushButton2"));
    form->place(m_openInBrowser, QRect(129, 548, 143, 20), bottomLeft);

    m_note = new QLabel(QStringLiteral("Select \"Open in Browser\" if you wish to print."), this);
    m_note->setObjectName(QStringLiteral("StaticText1"));
    m_note->setFont(FormFont::system(9));
    form->place(m_note, QRect(20, 568, 250, 20), bottomLeft);

    setTabOrder(m_view, m_close);
    setTabOrder(m_close, m_openInBrowser);
    // Done after the menu bar is set and the controls are placed, because the layout's total size
    // counts the menu bar too.
    resize(form->totalSizeHint());
    connect(m_close, &QPushButton::clicked, this, &PriceWindow::PushButton1_Action);
    connect(m_openInBrowser, &QPushButton::clicked, this, &PriceWindow::PushButton2_Action);
}

void PriceWindow::Event_Open()
{
    setWindowTitle(QStringLiteral("Services Available through ") + AppState::GetMyPlatformName());
    m_openInBrowser->setEnabled(false);
    // Connected before setFuture, otherwise a load that ends very quickly could finish unnoticed
    // and the page would never appear.
    connect(&m_loading, &QFutureWatcher<Loaded>::finished, this, &PriceWindow::pageLoaded);
    // The price list is fetched here, on the GUI thread, and the worker gets its own copy. Since
    // load is static it uses no member, so the window may be closed while it runs; the result is
    // then dropped.
    m_loading.setFuture(QtConcurrent::run(&PriceWindow::load, CalculateOrder::xmlstring()));
}

// On a worker: the folders, the page file, and what the page shows.
PriceWindow::Loaded PriceWindow::load(const QString &priceListXml)
{
    Loaded loaded;
    // Checked first, because obtaining the page may have to write its file.
    if (!GlobalMethods::CheckPrefsFolders(&loaded.error))
        return loaded;
    const QString page = PricePage::pageFile();
    const PricePage::Outcome outcome = PricePage::Obtain(page, priceListXml);
    if (!outcome.ok) {
        loaded.error = QStringLiteral("no price page: ") + outcome.error;
        return loaded;
    }
    // The page and the images it may name (a page kept from before).
    loaded.content = PageView::read(QUrl::fromLocalFile(page));
    // A read error is passed on here. The page path is filled in even then, but pageLoaded returns
    // on an error before using it.
    loaded.error = loaded.content.error;
    loaded.page = page;
    return loaded;
}

void PriceWindow::pageLoaded()
{
    const Loaded loaded = m_loading.result();
    if (!loaded.error.isEmpty()) {
        qCWarning(lcPriceWindow) << loaded.error;
        openingFailed();
        return;
    }
    m_view->showContent(loaded.content);
    // Set only after a successful load, so HTMLlist() stays empty after a failure.
    m_page = loaded.page;
    m_openInBrowser->setEnabled(true);
}

void PriceWindow::openingFailed()
{
    // Told once the window's opener has shown it; then it closes.
    m_failed = true;
    // Queued with this as context: the call waits for the event loop, and Qt drops it if the
    // window is deleted first. failed() is already true in the meantime.
    QMetaObject::invokeMethod(
        this,
        [this] {
            AuxHooks::showMessage(this, kPriceListProblem());
            close();
        },
        Qt::QueuedConnection);
}

void PriceWindow::PushButton1_Action() { close(); }

void PriceWindow::PushButton2_Action()
{
    // The file is looked for again at each click, as a new price list may have removed it since it
    // was shown. It is opened directly because SafeLinks::open refuses file addresses.
    if (!m_page.isEmpty() && QFileInfo::exists(m_page))
        URLClickableTextClass::openUrl(QUrl::fromLocalFile(m_page));
}
