// A list of rows and columns whose texts always show whole: the price
// summary of the order-entry panel (MainContainer::PriceSummary).
//
// Each column has an alignment (left, centre, right, or on the decimal
// point) with an offset in pixels: for right alignment the text ends that
// far left of the cell's right margin; for decimal alignment the decimal
// point sits that far left of it (further left when a text's decimals
// need more room), so that the amounts of a column line up on their
// points. A cell may carry an alignment of its own.
//
// The columns keep the widths they were given as long as the texts fit;
// a column whose texts need more takes it from the first column, which
// gets what is left of the list's width and draws its text at the top
// left, one line per line break, wrapping a line only where even the
// narrowest other columns leave it too little room (its row then grows).
// The vertical scroll bar shows only when the rows do not fit, and the
// columns are laid out for the width that is left beside it; there is no
// horizontal scroll bar.
//
// cellTextPaint, when set, runs before the text of a cell is drawn: it
// may draw the text itself into the cell (the painter holds the list's
// font and text colour) and answer true, so that the list draws none.
//
// Tab and Shift+Tab leave the list for the next control; the arrow keys
// move within it.
//
// Call fitToTexts() after the rows or texts change. GUI thread only.
#pragma once

#include <QList>
#include <QTableWidget>

#include <functional>

class SummaryList : public QTableWidget {
    Q_OBJECT
public:
    enum class Alignment { Default, Left, Center, Right, Decimal };

    SummaryList(int columns, QWidget *parent = nullptr);

    void setColumnAlignment(int column, Alignment alignment);
    Alignment columnAlignment(int column) const;
    void setColumnAlignmentOffset(int column, int offset);
    int columnAlignmentOffset(int column) const;
    // A cell's own alignment (Default: the column's) and offset.
    void setCellAlignment(int row, int column, Alignment alignment);
    Alignment cellAlignment(int row, int column) const;
    void setCellAlignmentOffset(int row, int column, int offset);
    int cellAlignmentOffset(int row, int column) const;

    // The widths the columns have while their texts fit.
    void setColumnWidths(const QList<int> &widths);
    // Every row is at least this high.
    void setDefaultRowHeight(int height);

    std::function<bool(QPainter &painter, int row, int column, const QRect &cell)> cellTextPaint;

    // Lays out the columns, the rows and the scroll bar for the texts as
    // they are now.
    void fitToTexts();

    // The part of a cell that its text is drawn in (the cell less its
    // margins).
    static QRect textArea(const QRect &cell);
    // The lines of a first-column text as drawn into a width: one per line
    // break, a line wider than the width broken at a word, or anywhere
    // where a word alone is too wide.
    QStringList wrappedLines(const QString &text, int width) const;
    // Draws such a text at the top left of the cell.
    void drawLines(QPainter &painter, const QRect &cell, const QString &text) const;
    // Draws a text of a column other than the first as its alignment says.
    void drawAligned(QPainter &painter, const QRect &cell, int row, int column, const QString &text) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ColumnNeed {
        int width = 0;        // the narrowest width that shows every text whole
        int decimalRoom = 0;  // room right of the decimal point
    };
    Alignment effectiveAlignment(int row, int column) const;
    int effectiveOffset(int row, int column) const;
    ColumnNeed need(int column) const;
    int rowHeightFor(int row, int firstColumnWidth) const;
    QList<int> widthsFor(int available, int firstNeed) const;

    QList<Alignment> m_alignment;
    QList<int> m_offset;
    QList<int> m_widths;
    QList<int> m_decimalRoom;
    QList<ColumnNeed> m_needs;
    int m_defaultRowHeight = 20;
    bool m_fitting = false;
};
