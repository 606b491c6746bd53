/*
 * Keeps a two-number progress record and updates it from a background thread. The Recorder's
 * constructor starts that thread; seen adds to a set and wakes it, and run turns the set's size
 * into a count for Write. The set and both flags are shared under m_lock. finish joins the thread,
 * and the destructor calls it, so the thread does not outlive the members it uses.
 */
#include "upload/imagessent.h"

#include "settings/savefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace ImagesSent {

namespace {

QString recordIn(const QString &workingFolder) { return QDir(workingFolder).filePath(QLatin1String(kFileName)); }

} // namespace

bool Write(const QString &workingFolder, Count count)
{
    const QByteArray text = QByteArray::number(count.sent) + ' ' + QByteArray::number(count.images) + '\n';
    return SaveFile::WriteWhole(recordIn(workingFolder), text, SaveFile::Mode::OwnerOnly).ok;
}

std::optional<Count> Read(const QString &workingFolder)
{
    QFile file(recordIn(workingFolder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.read(64).trimmed().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool sentOk = false;
    bool imagesOk = false;
    const Count count{fields[0].toInt(&sentOk), fields[1].toInt(&imagesOk)};
    // Holds 0 <= sent <= images: "4 3" reads as no record.
    if (!sentOk || !imagesOk || count.images < 0 || count.sent < 0 || count.sent > count.images)
        return std::nullopt;
    return count;
}

// m_writer is declared last, so the other members are ready when run starts.
Recorder::Recorder(QString workingFolder, int images)
    : m_folder(std::move(workingFolder)), m_images(std::max(0, images)), m_writer([this] { run(); })
{
}

Recorder::~Recorder() { finish(); }

void Recorder::seen(int image)
{
    {
        std::lock_guard locker(m_lock);
        if (m_finishing || m_seen.contains(image))
            return;
        m_seen.insert(image);
        m_due = true;
    }
    m_changed.notify_one();
}

void Recorder::finish()
{
    {
        std::lock_guard locker(m_lock);
        m_finishing = true;
    }
    m_changed.notify_one();
    if (m_writer.joinable())
        m_writer.join();
}

void Recorder::run()
{
    // What the record said before this run: read here, off the caller's thread.
    const int before = Read(m_folder).value_or(Count{}).sent;
    std::unique_lock locker(m_lock);
    for (;;) {
        m_changed.wait(locker, [this] { return m_due || m_finishing; });
        // m_due decides, not m_finishing: a count still due when finish is called gets written
        // first.
        if (!m_due)
            return;
        m_due = false;
        // With 4 recorded before, 2 seen now and 10 images this stays at 4, and moves on with the
        // fifth image seen.
        const Count count{std::min(m_images, std::max(before, int(m_seen.size()))), m_images};
        // seen can add images during the write; it sets m_due again, so the next wait returns at
        // once.
        locker.unlock();
        Write(m_folder, count);
        locker.lock();
    }
}

} // namespace ImagesSent
