// The timer of one thumbnail pass of the main window (Main::myTimer), made
// by every filling of the list.
//
// Its first tick starts an ImageRenderer over the order lines that have no
// thumbnail yet (the rows at the end of the list, which the list shows after
// a filling, come first), holds the order entry (the quantity field and the
// Accept buttons, MainContainerKind::HoldOrderEntry), shows
// Main::ThumbnailProgress and Main::PreviewRenderingLabel and recomputes the
// buttons. Every tick (10 ms) copies the pass's progress into the bar. The
// tick that finds the pass ended stops the timer, hides the bar and the
// label, recomputes the buttons and the ready-to-send check and releases the
// order entry: the window is idle again.
//
// GUI thread only.
#pragma once

#include <QTimer>

class ImageRenderer;
class Main;

class ThumbnailTimer : public QTimer {
    Q_OBJECT
public:
    // Makes the renderer and starts ticking.
    explicit ThumbnailTimer(Main *window);

    Main *myWindow() const { return m_window; }
    ImageRenderer *myThread() const { return m_renderer; }
    // True from the first tick until the pass has ended.
    bool ThreadStarted = false;

    void Event_Action();
    // The renderer's priority (low while an upload window is open), its box
    // (the preview's size), and its start.
    void StartDrawing();
    // Releases (true) or holds (false) the order entry.
    void SetQuantityField(bool enabled);

private:
    Main *m_window;
    ImageRenderer *m_renderer;
};
