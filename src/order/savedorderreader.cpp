/*
 * Runs the read and check of a saved order on a worker and brings the result back to the thread
 * that owns the reader. Run hands ReadAndCheckSavedOrder to QtConcurrent, the watcher's signal
 * leads to done, and done and cancel both end in finish, which emits the result. The worker has
 * its own copy of the file name and shares only the atomic cancel flag with the object.
 */
#include "order/savedorderreader.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"

#include <QFileInfo>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace GlobalMethods {

bool ThumbnailDecodes(const QByteArray &jpeg)
{
    return !jpeg.isEmpty() && !QImage::fromData(jpeg, "JPEG").isNull();
}

SavedOrderRead ReadAndCheckSavedOrder(const QString &file, const std::atomic<bool> *canceled)
{
    SavedOrderRead read;
    read.file = file;
    read.order = ReadSavedOrder(file, &read.error);
    if (!read.order)
        return read;
    const OrderLines &lines = read.order->lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Asked once per line, so a cancel waits for the file being checked. Relaxed order is
        // enough: the flag guards no other data.
        if (canceled && canceled->load(std::memory_order_relaxed)) {
            read.order.reset();
            read.canceled = true;
            return read;
        }
        // The list is const but its lines are not: changes made here land in read.order.
        OrderSummary &line = *lines[i];
        CheckLineFile(line);
        // Positions count from 0: if only the second of three lines has a problem, the set holds
        // 1.
        if (!line.FileProblem.isEmpty())
            read.unreadableLines.insert(i);
        if (!line.myThumbnail.isEmpty() && !ThumbnailDecodes(line.myThumbnail))
            line.myThumbnail.clear();
    }
    return read;
}

} // namespace GlobalMethods

SavedOrderReader::SavedOrderReader(QString file, QObject *parent) : QObject(parent), m_file(std::move(file))
{
    m_result.file = m_file;
    // Connected before Run sets the future, so that even a very quick read is reported.
    connect(&m_watcher, &QFutureWatcher<SavedOrderRead>::finished, this, &SavedOrderReader::done);
}

SavedOrderReader::~SavedOrderReader()
{
    // The worker holds its own copy of the file name and of the flag: it
    // ends by itself and its result goes nowhere.
    m_canceled->store(true);
}

void SavedOrderReader::Run()
{
    if (m_started)
        return;
    m_started = true;
    const QString file = m_file;
    const std::shared_ptr<std::atomic<bool>> canceled = m_canceled;
    m_watcher.setFuture(QtConcurrent::run([file, canceled] {
        // An exception that escaped here would be thrown again by m_watcher.result() in done; it
        // becomes a failed read instead.
        try {
            return GlobalMethods::ReadAndCheckSavedOrder(file, canceled.get());
        } catch (const std::exception &failure) {
            SavedOrderRead read;
            read.file = file;
            read.error = GlobalMethods::SavedOrderTexts::kSavedOrderUnreadable().arg(
                QFileInfo(file).fileName(), QString::fromLocal8Bit(failure.what()));
            return read;
        } catch (...) {
            SavedOrderRead read;
            read.file = file;
            read.error = GlobalMethods::SavedOrderTexts::kSavedOrderUnreadable().arg(
                QFileInfo(file).fileName(), AppState::kUnknownError());
            return read;
        }
    }));
}

void SavedOrderReader::cancel()
{
    // A cancel before Run leaves no trace: a later Run still reads.
    if (!isRunning())
        return;
    m_canceled->store(true);
    // The worker's end may already be on its way; without this it would still reach done.
    m_watcher.disconnect(this);
    m_result = SavedOrderRead{};
    m_result.file = m_file;
    m_result.canceled = true;
    finish();
}

void SavedOrderReader::done()
{
    if (m_finished)
        return;
    m_result = m_watcher.result();
    if (!m_result.order && !m_result.canceled && m_notifies)
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), m_result.error);
    finish();
}

void SavedOrderReader::finish()
{
    // Set before the signal, so that a slot calling cancel finds the reader ended and causes no
    // second finished.
    m_finished = true;
    emit finished(m_result);
    if (m_autoDelete)
        deleteLater();
}
