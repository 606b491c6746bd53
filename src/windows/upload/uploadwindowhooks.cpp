#include "windows/upload/uploadwindowhooks.h"

#include "app/core/appstate.h"
#include "app/menubars.h"
#include "windows/upload/uploadwindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace UploadWindowHooks {

namespace {

TransferSettings fromPreferences() { return TransferSettings::FromPreferences(); }

bool askTheCustomer(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, AppState::kFileQuit(), UploadWindow::kStopUploadsQuestion(),
                    QMessageBox::NoButton, parent);
    QPushButton *quitNow = box.addButton(AppState::kFileQuit(), QMessageBox::AcceptRole);
    QPushButton *keepOn = box.addButton(AppState::kCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(keepOn);
    box.exec();
    return box.clickedButton() == quitNow;
}

bool askAfterFailure(QWidget *parent, const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, AppState::kFileQuit(), UploadWindow::kQuitAfterFailureQuestion().arg(reason),
                    QMessageBox::NoButton, parent);
    QPushButton *quitNow = box.addButton(AppState::kFileQuit(), QMessageBox::AcceptRole);
    QPushButton *keepOn = box.addButton(AppState::kCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(keepOn);
    box.exec();
    return box.clickedButton() == quitNow;
}

void quitCommand() { MenuHandlers::Choose(nullptr, QStringLiteral("FileQuit")); }

void noCardCode(QWidget *window, const QString &, std::function<void(const QString &)> done)
{
    qInfo("no way to ask for the card code is registered");
    QTimer::singleShot(0, window, [done = std::move(done)] { done(QString()); });
}

void noPayment(QWidget *window, const QString &, std::function<void(bool)> done)
{
    qInfo("no way to ask for the payment is registered");
    QTimer::singleShot(0, window, [done = std::move(done)] { done(false); });
}

} // namespace

std::function<TransferSettings()> transferSettings = fromPreferences;
std::function<bool(QWidget *)> askStopUploads = askTheCustomer;
std::function<bool(QWidget *, const QString &)> askQuitAfterFailure = askAfterFailure;
std::function<void()> quit = quitCommand;
std::function<void(QWidget *, const QString &, std::function<void(const QString &)>)> askCardCode = noCardCode;
std::function<void(QWidget *, const QString &, std::function<void(bool)>)> askPayment = noPayment;

void resetToDefaults()
{
    transferSettings = fromPreferences;
    askStopUploads = askTheCustomer;
    askQuitAfterFailure = askAfterFailure;
    quit = quitCommand;
    askCardCode = noCardCode;
    askPayment = noPayment;
}

} // namespace UploadWindowHooks
