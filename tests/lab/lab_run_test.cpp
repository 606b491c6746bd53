// A test of a run whose lab has ended is told how it ended and where the
// lab's log is, instead of being skipped for want of a lab.

#include "labrun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// This process's runs folder for the lifetime of the object: a lab folder
// of the run (this test's parent) below it, with the files given.
class RunsFolder {
public:
    explicit RunsFolder(const QStringList &files)
        : m_previous(qgetenv("LUMBREL_LAB_RUNS")), m_hadPrevious(qEnvironmentVariableIsSet("LUMBREL_LAB_RUNS")),
          m_stateHad(qEnvironmentVariableIsSet("LUMBREL_LAB_STATE")), m_state(qgetenv("LUMBREL_LAB_STATE"))
    {
        qunsetenv("LUMBREL_LAB_STATE");
        qputenv("LUMBREL_LAB_RUNS", m_runs.path().toLocal8Bit());
        stateDir = QDir(m_runs.path()).filePath(QStringLiteral("run-%1").arg(getppid()));
        QDir().mkpath(stateDir);
        for (const QString &name : files) {
            QFile file(stateDir + '/' + name);
            file.open(QIODevice::WriteOnly);
            if (name == QLatin1String("lab.end"))
                file.write(R"({"pid": 4242, "reason": "killed by SIGKILL", "time": "17:03:12"})");
            else
                file.write("{}");
        }
    }
    ~RunsFolder()
    {
        restore("LUMBREL_LAB_RUNS", m_hadPrevious, m_previous);
        restore("LUMBREL_LAB_STATE", m_stateHad, m_state);
    }
    QString stateDir;

private:
    static void restore(const char *name, bool had, const QByteArray &value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QTemporaryDir m_runs;
    QByteArray m_previous;
    bool m_hadPrevious;
    bool m_stateHad;
    QByteArray m_state;
};

TEST(LabRunTest, ALabThatEndedBeforeItsRunIsToldWithItsLog)
{
    const struct {
        const char *what;
        QStringList files;
        bool ended;
    } cases[] = {
        {"a lab that runs", {"lab.json"}, false},
        {"a lab killed, its lab.json left behind", {"lab.json", "lab.end"}, true},
        {"a lab stopped before the run's end", {"lab.end"}, true},
        {"no lab started", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunsFolder runs(c.files);
        const QString told = testsupport::labEnded();
        if (!c.ended) {
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
            continue;
        }
        EXPECT_TRUE(told.contains(QLatin1String("(pid 4242) ended at 17:03:12: killed by SIGKILL")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(runs.stateDir + QStringLiteral("/lab.log"))) << told.toStdString();
    }
}

} // namespace
