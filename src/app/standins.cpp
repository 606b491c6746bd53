#include "app/standins.h"

#include "app/core/appstate.h"
#include "app/core/apphooks.h"
#include "app/core/programinfo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace Standins {

MainStandin::MainStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ProgramInfo::name());
    resize(800, 600);
}

AboutStandin::AboutStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppState::kAboutLumbrel() + ProgramInfo::name());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ProgramInfo::longVersion(), this));
}

HelpviewerStandin::HelpviewerStandin(const QString &url)
    : m_view(new QTextBrowser(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ProgramInfo::name() + QLatin1Char(' ') + AppState::kHelp());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    m_view->setSource(QUrl(url));
    resize(700, 600);
}

PriceWindowStandin::PriceWindowStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppState::kPrices());
    auto *layout = new QVBoxLayout(this);
    auto *text = new QPlainTextEdit(AppHooks::priceListXml(), this);
    text->setReadOnly(true);
    layout->addWidget(text);
    resize(600, 500);
}

} // namespace Standins
