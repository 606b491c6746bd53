/*
 * Shows rows of text in a table that sizes itself: the first column wraps, and the others hold
 * single lines that can be aligned, also on their decimal points. Alignments and offsets are kept
 * for each column and, in the item's data, for single cells. The fitting step measures the texts,
 * shares out the width, decides on the scroll bar and then sets the row heights. Painting relies
 * on the decimal room which that step stored, so the fitting has to run again after texts,
 * alignments or wished widths change.
 */
#include "windows/orderentry/summarylist.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>

namespace {

// Kept free on all four sides of a cell. Measuring adds it twice and textArea takes it off again,
// so both must use this one value.
constexpr int kMargin = 3;
// These two roles hold a cell's own alignment and offset in its item, so other data on the same
// items must use different roles.
constexpr int kAlignmentRole = Qt::UserRole + 40;
constexpr int kOffsetRole = Qt::UserRole + 41;

// A text as a single-line cell shows it: a line end that closes it is not
// drawn.
QString singleLine(const QString &text)
{
    // Closing line ends are removed one by one, so "Total\r\n" becomes "Total". A line end inside
    // the text stays.
    QString shown = text;
    while (shown.endsWith(u'\n') || shown.endsWith(u'\r'))
        shown.chop(1);
    return shown;
}

// The part of a text before its decimal point (all of it when it has none)
// and the rest, point included.
std::pair<QString, QString> splitAtPoint(const QString &text)
{
    // "12.50" gives "12" and ".50", and "12" gives "12" and nothing. With several points the first
    // one counts.
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return {text, QString()};
    return {text.left(point), text.mid(point)};
}

// Lets the style draw everything in a cell but its text, which goes to the list's own drawing
// methods, so that wrapping and decimal alignment match what the list measured.
class SummaryDelegate : public QStyledItemDelegate {
public:
    explicit SummaryDelegate(SummaryList *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The background, selection and focus as the style draws them; the
        // text is drawn here.
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        // The painter is shared by all the cells, so the font, pen and clip set below must not
        // carry over to the next one.
        painter->save();
        painter->setFont(opt.font);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                                 : QPalette::Inactive;
        painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                       : QPalette::Text));
        // Texts are not elided, so without the clip a long one would run into the neighbouring
        // cell.
        painter->setClipRect(option.rect);
        const int row = index.row();
        const int column = index.column();
        // The hook, when set, gets the first chance at the text. Returning true means it has dealt
        // with it, and false falls back to the drawing below.
        if (!(m_list->cellTextPaint && m_list->cellTextPaint(*painter, row, column, option.rect))) {
            if (column == 0)
                m_list->drawLines(*painter, option.rect, text);
            else
                m_list->drawAligned(*painter, option.rect, row, column, text);
        }
        painter->restore();
    }

private:
    SummaryList *m_list;
};

} // namespace

SummaryList::SummaryList(int columns, QWidget *parent) : QTableWidget(0, columns, parent)
{
    // These lists get their length here only, and fitToTexts indexes them by column, so the table
    // has to keep the column count it was made with.
    m_alignment.fill(Alignment::Default, columns);
    m_offset.fill(0, columns);
    m_widths.fill(0, columns);
    m_decimalRoom.fill(0, columns);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Fixed keeps the user from dragging the sections, while setColumnWidth and setRowHeight still
    // work.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first column's lines wrap, inside a word too, and its rows grow
    // to hold them (fitToTexts).
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    // The view does not take ownership of a delegate. This one is deleted as a child of the list.
    setItemDelegate(new SummaryDelegate(this));
    // A list, not a grid to fill in: Tab and Shift+Tab go on to the next
    // control (the arrows move between the rows).
    setTabKeyNavigation(false);
}

void SummaryList::setColumnAlignment(int column, Alignment alignment)
{
    // A column out of range is ignored. The value is only stored, so a column switched to Decimal
    // has no room for its fractions until the next fitToTexts.
    if (column >= 0 && column < m_alignment.size())
        m_alignment[column] = alignment;
}

SummaryList::Alignment SummaryList::columnAlignment(int column) const
{
    return column >= 0 && column < m_alignment.size() ? m_alignment[column] : Alignment::Default;
}

void SummaryList::setColumnAlignmentOffset(int column, int offset)
{
    if (column >= 0 && column < m_offset.size())
        m_offset[column] = offset;
}

int SummaryList::columnAlignmentOffset(int column) const
{
    return column >= 0 && column < m_offset.size() ? m_offset[column] : 0;
}

void SummaryList::setCellAlignment(int row, int column, Alignment alignment)
{
    QTableWidgetItem *cell = item(row, column);
    if (!cell) {
        // An empty item is made so that a cell can be aligned before it has a text. The alignment
        // lives in that item, so putting another item into the cell later discards it.
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setData(kAlignmentRole, int(alignment));
}

SummaryList::Alignment SummaryList::cellAlignment(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    // An item that was never given an alignment yields 0 here, so this relies on
    // Alignment::Default being 0.
    return cell ? Alignment(cell->data(kAlignmentRole).toInt()) : Alignment::Default;
}

void SummaryList::setCellAlignmentOffset(int row, int column, int offset)
{
    QTableWidgetItem *cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setData(kOffsetRole, offset);
}

int SummaryList::cellAlignmentOffset(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->data(kOffsetRole).toInt() : 0;
}

void SummaryList::setColumnWidths(const QList<int> &widths)
{
    // Surplus widths are ignored, and columns without one keep theirs. The stored values are
    // wishes: fitToTexts may widen a column for its texts or narrow it in favour of the first.
    for (int c = 0; c < m_widths.size() && c < widths.size(); ++c) {
        m_widths[c] = widths[c];
        setColumnWidth(c, widths[c]);
    }
}

void SummaryList::setDefaultRowHeight(int height)
{
    // Also the least height that rowHeightFor gives a row.
    m_defaultRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
}

SummaryList::Alignment SummaryList::effectiveAlignment(int row, int column) const
{
    const Alignment own = cellAlignment(row, column);
    return own != Alignment::Default ? own : columnAlignment(column);
}

int SummaryList::effectiveOffset(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    // The offset comes from the same place as the alignment. A cell with an offset of -10 but no
    // alignment of its own still uses the column's offset.
    if (cell && cell->data(kAlignmentRole).toInt() != int(Alignment::Default))
        return cell->data(kOffsetRole).toInt();
    return columnAlignmentOffset(column);
}

QRect SummaryList::textArea(const QRect &cell) { return cell.adjusted(kMargin, kMargin, -kMargin, -kMargin); }

QStringList SummaryList::wrappedLines(const QString &text, int width) const
{
    const QFontMetrics metrics(font());
    QStringList lines;
    // Empty parts are kept, so a blank line takes up height and an empty text still gives one
    // line.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The width can be negative in a very narrow column. The test for an empty line keeps such
        // a line out of the layout even then.
        if (metrics.horizontalAdvance(line) <= width || line.isEmpty()) {
            lines.append(line);
            continue;
        }
        QTextLayout layout(line, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            // The width must be set before the line's extent is read, as it decides where the line
            // breaks. At least 1 is used so that a column without room still gets lines.
            part.setLineWidth(qMax(1, width));
            lines.append(line.mid(part.textStart(), part.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

void SummaryList::drawLines(QPainter &painter, const QRect &cell, const QString &text) const
{
    const QRect area = textArea(cell);
    const QFontMetrics metrics(painter.font());
    // drawText takes the baseline, not the top edge. With the area's top at 3, an ascent of 11 and
    // a spacing of 15, the lines sit at 14 and 29.
    int baseline = area.top() + metrics.ascent();
    for (const QString &line : wrappedLines(text, area.width())) {
        painter.drawText(QPoint(area.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
}

void SummaryList::drawAligned(QPainter &painter, const QRect &cell, int row, int column, const QString &text) const
{
    const QRect area = textArea(cell);
    const QFontMetrics metrics(painter.font());
    const QString shown = singleLine(text);
    const int advance = metrics.horizontalAdvance(shown);
    // QRect::right() is the last pixel inside the area, so 1 is added to get its edge.
    const int right = area.right() + 1;
    int x = area.left();
    switch (effectiveAlignment(row, column)) {
    case Alignment::Decimal:
        // The part before the point ends at the same place in each decimal row. With the edge at
        // 100, a room of 20 and "12" being 14 wide, the text starts at 66 and its point at 80.
        x = right - m_decimalRoom.value(column) - metrics.horizontalAdvance(splitAtPoint(shown).first);
        break;
    case Alignment::Right:
        // Only a negative offset counts: -5 keeps the text 5 pixels off the edge, and +5 leaves it
        // at the edge.
        x = right - qMax(0, -effectiveOffset(row, column)) - advance;
        break;
    case Alignment::Center:
        x = area.left() + (area.width() - advance) / 2;
        break;
    case Alignment::Left:
    case Alignment::Default:
        break;
    }
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPoint(x, baseline), shown);
}

SummaryList::ColumnNeed SummaryList::need(int column) const
{
    const QFontMetrics metrics(font());
    ColumnNeed need;
    int widest = 0;
    int widestLeft = 0;
    bool decimal = false;
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *cell = item(row, column);
        const QString text = cell ? cell->text() : QString();
        // The first column is measured unwrapped, so its need is the width at which no line has to
        // break.
        if (column == 0) {
            for (const QString &line : text.split(u'\n'))
                widest = qMax(widest, metrics.horizontalAdvance(line));
            continue;
        }
        const QString shown = singleLine(text);
        switch (effectiveAlignment(row, column)) {
        case Alignment::Decimal: {
            decimal = true;
            const auto [left, rest] = splitAtPoint(shown);
            widestLeft = qMax(widestLeft, metrics.horizontalAdvance(left));
            // The room is the widest fraction or the negated offset, whichever is larger.
            // Fractions 18 wide with an offset of -25 get 25, and with -10 they keep 18.
            need.decimalRoom = std::max({need.decimalRoom, metrics.horizontalAdvance(rest),
                                     -effectiveOffset(row, column)});
            break;
        }
        case Alignment::Right:
            widest = qMax(widest, metrics.horizontalAdvance(shown) + qMax(0, -effectiveOffset(row, column)));
            break;
        case Alignment::Center:
        case Alignment::Left:
        case Alignment::Default:
            widest = qMax(widest, metrics.horizontalAdvance(shown));
            break;
        }
    }
    // The widest parts on each side of the point may come from different rows: "1234.5" and
    // "7.125" together need room for "1234" and ".125".
    if (decimal)
        widest = qMax(widest, widestLeft + need.decimalRoom);
    // The grid line takes one pixel of the cell, so it is added here and taken off again in
    // rowHeightFor.
    const int grid = showGrid() ? 1 : 0;
    need.width = widest + 2 * kMargin + grid;
    return need;
}

int SummaryList::rowHeightFor(int row, int firstColumnWidth) const
{
    const QFontMetrics metrics(font());
    const int grid = showGrid() ? 1 : 0;
    const QTableWidgetItem *cell = item(row, 0);
    const int textWidth = firstColumnWidth - grid - 2 * kMargin;
    const qsizetype lines = qMax<qsizetype>(1, wrappedLines(cell ? cell->text() : QString(), textWidth).size());
    // Three lines at a spacing of 15 need 45 + 6 + 1 = 52 with the grid shown. Only the first
    // column counts, as the others draw a single line.
    const int needed = int(lines) * metrics.lineSpacing() + 2 * kMargin + grid;
    return qMax(m_defaultRowHeight, needed);
}

QList<int> SummaryList::widthsFor(int available, int firstNeed) const
{
    QList<int> widths(m_widths.size(), 0);
    int others = 0;
    for (int c = 1; c < widths.size(); ++c) {
        // Reads m_needs, so fitToTexts has to measure every column before it calls this.
        widths[c] = qMax(m_widths[c], m_needs[c].width);
        others += widths[c];
    }
    // The first column's texts come first: the others give up what they do
    // not need.
    int missing = firstNeed - (available - others);
    for (int c = int(widths.size()) - 1; c >= 1 && missing > 0; --c) {
        const int spare = widths[c] - m_needs[c].width;
        const int given = qMin(spare, missing);
        widths[c] -= given;
        others -= given;
        missing -= given;
    }
    if (!widths.isEmpty())
        widths[0] = qMax(1, available - others);
    return widths;
}

void SummaryList::fitToTexts()
{
    // Changing the scroll bar policy below can resize the viewport and so call this again through
    // resizeEvent. The flag ends that inner call at once.
    if (m_fitting || columnCount() == 0)
        return;
    m_fitting = true;
    m_needs.resize(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        m_needs[c] = need(c);
    const int frame = 2 * frameWidth();
    // Taken from the whole widget, because the viewport's width depends on the scroll bar that is
    // still to be decided.
    const int fullWidth = width() - frame;
    const int fullHeight = height() - frame;
    int bar = verticalScrollBar()->sizeHint().width();
    // Such styles leave a gap between the frame and the bar, which is lost to the columns as well.
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this))
        bar += style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this);

    auto totalHeight = [this](int firstWidth) {
        int total = 0;
        for (int row = 0; row < rowCount(); ++row)
            total += rowHeightFor(row, firstWidth);
        return total;
    };
    QList<int> widths = widthsFor(fullWidth, m_needs[0].width);
    // Narrower columns only make rows taller: the bar that is needed for
    // the full width is needed beside it too.
    const bool barShown = totalHeight(widths[0]) > fullHeight;
    if (barShown)
        widths = widthsFor(fullWidth - bar, m_needs[0].width);
    // Set outright to on or off, so that the bar shown is the one the widths were worked out for.
    setVerticalScrollBarPolicy(barShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < columnCount(); ++c) {
        setColumnWidth(c, widths[c]);
        m_decimalRoom[c] = m_needs[c].decimalRoom;
    }
    // Heights come last, since the wrapping depends on the first column's final width.
    for (int row = 0; row < rowCount(); ++row)
        setRowHeight(row, rowHeightFor(row, widths[0]));
    // The decimal room can change while all widths and heights stay the same, so the repaint is
    // asked for here.
    viewport()->update();
    m_fitting = false;
}

void SummaryList::resizeEvent(QResizeEvent *event)
{
    // A new width moves the places where the first column wraps. A changed text sends no resize
    // event, so whoever changes one has to call fitToTexts.
    QTableWidget::resizeEvent(event);
    fitToTexts();
}
