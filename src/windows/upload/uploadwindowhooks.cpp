/*
 * Defines the hooks the upload windows call and the default behind each one. The defaults sit in
 * the unnamed namespace: both quit questions run through askQuit, which holds a modal box and
 * returns the answer, while the card-code and payment defaults answer later through the callback
 * they are given. The hooks are plain globals, so a value a test assigns stays in force until
 * resetToDefaults puts the defaults back.
 */
#include "windows/upload/uploadwindowhooks.h"

#include "app/core/appstate.h"
#include "app/menubars.h"
#include "windows/upload/uploadwindow.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace UploadWindowHooks {

namespace {

TransferSettings fromPreferences() { return TransferSettings::FromPreferences(); }

// Asks the Quit question modally over parent. The box is the parent's
// child: a parent that closes meanwhile (an upload window that ends, a
// notice that goes by itself) takes the box with it, and the answer is No.
bool askQuit(QWidget *parent, QMessageBox::Icon icon, const QString &text, const std::function<void(QMessageBox *)> &watch = {})
{
    // The QPointer goes null if parent deletes the box while exec() runs; a plain pointer would
    // dangle at the check below and be deleted a second time.
    QPointer<QMessageBox> box = new QMessageBox(icon, AppState::kFileQuit(), text, QMessageBox::NoButton, parent);
    QPushButton *quitNow = box->addButton(AppState::kFileQuit(), QMessageBox::AcceptRole);
    QPushButton *keepOn = box->addButton(AppState::kCancel(), QMessageBox::RejectRole);
    // Return keeps the program running; quitting takes a deliberate choice.
    box->setDefaultButton(keepOn);
    if (watch)
        watch(box);
    box->exec();
    if (!box)
        return false;
    const bool quit = box->clickedButton() == quitNow;
    delete box.data();
    return quit;
}

bool askTheCustomer(QWidget *parent)
{
    return askQuit(parent, QMessageBox::Question, UploadWindow::kStopUploadsQuestion(), [](QMessageBox *box) {
        // The uploads may end while the question is open: it says so then.
        auto *watch = new QTimer(box);
        watch->setInterval(200);
        // The box is both the timer's parent and the connection's context, so the raw pointer in
        // the lambda cannot outlive it. Comparing the text first avoids setting the same text
        // again every 200 ms.
        QObject::connect(watch, &QTimer::timeout, box, [box] {
            if (!UploadWindow::UploadsUnderWay() && box->text() != UploadWindow::kUploadsEndedQuestion())
                box->setText(UploadWindow::kUploadsEndedQuestion());
        });
        watch->start();
    });
}

bool askAfterFailure(QWidget *parent, const QString &reason)
{
    return askQuit(parent, QMessageBox::Warning, UploadWindow::kQuitAfterFailureQuestion().arg(reason));
}

void quitCommand() { MenuHandlers::Choose(nullptr, QStringLiteral("FileQuit")); }

void noCardCode(QWidget *window, const QString &, std::function<void(const QString &)> done)
{
    qInfo("no way to ask for the card code is registered");
    // The zero timer runs done only after the caller has returned to the event loop, and with
    // window as context it is dropped if the window is destroyed first.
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
int mailReplyTimeoutMs = 0;
std::function<void()> quit = quitCommand;
std::function<void(QWidget *, const QString &, std::function<void(const QString &)>)> askCardCode = noCardCode;
std::function<void(QWidget *, const QString &, std::function<void(bool)>)> askPayment = noPayment;

void resetToDefaults()
{
    // Keep this list in step with the initialisers above: a hook left out here would carry one
    // test's function into the next.
    transferSettings = fromPreferences;
    askStopUploads = askTheCustomer;
    askQuitAfterFailure = askAfterFailure;
    mailReplyTimeoutMs = 0;
    quit = quitCommand;
    askCardCode = noCardCode;
    askPayment = noPayment;
}

} // namespace UploadWindowHooks
