// Stand-in for the upload window (UploadWindow) until the upload subsystem
// registers its own factory with GlobalMethods::setUploadWindowFactory
// (order/uploadhandoff.h). It shows the order handed to it (its folder, its
// images' upload names, the run sheet) and counts as an open upload window
// for its order folder from creation to destruction
// (GlobalMethods::UploadWindowOpened/Closed with the folder). It sends
// nothing and writes nothing.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "order/uploadhandoff.h"

#include <QWidget>

class QListWidget;
class QPlainTextEdit;

class UploadWindowStandin : public QWidget {
    Q_OBJECT
public:
    explicit UploadWindowStandin(const UploadHandOff &handOff);
    ~UploadWindowStandin() override;

    const UploadHandOff &handOff() const { return m_handOff; }
    QListWidget *Images() const { return m_images; }
    QPlainTextEdit *RunSheet() const { return m_runSheet; }

    // Registers the stand-in as the upload window factory: each hand-off
    // opens one, shown.
    static void Register();

    // %1 the order folder's name
    K_TEXT(UploadWindow, kTitle, "Upload of %1")
    K_TEXT(UploadWindow, kResumed, "Resumed order")

private:
    UploadHandOff m_handOff;
    QListWidget *m_images;
    QPlainTextEdit *m_runSheet;
};
