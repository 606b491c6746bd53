#include "windows/aux/auxform.h"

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
    setSizeConstraint(QLayout::SetMinAndMaxSize);
}

LockedLayout::~LockedLayout()
{
    for (const Placed &placed : std::as_const(m_items))
        delete placed.item;
}

void LockedLayout::place(QWidget *control, const QRect &designed, Locks locks)
{
    addChildWidget(control);
    m_items.append(Placed{new QWidgetItem(control), designed, locks});
    control->setGeometry(designed);
    fitToWidth(control);
    invalidate();
}

void LockedLayout::fitToWidth(QWidget *control)
{
    auto *label = qobject_cast<QLabel *>(control);
    std::function<bool()> tooBig;
    if (label && label->wordWrap())
        tooBig = [label] { return label->heightForWidth(label->width()) > label->height(); };
    else if ((label && !label->text().contains(QLatin1Char('\n'))) || qobject_cast<QAbstractButton *>(control))
        tooBig = [control] { return control->sizeHint().width() > control->width(); };
    else
        return;
    QFont font = control->font();
    while (tooBig() && font.pointSizeF() > 7) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        control->setFont(font);
    }
}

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
    return index >= 0 && index < m_items.size() ? m_items.at(index).item : nullptr;
}

QLayoutItem *LockedLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index).item;
}

int LockedLayout::count() const { return int(m_items.size()); }

QSize LockedLayout::sizeHint() const { return m_designed; }
QSize LockedLayout::minimumSize() const { return QSize(kMinimumSide, kMinimumSide); }
QSize LockedLayout::maximumSize() const { return QSize(kMaximumSide, kMaximumSide); }

void LockedLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (const Placed &placed : std::as_const(m_items)) {
        const QRect r = placeFor(placed.designed, placed.locks, m_designed, rect.size()).translated(rect.topLeft());
        // A control takes exactly its place, whatever its own size policy.
        if (QWidget *control = placed.item->widget())
            control->setGeometry(r);
        else
            placed.item->setGeometry(r);
    }
}

void setDefaultButton(QWidget *window, QPushButton *button)
{
    button->setDefault(true);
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
