/*
 * Builds the order panel of the main window with fixed positions and keeps its controls in step
 * with the shared order state. What the customer enters goes straight out through signal handlers:
 * the purchase order to AppState, the delivery and destination choices to GlobalMethods and the
 * preferences. CheckForLegalOrder reads the collected order lines back and sets the status line,
 * and the Upload button with it. PrintOrderSummary refills the list from CalculateOrder. Neither
 * of these two watches the lines itself, so a caller has to run them after the order changes.
 */
#include "windows/main/maincontainer_standin.h"

#include "app/core/appstate.h"
#include "app/core/prefkeys.h"
#include "app/orderentrycontrols.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "windows/main/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

MainContainerStandin::MainContainerStandin(QWidget *parent) : QWidget(parent)
{
    QFont font = this->font();
    font.setPointSize(10);
    setFont(font);

    auto *quantityLabel = new QLabel(QStringLiteral("Quantity:"), this);
    quantityLabel->setGeometry(20, 10, 70, 22);
    m_quantity = new QuantityButtonClass(this);
    m_quantity->setGeometry(95, 10, 60, 22);
    m_quantity->setEnabled(false);

    m_accept[0] = new QPushButton(AppState::kOrderForThisImage(), this);
    m_accept[0]->setGeometry(20, 60, 180, 24);
    m_accept[1] = new QPushButton(AppState::kOrderForAllImages(), this);
    m_accept[1]->setGeometry(210, 60, 180, 24);
    m_clear = new AcceptButtonClass(kClear(), this);
    m_clear->setGeometry(400, 60, 100, 24);
    m_special = new QPushButton(kSpecialInstructions(), this);
    m_special->setGeometry(20, 95, 180, 24);
    // The casts give the braced list one element type; with the mixed button classes the loop
    // would not compile.
    for (QWidget *button : {static_cast<QWidget *>(m_accept[0]), static_cast<QWidget *>(m_accept[1]),
                            static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_special)})
        button->setEnabled(false);

    m_summary = new QListWidget(this);
    m_summary->setGeometry(20, 130, 621, 160);
    m_summary->setFocusPolicy(Qt::NoFocus);

    m_status = new QLabel(this);
    m_status->setGeometry(20, 300, 621, 20);
    QFont bold = font;
    bold.setBold(true);
    m_status->setFont(bold);
    showStatus(kNoFilesChosen(), QColor(255, 0, 0));

    m_poCheck = new QCheckBox(kUsePO(), this);
    m_poCheck->setGeometry(420, 10, 110, 22);
    m_poField = new QLineEdit(this);
    m_poField->setGeometry(530, 10, 111, 22);
    m_poField->hide();
    // Filled before textChanged is connected, so this first text is not written back to the state.
    if (AppState *state = AppState::instance())
        m_poField->setText(state->PurchaseOrder);
    // Clearing the field on untick fires textChanged, which empties PurchaseOrder as well: a
    // hidden field leaves no number behind in the order.
    connect(m_poCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_poField->clear();
        m_poField->setVisible(on);
    });
    connect(m_poField, &QLineEdit::textChanged, this, [](const QString &text) {
        if (AppState *state = AppState::instance())
            state->PurchaseOrder = text;
    });

    m_shipMenu = new QComboBox(this);
    m_shipMenu->setGeometry(170, 10, 120, 24);
    m_addressMenu = new QComboBox(this);
    m_addressMenu->setGeometry(295, 10, 120, 24);
    m_shipMenu->addItem(kDelivery());
    m_addressMenu->addItem(kDestination());
    if (AppState *state = AppState::instance()) {
        m_shipMenu->addItems(state->PopupMenuItems(QStringLiteral("Delivery")));
        m_addressMenu->addItems(state->PopupMenuItems(QStringLiteral("Destination")));
    }
    m_addressMenu->hide();
    // Connected only after both menus are filled. Adding the first item to an empty combo box
    // moves its index from -1 to 0, which would otherwise run the handlers, and store a delivery
    // preference, during construction.
    connect(m_shipMenu, &QComboBox::currentIndexChanged, this, &MainContainerStandin::ShipMenu_Change);
    connect(m_addressMenu, &QComboBox::currentIndexChanged, this, &MainContainerStandin::AddressMenu_Change);

    m_autoQuit = new QCheckBox(kAutoQuit(), this);
    m_autoQuit->setGeometry(20, 330, 300, 22);
    m_upload = new QPushButton(kUpload(), this);
    m_upload->setGeometry(521, 330, 120, 26);
    m_upload->setEnabled(false);
    // The Upload button only arms the main window's upload start.
    connect(m_upload, &QPushButton::clicked, this, [this] {
        if (Main *window = Main::existing())
            window->UploadInitiator()->start();
        // Turned off at once so that a second click cannot start the upload again;
        // CheckForLegalOrder turns it back on.
        m_upload->setEnabled(false);
    });
}

// The constructor leaves the quantity field off, so a call with false is what opens it for entry.
void MainContainerStandin::HoldOrderEntry(bool held)
{
    m_quantity->setEnabled(!held);
    // The stand-in enters no services: its Accept buttons stay off.
    if (held) {
        m_accept[0]->setEnabled(false);
        m_accept[1]->setEnabled(false);
    }
}

QLineEdit *MainContainerStandin::QuantityField() { return m_quantity; }
QAbstractButton *MainContainerStandin::AutoQuitButton() { return m_autoQuit; }
QAbstractButton *MainContainerStandin::SpecialInstructionsButton() { return m_special; }
// Index 1 gives the button for all images; every other value, such as 0, 2 or -1, gives the one
// for this image, so the array is never overrun.
QAbstractButton *MainContainerStandin::AcceptButton(int index) { return m_accept[index == 1 ? 1 : 0]; }
QAbstractButton *MainContainerStandin::UploadButton() { return m_upload; }
QAbstractButton *MainContainerStandin::POCheck() { return m_poCheck; }

namespace {
// Reads false while no main window exists.
bool importing()
{
    Main *window = Main::existing();
    return window && window->Importing;
}
} // namespace

void MainContainerStandin::ShipMenu_Change()
{
    const int row = m_shipMenu->currentIndex();
    // Moving the index to 1 runs AddressMenu_Change before this call returns. If it was 1 already,
    // no signal comes, and the clearing below still drops the old address.
    if (m_addressMenu->count() > 1)
        m_addressMenu->setCurrentIndex(1);
    if (!importing())
        GlobalMethods::dropShipAddress.clear();
    // Row 0 is the heading and row 1 the first delivery entry; the destination menu shows from row
    // 2 on.
    m_addressMenu->setVisible(row > 1);
    Prefs::setValue(PrefKeys::DeliveryTerms, m_shipMenu->currentText());
    GlobalMethods::OrderFormShipIndex = QString::number(row);
    CheckForLegalOrder();
}

void MainContainerStandin::AddressMenu_Change()
{
    const int row = m_addressMenu->currentIndex();
    if (row == 1) {
        // During an import the drop-ship address is kept, since the menus may then change without
        // the customer choosing.
        if (!importing())
            GlobalMethods::dropShipAddress.clear();
        GlobalMethods::SaveDropShipAddress = false;
    }
    GlobalMethods::OrderFormAddressIndex = QString::number(row);
}

void MainContainerStandin::showStatus(const QString &text, const QColor &colour)
{
    m_status->setText(text);
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, colour);
    m_status->setPalette(p);
}

// The tests run in order of precedence: a busy window, an empty list, then the lines. The first
// line without an order decides: with three lines and the second one lacking, the loop ends at i =
// 1 and the third is not looked at.
void MainContainerStandin::CheckForLegalOrder()
{
    Main *window = Main::existing();
    if (window && window->busy()) {
        m_upload->setEnabled(false);
        showStatus(kPleaseWaitWhilePreviewsRender(), QColor(255, 0, 0));
        return;
    }
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    if (lines.isEmpty()) {
        showStatus(kNoFilesChosen(), QColor(255, 0, 0));
        return;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (Main::RowHasNoOrder(i)) {
            m_upload->setEnabled(false);
            showStatus(kOrderIncomplete(), QColor(255, 0, 0));
            return;
        }
    }
    m_upload->setEnabled(true);
    showStatus(kReadyToSend(), QColor(0, 0, 255));
}

void MainContainerStandin::PrintOrderSummary()
{
    m_summary->clear();
    const QList<CalculateOrder::SummaryLine> lines = CalculateOrder::SummaryLines();
    for (const CalculateOrder::SummaryLine &line : lines)
        m_summary->addItem(line.text().trimmed());
    // With no summary lines the list stays empty rather than showing a total alone.
    if (!lines.isEmpty())
        m_summary->addItem(kTotal() + QLatin1Char('\t') + CalculateOrder::Total().format());
}
