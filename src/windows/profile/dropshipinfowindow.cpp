/*
 * Edits the ship-to address of the order in a modal dialog that deletes itself when closed.
 * Opening fills the fields from the shared address text in GlobalMethods; OK writes them back once
 * no enabled field is empty, Clear empties the text and Cancel leaves it alone. All three end in
 * close(), whose event runs the closing step once: if no address is held by then, the panel's
 * destination menu is set to row 1. The keep check box stands apart and writes its shared flag at
 * each toggle, without waiting for OK.
 */
#include "windows/profile/dropshipinfowindow.h"

#include "order/orderstate.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainwindow.h"
#include "windows/profile/dropshipaddress.h"
#include "windows/profile/errorprovider.h"
#include "app/form.h"
#include "app/formfont.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>


// show() does not block, so the caller carries on while the dialog is open. The returned pointer
// is valid only until the window closes, because the dialog then deletes itself.
DropShipInfoWindow *DropShipInfoWindow::ShowNew()
{
    auto *window = new DropShipInfoWindow(Main::existing());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ShowDropShipWindow() { DropShipInfoWindow::ShowNew(); }

DropShipInfoWindow::DropShipInfoWindow(QWidget *parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    _CreateControls0();
    Form::fit(this);
    // The open steps need the controls, so they come after the creation step.
    FlushAddressCheckBox_Open();
    Event_Open();
}

// ---- form -------------------------------------------------------------------------

void DropShipInfoWindow::Layout()
{
    setObjectName(QStringLiteral("DropShipInfoWindow"));
    setWindowTitle(QStringLiteral("Ship-to Information for This Order"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    // With a parent, only that window and its ancestors are blocked. Without one there is nothing
    // to attach to, so the whole application is blocked.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
}

void DropShipInfoWindow::_CreateControls0()
{
    const QFont captionFont = FormFont::system(10);
    // The index picks the slot in m_fields, so the fields can be created in any order; the tab
    // order is set separately below.
    auto field = [&](int index, int left, int top, int width) {
        auto *f = new TextFieldMember("DropShipField", index, this);
        f->setGeometry(left, top, width, 22);
        m_fields[index] = f;
    };
    auto caption = [&](int index, const char *text, int left, int top, int width) {
        auto *label = new LabelMember("FieldLabel", index, this);
        label->setText(QLatin1String(text));
        label->setGeometry(left, top, width, 20);
        label->setFont(captionFont);
        m_captions[index] = label;
    };
    auto button = [&](const char *name, const char *caption, int left) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 295, 80, 20);
        // Dialog buttons are auto-default unless told otherwise, and one with the focus would take
        // Enter over from OK.
        b->setAutoDefault(false);
        return b;
    };

    field(6, 243, 229, 113);
    field(4, 20, 229, 154);
    caption(4, "City", 20, 207, 100);
    field(3, 20, 173, 339);
    caption(3, "Address", 20, 151, 100);
    caption(2, "Company", 20, 98, 193);
    field(2, 20, 121, 339);
    field(1, 164, 68, 195);
    field(0, 20, 67, 112);
    caption(1, "Last Name", 164, 43, 100);
    caption(0, "First Name", 20, 43, 100);

    m_intro = new QLabel(QStringLiteral("Enter shipping details, if different from your own."), this);
    m_intro->setObjectName(QStringLiteral("StaticText8"));
    m_intro->setGeometry(20, 20, 339, 20);
    m_intro->setFont(captionFont);

    caption(6, "ZIP", 243, 207, 100);

    m_ok = button("PushButton1", "OK", 253);
    m_ok->setDefault(true);

    m_keep = new QCheckBox(QStringLiteral("Save address for all orders this session."), this);
    m_keep->setObjectName(QStringLiteral("FlushAddressCheckBox"));
    m_keep->setGeometry(20, 263, 339, 20);
    m_keep->setFont(captionFont);

    m_errors = new ErrorProvider(this);
    m_errors->setObjectName(QStringLiteral("ErrorProvider1"));

    field(5, 189, 229, 40);
    caption(5, "State", 189, 207, 40);

    m_cancel = button("PushButton4", "Cancel", 40);
    m_clear = button("PushButton2", "Clear", 149);

    // Tab order: the fields by index, the check box, OK, Cancel, Clear.
    QList<QWidget *> order(std::begin(m_fields), std::end(m_fields));
    order << m_keep << m_ok << m_cancel << m_clear;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_ok, &QPushButton::clicked, this, &DropShipInfoWindow::PushButton1_Action);
    connect(m_keep, &QCheckBox::toggled, this, &DropShipInfoWindow::FlushAddressCheckBox_Action);
    connect(m_cancel, &QPushButton::clicked, this, &DropShipInfoWindow::PushButton4_Action);
    connect(m_clear, &QPushButton::clicked, this, &DropShipInfoWindow::PushButton2_Action);
}

// ---- behaviour ----------------------------------------------------------------------

void DropShipInfoWindow::Event_Open()
{
    // Starting at -1 turns the count into the highest index: the seven fields created above give
    // 6. Any further line edit placed directly on the dialog would be counted too and send the
    // loops past the fields.
    arrayBound = -1;
    for (QObject *child : children())
        arrayBound += qobject_cast<QLineEdit *>(child) != nullptr;
    // arrayBound has to be set before this return, since OK loops over it even when there was no
    // address to show.
    if (GlobalMethods::dropShipAddress.isEmpty())
        return;
    const QStringList values = DropShipAddress::Values(GlobalMethods::dropShipAddress, int(arrayBound + 1));
    for (qint64 i = 0; i <= arrayBound; ++i)
        DropShipField(int(i))->setText(values.value(i));
    DropShipField(0)->setFocus();
}

void DropShipInfoWindow::PushButton1_Action()
{
    // Every empty field is marked at once; nothing changes until all are
    // filled.
    bool refused = false;
    for (qint64 i = 0; i <= arrayBound; ++i) {
        QLineEdit *field = DropShipField(int(i));
        // A disabled field may stay empty without holding up OK.
        if (field->text().isEmpty() && field->isEnabled()) {
            ErrorProvider1()->ShowError(field, InfoMissing(), true, true);
            refused = true;
        }
    }
    if (refused)
        return;
    // The two lists are filled in step because Build pairs them by position.
    QStringList captions, values;
    for (qint64 i = 0; i <= arrayBound; ++i) {
        captions << FieldLabel(int(i))->text();
        values << DropShipField(int(i))->text();
    }
    // Stored before close(), as the closing step reads the address and leaves the menu alone when
    // there is one.
    GlobalMethods::dropShipAddress = DropShipAddress::Build(captions, values);
    close();
}

void DropShipInfoWindow::FlushAddressCheckBox_Action()
{
    GlobalMethods::SaveDropShipAddress = FlushAddressCheckBox()->isChecked();
}

void DropShipInfoWindow::FlushAddressCheckBox_Open()
{
    // If the flag is on, this fires toggled and stores the same value again.
    FlushAddressCheckBox()->setChecked(GlobalMethods::SaveDropShipAddress);
}

// An address stored earlier survives Cancel; if there was none, the closing step still selects row
// 1.
void DropShipInfoWindow::PushButton4_Action() { close(); }

void DropShipInfoWindow::PushButton2_Action()
{
    // Clearing first is what makes the closing step select row 1.
    GlobalMethods::dropShipAddress.clear();
    close();
}

// QDialog::reject() would hide the dialog without a close event, skipping the closing step. Going
// through close() works because closeEvent does not call the base version, which would call
// reject() again.
void DropShipInfoWindow::reject() { close(); }

void DropShipInfoWindow::keyPressEvent(QKeyEvent *event)
{
    // No button of the dialog is its cancel button: Escape closes nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The base class would answer Escape with reject() and so close the window; accepting the
        // event also keeps it from reaching the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DropShipInfoWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        // Set before the closing step runs, so a second close event, even one arriving during that
        // step, does not repeat it.
        m_closed = true;
        Event_Close();
    }
    event->accept();
}

void DropShipInfoWindow::Event_Close()
{
    if (!GlobalMethods::dropShipAddress.isEmpty())
        return;
    // No address: delivery without another party's address. The panel's
    // own handling of row 1 follows (the keep flag off, the edit link gone).
    Main *main = Main::existing();
    // The main window, its panel or the menu may be absent, so each is checked before the next is
    // asked for.
    MainContainerKind *panel = main ? main->MainContainer1() : nullptr;
    QComboBox *destination = panel ? panel->AddressMenu() : nullptr;
    // Rows count from 0, so row 1 is the second entry and needs a count of at least 2. If it is
    // already current, Qt emits no index change.
    if (destination && destination->count() > 1)
        destination->setCurrentIndex(1);
}
