#include "windows/resume/sentorders.h"

#include "app/core/globalmethods.h"
#include "order/sentregister.h"
#include "order/uploadhandoff.h"
#include "upload/sentorder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

namespace {

Q_LOGGING_CATEGORY(lcSentOrders, "lumbrel.resume.sent")

// What the look at the working folder found and did, on a worker.
struct Finished {
    // Sent whole, their confirmation not taken: mailed from upload windows.
    QStringList toMail;
    bool othersLeft = false;
};

// Reads every order folder's mark; one sent and confirmed is recorded in
// the register of sent orders and then removed (under its lock), so that
// no copy of it is sent. Any thread.
Finished finishConfirmed(const QString &workingFolder)
{
    Finished found;
    const QDir working(workingFolder);
    const QFileInfoList entries =
        working.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString folder = entry.filePath();
        const SentOrder::State state = entry.isDir() && !entry.isSymLink() ? SentOrder::StateOf(folder)
                                                                           : SentOrder::State::NotSent;
        switch (state) {
        case SentOrder::State::NotSent:
            found.othersLeft = true;
            break;
        case SentOrder::State::MailSent: {
            if (GlobalMethods::UploadFolderInUse(folder))
                break;
            const QString mark = QDir(folder).filePath(QLatin1String(SentOrder::kMarkFileName));
            QString why;
            if (!SentRegister::Record(entry.fileName(), QFileInfo(mark).lastModified(), &why)) {
                qCWarning(lcSentOrders) << "a sent order could not be recorded, so its folder stays:" << folder << why;
                found.othersLeft = true;
            } else if (!GlobalMethods::RemoveFolder(folder)) {
                qCWarning(lcSentOrders) << "a sent order's folder could not be removed:" << folder;
                found.othersLeft = true;
            }
            break;
        }
        case SentOrder::State::MailPending:
            found.toMail << folder;
            break;
        }
    }
    return found;
}

} // namespace

namespace SentOrders {

bool FinishAll(QObject *parent)
{
    const QString workingFolder = GlobalMethods::WorkingFolder();
    if (!QDir(workingFolder).exists())
        return false;
    // The marks' reads, the register's synced save and the folders' locks
    // are a worker's; the windows stay live meanwhile, as for the prompt
    // that follows.
    QFutureWatcher<Finished> finishing;
    QEventLoop wait;
    QObject::connect(&finishing, &QFutureWatcher<Finished>::finished, &wait, &QEventLoop::quit);
    finishing.setFuture(QtConcurrent::run(&finishConfirmed, workingFolder));
    if (!finishing.isFinished())
        wait.exec();
    const Finished found = finishing.result();
    for (const QString &folder : found.toMail) {
        // Mailed by an upload window of its own, which sends nothing again.
        if (GlobalMethods::UploadFolderInUse(folder))
            continue;
        auto *resumer = new UploadResumer(folder, parent);
        resumer->setAutoDelete(true);
        resumer->Run();
    }
    return found.othersLeft;
}

} // namespace SentOrders
