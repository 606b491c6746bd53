// Stand-ins for windows of later subsystems that the main window opens,
// until their subsystems set the hooks of windows/main/mainhooks.h. Each
// does the least the main window needs of it.
#pragma once

#include "app/core/localized.h"
#include "app/windowhooks.h"
#include "windows/main/mainhooks.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace MainStandins {

// The large preview of one image: the picture fitted into the screen,
// rendered off the GUI thread, turned by the image's rotation.
class InspectorStandin : public QWidget, public InspectorWindowKind {
    Q_OBJECT
public:
    explicit InspectorStandin(const MainHooks::InspectorRequest &request);
    qint64 inspectedRow() const override { return m_index; }
    // Turns the picture shown by angle degrees.
    void Flip(double angle);
    const QImage &picture() const { return m_picture; }

private:
    void showPicture(const QImage &picture);

    qint64 m_index;
    double m_rotation;
    QImage m_picture;
    QLabel *m_view;
};

// The prompt about unfinished uploads (CrashCatcher): OK sends them now.
bool askResumePartial(QWidget *parent);
// The question whether the order for all images covers the new images
// (GlobalOrderAdditionChecker); "No" (the default) folds that order and its
// instructions into every existing line and empties them.
void askGlobalOrderAddition(QWidget *parent);
// The fold of the answer "No".
void foldGlobalOrderIntoLines();

struct CrashCatcherTexts {
    K_TEXT(CrashCatcher, kTitle, "Problem With Prior Session")
    K_TEXT(CrashCatcher, kMessage,
           "There are uploads from the last session that were not finished.  Lumbrel can send those while you continue to work.")
};

struct AdditionCheckerTexts {
    K_TEXT(GlobalOrderAdditionChecker, kTitle, "Add to global order?")
    K_TEXT(GlobalOrderAdditionChecker, kDialog,
           "You have ordered one or more services that were to be applied to all images in the order.  Does that include the image(s) you are now adding?")
};

} // namespace MainStandins
