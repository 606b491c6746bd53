// What the auxiliary windows' suites share: finding their windows and
// clearing them away.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace auxtest {

// The top-level windows, guarded: deleting one deletes its menus too.
inline QList<QPointer<QWidget>> topLevel()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    return windows;
}

// The visible windows of a class.
template <typename Window>
QList<Window *> openWindows()
{
    QList<Window *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            found << window;
    return found;
}

// Deletes every window of a class (default: every visible window).
template <typename Window>
void deleteWindowsOf()
{
    for (const QPointer<QWidget> &w : topLevel())
        if (qobject_cast<Window *>(w.data()))
            delete w.data();
}
inline void deleteVisibleWindows()
{
    for (const QPointer<QWidget> &w : topLevel())
        if (w && w->isVisible())
            delete w.data();
}

// Deletes what close() left for the event loop.
inline void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace auxtest
