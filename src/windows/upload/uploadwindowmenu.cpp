// The upload window's menu-item accessors.
#include "windows/upload/uploadwindow.h"

#include "app/menubars.h"

#include <QMenuBar>

namespace {

// Looks the item up by name in this window's own menu bar on every call, so no pointer is kept
// that could go stale when the bar changes.
QAction *menuItem(const UploadWindow *window, const char *name)
{
    return MenuBarItem(window->menuBar(), QLatin1String(name));
}

} // namespace

// The accessors differ only in the name they pass. The compiler does not check that string, so
// when an item is renamed its name here has to change with it.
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
