// How every push button shows the keyboard focus: the desktop's style, and a
// focus frame round the caption while the button has the focus that the
// keyboard moved. The style alone outlines a focused button as it outlines
// the default button, so that the two are hardly told apart. A text area
// (also a read-only one, which shows no text cursor) has the highlighted
// frame of a focused text field while it has the focus.
//
// Installed once on the application, before the first window (App, and the
// tests' application object); GUI thread only.
#pragma once

#include <QProxyStyle>

class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes it the application's style, on the desktop's own; once.
    static void install();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
