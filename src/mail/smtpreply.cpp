#include "mail/smtpreply.h"

#include <QRegularExpression>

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
    if (m_error.isEmpty())
        m_error = error;
}

void SmtpReplyReader::append(const QByteArray &bytes)
{
    if (failed())
        return;
    m_buffer += bytes;
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        m_lines << m_buffer.left(end + 1);
        m_buffer.remove(0, end + 1);
        if (m_lines.last().size() > kMaxLineLength)
            return fail(QStringLiteral("a reply line is longer than %1 bytes").arg(kMaxLineLength));
        if (m_lines.size() > kMaxLines)
            return fail(QStringLiteral("a reply has more than %1 lines").arg(kMaxLines));
    }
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
    SmtpReply reply;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        QByteArray bytes = m_lines[i];
        bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);
        const QString text = QString::fromUtf8(bytes);
        const QRegularExpressionMatch match = replyLine.match(text);
        if (!match.hasMatch() || (match.captured(2).isEmpty() && !match.captured(3).isEmpty())) {
            fail(QStringLiteral("\"%1\" is not an SMTP reply line").arg(text.left(200)));
            return std::nullopt;
        }
        const int code = match.captured(1).toInt();
        if (i > 0 && code != reply.code) {
            fail(QStringLiteral("the reply's code changes from %1 to %2").arg(reply.code).arg(code));
            return std::nullopt;
        }
        reply.code = code;
        reply.lines << match.captured(3);
        reply.raw += QString::fromUtf8(m_lines[i]);
        if (match.captured(2) != u"-") {
            m_lines.remove(0, i + 1);
            return reply;
        }
    }
    return std::nullopt; // its last line has not arrived yet
}

QString SmtpReplyReader::pendingText() const
{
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
        QStringList words = reply.lines[i].split(QRegularExpression(QStringLiteral("[ =]")),
                                                 Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString keyword = words.takeFirst().toUpper();
        if (keyword == u"STARTTLS") {
            offered.startTls = true;
        } else if (keyword == u"AUTH") {
            for (const QString &mechanism : words) {
                if (!offered.authMechanisms.contains(mechanism.toUpper()))
                    offered.authMechanisms << mechanism.toUpper();
            }
        }
    }
    return offered;
}
