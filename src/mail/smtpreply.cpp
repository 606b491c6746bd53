/*
 * Cuts the server's byte stream into lines, then joins lines into whole replies, and reads the
 * extensions out of an EHLO reply. append() only splits and limits sizes; take() checks the form
 * and moves lines into the reply being built. The two share m_lines and the error, and once an
 * error is set both do nothing more.
 */
#include "mail/smtpreply.h"

#include <QRegularExpression>

#include <utility>

QString SmtpReply::firstLine() const
{
    const qsizetype end = raw.indexOf(u'\n');
    QString line = end < 0 ? raw : raw.left(end);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

void SmtpReplyReader::fail(const QString &error)
{
    // The first error stays, since later ones may only follow from it.
    if (m_error.isEmpty())
        m_error = error;
}

void SmtpReplyReader::append(const QByteArray &bytes)
{
    if (failed())
        return;
    // The bytes held before hold no line end: only the new ones are searched.
    qsizetype from = m_buffer.size();
    m_buffer += bytes;
    qsizetype start = 0;
    qsizetype end;
    while (!failed() && (end = m_buffer.indexOf('\n', from)) >= 0) {
        // The stored line keeps its line end, which therefore counts towards the length limit and
        // lets take() rebuild the raw reply.
        m_lines << m_buffer.mid(start, end + 1 - start);
        start = from = end + 1;
        if (m_lines.last().size() > kMaxLineLength)
            fail(QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLineLength));
        else if (m_lines.size() > kMaxLines)
            fail(QStringLiteral("a reply has more than %1 lines").arg(kMaxLines));
    }
    // The finished lines are dropped in one go after the loop; what stays is the start of an
    // unfinished line.
    m_buffer.remove(0, start);
    // An unfinished line is limited too, or a server that never sends a line end could make the
    // buffer grow without bound.
    if (m_buffer.size() > kMaxLineLength)
        fail(QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLineLength));
}

std::optional<SmtpReply> SmtpReplyReader::take()
{
    // "ddd", then "-" (more lines follow), " " or the line end (the last line).
    static const QRegularExpression replyLine(QStringLiteral("^([2-5][0-9][0-9])([- ]?)(.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (failed())
        return std::nullopt;
    // Each line is read once: the lines of a reply whose last line has not
    // arrived yet wait, read, in m_reply.
    while (m_read < m_lines.size()) {
        const QByteArray &line = m_lines.at(m_read);
        const QString text = QString::fromUtf8(line.chopped(line.endsWith("\r\n") ? 2 : 1));
        const QRegularExpressionMatch match = replyLine.match(text);
        // The separator is optional in the pattern so that a bare "250" passes. "2500" matches as
        // well, with no separator and the text "0", and is turned away here.
        if (!match.hasMatch() || (match.captured(2).isEmpty() && !match.captured(3).isEmpty())) {
            fail(QStringLiteral("\"%1\" is not an SMTP reply line").arg(text.left(200)));
            return std::nullopt;
        }
        const int code = match.captured(1).toInt();
        // m_read above 0 means m_reply already holds earlier lines of this same reply, so its code
        // is the one to match.
        if (m_read > 0 && code != m_reply.code) {
            fail(QStringLiteral("the reply's code changes from %1 to %2").arg(m_reply.code).arg(code));
            return std::nullopt;
        }
        m_reply.code = code;
        m_reply.lines << match.captured(3);
        m_reply.raw += QString::fromUtf8(line);
        ++m_read;
        if (match.captured(2) != u"-") {
            // Lines leave the list only when their reply is complete. Further replies that came in
            // the same piece stay queued, and m_read starts again at 0 for them.
            m_lines.remove(0, m_read);
            m_read = 0;
            // Hands out the reply and leaves an empty one behind, so the next reply does not add
            // to these lines.
            return std::exchange(m_reply, SmtpReply{});
        }
    }
    return std::nullopt; // its last line has not arrived yet
}

QString SmtpReplyReader::pendingText() const
{
    // Lines already read into an unfinished reply are still in m_lines, so they are part of this
    // text.
    QByteArray bytes;
    for (const QByteArray &line : m_lines)
        bytes += line;
    return QString::fromUtf8(bytes + m_buffer);
}

EhloExtensions EhloExtensions::parse(const SmtpReply &reply)
{
    EhloExtensions offered;
    // The first line is the server's name and greeting, whatever it says.
    for (qsizetype i = 1; i < reply.lines.size(); ++i) {
        // Splitting at "=" as well turns "AUTH=LOGIN PLAIN" into AUTH, LOGIN and PLAIN.
        QStringList words = reply.lines[i].split(QRegularExpression(QStringLiteral("[ =]")),
                                                 Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString keyword = words.takeFirst().toUpper();
        if (keyword == u"STARTTLS") {
            offered.startTls = true;
        } else if (keyword == u"AUTH") {
            for (const QString &mechanism : words) {
                // A server may send both "AUTH LOGIN" and "AUTH=LOGIN"; each mechanism is listed
                // once.
                if (!offered.authMechanisms.contains(mechanism.toUpper()))
                    offered.authMechanisms << mechanism.toUpper();
            }
        }
    }
    return offered;
}
