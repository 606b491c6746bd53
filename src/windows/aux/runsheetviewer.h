// The run-sheet viewer: one order's run sheet in a read-only text area,
// with Save Text, Print and Page Setup in its File menu
// (windows/aux/textcommands.h).
//
// The main window's Order Summary opens one for the current order
// (refreshable: its Refresh button builds the run sheet of the order as it
// is now); the interrupted-uploads window opens one per review of an
// unfinished order (not refreshable: the button is hidden and disabled).
// Each opener sets the title. Save suggests the lab's name, " Order " and
// today's date (yyyy-MM-dd). Deleted when closed.
#pragma once

#include "app/core/localized.h"
#include "windows/main/mainhooks.h"

#include <QWidget>

class LinuxAwareButton;
class QLabel;
class QPlainTextEdit;

class RunSheetViewer : public QWidget, public RunSheetViewerKind {
    Q_OBJECT
public:
    RunSheetViewer(const QString &text, bool refreshable);

    QPlainTextEdit *OrderDisplay() const { return m_display; }
    QLabel *StaticText1() const { return m_note; }
    LinuxAwareButton *PushButton1() const { return m_refresh; }

    // The suggested file name of Save Text.
    static QString SuggestedFileName();

    K_TEXT(RunSheetViewer, kTitle, "Summary of Current Order")
    K_TEXT(RunSheetViewer, kDialog,
           "This shows your current order as it stands.  You may print this information if you wish to keep \"run sheets\" of your orders, or copy and paste it into other applications.\r")
    K_TEXT(RunSheetViewer, kRefresh, "Refresh")

private:
    void Layout();
    void CreateControls();
    void PushButton1_Action();

    const QString myOrder;
    QPlainTextEdit *m_display = nullptr;
    QLabel *m_note = nullptr;
    LinuxAwareButton *m_refresh = nullptr;
};
