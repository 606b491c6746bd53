/*
 * Runs one thumbnail pass by polling the renderer from a timer, so the widgets are touched only
 * from timer ticks. Event_Action() sets up on the first tick, copies progress on each tick and
 * undoes the set-up once the renderer has stopped; ThreadStarted tells the first tick from the
 * later ones.
 */
#include "windows/main/thumbnailtimer.h"

#include "app/core/globalmethods.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainwindow.h"
#include "windows/main/thumbnailholder.h"

#include <QLabel>
#include <QProgressBar>

ThumbnailTimer::ThumbnailTimer(Main *window)
    : QTimer(window), m_window(window), m_renderer(new ImageRenderer(this))
{
    setInterval(10);
    connect(this, &QTimer::timeout, this, &ThumbnailTimer::Event_Action);
    start();
}

void ThumbnailTimer::Event_Action()
{
    QProgressBar *bar = m_window->ThumbnailProgress();
    if (!ThreadStarted) {
        ThreadStarted = true;
        StartDrawing();
        SetQuantityField(false);
        bar->show();
        m_window->PreviewRenderingLabel()->show();
        m_window->SetButtons();
    }
    const int progress = m_renderer->progress();
    if (progress != bar->value())
        bar->setValue(progress);
    // Asked only after StartDrawing() has run, or the first tick would take the pass for finished.
    // A pass that is already over by now is cleaned up by that same first tick.
    if (m_renderer->isRunning())
        return;
    // Stopped first: the window is idle for what follows.
    ThreadStarted = false;
    stop();
    bar->hide();
    m_window->PreviewRenderingLabel()->hide();
    m_window->SetButtons();
    m_window->MainContainer1()->CheckForLegalOrder();
    SetQuantityField(true);
}

void ThumbnailTimer::StartDrawing()
{
    m_renderer->setPriority(GlobalMethods::CheckForUploadsInProgress() ? QThread::LowPriority
                                                                        : QThread::NormalPriority);
    m_renderer->picWidth = m_window->Thumbnailviewer()->width();
    m_renderer->picHeight = m_window->Thumbnailviewer()->height();
    // A file known to be unreadable is not opened (it may be no file at all).
    Main *window = m_window;
    // The lambda captures the window pointer through a local copy, so it does not depend on this
    // timer object. It has to be set before RunThumbnails(), like the priority and the box.
    m_renderer->skipLine = [window](const OrderSummary &line) { return window->LineKnownUnreadable(line); };
    m_renderer->RunThumbnails();
}

void ThumbnailTimer::SetQuantityField(bool enabled)
{
    m_window->MainContainer1()->HoldOrderEntry(!enabled);
}
