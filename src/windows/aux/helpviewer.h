// The help viewer: the program's help page in a page view that fills the
// window, under the secondary windows' menu bar (whose File items do
// nothing here; Copy and Select All act on the page).
//
// GlobalMethods::ShowInstructions opens a new one for every request, with
// the page's file URL. It opens at the left edge of the main screen's
// available area, 50 pixels below its top, 690 x 550, titled with the
// program's name and "Help", and loads the page once: a worker reads it
// (PageView), and it shows when it is in. Links in the page open only as
// SafeLinks allows. Deleted when closed.
#pragma once

#include "windows/aux/pageview.h"

#include <QString>
#include <QWidget>

class Helpviewer : public QWidget {
    Q_OBJECT
public:
    explicit Helpviewer(const QString &url);

    PageView *HTMLViewer1() const { return m_view; }
    QString url() const { return myURL; }

private:
    void Layout();
    void CreateControls();
    void Event_Open();

    const QString myURL;
    PageView *m_view = nullptr;
};
