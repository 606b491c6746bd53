/*
 * Sends one order confirmation by SMTP and reports how it ended. SendMessage checks the settings,
 * composes the message and opens the connection; from then on socket and timer signals drive the
 * work. onReadyRead cuts the bytes into replies, handleReply picks the next command by m_step, and
 * send moves m_step on and starts the wait for the next reply. Login and message go out only once
 * the socket is encrypted. fail and complete both lead to finish, which queues the finished
 * signal; once m_success is set by the server's acceptance, later trouble no longer makes the mail
 * a failure.
 */
#include "mail/idssmtpsocket.h"

#include "app/core/installconfig.h"
#include "app/core/prefkeys.h"
#include "mail/confirmationmessage.h"
#include "mail/smtpauth.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMail, "lumbrel.mail", QtWarningMsg)

namespace {

// The QUIT at the end of a mail that has been accepted waits no longer.
constexpr int kQuitTimeoutMs = 5000;

// A text from outside for a sentence: control characters shown as "?",
// at most 200 characters.
QString printable(const QString &text)
{
    QString shown = text.left(200);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    }
    return shown;
}

} // namespace

idsSMTPSocket::idsSMTPSocket(const QString &folderName, const QString &messageBody, QObject *parent)
    : QObject(parent), m_folderName(folderName), m_messageBody(messageBody), m_socket(new QSslSocket(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &idsSMTPSocket::onTimeout);
    connect(m_socket, &QSslSocket::readyRead, this, &idsSMTPSocket::onReadyRead);
    connect(m_socket, &QSslSocket::encrypted, this, &idsSMTPSocket::onEncrypted);
    connect(m_socket, &QSslSocket::errorOccurred, this, &idsSMTPSocket::onErrorOccurred);
    connect(m_socket, &QSslSocket::sslErrors, this, &idsSMTPSocket::onSslErrors);
    connect(m_socket, &QSslSocket::disconnected, this, &idsSMTPSocket::onDisconnected);
    // A long message is still on its way: its reply's time runs from its end.
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (m_step == Step::Message)
            m_timer.start(m_replyTimeoutMs);
    });
}

idsSMTPSocket::~idsSMTPSocket()
{
    // Nothing of the socket may reach this half-destroyed object.
    disconnect(m_socket, nullptr, this, nullptr);
    // A client destroyed in the middle of a mail still reports an end: cancelled, or success when
    // the server had already accepted the message. Cancelled at the Message step, the mail may
    // have arrived all the same.
    if (m_started && !m_finished) {
        m_finished = true;
        if (!m_success) {
            m_reason = kCancelled().arg(m_settings.shownHost());
            m_mayHaveArrived = m_step == Step::Message;
            Transcript::instance()->append(m_reason + u'\n');
        }
        if (canSendCommand()) {
            m_dialogue.sent(QStringLiteral("QUIT\r\n"));
            m_socket->write("QUIT\r\n");
            m_socket->flush();
        }
    }
    m_socket->abort();
    // Emitted directly, because a call queued by finish is discarded with the object. A held QUIT
    // does not delay it either, as releaseQuit can no longer come.
    if (m_started && !m_emitted) {
        m_emitted = true;
        emit finished(m_success, m_reason);
    }
}

void idsSMTPSocket::SendMessage()
{
    if (m_started) {
        qCWarning(lcMail) << "SendMessage was called again; a client sends one mail";
        return;
    }
    // Set before the checks, so that a mail refused on the spot also ends with finished, even when
    // the client is destroyed before the queued call runs.
    m_started = true;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || thread() != app->thread())
        return fail(kNotOnGuiThread());

    m_settings = MailSettings::read(Prefs::root());
    if (const QString problem = check(); !problem.isEmpty())
        return fail(problem);

    ConfirmationMessage::Parts parts;
    parts.from = m_recipients.first();
    parts.recipients = m_recipients;
    parts.firstName = m_settings.firstName;
    parts.lastName = m_settings.lastName;
    parts.folderName = m_folderName;
    parts.runSheet = m_messageBody;
    parts.date = QDateTime::currentDateTime();
    if (m_messageId.isEmpty())
        m_messageId = ConfirmationMessage::newMessageId(m_settings.labAddress);
    parts.messageId = m_messageId;
    m_message = ConfirmationMessage::compose(parts);

    QString problem;
    m_socket->setSslConfiguration(InstallConfig::tlsConfiguration(&problem));
    if (!problem.isEmpty())
        qCWarning(lcMail) << problem;
    // Step, command and timer are in place before connecting: one time limit covers the
    // connection, an implicit TLS handshake and the greeting, and a failure reported from inside
    // the connect call finds its state ready.
    m_step = Step::Greeting;
    m_command = QStringLiteral("CONNECT");
    expectReply();
    if (m_settings.implicitTls())
        m_socket->connectToHostEncrypted(m_settings.address().host(), quint16(m_settings.port));
    else
        m_socket->connectToHost(m_settings.address().host(), quint16(m_settings.port));
}

// Why the settings cannot make a mail; empty when they can. Fills the
// recipients: the lab's address, then the customer's.
QString idsSMTPSocket::check()
{
    const MailSettings &s = m_settings;
    if (s.host.isEmpty())
        return kNoServer();
    if (!s.address().readable())
        return kBadServer().arg(printable(s.host));
    if (s.port < 1 || s.port > 65535)
        return kBadPort().arg(s.shownHost());
    const std::optional<QString> lab = ConfirmationMessage::checkedAddress(s.labAddress);
    if (!lab)
        return kBadLabAddress().arg(printable(s.labAddress));
    const std::optional<QString> customer = ConfirmationMessage::checkedAddress(s.customerAddress);
    if (!customer)
        return kBadCustomerAddress().arg(printable(s.customerAddress));
    m_recipients = {*lab, *customer};
    return QString();
}

// Acts on one reply to the command that m_step names. onReadyRead has stopped the timer and
// cleared m_awaitingReply, so a branch that goes on must send something or start the timer itself;
// the exception is an accepted message whose QUIT is held.
void idsSMTPSocket::handleReply(const SmtpReply &reply)
{
    switch (m_step) {
    case Step::Greeting:
        if (reply.code != 220) {
            fail(kRefusedConnection().arg(m_settings.shownHost(), printable(reply.firstLine())));
            return;
        }
        sendEhlo();
        return;
    case Step::Ehlo: {
        if (reply.code != 250)
            return refuse(reply);
        // With STARTTLS this is reached twice: the first EHLO, in plain text, serves only to find
        // STARTTLS, the second, after the handshake, supplies the login mechanisms. A server that
        // does not offer STARTTLS ends the mail here, before any credentials are sent.
        const EhloExtensions offered = EhloExtensions::parse(reply);
        if (!m_socket->isEncrypted()) {
            if (!offered.startTls)
                return fail(kNoStartTls().arg(m_settings.shownHost()));
            return send(Step::StartTls, QStringLiteral("STARTTLS"), "STARTTLS");
        }
        m_mechanism = SmtpAuth::chooseMechanism(offered.authMechanisms);
        const QString command = QStringLiteral("AUTH ") + m_mechanism;
        return send(Step::Auth, command, command.toLatin1());
    }
    case Step::StartTls:
        if (reply.code != 220)
            return refuse(reply);
        // onReadyRead has refused anything that came along with the 220, so no plain-text bytes
        // are left in the reader to be taken for encrypted replies. onEncrypted goes on from here.
        m_step = Step::Handshake;
        m_socket->startClientEncryption();
        m_timer.start(m_replyTimeoutMs); // for the handshake
        return;
    case Step::Auth:
        if (reply.code != 334)
            return refuse(reply);
        // m_command stays at the AUTH line through the whole login, so a refusal names the
        // mechanism and not the response. LOGIN asks twice (334, user, 334, password, 235); the
        // other two mechanisms send a single response.
        if (m_mechanism == u"CRAM-MD5") {
            send(Step::Credentials, m_command,
                 SmtpAuth::cramMd5Response(m_settings.user, m_settings.password, reply.lines.first()));
        } else if (m_mechanism == u"LOGIN") {
            send(Step::LoginUser, m_command, SmtpAuth::loginLine(m_settings.user));
        } else {
            send(Step::Credentials, m_command, SmtpAuth::plainCredentials(m_settings.user, m_settings.password));
        }
        return;
    case Step::LoginUser:
        if (reply.code != 334)
            return refuse(reply);
        return send(Step::Credentials, m_command, SmtpAuth::loginLine(m_settings.password));
    case Step::Credentials:
        if (reply.code != 235)
            return refuse(reply);
        Transcript::instance()->append(kSuccessfulLogin() + u'\n');
        return send(Step::MailFrom, QStringLiteral("MAIL FROM"),
                    "MAIL FROM:<" + m_recipients.first().toLatin1() + '>');
    case Step::MailFrom:
        if (reply.code != 250)
            return refuse(reply);
        m_recipient = 0;
        return sendRecipient();
    case Step::RcptTo:
        if (reply.code != 250 && reply.code != 251)
            return refuse(reply);
        // With two recipients the index goes from 0 to 1, and at 2 DATA follows. One refused
        // recipient ends the mail for both.
        if (++m_recipient < m_recipients.size())
            return sendRecipient();
        return send(Step::Data, QStringLiteral("DATA"), "DATA");
    case Step::Data: {
        if (reply.code != 354)
            return refuse(reply);
        Transcript::instance()->append(kSendingEmail() + u'\n');
        // The message ends with CR LF; the marker CR LF "." CR LF follows it.
        const QByteArray data = ConfirmationMessage::dotStuffed(m_message) + "\r\n.";
        // send adds the marker's last CR LF. It also sets the step to Message before writing,
        // which lets encryptedBytesWritten renew the timer while the text goes out.
        return send(Step::Message, kTheMessage(), data);
    }
    case Step::Message:
        if (reply.code != 250)
            return refuse(reply);
        // onReadyRead has already called this for the same reply, so here it does nothing. While
        // QUIT is held the step stays at Message; a connection lost in that time still ends as
        // success, because fail looks at m_success.
        accepted();
        Transcript::instance()->append(kSuccess() + u'\n');
        // The receiver's record of the mail goes to disk first.
        if (m_quitHeld) {
            m_quitDue = true;
            return;
        }
        return sendQuit();
    case Step::Quit:
        return complete();
    case Step::Idle:
    case Step::Handshake:
    case Step::Done:
        return;
    }
}

// Chooses the name for EHLO, in this order: the machine's full name in ASCII, its IPv4 address in
// brackets, its IPv6 address, and the loopback address when nothing else is known.
QByteArray idsSMTPSocket::ehloName(const QString &hostName, const QString &domainName, const QHostAddress &localAddress)
{
    QString name = hostName.trimmed();
    const QString domain = domainName.trimmed();
    // A short name is completed: "ws1" and "lan" give "ws1.lan". Without a domain it has no dot,
    // and the pattern below refuses it.
    if (!name.isEmpty() && !name.contains(u'.') && !domain.isEmpty())
        name += u'.' + domain;
    if (name.endsWith(u'.'))
        name.chop(1);
    // A name of several labels, each of letters, digits and inner hyphens;
    // not a loopback name nor a bare number.
    static const QRegularExpression fqdn(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QByteArray ace = QUrl::toAce(name);
    const QString lower = QString::fromLatin1(ace).toLower();
    if (!ace.isEmpty() && fqdn.match(QString::fromLatin1(ace)).hasMatch() && lower != u"localhost"
        && !lower.startsWith(u"localhost.") && !lower.endsWith(u".localhost") && !lower.endsWith(u".localdomain"))
        return ace;
    bool isV4 = false;
    // Also succeeds for an IPv4 address mapped into IPv6, as a dual-stack socket may report it.
    const quint32 v4 = localAddress.toIPv4Address(&isV4);
    if (isV4)
        return '[' + QHostAddress(v4).toString().toLatin1() + ']';
    if (localAddress.protocol() == QAbstractSocket::IPv6Protocol) {
        QHostAddress plain = localAddress;
        // The scope (the part after "%") means something only on this machine and has no place in
        // an address literal.
        plain.setScopeId(QString());
        return "[IPv6:" + plain.toString().toLatin1() + ']';
    }
    return "[127.0.0.1]";
}

void idsSMTPSocket::sendEhlo()
{
    // The client's own name, never the server's.
    const QByteArray name = ehloName(QHostInfo::localHostName(), QHostInfo::localDomainName(), m_socket->localAddress());
    send(Step::Ehlo, QStringLiteral("EHLO"), "EHLO " + name);
}

void idsSMTPSocket::sendRecipient()
{
    const QString address = m_recipients[m_recipient];
    // The command name includes the address, so a refusal tells which recipient was turned down.
    // toLatin1 loses nothing, as checkedAddress lets only ASCII through.
    send(Step::RcptTo, QStringLiteral("RCPT TO <%1>").arg(address), "RCPT TO:<" + address.toLatin1() + '>');
}

void idsSMTPSocket::send(Step step, const QString &command, const QByteArray &line)
{
    m_step = step;
    m_command = command;
    const QByteArray bytes = line + "\r\n";
    m_dialogue.sent(QString::fromUtf8(bytes));
    m_socket->write(bytes);
    expectReply();
}

void idsSMTPSocket::expectReply()
{
    m_awaitingReply = true;
    m_timer.start(m_replyTimeoutMs);
}

void idsSMTPSocket::refuse(const SmtpReply &reply)
{
    fail(kUnexpectedReply().arg(m_settings.shownHost(), m_command, printable(reply.firstLine())), true);
}

// Ends the mail for a fault. With refused set, the server itself turned the command down, so the
// message is known not to have been taken; a time-out or a lost connection at the Message step
// leaves that open.
void idsSMTPSocket::fail(const QString &reason, bool refused)
{
    if (m_finished)
        return;
    if (m_success)
        return complete(); // whatever the QUIT met, the message was accepted
    Transcript::instance()->append(reason + u'\n');
    qCDebug(lcMail) << "mail failed in" << m_command << ":" << reason;
    // The message is out and nothing said whether the server took it.
    m_mayHaveArrived = m_step == Step::Message && !refused;
    sendQuitAndClose();
    finish(false, reason);
}

// Whether a command line can still go out: connected, and either plain
// text or encrypted (not in the middle of a handshake).
bool idsSMTPSocket::canSendCommand() const
{
    // The last test keeps the destructor from sending a second QUIT after the one from sendQuit.
    return m_socket->state() == QAbstractSocket::ConnectedState
        && (m_socket->isEncrypted() || m_socket->mode() == QSslSocket::UnencryptedMode)
        && m_step != Step::Quit;
}

void idsSMTPSocket::sendQuitAndClose()
{
    if (canSendCommand()) {
        m_dialogue.sent(QStringLiteral("QUIT\r\n"));
        m_socket->write("QUIT\r\n");
    }
    // Closes only after the pending bytes are written, so the QUIT still goes out; its reply is
    // not awaited.
    m_socket->disconnectFromHost();
}

void idsSMTPSocket::sendQuit()
{
    send(Step::Quit, QStringLiteral("QUIT"), "QUIT");
    // Replaces the time that send has just set by the shorter of the two: a reply time of 30 000
    // ms becomes 5 000, one of 2 000 stays.
    m_timer.start(qMin(kQuitTimeoutMs, m_replyTimeoutMs));
}

// Ends the hold that keeps QUIT and finished back. m_quitHeld is cleared first, or emitFinished
// would put the signal off again. finished may be emitted inside this call, so the caller must
// expect a receiver to delete the client during it.
void idsSMTPSocket::releaseQuit()
{
    m_quitHeld = false;
    if (m_quitDue && !m_finished) {
        m_quitDue = false;
        sendQuit();
    }
    if (m_finishDue) {
        m_finishDue = false;
        emitFinished();
    }
}

// The server has the message: said at once, once.
void idsSMTPSocket::accepted()
{
    if (m_success)
        return;
    m_success = true;
    emit MailSent();
}

// The end of a mail the server has accepted.
void idsSMTPSocket::complete()
{
    if (m_finished)
        return;
    m_socket->disconnectFromHost();
    finish(true, QString());
}

void idsSMTPSocket::finish(bool success, const QString &reason)
{
    m_finished = true;
    m_step = Step::Done;
    m_awaitingReply = false;
    m_reason = reason;
    m_timer.stop();
    m_success = m_success && success;
    // From the event loop, so that SendMessage has returned and a receiver
    // may delete the client.
    QMetaObject::invokeMethod(this, &idsSMTPSocket::emitFinished, Qt::QueuedConnection);
}

void idsSMTPSocket::emitFinished()
{
    if (m_emitted)
        return;
    if (m_quitHeld) {
        m_finishDue = true;
        return;
    }
    // Set before the signal: a receiver may delete the client in its slot, and the destructor
    // would otherwise emit finished again.
    m_emitted = true;
    emit finished(m_success, m_reason);
}

void idsSMTPSocket::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_finished)
        return;
    m_reader.append(bytes);
    while (!m_finished) {
        const std::optional<SmtpReply> reply = m_reader.take();
        if (!reply)
            break;
        // The server has stored the mail: recorded before anything else,
        // so that the moment in which a kill leaves it unrecorded is as
        // short as it can be.
        if (m_step == Step::Message && m_awaitingReply && reply->code == 250)
            accepted();
        m_dialogue.received(reply->raw);
        // The server cannot have had the next command before this reply
        // was handled: anything further is out of turn.
        if (!m_awaitingReply || m_reader.hasPendingBytes()) {
            // For example, two whole replies in one read after a single command: the first is
            // taken, the second is still pending, and the mail fails. After the message's own 250,
            // fail finds m_success set and the mail still counts as sent.
            const QString extra = m_awaitingReply ? m_reader.pendingText() : reply->raw;
            if (m_awaitingReply)
                m_dialogue.received(extra);
            return fail(kOutOfTurn().arg(m_settings.shownHost(), printable(extra.trimmed())));
        }
        m_awaitingReply = false;
        m_timer.stop();
        handleReply(*reply);
    }
    // An incomplete reply simply waits for more bytes; only text that the reader has rejected ends
    // the mail.
    if (!m_finished && m_reader.failed()) {
        m_dialogue.received(m_reader.pendingText());
        fail(kNotSmtp().arg(m_settings.shownHost(), printable(m_reader.error())));
    }
}

void idsSMTPSocket::onEncrypted()
{
    if (m_finished)
        return;
    qCDebug(lcMail) << "encrypted with" << m_socket->sessionProtocol();
    // After STARTTLS no new greeting comes, so the client speaks first. With implicit TLS the step
    // is still Greeting, and the server's 220 has to come before EHLO.
    if (m_step == Step::Handshake)
        sendEhlo();
}

void idsSMTPSocket::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (m_finished)
        return;
    if (m_step == Step::Quit)
        return complete(); // the message was accepted already
    if (error == QAbstractSocket::RemoteHostClosedError)
        return fail(kClosed().arg(m_settings.shownHost()));
    if (error == QAbstractSocket::SslHandshakeFailedError)
        return fail(kTlsFailed().arg(m_settings.shownHost(), m_socket->errorString()));
    fail(kConnectionFailed().arg(m_settings.shownHost(), m_socket->errorString()));
}

void idsSMTPSocket::onSslErrors(const QList<QSslError> &errors)
{
    if (m_finished)
        return;
    // The faults become the reason here; a handshake error that follows finds the mail finished
    // and cannot replace them with a more general text.
    QStringList faults;
    for (const QSslError &error : errors)
        faults << error.errorString();
    // Never ignored: the handshake fails and the socket closes.
    fail(kCertificateRefused().arg(m_settings.shownHost(), faults.join(QStringLiteral("; "))));
}

void idsSMTPSocket::onDisconnected()
{
    if (m_finished)
        return;
    if (m_step == Step::Quit)
        return complete();
    fail(kClosed().arg(m_settings.shownHost()));
}

void idsSMTPSocket::onTimeout()
{
    if (m_finished)
        return;
    if (m_step == Step::Quit)
        return complete();
    // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 300 ms shows as 1 rather
    // than 0.
    fail(kTimedOut().arg(m_settings.shownHost()).arg((m_replyTimeoutMs + 999) / 1000));
}
