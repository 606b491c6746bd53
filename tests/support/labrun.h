// Finds the state dir of the local lab (lab/lab.py) a test runs with.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <unistd.h>

namespace testsupport {

// The parent of a process (from /proc), or 0 when it cannot be told.
inline pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toLong()) : 0;
}

// The lab's state dir: LUMBREL_LAB_STATE when it is set (a lab started by
// hand with --state-dir), else the lab of this test's run. A ctest run
// starts its lab in <runs>/run-<pid of the ctest run>, <runs> being
// LUMBREL_LAB_RUNS or the folder compiled in, and the test is that run's
// child, or a child of a wrapper the run started (xvfb-run): the first
// ancestor with a lab there is the run. Empty when no lab is found.
// (the state dir that holds `file`)
inline QString labStateDirWith(const QString &file, const char *compiledRuns)
{
    const QString explicitDir = qEnvironmentVariable("LUMBREL_LAB_STATE");
    if (!explicitDir.isEmpty())
        return QFile::exists(explicitDir + '/' + file) ? explicitDir : QString();
    QString runs = qEnvironmentVariable("LUMBREL_LAB_RUNS");
    if (runs.isEmpty() && compiledRuns)
        runs = QString::fromLocal8Bit(compiledRuns);
    if (runs.isEmpty())
        return {};
    QSet<pid_t> seen;
    for (pid_t pid = getppid(); pid > 1 && !seen.contains(pid); pid = parentOf(pid)) {
        seen.insert(pid);
        const QString dir = QDir(runs).filePath(QStringLiteral("run-%1").arg(pid));
        if (QFile::exists(dir + '/' + file))
            return dir;
    }
    return {};
}

inline QString labStateDir(const char *compiledRuns = nullptr)
{
    const QString explicitDir = qEnvironmentVariable("LUMBREL_LAB_STATE");
    if (!explicitDir.isEmpty())
        return explicitDir;
    return labStateDirWith(QStringLiteral("lab.json"), compiledRuns);
}

// When the lab of this test's run has ended before the run did (its state
// dir holds lab.end, which the lab, or the process that watches it, writes
// however it ends): a sentence that says how and names the lab's log, for
// the test's failure. Empty while it runs, and where no lab was started.
inline QString labEnded(const char *compiledRuns = nullptr)
{
    const QString dir = labStateDirWith(QStringLiteral("lab.end"), compiledRuns);
    if (dir.isEmpty())
        return {};
    QFile file(dir + QStringLiteral("/lab.end"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject end = QJsonDocument::fromJson(file.readAll()).object();
    return QStringLiteral("the run's lab (pid %1) ended at %2: %3; see %4/lab.log")
        .arg(end.value(QLatin1String("pid")).toInteger())
        .arg(end.value(QLatin1String("time")).toString(), end.value(QLatin1String("reason")).toString(), dir);
}

} // namespace testsupport
