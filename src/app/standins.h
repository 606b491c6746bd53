// Stand-ins for windows of later subsystems, opened by the hooks of
// app/windowhooks.h until those subsystems set their own. Each does the
// least its callers here need.
#pragma once

#include "app/windowhooks.h"

#include <QDialog>
#include <QMainWindow>

class QTextBrowser;

namespace Standins {

// The main window until the main-window subsystem is there: an empty window
// titled with the program's name.
class MainStandin : public QMainWindow {
    Q_OBJECT
public:
    MainStandin();
};

// The About window: the program's name and version.
class AboutStandin : public QDialog, public AboutWindowKind {
    Q_OBJECT
public:
    AboutStandin();
};

// The help window: shows the page at the address it is given.
class HelpviewerStandin : public QWidget {
    Q_OBJECT
public:
    explicit HelpviewerStandin(const QString &url);
    QTextBrowser *view() const { return m_view; }

private:
    QTextBrowser *m_view;
};

// The price-list window: the price list's text.
class PriceWindowStandin : public QWidget, public PriceWindowKind {
    Q_OBJECT
public:
    PriceWindowStandin();
};

} // namespace Standins
