#include "app/core/preferenceswriter.h"

#include "app/core/appstate.h"
#include "app/core/paymentchoice.h"
#include "app/core/preferences.h"
#include "settings/plist.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace PreferencesWriter {

namespace {

struct Request {
    QPointer<QObject> context;
    bool bound = false; // answered only while context exists
    Done done;
    Options options;
};

// The queue of saves and the one under way; it lives as long as the
// program, on the GUI thread.
struct Writer : QObject {
    QList<Request> waiting;
    bool writing = false;
};

Writer *writer()
{
    static Writer *const one = new Writer;
    return one;
}

// On the worker: the copy to its file, where it is to be written.
Saved write(plist *copy, bool onlyWhereTheFileIs)
{
    Saved saved;
    if (onlyWhereTheFileIs && (copy->savePath().isEmpty() || !QFileInfo::exists(copy->savePath()))) {
        saved.ok = true;
        return saved;
    }
    saved.ok = saved.written = Preferences::Write(copy);
    if (!saved.ok)
        saved.reason = copy->errorMessage();
    return saved;
}

void startNext();

void answer(const Request &request, Saved saved)
{
    writer()->writing = false;
    if (!saved.ok) {
        if (saved.reason.isEmpty())
            saved.reason = AppState::kUnknownError();
        if (AppState *state = AppState::instance(); state && state->LumbrelPreferences())
            state->LumbrelPreferences()->SetError(true, saved.reason);
    }
    // The answer first: what it stores goes into the next save's copy.
    if (!request.bound || request.context)
        request.done(saved);
    startNext();
}

void startNext()
{
    Writer *w = writer();
    if (w->writing || w->waiting.isEmpty())
        return;
    w->writing = true;
    const Request request = w->waiting.takeFirst();
    AppState *state = AppState::instance();
    plist *document = state ? state->LumbrelPreferences() : nullptr;
    if (!document) {
        // Nothing to write; where only an existing file is written, that
        // is no failure.
        Saved nothing;
        nothing.ok = request.options.onlyWhereTheFileIs;
        QTimer::singleShot(0, w, [request, nothing] { answer(request, nothing); });
        return;
    }
    // The copy is taken now, as the document is when this save's turn
    // comes; the worker has it alone.
    auto copy = std::make_shared<plist>(*document);
    if (request.options.change)
        request.options.change(copy->root());
    PaymentChoice::LeaveOutOfFile(copy->root());
    auto *watcher = new QFutureWatcher<Saved>(w);
    QObject::connect(watcher, &QFutureWatcherBase::finished, w, [watcher, request] {
        watcher->deleteLater();
        answer(request, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        [copy, only = request.options.onlyWhereTheFileIs] { return write(copy.get(), only); }));
}

} // namespace

void Save(QObject *context, Done done, Options options)
{
    writer()->waiting.append({context, context != nullptr, std::move(done), std::move(options)});
    startNext();
}

bool Busy() { return writer()->writing || !writer()->waiting.isEmpty(); }

} // namespace PreferencesWriter
