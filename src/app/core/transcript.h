// The run's transcript of all conversation with the lab's servers.
//
// Thread-safe: append() may be called from any thread (upload, mail and
// deletion workers). The text is kept under a lock. New text is handed out
// on the GUI thread by appended(): at once for text written there, on the
// next turn of the event loop for text from a worker. Each stretch of text
// is handed out once, in the order it was stored, however the writers'
// threads interleave.
//
// A view of the transcript starts from shownText() (everything appended()
// has handed out so far) and then adds each appended() text; it so neither
// misses nor repeats a piece that was still on its way when it opened.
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
    // The whole transcript, including text not handed out yet.
    QString text() const;
    // The transcript as far as appended() has handed it out. GUI thread.
    QString shownText() const;
    void clear();

    // The masking rule, exposed for the transfer and mail code and for tests.
    static QString maskCredentials(const QString &text);

signals:
    // The text stored since the last appended(); GUI thread, never empty.
    void appended(const QString &text);

private:
    Transcript() = default;
    // Hands out what was stored since the last call (GUI thread).
    void deliver();

    mutable QMutex m_lock;
    QString m_text;
    qsizetype m_shown = 0;          // m_text.left(m_shown) was handed out
    bool m_deliveryPending = false; // a deliver() is queued
};
