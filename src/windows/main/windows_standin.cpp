/*
 * Lists the order folders found in the working folder and lets the user send one again, and asks
 * the question about unfinished uploads. The list has no change notice to rely on: a timer, a new
 * selection, a click on Resume and a finished resume all lead to Refill(), which compares the disk
 * with the rows and sets the button anew.
 */
#include "windows/main/windows_standin.h"

#include "app/core/appstate.h"
#include "app/globalmethods.h"
#include "app/transcriptfield.h"
#include "order/orderstate.h"
#include "order/runsheet.h"
#include "order/uploadhandoff.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/mainwindow.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace MainStandins {

BackBurnerStandin::BackBurnerStandin()
    : m_orders(new QListWidget(this)), m_resume(new QPushButton(kResume(), this)), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(420, 320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_orders);
    layout->addWidget(m_resume, 0, Qt::AlignRight);
    connect(m_orders, &QListWidget::itemSelectionChanged, this, &BackBurnerStandin::Refill);
    connect(m_resume, &QPushButton::clicked, this, [this] {
        const QList<QListWidgetItem *> chosen = m_orders->selectedItems();
        if (chosen.isEmpty())
            return;
        const QString folder = chosen.constFirst()->data(Qt::UserRole).toString();
        // Read on a worker; an order whose upload window is open is refused
        // by the resume itself. Closing this window does not stop it.
        auto *resumer = new UploadResumer(folder);
        resumer->setAutoDelete(true);
        // With this window as the receiver, Qt drops the connection when the window is destroyed,
        // so a resume that ends later does not call into a deleted object.
        connect(resumer, &UploadResumer::finished, this, &BackBurnerStandin::Refill);
        resumer->Run();
        Refill();
    });
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &BackBurnerStandin::Refill);
    m_timer->start();
    Refill();
}

void BackBurnerStandin::Refill()
{
    RelistTheWindow = false;
    const QDir working(GlobalMethods::WorkingFolder());
    const QStringList folders = working.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList shown;
    for (int i = 0; i < m_orders->count(); ++i)
        shown << m_orders->item(i)->text();
    // Rebuilt only when the names differ, because clear() drops the selection. With rows A and B
    // and folders A and B, the chosen row survives each tick; once a folder C appears, the rows
    // are made anew and the user has to choose again.
    if (shown != folders) {
        // Clearing the list may change the selection, whose signal is connected to Refill();
        // blocked, it cannot start a second refill inside this one.
        const QSignalBlocker block(m_orders);
        m_orders->clear();
        for (const QString &name : folders) {
            auto *item = new QListWidgetItem(name, m_orders);
            item->setData(Qt::UserRole, working.filePath(name));
        }
    }
    m_resume->setEnabled(!m_orders->selectedItems().isEmpty() && !GlobalMethods::CheckForUploadsInProgress());
}

bool askResumePartial(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, CrashCatcherTexts::kTitle(), CrashCatcherTexts::kMessage(),
                    QMessageBox::NoButton, parent);
    QPushButton *proceed = box.addButton(AppState::kOK(), QMessageBox::AcceptRole);
    box.addButton(AppState::kCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(proceed);
    box.exec();
    // Cancel, Escape and closing the box all leave another button than proceed, so they count as
    // no.
    return box.clickedButton() == proceed;
}

} // namespace MainStandins
