/*
 * Two small top-level windows that let the customer edit the payment choice and the ship-to
 * address, held in the preferences and in GlobalMethods. Each constructor fills its controls from
 * that shared state, and OK stores the edits before it closes the window. The payment window then
 * has the current panel check the order again, while the ship-to window touches the panel only
 * from its close event, which reads the address as stored by then.
 */
#include "windows/orderentry/orderentry_standin.h"

#include "app/core/appstate.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/popupcontainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace OrderEntryStandins {

namespace {

// Hidden windows are skipped because one closed with WA_DeleteOnClose can stay in the top-level
// list until the event loop deletes it.
template <typename Window>
QList<Window *> open()
{
    QList<Window *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<Window *>(window); w && w->isVisible())
            found << w;
    }
    return found;
}

// The new window has no parent and its pointer is not kept, so Window must set WA_DeleteOnClose or
// it would outlive its closing.
template <typename Window>
void showOne()
{
    const QList<Window *> windows = open<Window>();
    if (!windows.isEmpty())
        GlobalMethods::BringToFront(windows.first());
    else
        (new Window)->show();
}

// Only Cancel is wired here; the caller connects accepted and adds the box to its layout.
QDialogButtonBox *okCancel(QWidget *window)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
    return buttons;
}

} // namespace

// ---- payment -------------------------------------------------------------------------

PaymentStandin::PaymentStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    auto *layout = new QVBoxLayout(this);
    m_cod = new QCheckBox(kCOD(), this);
    m_cod->setChecked(Prefs::value(PrefKeys::COD));
    m_remember = new QCheckBox(kRemember(), this);
    m_remember->setChecked(Prefs::value(PrefKeys::SavePayInfoToProfile));
    // Connected after setChecked, so filling the box writes nothing. Each later toggle is stored
    // at once, which leaves only the COD box for OK_Action to write.
    connect(m_remember, &QCheckBox::toggled, this,
            [](bool on) { Prefs::setValue(PrefKeys::SavePayInfoToProfile, on); });
    layout->addWidget(m_cod);
    layout->addWidget(m_remember);
    QDialogButtonBox *buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PaymentStandin::OK_Action);
    layout->addWidget(buttons);
}

void PaymentStandin::OK_Action()
{
    // Stored before the panel is called, because the notice is worked out from the preferences.
    Prefs::setValue(PrefKeys::COD, m_cod->isChecked());
    if (MainContainer *panel = MainContainer::Current()) {
        panel->CheckForLegalOrder();
        panel->UpdatePayCaption();
    }
    close();
}

void showPaymentWindow() { showOne<PaymentStandin>(); }

// ---- ship-to address ---------------------------------------------------------------

DropShipStandin::DropShipStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(360, 240);
    auto *layout = new QVBoxLayout(this);
    m_address = new QPlainTextEdit(this);
    m_address->setPlainText(GlobalMethods::dropShipAddress);
    m_save = new QCheckBox(kSaveAddress(), this);
    m_save->setChecked(GlobalMethods::SaveDropShipAddress);
    layout->addWidget(m_address);
    layout->addWidget(m_save);
    QDialogButtonBox *buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DropShipStandin::OK_Action);
    layout->addWidget(buttons);
}

void DropShipStandin::OK_Action()
{
    QString address;
    // Lines without a caption get one: "12 Main St" becomes "Address:  12 Main St", while "City:
    // Troy" stays as it is. Blank lines are dropped, so a blank text gives an empty address, the
    // case closeEvent looks for.
    for (QString line : m_address->toPlainText().split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        address += (line.contains(QStringLiteral(":  ")) ? line : QStringLiteral("Address:  ") + line) + u'\n';
    }
    GlobalMethods::dropShipAddress = address;
    GlobalMethods::SaveDropShipAddress = m_save->isChecked();
    close();
}

void DropShipStandin::closeEvent(QCloseEvent *event)
{
    // Tests the stored address, not the text in the window, so Cancel with an address from earlier
    // leaves the destination alone. The count check skips a popup that has no row 1 yet.
    if (GlobalMethods::dropShipAddress.isEmpty()) {
        if (MainContainer *panel = MainContainer::Current(); panel && panel->AddressMenu()->count() > 1)
            panel->AddressMenu()->setCurrentIndex(1);
    }
    QWidget::closeEvent(event);
}

void showDropShipWindow() { (new DropShipStandin)->show(); }

} // namespace OrderEntryStandins
