// The prompt about unfinished uploads (CrashCatcher, "Problem With Prior
// Session"): shown modally by the main window's opening when its working
// folder still holds something after the tidy-up. OK (Return) asks for
// every unfinished order to be sent again (Main::ResumePartial, one upload
// per order, each read and reported on its own); Cancel, Escape and the
// close box leave everything as it is, and the prompt comes again at the
// next start.
//
// Controls (336 x 108, not resizable): StaticText1 20,14 296x37 (kMessage,
// then one line per order that OK resumes: its name, its number of images
// and when it was handed over; the label and the prompt grow to hold them),
// DeferButton "Cancel" 50,68 and ProceedButton "OK" 200,68 (both 80 x 20,
// shown 25 high).
//
// GUI thread only, but MessageFor.
#pragma once

#include "app/core/localized.h"

#include <QDialog>

class LinuxAwareButton;
class QLabel;

class CrashCatcher : public QDialog {
    Q_OBJECT
public:
    // message: MessageFor the working folder.
    explicit CrashCatcher(const QString &message, QWidget *parent = nullptr);

    // Shows the prompt modally; true when the customer chose OK. Its
    // message is read on a worker first (the orders' details come from
    // their own files), the windows live meanwhile, so that the prompt
    // shows whole at its size from the start.
    static bool Ask(QWidget *parent);

    QLabel *StaticText1() const { return m_staticText1; }
    LinuxAwareButton *ProceedButton() const { return m_proceedButton; }
    LinuxAwareButton *DeferButton() const { return m_deferButton; }
    // Set by OK just before the prompt closes.
    bool ResumingPartial() const { return m_resumingPartial; }

    void ProceedButton_Action();
    void DeferButton_Action();

    static constexpr int kWidth = 336;
    static constexpr int kHeight = 108;

    K_TEXT(CrashCatcher, kTitle, "Problem With Prior Session")
    K_TEXT(CrashCatcher, kMessage,
           "There are uploads from the last session that were not finished.  Lumbrel can send those while you continue to work.")
    // One order that OK resumes: %1 its name, %2 its images and when it was handed over
    K_TEXT(CrashCatcher, kOrderLine, "\u2022 \u201c%1\u201d: %2")
    // The prompt's whole text: kMessage, then a line per order that OK
    // resumes. It reads the orders' files: any thread but the GUI thread's.
    static QString MessageFor(const QString &workingFolder);

private:
    QLabel *m_staticText1 = nullptr;
    LinuxAwareButton *m_proceedButton = nullptr;
    LinuxAwareButton *m_deferButton = nullptr;
    bool m_resumingPartial = false;
};
