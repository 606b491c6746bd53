#include "app/standins.h"

#include "app/core/appstate.h"
#include "app/core/apphooks.h"
#include "app/core/programinfo.h"

#include <QDialogButtonBox>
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

PrefsWindowStandin::PrefsWindowStandin()
{
    setWindowTitle(AppState::kPreferences());
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(AppState::kOK(), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace Standins
