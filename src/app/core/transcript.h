// The run's transcript of all conversation with the lab's servers.
//
// Thread-safe: append() may be called from any thread (upload, mail and
// deletion workers). The text is kept under a lock. New text is handed out
// on the GUI thread by appended(): at once for text written there, on the
// turn of the event loop a twentieth of a second after a worker wrote it,
// with everything workers wrote meanwhile (an upload writes a dozen lines a
// file, and waking the GUI thread for each would slow the upload's own
// thread more than writing them does). Each stretch of text is handed out
// once, in the order it was stored, however the writers' threads
// interleave.
//
// A view of the transcript starts from shownText() (everything appended()
// has handed out so far) and then adds each appended() text; it so neither
// misses nor repeats a piece that was still on its way when it opened.
//
// Credentials never enter it: a line beginning "PASS " or "USER " (any case,
// after optional "> "/"< " direction marks) keeps its command word and has
// the rest replaced by "******", and so does "AUTH <mechanism>" followed by
// an initial response, whatever its writer did. The lines that carry
// credentials after an AUTH command (SMTP AUTH LOGIN, a two-step AUTH PLAIN,
// the CRAM-MD5 response) look like any other text: a client writes its
// dialogue through a TranscriptDialogue, which follows the exchange.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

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
    Transcript();
    // Hands out what was stored since the last call (GUI thread).
    void deliver();

    // How long text from workers waits for more before it is handed out.
    static constexpr int kWorkerDeliveryMs = 50;
    QTimer m_workerDelivery; // GUI thread

    mutable QMutex m_lock;
    QString m_text;
    qsizetype m_shown = 0;          // m_text.left(m_shown) was handed out
    bool m_deliveryPending = false; // workers' text waits for m_workerDelivery
};

// One client's dialogue with a server, written to the transcript: what the
// client sent and the server's replies, in the order they happened.
//
// It masks what the client sends during an authentication exchange: an
// AUTH command keeps its mechanism ("AUTH LOGIN", "AUTH CRAM-MD5"; an
// initial response after it becomes "******"), and from then on every line
// the client sends is written as "******" until the server's final reply
// to the exchange: a reply line "ddd " (or "ddd" alone) whose code does not
// begin with 1 or 3. Continuation replies ("334 ...", a multi-line reply's
// "ddd-" lines) keep the exchange open, and so does a reply without a code.
//
// Replies are written as received: a challenge is no secret. Each call
// takes whole lines with their line ends. One object per connection, used
// from one thread; Transcript::append does the rest (line ends, the USER
// and PASS rule).
//
//     TranscriptDialogue dialogue;
//     dialogue.sent("AUTH LOGIN\r\n");            // "AUTH LOGIN"
//     dialogue.received("334 VXNlcm5hbWU6\r\n");
//     dialogue.sent("Y29uZmlybQ==\r\n");          // "******"
//     dialogue.received("334 UGFzc3dvcmQ6\r\n");
//     dialogue.sent("c2VjcmV0\r\n");              // "******"
//     dialogue.received("235 Authenticated\r\n"); // the exchange ends
class TranscriptDialogue {
public:
    // Appends what the client sent, masked as above.
    void sent(const QString &text);
    // Appends a reply of the server and notes whether it ends an exchange.
    void received(const QString &text);
    // The two steps of sent() and received() without the appending, for a
    // writer that adds something of its own (a direction mark) first.
    QString maskSent(const QString &text);
    void noteReply(const QString &text);

    // Whether an authentication exchange is under way.
    bool authenticating() const { return m_authenticating; }

private:
    bool m_authenticating = false;
};
