// The writer of a saved-order document: File > Save Order and the
// "Order Data.vedErera" of every new upload.
//
// It writes one document from a snapshot taken by its starter on the GUI
// thread (GlobalMethods::SnapshotCurrentOrder, or the upload hand-off's
// UploadHandOff::savedOrder()); the constructor copies the lines once more,
// so that the writer shares no line object with its starter and nothing done
// afterwards can change what is written. The write runs on a worker thread, through
// QSaveFile: a failed write leaves no partial file and any earlier file as it
// was. The end is reported by the queued signal finished() (a starter may
// ignore it); a failure is also an "Error" notification naming the file and
// the reason. It never ends the program.
#pragma once

#include "app/core/localized.h"
#include "order/savedorder.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

class OrderWriter : public QObject {
    Q_OBJECT
public:
    OrderWriter(SavedOrder order, QString file, QObject *parent = nullptr);
    // Waits for a write that is still running.
    ~OrderWriter() override;

    // Starts the write and returns at once. A writer runs once.
    void Run();
    // Whether the object deletes itself after finished() (for a starter
    // that does not keep it).
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
    // Whether a failure is also sent as an "Error" notification (default);
    // a starter that tells the customer itself turns it off.
    void setNotifiesFailure(bool notifies) { m_notifies = notifies; }

    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    bool succeeded() const { return m_ok; }
    // The reason of a failed write, a sentence for the customer.
    QString errorString() const { return m_error; }
    // The system's reason alone (QSaveFile::errorString()).
    QString reason() const { return m_reason; }
    QString file() const { return m_file; }
    const SavedOrder &order() const { return m_order; }

    // Writes the document to the file through QSaveFile, on the calling
    // thread. Returns false and sets *error when it was not written.
    // *reason gets the system's reason alone.
    static bool WriteFile(const SavedOrder &order, const QString &file, QString *error = nullptr,
                          QString *reason = nullptr);

    // %1 the file's name, %2 the system's reason
    K_TEXT(OrderWriter, kNotSaved, "The order could not be saved as \"%1\": %2.")
    // The reason of a write that stopped short without one from the system.

signals:
    void finished(bool ok, const QString &error);

private:
    struct Outcome {
        bool ok = false;
        QString error;
        QString reason;
    };
    void done();

    const SavedOrder m_order;
    const QString m_file;
    QFutureWatcher<Outcome> m_watcher;
    bool m_started = false;
    bool m_finished = false;
    bool m_ok = false;
    bool m_autoDelete = false;
    bool m_notifies = true;
    QString m_error;
    QString m_reason;
};
