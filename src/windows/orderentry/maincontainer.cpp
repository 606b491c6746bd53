/*
 * The order-entry panel of the main window: services, delivery, destination, payment and the start
 * of the upload. The constructor builds the controls, fills them from stored state and only then
 * connects their signals. Accepting or clearing an order edits the texts of the order lines and
 * AppState's GlobalOrder; the list text, the price summary and the verdict are then derived anew
 * from that state. CheckForLegalOrder gathers what the verdict needs, lets OrderEntryModel judge
 * it and sets the status line and the upload button. The order handlers reach the window through
 * holder(), which is null unless that window holds this panel.
 */
#include "windows/orderentry/maincontainer.h"

#include "app/form.h"
#include "app/formfont.h"
#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/paymentchoice.h"
#include "app/core/prefkeys.h"
#include "app/labels.h"
#include "app/orderentrycontrols.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/globalorderadditionchecker.h"
#include "windows/orderentry/orderentryhooks.h"
#include "windows/orderentry/popupcontainer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

namespace {

// The shared list of order lines; a row of the window's file list is an index into it. The list is
// const here, but the lines it points to are edited through it.
const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// Selects a row only when it exists (no index -1 or past the end is ever
// chosen by the program).
void selectRow(QComboBox *popup, int row)
{
    if (row >= 0 && row < popup->count())
        popup->setCurrentIndex(row);
}

} // namespace

// Puts this panel and the question about added images behind MainHooks, so it must run before the
// main window uses either hook.
void MainContainer::RegisterHooks()
{
    MainHooks::newMainContainer = [](QWidget *parent) -> MainContainerKind * { return new MainContainer(parent); };
    MainHooks::askGlobalOrderAddition = GlobalOrderAdditionChecker::Ask;
}

MainContainer::MainContainer(QWidget *parent) : QWidget(parent)
{
    _LinkCC();
    Layout();
    CreateControls();
    Event_Open();
    // The status line and the payment note have the room of their longest
    // text from the start: a new verdict moves nothing beneath them.
    QStringList verdicts;
    for (OrderEntryModel::Verdict verdict :
         {OrderEntryModel::Verdict::Busy, OrderEntryModel::Verdict::NoImages, OrderEntryModel::Verdict::Ready,
          OrderEntryModel::Verdict::NoDelivery, OrderEntryModel::Verdict::NoPayment,
          OrderEntryModel::Verdict::ImageWithoutOrder, OrderEntryModel::Verdict::NoCardCode,
          OrderEntryModel::Verdict::FileUnsendable})
        verdicts << OrderEntryModel::VerdictText(verdict);
    verdicts << Main::UploadSteps();
    Form::holdTexts(m_thumbsUp, verdicts);
    Form::holdTexts(m_savedPayment, {kYouHaveAnAccount(), kPaymentProfileNotice()});
    Form::fit(this);
    // Connected after Event_Open, so that filling in the stored purchase order and upload mode
    // does not write them back, but before the delivery is restored below, which counts on
    // ShipMenu_Change running.
    bindHandlers();

    // The delivery stored last time, once both delivery popups hold their
    // rows; its change records it as a choice of the customer's would.
    const QString stored = Prefs::value(PrefKeys::DeliveryTerms);
    // Row 0 is the popup's caption, so 0 can stand for "not found" and the search begins at 1.
    // Case is ignored, and of several equal rows the last one wins. Without a match the popup
    // stays on its caption.
    int restored = 0;
    for (int i = 1; i < m_shipMenu->count(); ++i) {
        if (m_shipMenu->itemText(i).compare(stored, Qt::CaseInsensitive) == 0)
            restored = i;
    }
    if (restored > 0)
        m_shipMenu->setCurrentIndex(restored);
}

MainContainer::~MainContainer() = default;

// ---- the form ------------------------------------------------------------------------

void MainContainer::_LinkCC()
{
    // Nothing to link: the panel is an ordinary child widget of the main
    // window.
}

void MainContainer::Layout()
{
    setObjectName(QStringLiteral("MainContainer"));
    resize(628, 398);
}

void MainContainer::CreateControls() { _CreateControls0(); }

void MainContainer::_CreateControls0()
{
    // The label and button helpers both go through this one, so a control gets its parent,
    // rectangle and font together. Rectangles are in the coordinates of the 628 by 398 panel set
    // in Layout().
    auto place = [this](QWidget *control, const char *name, int left, int top, int width, int height,
                        int points) {
        control->setParent(this);
        Form::place(control, name, left, top, width, height);
        control->setFont(FormFont::system(points));
    };
    auto label = [&](const QString &text, const char *name, int left, int top, int width, int height,
                     int points) {
        auto *l = new QLabel(text);
        place(l, name, left, top, width, height, points);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        setTextColour(l, Qt::black);
        return l;
    };
    auto button = [&](const QString &caption, const char *name, int left, int top, int width, int height,
                      int points) {
        auto *b = new AcceptButtonClass(caption);
        place(b, name, left, top, width, height, points);
        // Keeps a focused button from taking over as the default button, a role given to the
        // upload button alone.
        b->setAutoDefault(false);
        return b;
    };

    // 1
    m_thumbsUp = label(kNoFilesChosen(), "ThumbsUp", 400, 309, 215, 28, 10);
    m_thumbsUp->setFont(FormFont::system(10, true));
    // The colour showStatus uses for verdicts that do not allow the upload, so the panel starts
    // out as not ready.
    setTextColour(m_thumbsUp, QColor(255, 0, 0));
    // 2
    m_uploadButton = button(kUpload(), "UploadButton", 518, 336, 97, 22, 10);
    m_uploadButton->setDefault(true);
    m_uploadButton->setEnabled(false);
    // 3
    m_staticText2 = label(kEstimateNotice(), "StaticText2", 400, 7, 215, 33, 9);
    // 4, 5
    m_autoQuitButton = new QCheckBox(kAutoQuit());
    place(m_autoQuitButton, "AutoQuitButton", 20, 331, 177, 20, 10);
    m_staticText3 = label(kAutoQuitDescriptor(), "StaticText3", 20, 363, 154, 26, 9);
    // 6 to 9
    m_specialInstructionsButton = new QPushButton(kSpecialInstructions());
    place(m_specialInstructionsButton, "SpecialInstructionsButton", 209, 262, 140, 20, 9);
    m_specialInstructionsButton->setAutoDefault(false);
    m_specialInstructionsButton->setToolTip(kSpecialInstructionsTip());
    m_clearbutton = button(kClear(), "clearbutton", 209, 299, 140, 20, 9);
    m_clearbutton->setToolTip(kClearTip());
    m_acceptButton[0] = button(AppState::kOrderForThisImage(), "AcceptButton", 20, 262, 140, 20, 9);
    m_acceptButton[0]->setToolTip(kThisImageTip());
    m_acceptButton[1] = button(AppState::kOrderForAllImages(), "AcceptButton", 20, 299, 140, 20, 9);
    m_acceptButton[1]->setToolTip(kAllImagesTip());
    // Nothing is chosen or ordered yet. The accept buttons follow setAcceptButtons later, and the
    // clear button is switched on once Commit has run through.
    for (QPushButton *b : {m_specialInstructionsButton, static_cast<QPushButton *>(m_clearbutton),
                           static_cast<QPushButton *>(m_acceptButton[0]), static_cast<QPushButton *>(m_acceptButton[1])})
        b->setEnabled(false);
    // 10, 11
    m_payButton = button(kPayment(), "PayButton", 400, 336, 97, 22, 10);
    m_savedPayment = label(QString(), "SavedPayment", 400, 370, 215, 25, 9);
    m_savedPayment->hide();
    // 12
    m_popUpContainer1 = new PopUpContainer;
    m_popUpContainer1->setParent(this);
    m_popUpContainer1->setObjectName(QStringLiteral("PopUpContainer1"));
    m_popUpContainer1->setGeometry(10, 50, 370, 200);
    // 13, 14
    m_poCheck = new QCheckBox(kPONumber());
    place(m_poCheck, "POCheck", 18, 3, 126, 20, 10);
    m_poField = new QLineEdit;
    // 20 high, not the 14 of the layout: a frame around a 9-point line
    // would cut its descenders.
    place(m_poField, "POfield", 20, 24, 80, 20, 9);
    m_poField->setFocusPolicy(Qt::ClickFocus);
    m_poField->hide();
    // 15, 16
    m_shipMenu = new QComboBox;
    place(m_shipMenu, "ShipMenu", 153, 7, 103, 20, 10);
    // The caption is row 0, and the price list's entries are appended behind it by ShipMenu_Open,
    // so real deliveries start at row 1. The address popup is built the same way, and the handlers
    // of both count on these row numbers.
    m_shipMenu->addItem(kDelivery());
    m_addressMenu = new QComboBox;
    place(m_addressMenu, "AddressMenu", 268, 7, 94, 20, 10);
    m_addressMenu->addItem(kDestination());
    m_addressMenu->hide();
    // 17
    m_addressEdit = new URLClickableTextClass(kEditAddress());
    place(m_addressEdit, "AddressEdit", 138, 31, 220, 16, 10);
    m_addressEdit->setAlignment(Qt::AlignCenter);
    // Reached by Tab, so that the address can be changed without a mouse.
    m_addressEdit->setFocusPolicy(Qt::TabFocus);
    m_addressEdit->setEnabled(false);
    m_addressEdit->hide();
    // 18, 19
    m_queueGroup = new QButtonGroup(this);
    // The loop index is also the button's id in the group, 0 for the queue and 1 for simultaneous
    // uploads; QueueButton_Action receives that id.
    for (int i = 0; i < 2; ++i) {
        m_queueButton[i] = new QRadioButton(i == 0 ? kQueue() : kSimultaneous());
        place(m_queueButton[i], "QueueButton", 215, i == 0 ? 331 : 358, 165, 20, 10);
        m_queueGroup->addButton(m_queueButton[i], i);
    }
    // 20
    m_priceSummary = new SummaryList(3);
    place(m_priceSummary, "PriceSummary", 400, 44, 215, 255, 9);
    m_priceSummary->setDefaultRowHeight(36);
    m_priceSummary->setColumnWidths({110, 45, 60});
    m_priceSummary->setShowGrid(true);
    m_priceSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_priceSummary->cellTextPaint = [this](QPainter &painter, int row, int column, const QRect &cell) {
        return PriceSummary_CellTextPaint(painter, row, column, cell);
    };
    m_priceSummary->setSelectionMode(QAbstractItemView::SingleSelection);

    // Keyboard order as the design's tab indexes; the PO field is reached
    // by the mouse only.
    const QList<QWidget *> chain = {m_uploadButton, m_autoQuitButton, m_specialInstructionsButton,
                                    m_clearbutton, m_acceptButton[0], m_acceptButton[1],
                                    m_payButton, m_popUpContainer1, m_poCheck,
                                    m_shipMenu, m_addressMenu, m_addressEdit, m_queueButton[0],
                                    m_queueButton[1], m_priceSummary};
    // Qt links two widgets only if they are in the same window, so this runs after every control
    // has been made a child of the panel.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void MainContainer::bindHandlers()
{
    connect(m_uploadButton, &QAbstractButton::clicked, this, &MainContainer::UploadButton_Action);
    connect(m_specialInstructionsButton, &QAbstractButton::clicked, this,
            &MainContainer::SpecialInstructionsButton_Action);
    connect(m_clearbutton, &QAbstractButton::clicked, this, &MainContainer::clearbutton_Action);
    for (int i = 0; i < 2; ++i)
        connect(m_acceptButton[i], &QAbstractButton::clicked, this, [this, i] { AcceptButton_Action(i); });
    connect(m_payButton, &QAbstractButton::clicked, this, &MainContainer::PayButton_Action);
    connect(m_poCheck, &QAbstractButton::toggled, this, &MainContainer::POCheck_Action);
    connect(m_poField, &QLineEdit::textChanged, this, &MainContainer::POfield_TextChange);
    connect(m_shipMenu, &QComboBox::currentIndexChanged, this, &MainContainer::ShipMenu_Change);
    connect(m_addressMenu, &QComboBox::currentIndexChanged, this, &MainContainer::AddressMenu_Change);
    connect(m_addressEdit, &URLClickableTextClass::mouseDown, this, &MainContainer::AddressEdit_MouseDown);
    // A switch toggles two buttons, one off and one on; only the one switched on is passed on, so
    // the choice is stored once.
    connect(m_queueGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            QueueButton_Action(id);
    });
    connect(m_popUpContainer1, &PopUpContainer::acceptButtonsChanged, this, &MainContainer::setAcceptButtons);
}

void MainContainer::Event_Open()
{
    // The controls open in the order they were made.
    PayButton_Open();
    SavedPayment_Open();
    POCheck_Open();
    POfield_Open();
    ShipMenu_Open();
    AddressMenu_Open();
    for (int i = 0; i < 2; ++i)
        QueueButton_Open(i);
    PriceSummary_Open();
}

void MainContainer::PayButton_Open() { UpdatePayButton(); }

void MainContainer::SavedPayment_Open() { UpdatePayCaption(); }

void MainContainer::POCheck_Open() {}

// The field takes the stored number although it is hidden; ticking the box shows it.
void MainContainer::POfield_Open()
{
    if (AppState *state = AppState::instance())
        m_poField->setText(state->PurchaseOrder);
}

// The price list is dereferenced without a check, here and in AddressMenu_Open, so it must be
// loaded before a panel is constructed.
void MainContainer::ShipMenu_Open()
{
    OrderingPopupClass::growOnOpen(m_shipMenu);
    m_shipMenu->addItems(ChooserRules::RootList(*CalculateOrder::priceList(), QStringLiteral("Delivery")));
}

// The order of the entries matters: AddressMenu_Change treats the first one (row 1) as needing no
// separate address and the second one (row 2) as a request for one.
void MainContainer::AddressMenu_Open()
{
    OrderingPopupClass::growOnOpen(m_addressMenu);
    m_addressMenu->addItems(ChooserRules::RootList(*CalculateOrder::priceList(), QStringLiteral("Destination")));
}

void MainContainer::QueueButton_Open(int index)
{
    // The button that stands for the stored choice is the one checked.
    if (Prefs::value(PrefKeys::AllowSimultaneous) == (index == 1))
        m_queueButton[index]->setChecked(true);
}

void MainContainer::prepareUploadWindow() {}

AcceptButtonClass *MainContainer::UploadButton() { return m_uploadButton; }
QCheckBox *MainContainer::AutoQuitButton() { return m_autoQuitButton; }
QAbstractButton *MainContainer::SpecialInstructionsButton() { return m_specialInstructionsButton; }
// Any index but 0 and 1 gives null, so callers with a computed index must check the result.
AcceptButtonClass *MainContainer::AcceptButton(int index)
{
    return index == 0 || index == 1 ? m_acceptButton[index] : nullptr;
}
QCheckBox *MainContainer::POCheck() { return m_poCheck; }
QLineEdit *MainContainer::POfield() { return m_poField; }
QLineEdit *MainContainer::QuantityField() { return m_popUpContainer1->QuantityField(); }
QRadioButton *MainContainer::QueueButton(int index) const
{
    return index == 0 || index == 1 ? m_queueButton[index] : nullptr;
}

// Null when there is no main window or when it holds another panel, as can be the case while this
// one is being constructed. Callers have to allow for that.
Main *MainContainer::holder() const
{
    Main *window = Main::existing();
    return window && window->MainContainer1() == this ? window : nullptr;
}

// ---- order entry ------------------------------------------------------------------

void MainContainer::setAcceptButtons(bool complete)
{
    m_acceptButton[0]->SetMyState(complete && !m_held);
    m_acceptButton[1]->SetMyState(complete && !m_held);
}

// m_held is set first because setAcceptButtons reads it. Ending the hold does not simply enable
// the buttons: the popup container judges its choice again, so an incomplete one leaves them off.
void MainContainer::HoldOrderEntry(bool held)
{
    m_held = held;
    QuantityField()->setEnabled(!held);
    if (held)
        setAcceptButtons(false);
    else
        m_popUpContainer1->SetAcceptButtons();
}

// Null without a main window, and also when the window's container is of another class.
MainContainer *MainContainer::Current()
{
    const Main *window = Main::existing();
    return window ? dynamic_cast<MainContainer *>(window->MainContainer1()) : nullptr;
}

void MainContainer::MarkRow(qint64 row) const
{
    if (Main *window = holder())
        window->FileList()->refreshRows(int(row), int(row));
}

void MainContainer::AcceptButton_Action(int index) { Commit(index); }

// Turns the current choice into a record and appends it to the order for all images (mode 1) or to
// that of the selected row (any other mode). Returns the stored text including its closing "---"
// line, which keeps appended records apart, or an empty string when nothing was stored.
QString MainContainer::Commit(qint64 mode)
{
    Main *window = holder();
    AppState *state = AppState::instance();
    if (!window || !state)
        return {};
    const qint64 row = window->ListIndex();
    const LabModule::ServiceChoice choice = m_popUpContainer1->CurrentChoice();
    // Tested before the order is entered, so a quantity below the minimum leaves the order, the
    // totals and the typed quantity as they were.
    if (ChooserRules::BelowMinimum(m_popUpContainer1->CurrentCategory(), choice.quantity)) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), PopUpContainer::kInsufficient());
        return {};
    }
    QString error;
    const std::optional<LabModule::EnteredOrder> entered = LabModule::EnterThisOrder(choice, mode, row, &error);
    if (!entered) {
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), error);
        return {};
    }
    // The record is all that follows the verdict, whatever it holds.
    const QString record = entered->record + QStringLiteral("---\n");
    QString stored;
    if (mode == 1) {
        // The verdict counts only for an order for all images. A rejected one is reported and not
        // stored, so the result stays empty, but the steps after this branch still run and reset
        // the entry controls.
        if (entered->verdict) {
            state->GlobalOrder += record;
            stored = record;
        } else {
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                            GlobalMethods::kCouldNotApplyGlobally() + GlobalMethods::kRejectionReason());
        }
        // An order for all images concerns every row, so the whole list is redrawn; the other
        // branch redraws one row.
        window->FileList()->refreshRows(0, window->FileList()->count() - 1);
    } else {
        lines()[row]->OrderForThisFile += record;
        stored = record;
        MarkRow(row);
    }
    window->FileList()->setFocus();
    // Emptying the quantity and switching off both accept buttons keeps a second click from
    // entering the same order again.
    QuantityField()->clear();
    m_acceptButton[0]->SetMyState(false);
    m_acceptButton[1]->SetMyState(false);
    m_clearbutton->SetMyState(true);
    // What applies to an image is its own text followed by the order for all images;
    // clearbutton_Action joins them in the same order.
    window->ListText()->setPlainText(lines()[row]->OrderForThisFile + state->GlobalOrder);
    CheckForLegalOrder();
    MainHooks::updateSpecialInstructions(window->ListIndex());
    PrintOrderSummary();
    return stored;
}

// Withdraws everything ordered for the selected image, including its share of the order for all
// images, which the other images keep. With own orders A, B and C and the common order G, clearing
// the second image leaves A+G, nothing and C+G, and G itself is emptied.
void MainContainer::clearbutton_Action()
{
    Main *window = holder();
    AppState *state = AppState::instance();
    qint64 row = window ? window->ListIndex() : -1;
    if (!state || row < 0 || row >= lines().size())
        return;
    // A card goes whole, whichever way it is withdrawn: the images added for
    // it leave the order with it.
    const std::shared_ptr<OrderSummary> cleared = lines()[row];
    // The hook may remove lines from the list, so the row is looked up again afterwards: if two
    // lines before row 4 go, the line is now at row 2. The shared pointer keeps the line alive
    // meanwhile, and if it has left the list itself there is nothing more to clear.
    OrderEntryHooks::cardsCleared(cleared);
    row = lines().indexOf(cleared.get());
    if (row < 0)
        return;
    OrderSummary &line = *cleared;
    // Parses the texts themselves, the line's own and the common one, so it has to come before
    // either is emptied below.
    if (line.charged())
        CalculateOrder::ParseOrderString(line.OrderForThisFile + state->GlobalOrder, -1);
    window->ListText()->setPlainText(Main::kNothing());
    // Must come before GlobalOrder is cleared, or the other images would lose the services ordered
    // for all. The cleared row is left out, since its share is being withdrawn.
    for (qsizetype i = 0; i < lines().size(); ++i) {
        if (i != row)
            lines()[i]->OrderForThisFile += state->GlobalOrder;
    }
    state->GlobalOrder.clear();
    line.Details.clear();
    line.CustomTypesetting.clear();
    line.OrderForThisFile.clear();
    MarkRow(row);
    CheckForLegalOrder();
    PrintOrderSummary();
    MainHooks::updateSpecialInstructions(row);
    // The texts of the other rows have changed as well, and MarkRow refreshed only the cleared
    // one.
    window->FileList()->viewport()->update();
}

// ---- ready to send -----------------------------------------------------------------

void MainContainer::showStatus(OrderEntryModel::Verdict verdict, const QString &uploadStep)
{
    const QString text = OrderEntryModel::VerdictText(verdict, uploadStep);
    if (m_thumbsUp->text() != text) {
        m_thumbsUp->setText(text);
    }
    // Colour and button ask the same function about the same verdict, so blue text goes with an
    // enabled upload button and red text with a disabled one.
    setTextColour(m_thumbsUp, OrderEntryModel::UploadAllowed(verdict) ? QColor(0, 0, 255) : QColor(255, 0, 0));
    m_uploadButton->setEnabled(OrderEntryModel::UploadAllowed(verdict));
}

// To be called after any change that bears on readiness, once the change is stored, since it reads
// the current state and not arguments. Without a holding window the image inputs keep their
// defaults.
void MainContainer::CheckForLegalOrder()
{
    UpdatePayButton();
    UpdatePayCaption();
    OrderEntryModel::ReadyInputs inputs;
    if (Main *window = holder()) {
        inputs.busy = window->busy();
        inputs.uploadStep = window->UploadUnderWay();
        inputs.images = window->FileList()->count();
        // Each of the two loops ends at the first row that settles its question. With five images
        // of which row 2 has no order, rows 3 and 4 are not asked.
        for (qint64 row = 0; row < inputs.images && inputs.everyImageOrdered; ++row)
            inputs.everyImageOrdered = !Main::RowHasNoOrder(row);
        for (qint64 row = 0; row < inputs.images && !inputs.fileUnsendable; ++row)
            inputs.fileUnsendable = !window->LineReadable(row);
    }
    inputs.deliveryRow = m_shipMenu->currentIndex();
    inputs.paid = PaymentChoice::PaymentSettled();
    inputs.cardCodeMissing = PaymentChoice::CardCodeMissing(Prefs::root());
    // This is the model's function of the same name, which judges the inputs; it is not a
    // recursive call.
    showStatus(OrderEntryModel::CheckForLegalOrder(inputs), inputs.uploadStep);
}

void MainContainer::UploadButton_Action()
{
    Main *window = holder();
    // The button is disabled at once: the keyboard focus it had goes to
    // the image list, where a key pressed next does no harm (left to Qt it
    // would land on the next control, "Quit when uploads are finished.",
    // which a Space would tick).
    if (window && m_uploadButton->hasFocus())
        window->FileList()->setFocus(Qt::OtherFocusReason);
    if (window)
        window->UploadInitiator()->start();
    // Comes after the start, so it overrides whatever state the start left the button in. The next
    // CheckForLegalOrder decides about it again.
    m_uploadButton->setEnabled(false);
}

void MainContainer::SpecialInstructionsButton_Action()
{
    Main *window = holder();
    OrderEntryHooks::showSpecialInstructions(window ? window->ListIndex() : -1);
}

// ---- summary ------------------------------------------------------------------------

void MainContainer::PrintOrderSummary()
{
    const OrderEntryModel::Summary summary = OrderEntryModel::PrintOrderSummary(CalculateOrder::SummaryLines());
    // The table is emptied and built anew each time, so no row or total of an earlier, longer
    // summary can remain. The table owns the items that cell() creates.
    m_priceSummary->clearContents();
    m_priceSummary->setRowCount(0);
    auto cell = [this](int row, int column, const QString &text) {
        m_priceSummary->setItem(row, column, new QTableWidgetItem(text));
    };
    const int rows = int(summary.rows.size());
    // One row per line, then the total row; nothing at all without lines.
    m_priceSummary->setRowCount(rows > 0 ? rows + 1 : 0);
    for (int i = 0; i < rows; ++i) {
        cell(i, 0, summary.rows[i].item);
        cell(i, 1, summary.rows[i].unitPrice);
        cell(i, 2, summary.rows[i].amount);
    }
    if (rows > 0) {
        cell(rows, 0, QString());
        cell(rows, 1, kTotal());
        // The word in the total row is not a number, so this cell leaves the decimal alignment and
        // the offset of -14 that PriceSummary_Open gives its column. With three lines the total
        // row is row 3.
        m_priceSummary->setCellAlignment(rows, 1, SummaryList::Alignment::Right);
        m_priceSummary->setCellAlignmentOffset(rows, 1, 0);
        cell(rows, 2, summary.total);
    }
    // Only now are all texts in place, the total included, for the rows to be fitted to.
    m_priceSummary->fitToTexts();
    m_priceSummary->viewport()->update();
}

void MainContainer::PriceSummary_Open()
{
    for (int column : {1, 2}) {
        m_priceSummary->setColumnAlignment(column, SummaryList::Alignment::Decimal);
        m_priceSummary->setColumnAlignmentOffset(column, -14);
    }
}

// Draws the item names of column 0 itself and answers true for them; false leaves the price
// columns to the list's own drawing. A cell without an item is drawn as empty text.
bool MainContainer::PriceSummary_CellTextPaint(QPainter &painter, qint64 row, qint64 column, const QRect &cell)
{
    if (column != 0)
        return false;
    const QTableWidgetItem *item = m_priceSummary->item(int(row), 0);
    m_priceSummary->drawLines(painter, cell, item ? item->text() : QString());
    return true;
}

// ---- payment and upload mode ---------------------------------------------------------

void MainContainer::PayButton_Action() { OrderEntryHooks::showPaymentWindow(); }

void MainContainer::UpdatePayButton()
{
    m_payButton->setEnabled(OrderEntryModel::PayButtonEnabled(OrderEntryModel::CurrentPayment()));
}

// The text is set even when the caption is not to be shown; visibility is decided separately, so
// an outdated text cannot appear when it is shown again.
void MainContainer::UpdatePayCaption()
{
    const OrderEntryModel::PayCaption caption = OrderEntryModel::PayCaptionFor(OrderEntryModel::CurrentPayment());
    if (m_savedPayment->text() != caption.text) {
        m_savedPayment->setText(caption.text);
    }
    m_savedPayment->setVisible(caption.shown);
}

// The counterpart of QueueButton_Open: id 0 stores false, id 1 stores true.
void MainContainer::QueueButton_Action(int index) { Prefs::setValue(PrefKeys::AllowSimultaneous, index != 0); }

// ---- purchase order, delivery and destination -------------------------------------------

void MainContainer::POCheck_Action(bool checked)
{
    if (checked) {
        m_poField->show();
        m_poField->setFocus();
    } else {
        // Clearing does more than tidy the field: its textChanged signal runs POfield_TextChange,
        // which empties AppState's PurchaseOrder too. Hiding alone would leave the number in the
        // order.
        m_poField->clear();
        m_poField->hide();
    }
}

void MainContainer::POfield_TextChange()
{
    if (AppState *state = AppState::instance())
        state->PurchaseOrder = m_poField->text();
}

namespace {
// While an import runs, the popup handlers must not clear the drop-ship address, because their
// changes then come from the saved order and not from the customer.
bool importing()
{
    const Main *window = Main::existing();
    return window && window->Importing;
}
} // namespace

void MainContainer::ShipMenu_Change()
{
    const int row = m_shipMenu->currentIndex();
    // A new delivery puts the destination back to its first entry. If that changes the row,
    // AddressMenu_Change runs to its end before the next line; if the popup holds only its
    // caption, nothing happens.
    selectRow(m_addressMenu, 1);
    if (!importing())
        GlobalMethods::dropShipAddress.clear();
    // The destination is offered from the second delivery on: row 2 shows the popup, while row 1
    // and the caption hide it.
    m_addressMenu->setVisible(row > 1);
    // The caption in row 0 is stored like a delivery, but the constructor's search skips row 0, so
    // it is not restored as a choice at the next start.
    if (row >= 0) {
        Prefs::setValue(PrefKeys::DeliveryTerms, m_shipMenu->currentText());
        GlobalMethods::OrderFormShipIndex = QString::number(row);
    }
    m_popUpContainer1->SetAcceptButtons();
    CheckForLegalOrder();
}

void MainContainer::AddressMenu_Change()
{
    const int row = m_addressMenu->currentIndex();
    if (row == 2) {
        // Every choice of row 2 asks for the address, also the one an import
        // makes (the dialog then shows the address the saved order holds).
        OrderEntryHooks::showDropShipWindow();
    } else if (row == 1) {
        // During an import only the address is spared; the flag for saving it is dropped in either
        // case.
        if (!importing())
            GlobalMethods::dropShipAddress.clear();
        GlobalMethods::SaveDropShipAddress = false;
    }
    // The dialog may have put the row back to 1 already.
    const int now = m_addressMenu->currentIndex();
    // Uses the row read again, not the one from the start. If the customer picks row 2 and the
    // dialog sets row 1, a nested call has already handled row 1; going by the old row would show
    // the edit link again and record "2" as the destination.
    m_addressEdit->setEnabled(now == 2);
    m_addressEdit->setVisible(now == 2);
    if (now >= 0)
        GlobalMethods::OrderFormAddressIndex = QString::number(now);
}

void MainContainer::AddressEdit_MouseDown() { OrderEntryHooks::showDropShipWindow(); }
