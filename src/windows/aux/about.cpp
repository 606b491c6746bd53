/*
 * Builds a frameless box of fixed design and wires the labels that act as its links. The
 * constructor sets up the window first, then its controls, which sit at absolute places in a
 * LockedLayout and are locked to the top left, so none of them moves or stretches. Three of the
 * links report a press through mouseDown to a handler here, which opens a mail, closes the box or
 * opens the licence window; the lab link gets no connection here.
 */
#include "windows/aux/about.h"

#include "app/onscreen.h"
#include "app/formfont.h"
#include "app/buttons.h"
#include "app/labels.h"
#include "app/pictures.h"
#include "windows/aux/auxform.h"
#include "windows/aux/libcurllicense.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {
// The control rectangles in CreateControls are measured in this area; the lowest ones end at y 403
// (384 + 19 and 383 + 20), 12 above the bottom edge.
constexpr QSize kContent(461, 415);
} // namespace

About::About()
{
    // Closing also frees the window, so whoever made it with new must not delete it after a close,
    // and a pointer kept to it needs a guard.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

// The macro must expand to a string literal, because QStringLiteral works at compile time; a build
// that does not define it fails here.
QString About::developerAddress() { return QStringLiteral(LUMBREL_DEVELOPER_EMAIL); }

void About::Layout()
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(kTitle());
    // A plain box: no title bar, no border.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(kContent);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        OnScreen::Place(this, screen->availableGeometry().center(), Qt::AlignCenter);
}

void About::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    auto link = [&](URLClickableTextClass *label, const char *name, const QRect &place) {
        label->setObjectName(QLatin1String(name));
        label->setFont(FormFont::system(10, true));
        label->setAlignment(Qt::AlignCenter);
        form->place(label, place, AuxForm::LockTopLeft);
    };

    m_versionBox = new VersionReporter(this);
    m_versionBox->setObjectName(QStringLiteral("VersionBox"));
    m_versionBox->setFont(FormFont::system(9));
    m_versionBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->place(m_versionBox, QRect(373, 384, 78, 19), AuxForm::LockTopLeft);

    m_developerLink = new URLClickableTextClass(kContactDeveloper(), this);
    link(m_developerLink, "DeveloperLink", QRect(20, 355, 120, 20));
    m_labLink = new LabWebSiteLink(kContactLab(), this);
    link(m_labLink, "LabLink", QRect(170, 355, 120, 20));
    m_closeWindow = new URLClickableTextClass(kReturn(), this);
    link(m_closeWindow, "CloseWindow", QRect(313, 355, 120, 20));

    m_address = new AddressLabel(this);
    m_address->setObjectName(QStringLiteral("AddressLabel1"));
    m_address->setFont(FormFont::system(10));
    m_address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_address->setWordWrap(true);
    form->place(m_address, QRect(232, 20, 201, 80), AuxForm::LockTopLeft);

    m_logo = new BackdropCanvas(this);
    m_logo->setObjectName(QStringLiteral("Canvas1"));
    m_logo->setBackdrop(Pictures::CompanyLogo());
    form->place(m_logo, QRect(20, 20, 200, 135), AuxForm::LockTopLeft);

    m_licenceLink = new URLClickableTextClass(QStringLiteral("uses libCurl under license"), this);
    m_licenceLink->setObjectName(QStringLiteral("URLClickableTextClass1"));
    m_licenceLink->setFont(FormFont::system(10));
    form->place(m_licenceLink, QRect(20, 383, 149, 20), AuxForm::LockTopLeft);

    // The four links take the focus from the keyboard as they take a click,
    // in the form's order; the window opens on "Return", which Return or
    // Space presses.
    for (URLClickableTextClass *l : std::initializer_list<URLClickableTextClass *>{m_developerLink, m_labLink, m_closeWindow, m_licenceLink})
        l->setFocusPolicy(Qt::TabFocus);
    // The window is not shown yet, so Qt only remembers this choice and gives the link the
    // keyboard focus once the window becomes active.
    m_closeWindow->setFocus(Qt::OtherFocusReason);

    connect(m_developerLink, &URLClickableTextClass::mouseDown, this, &About::DeveloperLink_MouseDown);
    connect(m_closeWindow, &URLClickableTextClass::mouseDown, this, &About::CloseWindow_MouseDown);
    connect(m_licenceLink, &URLClickableTextClass::mouseDown, this, &About::URLClickableTextClass1_MouseDown);
}

// When mailUrl gives no URL for the address, the press does nothing.
void About::DeveloperLink_MouseDown()
{
    // "mailto:" + the address + "?subject=Inquiry regarding Lumbrel".
    if (const auto mail = LabEmail::mailUrl(developerAddress()))
        URLClickableTextClass::openUrl(*mail);
}

// This runs while the label is still emitting its signal. WA_DeleteOnClose leaves the deletion to
// the event loop, so the label is not destroyed under its own handler.
void About::CloseWindow_MouseDown() { close(); }

// Receives the keys that the focused link leaves unhandled; those other than Escape go on to the
// base class.
void About::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void About::URLClickableTextClass1_MouseDown()
{
    auto *licence = new libcurlLicense;
    licence->show();
}
