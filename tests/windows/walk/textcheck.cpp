/*
 * Measures whether the text in a shown window's controls fits the room each control gives it, and
 * returns one line of description for each misfit. A Walk visits the window and its visible
 * descendants, tests each for overlap with its siblings, then picks a check by the widget's class.
 * Those checks ask the widget's own style for the rectangle its text is drawn in and compare it
 * with font metrics. Misfits are gathered in a list shared by the checks, in the order of the
 * walk. The window has to be on screen and laid out first, since hidden children are passed over
 * and sizes are read as they stand.
 */
#include "textcheck.h"

#include "app/formfont.h"
#include "app/labels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QTextLayout>
#include <QtMath>
#include <QTreeView>

namespace textcheck {

namespace {

// Turns a caption with mnemonic marks into what is drawn, so that the marks add no width. An
// ampersand is dropped and the character after it is kept unread, which makes a doubled one a
// single sign: "Save && E&xit" becomes "Save & Exit".
QString shownCaption(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // An ampersand at the very end has nothing after it to mark and stays in the text; without
        // the bound the next read would run past the end.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        shown.append(caption.at(i));
    }
    return shown;
}

// The advance of the longest line, as a caption with line breaks needs only the room of its widest
// one. Empty text splits into one empty line and gives 0.
int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The height of the text in lines of that width, broken between words where
// a word fits, else within it.
int wrappedHeight(const QFont &font, QString text, int width)
{
    // QTextLayout breaks lines at the line separator, not at a newline character, so the newlines
    // are exchanged first. The text comes by value because replace() changes it in place.
    QTextLayout layout(text.replace(u'\n', QChar::LineSeparator), font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    qreal height = 0;
    layout.beginLayout();
    // Each line needs its width before its height is read and before the next one is created, for
    // the width decides where the text breaks. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    // Rounded up, so that a height of 30.4 counts as 31 against a cell measured in whole pixels.
    return qCeil(height);
}

QString sizeText(const QSize &size) { return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()); }

// One pass over one window. The faults pile up in the object, so each pass takes a fresh Walk; the
// window is only pointed to and must outlive it.
class Walk {
public:
    Walk(QWidget *window, const QString &name) : m_window(window), m_name(name) {}

    QStringList run()
    {
        // The window itself is not among its own children, so it is checked apart from them.
        check(m_window);
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            // findChildren goes down through all levels and also returns dialogs and popups
            // parented to this window. Those have coordinates and a frame of their own and are
            // left out, as are the widgets on a page that is not showing.
            if (w->isWindow() || w->window() != m_window || !w->isVisible())
                continue;
            check(w);
        }
        return m_faults;
    }

private:
    void fault(const QWidget *w, const QString &what, const QString &text)
    {
        // A widget without an object name is reported by its parent's, so that the line still
        // leads to a place in the form.
        QString name = w->objectName();
        if (name.isEmpty() && w->parentWidget())
            name = QStringLiteral("(in %1)").arg(w->parentWidget()->objectName());
        // The strings go into a single arg() call, which fills all places at once: a percent sign
        // and digit within a caption are not taken for a place to fill.
        m_faults << QStringLiteral("%1 / %2 (%3): %4 \"%5\"")
                        .arg(m_name, name, QLatin1String(w->metaObject()->className()), what, text);
    }

    // The font is on the forms' scale and not below their smallest size.
    void checkFont(const QWidget *w, const QFont &font, const QString &text)
    {
        const qreal pixels = FormFont::pixelSize(font);
        if (pixels < FormFont::kSmallestPixels)
            fault(w, QStringLiteral("font of %1 px, below %2 px").arg(pixels).arg(FormFont::kSmallestPixels), text);
        // pixelSize() is -1 for a font set in points. Such a font passes only at the application's
        // own point size, which is what a widget has when nobody set its size; a font set in
        // pixels is not held to this.
        if (font.pixelSize() <= 0 && font.pointSizeF() != QApplication::font().pointSizeF())
            fault(w, QStringLiteral("font of %1 pt, off the forms' pixel scale").arg(font.pointSizeF()), text);
    }

    // A text control that its parent or window cuts: partly outside.
    void checkInside(const QWidget *w, const QString &text)
    {
        // Climbs from the control to the window, at each step comparing a rectangle with its
        // parent's, both in the parent's coordinates. This also finds a control that fits its
        // panel while the panel itself is cut further up. For the window itself the loop does not
        // run.
        for (const QWidget *p = w; p && p != m_window; p = p->parentWidget()) {
            const QWidget *parent = p->parentWidget();
            if (!parent)
                break;
            // A label is cut only where its text is.
            const QRect inParent = p == w ? inkRect(w) : p->geometry();
            const QRect visible = inParent & parent->rect();
            if (visible.isEmpty())
                return; // wholly out of sight on purpose
            // A control 60 px wide at x 180 in a parent 220 px wide keeps 40 px in sight and is
            // reported. The nearest ancestor that cuts it ends the climb, so a control yields one
            // such fault at most.
            if (visible != inParent) {
                fault(w, QStringLiteral("cut by %1: %2 at (%3, %4) in %5")
                             .arg(parent->objectName().isEmpty() ? QLatin1String(parent->metaObject()->className())
                                                                 : parent->objectName())
                             .arg(sizeText(inParent.size()))
                             .arg(inParent.x())
                             .arg(inParent.y())
                             .arg(sizeText(parent->size())),
                      text);
                return;
            }
        }
    }

    // Decides which controls take part in the overlap check. Labels and buttons count only with
    // text, so a picture label may lie under others; combo boxes, fields and scroll areas count
    // even when empty, because text can appear in them later.
    static bool showsText(const QWidget *w)
    {
        if (auto *label = qobject_cast<const QLabel *>(w))
            return !label->text().isEmpty();
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            return !button->text().isEmpty();
        return qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w)
            || qobject_cast<const QAbstractScrollArea *>(w);
    }

    // Used for the wording of overlap faults only; a scroll area gives an empty string.
    static QString textOf(const QWidget *w)
    {
        if (auto *label = qobject_cast<const QLabel *>(w))
            return label->text();
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            return button->text();
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            return combo->currentText();
        if (auto *field = qobject_cast<const QLineEdit *>(w))
            return field->text();
        return QString();
    }

    // Where a control shows its text, in its parent: a label only where its
    // aligned text is, another control wholly.
    static QRect inkRect(const QWidget *w)
    {
        auto *label = qobject_cast<const QLabel *>(w);
        if (!label)
            return w->geometry();
        const QRect room = label->contentsRect();
        // A wrapping label fills the width of its room and is as high as that width makes it; any
        // other takes its size hint. Bounding by the room keeps text that is too large from
        // counting here as an overlap or a cut: checkLabel reports that by itself.
        QSize text = label->wordWrap() ? QSize(room.width(), label->heightForWidth(room.width())) : label->sizeHint();
        text = text.boundedTo(room.size());
        // The alignment decides where in the room the text lies. A hint of 80 x 16, aligned right
        // and centred vertically in a room of 200 x 20, is drawn from (120, 2), so a neighbour
        // over the label's empty left part covers nothing.
        const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, room);
        // Moved into the parent's coordinates, to be comparable with the geometry() returned for
        // the other controls.
        return drawn.translated(label->pos());
    }

    // A text control that another control of its form lies over.
    void checkOverlap(QWidget *w)
    {
        // Only controls with the same parent are compared, as their rectangles share one
        // coordinate system. The inner parts of combo boxes and scroll areas are left to those
        // widgets. An overlapping pair is reported once from each side, since both controls are
        // checked in turn.
        QWidget *parent = w->parentWidget();
        if (!parent || !showsText(w) || qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractScrollArea *>(parent))
            return;
        for (QObject *child : parent->children()) {
            auto *other = qobject_cast<QWidget *>(child);
            if (!other || other == w || other->isWindow() || !other->isVisible() || !showsText(other))
                continue;
            if (inkRect(other).intersects(inkRect(w)))
                fault(w, QStringLiteral("overlaps %1 \"%2\" (%3 at %4, %5 and %6 at %7, %8)")
                             .arg(other->objectName(), textOf(other), sizeText(w->size()))
                             .arg(w->x())
                             .arg(w->y())
                             .arg(sizeText(other->size()))
                             .arg(other->x())
                             .arg(other->y()),
                      textOf(w));
        }
    }

    // The first class that matches picks the check. The two text editors come before the item
    // views and stand apart from each other, because each has its own enum for the wrap mode. A
    // widget that matches none has only been through the overlap check.
    void check(QWidget *w)
    {
        checkOverlap(w);
        if (auto *label = qobject_cast<QLabel *>(w))
            checkLabel(label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            checkButton(button);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            checkCombo(combo);
        else if (auto *field = qobject_cast<QLineEdit *>(w))
            checkLineEdit(field);
        else if (auto *area = qobject_cast<QPlainTextEdit *>(w))
            checkTextArea(area, area->toPlainText(), area->lineWrapMode() != QPlainTextEdit::NoWrap);
        else if (auto *area = qobject_cast<QTextEdit *>(w))
            checkTextArea(area, area->toPlainText(), area->lineWrapMode() != QTextEdit::NoWrap);
        else if (auto *view = qobject_cast<QAbstractItemView *>(w))
            checkItems(view);
        if (auto *box = qobject_cast<QGroupBox *>(w))
            checkGroupBox(box);
    }

    void checkLabel(QLabel *label)
    {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull())
            return;
        // A combo box's own line edit and the like are not the form's.
        if (qobject_cast<QComboBox *>(label->parentWidget()))
            return;
        checkFont(label, label->font(), text);
        checkInside(label, text);
        if (label->wordWrap()) {
            // A wrapping label fits its lines to its width, so what it can run short of is height.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                fault(label, QStringLiteral("wrapped into %1 px of height, has %2").arg(needed).arg(label->height()), text);
            // A word wider than the label cannot be broken by ordinary wrapping and is cut, while
            // the height may still look sufficient. A WrapAnywhereLabel breaks within words and
            // needs no such test. Rich text is left out, since splitting its source would measure
            // tags, unless the label is set to show it as plain text.
            const bool wrapsInWords = qobject_cast<WrapAnywhereLabel *>(label);
            if (!wrapsInWords && (!Qt::mightBeRichText(text) || label->textFormat() == Qt::PlainText)) {
                // contentsRect() takes off the frame but not the label's margin: a frameless label
                // 100 px wide with a margin of 4 has 92 px for a word.
                const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                                  -label->margin());
                for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                    const int width = label->fontMetrics().horizontalAdvance(word);
                    if (width > room.width()) {
                        fault(label, QStringLiteral("word \"%1\" of %2 px in %3 px").arg(word).arg(width).arg(room.width()),
                              text);
                        // One word that is too long is enough to report the label.
                        break;
                    }
                }
            }
            return;
        }
        const QSize needed = label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height())
            fault(label, QStringLiteral("needs %1, has %2").arg(sizeText(needed), sizeText(label->size())), text);
    }

    void checkButton(QAbstractButton *button)
    {
        const QString text = button->text();
        if (text.isEmpty())
            return;
        // Each of these classes has its own style element for the caption's area. A button of
        // another class, such as a tool button, is left here without a check of its font or its
        // place.
        QStyle::SubElement element;
        if (qobject_cast<QPushButton *>(button))
            element = QStyle::SE_PushButtonContents;
        else if (qobject_cast<QCheckBox *>(button))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton *>(button))
            element = QStyle::SE_RadioButtonContents;
        else
            return;
        checkFont(button, button->font(), text);
        checkInside(button, text);
        QStyleOptionButton option;
        // initFrom() copies only what all widgets have in common (state, rectangle, font metrics).
        // Caption and icon are set by hand, because a style may use them to work out the area.
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room = button->style()->subElementRect(element, &option, button);
        const QFontMetrics metrics = button->fontMetrics();
        int width = widestLine(metrics, shownCaption(text));
        // A push button's icon shares the area with the caption: a caption of 70 px beside an icon
        // of 16 needs 70 + 16 + 4 = 90.
        if (!button->icon().isNull() && element == QStyle::SE_PushButtonContents)
            width += button->iconSize().width() + 4;
        // The line breaks plus one give the number of lines; two lines at 15 px need 30.
        const int height = int(text.count(u'\n') + 1) * metrics.height();
        if (width > room.width() || height > room.height())
            fault(button, QStringLiteral("caption of %1 in %2").arg(sizeText(QSize(width, height)), sizeText(room.size())),
                  text);
    }

    void checkCombo(QComboBox *combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The edit field's rectangle depends on these two, and initFrom() does not know them.
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect room = combo->style()
                               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                               .adjusted(1, 0, -1, 0);
        const QFontMetrics metrics = combo->fontMetrics();
        checkInside(combo, combo->currentText());
        checkFont(combo, combo->font(), combo->currentText());
        // Every item is held against the closed box's field, not only the current one, since
        // choosing an item puts it there. The fault tells which of the two cases it is.
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            int width = metrics.horizontalAdvance(text);
            if (!combo->itemIcon(i).isNull())
                width += combo->iconSize().width() + 4;
            const QString which = i == combo->currentIndex() ? QStringLiteral("current text") : QStringLiteral("item");
            if (width > room.width())
                fault(combo, QStringLiteral("%1 of %2 px in %3 px").arg(which).arg(width).arg(room.width()), text);
        }
        if (metrics.height() > room.height())
            fault(combo, QStringLiteral("text of %1 px high in %2 px").arg(metrics.height()).arg(room.height()),
                  combo->currentText());
    }

    void checkLineEdit(QLineEdit *field)
    {
        // The line edit inside an editable popup is the popup's.
        if (qobject_cast<QComboBox *>(field->parentWidget()))
            return;
        QStyleOptionFrame option;
        option.initFrom(field);
        // A masked field shows a sign for each character.
        const QChar sign(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, field));
        // What is measured is what the field shows. With NoEcho that is nothing, so only the
        // placeholder can be too wide; the other masked modes show one sign per character, whose
        // width may differ much from that of the text.
        const QString text = field->echoMode() == QLineEdit::Normal ? field->text()
                           : field->echoMode() == QLineEdit::NoEcho ? QString()
                                                                    : QString(field->text().size(), sign);
        checkFont(field, field->font(), text);
        checkInside(field, text);
        // The style takes the frame's width from the option when it works out the contents, so it
        // has to be set before the rectangle is asked for.
        option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect room = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(field->textMargins())
                               .adjusted(2, 1, -2, -1);
        const QFontMetrics metrics = field->fontMetrics();
        // The placeholder is measured even while the field holds text, as it shows again once the
        // field is emptied.
        for (const QString &shown : {text, field->placeholderText()}) {
            if (shown.isEmpty())
                continue;
            // Text exactly as wide as the room is a fault too: contents of 100 px without text
            // margins leave 96, where 95 fits and 96 does not.
            if (metrics.horizontalAdvance(shown) >= room.width())
                fault(field, QStringLiteral("text of %1 px in %2 px").arg(metrics.horizontalAdvance(shown)).arg(room.width()),
                      shown);
        }
        if (metrics.height() > room.height())
            fault(field, QStringLiteral("line of %1 px high in %2 px").arg(metrics.height()).arg(room.height()), text);
    }

    // Text longer than the area is no fault as long as it can be scrolled to. The reports quote
    // only the first 40 characters, to stay on a readable line.
    void checkTextArea(QAbstractScrollArea *area, const QString &text, bool wraps)
    {
        checkFont(area, area->font(), text.left(40));
        checkInside(area, text.left(40));
        const QFontMetrics metrics(area->font());
        if (area->viewport()->height() < metrics.height())
            fault(area, QStringLiteral("no room for one line: %1 px").arg(area->viewport()->height()), text.left(40));
        // A scroll bar's maximum above 0 means that the document is larger than the viewport; with
        // the bar switched off nothing on screen leads to the rest.
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && area->verticalScrollBar()->maximum() > 0)
            fault(area, QStringLiteral("lines below its bottom that cannot be scrolled to"), text.left(40));
        // Only unwrapped text is tested sideways, since wrapped lines follow the viewport's width.
        if (!wraps && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
            && area->horizontalScrollBar()->maximum() > 0)
            fault(area, QStringLiteral("lines past its right edge that cannot be scrolled to"), text.left(40));
    }

    void checkItems(QAbstractItemView *view)
    {
        // checkRows uses the model without asking again, so a view that has none must stop here.
        if (!view->model())
            return;
        checkInside(view, QString());
        // One allowance for the whole view, passed by reference so that the rows of nested
        // branches draw on it too. It keeps a large model from holding up the walk.
        int rowsLeft = 400;
        checkRows(view, QModelIndex(), rowsLeft);
    }

    // The rows under the parent, and of a tree the rows under each of them
    // that is expanded (at most so many rows in all).
    void checkRows(QAbstractItemView *view, const QModelIndex &parent, int &rowsLeft)
    {
        QAbstractItemModel *model = view->model();
        auto *table = qobject_cast<QTableView *>(view);
        auto *tree = qobject_cast<QTreeView *>(view);
        const int rows = model->rowCount(parent);
        const int columns = std::min(model->columnCount(parent), 20);
        // Hidden rows use up the allowance as well. From 400, an expanded row with 30 plain
        // children leaves 369: 30 taken below it and one for itself. When the children take the
        // last of it, their parent's own step brings it to -1, so the test must be for above 0,
        // not for unequal to 0.
        for (int row = 0; row < rows && rowsLeft > 0; ++row, --rowsLeft) {
            if (table && table->isRowHidden(row))
                continue;
            for (int column = 0; column < columns; ++column) {
                if ((table && table->isColumnHidden(column)) || (tree && tree->isColumnHidden(column)))
                    continue;
                checkCell(view, model->index(row, column, parent));
            }
            // In a tree the expanded state and the child rows belong to the index in column 0,
            // whichever columns are shown.
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && tree->isExpanded(first))
                checkRows(view, first, rowsLeft);
        }
    }

    void checkCell(QAbstractItemView *view, const QModelIndex &index)
    {
        const QRect viewport = view->viewport()->rect();
        const bool scrollsSideways = view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        auto *table = qobject_cast<QTableView *>(view);
        auto *tree = qobject_cast<QTreeView *>(view);
        auto *list = qobject_cast<QListView *>(view);
        const QString text = shownText(view, index);
        if (text.isEmpty())
            return;
        QFont font = view->font();
        // A model may give a cell a font of its own, which then replaces the view's for both the
        // font check and the measuring.
        if (const QVariant f = index.data(Qt::FontRole); f.isValid())
            font = f.value<QFont>();
        checkFont(view, font, text);
        QRect cell = view->visualRect(index);
        // A cell that the view gives no area has nothing to measure against.
        if (cell.isEmpty())
            return;
        // The part beyond the viewport's right edge is taken off where the view cannot scroll
        // sideways, and in tables whatever their policy. A cell of 120 px starting at 250 in a
        // viewport 300 px wide (right() is 299) counts as 299 + 1 - 250 = 50.
        if (!scrollsSideways || table)
            cell &= QRect(cell.left(), cell.top(), viewport.right() + 1 - cell.left(), cell.height());
        const QFontMetrics metrics(font);
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // A view without an icon size of its own is counted with 20 px for icon and gap together.
        const int icon = index.data(Qt::DecorationRole).isValid()
                             ? (view->iconSize().isValid() ? view->iconSize().width() + 4 : 20)
                             : 0;
        // Text of 80 px with a margin of 3 and an icon's 20 needs 80 + 6 + 20 = 106.
        int width = widestLine(metrics, text) + 2 * margin + icon;
        int height = int(text.count(u'\n') + 1) * metrics.height();
        const QString where = QStringLiteral("row %1, column %2%3: ")
                                  .arg(index.row())
                                  .arg(index.column())
                                  .arg(index.parent().isValid() ? QStringLiteral(" of a row below the top") : QString());
        if (table && table->wordWrap()) {
            // A wrapping table's text takes the lines it needs at the cell's
            // width.
            const QRect room(0, 0, std::max(1, cell.width() - 2 * margin), 100000);
            // The room is made far higher than a cell, so that the height found is the text's own.
            // Setting the width to 0 then passes the width test below, as wrapped text can only
            // run short of height. The lower bound of 1 keeps the room valid in a cell narrower
            // than its margins.
            height = metrics.boundingRect(room, Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
            width = 0;
        } else if ((tree && tree->wordWrap()) || (list && list->wordWrap())) {
            // A wrapping tree's or list's rows break between words, or
            // within one longer than the line.
            height = wrappedHeight(font, text, std::max(1, cell.width() - 2 * margin - icon));
            width = 0;
        }
        if (width > cell.width())
            fault(view, where + QStringLiteral("text of %1 px in %2 px").arg(width).arg(cell.width()), text);
        if (height > cell.height())
            fault(view, where + QStringLiteral("text of %1 px high in %2 px").arg(height).arg(cell.height()), text);
    }

    // The text the cell shows: its own, or what its delegate makes of it
    // (a row that shows a hidden column's text under its own).
    static QString shownText(QAbstractItemView *view, const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        option.initFrom(view);
        // initStyleOption() is protected, and a class derived from QStyledItemDelegate may name it
        // through itself. The pointer to it can then be called on any such delegate, and as the
        // method is virtual, the delegate's own override answers.
        struct Reader : QStyledItemDelegate {
            static void read(const QStyledItemDelegate *delegate, QStyleOptionViewItem *option,
                             const QModelIndex &index)
            {
                (delegate->*(&Reader::initStyleOption))(option, index);
            }
        };
        // A delegate that is not a QStyledItemDelegate has no such method, so the model's display
        // text stands in.
        if (auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegateForIndex(index)))
            Reader::read(delegate, &option, index);
        else
            option.text = index.data(Qt::DisplayRole).toString();
        // A delegate shows a line break as a line separator.
        return option.text.replace(QChar::LineSeparator, u'\n');
    }

    void checkGroupBox(QGroupBox *box)
    {
        if (box->title().isEmpty())
            return;
        checkFont(box, box->font(), box->title());
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        // The style is told that the box has a title and a frame, and must have the title's text
        // already, before it can say where the title goes.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        const int width = box->fontMetrics().horizontalAdvance(shownCaption(box->title()));
        // The title is cut either by the box or by its own rectangle. In a box 200 px wide the
        // last pixel inside is 199, so a title rectangle whose right() is 200 reaches out. The
        // caption is measured without its mnemonic mark.
        if (label.right() >= box->width() || width > label.width())
            fault(box, QStringLiteral("title of %1 px in %2 px").arg(width).arg(std::min(label.width(), box->width())),
                  box->title());
    }

    QWidget *m_window;
    QString m_name;
    QStringList m_faults;
};

} // namespace

// An empty list means that no misfit was found. The name is only put at the head of each line, to
// tell the windows' reports apart.
QStringList faults(QWidget *window, const QString &windowName) { return Walk(window, windowName).run(); }

} // namespace textcheck
