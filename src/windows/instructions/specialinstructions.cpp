/*
 * Shows one image's services and instructions next to those that hold for all images, and lets the
 * customer edit the texts and delete services. Fields, lists and buttons come in pairs: index 0
 * belongs to the image shown, index 1 to the whole order. UpdateIndex points the window at an
 * order line, which shownLine looks up again at each use, and the lists and fields are then filled
 * from the shared order data. Typing is stored at once, while a deletion removes a row and
 * commitChanges rebuilds the stored order texts from the rows left. Since those texts can change
 * elsewhere, m_listed keeps what the lists were filled from, and a deletion goes ahead only while
 * it still matches.
 */
#include "windows/instructions/specialinstructions.h"

#include "app/onscreen.h"
#include "app/form.h"
#include "app/formfont.h"
#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/globalmethods.h"
#include "app/labels.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "windows/instructions/instructionshooks.h"
#include "windows/instructions/orderrecords.h"
#include "windows/instructions/spellcheck.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/chooserrules.h"
#include "windows/orderentry/orderentryhooks.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTimer>

namespace {

// The window deletes itself on closing; a QPointer turns null by itself when that happens, so no
// dangling pointer is left here.
QPointer<SpecialInstructions> g_window;

// Whether the order record is for a greeting card: its category (the
// record's second line) is one of cards.
bool CardRecord(const QString &record)
{
    // Sections count from 0, so 1 to 1 is the second line alone. A record of a single line gives
    // an empty category and is no card.
    const QString category = record.section(u'\n', 1, 1);
    return !category.isEmpty() && ChooserRules::Category::of(category).cards;
}

const QColor kNoticeColour(255, 0, 0);

using Form::place;

// Can be null, so every use in this code tests the pointer before reading or writing the order
// texts.
AppState *state() { return AppState::instance(); }

QString globalOrder()
{
    // Without an application state the order for all images reads as empty, the same as an order
    // with no such service.
    const AppState *s = state();
    return s ? s->GlobalOrder : QString();
}

QString globalInstructions()
{
    const AppState *s = state();
    return s ? s->GlobalInstructions : QString();
}

// Focus that moves to a menu or to another window stays with the field in
// its own window: it is no leaving of the field.
bool leavesTheWindow(Qt::FocusReason reason)
{
    // Opening the Edit menu therefore leaves fieldHasFocus set, which EnableMenuItems needs in
    // order to offer Cut, Copy and Paste for the field.
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

// Adds text at the end of a field, as an edit of the field (stored), without
// moving the customer's cursor.
void appendToField(QPlainTextEdit *field, const QString &text)
{
    // This cursor is made on the document and is separate from the field's own. Its insertion
    // raises textChanged, and by that way the added text reaches
    // SpecialInstructionsField_TextChange and is stored.
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

// Draws the service lists' rows: 95 pixels high, the background and
// selection by the style, the text by the window, a thin line under each row.
class RecordDelegate : public QStyledItemDelegate {
public:
    // The list is the parent and so the owner of the delegate; setItemDelegate itself takes no
    // ownership.
    RecordDelegate(SpecialInstructions *window, InstructionsControls::OrderList *list)
        : QStyledItemDelegate(list), m_window(window), m_list(list)
    {
    }

    // 95 pixels, or as many as the record's lines need.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // One more than the line ends. With a font height of 18 and a descent of 4, three lines
        // need 3 * 18 + 4 + 2 = 60 and the row stays at 95, while six lines need 114 and the row
        // grows to that.
        const int lines = int(index.data(Qt::DisplayRole).toString().count(u'\n')) + 1;
        const QFontMetrics metrics(m_list->font());
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(),
                     std::max(95, lines * metrics.height() + metrics.descent() + 2));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style gets a copy of the option with its text removed, so it draws background and
        // selection but no text of its own beneath the lines that the window paints.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        // The painter is shared by all rows of the list; clip, font and pen set for this row must
        // not carry over to the next one.
        painter->save();
        painter->setClipRect(cell.rect);
        painter->setFont(cell.font);
        const bool selected = cell.state & QStyle::State_Selected;
        // The colour is taken from the Normal group whether or not the window is active, and
        // switches with the selection so that the text stands out from the highlight.
        painter->setPen(cell.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
        m_window->OrderList_CellTextPaint(m_list, painter, cell.rect, index.row(), index.column());
        painter->setPen(cell.palette.color(QPalette::Mid));
        painter->drawLine(cell.rect.bottomLeft(), cell.rect.bottomRight());
        painter->restore();
    }

private:
    SpecialInstructions *m_window;
    InstructionsControls::OrderList *m_list;
};

} // namespace

// ---- paired controls ---------------------------------------------------------------

namespace InstructionsControls {

// The index is 0 for the image shown and 1 for all images; the window's handlers tell the two
// fields apart by it alone.
SpecialInstructionsField::SpecialInstructionsField(qint64 index, SpecialInstructions *window, QWidget *parent)
    : QPlainTextEdit(parent), m_index(index), m_window(window)
{
}

void SpecialInstructionsField::focusInEvent(QFocusEvent *event)
{
    // The base class goes first, so the field has done its own focus work before the window
    // reacts.
    QPlainTextEdit::focusInEvent(event);
    if (!leavesTheWindow(event->reason()))
        m_window->SpecialInstructionsField_GotFocus(this);
}

void SpecialInstructionsField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!leavesTheWindow(event->reason()))
        m_window->SpecialInstructionsField_LostFocus(this);
}

void SpecialInstructionsField::keyPressEvent(QKeyEvent *event)
{
    // The window is asked before the field sees the key. A key it takes is accepted, so it neither
    // edits the text nor travels up to the window's keyPressEvent, where Return would press OK.
    if (m_window->SpecialInstructionsField_KeyDown(this, event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SpecialInstructionsField::dragEnterEvent(QDragEnterEvent *event)
{
    // A read-only field, with no image or nothing ordered, refuses the drag on entry, and so does
    // a drag that carries no text.
    if (!isReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SpecialInstructionsField::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isReadOnly() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SpecialInstructionsField::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The base class is not called, so the text is not inserted at the pointer; the window adds it
    // at the end of the field.
    m_window->SpecialInstructionsField_DropObject(this, event->mimeData()->text());
    event->acceptProposedAction();
}

DeleteButton::DeleteButton(qint64 index, SpecialInstructions *window, QWidget *parent)
    : LinuxAwareButton(parent), m_index(index)
{
    // The window is the context object, so the connection ends with it and the captured pointer is
    // not used after that.
    connect(this, &QAbstractButton::clicked, window, [this, window] { window->DeleteButton_Action(this); });
}

OrderList::OrderList(qint64 index, SpecialInstructions *window, QWidget *parent)
    : QListWidget(parent), m_index(index), m_window(window)
{
}

int OrderList::selectedRow() const
{
    // Reads the selection and not the current row, because a list can keep a current row after
    // clearSelection. The answer is -1 when nothing is selected.
    const QList<QListWidgetItem *> items = selectedItems();
    return items.isEmpty() ? -1 : row(items.first());
}

void OrderList::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A true answer would swallow the press before the list could select a row. The window's
    // handler turns off the other list's button first, and the list's own button is set after the
    // press.
    if (m_window->OrderList_MouseDown(this, at.x(), at.y()))
        return;
    QListWidget::mousePressEvent(event);
    // A press on the row already selected changes no selection; its Delete
    // button follows the selection all the same.
    m_window->OrderList_Change(this);
}

} // namespace InstructionsControls

// ---- instance ------------------------------------------------------------------

SpecialInstructions *SpecialInstructions::instance()
{
    // Makes the window on first use, as a child of the main window; existing() only looks and may
    // return null.
    if (!g_window)
        g_window = new SpecialInstructions(Main::instance());
    return g_window;
}

SpecialInstructions *SpecialInstructions::existing() { return g_window; }

void SpecialInstructions::ShowFor(qint64 row)
{
    SpecialInstructions *window = instance();
    // The window is pointed at the row before it comes to the front, so it does not appear with
    // the previous image. A row outside the order leaves its content as it was.
    window->UpdateIndex(row);
    GlobalMethods::BringToFront(window);
}

void SpecialInstructions::RegisterHooks()
{
    // This hook makes the window if there is none, but does not bring it forward as ShowFor does.
    // The two hooks below act only on a window that already exists, so a change of the order opens
    // nothing.
    MainHooks::updateSpecialInstructions = [](qint64 row) { instance()->UpdateIndex(row); };
    MainHooks::closeSpecialInstructions = [] {
        if (SpecialInstructions *window = existing())
            window->close();
    };
    MainHooks::orderTextsChanged = [] {
        if (SpecialInstructions *window = existing())
            window->ShowOrderAfresh();
    };
    OrderEntryHooks::showSpecialInstructions = ShowFor;
}

SpecialInstructions::SpecialInstructions(QWidget *parent) : QMainWindow(parent)
{
    // Closing destroys the window. Nothing is lost by that, as the texts live in the order data
    // and are stored while they are typed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The order matters: CreateControls places its controls on the central widget, and showNoImage
    // fills the label, lists and fields that CreateControls makes.
    Layout();
    CreateControls();
    AddMenuHandlers();
    showNoImage();
    SpecialInstructionsField_Open(m_field[0]);
    SpecialInstructionsField_Open(m_field[1]);

    // Rows that leave the main window's list may take the shown image with
    // them; the window looks once the main window has finished.
    if (Main *main = qobject_cast<Main *>(parent)) {
        QAbstractItemModel *rows = main->FileList()->model();
        // Several removals in one go lead to a single look: the first signal sets m_followPending
        // and starts the timer, and further ones return at once until followOrderLines has run.
        // Both connections share the flag, since it belongs to the window.
        auto follow = [this] {
            if (m_followPending)
                return;
            m_followPending = true;
            // With the window as context, the call is dropped if the window is destroyed before
            // the timer fires.
            QTimer::singleShot(0, this, [this] { followOrderLines(); });
        };
        connect(rows, &QAbstractItemModel::rowsRemoved, this, follow);
        connect(rows, &QAbstractItemModel::modelReset, this, follow);
    }
}

// ---- form ----------------------------------------------------------------------

void SpecialInstructions::Layout()
{
    setObjectName(QStringLiteral("SpecialInstructions"));
    // A document window with close, minimize and maximize boxes; not
    // resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kTitle());
    specialMenu::instance()->buildFor(this);

    Form::makeMainWindowForm(this, QSize(kWidth, kHeight));
}

void SpecialInstructions::CreateControls()
{
    QWidget *c = centralWidget();
    auto makeLabel = [c](const char *name, int left, int top, int width, int height, const QString &text,
                         const QFont &font, Qt::Alignment alignment) {
        auto *label = new QLabel(text, c);
        place(label, name, left, top, width, height);
        label->setFont(font);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        // The text colour is fixed to black, as in the fields, and does not follow the desktop's
        // palette.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        return label;
    };

    // The heading names the image shown. It wraps within the window, never
    // running past its right edge, and holds the heading of every image of
    // the order (holdHeadings), so the window's size does not follow the
    // image it shows.
    m_fileLabel = new WrapAnywhereLabel(kTitle(), c);
    place(m_fileLabel, "FileLabel", kHeadingLeft, 6, kWidth - kHeadingLeft - kHeadingRight, 24); // as the captions below
    m_fileLabel->setFont(FormFont::system(14, true));
    m_fileLabel->setAlignment(Qt::AlignLeft);
    m_fileLabel->setWordWrap(true);
    m_fileLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = m_fileLabel->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_fileLabel->setPalette(black);
    m_staticText2 = makeLabel("StaticText2", 25, 270, 460, 20, kThisImageInstructions(), FormFont::system(12),
                              Qt::AlignHCenter);
    m_staticText3 = makeLabel("StaticText3", 25, 405, 460, 20, kGlobalInstructions(), FormFont::system(12),
                              Qt::AlignHCenter);

    // Left, top, width and height of the field for the image shown, then of the field for all
    // images; the loop below uses the position in this table as the field's index.
    const struct {
        int left, top, width, height;
    } fields[2] = {{20, 293, 465, 100}, {25, 437, 460, 99}};
    for (qint64 i = 0; i < 2; ++i) {
        auto *field = new SpecialInstructionsFieldClass(i, this, c);
        place(field, "SpecialInstructionsField", fields[i].left, fields[i].top, fields[i].width, fields[i].height);
        field->setFont(FormFont::system(12));
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field->setTabChangesFocus(true);
        QPalette p = field->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        field->setPalette(p);
        SpellCheck::attach(field);
        // textChanged is raised by typing and by the window's own setPlainText alike; the handler
        // tells them apart by m_showing.
        connect(field, &QPlainTextEdit::textChanged, this,
                [this, field] { SpecialInstructionsField_TextChange(field); });
        m_field[i] = field;
    }

    m_staticText1 = makeLabel("StaticText1", 20, 30, 215, 20, kThisImage(), FormFont::system(), Qt::AlignHCenter);
    m_staticText8 = makeLabel("StaticText8", 265, 30, 220, 20, kAllImages(), FormFont::system(), Qt::AlignHCenter);

    for (qint64 i = 0; i < 2; ++i) {
        auto *button = new DeleteButtonClass(i, this, c);
        button->setText(kDelete());
        place(button, "DeleteButton", i == 0 ? 20 : 265, 238, 80, 20);
        button->setFont(FormFont::system());
        button->setAutoDefault(false);
        // Both buttons start disabled and are enabled by OrderList_Change once their list has a
        // selected row.
        button->setEnabled(false);
        m_deleteButton[i] = button;
    }

    m_pushButton1 = new LinuxAwareButton(QStringLiteral("OK"), c);
    place(m_pushButton1, "PushButton1", 212, 560, 80, 20);
    m_pushButton1->setFont(FormFont::system());
    m_pushButton1->setAutoDefault(false);
    m_pushButton1->setDefault(true);
    connect(m_pushButton1, &QAbstractButton::clicked, this, &SpecialInstructions::PushButton1_Action);

    for (qint64 i = 0; i < 2; ++i) {
        auto *list = new OrderListClass(i, this, c);
        place(list, "OrderList", i == 0 ? 20 : 265, 52, 220, 174);
        list->setFont(FormFont::system(12));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setDragDropMode(QAbstractItemView::NoDragDrop);
        list->setItemDelegate(new RecordDelegate(this, list));
        // Covers selection changes made with the keyboard or by code; presses of the mouse also
        // reach OrderList_Change through mousePressEvent.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { OrderList_Change(list); });
        m_orderList[i] = list;
    }
    Form::fit(this);
}

void SpecialInstructions::AddMenuHandlers()
{
    MenuHandlers::AddMenuHandler(this, QStringLiteral("EditSelectAll"), [this] { return _EditSelectAll_Action(); });
}

// ---- controls ---------------------------------------------------------------------

SpecialInstructions::SpecialInstructionsFieldClass *SpecialInstructions::SpecialInstructionsField(qint64 index) const
{
    // Any index but 0 and 1 gives null, so callers that pass a remembered index can test the
    // result instead of the range.
    return index == 0 || index == 1 ? m_field[index] : nullptr;
}

SpecialInstructions::DeleteButtonClass *SpecialInstructions::DeleteButton(qint64 index) const
{
    return index == 0 || index == 1 ? m_deleteButton[index] : nullptr;
}

SpecialInstructions::OrderListClass *SpecialInstructions::OrderList(qint64 index) const
{
    return index == 0 || index == 1 ? m_orderList[index] : nullptr;
}

// ---- the image shown -----------------------------------------------------------------

std::shared_ptr<OrderSummary> SpecialInstructions::shownLine() const
{
    // Two things can end a line: it is destroyed and the lock gives null, or something else keeps
    // it alive although it has left the order. The second test catches the latter, so that no edit
    // goes to a line no longer in the order.
    std::shared_ptr<OrderSummary> line = m_line.lock();
    if (line && GlobalMethods::CollectedOrderData.indexOf(line.get()) < 0)
        return nullptr;
    return line;
}

qint64 SpecialInstructions::fileIndex() const
{
    const std::shared_ptr<OrderSummary> line = m_line.lock();
    // Looked up anew each time because positions shift: a line at 4 is found at 3 after a row
    // above it is removed. The result is -1 when the line is gone.
    return line ? GlobalMethods::CollectedOrderData.indexOf(line.get()) : -1;
}

void SpecialInstructions::UpdateIndex(qint64 index)
{
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    // An index outside the order is ignored, and the window goes on showing the line it had.
    if (index < 0 || index >= lines.size())
        return;
    // Must be set before the calls below, since ListOrder and WriteInstructions find their line
    // through shownLine.
    m_line = lines[index];
    showName(lines[index]->MyUploadFolderName);
    ListOrder();
    WriteInstructions();
    // The instructions for all images may have been changed elsewhere (an
    // import, the question about added images).
    showFieldText(1, globalInstructions());
}

void SpecialInstructions::ShowOrderAfresh()
{
    // The line stays the same and the heading is left alone; only the lists and both fields are
    // read again from the order data.
    ListOrder();
    WriteInstructions();
    showFieldText(1, globalInstructions());
}

void SpecialInstructions::followOrderLines()
{
    // Cleared first, so that a removal from now on starts a new look.
    m_followPending = false;
    // A list rebuilt after renaming may have given the image another name.
    if (const std::shared_ptr<OrderSummary> line = shownLine())
        showName(line->MyUploadFolderName);
    else
        showNoImage();
    showFieldText(1, globalInstructions());
}

void SpecialInstructions::showName(const QString &name)
{
    // An empty name stands for no image; the title bar then shows the general title instead of
    // nothing.
    setWindowTitle(name.isEmpty() ? kTitle() : name);
    m_fileLabel->setText(kTitle() + name);
    holdHeadings();
}

void SpecialInstructions::holdHeadings()
{
    // The bare title is included for the state without an image. Two images thus give three
    // headings, and unless one of them changes, nothing is measured or resized again.
    QStringList headings{kTitle()};
    for (const std::shared_ptr<OrderSummary> &line : GlobalMethods::CollectedOrderData)
        headings << kTitle() + line->MyUploadFolderName;
    if (headings == m_heldHeadings)
        return;
    m_heldHeadings = headings;
    // The window is titled by the image's name: it is as wide as the
    // longest name of the order needs in the title bar, within the screen,
    // and the heading runs across that width.
    int width = OnScreen::TitleBarWidth(this, kTitle());
    for (const std::shared_ptr<OrderSummary> &line : GlobalMethods::CollectedOrderData)
        width = std::max(width, OnScreen::TitleBarWidth(this, line->MyUploadFolderName));
    // The screen limits the width first and the designed width is applied after it, so the latter
    // wins. Names that need 1500 on a screen of 1280 give 1280, but the window does not get
    // narrower than kWidth even on a smaller screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    width = std::max(width, int(kWidth));
    Form::holdTexts(m_fileLabel, headings);
    Form::setDesignedSize(this, QSize(width, kHeight));
    Form::place(m_fileLabel, QRect(kHeadingLeft, 6, width - kHeadingLeft - kHeadingRight, 24));
}

void SpecialInstructions::showNoImage()
{
    // The line is dropped first, so that the calls below find none: both lists go empty, also the
    // one for all images, and the image's field is emptied and made read-only.
    m_line.reset();
    showName(QString());
    ListOrder();
    WriteInstructions();
}

void SpecialInstructions::ListOrder()
{
    for (OrderListClass *list : m_orderList)
        list->clear();
    // Forgotten before refilling, so that without an image no earlier texts count as listed.
    m_listed = {};
    if (const std::shared_ptr<OrderSummary> line = shownLine()) {
        if (!line->OrderForThisFile.isEmpty())
            PopulateListBox(line->OrderForThisFile, 0);
        const QString all = globalOrder();
        if (!all.isEmpty())
            PopulateListBox(all, 1);
        // Remembers the exact texts the rows were made from; listsAreCurrent compares them with
        // the stored ones before a deletion.
        m_listed = {line, line->OrderForThisFile, all};
    }
    // Freshly filled lists have no selected row, so this turns both Delete buttons off.
    for (OrderListClass *list : m_orderList)
        OrderList_Change(list);
}

void SpecialInstructions::PopulateListBox(const QString &orderText, qint64 index)
{
    // One item per row that OrderRecords makes of the text. BuildNewOrderString goes the other
    // way, from the items back to an order text.
    if (OrderListClass *list = OrderList(index))
        list->addItems(OrderRecords::Rows(orderText));
}

QString SpecialInstructions::BuildNewOrderString(qint64 index) const
{
    // The text is built from the items still in the list, so a row taken out is missing from what
    // commitChanges stores. An empty list hands over no rows.
    QStringList rows;
    if (const OrderListClass *list = OrderList(index)) {
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
    }
    return OrderRecords::OrderText(rows);
}

void SpecialInstructions::WriteInstructions()
{
    SpecialInstructionsFieldClass *field = m_field[0];
    const std::shared_ptr<OrderSummary> line = shownLine();
    // A service for all images counts as well: an image with no service of its own can still take
    // instructions while the global order is not empty.
    const bool ordered = line && (!line->OrderForThisFile.isEmpty() || !globalOrder().isEmpty());
    // The notice stands only for an image with nothing ordered; without an image the field is
    // simply empty. The flag is also what keeps the notice from being stored as the image's
    // instructions.
    m_notice = line && !ordered;
    QPalette p = field->palette();
    p.setColor(QPalette::Text, m_notice ? kNoticeColour : QColor(Qt::black));
    field->setPalette(p);
    // Nothing can be entered without an image, nor for an image with
    // nothing ordered.
    field->setReadOnly(!ordered);
    if (!line)
        showFieldText(0, QString());
    else if (m_notice)
        showFieldText(0, kNothingOrdered());
    else
        showFieldText(0, OrderRecords::FieldText(line->Details, line->CustomTypesetting));
}

void SpecialInstructions::showFieldText(qint64 index, const QString &text)
{
    SpecialInstructionsFieldClass *field = SpecialInstructionsField(index);
    // Text that is already there is left alone, because setPlainText would reset the customer's
    // cursor and undo history.
    if (!field || field->toPlainText() == text)
        return;
    // setPlainText raises textChanged before it returns. The flag makes the handler skip it, so
    // that text shown by the window is not written back as if it had been typed.
    m_showing = true;
    field->setPlainText(text);
    m_showing = false;
}

bool SpecialInstructions::listsAreCurrent() const
{
    // Compares the line itself as well as both texts, as two images may have the same services.
    // Without a line in the order the answer is false.
    const std::shared_ptr<OrderSummary> line = shownLine();
    return line && m_listed.line.lock() == line && line->OrderForThisFile == m_listed.own
           && globalOrder() == m_listed.all;
}

void SpecialInstructions::listsWentStale()
{
    // The lists are filled again from the stored texts, so the customer chooses the row anew;
    // nothing has been deleted at this point.
    ShowOrderAfresh();
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kServicesChanged());
}

void SpecialInstructions::commitChanges()
{
    // Writes what the lists hold over the stored texts, so callers must have made sure that the
    // lists are current, or newer services would be lost.
    AppState *s = state();
    const std::shared_ptr<OrderSummary> line = shownLine();
    if (line)
        line->OrderForThisFile = BuildNewOrderString(0);
    if (s)
        s->GlobalOrder = BuildNewOrderString(1);
    // The stored texts have just changed, so the remembered ones are renewed; otherwise the next
    // deletion would find the lists stale.
    m_listed = {};
    if (line)
        m_listed = {line, line->OrderForThisFile, globalOrder()};
    const bool forAll = !globalOrder().isEmpty();

    // An image left with no service at all keeps no instructions, and its
    // row is marked.
    Main *main = Main::existing();
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    // All lines are checked, not just the one shown. If two images had only a service for all
    // images and it is deleted for both, both lose their instructions.
    for (qsizetype r = 0; r < lines.size(); ++r) {
        if (!forAll && lines[r]->OrderForThisFile.isEmpty())
            lines[r]->Details.clear();
    }
    if (main)
        main->FileList()->refreshRows(0, main->FileList()->count() - 1);
    // The instructions for all images go with the last service for all images. Showing the empty
    // text does not pass through the change handler, so the stored text is cleared here.
    if (!forAll && s) {
        s->GlobalInstructions.clear();
        showFieldText(1, QString());
    }
    // The main window is called only now, when the order texts and instructions are stored.
    if (main) {
        main->CallFile(main->ListIndex());
        main->MainContainer1()->CheckForLegalOrder();
        main->MainContainer1()->PrintOrderSummary();
    }
    // The deletion may have taken the image's last service, in which case its field now changes to
    // the notice and becomes read-only.
    WriteInstructions();
}

void SpecialInstructions::FlushSelection(qint64 which)
{
    // The numbers work crosswise: 0 turns off the button of list 1, 1 that of list 0, and 2 both.
    // The selected rows themselves are not touched.
    if (which == 0 || which == 2)
        m_deleteButton[1]->setEnabled(false);
    if (which == 1 || which == 2)
        m_deleteButton[0]->setEnabled(false);
}

// ---- instruction fields ----------------------------------------------------------------

void SpecialInstructions::SpecialInstructionsField_Open(SpecialInstructionsFieldClass *field)
{
    // Fills a field that has just been created. The image's field is written only when a line is
    // shown that has instructions, so in the constructor it stays empty.
    if (field->Index() == 1) {
        showFieldText(1, globalInstructions());
    } else if (field->Index() == 0) {
        const std::shared_ptr<OrderSummary> line = shownLine();
        if (line && !line->Details.isEmpty())
            showFieldText(0, OrderRecords::FieldText(line->Details, line->CustomTypesetting));
    }
}

void SpecialInstructions::SpecialInstructionsField_GotFocus(SpecialInstructionsFieldClass *field)
{
    FlushSelection(2);
    fieldHasFocus = true;
    // Remembered after the focus has gone, because the menu code finds its field by this index.
    ReferringInstructionsIndex = field->Index();
}

void SpecialInstructions::SpecialInstructionsField_LostFocus(SpecialInstructionsFieldClass *field)
{
    fieldHasFocus = false;
    // The customer's text ends with one line end; the notice is not theirs.
    if (field->isReadOnly())
        return;
    // "Crop left" becomes "Crop left" plus a line end. Empty text and text that already ends so
    // are left as they are, so leaving the field repeatedly adds nothing more.
    const QString text = field->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        appendToField(field, QStringLiteral("\n"));
}

void SpecialInstructions::SpecialInstructionsField_TextChange(SpecialInstructionsFieldClass *field)
{
    // Set while showFieldText puts text into a field; only edits get past this point.
    if (m_showing)
        return;
    if (field->Index() == 1) {
        if (AppState *s = state())
            s->GlobalInstructions = field->toPlainText();
    } else if (field->Index() == 0) {
        const std::shared_ptr<OrderSummary> line = shownLine();
        // The field shows Details through FieldText, so an edit goes back through DetailsFromField
        // with the same typesetting. The line is looked up first, and an edit for a line that has
        // left the order is not stored.
        if (line && !m_notice)
            line->Details = OrderRecords::DetailsFromField(field->toPlainText(), line->CustomTypesetting);
    }
}

bool SpecialInstructions::SpecialInstructionsField_KeyDown(SpecialInstructionsFieldClass *field, const QString &)
{
    // While the notice stands in the image's field, each key that arrives there is taken. The
    // field for all images is never held back here.
    return field->Index() == 0 && m_notice;
}

void SpecialInstructions::SpecialInstructionsField_DropObject(SpecialInstructionsFieldClass *field,
                                                              const QString &dropped)
{
    if (field->isReadOnly())
        return;
    // A space parts the dropped text from what is there: "Left" and a dropped "Right" give "Left
    // Right". As an edit of the field it is stored like typing.
    appendToField(field, u' ' + dropped);
}

// ---- services ------------------------------------------------------------------------

void SpecialInstructions::OrderList_Change(OrderListClass *list)
{
    // Runs for each list on its own index, so a selection in one list does not enable the other's
    // button.
    if (DeleteButtonClass *button = DeleteButton(list->Index()))
        button->setEnabled(list->selectedRow() >= 0);
}

bool SpecialInstructions::OrderList_MouseDown(OrderListClass *list, int, int)
{
    // Only the other list's button goes off here; false then lets the press go on to the list,
    // which selects the row.
    FlushSelection(list->Index());
    return false;
}

bool SpecialInstructions::OrderList_CellTextPaint(OrderListClass *list, QPainter *painter, const QRect &cell,
                                                  int row, int)
{
    const QListWidgetItem *item = list->item(row);
    if (!item)
        return false;
    // The first baseline lies one font height below the top and the last one as many heights down
    // as there are lines. That is why RecordDelegate::sizeHint adds the descent below them.
    const int height = painter->fontMetrics().height();
    int baseline = cell.top() + height;
    const QStringList lines = item->text().split(u'\n');
    for (const QString &text : lines) {
        painter->drawText(cell.left(), baseline, text);
        baseline += height;
    }
    return true;
}

void SpecialInstructions::DeleteButton_Action(DeleteButtonClass *button)
{
    const qint64 k = button->Index();
    OrderListClass *list = OrderList(k);
    const std::shared_ptr<OrderSummary> line = shownLine();
    const int row = list ? list->selectedRow() : -1;
    // The image may have left the order since the row was chosen, so both are checked at the
    // click.
    if (!line || row < 0) {
        button->setEnabled(false);
        return;
    }
    // Lists filled from texts that have changed since would write old
    // services back over new ones.
    if (!listsAreCurrent()) {
        listsWentStale();
        return;
    }
    // The text is copied now, because the item is destroyed when its row is taken out, and the
    // record is still needed after that.
    const QString rowText = list->item(row)->text();
    const QString record = OrderRecords::Record(rowText);
    bool deleted = true;
    // A card among the image's own services: which of its cards it is.
    qsizetype cardIndex = -1;
    if (k == 0 && CardRecord(record)) {
        // Counts the cards above the row, so the first card is 0. With rows card, print, card and
        // the third row chosen, the count goes from 0 to 1: the second card. It must be done
        // before the row is taken out.
        cardIndex = 0;
        for (int r = 0; r < row; ++r)
            cardIndex += CardRecord(OrderRecords::Record(list->item(r)->text())) ? 1 : 0;
    }
    if (k == 0) {
        // The -1 takes one image's share of the service out of the totals; a line that is not
        // charged has none to take out.
        if (line->charged())
            CalculateOrder::ParseOrderString(record, -1);
        LabModule::CheckSpecialServices(rowText);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete list->takeItem(row);
    } else {
        // This asks the customer first, and the order may change while the question is up; hence
        // the three outcomes told apart below.
        const Deletion outcome = deleteForAllImages(line, rowText);
        if (outcome == Deletion::Stale) {
            listsWentStale();
            return;
        }
        // Nothing deleted (a Cancel), and the texts changed meanwhile: they
        // are shown, and nothing is written.
        if (outcome == Deletion::Kept && !listsAreCurrent()) {
            ShowOrderAfresh();
            button->setEnabled(false);
            return;
        }
        // With Kept and current lists the method goes on, and commitChanges writes the same rows
        // back. The typesetting check below reads the lists, which already lack a deleted row,
        // since the stored texts follow only in commitChanges.
        deleted = outcome == Deletion::Deleted;
    }
    // The custom greeting goes with the last of the image's services that
    // carries its typesetting.
    if (deleted && OrderRecords::HasTypesetting(record)
        && !OrderRecords::HasTypesetting(BuildNewOrderString(0) + BuildNewOrderString(1)))
        line->CustomTypesetting.clear();
    // The next deletion starts from a row chosen anew.
    list->clearSelection();
    button->setEnabled(false);
    commitChanges();
    // A withdrawn card takes everything it brought.
    if (cardIndex >= 0) {
        // Called after commitChanges, so the line's order text no longer holds the card, while
        // cardIndex still tells which one it was. The field is written again in case the
        // withdrawal changed the instructions.
        OrderEntryHooks::cardWithdrawn(line, cardIndex);
        WriteInstructions();
    }
}

SpecialInstructions::Deletion SpecialInstructions::deleteForAllImages(const std::shared_ptr<OrderSummary> &line,
                                                                       const QString &rowText)
{
    OrderListClass *list = m_orderList[1];
    const int row = list->selectedRow();
    // The answer comes back through the members cancelled and OrderedGlobally. The first is reset
    // before asking, so that an earlier Cancel is not taken for this one.
    cancelled = false;
    InstructionsHooks::askGlobalOrderDeletion(this);
    if (cancelled) {
        cancelled = false;
        return Deletion::Kept;
    }
    // The window may have been pointed elsewhere while the question was up
    // (a listing that ended selects its last row), or the texts changed.
    if (shownLine() != line || list->selectedRow() != row || list->item(row)->text() != rowText)
        return Deletion::Kept;
    // The same row can still be selected while the order texts behind the lists have changed;
    // nothing has been altered yet, so the caller can simply list them again.
    if (!listsAreCurrent())
        return Deletion::Stale;

    const QString record = OrderRecords::Record(rowText);
    const OrderLineList &lines = GlobalMethods::CollectedOrderData;
    if (OrderedGlobally) {
        // The service leaves the order for all images, so the totals drop by the share of each
        // charged line: with three of them the record is counted with -3.
        CalculateOrder::ParseOrderString(record, -chargedLines(lines.lines()));
    } else {
        // Every other image keeps the service as its own, and its share of
        // the totals with it; only this image's share leaves them.
        const QString instructions = globalInstructions();
        // With three images and a deletion for the shown one, the two others get the record added
        // to their own services, and the totals fall by one share at most.
        for (const auto &other : lines) {
            if (other == line)
                continue;
            other->OrderForThisFile += record;
            // The instructions for all images move along with the service, because commitChanges
            // clears the global ones when no service for all images is left.
            other->Details = OrderRecords::WithInstructions(other->Details, instructions);
        }
        if (line->charged())
            CalculateOrder::ParseOrderString(record, -1);
    }
    // Taken out only after the checks and the totals; commitChanges then stores the global order
    // without it.
    delete list->takeItem(row);
    return Deletion::Deleted;
}

// OK has nothing to save, as each edit and deletion is stored when it is made.
void SpecialInstructions::PushButton1_Action() { close(); }

// ---- menus --------------------------------------------------------------------------

void SpecialInstructions::EnableMenuItems()
{
    const specialMenu *bar = specialMenu::instance();
    // The window saves and prints nothing.
    for (const char *name : {"FileSave", "FilePrint", "FilePageSetup"}) {
        if (QAction *item = bar->item(QLatin1String(name)))
            item->setEnabled(false);
    }
    QAction *cut = bar->item(QStringLiteral("EditCut"));
    QAction *copy = bar->item(QStringLiteral("EditCopy"));
    QAction *paste = bar->item(QStringLiteral("EditPaste"));
    QAction *clear = bar->item(QStringLiteral("EditClear"));
    QAction *selectAll = bar->item(QStringLiteral("EditSelectAll"));
    const SpecialInstructionsFieldClass *field = SpecialInstructionsField(ReferringInstructionsIndex);
    // Without a focused field there is nothing for the Edit items to act on. An open menu does not
    // count as losing the focus, so they stay usable for the field the customer was in.
    if (!fieldHasFocus || !field) {
        for (QAction *item : {cut, copy, paste, clear, selectAll})
            item->setEnabled(false);
        return;
    }
    const bool selection = field->textCursor().hasSelection();
    // A read-only field, such as one showing the notice, still allows Copy and Select All; Cut,
    // Paste and Clear would change its text and stay off.
    const bool writable = !field->isReadOnly();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    paste->setEnabled(writable && clipboard && clipboard->hasText());
    selectAll->setEnabled(!field->document()->isEmpty());
    copy->setEnabled(selection);
    clear->setEnabled(selection && writable);
    cut->setEnabled(selection && writable);
}

bool SpecialInstructions::_EditSelectAll_Action()
{
    // Acts on the field that last had the focus; an index that fits neither field does nothing.
    if (SpecialInstructionsFieldClass *field = SpecialInstructionsField(ReferringInstructionsIndex))
        field->selectAll();
    return false;
}

// ---- window events ----------------------------------------------------------------------

void SpecialInstructions::Event_Open()
{
    // At the right edge of the main screen, centred up and down.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The point is the middle of the right edge: an area of 1920 by 1080 at the origin gives 1920,
    // 540, and the alignment says which part of the window goes there.
    OnScreen::Place(this, QPoint(area.x() + area.width(), area.y() + area.height() / 2), Qt::AlignRight | Qt::AlignVCenter);
}

void SpecialInstructions::showEvent(QShowEvent *event)
{
    // Only the first showing places the window; if it is hidden and shown again, it stays where
    // the customer moved it.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
    QMainWindow::showEvent(event);
}

void SpecialInstructions::closeEvent(QCloseEvent *event)
{
    // The base class decides whether the close is accepted. Qt deletes the window only later, so
    // the pointer is cleared by hand below; until then instance() would otherwise return the
    // window that is going away.
    QMainWindow::closeEvent(event);
    // Closed is gone: the next request makes a new window.
    if (event->isAccepted() && g_window == this)
        g_window = nullptr;
}

void SpecialInstructions::keyPressEvent(QKeyEvent *event)
{
    // OK is the default button: Return where no control takes it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the button, so Return and the keypad's Enter take the same path as a click
        // on OK.
        m_pushButton1->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
