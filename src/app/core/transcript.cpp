#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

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

QString Transcript::maskCredentials(const QString &text)
{
    static const QRegularExpression secretLine(
        QStringLiteral("^([<>*]?\\s*(?:PASS|USER|AUTH)\\s+)(\\S.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString masked = text;
    masked.replace(secretLine, QStringLiteral("\\1******"));
    return masked;
}

void Transcript::append(const QString &text)
{
    if (text.isEmpty())
        return;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
    // One queued call takes everything written until it runs.
    if (post)
        QMetaObject::invokeMethod(this, &Transcript::deliver, Qt::QueuedConnection);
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
