#include "windows/resume/unreadableorder.h"

#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/globalmethods.h"
#include "order/orderstate.h"
#include "order/uploadhandoff.h"
#include "upload/transfersettings.h"
#include "windows/main/mainwindow.h"
#include "windows/resume/backburner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <utility>

namespace {

QSet<QString> &handled()
{
    static QSet<QString> folders;
    return folders;
}

UnreadableOrder::Choice askInABox(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    QPushButton *reload = box.addButton(BackBurner::kReloadOrder(), QMessageBox::AcceptRole);
    box.addButton(BackBurner::kCancelOrder(), QMessageBox::DestructiveRole);
    box.setDefaultButton(reload);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (!box.clickedButton())
        return UnreadableOrder::Choice::Undecided;
    return box.clickedButton() == reload ? UnreadableOrder::Choice::Reload : UnreadableOrder::Choice::Cancel;
}

} // namespace

std::function<UnreadableOrder::Choice(QWidget *, const QString &, const QString &)> UnreadableOrder::ask =
    askInABox;

void UnreadableOrder::Handle(const QString &workingFolder, const QString &why, GlobalMethods::ResumeStop stop)
{
    if (handled().contains(workingFolder) || GlobalMethods::UploadFolderInUse(workingFolder))
        return;
    // Back in the main window already, to be sent anew.
    if (GlobalMethods::ReloadedFrom.asNewOrder && GlobalMethods::ReloadedFrom.workingFolder == workingFolder)
        return;
    handled().insert(workingFolder);
    const QString title = stop == GlobalMethods::ResumeStop::PictureUnsendable  ? kPictureTitle()
                          : stop == GlobalMethods::ResumeStop::OrderDataChanged ? kDataTitle()
                                                                                : kTitle();
    const Choice choice = ask(Main::existing(), title, why + QStringLiteral("\n\n") + kChoice());
    if (choice == Choice::Undecided) {
        // Closed without a choice: asked again at the next resume.
        handled().remove(workingFolder);
        return;
    }
    auto *job = new UnreadableOrder(workingFolder, choice);
    if (choice == Choice::Cancel) {
        // The resume that asked holds the order until it returns; the
        // removal takes it over then.
        QTimer::singleShot(0, job, [job] { job->start(); });
        return;
    }
    job->start();
}

bool UnreadableOrder::busy() { return !handled().isEmpty(); }

UnreadableOrder::UnreadableOrder(const QString &workingFolder, Choice choice)
    : QObject(Main::existing() ? static_cast<QObject *>(Main::existing()) : qApp),
      m_folder(workingFolder), m_choice(choice)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &UnreadableOrder::tick);
    // The job outlives the event loop (its parent, the main window, stays
    // to the program's end): a quit stops the removal here.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &UnreadableOrder::stopForQuit);
}

UnreadableOrder::~UnreadableOrder()
{
    // A removal from the server under way (the program quits) stops at once,
    // its line cut; the order stays held until its worker has ended.
    m_deletion.cancel([folder = m_folder, hold = m_hold] { GlobalMethods::ReleaseOrderFolder(folder, hold); });
    handled().remove(m_folder);
}

void UnreadableOrder::stopForQuit()
{
    // Cut, its worker then ends at once; the order stays, and is given up
    // once nothing of the removal runs.
    m_timer->stop();
    QFuture<OrderRemoval> worker = m_deletion.worker();
    m_deletion.cancel();
    if (worker.isValid())
        worker.waitForFinished();
    GlobalMethods::ReleaseOrderFolder(m_folder, std::exchange(m_hold, 0));
}

void UnreadableOrder::start()
{
    if (m_choice == Choice::Reload) {
        Main *main = Main::instance();
        m_linesBefore = GlobalMethods::CollectedOrderData.size();
        m_importing = true;
        GlobalMethods::BringToFront(main);
        main->reloadInterruptedOrder(m_folder, true);
    } else {
        // Held until its folder is gone: nothing sends it meanwhile, here or
        // in another copy of the program. The removal starts once the
        // folder's lock is taken.
        GlobalMethods::OrderFolderWork heldBy = GlobalMethods::OrderFolderWork::None;
        m_hold = GlobalMethods::ClaimOrderFolder(
            m_folder, GlobalMethods::OrderFolderWork::Cancel, &heldBy, this,
            [this](bool held, GlobalMethods::OrderFolderWork by) { folderAnswered(held, by); });
        if (!m_hold)
            return refused(heldBy);
        return;
    }
    m_timer->start();
}

void UnreadableOrder::folderAnswered(bool held, GlobalMethods::OrderFolderWork heldBy)
{
    if (!held) {
        m_hold = 0;
        return refused(heldBy);
    }
    m_removing = true;
    m_deletion.Start(TransferSettings::FromPreferences(), m_folder);
    m_timer->start();
}

void UnreadableOrder::refused(GlobalMethods::OrderFolderWork heldBy)
{
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), GlobalMethods::OrderFolderRefusal(m_folder, heldBy));
    finish();
}

void UnreadableOrder::tick()
{
    const QString name = QFileInfo(m_folder).fileName();
    if (m_importing) {
        if (Main::existing() && Main::existing()->busy())
            return;
        m_importing = false;
        // In the main window now; its folder stays until the order is kept
        // elsewhere.
        if (GlobalMethods::CollectedOrderData.size() > m_linesBefore
            && GlobalMethods::ReloadedFrom.workingFolder == m_folder)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), kReloaded().arg(name));
        else
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), kNotReloaded().arg(name));
        return finish();
    }
    if (m_removing && m_deletion.isRunning())
        return;
    // Its folder goes on a worker, still held; finished once it is gone.
    m_timer->stop();
    BackBurner::TellRemoval(m_deletion.result(), m_folder, std::exchange(m_hold, 0), this, [this] { finish(); });
}

void UnreadableOrder::finish()
{
    m_timer->stop();
    for (QWidget *window : GlobalMethods::OpenWindowsOf<BackBurnerKind>())
        dynamic_cast<BackBurnerKind *>(window)->RelistTheWindow = true;
    deleteLater();
}
