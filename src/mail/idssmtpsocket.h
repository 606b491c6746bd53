// The SMTP client that mails the order confirmation through the lab's mail
// server: to the lab, with a copy to the customer.
//
//     auto *mail = new idsSMTPSocket(folderName, runSheet, this);
//     connect(mail, &idsSMTPSocket::finished, this, [mail](bool ok, const QString &reason) {
//         ...                       // reason: a sentence for the customer
//         mail->deleteLater();
//     });
//     mail->SendMessage();          // returns at once
//
// SendMessage reads the mail settings and the addresses from the
// preferences (MailSettings) on the GUI thread, checks them, builds the
// message (ConfirmationMessage) and connects. The dialogue then runs in the
// socket's signals on the GUI thread's event loop; nothing blocks:
//
//     greeting 220, EHLO 250, STARTTLS 220 and the TLS handshake, EHLO 250,
//     AUTH CRAM-MD5 | LOGIN | PLAIN (334 ... 235), MAIL FROM 250,
//     RCPT TO 250 for the lab, then for the customer, DATA 354,
//     the message 250, QUIT
//
// - EHLO names this machine (ehloName), never the server.
// - Replies are framed (SmtpReplyReader) and each step takes only the code
//   it expects; any other code, a reply that is not SMTP, or bytes the
//   server sends out of turn end the mail with the reply as the reason.
// - The connection is TLS from its first byte on port 465 ("UsingSSL" on),
//   else made secure by STARTTLS; the login goes out only once it is
//   encrypted, with the certificate and host name verified against the
//   installation's CAs (InstallConfig::tlsConfiguration). A server that
//   offers no STARTTLS, or a certificate that is refused, ends the mail.
// - Every line goes to the transcript through a TranscriptDialogue, so the
//   login lines show as "******".
// - Every failure (refusal, socket or TLS error, a server that closes or
//   stays silent for the reply time-out) is written to the transcript; QUIT
//   is sent where the connection still allows, and the connection closed.
// - The mail has succeeded once the server has answered the message with
//   250: MailSent() says so as the first thing done with that reply,
//   before it goes to the transcript and before the QUIT that follows,
//   which is best effort. A receiver that records the mail on another
//   thread holds the QUIT (holdQuit() from within MailSent) until the
//   record is on disk (releaseQuit()): the dialogue is not over, and
//   finished() does not come, before then.
// - A mail that ends after its message went out and before any answer to
//   it (the reply time-out, a connection that closes or breaks) may have
//   reached the server all the same: SMTP tells the client of a stored
//   message by that answer alone. mayHaveArrived() says so.
//
// finished() comes exactly once per SendMessage, from the event loop (never
// inside SendMessage), or from the destructor when the client is deleted
// before the dialogue has ended; the destructor sends QUIT where it can.
// One client sends one mail. GUI thread only.
#pragma once

#include "app/core/localized.h"
#include "app/core/transcript.h"
#include "mail/mailsettings.h"
#include "mail/smtpreply.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSslSocket;

class idsSMTPSocket : public QObject {
    Q_OBJECT
public:
    idsSMTPSocket(const QString &folderName, const QString &messageBody, QObject *parent = nullptr);
    ~idsSMTPSocket() override;

    // The Message-ID the message carries, set before SendMessage: the one
    // of the order's confirmation, so that a mail sent again is the same
    // message. Without one the message gets one of its own.
    void setMessageId(const QString &messageId) { m_messageId = messageId; }
    QString messageId() const { return m_messageId; }
    // Starts the mail and returns at once (once per client).
    void SendMessage();
    // Whether the server has accepted the message.
    bool Success() const { return m_success; }
    // Called from within MailSent: the QUIT, and finished(), wait until
    // releaseQuit(), however long that takes (no time-out runs meanwhile;
    // a server that closes meanwhile has the mail all the same).
    void holdQuit() { m_quitHeld = true; }
    void releaseQuit();
    // Whether a mail that failed may have reached the server all the same:
    // its message went out and no answer to it came (neither the 250 nor a
    // refusal). False while the dialogue runs and after a success.
    bool mayHaveArrived() const { return m_mayHaveArrived; }

    // How long the server may take for each reply (and the connection and
    // the TLS handshake for theirs); 30 s unless set before SendMessage.
    // The only time limit of a mail: whoever waits for one waits for
    // finished().
    void setReplyTimeout(int milliseconds) { m_replyTimeoutMs = milliseconds; }
    static constexpr int kDefaultReplyTimeoutMs = 30000;

    // The name the client greets the server with in EHLO: the machine's
    // fully qualified host name (hostName, with domainName added when
    // hostName has no dot) when it has one, else the address literal of the
    // connection's local address ("[127.0.0.1]", "[IPv6:::1]").
    static QByteArray ehloName(const QString &hostName, const QString &domainName, const QHostAddress &localAddress);

    K_TEXT(idsSMTPSocket, kSuccessfulLogin, "Logged in to mail server successfully")
    K_TEXT(idsSMTPSocket, kSendingEmail, "Sending e-mail...")
    K_TEXT(idsSMTPSocket, kSuccess, "E-mail notification to lab was successful.")
    // Why a mail failed. %1 is the mail server's name.
    K_TEXT(idsSMTPSocket, kNoServer, "No mail server is set up for the order confirmation.")
    K_TEXT(idsSMTPSocket, kBadServer, "The mail server's name \"%1\" is not a host name.")
    K_TEXT(idsSMTPSocket, kBadPort, "The port of the mail server %1 is not a port number.")
    // %1 the address as stored
    K_TEXT(idsSMTPSocket, kBadLabAddress, "The lab's mail address \"%1\" is not one valid address.")
    K_TEXT(idsSMTPSocket, kBadCustomerAddress, "The e-mail address \"%1\" of your profile is not one valid address.")
    // %2 the system's reason
    K_TEXT(idsSMTPSocket, kConnectionFailed, "The connection to the mail server %1 failed: %2.")
    K_TEXT(idsSMTPSocket, kClosed, "The mail server %1 closed the connection before the mail was sent.")
    K_TEXT(idsSMTPSocket, kTimedOut, "The mail server %1 did not answer within %2 seconds.")
    // %2 the server's reply
    K_TEXT(idsSMTPSocket, kRefusedConnection, "The mail server %1 did not accept the connection: \"%2\".")
    // %2 the command, %3 the server's reply
    K_TEXT(idsSMTPSocket, kUnexpectedReply, "The mail server %1 answered %2 with \"%3\".")
    K_TEXT(idsSMTPSocket, kTheMessage, "the message")
    // %2 what the server sent
    K_TEXT(idsSMTPSocket, kOutOfTurn, "The mail server %1 answered out of turn: \"%2\".")
    // %2 why the reply is not SMTP
    K_TEXT(idsSMTPSocket, kNotSmtp, "The mail server %1 sent a reply that is not SMTP: %2.")
    K_TEXT(idsSMTPSocket, kNoStartTls, "The mail server %1 offers no encrypted connection (STARTTLS), so the login was not sent.")
    // %2 the certificate's faults
    K_TEXT(idsSMTPSocket, kCertificateRefused, "The certificate of the mail server %1 was refused: %2.")
    // %2 the TLS layer's reason
    K_TEXT(idsSMTPSocket, kTlsFailed, "The secure connection to the mail server %1 failed: %2.")
    K_TEXT(idsSMTPSocket, kCancelled, "The mail to %1 was stopped before it was sent.")
    K_TEXT(idsSMTPSocket, kNotOnGuiThread, "The confirmation mail was not started on the program's main thread.")

signals:
    // The server has answered the message with 250: it has the mail. Emitted
    // once, before QUIT goes out, so that a receiver connected directly can
    // record it before anything else can happen.
    void MailSent();
    // success: the server accepted the message; otherwise reason says why.
    void finished(bool success, const QString &reason);

private:
    // The step of the dialogue: the reply it waits for.
    enum class Step {
        Idle,
        Greeting,
        Ehlo,
        StartTls,
        Handshake,
        Auth,
        LoginUser,
        Credentials,
        MailFrom,
        RcptTo,
        Data,
        Message,
        Quit,
        Done,
    };

    QString check();
    void handleReply(const SmtpReply &reply);
    void sendEhlo();
    void sendRecipient();
    // Sends a command line for the step; command names it in a report.
    void send(Step step, const QString &command, const QByteArray &line);
    void expectReply();
    void refuse(const SmtpReply &reply);
    // refused: the server's reply said no (to the message too, where it
    // went out).
    void fail(const QString &reason, bool refused = false);
    bool canSendCommand() const;
    void sendQuitAndClose();
    void sendQuit();
    void accepted();
    void complete();
    void finish(bool success, const QString &reason);
    void emitFinished();

    void onReadyRead();
    void onEncrypted();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    void onDisconnected();
    void onTimeout();

    const QString m_folderName;
    const QString m_messageBody;
    QSslSocket *m_socket;
    QTimer m_timer;
    SmtpReplyReader m_reader;
    TranscriptDialogue m_dialogue;
    MailSettings m_settings;
    QStringList m_recipients;
    QByteArray m_message;
    QString m_messageId;
    QString m_mechanism;
    QString m_command; // the command whose reply is awaited, for reports
    qsizetype m_recipient = 0;
    Step m_step = Step::Idle;
    int m_replyTimeoutMs = kDefaultReplyTimeoutMs;
    bool m_awaitingReply = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_emitted = false;
    bool m_success = false;
    bool m_mayHaveArrived = false;
    // holdQuit(): the QUIT waits (m_quitDue once it is due), and finished()
    // (m_finishDue once it is due).
    bool m_quitHeld = false;
    bool m_quitDue = false;
    bool m_finishDue = false;
    QString m_reason;
};
