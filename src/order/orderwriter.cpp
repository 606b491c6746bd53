/*
 * Writes a saved order on a worker thread and reports the result on the writer's own thread. Run()
 * starts WriteFile() on the writer's private snapshot; when it ends, the future watcher calls
 * done(), which stores the result, emits finished() and, if asked, schedules the writer's
 * deletion. Options must be set before Run(), which copies the notification choice.
 */
#include "order/orderwriter.h"

#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "settings/savefile.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The order with line objects of its own: the worker reads them while the
// starter's lines may change on the GUI thread.
SavedOrder ownLines(SavedOrder order)
{
    order.lines = copyOrderLines(order.lines);
    return order;
}

} // namespace

OrderWriter::OrderWriter(SavedOrder order, QString file, QObject *parent)
    : QObject(parent), m_order(ownLines(std::move(order))), m_file(std::move(file))
{
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &OrderWriter::done);
}

OrderWriter::~OrderWriter()
{
    // The worker reads m_order through a plain pointer, so the object must outlive the write.
    if (m_started)
        m_watcher.waitForFinished();
}

bool OrderWriter::WriteFile(const SavedOrder &order, const QString &file, QString *error,
                            QString *reason)
{
    const QByteArray document = GlobalMethods::SavedOrderDocument(order);
    const SaveFile::Outcome saved = SaveFile::WriteWhole(file, document);
    const bool ok = saved.ok;
    const QString why = saved.reason;
    if (!ok && error)
        *error = kNotSaved().arg(QFileInfo(file).fileName(), why);
    if (!ok && reason)
        *reason = why;
    return ok;
}

void OrderWriter::Run()
{
    if (m_started)
        return;
    m_started = true;
    const SavedOrder *order = &m_order;
    const QString file = m_file;
    const bool notifies = m_notifies;
    m_watcher.setFuture(QtConcurrent::run([order, file, notifies] {
        Outcome outcome;
        outcome.ok = WriteFile(*order, file, &outcome.error, &outcome.reason);
        // Sent from the worker thread, before done() has run.
        if (!outcome.ok && notifies)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), outcome.error);
        return outcome;
    }));
}

void OrderWriter::done()
{
    // The results are stored before the signal, so a slot can already ask the writer for reason()
    // or succeeded().
    const Outcome outcome = m_watcher.result();
    m_finished = true;
    m_ok = outcome.ok;
    m_error = outcome.error;
    m_reason = outcome.reason;
    emit finished(m_ok, m_error);
    // deleteLater() leaves the object alive until control is back in the event loop, past the
    // watcher's signal that called this method.
    if (m_autoDelete)
        deleteLater();
}
