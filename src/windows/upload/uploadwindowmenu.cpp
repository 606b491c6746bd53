// The upload window's menu-item accessors.
#include "windows/upload/uploadwindow.h"

#include <QMenu>
#include <QMenuBar>

namespace {

// The action of that name among the bar's menus and their items; a menu is
// found by its own name, as its action on the bar.
QAction *findItem(const QList<QAction *> &actions, const QString &name)
{
    for (QAction *action : actions) {
        if (action->objectName() == name)
            return action;
        if (QMenu *menu = action->menu()) {
            if (menu->objectName() == name)
                return action;
            if (QAction *found = findItem(menu->actions(), name))
                return found;
        }
    }
    return nullptr;
}

QAction *menuItem(const UploadWindow *window, const char *name)
{
    const QMenuBar *bar = window->menuBar();
    return bar ? findItem(bar->actions(), QLatin1String(name)) : nullptr;
}

} // namespace

QAction *UploadWindow::EditMenu() const { return menuItem(this, "EditMenu"); }
QAction *UploadWindow::EditSelectAll() const { return menuItem(this, "EditSelectAll"); }
QAction *UploadWindow::UntitledMenu0() const { return menuItem(this, "UntitledMenu0"); }
QAction *UploadWindow::EditClear() const { return menuItem(this, "EditClear"); }
QAction *UploadWindow::EditPaste() const { return menuItem(this, "EditPaste"); }
QAction *UploadWindow::EditCopy() const { return menuItem(this, "EditCopy"); }
QAction *UploadWindow::EditCut() const { return menuItem(this, "EditCut"); }
QAction *UploadWindow::FileMenu() const { return menuItem(this, "FileMenu"); }
QAction *UploadWindow::FileSave() const { return menuItem(this, "FileSave"); }
QAction *UploadWindow::FilePrint() const { return menuItem(this, "FilePrint"); }
QAction *UploadWindow::FilePageSetup() const { return menuItem(this, "FilePageSetup"); }
