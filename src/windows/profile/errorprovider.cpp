/*
 * Keeps one mark for each field and groups the marks into rows, so that fields standing side by
 * side share one message label. ShowError creates or updates the mark, finds or opens its row and
 * hands over to showRow, which rebuilds the label from the marks still in that row. A change of
 * the field's text leads to removeMark, which ends in showRow again. Marks refer to rows by index,
 * so a row is emptied but never taken out of the list.
 */
#include "windows/profile/errorprovider.h"

#include "app/form.h"
#include "app/formfont.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kSignSize = 14;
constexpr int kGap = 2;

QIcon errorIcon(const QWidget *widget)
{
    return widget->style()->standardIcon(QStyle::SP_MessageBoxCritical);
}

// Both ends count, as QRect::bottom() is the last pixel inside: 185 to 204 shares a row with 204
// to 223, but not with 205 to 224.
bool sharesRows(const QRect &a, int top, int bottom) { return a.top() <= bottom && a.bottom() >= top; }

} // namespace

ErrorProvider::ErrorProvider(QObject *parent) : QObject(parent) {}

ErrorProvider::~ErrorProvider()
{
    // Signs and labels are children of the form or the field, not of this object, so they need
    // their own removal; the guarded pointers are null where the form has already deleted them.
    for (const Mark &mark : std::as_const(m_marks)) {
        if (mark.sign)
            mark.sign->deleteLater();
    }
    for (const Row &row : std::as_const(m_rows)) {
        if (row.label)
            row.label->deleteLater();
    }
}

void ErrorProvider::ShowError(QWidget *source, const QString &message, bool centerVertically,
                              bool placementToLeft)
{
    if (!source)
        return;
    // A first call inserts a mark with no sign and row -1. A later call finds the old one and
    // skips the creation below, so the signals are connected once.
    Mark &mark = m_marks[source];
    mark.field = source;
    mark.message = message;
    auto *field = qobject_cast<QLineEdit *>(source);
    if (!mark.sign) {
        if (field) {
            mark.sign = field->addAction(errorIcon(field), placementToLeft ? QLineEdit::LeadingPosition
                                                                           : QLineEdit::TrailingPosition);
            connect(field, &QLineEdit::textChanged, this, [this, source] { removeMark(source); });
        } else if (source->parentWidget()) {
            auto *sign = new QLabel(source->parentWidget());
            sign->setPixmap(errorIcon(source).pixmap(kSignSize, kSignSize));
            sign->setFixedSize(kSignSize, kSignSize);
            const QRect box = Form::designedPlace(source);
            // QRect::right() is left + width - 1, hence the + 1: a control at 100, 50 wide, gets
            // its sign at 152, or at 84 on the left.
            const int x = placementToLeft ? box.left() - kGap - kSignSize : box.right() + 1 + kGap;
            const int y = centerVertically ? box.top() + (box.height() - kSignSize) / 2 : box.top();
            Form::place(sign, "ErrorSign", x, y, kSignSize, kSignSize);
            sign->show();
            mark.sign = sign;
        }
        // A field that goes takes its mark along; its form is going too.
        connect(source, &QObject::destroyed, this, [this, source] {
            // The widget is being destroyed here, so source serves only as a key. The row is read
            // before the mark is removed.
            const qsizetype row = m_marks.value(source).row;
            m_marks.remove(source);
            if (row >= 0)
                m_rows[row].fields.removeAll(source);
        });
    }
    if (auto *action = qobject_cast<QAction *>(mark.sign.data()))
        action->setToolTip(message);
    else if (auto *label = qobject_cast<QLabel *>(mark.sign.data()))
        label->setToolTip(message);
    source->setAccessibleDescription(message);

    // The field's row: the one whose line of text is already there, or a
    // new one, under the field as the form's design has it.
    QWidget *form = source->parentWidget();
    if (mark.row < 0 && form) {
        const QRect place = Form::designedPlace(source);
        for (qsizetype r = 0; r < m_rows.size() && mark.row < 0; ++r) {
            if (m_rows[r].form == form && sharesRows(place, m_rows[r].top, m_rows[r].bottom))
                mark.row = r;
        }
        if (mark.row < 0) {
            Row row;
            row.form = form;
            row.top = place.top();
            row.bottom = place.bottom();
            m_rows.append(row);
            mark.row = m_rows.size() - 1;
        }
        Row &row = m_rows[mark.row];
        row.fields.append(source);
        // The row grows to cover its fields: 333 to 352 joined by 334 to 354 becomes 333 to 354,
        // and later fields are compared with that.
        row.top = std::min(row.top, place.top());
        row.bottom = std::max(row.bottom, place.bottom());
    }
    // A source without a parent has no row, and so no message text.
    if (mark.row >= 0)
        showRow(mark.row);
}

void ErrorProvider::showRow(qsizetype r)
{
    Row &row = m_rows[r];
    if (!row.form)
        return;
    QStringList messages;
    int left = -1;
    int right = -1;
    for (const QWidget *field : std::as_const(row.fields)) {
        const QString message = m_marks.value(field).message;
        // Fields with the same message share one line.
        if (!messages.contains(message))
            messages << message;
        const QRect place = Form::designedPlace(field);
        right = std::max(right, place.right());
        left = left < 0 ? place.left() : std::min(left, place.left());
    }
    // A row without a message takes no room: its line goes, and the form
    // goes back to what it needs without it.
    if (messages.isEmpty()) {
        // Deleting through the guarded pointer nulls it, so the next error in this row builds a
        // new label.
        delete row.label;
        Form::fit(row.form);
        return;
    }
    if (!row.label) {
        row.label = new QLabel(row.form);
        row.label->setWordWrap(true);
        row.label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row.label->setTextFormat(Qt::PlainText);
        row.label->setFont(FormFont::system(10));
        QPalette palette = row.label->palette();
        palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
        row.label->setPalette(palette);
    }
    // From the caption before the first marked field (the row's leftmost
    // control that ends before it) to the last marked field's end.
    for (const QObject *child : row.form->children()) {
        const auto *control = qobject_cast<const QWidget *>(child);
        if (!control || control == row.label || control->isWindow() || control->isHidden())
            continue;
        const QRect place = Form::designedPlace(control);
        if (sharesRows(place, row.top, row.bottom) && place.right() < left && place.left() >= 0)
            left = std::min(left, place.left());
    }
    left = std::max(0, left);
    // Directly under the row, with no height of its own in the design: the
    // form gives it the lines its text takes.
    Form::place(row.label, "ErrorMessage", left, row.bottom + 2, right + 1 - left, 0);
    row.label->setText(messages.join(u'\n'));
    row.label->show();
    Form::fit(row.form);
}

void ErrorProvider::removeMark(const QWidget *source)
{
    // Looks up without inserting, so an unmarked field is left alone.
    const auto it = m_marks.find(source);
    if (it == m_marks.end())
        return;
    // A sign beside the field goes at once, with the room it took.
    if (qobject_cast<QLabel *>(it->sign.data()))
        delete it->sign.data();
    else if (it->sign)
        it->sign->deleteLater();
    if (it->field) {
        it->field->setAccessibleDescription(QString());
        // Drops both connections made in ShowError; otherwise marking the field again would double
        // them.
        disconnect(it->field, nullptr, this, nullptr);
    }
    // Copied first, because erasing invalidates the iterator.
    const qsizetype row = it->row;
    m_marks.erase(it);
    if (row >= 0) {
        m_rows[row].fields.removeAll(source);
        showRow(row);
    }
}

bool ErrorProvider::hasError(const QWidget *source) const { return m_marks.contains(source); }

QString ErrorProvider::errorMessage(const QWidget *source) const { return m_marks.value(source).message; }

QLabel *ErrorProvider::messageLabel(const QWidget *source) const
{
    const auto it = m_marks.constFind(source);
    if (it == m_marks.constEnd() || it->row < 0)
        return nullptr;
    return m_rows[it->row].label.data();
}
