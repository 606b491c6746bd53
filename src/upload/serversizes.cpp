#include "upload/serversizes.h"

#include "upload/mycurlsmbs.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace ServerSizes {

namespace {

// Calls each(line) for every line of the text, without its line end.
template <typename Each>
void forEachLine(QByteArrayView text, Each each)
{
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.first(end);
        if (line.endsWith('\r'))
            line.chop(1);
        each(line);
        text = text.sliced(std::min(end + 1, text.size()));
    }
}

} // namespace

QHash<QString, quint64> FromMlsd(const QByteArray &listing)
{
    // Read in place: a folder of thousands of files is listed once at the
    // end of every order.
    QHash<QString, quint64> sizes;
    forEachLine(listing, [&sizes](QByteArrayView line) {
        // The facts, ";"-separated, end at the first blank; the name is all
        // that follows it.
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            return;
        bool isFile = false;
        std::optional<quint64> size;
        for (QByteArrayView facts = line.first(blank); !facts.isEmpty();) {
            qsizetype end = facts.indexOf(';');
            if (end < 0)
                end = facts.size();
            const QByteArrayView fact = facts.first(end);
            facts = facts.sliced(std::min(end + 1, facts.size()));
            const qsizetype equals = fact.indexOf('=');
            if (equals <= 0)
                continue;
            const QByteArrayView name = fact.first(equals);
            const QByteArrayView value = fact.sliced(equals + 1);
            if (name.compare("type", Qt::CaseInsensitive) == 0) {
                isFile = value.compare("file", Qt::CaseInsensitive) == 0;
            } else if (name.compare("size", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const quint64 n = value.toULongLong(&ok);
                if (ok)
                    size = n;
            }
        }
        if (isFile && size)
            sizes.insert(QString::fromUtf8(line.sliced(blank + 1)), *size);
    });
    return sizes;
}

QHash<QString, quint64> FromLongListing(const QByteArray &listing, const QStringList &names)
{
    // Eight fields (mode, links, owner, group, size and the date's three),
    // then the name.
    // The date must read as ls writes it ("Jan  1 10:00", "Jan  1  2024"), so
    // that a line of another format (ISO dates, seven fields) is never
    // read with a piece of its name taken for a field.
    static const QRegularExpression entry(QStringLiteral(
        "^\\s*-\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+[A-Za-z]{3}\\s+\\d{1,2}\\s+(?:\\d{1,2}:\\d{2}|\\d{4}) (.+)$"));
    const QSet<QString> wanted(names.cbegin(), names.cend());
    QHash<QString, quint64> sizes;
    forEachLine(listing, [&](QByteArrayView line) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(line));
        if (!match.hasMatch() || !wanted.contains(match.captured(2)))
            return;
        bool ok = false;
        const quint64 size = match.captured(1).toULongLong(&ok);
        if (ok)
            sizes.insert(match.captured(2), size);
    });
    return sizes;
}

namespace {

// The position of the next blank or ";" after at, or the text's size.
qsizetype next(const QString &text, qsizetype at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == u' ' || text[at] == u';')
            return at;
    }
    return at;
}

} // namespace

QStringList WithoutSize(const QByteArray &listing, const QStringList &names, const QHash<QString, quint64> &read)
{
    // Where the listing gave every name a size (the usual case), there is
    // nothing to look for.
    if (std::all_of(names.cbegin(), names.cend(), [&read](const QString &name) { return read.contains(name); }))
        return {};
    // A line names a file when what follows one of its blanks or ";" (or
    // the whole line) is the file's name: a look-up at each of them, so
    // that a folder of thousands of files is not read once per name.
    const QSet<QString> wanted(names.cbegin(), names.cend());
    QSet<QString> named;
    forEachLine(listing, [&](QByteArrayView line) {
        const QString text = QString::fromUtf8(line);
        for (qsizetype at = -1; at < text.size(); at = next(text, at)) {
            const QString tail = text.mid(at + 1);
            if (wanted.contains(tail))
                named.insert(tail);
        }
    });
    QStringList unknown;
    for (const QString &name : names) {
        if (named.contains(name) && !read.contains(name))
            unknown << name;
    }
    return unknown;
}

namespace {

// The sizes the listing could not give, asked with SIZE; a name the server
// holds no file of has none. 0, or the result code of a failed question.
int askSizes(myCURLSMBS &session, const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes)
{
    for (const QString &name : names) {
        std::optional<quint64> size;
        const int rc = session.FileSize(myCURLSMBS::ChildURL(folderURL, name, false), &size);
        if (rc != 0)
            return rc;
        if (size)
            sizes->insert(name, *size);
    }
    return 0;
}

} // namespace

int List(myCURLSMBS &session, const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes)
{
    constexpr int kPaused = 42; // CURLE_ABORTED_BY_CALLBACK
    if (session.isSFTP())
        return session.SftpSizes(folderURL, names, sizes);
    session.setOptionURL(folderURL);
    session.setOptionDirListOnly(false);
    session.setOptionCreateMissingDirs(false);
    int rc = 0;
    if (!session.isSFTP()) {
        session.setOptionCustomRequest(QStringLiteral("MLSD"));
        rc = session.Perform();
        session.setOptionCustomRequest(QString());
        if (rc == 0) {
            *sizes = FromMlsd(session.OutputData());
        } else if (rc == kPaused) {
            session.setOptionCreateMissingDirs(true);
            return rc;
        }
    }
    // No MLSD: the long listing.
    if (rc != 0) {
        rc = session.Perform();
        if (rc == 0)
            *sizes = FromLongListing(session.OutputData(), names);
    }
    if (rc == 0)
        rc = askSizes(session, folderURL, WithoutSize(session.OutputData(), names, *sizes), sizes);
    session.setOptionCreateMissingDirs(true);
    return rc;
}

} // namespace ServerSizes
