// Another process that holds one of the program's locks for a test
// (lockholder.cpp): an order folder's, as another copy's upload window,
// resume or cancellation does, or a data folder's, as a copy of the program
// that does not answer. A test target that uses it links nothing more but
// compiles in the holder's path and depends on it:
//
//     target_compile_definitions(t PRIVATE LUMBREL_LOCK_HOLDER="$<TARGET_FILE:lumbrel_lock_holder>")
//     add_dependencies(t lumbrel_lock_holder)
//
//     testsupport::LockHolder other({"order", folder, "upload"});
//     ASSERT_TRUE(other.held());
//     ... the folder is another process's ...
//     other.kill();  // its lock stays behind, stale
#pragma once

#include <QProcess>
#include <QStringList>


#ifndef LUMBREL_LOCK_HOLDER
#define LUMBREL_LOCK_HOLDER ""
#endif

namespace testsupport {

class LockHolder {
public:
    // Starts the holder and waits for its answer (held or refused).
    explicit LockHolder(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(LUMBREL_LOCK_HOLDER), arguments);
        if (!m_process.waitForStarted(30000))
            return;
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(30000);
        m_held = m_process.readLine().trimmed() == "held";
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool held() const { return m_held; }
    qint64 pid() const { return m_process.processId(); }
    // Lets go of the lock and ends.
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            kill();
    }
    // Ends at once (SIGKILL), leaving its lock behind.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    bool m_held = false;
};

} // namespace testsupport
