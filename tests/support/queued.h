// Waiting for what the event loop has been given to do so far.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace testsupport {

// Waits until the GUI thread has run the calls queued and the zero timers
// started before this one (a quit the code asked for "later"): a step the
// code queues behind the one the test saw has come by then, or was never
// coming. timeoutMs guards against a loop that never turns.
inline bool queuedDone(int timeoutMs = 30000)
{
    const auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, qApp, [done] { *done = true; });
    return QTest::qWaitFor([done] { return *done; }, timeoutMs);
}

} // namespace testsupport
