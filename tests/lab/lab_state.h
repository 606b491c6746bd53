// Reads the state of the running local lab (lab/lab.py) for the lab's tests.
#pragma once

#include "labrun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdlib>
#include <optional>

namespace lablab {

// The state dir of the run's lab (LUMBREL_LAB_STATE, or the run's own below
// LUMBREL_LAB_RUNS), or empty when no lab was started.
inline QString stateDir()
{
    return testsupport::labStateDir();
}

// lab.json of the running lab; nullopt if it cannot be read.
inline std::optional<QJsonObject> loadState(QString *error = nullptr)
{
    QFile file(stateDir() + QStringLiteral("/lab.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + parseError.errorString();
        return std::nullopt;
    }
    return doc.object();
}

} // namespace lablab
