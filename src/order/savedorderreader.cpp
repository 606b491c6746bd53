#include "order/savedorderreader.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "settings/readfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace GlobalMethods {

namespace {

// The picture kinds the program takes: their extensions, and the bytes
// each kind's files begin with.
bool hasImageExtension(const QString &path)
{
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                           QStringLiteral("jfif"), QStringLiteral("png"), QStringLiteral("tif"),
                                           QStringLiteral("tiff"), QStringLiteral("jfx"), QStringLiteral("gif")};
    return extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

bool beginsAsImage(const QByteArray &head)
{
    return head.startsWith("\xFF\xD8\xFF")                          // JPEG
           || head.startsWith("\x89PNG\r\n\x1A\n")                    // PNG
           || head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) // TIFF
           || head.startsWith("GIF87a") || head.startsWith("GIF89a"); // GIF
}

} // namespace

bool IsAcceptedImageFile(const QString &path, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (path.isEmpty())
        return refuse(SavedOrderTexts::kNoImageFile());
    if (!hasImageExtension(path))
        return refuse(SavedOrderTexts::kNotAnImageName());
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason))
        return refuse(reason);
    const QByteArray head = file.read(8);
    if (!beginsAsImage(head))
        return refuse(SavedOrderTexts::kNotAnImageContent());
    return true;
}

bool ImageFileReadable(const OrderSummary &line) { return IsAcceptedImageFile(line.filePath()); }

QString WhyNotSendable(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return SendableTexts::kIsNotFound();
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason))
        return SendableTexts::kCannotBeRead().arg(reason);
    if (file.size() == 0)
        return SendableTexts::kIsEmpty();
    if (!beginsAsImage(file.read(8)))
        return SendableTexts::kHoldsNoPicture();
    return {};
}

QString CannotBeSent(const QString &name, const QString &why) { return SendableTexts::kCannotBeSent().arg(name, why); }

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
        if (canceled && canceled->load(std::memory_order_relaxed)) {
            read.order.reset();
            read.canceled = true;
            return read;
        }
        OrderSummary &line = *lines[i];
        line.FileProblem = WhyNotSendable(line.filePath());
        if (!ImageFileReadable(line)) {
            read.unreadableLines.insert(i);
            if (line.FileProblem.isEmpty())
                line.FileProblem = SendableTexts::kHoldsNoPicture();
        }
        if (!line.myThumbnail.isEmpty() && !ThumbnailDecodes(line.myThumbnail))
            line.myThumbnail.clear();
    }
    return read;
}

} // namespace GlobalMethods

SavedOrderReader::SavedOrderReader(QString file, QObject *parent) : QObject(parent), m_file(std::move(file))
{
    m_result.file = m_file;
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
    if (!isRunning())
        return;
    m_canceled->store(true);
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
    m_finished = true;
    emit finished(m_result);
    if (m_autoDelete)
        deleteLater();
}
