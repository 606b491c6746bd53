// Form support shared by the auxiliary windows.
//
// Each window is laid out as designed: a content area of a designed size
// (below the window's menu bar), and every control at its designed place,
// locked to some of the content area's edges. When the window is resized, a
// control locked to both opposite edges stretches with it, one locked to the
// right (or bottom) edge only moves with that edge, and one locked to the
// left (or top) only stays where it is:
//
//     auto *form = new AuxForm::LockedLayout(this, QSize(442, 396));
//     form->setMenuBar(specialMenu::instance()->buildFor(this));
//     form->place(m_log, QRect(20, 14, 402, 260), AuxForm::LockAll);
//     resize(form->totalSizeHint());
//
// The content area can be made as small as 64 x 64 and as large as
// 32000 x 32000; controls that no longer fit are cut off.
#pragma once

#include "app/form.h"

#include <QFont>
#include <QLayout>
#include <QList>
#include <QMenuBar>
#include <QRect>
#include <QSize>

class QPushButton;

namespace AuxForm {

enum Lock { LockLeft = 0x1, LockTop = 0x2, LockRight = 0x4, LockBottom = 0x8 };
Q_DECLARE_FLAGS(Locks, Lock)
inline constexpr Locks LockTopLeft = Locks(LockLeft | LockTop);
inline constexpr Locks LockAll = Locks(LockLeft | LockTop | LockRight | LockBottom);

class LockedLayout : public QLayout {
public:
    // Installs itself as the window's layout.
    LockedLayout(QWidget *window, const QSize &designedContent);
    ~LockedLayout() override;

    // Adds the control to the window at its designed place. A text that does
    // not fit its place gets the room it needs (Form::arrange): the grown
    // design is what the locks work from and what the window's size hint
    // holds.
    void place(QWidget *control, const QRect &designed, Locks locks);

    // Where a control designed at that place goes when the content area is
    // now of that size.
    static QRect placeFor(const QRect &designed, Locks locks, const QSize &designedContent,
                          const QSize &content);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<Form::Placed> fitted(QSize *content) const;
    struct Placed {
        QLayoutItem *item;
        QRect designed;
        Locks locks;
    };
    QSize m_designed;
    QList<Placed> m_items;
};

// Return and Enter click the button while it is visible and enabled, as a
// dialog's default button does; it is also drawn as the default button.
void setDefaultButton(QWidget *window, QPushButton *button);

} // namespace AuxForm

Q_DECLARE_OPERATORS_FOR_FLAGS(AuxForm::Locks)
