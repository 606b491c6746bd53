#include "windows/main/listtimer.h"

#include "windows/main/listingthread.h"
#include "windows/main/mainwindow.h"

#include <QProgressBar>

namespace {
constexpr int kTickMs = 50;
} // namespace

ListTimer::ListTimer(Main *window) : QTimer(window), m_window(window)
{
    setInterval(kTickMs);
    connect(this, &QTimer::timeout, this, &ListTimer::Event_Action);
}

void ListTimer::Arm()
{
    // The walk starts in the next turn, not a poll interval later.
    start(0);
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
        // Each batch shows as it arrives, and the end is handed over at
        // once rather than at the next tick.
        ListingThread *listing = m_thread;
        connect(listing, &ListingThread::linesAppended, this, [this, listing] {
            m_window->showListedLines(listing->outcome().renamedListed);
        });
        connect(listing, &ListingThread::finished, this, [this, listing] {
            if (listing == m_thread && ThreadStarted)
                Event_Action();
        });
        m_thread->Run();
        ThreadStarted = true;
        setInterval(kTickMs);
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
