/*
 * Shows the order's lines as list rows without copying them: the model keeps a row count and reads
 * a line when the view asks for one of its roles. Lines join the global list first and gain rows
 * through showNewLines(), while removeLine() takes out line and row together. The view hands its
 * font to the model and the width from holdNames() to the delegate, which draws the name first and
 * the warning icon behind it.
 */
#include "windows/main/filelist.h"

#include "order/sendable.h"

#include "order/orderstate.h"
#include "windows/main/mainwindow.h"

#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The live global list, not a copy; its size can be ahead of m_rows until showNewLines() runs.
const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// The room between a name and its warning icon.
constexpr int kIconGap = 4;

// Draws the rows 15 pixels high (their colours and fonts come from the
// rows' data), each as wide as the view holds (FileListView::holdNames),
// and a row's warning icon right after its name, so that the names of all
// rows start in one column.
class RowDelegate : public QStyledItemDelegate {
public:
    // The cast is needed because a QObject parent must be non-const; the view, as parent, deletes
    // the delegate.
    RowDelegate(const FileListView *view) : QStyledItemDelegate(const_cast<FileListView *>(view)), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(std::max(QStyledItemDelegate::sizeHint(option, index).width(), m_view->heldNameWidth()), 15);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy, since the option is const; initStyleOption() fills in text, font and icon from
        // the model. The icon is then taken out, or the style would draw it before the name and
        // shift that name to the right.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        const QIcon icon = row.icon;
        row.features &= ~QStyleOptionViewItem::HasDecoration;
        row.icon = QIcon();
        row.textElideMode = Qt::ElideNone;
        const QWidget *widget = row.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
        if (icon.isNull())
            return;
        // Measured on the same stripped option the style has just drawn, so it begins where the
        // name's area does. With that area at 3 and a name 100 wide, the icon starts at 3 + 100 +
        // 4 = 107.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget);
        // Bounded to a square of the row's height: a 16 by 16 decoration in a 15 pixel row becomes
        // 15 by 15.
        const QSize size = option.decorationSize.boundedTo(QSize(row.rect.height(), row.rect.height()));
        const int left = text.left() + QFontMetrics(row.font).horizontalAdvance(row.text) + kIconGap;
        icon.paint(painter, QRect(QPoint(left, row.rect.top() + (row.rect.height() - size.height()) / 2), size));
    }

private:
    const FileListView *m_view;
};

// The width of the widest name, in the font. Names are summed up from their
// letters' widths (Latin-1; other names are laid out), and the few roughly
// widest are laid out to the pixel: kerning moves a width by a few pixels,
// which the larger of the two figures covers.
int widestName(const OrderLineList &lines, const QFont &font)
{
    const QFontMetrics metrics(font);
    std::array<int, 256> advance{};
    for (int c = 0; c < 256; ++c)
        advance[c] = metrics.horizontalAdvance(QChar(c));
    const auto roughly = [&](const QString &name) {
        int width = 0;
        for (const QChar c : name) {
            // Minus one sends the name to full layout below; an empty name gives 0 and stays among
            // the rough ones.
            if (c.unicode() > 0xff)
                return -1;
            width += advance[c.unicode()];
        }
        return width;
    };
    constexpr qsizetype kLaidOut = 16;
    // The pointers refer to the names inside the lines, so the list must not change while this
    // runs.
    std::vector<std::pair<int, const QString *>> rough;
    rough.reserve(size_t(lines.size()));
    int widest = 0;
    for (const auto &line : lines) {
        const QString &name = line->MyUploadFolderName;
        if (const int width = roughly(name); width >= 0)
            rough.emplace_back(width, &name);
        else
            widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // Clamped for short lists: with 5 names all 5 are laid out, and with none the loop is skipped
    // and the width stays 0.
    const auto end = rough.begin() + std::min<qsizetype>(kLaidOut, qsizetype(rough.size()));
    std::partial_sort(rough.begin(), end, rough.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto it = rough.begin(); it != end; ++it)
        widest = std::max({widest, it->first, metrics.horizontalAdvance(*it->second)});
    return widest;
}

} // namespace

// ---- model -----------------------------------------------------------------------

FileListModel::FileListModel(Main *window, QObject *parent) : QAbstractListModel(parent), m_window(window) {}

// A flat list, so a row has no children. The count is m_rows rather than the list's size, because
// a view must see it change only between the begin and end calls.
int FileListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // Checked against both counts, so that a list shorter than m_rows gives an empty value instead
    // of a read past its end.
    if (!index.isValid() || row < 0 || row >= m_rows || row >= lines().size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return lines()[row]->MyUploadFolderName;
    case Qt::FontRole: {
        QFont font = m_font;
        font.setBold(Main::RowHasNoOrder(row));
        font.setItalic(!m_window->LineReadable(row));
        return font;
    }
    case Qt::ForegroundRole:
        return QBrush(m_window->FileList_CellTextPaint(row));
    case Qt::DecorationRole:
        if (m_window->LineReadable(row))
            return {};
        // Fetched on first need and kept; the member is mutable because data() is const.
        if (m_warning.isNull())
            m_warning = m_window->style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return m_warning;
    case Qt::ToolTipRole:
        if (m_window->LineReadable(row))
            return {};
        return QString((lines()[row]->FileProblem.isEmpty()
                            ? Main::kFileNotFound()
                            : GlobalMethods::RowCannotBeSent(lines()[row]->MyUploadFolderName, lines()[row]->FileProblem))
                       + QLatin1Char('\n') + QDir::toNativeSeparators(lines()[row]->filePath()));
    default:
        return {};
    }
}

void FileListModel::showNewLines()
{
    // With 10 rows and 14 lines, rows 10 to 13 are announced. New lines are taken to stand at the
    // end; a list that shrank or changed in the middle needs rebuild().
    const int total = int(lines().size());
    if (total <= m_rows)
        return;
    beginInsertRows(QModelIndex(), m_rows, total - 1);
    m_rows = total;
    endInsertRows();
}

void FileListModel::rebuild()
{
    beginResetModel();
    m_rows = int(lines().size());
    endResetModel();
}

void FileListModel::clear()
{
    // From here data() answers nothing, though the lines still exist; calling showNewLines()
    // before they are cleared would bring the rows back.
    beginResetModel();
    m_rows = 0;
    endResetModel();
}

void FileListModel::removeLine(int row)
{
    if (row < 0 || row >= m_rows || row >= lines().size())
        return;
    // The line must leave between the begin and end calls, together with the count, so that the
    // view's selection and indexes move up in step with the lines.
    beginRemoveRows(QModelIndex(), row, row);
    GlobalMethods::CollectedOrderData.removeAt(row);
    --m_rows;
    endRemoveRows();
}

void FileListModel::refreshRows(int first, int last)
{
    // Rows -3 to 100 of a 10-row list become 0 to 9. Without rows last becomes -1 and no signal
    // goes out.
    first = qMax(first, 0);
    last = qMin(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

// ---- rows as the list widget gave them ------------------------------------------------

QVariant FileListRow::data(int role) const
{
    // The handle stores a row number, not a line: after a removal above it, it reads the line that
    // moved into that place.
    return *this ? m_model->data(m_model->index(m_row), role) : QVariant();
}

// ---- view ------------------------------------------------------------------------------

FileListView::FileListView(Main *window, QWidget *parent)
    : QListView(parent), m_model(new FileListModel(window, this))
{
    m_model->setBaseFont(font());
    setModel(m_model);
    setItemDelegate(new RowDelegate(this));
    setTextElideMode(Qt::ElideNone);
}

void FileListView::holdNames(const OrderLineList &lines)
{
    // Measured in bold because marked rows are drawn so; marking a row later then needs no new
    // width.
    QFont bold = font();
    bold.setBold(true);
    const int icon = iconSize().isValid() ? std::min(iconSize().width(), 15) : 15;
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // With a widest name of 200, a 15 pixel icon and a frame margin of 2, this is 200 + 4 + 15 + 6
    // = 225.
    const int width = lines.isEmpty() ? 0 : widestName(lines, bold) + kIconGap + icon + margin;
    if (width == m_nameWidth)
        return;
    m_nameWidth = width;
    // The rows are laid out again at their new width.
    scheduleDelayedItemsLayout();
}

void FileListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    emit itemSelectionChanged();
}

bool FileListView::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The model holds its own copy of the font and sends no signal when it is set, hence the
        // explicit repaint.
        m_model->setBaseFont(font());
        viewport()->update();
    }
    return QListView::event(event);
}
