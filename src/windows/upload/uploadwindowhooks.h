// What the upload windows reach through hooks: the transfer settings an
// upload starts with, the question before the program quits while uploads
// run, the mail client's reply time-out, and the program's quit. Tests set them; the defaults are the
// program's own.
//
// GUI thread only.
#pragma once

#include "upload/transfersettings.h"

#include <QString>

#include <functional>

class QWidget;

namespace UploadWindowHooks {

// The lab's file-server settings for an upload that starts now. Default:
// TransferSettings::FromPreferences.
extern std::function<TransferSettings()> transferSettings;
// Asked once when the customer quits while uploads run: true to pause them
// and quit. Default: a modal question over parent.
extern std::function<bool(QWidget *parent)> askStopUploads;
// Asked when a quit waits for an order whose preparation then failed (its
// window says why: reason): true to go on with the quit, which closes that
// window; false keeps the program running, and a later Quit asks again.
// Default: a modal question over parent.
extern std::function<bool(QWidget *parent, const QString &reason)> askQuitAfterFailure;
// The mail client's reply time-out for an order's confirmation, in
// milliseconds; 0 (the default) leaves the client's own.
extern int mailReplyTimeoutMs;
// Quits the program the way the Quit command does (the main window saves
// the preferences as it closes). Default: the Quit command.
extern std::function<void()> quit;
// A resumed card order's form is kept without the card code: before it is
// sent the customer gives the code again. Opens the way to give it (the
// payment window, which sets this hook) and calls done once, later, with
// the code, or "" when none was given. Default: done("") at once, queued.
extern std::function<void(QWidget *window, const QString &orderName, std::function<void(const QString &code)> done)>
    askCardCode;
// A resumed order whose form was never written and whose payment the
// preferences do not keep: before its form is written the customer
// chooses the payment. Opens the way to choose it (the payment window,
// which sets this hook) and calls done once, later, with true when a
// payment was chosen and stored (PaymentChoice), false when the customer
// went away without one. Default: done(false) at once, queued.
extern std::function<void(QWidget *window, const QString &orderName, std::function<void(bool chosen)> done)>
    askPayment;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace UploadWindowHooks
