#include "windows/profile/customlogin.h"

#include "upload/mycurlsmbs.h"
#include "upload/transfersettings.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

namespace {

// The session's own connect time-out is 30 s; the whole test, login
// dialogue included, ends after this long.
std::atomic<int> g_totalTimeout{30000};

struct Outcome {
    int result = 0;
    QString serverProblem;
};

// Runs on the worker: connect and log in, transfer nothing.
Outcome testLogin(const TransferSettings &settings, const QString &user, const QString &password, int totalMs,
              const std::shared_ptr<std::atomic_bool> &cancelled)
{
    myCURLSMBS session(settings);
    session.setOptionUsername(user);
    session.setOptionPassword(password);
    session.setOptionURL(session.UploadFolderURL());
    session.setOptionConnectOnly(true);
    const QDeadlineTimer deadline(totalMs);
    session.setAbortCheck([&] { return cancelled->load() || deadline.hasExpired(); });
    const int result = session.Perform();
    // A refused login is the customer's to check; anything else is the
    // server's or the line's, and said as such.
    const TransferFailure &why = session.Failure();
    if (result == 0 || why.cause == TransferFailure::Cause::Login)
        return {result, QString()};
    if (!why.failed() && deadline.hasExpired() && !cancelled->load())
        return {result, TransferFailure::Of(TransferFailure::Cause::Silent, settings.shownHost()).text()};
    return {result, why.text()};
}

} // namespace

struct CustomLoginTest::Worker {
    QFutureWatcher<Outcome> watcher;
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

CustomLoginTest::CustomLoginTest(QObject *parent) : QObject(parent), m_worker(std::make_unique<Worker>()) {}

CustomLoginTest::~CustomLoginTest()
{
    // The worker holds copies of all it needs; it stops at its next
    // progress report and its result goes nowhere.
    m_worker->cancelled->store(true);
}

CustomLoginTest *CustomLoginTest::start(const QString &user, const QString &password, QObject *parent)
{
    auto *test = new CustomLoginTest(parent);
    // The lab's server settings, read here on the GUI thread; the worker
    // gets a copy, and its session seeds the program's known hosts.
    const TransferSettings settings = TransferSettings::FromPreferences();
    const int totalMs = g_totalTimeout.load();
    const auto cancelled = test->m_worker->cancelled;
    QFutureWatcher<Outcome> &watcher = test->m_worker->watcher;
    connect(&watcher, &QFutureWatcher<Outcome>::finished, test, [test] {
        const Outcome outcome = test->m_worker->watcher.result();
        emit test->finished(outcome.result, outcome.serverProblem);
        test->deleteLater();
    });
    watcher.setFuture(QtConcurrent::run([settings, user, password, totalMs, cancelled] {
        return testLogin(settings, user, password, totalMs, cancelled);
    }));
    return test;
}

int CustomLoginTest::totalTimeout() { return g_totalTimeout.load(); }
void CustomLoginTest::setTotalTimeoutForTesting(int milliseconds) { g_totalTimeout.store(milliseconds); }
