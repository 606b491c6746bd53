// Control-state persistence: the plistDict operations that keep the state of
// a colour, a window or a control in ordinary entries of the settings store,
// and the clipboard dump. Built only from the node's structural operations,
// typed getters and setters and appends.
#include "settings/plist.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace {

// List boxes and popups: the control's name, ".", its "controlIndex"
// property (the index in its group of like controls; -1 when unset).
QString controlKey(const QObject *control)
{
    // A property that was never set converts with ok false, so a control named "sizes" gets the
    // key "sizes.-1".
    bool ok = false;
    int index = control->property("controlIndex").toInt(&ok);
    if (!ok)
        index = -1;
    return control->objectName() + QLatin1Char('.') + QString::number(index);
}

QString colourText(const QColor &colour)
{
    // Pads each channel to two upper-case hex digits, so red 255, green 10, blue 0 becomes
    // "FF0A00". Alpha is not stored.
    auto two = [](int channel) {
        return QStringLiteral("%1").arg(channel, 2, 16, QLatin1Char('0')).toUpper();
    };
    return two(colour.red()) + two(colour.green()) + two(colour.blue());
}

// Reads two hex digits starting at the given position. Digits that do not parse, or a position
// past the end, count as 0 and raise no error.
int channel(const QString &text, qsizetype at)
{
    bool ok = false;
    const int value = text.mid(at, 2).toInt(&ok, 16);
    return ok ? value : 0;
}

QString listText(const QAbstractItemView *list)
{
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return QString();
    // Takes column 0 of the current row whichever cell is current, because GetListbox compares the
    // saved default with the first column.
    return current.sibling(current.row(), 0).data(Qt::DisplayRole).toString();
}

int addRow(QAbstractItemModel *model)
{
    // The count before the insertion is the index of the new last row.
    const int row = model->rowCount();
    model->insertRows(row, 1);
    return row;
}

} // namespace

// ---- colour -------------------------------------------------------------------

void plistDict::SetColor(const QString &key, const QColor &colour)
{
    SetString(key, colourText(colour));
}

QColor plistDict::GetColor(const QString &key) { return GetColor(key, QColor(0, 0, 0)); }

QColor plistDict::GetColor(const QString &key, const QColor &defaultColour)
{
    // A missing key is first written with the default, so the code below reads it back like any
    // stored colour.
    if (!Exists(key))
        SetColor(key, defaultColour);
    const QString type = GetType(key);
    // An entry of another type sets the error and gives black, not the caller's default, and the
    // entry is left as it is.
    if (type.compare(QLatin1String("string"), Qt::CaseInsensitive) != 0) {
        SetError(true, QStringLiteral("Type Mismatch: %1 is a %2").arg(key, type));
        return QColor(0, 0, 0);
    }
    const QString text = GetValue(key);
    // Red and green are taken from the front and blue from the last two characters; in "FF0A00"
    // these are positions 0, 2 and 4.
    return QColor(channel(text, 0), channel(text, 2), channel(text, text.size() - 2));
}

void plistDict::AppendColor(const QColor &colour)
{
    if (!CheckArray())
        return;
    AppendString(colourText(colour));
}

// ---- window ---------------------------------------------------------------------

namespace {

// Writes the layout that GetWindow reads: the title beside a "WindowPos" child with four integers.
// An existing "WindowPos" is reused and its values overwritten. The numbers come from geometry(),
// which leaves out the window frame, and setGeometry() takes the same measure, so a saved place is
// restored without shifting by the frame.
void storeWindow(plistDict *node, QWidget *window)
{
    node->SetString(QStringLiteral("windowName"), window->windowTitle());
    if (!node->Exists(QStringLiteral("WindowPos")))
        node->AddChild(QStringLiteral("WindowPos"));
    plistDict *pos = node->child(QStringLiteral("WindowPos"));
    const QRect g = window->geometry();
    pos->SetInteger(QStringLiteral("left"), g.x());
    pos->SetInteger(QStringLiteral("top"), g.y());
    pos->SetInteger(QStringLiteral("width"), g.width());
    pos->SetInteger(QStringLiteral("height"), g.height());
}

} // namespace

void plistDict::SetWindow(const QString &key, QWidget *window)
{
    // Unlike SetListbox, this keeps an existing child and writes into it.
    if (!Exists(key))
        AddChild(key);
    markUnvisited(key);
    storeWindow(child(key), window);
}

void plistDict::GetWindow(const QString &key, QWidget *window)
{
    // With nothing saved yet, the window's present state is stored first, so the reads below hand
    // the same title and place back to it.
    if (!Exists(key))
        SetWindow(key, window);
    plistDict *node = child(key);
    window->setWindowTitle(node->GetString(QStringLiteral("windowName")));
    plistDict *pos = node->child(QStringLiteral("WindowPos"));
    const qint64 left = pos->GetInteger(QStringLiteral("left"));
    const qint64 top = pos->GetInteger(QStringLiteral("top"));
    const qint64 width = pos->GetInteger(QStringLiteral("width"));
    const qint64 height = pos->GetInteger(QStringLiteral("height"));
    window->setGeometry(int(left), int(top), int(width), int(height));
}

void plistDict::AppendWindow(QWidget *window)
{
    if (!CheckArray())
        return;
    // The new element gets the same layout as a keyed window entry, since both are filled by
    // storeWindow.
    plistDict *element = AppendDict();
    storeWindow(element, window);
}

// ---- list box and popup -----------------------------------------------------------

void plistDict::SetListbox(QAbstractItemView *list)
{
    const QString key = controlKey(list);
    // The old entry is removed whole, as its elements are appended below and earlier rows would
    // otherwise stay in front of them.
    if (Exists(key))
        Remove(key);
    AddChild(key);
    plistDict *node = child(key);
    node->SetString(QStringLiteral("default"), listText(list));
    node->AddArray(QStringLiteral("elements"));
    plistDict *elements = node->child(QStringLiteral("elements"));
    const QAbstractItemModel *model = list->model();
    // A list without a model is still saved, with an empty "elements" array.
    const int rows = model ? model->rowCount() : 0;
    const int columns = model ? model->columnCount() : 0;
    for (int r = 0; r < rows; ++r) {
        // Two or more columns store each row as an array of cells; otherwise a row is one plain
        // string. GetListbox picks the form to read by the column count of its own model, so both
        // sides must agree.
        if (columns >= 2) {
            plistDict *row = elements->AppendArray();
            for (int c = 0; c < columns; ++c)
                row->AppendString(model->index(r, c).data(Qt::DisplayRole).toString());
        } else {
            elements->AppendString(model->index(r, 0).data(Qt::DisplayRole).toString());
        }
    }
}

// Adds the saved rows below those the model already holds; nothing is cleared here. A missing
// entry is first created from the list itself, even when the list has no model to fill.
void plistDict::GetListbox(QAbstractItemView *list, bool select)
{
    const QString key = controlKey(list);
    if (!Exists(key))
        SetListbox(list);
    QAbstractItemModel *model = list->model();
    if (!model)
        return;
    plistDict *node = child(key);
    const QString defaultText = node->GetString(QStringLiteral("default"));
    plistDict *elements = node->child(QStringLiteral("elements"));
    const int columns = model->columnCount();
    const qint64 rows = elements->count(); // taken once: reading may add keys
    for (qint64 j = 0; j < rows; ++j) {
        const QString element = QString::number(j);
        if (columns < 2) {
            const QString text = elements->GetString(element);
            const int row = addRow(model);
            model->setData(model->index(row, 0), text);
            // Every match moves the selection, so of several rows with the default text the last
            // one stays current. The comparison ignores case.
            if (select && text.compare(defaultText, Qt::CaseInsensitive) == 0)
                list->setCurrentIndex(model->index(int(j), 0));
            continue;
        }
        const int row = addRow(model);
        model->setData(model->index(row, 0), QString());
        plistDict *cells = elements->index(j);
        if (!cells)
            continue; // a text row in a list of several columns
        const qint64 n = cells->count();
        // Bounded by both counts: four saved cells in a model of three columns fill three, while
        // two saved cells leave the third column untouched.
        for (qint64 i = 0; i < n && i < columns; ++i)
            model->setData(model->index(int(j), int(i)), cells->GetString(QString::number(i)));
        // The count is tested first so that cell "0" is not read from an empty row, where reading
        // could add it.
        if (select && n > 0
            && cells->GetString(QStringLiteral("0")).compare(defaultText, Qt::CaseInsensitive) == 0)
            list->setCurrentIndex(model->index(int(j), 0));
    }
}

void plistDict::AppendListbox(QAbstractItemView *list)
{
    if (!CheckArray())
        return;
    SetListbox(list);
}

void plistDict::SetPopup(QComboBox *popup)
{
    const QString key = controlKey(popup);
    if (Exists(key))
        Remove(key);
    AddChild(key);
    plistDict *node = child(key);
    // In an editable popup this can be typed text that is not among the items; GetPopup then finds
    // no match and leaves the selection alone.
    node->SetString(QStringLiteral("default"), popup->currentText());
    node->AddArray(QStringLiteral("elements"));
    plistDict *elements = node->child(QStringLiteral("elements"));
    for (int i = 0; i < popup->count(); ++i)
        elements->AppendString(popup->itemText(i));
}

void plistDict::GetPopup(QComboBox *popup, bool select)
{
    const QString key = controlKey(popup);
    if (!Exists(key))
        SetPopup(popup);
    plistDict *node = child(key);
    const QString defaultText = node->GetString(QStringLiteral("default"));
    plistDict *elements = node->child(QStringLiteral("elements"));
    // Adding to an empty popup would select its first item: the selection
    // changes only to the item that matches.
    int selected = popup->currentIndex();
    const qint64 items = elements->count(); // taken once: reading may add keys
    for (qint64 j = 0; j < items; ++j) {
        const QString item = elements->GetString(QString::number(j));
        popup->addItem(item);
        if (select && item.compare(defaultText, Qt::CaseInsensitive) == 0)
            selected = int(j);
        // Repeated after each addItem to undo Qt's own selection. For an empty popup with saved
        // items "A" and "B" and default "B", selected stays -1 after "A" and becomes 1 after "B".
        popup->setCurrentIndex(selected);
    }
}

void plistDict::AppendPopup(QComboBox *popup)
{
    if (!CheckArray())
        return;
    SetPopup(popup);
}

// ---- simple controls -------------------------------------------------------------

void plistDict::SetEditField(QLineEdit *field) { SetString(field->objectName(), field->text()); }

void plistDict::GetEditField(QLineEdit *field)
{
    // The present text is passed as the fallback value. The key is the object name alone, without
    // a controlIndex, so fields of the same name in one node share an entry.
    field->setText(GetString(field->objectName(), field->text()));
}

void plistDict::GetCheckbox(QCheckBox *box)
{
    box->setChecked(GetBoolean(box->objectName(), box->isChecked()));
}

// Stored as a plain boolean, so the partly checked state of a three-state box is not kept.
void plistDict::SetCheckbox(QCheckBox *box) { SetBoolean(box->objectName(), box->isChecked()); }

void plistDict::SetStaticText(QLabel *label) { SetString(label->objectName(), label->text()); }

void plistDict::GetStaticText(QLabel *label)
{
    label->setText(GetString(label->objectName(), label->text()));
}

void plistDict::SetRadio(QRadioButton *button)
{
    // Each button is saved under its own name; no entry records which button of a group is chosen.
    SetBoolean(button->objectName(), button->isChecked());
}

void plistDict::GetRadio(QRadioButton *button)
{
    // Qt does not let the checked button of an exclusive group be unchecked directly, so the
    // selection moves when the button saved as true is read, whatever the order of the calls.
    button->setChecked(GetBoolean(button->objectName(), button->isChecked()));
}

// ---- dump ------------------------------------------------------------------------

void plist::Dump() const
{
    // Qt gives no clipboard before a QGuiApplication exists; the dump is then skipped without an
    // error.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(DumpText());
}
