/*
 * Shows one page, given by its URL, in a view that fills the window. The constructor's order
 * matters: the controls step sizes the window to its layout and menu bar, and the opening step
 * reads the menu bar's height back from that size before it places the window and loads the page.
 */
#include "windows/aux/helpviewer.h"

#include "app/onscreen.h"
#include "app/core/appstate.h"
#include "app/menubars.h"
#include "windows/aux/auxform.h"
#include "windows/aux/pageview.h"
#include "windows/aux/safelinks.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {
constexpr QSize kContent(690, 500);
constexpr int kOpenHeight = 550;
} // namespace

Helpviewer::Helpviewer(const QString &url) : myURL(url)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

void Helpviewer::Layout()
{
    setObjectName(QStringLiteral("Helpviewer"));
    setWindowTitle(QStringLiteral("Lumbrel Help"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
}

void Helpviewer::CreateControls()
{
    auto *form = new AuxForm::LockedLayout(this, kContent);
    form->setMenuBar(specialMenu::instance()->buildFor(this));
    m_view = new PageView(this);
    m_view->setObjectName(QStringLiteral("HTMLViewer1"));
    SafeLinks::attach(m_view);
    form->place(m_view, QRect(20, 14, 650, 466), AuxForm::LockAll);
    resize(form->totalSizeHint());
}

void Helpviewer::Event_Open()
{
    // Example: with a menu bar 22 high the window is 522 high here, so 22 is left over and the new
    // height is 550 + 22 = 572. The page view, locked to all edges, grows from 466 to 516.
    const int menuBar = height() - kContent.height();
    resize(kContent.width(), kOpenHeight + menuBar);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        OnScreen::Place(this, QPoint(available.left(), available.top() + 50));
    }
    setWindowTitle(AppState::GetMyPlatformName() + QLatin1Char(' ') + AppState::kHelp());
    m_view->load(QUrl(myURL));
}
