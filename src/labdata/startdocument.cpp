#include "labdata/startdocument.h"

#include "app/core/appstate.h"
#include "app/core/programinfo.h"
#include "app/dialogwindow.h"
#include "app/globalmethods.h"
#include "app/windowhooks.h"
#include "labdata/splashscreen.h"
#include "labdata/startuphooks.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// Looks for the main window while a handed-over document waits for it.
constexpr int kWaitMs = 100;

// A splash screen that still hands over, and so passes the document on.
bool splashStillHandsOver()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<splashscreen *>(window); splash && !splash->handedOver() && !splash->quitting())
            return true;
    }
    return false;
}

// The main window when it may take a document now.
QWidget *mainWindowFree()
{
    QWidget *main = StartupHooks::shownMainWindow();
    if (!main || WindowHooks::mainWindowBusy() || QApplication::activeModalWidget())
        return nullptr;
    return main;
}

// The program's window in front, notices aside.
QWidget *frontWindow()
{
    for (QWidget *window : DialogWindow::windowOrder()) {
        if (window->isVisible() && !qobject_cast<DialogWindow *>(window))
            return window;
    }
    return nullptr;
}

QTimer *waitTimer();

// One look: the document goes to the main window when it is free.
void deliverWhenFree()
{
    const AppState *state = AppState::instance();
    if (!state || state->droppedFolderitem.isEmpty() || splashStillHandsOver()) {
        waitTimer()->stop();
        return;
    }
    QWidget *main = mainWindowFree();
    if (!main) {
        waitTimer()->start();
        return;
    }
    waitTimer()->stop();
    StartDocument::PassToMainWindow();
    GlobalMethods::BringToFront(main);
}

QTimer *waitTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(qApp);
        timer->setInterval(kWaitMs);
        QObject::connect(timer, &QTimer::timeout, deliverWhenFree);
    }
    return timer;
}

} // namespace

namespace StartDocument {

bool IsSavedOrder(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile()
           && info.suffix().compare(ProgramInfo::savedOrderExtension().mid(1), Qt::CaseInsensitive) == 0;
}

void PassToMainWindow()
{
    AppState *state = AppState::instance();
    if (!state || state->droppedFolderitem.isEmpty())
        return;
    const QString document = state->droppedFolderitem;
    state->droppedFolderitem.clear();
    StartupHooks::openDocument(document, IsSavedOrder(document));
}

void HandedOver(const QStringList &documents)
{
    if (AppState *state = AppState::instance())
        state->OpenDocuments(documents);
    if (QWidget *main = StartupHooks::shownMainWindow())
        GlobalMethods::BringToFront(main);
    else if (QWidget *front = frontWindow())
        GlobalMethods::BringToFront(front);
    deliverWhenFree();
}

} // namespace StartDocument
