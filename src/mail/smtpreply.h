// The mail server's replies, framed as SMTP frames them (RFC 5321, 4.2):
// one or more lines "ddd-text" and a last line "ddd text" (or "ddd"), every
// line ended by CR LF, all lines with the same code.
//
// SmtpReplyReader takes the bytes as they arrive, in pieces of any size,
// and hands out whole replies:
//
//     reader.append(socket->readAll());
//     while (std::optional<SmtpReply> reply = reader.take())
//         handle(*reply);
//     if (reader.failed()) ...   // not SMTP: reader.error() says why
//
// Each line is read once, however many pieces its reply arrives in. A line
// ended by a lone LF is taken too (some servers send them). A line
// that is not of that form, a code that changes inside a reply, a line
// longer than kMaxLineLength or a reply of more than kMaxLines lines ends
// the reading: nothing more is handed out.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct SmtpReply {
    int code = 0;
    // The lines' texts after the code and its separator, in order.
    QStringList lines;
    // The reply exactly as received, line ends included (for the transcript).
    QString raw;

    // The first line as received, without its line end ("250 OK").
    QString firstLine() const;
};

class SmtpReplyReader {
public:
    static constexpr qsizetype kMaxLineLength = 4096;
    static constexpr qsizetype kMaxLines = 200;

    void append(const QByteArray &bytes);
    // The next whole reply, if one has arrived.
    std::optional<SmtpReply> take();
    // Whether bytes are waiting that belong to no reply handed out yet.
    bool hasPendingBytes() const { return !m_buffer.isEmpty() || !m_lines.isEmpty(); }
    // The bytes waiting, as text (for a report).
    QString pendingText() const;

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    void fail(const QString &error);

    QByteArray m_buffer; // bytes of a line not ended yet
    QList<QByteArray> m_lines; // whole lines not handed out yet
    qsizetype m_read = 0; // of them, the lines read into m_reply
    SmtpReply m_reply; // the reply being received, as far as it is read
    QString m_error;
};

// What a server offers in its reply to EHLO (RFC 5321, 4.1.1.1): the
// keywords of the lines after the first, which names the server.
struct EhloExtensions {
    bool startTls = false;
    // The AUTH mechanisms, upper case, in the order offered (also from the
    // old form "AUTH=LOGIN PLAIN").
    QStringList authMechanisms;

    static EhloExtensions parse(const SmtpReply &reply);
};
