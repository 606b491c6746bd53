#include "windows/main/listtimer.h"

#include "windows/main/listingthread.h"
#include "windows/main/mainwindow.h"

#include <QProgressBar>

ListTimer::ListTimer(Main *window) : QTimer(window), m_window(window)
{
    setInterval(50);
    connect(this, &QTimer::timeout, this, &ListTimer::Event_Action);
}

ListingThread *ListTimer::myThread() const { return m_thread; }

void ListTimer::Event_Action()
{
    QProgressBar *bar = m_window->ListingProgress();
    if (!ThreadStarted) {
        if (m_thread)
            m_thread->deleteLater();
        m_thread = new ListingThread(this);
        m_thread->myFolderItem = myFolderItem;
        m_thread->Run();
        ThreadStarted = true;
        bar->show();
        return;
    }
    // A listing that could not start, or that ended in any way, is handed
    // over with whatever it appended.
    if (!m_thread || !m_thread->isRunning()) {
        if (m_thread && m_thread->outcome().renamedListed)
            m_window->WhereToStartListing = 0;
        m_window->doListingStuff();
        ThreadStarted = false;
        stop();
        return;
    }
    const int progress = m_thread->myProgress();
    if (progress != bar->value())
        bar->setValue(progress);
}
