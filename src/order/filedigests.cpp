/*
 * Keeps a tab-separated record of file sizes and SHA-256 digests, and tells whether given bytes
 * match it. Each change reads the whole record, edits the list in memory and writes it back. A
 * name may stand in it twice while its file is being replaced, and Check accepts either entry.
 */
#include "order/filedigests.h"

#include "settings/tabbedrecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include <optional>
#include <utility>

namespace FileDigests {

namespace {

using Entries = QList<std::pair<QString, Digest>>;

QString recordOf(const QString &workingFolder) { return TabbedRecord::PathIn(workingFolder, kFileName); }

// 64 characters are the 32 bytes of a SHA-256 in hex. Capitals are refused because toHex writes
// small letters and digests are compared byte for byte.
bool isDigest(const QByteArray &hex)
{
    if (hex.size() != 64)
        return false;
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The record's entries; none when the folder has no record. A line that is
// no whole entry (a record cut short) vouches for nothing.
std::optional<Entries> read(const QString &workingFolder)
{
    const QString record = recordOf(workingFolder);
    // Keeps a missing record apart from an empty one: Check answers NoRecord for the first and
    // Unrecorded for the second.
    if (!QFileInfo(record).isFile())
        return std::nullopt;
    Entries entries;
    for (const QByteArrayList &fields : TabbedRecord::Lines(record)) {
        if (fields.size() != 3 || fields[0].isEmpty() || !isDigest(fields[2]))
            continue;
        bool ok = false;
        const quint64 size = fields[1].toULongLong(&ok);
        if (ok)
            entries.append({QString::fromUtf8(fields[0]), Digest{size, fields[2]}});
    }
    return entries;
}

SaveFile::Outcome write(const QString &workingFolder, const Entries &entries)
{
    QList<QByteArrayList> lines;
    for (const auto &[name, digest] : entries)
        lines.append({name.toUtf8(), QByteArray::number(digest.size), digest.sha256});
    return TabbedRecord::Write(recordOf(workingFolder), lines);
}

Entries without(Entries entries, const QString &name)
{
    entries.removeIf([&](const auto &entry) { return entry.first == name; });
    return entries;
}

} // namespace

Digest Of(const QByteArray &bytes)
{
    return Digest{quint64(bytes.size()), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

Verdict Check(const QString &workingFolder, const QString &name, const QByteArray &bytes)
{
    const std::optional<Entries> entries = read(workingFolder);
    if (!entries)
        return Verdict::NoRecord;
    Verdict verdict = Verdict::Unrecorded;
    const Digest now = Of(bytes);
    for (const auto &[recorded, digest] : *entries) {
        if (recorded != name)
            continue;
        if (digest == now)
            return Verdict::Matches;
        // The search goes on after a mismatch, since a later entry of the same name may still
        // match.
        verdict = Verdict::Differs;
    }
    return verdict;
}

SaveFile::Outcome WriteWhole(const QString &workingFolder, const QString &name, const QByteArray &bytes)
{
    const Entries before = read(workingFolder).value_or(Entries{});
    Entries during = before;
    during.append({name, Of(bytes)});
    // This order matters: were the file replaced first, a stop in between would leave bytes that
    // no entry matches. Going from old to new, the record holds old, then old and new, then new
    // alone.
    if (SaveFile::Outcome recorded = write(workingFolder, during); !recorded.ok)
        return recorded;
    const SaveFile::Outcome saved =
        SaveFile::WriteWhole(QDir(workingFolder).filePath(name), bytes, SaveFile::Mode::OwnerOnly);
    // The file as it was, or as it is now: the record is brought back to
    // the one that is there. Should that fail, the record still vouches for
    // the file, beside another digest.
    Entries after = saved.ok ? without(before, name) : before;
    if (saved.ok)
        after.append({name, Of(bytes)});
    // The outcome returned is the file's; a failure here does not change it.
    write(workingFolder, after);
    return saved;
}

// Replaces all entries of that name with one, starting a record if there is none. The file itself
// is not read, so digest must come from the bytes the caller checked.
SaveFile::Outcome Record(const QString &workingFolder, const QString &name, const Digest &digest)
{
    Entries entries = without(read(workingFolder).value_or(Entries{}), name);
    entries.append({name, digest});
    return write(workingFolder, entries);
}

} // namespace FileDigests
