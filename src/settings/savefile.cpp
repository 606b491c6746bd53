#include "settings/savefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace SaveFile {

Outcome WriteWhole(const QString &path, const QByteArray &bytes, Mode mode)
{
    Outcome outcome;
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        outcome.reason = file.errorString();
        return outcome;
    }
    outcome.opened = true;
    // Set on the temporary file, which then takes the file's place.
    if (isNew || mode == Mode::OwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A short write goes on with the rest; the write that cannot go further
    // gives the system's reason. It is taken before cancelWriting(), which
    // puts its own in place.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            outcome.reason = file.error() != QFileDevice::NoError
                                 ? file.errorString()
                                 : QCoreApplication::translate("SaveFile", "not all of it could be written (the disk may be full)");
            file.cancelWriting();
            return outcome;
        }
        written += qsizetype(n);
    }
    if (!file.commit()) {
        outcome.reason = file.errorString();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace SaveFile
