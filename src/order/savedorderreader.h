// Reading a saved order without holding up the GUI thread: File > Import
// Order and the opening of a ".vedErera" file.
//
// SavedOrderReader reads, parses and checks the document on a worker thread
// and reports the result by finished(), on the thread that owns it (the GUI
// thread). Besides the order it says which lines' image files are missing or
// unreadable, and it has already emptied every thumbnail that does not decode
// as a JPEG picture, so that the thumbnail renderer makes a new one for it.
// The synchronous readers (savedorder.h) stay for code that is already on a
// worker, and for tests.
//
// How the main window uses it (GUI thread):
//
//     auto *reader = new SavedOrderReader(file, this);
//     reader->setAutoDelete(true);
//     connect(reader, &SavedOrderReader::finished, this, [this](const SavedOrderRead &read) {
//         if (!read.order)
//             return;               // canceled, or the customer has been told why
//         // take read.order->header and read.order->lines into the order,
//         // mark the rows in read.unreadableLines as missing, and queue the
//         // lines with an empty thumbnail for the renderer
//     });
//     reader->Run();                // returns at once; the window stays busy until finished
//
// Closing the window or starting over calls cancel() (finished() then comes at
// once, canceled) or simply deletes the reader; neither waits for the worker.
#pragma once

#include "order/savedorder.h"
#include "order/sendable.h"

#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// The outcome of a checked read of a saved order.
struct SavedOrderRead {
    QString file;
    // The order; empty when it could not be read or the read was canceled.
    std::optional<SavedOrder> order;
    // Why it could not be read: a sentence naming the file (as ReadSavedOrder
    // gives it). Empty on success and after a cancel.
    QString error;
    bool canceled = false;
    // The positions in order->lines whose image file cannot be sent
    // (WhyNotSendable, also in each such line's FileProblem), as found
    // during the read.
    QSet<qsizetype> unreadableLines;
};

namespace GlobalMethods {

// Whether the bytes decode as a JPEG picture (what OrderSummary::myThumbnail
// holds). Empty bytes do not.
bool ThumbnailDecodes(const QByteArray &jpeg);

// ReadSavedOrder, then for every line: whether its image file can be sent,
// and a thumbnail that does not decode emptied. On the calling thread (any
// thread: it touches no order state). When *canceled becomes true it stops at
// the next line and returns a canceled result.
SavedOrderRead ReadAndCheckSavedOrder(const QString &file, const std::atomic<bool> *canceled = nullptr);

} // namespace GlobalMethods

class SavedOrderReader : public QObject {
    Q_OBJECT
public:
    explicit SavedOrderReader(QString file, QObject *parent = nullptr);
    // Never waits: a read still running is canceled and its result dropped
    // (no finished() then).
    ~SavedOrderReader() override;

    // Starts the read and returns at once. A reader runs once.
    void Run();
    // Stops a running read: finished() is emitted at once with a canceled
    // result, and nothing else follows. Nothing happens after the end.
    void cancel();
    // Whether the object deletes itself after finished().
    void setAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }
    // Whether a failed read is also sent as an "Error" notification (default,
    // as LoadSavedOrder does); a starter that tells the customer itself
    // turns it off. A canceled read never notifies.
    void setNotifiesFailure(bool notifies) { m_notifies = notifies; }

    bool isRunning() const { return m_started && !m_finished; }
    bool isFinished() const { return m_finished; }
    QString file() const { return m_file; }
    // The outcome, once finished.
    const SavedOrderRead &result() const { return m_result; }

signals:
    // Exactly once per run, on every path (read, failed, canceled).
    void finished(const SavedOrderRead &result);

private:
    void done();
    void finish();

    const QString m_file;
    std::shared_ptr<std::atomic<bool>> m_canceled = std::make_shared<std::atomic<bool>>(false);
    QFutureWatcher<SavedOrderRead> m_watcher;
    SavedOrderRead m_result;
    bool m_started = false;
    bool m_finished = false;
    bool m_autoDelete = false;
    bool m_notifies = true;
};
