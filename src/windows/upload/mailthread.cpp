#include "windows/upload/mailthread.h"

#include "app/core/prefkeys.h"
#include "mail/idssmtpsocket.h"

mailthread::mailthread(QString customerFolder, QString messageBody, QString messageId, QObject *parent)
    : QObject(parent), CustomerFolder(std::move(customerFolder)), MyMessageBody(std::move(messageBody)),
      MessageId(std::move(messageId))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kWaitMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { end(m_client && m_client->Success(), QString()); });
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
    connect(m_client, &idsSMTPSocket::MailSent, this, &mailthread::MailSent);
    connect(m_client, &idsSMTPSocket::finished, this, [this](bool success, const QString &why) { end(success, why); });
    m_deadline.start();
    m_client->SendMessage();
}

void mailthread::end(bool success, const QString &reason)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_success = success;
    m_reason = success ? QString() : reason;
    emit finished(success);
}
