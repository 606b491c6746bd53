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

// The large preview of one image: the picture fitted into the screen,
// rendered off the GUI thread, turned by the image's rotation. Its row is
// its order line's (inspectedRow); becoming the active window selects that
// row in the main window.
class InspectorStandin : public QWidget, public InspectorWindowKind {
    Q_OBJECT
public:
    explicit InspectorStandin(const MainHooks::InspectorRequest &request);
    qint64 inspectedRow() const override;
    // Turns the picture shown by angle degrees.
    void Flip(double angle);
    const QImage &picture() const { return m_picture; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showPicture(const QImage &picture);

    std::weak_ptr<OrderSummary> m_line;
    double m_rotation;
    QImage m_picture;
    QLabel *m_view;
};

// The run-sheet viewer (RunSheetViewer): the text, read-only; a Refresh
// button, shown only when refreshable, builds the current order's run sheet
// afresh.
class RunSheetViewerStandin : public QWidget, public RunSheetViewerKind {
    Q_OBJECT
public:
    RunSheetViewerStandin(const QString &text, bool refreshable);
    QPlainTextEdit *text() const { return m_text; }
    QPushButton *RefreshButton() const { return m_refresh; }

    K_TEXT(RunSheetViewer, kTitle, "Summary of Current Order")
    K_TEXT(RunSheetViewer, kRefresh, "Refresh")

private:
    QPlainTextEdit *m_text;
    QPushButton *m_refresh;
};

// The server-transcript window (ServerLog): the run's transcript, then
// every later piece.
class ServerLogStandin : public QWidget, public ServerLogKind {
    Q_OBJECT
public:
    ServerLogStandin();
    void AddToCurrentMessage(const QString &text) override;
    TranscriptField *field() const { return m_field; }

private:
    TranscriptField *m_field;
};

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
