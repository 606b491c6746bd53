// The program's two menu bars and the binding of menu commands by item name.
//
// Linux has no application-wide menu bar, so each kind of bar is one shared
// set of QActions (one per menu and item, objectName = the item's name) from
// which every window builds its own QMenuBar:
//
//     MenuBar1   the main window and the customer-profile window
//     specialMenu  the secondary windows (upload, transcript, viewers, ...)
//
// A window sets up its menus like this:
//
//     class Main : public QMainWindow, public MenuEnabler {
//         Main() {
//             MenuBar1::instance()->buildFor(this);           // setMenuBar()
//             MenuHandlers::AddMenuHandler(this, "FileOpen", [this] { return _FileOpen_Action(); });
//         }
//         void EnableMenuItems() override {                 // before a menu shows
//             MenuBar1::instance()->item("FileSaveOrder")->setEnabled(!busy() && rows() > 0);
//         }
//     };
//
// Choosing an item runs the handler of that name registered by the window
// in front (the window whose menu bar was used, or the active window for a
// shortcut); failing that the application's (registered by the bootstrap);
// failing that the standard action: the edit items act on the focused text
// control (QLineEdit, QTextEdit, QPlainTextEdit) and FileQuit closes all
// windows and quits (after WindowHooks::stopUploadsBeforeQuit and then
// WindowHooks::keepOrderBeforeQuit have let it).
//
// The keyboard: F10 opens a window's bar at its first menu, and Alt with a
// menu's access key opens that menu. A menu whose caption is plain text
// (the main bar's localized captions) gets as its key the first letter of
// its caption that no menu before it on the bar has taken, shown underlined
// in the window's bar while the caption's text stays as it is; a caption
// that marks its own key ("&File") keeps it.
//
// Enabling: each time a menu of a window's bar is about to show, and when
// the window becomes active, every item of the bar is first enabled when its
// auto-enable flag is on and disabled when it is off; then the window's
// MenuEnabler (if the window implements it) sets what it wants.
//
// GUI thread only.
#pragma once

#include <QAction>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMenuBar;
class QWidget;

// A menu handler answers whether it handled the command (the program's
// handlers answer as their design says; the answer changes nothing here).
using MenuHandler = std::function<bool()>;

// A window that sets the state of its menu items before a menu shows.
class MenuEnabler {
public:
    virtual ~MenuEnabler() = default;
    virtual void EnableMenuItems() = 0;
};

namespace MenuHandlers {

// Application level: the item's handler in every window without its own.
void AddMenuHandler(const QString &itemName, MenuHandler handler);
// Window level: for that window only, dropped when the window is destroyed.
void AddMenuHandler(QWidget *window, const QString &itemName, MenuHandler handler);
bool hasHandler(QWidget *window, const QString &itemName);

// Carries out the item of that name for the window, as choosing it in the
// window's menu does. Returns false when nothing ran.
bool Choose(QWidget *window, const QString &itemName);

// The road of the Quit command without its questions, for a quit the
// program is told to make (SIGTERM at the end of a desktop session, SIGINT
// in a terminal): every upload stops where it is (resumable at the next
// start), every window closes without asking, and the event loop ends,
// also from inside a dialog's loop.
void QuitWithoutQuestions();
// Whether that quit is under way: a window closes without asking.
bool QuittingWithoutQuestions();
// From now on SIGTERM and SIGINT make that quit, handed from the signal
// handler to the event loop (the notifier is a child of owner).
void QuitOnSignals(QObject *owner);

// Tests only: forgets every registered handler.
void clearForTesting();

} // namespace MenuHandlers

// The shared menus and items of one kind of menu bar.
class MenuBarKind : public QObject {
    Q_OBJECT
public:
    // The menu or item of that name anywhere in the bar; nullptr when none.
    QAction *item(const QString &name) const;
    // The menus' actions (title, name), left to right.
    QList<QAction *> menus() const;
    // The items of a menu, in order (separators included).
    QList<QAction *> items(const QString &menuName) const;
    static bool isAutoEnabled(const QAction *action);

    // Builds the window's own menu bar from the shared actions. A
    // QMainWindow gets it as its menu bar; any other window must place the
    // returned bar itself (e.g. QLayout::setMenuBar).
    QMenuBar *buildFor(QWidget *window);
    // The enabling rules for that window: auto-enable, then its enabler.
    void refresh(QWidget *window);

protected:
    explicit MenuBarKind(QObject *parent = nullptr);
    // marked: the caption marks its access key with "&" (else it is plain
    // text and the bar chooses the key).
    QAction *addMenu(const QString &name, const QString &caption, bool marked = false);
    // shortcut: empty for none; a caption of "-" makes a separator.
    QAction *addItem(const QString &menuName, const QString &name, const QString &caption,
                     const QString &shortcut, bool autoEnable = true,
                     QAction::MenuRole role = QAction::NoRole);

private:
    void itemTriggered(QAction *action);
    QWidget *commandWindow() const;

    struct Menu {
        QAction *title;
        QList<QAction *> items;
    };
    QList<Menu> m_menus;
    QPointer<QWidget> m_menuWindow; // the window whose menu is open
};

// File, Edit, Help, Window: 4 menus, 24 items.
class MenuBar1 : public MenuBarKind {
    Q_OBJECT
public:
    static MenuBar1 *instance();

private:
    MenuBar1();
};

// File (page setup, print, save text) and Edit (cut, copy, paste, clear,
// select all).
class specialMenu : public MenuBarKind {
    Q_OBJECT
public:
    static specialMenu *instance();

private:
    specialMenu();
};

// The menu (its action on the bar) or item of that name on a window's own
// bar, searched through every menu; nullptr when none or no bar.
QAction *MenuBarItem(const QMenuBar *bar, const QString &name);

// The main bar's items that the application object and other windows reach
// directly; looked up afresh by name on every call.
QAction *AppleAboutLumbrel();
QAction *InstructionManual();
QAction *FileQuit();
