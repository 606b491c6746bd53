// The run's transcript of all conversation with the lab's servers.
//
// Thread-safe: append() may be called from any thread (upload, mail and
// deletion workers). The text is kept under a lock; every appended piece is
// also announced by the queued signal appended(), which reaches the GUI
// thread, where the transcript window follows it.
//
// Credentials never enter it: a line beginning "PASS ", "USER " or "AUTH "
// (any case, after optional "> "/"< " direction marks) keeps its command
// word and has the rest replaced by "******", whatever its writer did.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class Transcript : public QObject {
    Q_OBJECT
public:
    static Transcript *instance();

    // Appends text as given, line endings made "\n"; no prefix, no time stamp.
    void append(const QString &text);
    QString text() const;
    void clear();

    // The masking rule, exposed for the transfer and mail code and for tests.
    static QString maskCredentials(const QString &text);

signals:
    void appended(const QString &text);

private:
    Transcript() = default;
    mutable QMutex m_lock;
    QString m_text;
};
