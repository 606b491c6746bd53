/*
 * Measures and draws item text with one and the same wrapping. sizeHint() and paint() both take
 * the text's width from textRoom() and pass it to layOutWrappedAnywhere(), so the height reserved
 * fits the lines drawn as long as cellWidth() agrees with the real cell. A change to the wrapping
 * or the margins has to reach both.
 */
#include "app/wrappedrows.h"

#include "app/labels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

WrappedRows::WrappedRows(QAbstractItemView *view, int rowHeight)
    : QStyledItemDelegate(view), m_view(view), m_rowHeight(rowHeight)
{
}

QSize WrappedRows::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    // The rectangle is built here because textRoom() asks the style to divide it, and the text's
    // width must be known before its height.
    row.rect = QRect(0, 0, cellWidth(index), m_rowHeight);
    QTextLayout text(row.text, row.font);
    const int height = qCeil(layOutWrappedAnywhere(text, textRoom(row).width()));
    // With a row height of 20, text 30.4 high and an icon of 16, the candidates are 20, 33 and 18,
    // so the row becomes 33 high.
    return QSize(row.rect.width(), std::max({m_rowHeight, height + 2, row.decorationSize.height() + 2}));
}

void WrappedRows::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QRect room = textRoom(row);
    QTextLayout text(row.text, row.font);
    const qreal height = layOutWrappedAnywhere(text, room.width());
    // The style draws the row but its text, which is drawn wrapped.
    row.text.clear();
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
    const QPalette::ColorGroup group = !(row.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (row.state & QStyle::State_Active)  ? QPalette::Active
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setPen(
        row.palette.color(group, row.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres the lines as a block: text 30 high in a room of 40 starts 5 below its top.
    text.draw(painter, QPointF(room.left(), room.top() + (room.height() - height) / 2));
    painter->restore();
}

int WrappedRows::cellWidth(const QModelIndex &) const
{
    return std::max(1, m_view->width() - 2 * m_view->frameWidth() - m_view->verticalScrollBar()->sizeHint().width());
}


// Where the style puts a row's text, less its margins.
QRect WrappedRows::textRoom(const QStyleOptionViewItem &row)
{
    const QWidget *view = row.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &row, view).adjusted(margin, 0, -margin, 0);
}
