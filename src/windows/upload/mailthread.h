// The hand-off of an order's confirmation mail: one mailthread per
// successful upload, owned by its upload window. It sends the run sheet
// through the mail client (idsSMTPSocket) when the preference
// "SMTPConfigured" is on, and waits for the client's answer at most
// kWaitMs (1000 ticks of a sixtieth of a second).
//
//     auto *mail = new mailthread(folderName, runSheet, messageId, window);
//     mail->Run();                       // once; returns at once
//     ... later: if (!mail->isRunning()) report(mail->mySuccess());
//
// The client's dialogue runs in its socket's signals on the GUI thread, so
// nothing here is a thread of its own; the name is the design's. finished()
// comes once per Run, later, from the event loop. When the wait ends first
// the client goes on until the mailthread is deleted (with its window); its
// late answer changes nothing. Deleting the mailthread deletes the client,
// which ends a dialogue still under way (QUIT where it can).
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class idsSMTPSocket;

class mailthread : public QObject {
    Q_OBJECT
public:
    // messageId: the Message-ID of the order's confirmation (its every
    // mail carries the same).
    mailthread(QString customerFolder, QString messageBody, QString messageId, QObject *parent = nullptr);
    ~mailthread() override;

    static constexpr int kWaitMs = 1000 * 1000 / 60;

    // Starts the mail, once; later calls do nothing.
    void Run();
    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    // Whether the lab's mail server took the confirmation in time.
    bool mySuccess() const { return m_success; }
    // Why it did not, as the mail client said (the transcript has it too);
    // empty after success, when the wait ran out, and when mail is not
    // configured.
    QString reason() const { return m_reason; }

    // The order's folder name (on disk and on the lab's server) and the run
    // sheet, as the mail client gets them.
    const QString CustomerFolder;
    const QString MyMessageBody;
    const QString MessageId;
    // The mail client; null before Run and when mail is not configured.
    idsSMTPSocket *myMailMan() const { return m_client; }

signals:
    // The lab's mail server has taken the confirmation (its 250 to the
    // message), before the dialogue ends; emitted directly from the client.
    void MailSent();
    void finished(bool success);

private:
    void end(bool success, const QString &reason);

    idsSMTPSocket *m_client = nullptr;
    QTimer m_deadline;
    bool m_started = false;
    bool m_finished = false;
    bool m_success = false;
    QString m_reason;
};
