// The main window's file list (Main::FileList): a list view over the order
// lines, one row per line of GlobalMethods::CollectedOrderData, row i = line
// i.
//
// FileListModel holds no copy of the lines: it knows how many of them are
// shown as rows (the first rowCount() lines; a listing's lines join the
// order before their rows show) and answers every role from the line and
// the window when asked:
//   DisplayRole     the line's upload name
//   FontRole        the list's font, bold for a marked row (Main::
//                   RowHasNoOrder), italic for a row whose file could not be
//                   read (Main::LineReadable)
//   ForegroundRole  Main::FileList_CellTextPaint (red marked, blue otherwise)
//   DecorationRole  a warning icon for a file that cannot be sent, else
//                   none; the view draws it right after the name, so that
//                   every row's name starts at the same place
//   ToolTipRole     for a file that cannot be sent, why
//                   (GlobalMethods::RowCannotBeSent) and the file's path
// so a row always shows its line as it is; what changes a line's look
// outside the rows' own operations says so with refreshRows(), which
// repaints them.
//
// Rows join in one insertion per call of showNewLines() (a listing's batch,
// an import), so that a large folder costs one rows-inserted signal per
// batch, not one per image.
//
// FileListView keeps the handful of calls that the list widget it replaces
// answered (count(), item(row), itemSelectionChanged()), so that the window's
// users read rows the way they always did.
//
// GUI thread only.
#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QIcon>
#include <QListView>
#include <QVariant>

#include "order/orderstate.h"

class Main;

class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    FileListModel(Main *window, QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Rows for the lines that have joined the order since the last call:
    // one insertion. Nothing when every line has its row.
    void showNewLines();
    // Every line of the order afresh (a reset): after renames, or when the
    // rows no longer stand for the lines before them.
    void rebuild();
    // No rows (the lines are cleared by the caller, after this).
    void clear();
    // Takes line row out of the order together with its row.
    void removeLine(int row);
    // Rows first..last (clipped to the rows there are) show their lines anew.
    void refreshRows(int first, int last);

    // The font of the rows (the list's own) and the icon of an unreadable
    // file; set by the view.
    void setBaseFont(const QFont &font) { m_font = font; }

private:
    Main *m_window;
    int m_rows = 0;
    QFont m_font;
    mutable QIcon m_warning;
};

// What a row answers to the callers of FileListView::item(): the row's
// texts, font and icon as the list shows them. A handle for a row that
// does not exist is false and answers empty values.
class FileListRow {
public:
    FileListRow() = default;
    FileListRow(const FileListModel *model, int row) : m_model(model), m_row(row) {}

    explicit operator bool() const { return m_model && m_row >= 0 && m_row < m_model->rowCount(); }
    // Reads like the item pointer it stands in for: item(i)->text().
    const FileListRow *operator->() const { return this; }
    int row() const { return m_row; }

    QVariant data(int role) const;
    QString text() const { return data(Qt::DisplayRole).toString(); }
    QFont font() const { return data(Qt::FontRole).value<QFont>(); }
    QIcon icon() const { return data(Qt::DecorationRole).value<QIcon>(); }
    QString toolTip() const { return data(Qt::ToolTipRole).toString(); }

private:
    const FileListModel *m_model = nullptr;
    int m_row = -1;
};

class FileListView : public QListView {
    Q_OBJECT
public:
    FileListView(Main *window, QWidget *parent);

    FileListModel *rows() const { return m_model; }
    int count() const { return m_model->rowCount(); }
    FileListRow item(int row) const { return FileListRow(m_model, row); }
    // The row's look follows its line again (its mark after an order was
    // entered or deleted, its readability).
    void refreshRows(int first, int last) { m_model->refreshRows(first, last); }
    // Every row as wide as the widest of these names takes, bold, with its
    // icon: no name is cut or elided, and the list scrolls sideways to the
    // end of a long one. Called whenever rows join or leave.
    void holdNames(const OrderLineList &lines);
    // What holdNames gave the rows: the room of the widest name.
    int heldNameWidth() const { return m_nameWidth; }

signals:
    // The selection changed (as the list widget's signal of that name).
    void itemSelectionChanged();

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    bool event(QEvent *event) override;

private:
    FileListModel *m_model;
    int m_nameWidth = 0;
};
