// The test of a customer's own login on the lab's file server: one
// connect-only login (connect, log in, transfer nothing) with the lab's
// server settings from the preferences and the customer's user name and
// password, on a worker thread, bounded by a connect and a total time-out.
//
//     auto *test = CustomLoginTest::start(user, password, this);
//     connect(test, &CustomLoginTest::finished, this, [](int result, const QString &serverProblem) { ... });
//
// finished is emitted exactly once, on the GUI thread, with libcurl's
// result code (0: the server accepted the login) and, when the test failed
// for another reason than a refused login (a refused host key, a server
// that cannot be reached or does not answer), the sentence that names the
// server and the cause (TransferFailure::text); the test object then
// deletes itself. Destroying the parent first cancels the test (the worker
// stops at its next progress report) and emits nothing. The credentials
// are never written to the transcript or a log.
#pragma once

#include <QObject>
#include <QString>

class CustomLoginTest : public QObject {
    Q_OBJECT
public:
    // Starts a test; call on the GUI thread (the settings are read there).
    static CustomLoginTest *start(const QString &user, const QString &password, QObject *parent);
    ~CustomLoginTest() override;

    // The longest a test may last, connection included (milliseconds).
    static int totalTimeout();
    // Tests only.
    static void setTotalTimeoutForTesting(int milliseconds);

signals:
    void finished(int result, const QString &serverProblem);

private:
    explicit CustomLoginTest(QObject *parent);
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};
