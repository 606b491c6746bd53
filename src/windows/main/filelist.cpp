#include "windows/main/filelist.h"

#include "order/sendable.h"

#include "order/orderstate.h"
#include "windows/main/mainwindow.h"

#include <QBrush>
#include <QDir>
#include <QEvent>
#include <QStyle>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

} // namespace

// ---- model -----------------------------------------------------------------------

FileListModel::FileListModel(Main *window, QObject *parent) : QAbstractListModel(parent), m_window(window) {}

int FileListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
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
    beginResetModel();
    m_rows = 0;
    endResetModel();
}

void FileListModel::removeLine(int row)
{
    if (row < 0 || row >= m_rows || row >= lines().size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    GlobalMethods::CollectedOrderData.removeAt(row);
    --m_rows;
    endRemoveRows();
}

void FileListModel::refreshRows(int first, int last)
{
    first = qMax(first, 0);
    last = qMin(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

// ---- rows as the list widget gave them ------------------------------------------------

QVariant FileListRow::data(int role) const
{
    return *this ? m_model->data(m_model->index(m_row), role) : QVariant();
}

// ---- view ------------------------------------------------------------------------------

FileListView::FileListView(Main *window, QWidget *parent)
    : QListView(parent), m_model(new FileListModel(window, this))
{
    m_model->setBaseFont(font());
    setModel(m_model);
}

void FileListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    emit itemSelectionChanged();
}

bool FileListView::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_model->setBaseFont(font());
        viewport()->update();
    }
    return QListView::event(event);
}
