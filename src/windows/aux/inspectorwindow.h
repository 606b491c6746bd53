// The large preview of one order image (the image inspector).
//
// The main window opens one per image (MainHooks::newInspectorWindow) and
// keeps it in its slot; the window is shown when created and deleted when
// closed, which empties the slot. It shows the image fitted and centred in
// its canvas, which follows the window on all four sides, and turns it in
// quarter turns with the two arrows at the bottom right.
//
//  - The image is decoded off the GUI thread (ImageRenderer::RunPicture),
//    fitted into the main screen's size. Until it has arrived the canvas is
//    blank; a file that cannot be decoded leaves the window blank. The
//    arrows are shown and enabled from the start; a press turns nothing
//    until the picture is on screen. Closing the window cancels the
//    decoding; its result then goes nowhere.
//  - The window belongs to its order line, not to a row number: its row
//    (inspectedRow) is wherever that line is in the order now, -1 once the
//    line has left it. Becoming the active window selects that row in the
//    main window.
//  - When the image arrives it is turned by the line's rotation as it was
//    when the window opened plus every turn asked for meanwhile (Flip from
//    the main window's arrows), so a turn made while loading is not lost.
//  - An arrow turns the image and, through GlobalMethods::DoPictureFlip, the
//    order line's thumbnail and rotation (the clockwise arrow +90, the other
//    -90). A turn from the main window (Flip with alsoRecord false) turns
//    only this image: the main window has turned the line itself.
//
// GUI thread only.
#pragma once

#include "app/buttons.h"
#include "app/windowhooks.h"
#include "windows/main/mainhooks.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class ImageRenderer;

// The canvas of the inspector: paints its picture at its own origin.
class InspectorCanvas : public QWidget {
public:
    explicit InspectorCanvas(QWidget *parent = nullptr) : QWidget(parent) {}
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

class InspectorWindow : public QWidget, public InspectorWindowKind {
    Q_OBJECT
public:
    // The class of the two arrows (below). Its accessor RotateButton(int)
    // hides the name, so code outside names the class as
    // "class InspectorWindow::RotateButton".
    class RotateButton;

    explicit InspectorWindow(const MainHooks::InspectorRequest &request);
    ~InspectorWindow() override;

    qint64 inspectedRow() const override;

    // Turns the image by angle degrees (positive: clockwise). alsoRecord:
    // the order line turns as well. While the image is loading, a turn
    // without alsoRecord is kept for it and the other does nothing.
    void Flip(double angle, bool alsoRecord);

    InspectorCanvas *Canvas1() const { return m_canvas; }
    RotateArrowCanvas *RotateButton(int index) const { return m_arrows[index == 1 ? 1 : 0]; }

    // The image as rendered, in its current rotation; null while loading.
    const QImage &myPicture() const { return m_picture; }
    // The picture the canvas paints: myPicture fitted to the canvas.
    const QImage &scaledPicture() const { return m_canvas->picture(); }
    bool isLoading() const { return m_picture.isNull(); }

    // A width x height picture holding the source scaled by
    // f = min(width / w, height / h) (enlarged when smaller), centred, the
    // rest filled with fill. Null when a size or the source is empty.
    static QImage ScalePictureForCanvas(int width, int height, const QImage &source,
                                        const QColor &fill = Qt::white);
    // The colour a turn gives uncovered corners (the designed white).
    static QColor backColor() { return Qt::white; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void Canvas1_Open();
    void pictureArrived(const QImage &picture);
    void RotateButton_MouseDown(RotateArrowCanvas *arrow);
    void Event_Resizing();
    void Event_Activate();
    void stopRendering();

    // The place of arrow 0 or 1, locked to the bottom right, and its press.
    void placeRotateButton(RotateArrowCanvas *arrow, int index);

    std::weak_ptr<OrderSummary> m_line;
    const qint64 myIndex;
    const double RotationFactor;
    double m_turnsWhileLoading = 0;
    QString FileLocation;
    QImage m_picture;
    QPointer<ImageRenderer> myOpener;
    InspectorCanvas *m_canvas = nullptr;
    RotateArrowCanvas *m_arrows[2] = {nullptr, nullptr};
};

// An arrow of the inspector: arrow 0 (object name "RotateButton") turns the
// image clockwise (picture Clockwise), arrow 1 counter-clockwise
// (CounterClockwise). The window makes both with the index constructor and
// places them.
class InspectorWindow::RotateButton : public RotateArrowCanvas {
public:
    // The arrow with that index, for the window to place.
    RotateButton(int index, QWidget *window);
    // A copy of arrow 0, made outside the window's own set-up: the clockwise
    // arrow at arrow 0's place (322, 403, 40 x 40, kept to the bottom
    // right), index 0, its press handled by its window as a press on arrow
    // 0. Made without an inspector window it has arrow 0's look and place
    // but no press handler.
    explicit RotateButton(QWidget *window = nullptr);
};
