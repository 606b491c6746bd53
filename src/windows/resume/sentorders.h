// Orders that reached the lab's server whole in an earlier run but whose
// working folder is still in "Temp" (the program was killed or ended while
// it mailed the confirmation, or before it removed the folder): the start
// finishes them before it asks about unfinished uploads. One whose mail the
// lab took is removed; one whose mail had not been taken is handed to an
// upload window, which mails it without sending anything again and removes
// it once the lab's mail server took the mail (UploadWindow, SentOrder);
// otherwise it stays for the next start. Neither is offered for resumption.
// The folders are read, and the confirmed ones removed, on a worker.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace SentOrders {

// Finishes every marked order folder of the working folder; the readers of
// the orders to mail are children of parent (so that the main window's
// Resume Partial Uploads sees them). Answers whether the working folder
// still holds anything else. It runs the event loop until the worker is
// done.
bool FinishAll(QObject *parent);

} // namespace SentOrders
