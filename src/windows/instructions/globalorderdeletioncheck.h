// The question asked when a service of the order for all images is deleted
// in the special-instructions window: for the image shown only ("This
// Image", the default button), for all images ("All"), or not at all
// (Cancel, also Escape and the close box).
//
// One question per deletion, made with the asking window and shown modally
// (exec). It holds no order data: its answer goes into the asking window's
// OrderedGlobally (false: this image, true: all) or cancelled (true: delete
// nothing), and the question closes. The asking window reads them when the
// modal show returns.
//
// The window is 454 x 147, resizable; its controls keep their places.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QDialog>
#include <QPointer>

class LinuxAwareButton;
class QLabel;
class SpecialInstructions;

class GlobalOrderDeletionCheck : public QDialog {
    Q_OBJECT
public:
    explicit GlobalOrderDeletionCheck(SpecialInstructions *myWindow);

    static constexpr int kWidth = 454;
    static constexpr int kHeight = 147;

    // ---- controls, in creation order -------------------------------------------
    QLabel *StaticText1() const { return m_staticText1; }
    LinuxAwareButton *PushButton1() const { return m_pushButton[0]; }
    LinuxAwareButton *PushButton2() const { return m_pushButton[1]; }
    LinuxAwareButton *PushButton3() const { return m_pushButton[2]; }

    K_TEXT(GlobalOrderDeletionCheck, kTitle, "Confirm Deletion of Order")
    K_TEXT(GlobalOrderDeletionCheck, kDialog,
           "You are deleting an order which was applied to all images.  Delete for this image only, or for all?")
    K_TEXT(GlobalOrderDeletionCheck, kThisImage, "This Image")
    K_TEXT(GlobalOrderDeletionCheck, kAll, "All")

public slots:
    // This Image: OrderedGlobally false.
    void PushButton1_Action();
    // All: OrderedGlobally true.
    void PushButton2_Action();
    // Cancel: cancelled true.
    void PushButton3_Action();

protected:
    // Every way of closing ends here: one that gave no answer cancels.
    void done(int result) override;

private:
    void Layout();
    void CreateControls();
    void answer(bool globally);

    QPointer<SpecialInstructions> m_myWindow;
    bool m_answered = false;
    QLabel *m_staticText1 = nullptr;
    LinuxAwareButton *m_pushButton[3] = {nullptr, nullptr, nullptr};
};
