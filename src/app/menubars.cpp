/*
 * Keeps the shared menu actions of the two bar kinds, builds a bar from them for each window that
 * asks, and turns a chosen action into a call by its name. A trigger goes from itemTriggered
 * through commandWindow to MenuHandlers::Choose, which looks in a registry filled by
 * AddMenuHandler and then falls back on the built-in edit and quit commands. Because windows share
 * the item actions, their enabled state is that of the window refreshed last; refresh therefore
 * runs on activation and before a menu shows. The application object must exist before either
 * instance() is first called, since the bars are its children.
 */
#include "app/menubars.h"

#include "app/core/appstate.h"
#include "app/windowhooks.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The main window's captions of its two selection items (same keys as the
// main window's own texts).
struct MainTexts {
    K_TEXT(Main, kGetFile, "Select Image")
    K_TEXT(Main, kGetFolder, "Select Folder")
};

// Names of the dynamic properties that keep the two flags on the QActions themselves: refresh
// reads the first, the title code in buildFor the second.
const char kAutoEnable[] = "autoEnable";
const char kMarkedCaption[] = "marksAccessKey";

// Handlers by item name. The windows are raw pointers used as keys only; AddMenuHandler removes an
// entry when its window is destroyed, so a later window at the same address does not inherit it.
struct Registry {
    QHash<QString, MenuHandler> application;
    QHash<QWidget *, QHash<QString, MenuHandler>> windows;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Activation of a window brings its menu items up to date, so that their
// shortcuts follow the same rules as the menus.
class ActivationWatcher : public QObject {
public:
    // The window owns the watcher, so both end together. The bar is held by a QPointer because its
    // lifetime is not tied to the window's.
    ActivationWatcher(MenuBarKind *bar, QWidget *window) : QObject(window), m_bar(bar), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate && m_bar)
            m_bar->refresh(m_window);
        // The event is only observed; answering true would keep it from the window.
        return false;
    }

private:
    QPointer<MenuBarKind> m_bar;
    QWidget *m_window;
};

// The Edit menu's item on the field: false where the name is none of them.
// clear takes the selection out.
template <typename Edit, typename Clear>
bool runEditItemOn(Edit *edit, const QString &name, Clear clear)
{
    // A known name answers true even where nothing changes, such as EditClear in a read-only
    // field: the command counts as carried out.
    if (name == u"EditUndo")
        edit->undo();
    else if (name == u"EditCut")
        edit->cut();
    else if (name == u"EditCopy")
        edit->copy();
    else if (name == u"EditPaste")
        edit->paste();
    else if (name == u"EditClear") {
        // The check is needed because a text cursor edits its document even when the field is
        // read-only.
        if (!edit->isReadOnly())
            clear();
    } else if (name == u"EditSelectAll")
        edit->selectAll();
    else
        return false;
    return true;
}

// With no focused widget each cast gives null and the answer is false, as it is for a focused
// widget that is no text field.
bool runEditItem(const QString &name)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        // QLineEdit::del() without a selection deletes the character right of the cursor, hence
        // the test. The text cursors below need none: removeSelectedText does nothing without a
        // selection.
        return runEditItemOn(line, name, [line] {
            if (line->hasSelectedText())
                line->del();
        });
    }
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return runEditItemOn(text, name, [text] { text->textCursor().removeSelectedText(); });
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return runEditItemOn(plain, name, [plain] { plain->textCursor().removeSelectedText(); });
    return false;
}

// False until QuitWithoutQuestions sets it; nothing here sets it back, as the program is then
// ending.
bool &quittingWithoutQuestions()
{
    static bool quitting = false;
    return quitting;
}

// A hook that is not set counts as consent. Either hook can stop the quit by answering false, and
// at that point no window has been closed yet.
void quitApplication()
{
    // Uploads still running are stopped first; that quit goes on by itself.
    if (WindowHooks::stopUploadsBeforeQuit && !WindowHooks::stopUploadsBeforeQuit())
        return;
    // An order the customer has not kept is asked about before anything
    // closes.
    if (WindowHooks::keepOrderBeforeQuit && !WindowHooks::keepOrderBeforeQuit())
        return;
    QApplication::closeAllWindows();
    // A window that refuses to close (the main window while uploads run)
    // keeps the program running.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return;
    // Reached only when no ordinary window is left visible; hidden windows, popups and tool tips
    // do not hold the program.
    QCoreApplication::quit();
}

// The caption as a window's bar shows it, with an access key that no menu
// before it has taken: a marked caption as it is, a plain one with "&"
// before its first free letter and its own ampersands doubled, so that the
// text shown stays the caption's. taken collects the keys used.
QString withAccessKey(const QString &caption, bool marked, QString &taken)
{
    if (marked) {
        // For "&File" the mnemonic is Alt+F; key() drops the Alt, and "f" joins the taken keys. A
        // marked caption keeps its key even if an earlier menu has it.
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (!key.isEmpty())
            taken += QKeySequence(key[0].key()).toString().toLower();
        return caption;
    }
    QString escaped = caption;
    // Doubling comes before the search, so that the single "&" put in below is the only one read
    // as a marker.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (!c.isLetterOrNumber() || taken.contains(c.toLower()))
            continue;
        // With "f" taken, "Fenster" skips its F and takes the e: the result is "F&enster" and
        // taken becomes "fe".
        taken += c.toLower();
        return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
    }
    // No letter or digit was free: the menu gets no access key and taken stays as it was.
    return escaped;
}

} // namespace

namespace MenuHandlers {

// A second handler for the same name replaces the first.
void AddMenuHandler(const QString &itemName, MenuHandler handler)
{
    registry().application.insert(itemName, std::move(handler));
}

void AddMenuHandler(QWidget *window, const QString &itemName, MenuHandler handler)
{
    if (!window)
        return;
    auto &windows = registry().windows;
    // The connection is made with the window's first handler, before the entry exists. The lambda
    // uses the pointer only as a key, as the window is already being destroyed when it runs.
    if (!windows.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { registry().windows.remove(window); });
    windows[window].insert(itemName, std::move(handler));
}

// Looks at registered handlers only: FileQuit and the edit items can still run through Choose when
// this answers false.
bool hasHandler(QWidget *window, const QString &itemName)
{
    const auto &r = registry();
    return (window && r.windows.value(window).contains(itemName)) || r.application.contains(itemName);
}

// The first handler found wins, the window's own before the application's. Its answer is dropped:
// a handler that returns false still makes this return true, and no other is tried.
bool Choose(QWidget *window, const QString &itemName)
{
    const auto &r = registry();
    if (window) {
        const auto own = r.windows.constFind(window);
        if (own != r.windows.constEnd()) {
            // value() copies the handler, so it stays alive while it runs even if it changes the
            // registry or has its window destroyed. An empty function counts as no handler.
            if (const auto handler = own->value(itemName)) {
                handler();
                return true;
            }
        }
    }
    if (const auto handler = r.application.value(itemName)) {
        handler();
        return true;
    }
    if (itemName == u"FileQuit") {
        // Handled even when a hook or an open window stops the quit.
        quitApplication();
        return true;
    }
    return runEditItem(itemName);
}

void QuitWithoutQuestions()
{
    // The flag comes first, so that windows can already read it while closeAllWindows closes them.
    quittingWithoutQuestions() = true;
    WindowHooks::endUploadsAtOnce();
    QApplication::closeAllWindows();
    // Unlike quitApplication, this does not look for windows that stayed open; the loop ends with
    // code 0 regardless.
    QCoreApplication::exit(0);
}

bool QuittingWithoutQuestions() { return quittingWithoutQuestions(); }

// A signal handler may call very few functions, so it writes a byte to one end of a socket pair
// and the notifier on the other end does the work in the event loop. A second call changes
// nothing, and if the pair cannot be made the signals keep the effect they had.
void QuitOnSignals(QObject *owner)
{
    static int signalPipe[2] = {-1, -1};
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char c;
        // Taking the byte out is necessary: while it stays unread, the notifier would fire again
        // and again.
        [[maybe_unused]] auto n = ::read(signalPipe[1], &c, 1);
        QuitWithoutQuestions();
    });
    // The handler only writes a byte: all else happens in the event loop.
    struct sigaction sa = {};
    // The lambda captures nothing, as sa_handler takes a plain function pointer; it reaches the
    // socket because signalPipe is static.
    sa.sa_handler = [](int) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(signalPipe[0], &c, 1);
    };
    sigemptyset(&sa.sa_mask);
    // System calls that a signal interrupts are restarted where the system supports it, instead of
    // failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The destroyed connections of known windows remain; removing an entry that is gone does nothing.
void clearForTesting()
{
    registry().application.clear();
    registry().windows.clear();
}

} // namespace MenuHandlers

MenuBarKind::MenuBarKind(QObject *parent) : QObject(parent) {}

// The title action is the shared model of a menu and is not put on a bar itself; each window's
// QMenu copies its text and state from it. Menus appear in the order of these calls.
QAction *MenuBarKind::addMenu(const QString &name, const QString &caption, bool marked)
{
    auto *title = new QAction(caption, this);
    title->setObjectName(name);
    title->setProperty(kAutoEnable, true);
    title->setProperty(kMarkedCaption, marked);
    title->setVisible(true);
    m_menus.append(Menu{title, {}});
    return title;
}

QAction *MenuBarKind::addItem(const QString &menuName, const QString &name, const QString &caption,
                              const QString &shortcut, bool autoEnable, QAction::MenuRole role)
{
    // The menu must have been added before its items; it is found by name, not by caption.
    auto menu = std::find_if(m_menus.begin(), m_menus.end(),
                             [&menuName](const Menu &m) { return m.title->objectName() == menuName; });
    Q_ASSERT(menu != m_menus.end());
    auto *action = new QAction(this);
    action->setObjectName(name);
    action->setProperty(kAutoEnable, autoEnable);
    // A separator gets no text, shortcut or trigger, but keeps its name and can be looked up like
    // an item.
    if (caption == u"-") {
        action->setSeparator(true);
    } else {
        action->setText(caption);
        action->setShortcut(QKeySequence(shortcut));
        // The same action sits in the menus of several windows; this context ties the key to the
        // window in front.
        action->setShortcutContext(Qt::WindowShortcut);
        // The default of NoRole replaces Qt's own, which guesses a role from the item's text.
        action->setMenuRole(role);
        connect(action, &QAction::triggered, this, [this, action] { itemTriggered(action); });
    }
    action->setVisible(true);
    action->setEnabled(autoEnable);
    menu->items.append(action);
    return action;
}

// Menu by menu, the title first and then its items; the first match wins, so names should be
// unique within a bar.
QAction *MenuBarKind::item(const QString &name) const
{
    for (const Menu &menu : m_menus) {
        if (menu.title->objectName() == name)
            return menu.title;
        for (QAction *action : menu.items)
            if (action->objectName() == name)
                return action;
    }
    return nullptr;
}

namespace {

// Depth first in display order, submenus included.
QAction *findInActions(const QList<QAction *> &actions, const QString &name)
{
    for (QAction *action : actions) {
        if (action->objectName() == name)
            return action;
        if (QMenu *menu = action->menu()) {
            // A menu is found by its own name: its action on the bar.
            if (menu->objectName() == name)
                return action;
            if (QAction *found = findInActions(menu->actions(), name))
                return found;
        }
    }
    return nullptr;
}

} // namespace

// An item found here is the shared action, so a change to it shows in the other windows too; a
// menu found here is this bar's own action.
QAction *MenuBarItem(const QMenuBar *bar, const QString &name)
{
    return bar ? findInActions(bar->actions(), name) : nullptr;
}

QList<QAction *> MenuBarKind::menus() const
{
    QList<QAction *> titles;
    for (const Menu &menu : m_menus)
        titles.append(menu.title);
    return titles;
}

QList<QAction *> MenuBarKind::items(const QString &menuName) const
{
    for (const Menu &menu : m_menus)
        if (menu.title->objectName() == menuName)
            return menu.items;
    return {};
}

// A null action, or one without the property, counts as not auto-enabled.
bool MenuBarKind::isAutoEnabled(const QAction *action)
{
    return action && action->property(kAutoEnable).toBool();
}

QMenuBar *MenuBarKind::buildFor(QWidget *window)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    // Keeps the bar inside the window instead of handing it to a desktop's global menu.
    bar->setNativeMenuBar(false);
    // The access keys of the menus before each, as the bar shows them.
    auto keys = std::make_shared<QList<QString>>();
    for (const Menu &menu : std::as_const(m_menus)) {
        auto *qmenu = new QMenu(bar);
        qmenu->setObjectName(menu.title->objectName());
        // The menu does not own these actions; they belong to the MenuBarKind and outlive the
        // window.
        qmenu->addActions(menu.items);
        bar->addMenu(qmenu);
        QAction *title = menu.title;
        const qsizetype position = keys->size();
        // The empty place must exist before follow runs, because follow writes to it.
        keys->append(QString());
        // Gathers the keys of the menus before this one and keeps only what withAccessKey adds.
        // For a third menu "Help" after "f" and "e", taken goes from "fe" to "feh", so "h" is
        // stored.
        auto follow = [qmenu, title, keys, position] {
            QString taken;
            for (qsizetype i = 0; i < position; ++i)
                taken += keys->at(i);
            const qsizetype before = taken.size();
            qmenu->setTitle(withAccessKey(title->text(), title->property(kMarkedCaption).toBool(), taken));
            (*keys)[position] = taken.mid(before);
            qmenu->menuAction()->setEnabled(title->isEnabled());
            qmenu->menuAction()->setVisible(title->isVisible());
        };
        follow();
        // Changing the shared title updates the menu in each window's bar. follow changes only the
        // QMenu, not title, so it does not set itself off again.
        connect(title, &QAction::changed, qmenu, follow);
        // The window is noted before its enabler runs, so that an item chosen from this menu goes
        // to it rather than to whichever window is active.
        connect(qmenu, &QMenu::aboutToShow, this, [this, window] {
            m_menuWindow = window;
            refresh(window);
        });
        // The chosen item is carried out right after its menu hides; only
        // then does the window in front decide again.
        connect(qmenu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] { m_menuWindow = nullptr; });
        });
    }
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window))
        mainWindow->setMenuBar(bar);
    if (window) {
        new ActivationWatcher(this, window);
        // F10 opens the bar at its first menu that can open, as on every
        // Linux desktop.
        auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
        f10->setContext(Qt::WindowShortcut);
        connect(f10, &QShortcut::activated, bar, [bar] {
            for (QAction *menu : bar->actions()) {
                if (menu->isVisible() && menu->isEnabled()) {
                    bar->setActiveAction(menu);
                    return;
                }
            }
        });
    }
    return bar;
}

// The reset comes first, so an enabler need only state what differs from the flags; a state set
// elsewhere lasts until the next refresh. Enabling a title reaches the windows' menus through its
// changed signal.
void MenuBarKind::refresh(QWidget *window)
{
    for (const Menu &menu : std::as_const(m_menus)) {
        menu.title->setEnabled(isAutoEnabled(menu.title));
        for (QAction *action : menu.items)
            action->setEnabled(isAutoEnabled(action));
    }
    // MenuEnabler is no QWidget, so this is a cast across the window's base classes; it gives null
    // for a null window or one without the interface.
    if (auto *enabler = dynamic_cast<MenuEnabler *>(window))
        enabler->EnableMenuItems();
}

// The QPointer turns null if the window with the open menu is destroyed. The active window can be
// null too; Choose then skips the window handlers.
QWidget *MenuBarKind::commandWindow() const
{
    if (m_menuWindow)
        return m_menuWindow;
    return QApplication::activeWindow();
}

void MenuBarKind::itemTriggered(QAction *action)
{
    MenuHandlers::Choose(commandWindow(), action->objectName());
}

MenuBar1 *MenuBar1::instance()
{
    // Built once; a build that fails leaves nothing behind, so the next
    // call builds it from the start.
    static MenuBar1 *bar = new MenuBar1;
    return bar;
}

MenuBar1::MenuBar1() : MenuBarKind(qApp)
{
    // File
    addMenu(QStringLiteral("FileMenu"), AppState::kFile());
    addItem("FileMenu", "FileOpen", MainTexts::kGetFile(), "Ctrl+O");
    addItem("FileMenu", "FileSelectFolder", MainTexts::kGetFolder(), "Ctrl+B");
    addItem("FileMenu", "FileSaveOrder", AppState::kSaveOrder(), "Ctrl+S");
    // With auto-enable off the item starts disabled, and each refresh disables it again until a
    // window's enabler turns it on. HelpCheckForUpdate works the same way.
    addItem("FileMenu", "FileImportOrder", AppState::kImportOrder(), "Ctrl+I", false);
    addItem("FileMenu", "FileQuit", AppState::kFileQuit(), QString(), true, QAction::QuitRole);
    // Edit
    addMenu(QStringLiteral("EditMenu"), AppState::kEdit());
    addItem("EditMenu", "EditUndo", AppState::kEditUndo(), "Ctrl+Z");
    addItem("EditMenu", "UntitledSeparator", "-", QString());
    addItem("EditMenu", "EditCut", AppState::kEditCut(), "Ctrl+X");
    addItem("EditMenu", "EditCopy", AppState::kEditCopy(), "Ctrl+C");
    addItem("EditMenu", "EditPaste", AppState::kEditPaste(), "Ctrl+V");
    addItem("EditMenu", "EditClear", AppState::keditClear(), QString());
    addItem("EditMenu", "UntitledMenu0", "-", QString());
    addItem("EditMenu", "EditSelectAll", AppState::kSelectAll(), "Ctrl+A");
    // This name has no standard action to fall back on: without a registered handler, choosing it
    // does nothing.
    addItem("EditMenu", "RemoveFile", AppState::kRemoveImage(), "Ctrl+D");
    addItem("EditMenu", "EditResumePartial", QStringLiteral("Resume Partial Uploads"), QString());
    addItem("EditMenu", "EditUserProfile", AppState::kUserProfile(), QString());
    // Help
    addMenu(QStringLiteral("Help"), AppState::kHelp());
    addItem("Help", "InstructionManual", AppState::kLumbrelHelp(), QString());
    addItem("Help", "HelpCheckForUpdate", AppState::kCheckforUpdate(), QString(), false);
    addItem("Help", "PrefsLink", AppState::kPreferences(), QString(), true, QAction::PreferencesRole);
    addItem("Help", "AppleAboutLumbrel", AppState::kAboutLumbrel(), QString(), true, QAction::AboutRole);
    // Window
    addMenu(QStringLiteral("WindowMenu"), AppState::kWindow());
    addItem("WindowMenu", "WindowIncompleteOrders", QStringLiteral("Incomplete Uploads"), QString());
    addItem("WindowMenu", "PriceViewer", AppState::kPrices(), QString());
    addItem("WindowMenu", "WindowOrderSummary", AppState::kOrderSummary(), QString());
    addItem("WindowMenu", "UploadLogger", AppState::kServerTranscript(), QString());
}

specialMenu *specialMenu::instance()
{
    static specialMenu *bar = new specialMenu;
    return bar;
}

specialMenu::specialMenu() : MenuBarKind(qApp)
{
    addMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"), true);
    addItem("FileMenu", "FilePageSetup", AppState::kPageSetup(), "Ctrl+Shift+P");
    addItem("FileMenu", "FilePrint", AppState::kPrint(), "Ctrl+P");
    // MenuBar1 gives Ctrl+S to FileSaveOrder; the window context keeps the two apart as long as a
    // window builds only one of the bars.
    addItem("FileMenu", "FileSave", AppState::kSaveText(), "Ctrl+S");
    addMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"), true);
    addItem("EditMenu", "EditCut", AppState::kEditCut(), "Ctrl+X");
    addItem("EditMenu", "EditCopy", AppState::kEditCopy(), "Ctrl+C");
    addItem("EditMenu", "EditPaste", AppState::kEditPaste(), "Ctrl+V");
    addItem("EditMenu", "EditClear", AppState::keditClear(), QString());
    addItem("EditMenu", "UntitledMenu0", "-", QString());
    addItem("EditMenu", "EditSelectAll", AppState::kSelectAll(), "Ctrl+A");
}

// These build the main bar if it does not exist yet. The names must match those in MenuBar1's
// constructor, or item() gives nullptr.
QAction *AppleAboutLumbrel() { return MenuBar1::instance()->item(QStringLiteral("AppleAboutLumbrel")); }
QAction *InstructionManual() { return MenuBar1::instance()->item(QStringLiteral("InstructionManual")); }
QAction *FileQuit() { return MenuBar1::instance()->item(QStringLiteral("FileQuit")); }
