#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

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
    {
        QMutexLocker locker(&m_lock);
        m_text += normalized;
    }
    emit appended(normalized);
}

QString Transcript::text() const
{
    QMutexLocker locker(&m_lock);
    return m_text;
}

void Transcript::clear()
{
    QMutexLocker locker(&m_lock);
    m_text.clear();
}
