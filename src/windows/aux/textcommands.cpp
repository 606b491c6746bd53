/*
 * Connects the File menu items of a text window to printing, page setup and saving. The handlers
 * run on the GUI thread and read the text area when chosen; SaveText then passes copies to a
 * one-thread pool that writes the file.
 */
#include "windows/aux/textcommands.h"

#include "app/app.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/menubars.h"
#include "windows/aux/auxhooks.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QThreadPool>

namespace {

// Writes the saved texts, one after the other, so that two saves of one
// file end with the later text.
class TextWriter : public QThreadPool {
public:
    // A single thread makes the pool run its tasks in the order they were started.
    TextWriter() { setMaxThreadCount(1); }
};
// Created at the first save. A thread pool waits for its tasks when destroyed, so saves still
// queued at exit are written.
Q_GLOBAL_STATIC(TextWriter, g_textWriter)

} // namespace

namespace TextCommands {

bool SaveText(QWidget *window, const QString &text, const QString &suggestedName)
{
    const QString file = AuxHooks::chooseSaveFile(window, suggestedName);
    if (file.isEmpty())
        return false;
    // Captures the file name and text by value and nothing of the window, which may be gone when
    // the task runs.
    g_textWriter->start([file, text] {
        QString error;
        if (!GlobalMethods::SaveToTextFile(file, text, &error))
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), error);
    });
    return true;
}

void AddMenuHandlers(QWidget *window, QPlainTextEdit *area, std::function<QString()> suggestedName)
{
    // Becomes null when the text area is deleted, so a handler called later does nothing.
    const QPointer<QPlainTextEdit> text(area);
    MenuHandlers::AddMenuHandler(window, QStringLiteral("FilePageSetup"), [] {
        if (App *app = App::instance())
            app->DoPageSetup();
        return false;
    });
    MenuHandlers::AddMenuHandler(window, QStringLiteral("FilePrint"), [text] {
        App *app = App::instance();
        if (app && text)
            app->DoPrinting(text.data());
        return false;
    });
    MenuHandlers::AddMenuHandler(window, QStringLiteral("FileSave"), [window, text, suggestedName] {
        if (text)
            SaveText(window, text->toPlainText(), suggestedName());
        return false;
    });
}

} // namespace TextCommands
