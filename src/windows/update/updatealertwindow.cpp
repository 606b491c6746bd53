#include "windows/update/updatealertwindow.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/buttons.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/programinfo.h"
#include "app/labels.h"
#include "app/pictures.h"
#include "labdata/configfetch.h"
#include "labdata/startuphooks.h"
#include "labdata/webrequest.h"
#include "order/labmodule.h"
#include "windows/update/newversiondownload.h"
#include "windows/update/updatehooks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

namespace {

void setTextColor(QWidget *control, const QColor &color)
{
    QPalette p = control->palette();
    p.setColor(QPalette::WindowText, color);
    control->setPalette(p);
}

} // namespace

UpdateAlertWindow::UpdateAlertWindow(ConfigFetch *check) : m_socket(check)
{
    Q_ASSERT(check);
    check->setParent(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    // The controls' open steps, then the window's.
    StaticText1_Open();
    TextArea1_Open();
    Event_Open();
}

UpdateAlertWindow::~UpdateAlertWindow() = default;

void UpdateAlertWindow::RegisterHooks()
{
    StartupHooks::showNewVersionWindow = [](ConfigFetch *check) { (new UpdateAlertWindow(check))->show(); };
}

// ---- form ------------------------------------------------------------------

void UpdateAlertWindow::Layout()
{
    setObjectName(QStringLiteral("UpdateAlertWindow"));
    setWindowTitle(kTitle());
    // A document window with close and minimize boxes only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setHeight(kDesignHeight);
}

void UpdateAlertWindow::CreateControls()
{
    using Form::place;
    auto makeLabel = [&](const QString &text, const char *name, int left, int top, int width, int height) {
        auto *label = new QLabel(text, this);
        place(label, name, left, top, width, height);
        label->setFont(FormFont::system(10));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        setTextColor(label, Qt::black);
        return label;
    };
    auto makeLink = [&](const QString &text, const char *name, int top,
                        bool (UpdateAlertWindow::*handler)(int, int)) {
        auto *link = new URLClickableTextClass(text, this);
        place(link, name, 20, top, 110, 20);
        link->setFont(FormFont::system(10));
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &URLClickableTextClass::mouseDown, this,
                [this, handler](const QPoint &p) { (this->*handler)(p.x(), p.y()); });
        return link;
    };

    // 1
    m_staticText1 = makeLabel(QStringLiteral("Update Alert Blurb"), "StaticText1", 20, 20, 437, 34);
    m_staticText1->setFont(FormFont::system(12));
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 2
    m_downloadProgress = new QProgressBar(this);
    place(m_downloadProgress, "DownloadProgress", 20, 218, 437, 20);
    m_downloadProgress->setRange(0, 100);
    m_downloadProgress->setValue(0);
    m_downloadProgress->setTextVisible(false);
    // 3: a closed triangle that points right, open it points down
    m_disclosureTriangle1 = new QToolButton(this);
    place(m_disclosureTriangle1, "DisclosureTriangle1", 20, 237, 18, 18);
    m_disclosureTriangle1->setCheckable(true);
    m_disclosureTriangle1->setAutoRaise(true);
    m_disclosureTriangle1->setArrowType(Qt::RightArrow);
    m_disclosureTriangle1->setFocusPolicy(Qt::NoFocus);
    connect(m_disclosureTriangle1, &QToolButton::toggled, this, &UpdateAlertWindow::DisclosureTriangle1_Action);
    // 4
    m_textArea1 = new QPlainTextEdit(this);
    place(m_textArea1, "TextArea1", 20, 263, 437, 269);
    m_textArea1->setFont(FormFont::system()); // the desktop's own size
    m_textArea1->setReadOnly(true);
    m_textArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_textArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // 5, 6
    m_downloadNow = makeLink(kDownloadNow(), "DownloadNow", 66, &UpdateAlertWindow::DownloadNow_MouseDown);
    m_gotoWebSite = makeLink(kShowDownloadPage(), "GotoWebSite", 90, &UpdateAlertWindow::GotoWebSite_MouseDown);
    // 7
    m_directDownloadSecureSocket = new NewVersionDownload(this);
    m_directDownloadSecureSocket->setObjectName(QStringLiteral("DirectDownloadSecureSocket"));
    connect(m_directDownloadSecureSocket, &NewVersionDownload::finished, this,
            &UpdateAlertWindow::DirectDownloadSecureSocket_DownloadComplete);
    connect(m_directDownloadSecureSocket, &NewVersionDownload::progress, this,
            &UpdateAlertWindow::DirectDownloadSecureSocket_ReceiveProgress);
    // 8
    m_triangleLabel = makeLabel(kShowReleaseNotes(), "TriangleLabel", 42, 238, 314, 15);
    // 9
    m_skip = makeLink(kSkip(), "Skip", 114, &UpdateAlertWindow::Skip_MouseDown);
    // 10: red, wrapped, hidden until a download starts
    m_progressLabel = makeLabel(kDownloading(), "ProgressLabel", 20, 146, 210, 60);
    m_progressLabel->setWordWrap(true);
    m_progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColor(m_progressLabel, QColor(255, 9, 15));
    m_progressLabel->hide();
    // 13
    m_calvarineLogoCanvas1 = new BackdropCanvas(this);
    const Pictures::Picture *logo = Pictures::CompanyLogo();
    const QSize logoSize = QSize(203, 127).expandedTo(logo ? logo->size() : QSize());
    place(m_calvarineLogoCanvas1, "CalvarineLogoCanvas1", 242, 63, logoSize.width(), logoSize.height());
    m_calvarineLogoCanvas1->setBackdrop(logo);
    Form::fit(this);
}

void UpdateAlertWindow::setHeight(int height)
{
    // A window of fixed size, its form designed this tall now (the release
    // notes shown or hidden): once the form is built, its fit sizes it.
    if (!Form::designedSize(this).isValid())
        setFixedSize(kWidth, height);
    Form::setDesignedSize(this, QSize(kWidth, height));
}

// ---- texts -----------------------------------------------------------------

QString UpdateAlertWindow::Announcement(const QString &version)
{
    return ProgramInfo::name() + QLatin1Char(' ') + KupdateAlert1() + QLatin1Char(' ') + version + KupdateAlert2();
}

QString UpdateAlertWindow::ReleaseNotesText(const QString &notes)
{
    QString text = notes;
    return text.replace(QLatin1Char('\n'), QStringLiteral("\n\n"));
}

QString UpdateAlertWindow::ChooseDownloadFile(const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.contains(QLatin1String("Linux64"), Qt::CaseInsensitive))
            return entry;
    }
    return QString();
}

QString UpdateAlertWindow::PlainFileName(const QString &entry)
{
    if (entry.isEmpty() || entry == QLatin1String(".") || entry == QLatin1String("..")
        || entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\')))
        return QString();
    for (const QChar c : entry) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return entry;
}

QUrl UpdateAlertWindow::DownloadAddress(const QString &productPage, const QString &entry)
{
    // The entry only adds to the page's path, as one segment; with a page
    // address that has no path it would run on into the host's name.
    QUrl address = PageAddress::fromText(productPage).secure;
    if (address.host().isEmpty() || entry.isEmpty())
        return QUrl();
    const QString path = address.path(QUrl::FullyEncoded);
    address.setQuery(QString());
    address.setFragment(QString());
    address.setPath(path + QString::fromLatin1(QUrl::toPercentEncoding(entry)), QUrl::StrictMode);
    return address.isValid() ? address : QUrl();
}

// ---- behaviour -------------------------------------------------------------

void UpdateAlertWindow::StaticText1_Open() { m_staticText1->setText(Announcement(LabModule::NewVersionAvailable())); }

void UpdateAlertWindow::TextArea1_Open() { m_textArea1->setPlainText(ReleaseNotesText(m_socket->pReleaseNotes)); }

void UpdateAlertWindow::Event_Open()
{
    QStringList entries;
    for (qint64 i = 0; i < m_socket->downloadURLCount(); ++i)
        entries << m_socket->downloadURL(i);
    m_fileToDownload = ChooseDownloadFile(entries);
    m_progressLabel->setText(kDownloading() + QLatin1Char(' ') + PlainFileName(m_fileToDownload) + QLatin1Char(' ')
                             + kToDesktop());
    setHeight(kCollapsedHeight);
}

void UpdateAlertWindow::DisclosureTriangle1_Action()
{
    const bool open = m_disclosureTriangle1->isChecked();
    m_disclosureTriangle1->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    setHeight(open ? kExpandedHeight : kCollapsedHeight);
    m_triangleLabel->setText(open ? kHideReleaseNotes() : kShowReleaseNotes());
}

bool UpdateAlertWindow::DownloadNow_MouseDown(int, int)
{
    if (m_directDownloadSecureSocket->isRunning())
        return false; // one download at a time

    const QString name = PlainFileName(m_fileToDownload);
    const QUrl address = DownloadAddress(m_socket->ProductPageURL, m_fileToDownload);
    if (name.isEmpty() || !address.isValid()) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kDirectDownloadProblem(), true, 0);
        return false;
    }

    const QString desktop = UpdateHooks::desktopFolder();
    m_fileToUnZip = QDir(desktop).filePath(name);
    if (!QDir().mkpath(desktop)) {
        reportFailure(kNoDesktop());
        return false;
    }
    const QFileInfo target(m_fileToUnZip);
    if (target.isSymLink() || (target.exists() && !target.isFile())) {
        reportFailure(kNotAFile());
        return false;
    }
    if (target.exists() && !UpdateHooks::askReplaceFile(this, m_fileToUnZip))
        return false;

    m_progressLabel->setText(kDownloading() + QLatin1Char(' ') + name + QLatin1Char(' ') + kToDesktop());
    m_progressLabel->show();
    GetSecurely(address);
    return false;
}

void UpdateAlertWindow::GetSecurely(const QUrl &address)
{
    m_downloadProgress->setRange(0, 100);
    m_downloadProgress->setValue(0);
    m_directDownloadSecureSocket->start(address, m_fileToUnZip);
}

void UpdateAlertWindow::DirectDownloadSecureSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes)
{
    // A size the server did not give comes as -1 (or 0).
    if (totalBytes > 0) {
        m_downloadProgress->setMaximum(100);
        m_downloadProgress->setValue(int(double(bytesReceived) / double(totalBytes) * 100.0));
    } else {
        m_downloadProgress->setMaximum(0); // no size given: an indeterminate bar
    }
}

void UpdateAlertWindow::DirectDownloadSecureSocket_DownloadComplete(bool ok, const QString &reason)
{
    m_downloadProgress->setRange(0, 100);
    m_downloadProgress->setValue(0);
    if (ok)
        m_progressLabel->setText(kDownloaded().arg(QFileInfo(m_fileToUnZip).fileName()));
    else
        reportFailure(reason);
}

void UpdateAlertWindow::reportFailure(const QString &reason)
{
    // The label is small: it names the file, the notification gives the path.
    m_progressLabel->setText(kDownloadFailed().arg(QFileInfo(m_fileToUnZip).fileName(), reason));
    m_progressLabel->show();
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                    kDownloadFailed().arg(QDir::toNativeSeparators(m_fileToUnZip), reason),
                                    true, 0);
}

bool UpdateAlertWindow::GotoWebSite_MouseDown(int, int)
{
    const auto page = LabWebSiteLink::webSiteUrl(m_socket->ProductPageURL);
    if (!page) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        kNotAWebAddress().arg(m_socket->ProductPageURL), true, 0);
        return false;
    }
    URLClickableTextClass::openUrl(*page);
    close();
    return false;
}

bool UpdateAlertWindow::Skip_MouseDown(int, int)
{
    close();
    return false;
}
