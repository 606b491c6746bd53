// Push button, canvas and text-field classes that several windows use.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace Pictures {
class Picture;
}

// A push button that grows 5 pixels downwards when first shown (its top,
// left and width stay as laid out). Laid out 20 high, it shows 25 high.
class LinuxAwareButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinuxAwareButton(QWidget *parent = nullptr);
    explicit LinuxAwareButton(const QString &caption, QWidget *parent = nullptr);
    // Runs once, on the first show (or earlier when a window calls it).
    void Event_Open();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};

// A canvas that draws a backdrop picture at its top-left corner, in the
// version that suits the screen's pixel ratio. Clicks are the owner's: the
// canvas emits mouseDown with the position and handles nothing itself.
class BackdropCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BackdropCanvas(QWidget *parent = nullptr);

    const Pictures::Picture *backdrop() const { return m_backdrop; }
    void setBackdrop(const Pictures::Picture *picture);

signals:
    void mouseDown(const QPoint &position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const Pictures::Picture *m_backdrop = nullptr;
};

// A rotate arrow: element 0 of its array shows the picture Clockwise,
// element 1 CounterClockwise, any other index no picture.
class RotateArrowCanvas : public BackdropCanvas {
    Q_OBJECT
public:
    explicit RotateArrowCanvas(int index, QWidget *parent = nullptr);
    int Index() const { return m_index; }

private:
    const int m_index;
};

// The custom file-server login fields of the profile window. No behaviour
// of its own: the type keeps these fields out of the customer profile.
class customFTPlogin : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};
