/*
 * Binds the download window's two desktop questions to the default functions here. Both bindings
 * are global, so a replacement stays in force for later windows until resetToDefaults() runs.
 */
#include "windows/update/updatehooks.h"

#include "windows/update/updatealertwindow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

QString userDesktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

bool askReplace(QWidget *parent, const QString &path)
{
    const QString text = UpdateAlertWindow::kReplaceFile().arg(QFileInfo(path).fileName());
    // Anything but Yes, closing the box included, counts as a refusal and keeps the existing file.
    return QMessageBox::question(parent, UpdateAlertWindow::kTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace

namespace UpdateHooks {

std::function<QString()> desktopFolder = userDesktop;
std::function<bool(QWidget *, const QString &)> askReplaceFile = askReplace;

void resetToDefaults()
{
    desktopFolder = userDesktop;
    askReplaceFile = askReplace;
}

} // namespace UpdateHooks
