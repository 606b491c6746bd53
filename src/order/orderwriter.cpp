#include "order/orderwriter.h"

#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

OrderWriter::OrderWriter(SavedOrder order, QString file, QObject *parent)
    : QObject(parent), m_order(std::move(order)), m_file(std::move(file))
{
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &OrderWriter::done);
}

OrderWriter::~OrderWriter()
{
    if (m_started)
        m_watcher.waitForFinished();
}

bool OrderWriter::WriteFile(const SavedOrder &order, const QString &file, QString *error,
                            QString *reason)
{
    const QByteArray document = GlobalMethods::SavedOrderDocument(order);
    QSaveFile out(file);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok)
        ok = out.write(document) == document.size();
    if (ok)
        ok = out.commit();
    else
        out.cancelWriting();
    if (!ok && error)
        *error = kNotSaved().arg(QFileInfo(file).fileName(), out.errorString());
    if (!ok && reason)
        *reason = out.errorString();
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
        if (!outcome.ok && notifies)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), outcome.error);
        return outcome;
    }));
}

void OrderWriter::done()
{
    const Outcome outcome = m_watcher.result();
    m_finished = true;
    m_ok = outcome.ok;
    m_error = outcome.error;
    m_reason = outcome.reason;
    emit finished(m_ok, m_error);
    if (m_autoDelete)
        deleteLater();
}
