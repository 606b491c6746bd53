#include "windows/orderentry/orderentry_standin.h"

#include "app/globalmethods.h"
#include "order/labmodule.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace OrderEntryStandins {

namespace {

// The chooser's cache worker, when a main window holds a chooser.
CardCacheThread *cacheThread()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *thread = window->findChild<CardCacheThread *>())
            return thread;
    }
    return nullptr;
}

QList<GreetingCardStandin *> openCardWindows()
{
    QList<GreetingCardStandin *> open;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *cards = qobject_cast<GreetingCardStandin *>(window); cards && cards->isVisible())
            open << cards;
    }
    return open;
}

} // namespace

GreetingCardStandin::GreetingCardStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(320, 360);
    auto *layout = new QVBoxLayout(this);
    m_cards = new QListWidget(this);
    layout->addWidget(m_cards);
    m_listingTimer = new QTimer(this);
    m_listingTimer->setInterval(200);
    connect(m_listingTimer, &QTimer::timeout, this, &GreetingCardStandin::ListingTimer_Action);
    m_listingTimer->start();
    ListingTimer_Action();
}

void GreetingCardStandin::ListingTimer_Action()
{
    const CardCacheThread *thread = cacheThread();
    if (thread && thread->isRunning())
        return;
    m_listingTimer->stop();
    m_cards->clear();
    m_cards->addItems(LabModule::GreetingCardList());
}

void openGreetingCardWindow()
{
    const QList<GreetingCardStandin *> open = openCardWindows();
    if (!open.isEmpty()) {
        GlobalMethods::BringToFront(open.first());
        return;
    }
    (new GreetingCardStandin)->show();
}

bool greetingCardWindowOpen() { return !openCardWindows().isEmpty(); }

void dumpGreetingCardWindow()
{
    for (GreetingCardStandin *window : openCardWindows())
        window->close();
}

} // namespace OrderEntryStandins
