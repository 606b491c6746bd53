/*
 * Holds two replaceable functions, one asking for a save path and one showing a warning, which
 * start out as the Qt dialogs defined here. A replacement stays in force until resetToDefaults.
 */
#include "windows/aux/auxhooks.h"

#include "app/core/programinfo.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace AuxHooks {

namespace {

QString saveFileDialog(QWidget *parent, const QString &suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, QString(), QDir(folder).filePath(suggestedName));
}

void messageBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, ProgramInfo::name(), text, QMessageBox::Ok, parent);
    // Runs its own event loop, so timers and other events are still handled while the box is open.
    box.exec();
}

} // namespace

std::function<QString(QWidget *, const QString &)> chooseSaveFile = saveFileDialog;
std::function<void(QWidget *, const QString &)> showMessage = messageBox;

void resetToDefaults()
{
    chooseSaveFile = saveFileDialog;
    showMessage = messageBox;
}

} // namespace AuxHooks
