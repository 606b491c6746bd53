#include "windows/orderentry/orderentry_standin.h"

#include "app/core/appstate.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/popupcontainer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace OrderEntryStandins {

namespace {

template <typename Window>
QList<Window *> open()
{
    QList<Window *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<Window *>(window); w && w->isVisible())
            found << w;
    }
    return found;
}

template <typename Window>
void showOne()
{
    const QList<Window *> windows = open<Window>();
    if (!windows.isEmpty())
        GlobalMethods::BringToFront(windows.first());
    else
        (new Window)->show();
}

QDialogButtonBox *okCancel(QWidget *window)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
    return buttons;
}

} // namespace

// ---- greeting cards ------------------------------------------------------------

GreetingCardStandin::GreetingCardStandin()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle());
    resize(320, 360);
    auto *layout = new QVBoxLayout(this);
    m_cards = new QListWidget(this);
    layout->addWidget(m_cards);
    QDialogButtonBox *buttons = okCancel(this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_confirmed = true;
        if (MainContainer *panel = MainContainer::Current())
            panel->CheckForLegalOrder();
        close();
    });
    m_listingTimer = new QTimer(this);
    m_listingTimer->setInterval(200);
    connect(m_listingTimer, &QTimer::timeout, this, &GreetingCardStandin::ListingTimer_Action);
    m_listingTimer->start();
    ListingTimer_Action();

    // Opening enters the card service for the selected image.
    Main *window = Main::existing();
    MainContainer *panel = MainContainer::Current();
    const qint64 row = window ? window->ListIndex() : -1;
    if (panel && row >= 0 && row < GlobalMethods::CollectedOrderData.size()) {
        const std::shared_ptr<OrderSummary> line = GlobalMethods::CollectedOrderData[row];
        m_record = panel->Commit(0);
        if (!m_record.isEmpty())
            m_line = line;
    }
}

void GreetingCardStandin::ListingTimer_Action()
{
    const MainContainer *panel = MainContainer::Current();
    const CardCacheThread *thread = panel ? panel->PopUpContainer1()->GreetingCardListandThumbs() : nullptr;
    if (thread && thread->isRunning())
        return;
    m_listingTimer->stop();
    m_cards->clear();
    m_cards->addItems(LabModule::GreetingCardList());
}

void GreetingCardStandin::withdraw()
{
    const std::shared_ptr<OrderSummary> line = m_line.lock();
    m_line.reset();
    if (!line)
        return;
    const qsizetype at = line->OrderForThisFile.lastIndexOf(m_record);
    if (at < 0)
        return;
    line->OrderForThisFile.remove(at, m_record.size());
    CalculateOrder::ParseOrderString(m_record, -1);
    const qsizetype row = GlobalMethods::CollectedOrderData.indexOf(line.get());
    MainContainer *panel = MainContainer::Current();
    if (Main *window = Main::existing(); window && row >= 0 && row == window->ListIndex())
        window->CallFile(row);
    if (panel) {
        if (row >= 0)
            panel->MarkRow(row);
        panel->PrintOrderSummary();
        panel->CheckForLegalOrder();
    }
}

void GreetingCardStandin::closeEvent(QCloseEvent *event)
{
    if (!m_confirmed)
        withdraw();
    QWidget::closeEvent(event);
}

void openGreetingCardWindow() { showOne<GreetingCardStandin>(); }

bool greetingCardWindowOpen() { return !open<GreetingCardStandin>().isEmpty(); }

void dumpGreetingCardWindow()
{
    for (GreetingCardStandin *window : open<GreetingCardStandin>())
        window->close();
}

} // namespace OrderEntryStandins
