// The server transcript window: the run's transcript (app/core/transcript.h)
// as it grows, with Save Text, Print and Page Setup in its File menu
// (windows/aux/textcommands.h). Its text can be selected and copied, not
// changed.
//
// It reads the transcript only through the transcript's one hand-over:
// when it opens it shows Transcript::shownText(), and from then on the
// application object gives the first open transcript window every newly
// handed-out stretch (AddToCurrentMessage). New text collects in
// CurrentMessage and moves into the view at the next 500 ms tick, in the
// order written; so no stretch is lost or shown twice, and bursts of
// transfer output redraw the view at most twice a second.
//
// The main window's Server Transcript item opens it, or brings the open one
// to the front. While it is the active window the Quit item is disabled as
// long as an upload window is open. Save suggests "Lumbrel Server
// Transcript.txt". Deleted when closed; text still pending then is already
// in the transcript, so a window opened later shows it.
#pragma once

#include "app/core/localized.h"
#include "app/menubars.h"
#include "app/windowhooks.h"

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class TranscriptField;

class ServerLog : public QWidget, public ServerLogKind, public MenuEnabler {
    Q_OBJECT
public:
    ServerLog();

    void AddToCurrentMessage(const QString &text) override;
    // Text handed over and not yet in the view.
    const QString &CurrentMessage() const { return m_currentMessage; }

    TranscriptField *LogWindow() const { return m_log; }
    QLabel *StaticText1() const { return m_note; }
    QTimer *Timer1() const { return m_timer; }

    void EnableMenuItems() override;

    K_TEXT(ServerLog, kTitle, "Lumbrel/Server Transcript")
    K_TEXT(ServerLog, kDialog,
           "This window shows the communication between Lumbrel and the server, during the last upload or the one in progress.  It may be a useful reference if there is a problem.\r\rThis transcript may be printed, or copied and pasted into an email to the lab or Lumbrel developer.")

public slots:
    // Moves the pending text into the view.
    void Timer1_Action();

private:
    void Layout();
    void CreateControls();

    QString m_currentMessage;
    TranscriptField *m_log = nullptr;
    QLabel *m_note = nullptr;
    QTimer *m_timer = nullptr;
};
