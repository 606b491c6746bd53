// Small controls of the main window, the service chooser and the order-entry
// panel. Each changes only its own properties; the windows that place them
// give them position, size, caption and initial state and handle their
// signals.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// A control that can be switched on or off.
class UserControlInterface {
public:
    virtual ~UserControlInterface() = default;
    // Exactly what setEnabled(on) does, nothing more.
    virtual void SetMyState(bool on) = 0;
};

class AcceptButtonClass : public QPushButton, public UserControlInterface {
    Q_OBJECT
public:
    explicit AcceptButtonClass(QWidget *parent = nullptr);
    explicit AcceptButtonClass(const QString &caption, QWidget *parent = nullptr);
    void SetMyState(bool on) override;
};

// The quantity of the service being chosen: at most four digits (0..9999,
// or empty), right-aligned. The limits are set when the field is first
// shown and replace whatever the window set before.
class QuantityButtonClass : public QLineEdit, public UserControlInterface {
    Q_OBJECT
public:
    explicit QuantityButtonClass(QWidget *parent = nullptr);
    void SetMyState(bool on) override;
    // Runs once, on the first show (or earlier when a window calls it).
    void Event_Open();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};

// A popup that, when first shown, moves up 4 pixels, grows 8 pixels in
// height (its centre line stays where it was laid out) and takes text size 10.
class OrderingPopupClass : public QComboBox {
    Q_OBJECT
public:
    explicit OrderingPopupClass(QWidget *parent = nullptr);
    void Event_Open();

    // The same adjustment for a plain popup whose window wants the look.
    static void growOnOpen(QComboBox *popup);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};
