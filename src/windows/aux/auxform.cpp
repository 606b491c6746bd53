/*
 * Lays out a window's controls from designed rectangles and edge locks, and gives a window a
 * button that answers Return and Enter. The place method records each control with its design;
 * fitted then lets Form::arrange adapt the design to what the controls need now, and both the size
 * hint and setGeometry start from that result. The fitted places are not stored, so each layout
 * pass works them out again.
 */
#include "windows/aux/auxform.h"

#include "app/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QWidgetItem>

#include <functional>

namespace AuxForm {

namespace {
constexpr int kMinimumSide = 64;
constexpr int kMaximumSide = 32000;
} // namespace

LockedLayout::LockedLayout(QWidget *window, const QSize &designedContent)
    : QLayout(window), m_designed(designedContent)
{
    setContentsMargins(0, 0, 0, 0);
    // Makes Qt apply the layout's minimum and maximum size to the window itself; without it the
    // upper limit would not reach the window.
    setSizeConstraint(QLayout::SetMinAndMaxSize);
}

LockedLayout::~LockedLayout()
{
    // The layout owns the items, not the controls they wrap: deleting a widget item leaves its
    // widget to the parent window.
    for (const Placed &placed : std::as_const(m_items))
        delete placed.item;
}

void LockedLayout::place(QWidget *control, const QRect &designed, Locks locks)
{
    addChildWidget(control);
    m_items.append(Placed{new QWidgetItem(control), designed, locks});
    // Holds the control at its designed place until the first layout pass, which invalidate asks
    // for.
    control->setGeometry(designed);
    invalidate();
}

// The result has one entry per item, in the order of m_items; setGeometry pairs the two lists by
// index, so no item may be skipped here.
QList<Form::Placed> LockedLayout::fitted(QSize *content) const
{
    // The design grown where a text needs more room (Form::arrange): the
    // locks then work from the grown design.
    QList<Form::Placed> controls;
    for (const Placed &placed : std::as_const(m_items)) {
        Form::Placed c;
        c.control = placed.item->widget();
        c.designed = placed.designed;
        c.content = c.control ? Form::contentSize(c.control, placed.designed.size()) : QSize();
        controls.append(c);
    }
    *content = Form::arrange(controls, m_designed);
    return controls;
}

// Example: a control of 650 x 466 at (20, 14), designed for 690 x 500, in an area of 790 x 550 (dx
// 100, dy 50). With LockAll it becomes 750 x 516 at the same corner; with LockRight and LockBottom
// only, it keeps its size and moves to (120, 64). Without LockRight the horizontal place stays as
// designed, even if LockLeft is missing too. A shrinking area stops a stretched side at 0.
QRect LockedLayout::placeFor(const QRect &designed, Locks locks, const QSize &designedContent,
                             const QSize &content)
{
    const int dx = content.width() - designedContent.width();
    const int dy = content.height() - designedContent.height();
    QRect r = designed;
    if (locks.testFlag(LockRight)) {
        if (locks.testFlag(LockLeft))
            r.setWidth(std::max(0, r.width() + dx));
        else
            r.moveLeft(r.left() + dx);
    }
    if (locks.testFlag(LockBottom)) {
        if (locks.testFlag(LockTop))
            r.setHeight(std::max(0, r.height() + dy));
        else
            r.moveTop(r.top() + dy);
    }
    return r;
}

void LockedLayout::addItem(QLayoutItem *item)
{
    // An item added without a place fills the content area.
    m_items.append(Placed{item, QRect(QPoint(0, 0), m_designed), LockAll});
}

QLayoutItem *LockedLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index past the end is a
    // normal call.
    return index >= 0 && index < m_items.size() ? m_items.at(index).item : nullptr;
}

QLayoutItem *LockedLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The item leaves the list, so the destructor no longer frees it: the caller owns it now.
    return m_items.takeAt(index).item;
}

int LockedLayout::count() const { return int(m_items.size()); }

QSize LockedLayout::sizeHint() const
{
    QSize content;
    fitted(&content);
    return content;
}
QSize LockedLayout::minimumSize() const { return QSize(kMinimumSide, kMinimumSide); }
QSize LockedLayout::maximumSize() const { return QSize(kMaximumSide, kMaximumSide); }

void LockedLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QSize content;
    const QList<Form::Placed> controls = fitted(&content);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Placed &placed = m_items.at(i);
        // The places count from (0, 0); the shift puts them into the given rectangle, which starts
        // lower when the window has a menu bar.
        const QRect r = placeFor(controls.at(i).placed, placed.locks, content, rect.size()).translated(rect.topLeft());
        // A control takes exactly its place, whatever its own size policy.
        if (QWidget *control = placed.item->widget())
            control->setGeometry(r);
        else
            placed.item->setGeometry(r);
    }
}

void setDefaultButton(QWidget *window, QPushButton *button)
{
    // Outside a QDialog this does not make the keys work, hence the shortcuts below: Key_Return is
    // the main key, Key_Enter the one on the keypad.
    button->setDefault(true);
    // The shortcuts belong to the window and can outlive the button; the guarded pointer keeps
    // them from reaching a deleted one.
    const QPointer<QPushButton> target(button);
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [target] {
            if (target && target->isVisible() && target->isEnabled())
                target->click();
        });
    }
}

} // namespace AuxForm
