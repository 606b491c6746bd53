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
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TranscriptField;

namespace MainStandins {

// The interrupted-uploads window (BackBurner): the order folders of the
// working folder, refreshed by a timer of its own; Resume sends the chosen
// one again (read on a worker, UploadResumer). Resume is enabled only while
// no upload window is open.
class BackBurnerStandin : public QWidget, public BackBurnerKind {
    Q_OBJECT
public:
    BackBurnerStandin();
    QListWidget *Orders() const { return m_orders; }
    QPushButton *ResumeButton() const { return m_resume; }
    // Reads the working folder again and sets the button.
    void Refill();

    K_TEXT(BackBurner, kTitle, "Incomplete Uploads")
    K_TEXT(BackBurner, kResume, "Resume")
    K_TEXT(BackBurner, kOrderReview, "Review of Partially Uploaded Order")

private:
    QListWidget *m_orders;
    QPushButton *m_resume;
    QTimer *m_timer;
};

// The prompt about unfinished uploads (CrashCatcher): OK sends them now.
bool askResumePartial(QWidget *parent);

struct CrashCatcherTexts {
    K_TEXT(CrashCatcher, kTitle, "Problem With Prior Session")
    K_TEXT(CrashCatcher, kMessage,
           "There are uploads from the last session that were not finished.  Lumbrel can send those while you continue to work.")
};

} // namespace MainStandins
