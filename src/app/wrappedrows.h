// Rows of a list or tree whose text wraps within the row: between words
// where a word fits a line, else inside the word (a file name without a
// space), so that every row shows its whole text, however long, and is as
// tall as its lines, at least the design's row height. The lines follow the
// view's width alone, which the view keeps whatever its rows say.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QTextLayout;

class WrappedRows : public QStyledItemDelegate {
public:
    WrappedRows(QAbstractItemView *view, int rowHeight);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // The width of the index's cell: the view less its frame and its
    // vertical scroll bar, shown or not, so that a row's lines do not change
    // as the bar comes and goes.
    virtual int cellWidth(const QModelIndex &index) const;
    QAbstractItemView *view() const { return m_view; }

private:
    static QRect textRoom(const QStyleOptionViewItem &row);

    QAbstractItemView *m_view;
    int m_rowHeight;
};
