#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

Transcript::Transcript()
    : m_workerDelivery(this)
{
    m_workerDelivery.setSingleShot(true);
    m_workerDelivery.setInterval(kWorkerDeliveryMs);
    connect(&m_workerDelivery, &QTimer::timeout, this, &Transcript::deliver);
}

Transcript *Transcript::instance()
{
    static Transcript *transcript = [] {
        auto *t = new Transcript;
        if (QCoreApplication::instance())
            t->moveToThread(QCoreApplication::instance()->thread());
        return t;
    }();
    return transcript;
}

namespace {

// Whether a line of the text could be a command the masking rule covers:
// one that begins, after an optional direction mark and blanks, with the
// first letter of PASS, USER or AUTH. Nearly every line of a dialogue does
// not, and is spared the expression.
bool mayHoldCredentials(const QString &text)
{
    bool lineStart = true;
    bool markSeen = false;
    for (const QChar c : text) {
        if (c == u'\n') {
            lineStart = true;
            markSeen = false;
        } else if (lineStart) {
            if (!markSeen && (c == u'<' || c == u'>' || c == u'*')) {
                markSeen = true;
            } else if (!c.isSpace()) {
                const char16_t first = c.toUpper().unicode();
                if (first == u'P' || first == u'U' || first == u'A')
                    return true;
                lineStart = false;
            }
        }
    }
    return false;
}

} // namespace

QString Transcript::maskCredentials(const QString &text)
{
    if (!mayHoldCredentials(text))
        return text;
    // "PASS x", "USER x"; "AUTH <mechanism> <initial response>". The
    // command as a client sends it, in capitals or in small letters: a line
    // of text that merely begins with the word ("Pass 2 of 3 finished",
    // "User profile saved") is no command and is shown as it is.
    static const QRegularExpression secretLine(
        QStringLiteral("^([<>*]?\\s*(?:PASS|USER|AUTH\\s+\\S+|pass|user|auth\\s+\\S+)\\s+)(\\S.*)$"),
        QRegularExpression::MultilineOption);
    QString masked = text;
    masked.replace(secretLine, QStringLiteral("\\1******"));
    return masked;
}

void Transcript::append(const QString &text)
{
    if (text.isEmpty())
        return;
    QString normalized = text;
    if (normalized.contains(u'\r')) {
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    normalized = maskCredentials(normalized);
    if (QThread::currentThread() == thread()) {
        {
            QMutexLocker locker(&m_lock);
            m_text += normalized;
        }
        deliver();
        return;
    }
    bool post = false;
    {
        QMutexLocker locker(&m_lock);
        m_text += normalized;
        post = !m_deliveryPending;
        m_deliveryPending = true;
    }
    // One delivery takes everything written until it runs.
    if (post)
        QMetaObject::invokeMethod(&m_workerDelivery, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void Transcript::deliver()
{
    QString fresh;
    {
        QMutexLocker locker(&m_lock);
        m_deliveryPending = false;
        fresh = m_text.mid(m_shown);
        m_shown = m_text.size();
    }
    // Outside the lock: a receiver may read the transcript.
    if (!fresh.isEmpty())
        emit appended(fresh);
}

QString Transcript::text() const
{
    QMutexLocker locker(&m_lock);
    return m_text;
}

QString Transcript::shownText() const
{
    QMutexLocker locker(&m_lock);
    return m_text.left(m_shown);
}

void Transcript::clear()
{
    QMutexLocker locker(&m_lock);
    m_text.clear();
    m_shown = 0;
}

namespace {

// The text's lines, each with its line end ("\r\n", "\n" or "\r"); a last
// line without one is a line too.
QStringList linesWithEnds(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lines << text.mid(start, i + 1 - start);
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString lineEnd(const QString &line)
{
    qsizetype body = line.size();
    while (body > 0 && (line[body - 1] == u'\n' || line[body - 1] == u'\r'))
        --body;
    return line.mid(body);
}

} // namespace

QString TranscriptDialogue::maskSent(const QString &text)
{
    // "AUTH <mechanism>" and what follows on its line.
    static const QRegularExpression authCommand(
        QStringLiteral("^(\\s*AUTH\\s+\\S+)(\\s+\\S.*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked;
    for (const QString &line : linesWithEnds(text)) {
        const QString end = lineEnd(line);
        const QString content = line.chopped(end.size());
        if (m_authenticating) {
            masked += QStringLiteral("******") + end;
            continue;
        }
        const QRegularExpressionMatch auth = authCommand.match(content);
        if (!auth.hasMatch()) {
            masked += line;
            continue;
        }
        m_authenticating = true;
        masked += auth.captured(1) + (auth.hasCaptured(2) ? QStringLiteral(" ******") : QString()) + end;
    }
    return masked;
}

void TranscriptDialogue::noteReply(const QString &text)
{
    // The last line of a reply: a code, then a blank or nothing.
    static const QRegularExpression finalLine(QStringLiteral("^([0-9])[0-9]{2}(?: |$)"));
    for (const QString &line : linesWithEnds(text)) {
        const QRegularExpressionMatch reply = finalLine.match(line.chopped(lineEnd(line).size()));
        if (reply.hasMatch() && reply.captured(1) != u"1" && reply.captured(1) != u"3")
            m_authenticating = false;
    }
}

void TranscriptDialogue::sent(const QString &text) { Transcript::instance()->append(maskSent(text)); }

void TranscriptDialogue::received(const QString &text)
{
    noteReply(text);
    Transcript::instance()->append(text);
}
