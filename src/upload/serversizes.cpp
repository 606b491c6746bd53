#include "upload/serversizes.h"

#include "upload/mycurlsmbs.h"

#include <QRegularExpression>

#include <optional>

namespace ServerSizes {

QHash<QString, quint64> FromMlsd(const QByteArray &listing)
{
    QHash<QString, quint64> sizes;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The facts, ";"-separated, end at the first blank; the name is all
        // that follows it.
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        bool isFile = false;
        std::optional<quint64> size;
        for (const QByteArray &fact : line.left(blank).split(';')) {
            const qsizetype equals = fact.indexOf('=');
            if (equals <= 0)
                continue;
            const QByteArray name = fact.left(equals).toLower();
            const QByteArray value = fact.mid(equals + 1);
            if (name == "type")
                isFile = value.toLower() == "file";
            else if (name == "size") {
                bool ok = false;
                const quint64 n = value.toULongLong(&ok);
                if (ok)
                    size = n;
            }
        }
        if (isFile && size)
            sizes.insert(QString::fromUtf8(line.mid(blank + 1)), *size);
    }
    return sizes;
}

QHash<QString, quint64> FromLongListing(const QByteArray &listing, const QStringList &names)
{
    // Eight fields (mode, links, owner, group, size and the date's three),
    // then the name.
    static const QRegularExpression entry(QStringLiteral("^\\s*-\\S*\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+ (.+)$"));
    QHash<QString, quint64> sizes;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(line));
        if (!match.hasMatch() || !names.contains(match.captured(2)))
            continue;
        bool ok = false;
        const quint64 size = match.captured(1).toULongLong(&ok);
        if (ok)
            sizes.insert(match.captured(2), size);
    }
    return sizes;
}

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
    session.setOptionCreateMissingDirs(true);
    return rc;
}

} // namespace ServerSizes
