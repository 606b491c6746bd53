// The timer that runs one listing for the main window (Main::myListTimer).
//
// Main::SortFilesAndDrawThumbs sets myFolderItem and arms the timer: its
// first tick comes in the next turn of the event loop, the others every
// 50 ms. The ticks
//   1. start a new ListingThread on the item and show Main::ListingProgress;
//   2. copy the thread's progress into the bar while it walks (the thread
//      appends the new order lines in batches meanwhile, and each batch
//      shows its rows as it arrives: Main::showListedLines);
//   3. once the listing has ended - finished, cancelled or failed part-way
//      alike - hand over to Main::doListingStuff (all lines appended so far
//      are listed) and stop. The listing's end runs this step itself, at
//      once; a tick finds it only for a listing that could not start.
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

    // Starts the timer for a listing of myFolderItem.
    void Arm();
    // One tick.
    void Event_Action();

private:
    Main *m_window;
    QPointer<ListingThread> m_thread;
};
