/*
 * Carries one confirmation mail from Run() to a single finished() signal. Run() either creates the
 * mail client and relays its signals, or, with mail switched off, only queues an unsuccessful end
 * without a reason. Both ways lead to end(), which fixes the result before announcing it.
 */
#include "windows/upload/mailthread.h"

#include "app/core/prefkeys.h"
#include "mail/idssmtpsocket.h"

#include <QTimer>

mailthread::mailthread(QString customerFolder, QString messageBody, QString messageId, QObject *parent)
    : QObject(parent), CustomerFolder(std::move(customerFolder)), MyMessageBody(std::move(messageBody)),
      MessageId(std::move(messageId))
{
}

mailthread::~mailthread()
{
    // The client says finished() as it goes; nothing here listens any more.
    if (m_client) {
        m_client->disconnect(this);
        delete m_client;
        m_client = nullptr;
    }
}

void mailthread::Run()
{
    if (m_started)
        return;
    m_started = true;
    if (!Prefs::value(PrefKeys::SMTPConfigured)) {
        // Ends later, from the event loop, like a mail that was sent.
        QTimer::singleShot(0, this, [this] { end(false, QString()); });
        return;
    }
    m_client = new idsSMTPSocket(CustomerFolder, MyMessageBody, this);
    m_client->setMessageId(MessageId);
    if (m_replyTimeoutMs > 0)
        m_client->setReplyTimeout(m_replyTimeoutMs);
    // Connected before SendMessage(), so that no signal of the dialogue can be missed.
    connect(m_client, &idsSMTPSocket::MailSent, this, &mailthread::MailSent);
    connect(m_client, &idsSMTPSocket::finished, this, [this](bool success, const QString &why) { end(success, why); });
    m_client->SendMessage();
}

void mailthread::holdQuit()
{
    if (m_client)
        m_client->holdQuit();
}

void mailthread::releaseQuit()
{
    if (m_client)
        m_client->releaseQuit();
}

void mailthread::end(bool success, const QString &reason)
{
    // Only the first end counts; a later one could overwrite the result already announced.
    if (m_finished)
        return;
    m_finished = true;
    m_success = success;
    // Without a client nothing was sent, so this stays false when mail is off.
    m_mayHaveArrived = !success && m_client && m_client->mayHaveArrived();
    m_reason = success ? QString() : reason;
    emit finished(success);
}
