// The question whether the services ordered for all images also cover the
// images being added (GlobalOrderAdditionChecker), asked modally by the
// main window before it adds images to an order that has such services
// (MainHooks::askGlobalOrderAddition).
//
// "Yes" (and closing the window by its close box) changes nothing: the
// order for all images applies to the new images too. "No" (the default
// button) moves the order and the instructions for all images into every
// image already in the order (FoldIntoExistingImages) and empties them, so
// the new images start without them; an open special-instructions window
// shows the moved texts (MainHooks::orderTextsChanged). The totals stay as
// they are either way. Return answers "No"; neither button is the cancel
// button, so Escape answers nothing and the question stays.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class GlobalOrderAdditionChecker : public QDialog {
    Q_OBJECT
public:
    explicit GlobalOrderAdditionChecker(QWidget *parent = nullptr);

    // Asks the question and returns once it is answered.
    static void Ask(QWidget *parent);
    // What "No" does to the order.
    static void FoldIntoExistingImages();

    QLabel *StaticText1() const { return m_staticText1; }
    QPushButton *PushButton1() const { return m_pushButton1; }
    QPushButton *PushButton2() const { return m_pushButton2; }
    // "Don't ask again during this session.", kept hidden.
    QCheckBox *CheckBox1() const { return m_checkBox1; }

    void PushButton1_Action();
    void PushButton2_Action();
    void CheckBox1_Action(bool checked);

protected:
    void keyPressEvent(QKeyEvent *event) override;

    K_TEXT(GlobalOrderAdditionChecker, kTitle, "Add to global order?")
    K_TEXT(GlobalOrderAdditionChecker, kDialog,
           "You have ordered one or more services that were to be applied to all images in the order.  Does that include the image(s) you are now adding?")
    K_TEXT(GlobalOrderAdditionChecker, kDontAskAgain, "Don't ask again during this session.")

private:
    QLabel *m_staticText1;
    QPushButton *m_pushButton1;
    QPushButton *m_pushButton2;
    QCheckBox *m_checkBox1;
};
