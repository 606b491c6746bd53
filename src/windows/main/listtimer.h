// The timer that runs one listing for the main window (Main::myListTimer).
//
// Main::SortFilesAndDrawThumbs sets myFolderItem and starts the timer; its
// ticks (every 50 ms) then
//   1. start a new ListingThread on the item and show Main::ListingProgress;
//   2. copy the thread's progress into the bar while it walks (the thread
//      appends the new order lines in batches meanwhile);
//   3. once the listing has ended - finished, cancelled or failed part-way
//      alike - hand over to Main::doListingStuff (all lines appended so far
//      are listed) and stop.
// A failure has been told to the customer by the listing itself.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

class ListingThread;
class Main;

class ListTimer : public QTimer {
    Q_OBJECT
public:
    explicit ListTimer(Main *window);

    // The file or folder to list; set before the timer is started.
    QString myFolderItem;
    // True from the tick that started the listing until the hand-over.
    bool ThreadStarted = false;
    // The listing of the current or last run; kept until the next one.
    ListingThread *myThread() const;

    // One tick.
    void Event_Action();

private:
    Main *m_window;
    QPointer<ListingThread> m_thread;
};
