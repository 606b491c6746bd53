/*
 * Keeps the list of sent orders in a small text file that is read afresh for each question, with
 * no copy in memory. Record asks SentOn whether the name is there, then appends a line and writes
 * the file back. Its mutex covers that whole sequence; SentOn alone takes no lock.
 */
#include "order/sentregister.h"

#include "app/core/globalmethods.h"
#include "settings/readfile.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <mutex>

namespace SentRegister {

QString Path()
{
    // The register lies beside the working folder, not in it: for "/a/Temp" this gives "/a/Sent
    // Orders".
    return QDir(QFileInfo(GlobalMethods::WorkingFolder()).absolutePath()).filePath(QLatin1String(kFileName));
}

namespace {

// The lines as they are on disk; none when there is no register.
QList<QByteArray> recordedLines()
{
    const std::optional<QByteArray> bytes = ReadFile::ReadWhole(Path());
    if (!bytes)
        return {};
    QList<QByteArray> lines = bytes->split('\n');
    // The file ends with a line feed, so split yields an empty last piece, which Record would
    // otherwise write back as a blank line.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

std::optional<QDateTime> SentOn(const QString &folderName)
{
    if (folderName.isEmpty())
        return std::nullopt;
    const QByteArray name = folderName.toUtf8();
    const QList<QByteArray> lines = recordedLines();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype tab = line->lastIndexOf('\t');
        // A line without a tab (-1) or without a name (0) is passed over.
        if (tab > 0 && line->left(tab) == name) {
            const QDateTime when = QDateTime::fromString(QString::fromLatin1(line->mid(tab + 1)), Qt::ISODate);
            // A line whose time does not parse still shows that the order was sent; returning
            // nothing would let it be sent again.
            return when.isValid() ? when : QDateTime::currentDateTime();
        }
    }
    return std::nullopt;
}

bool Record(const QString &folderName, const QDateTime &when, QString *error, SaveFile::Cause *cause)
{
    // Either character would break the line format: "a\nb" would read back as two lines.
    if (folderName.isEmpty() || folderName.contains(u'\n') || folderName.contains(u'\t'))
        return false;
    // Read, added to and written whole: one record at a time, or two
    // upload windows' workers would each write the register without the
    // other's order.
    static std::mutex recording;
    const std::lock_guard held(recording);
    // Asked under the lock, so that two workers recording the same name cannot both find it
    // absent.
    if (SentOn(folderName))
        return true;
    QList<QByteArray> lines = recordedLines();
    lines.append(folderName.toUtf8() + '\t' + when.toString(Qt::ISODate).toLatin1());
    // The oldest lines go first: of 2001, the first is dropped and the new one, at the end, stays.
    if (lines.size() > kKept)
        lines = lines.mid(lines.size() - kKept);
    const SaveFile::Outcome written =
        SaveFile::WriteWhole(Path(), lines.join('\n') + '\n', SaveFile::Mode::OwnerOnly);
    if (!written.ok && error)
        *error = written.reason;
    if (!written.ok && cause)
        *cause = written.cause;
    return written.ok;
}

QString SentAlready(const QString &folderName, const QDateTime &when)
{
    // Both values go in by one arg call, so a "%1" within the folder's name is not taken for a
    // placeholder.
    return Texts::kSentAlready().arg(QLocale().toString(when, QLocale::LongFormat), folderName);
}

} // namespace SentRegister
