#include "windows/resume/sentorders.h"

#include "app/core/globalmethods.h"
#include "order/sentregister.h"
#include "order/uploadhandoff.h"
#include "upload/sentorder.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSentOrders, "lumbrel.resume.sent")

} // namespace

namespace SentOrders {

bool FinishAll(QObject *parent)
{
    const QDir working(GlobalMethods::WorkingFolder());
    if (!working.exists())
        return false;
    bool othersLeft = false;
    const QFileInfoList entries =
        working.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString folder = entry.filePath();
        const SentOrder::State state = entry.isDir() && !entry.isSymLink() ? SentOrder::StateOf(folder)
                                                                           : SentOrder::State::NotSent;
        switch (state) {
        case SentOrder::State::NotSent:
            othersLeft = true;
            break;
        case SentOrder::State::MailSent: {
            // Sent and confirmed: nothing is left to do but to remove it,
            // once the register has it (so that no copy of it is sent).
            if (GlobalMethods::UploadFolderInUse(folder))
                break;
            const QString mark = QDir(folder).filePath(QLatin1String(SentOrder::kMarkFileName));
            QString why;
            if (!SentRegister::Record(entry.fileName(), QFileInfo(mark).lastModified(), &why)) {
                qCWarning(lcSentOrders) << "a sent order could not be recorded, so its folder stays:" << folder << why;
                othersLeft = true;
            } else if (!GlobalMethods::RemoveFolder(folder)) {
                qCWarning(lcSentOrders) << "a sent order's folder could not be removed:" << folder;
                othersLeft = true;
            }
            break;
        }
        case SentOrder::State::MailPending: {
            // Its confirmation had not been taken: mailed by an upload
            // window of its own, which sends nothing again.
            if (GlobalMethods::UploadFolderInUse(folder))
                break;
            auto *resumer = new UploadResumer(folder, parent);
            resumer->setAutoDelete(true);
            resumer->Run();
            break;
        }
        }
    }
    return othersLeft;
}

} // namespace SentOrders
