// The hand-off of an order's confirmation mail: one mailthread per
// successful upload, owned by its upload window. It sends the run sheet
// through the mail client (idsSMTPSocket) when the preference
// "SMTPConfigured" is on, and waits for the client's end: the client's
// reply time-out is the one time limit of the mail, so a slow mail server
// is given as long as the client gives it.
//
//     auto *mail = new mailthread(folderName, runSheet, messageId, window);
//     mail->Run();                       // once; returns at once
//     ... later: if (!mail->isRunning()) report(mail->mySuccess());
//
// The client's dialogue runs in its socket's signals on the GUI thread, so
// nothing here is a thread of its own; the name is the design's. finished()
// comes once per Run, later, from the event loop. Deleting the mailthread
// deletes the client, which ends a dialogue still under way (QUIT where it
// can).
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QString>

class idsSMTPSocket;

class mailthread : public QObject {
    Q_OBJECT
public:
    // messageId: the Message-ID of the order's confirmation (its every
    // mail carries the same).
    mailthread(QString customerFolder, QString messageBody, QString messageId, QObject *parent = nullptr);
    ~mailthread() override;

    // The mail client's reply time-out for this mail, set before Run; the
    // client's own default otherwise.
    void setReplyTimeout(int milliseconds) { m_replyTimeoutMs = milliseconds; }

    // Starts the mail, once; later calls do nothing.
    void Run();
    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    // Whether the lab's mail server took the confirmation (its 250).
    bool mySuccess() const { return m_success; }
    // Whether a mail that failed may have reached the lab all the same: the
    // message went out and the server never answered it.
    bool mayHaveArrived() const { return m_mayHaveArrived; }
    // Why it did not succeed, as the mail client said (the transcript has it
    // too); empty after success and when mail is not configured.
    QString reason() const { return m_reason; }

    // The order's folder name (on disk and on the lab's server) and the run
    // sheet, as the mail client gets them.
    const QString CustomerFolder;
    const QString MyMessageBody;
    const QString MessageId;
    // The mail client; null before Run and when mail is not configured.
    idsSMTPSocket *myMailMan() const { return m_client; }

    // Called from within MailSent by a receiver that records the mail on a
    // worker: the client's QUIT, and the end of the mail, wait until
    // releaseQuit() (idsSMTPSocket::holdQuit).
    void holdQuit();
    void releaseQuit();

signals:
    // The lab's mail server has taken the confirmation (its 250 to the
    // message), before the dialogue ends; emitted directly from the client.
    void MailSent();
    void finished(bool success);

private:
    void end(bool success, const QString &reason);

    idsSMTPSocket *m_client = nullptr;
    int m_replyTimeoutMs = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_success = false;
    bool m_mayHaveArrived = false;
    QString m_reason;
};
