#include "windows/main/imagerenderer.h"

#include "app/core/appstate.h"
#include "app/globalmethods.h"
#include "app/core/threadweight.h"
#include "order/orderstate.h"
#include "settings/readfile.h"
#include "windows/main/filetypes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

// The per-file lines (a file without thumbnail or picture, and why) are
// debug output, off unless asked for:
// QT_LOGGING_RULES="lumbrel.main.renderer.debug=true".
Q_LOGGING_CATEGORY(lcRenderer, "lumbrel.main.renderer", QtInfoMsg)

namespace {

// Large pictures decode: 1 GiB covers some 268 megapixels at 4 bytes.
constexpr int kAllocationLimitMB = 1024;
constexpr int kThumbnailQuality = 75;
// A turned thumbnail is stored as a turn from the arrows stores it.
constexpr int kTurnedQuality = 80;
// A thumbnail pass takes its lines this many at a time, one slice per turn
// of the event loop, so that a large order never holds the GUI thread; the
// workers start on the first slice.
constexpr qsizetype kLinesPerSlice = 2048;
// The GUI thread applies results for about this long in one turn.
constexpr qint64 kApplyMilliseconds = 8;

} // namespace

namespace GlobalMethods {

int JpegScaleDivisor(const QSize &imageSize, int width, int height)
{
    const int longer = std::max(imageSize.width(), imageSize.height());
    const int box = std::max(width, height);
    if (box < 2 || longer <= 0)
        return 1;
    const qint64 ratio = qint64(std::trunc(double(longer) / double(box)));
    if (ratio >= 9)
        return 8;
    if (ratio >= 5)
        return 4;
    if (ratio >= 3)
        return 2;
    return 1;
}

DecodeBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

DecodeBudget::Reservation &DecodeBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void DecodeBudget::Reservation::release()
{
    if (m_budget && m_bytes > 0)
        m_budget->give(m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

DecodeBudget &DecodeBudget::instance()
{
    static DecodeBudget budget;
    return budget;
}

DecodeBudget::Reservation DecodeBudget::reserve(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    QMutexLocker locker(&m_lock);
    const qint64 taken = std::min(bytes, m_total);
    while (m_reserved + taken > m_total)
        m_freed.wait(&m_lock);
    m_reserved += taken;
    m_peak = std::max(m_peak, m_reserved);
    return Reservation(this, taken);
}

void DecodeBudget::give(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_reserved -= bytes;
    m_freed.wakeAll();
}

qint64 DecodeBudget::totalBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_total;
}

void DecodeBudget::setTotalBytes(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_total = bytes > 0 ? bytes : kDefaultBytes;
    m_freed.wakeAll();
}

qint64 DecodeBudget::reservedBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_reserved;
}

qint64 DecodeBudget::peakBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_peak;
}

void DecodeBudget::resetPeak()
{
    QMutexLocker locker(&m_lock);
    m_peak = m_reserved;
}

QImage DrawItOurselves(const QString &path, int width, int height, QString *error,
                       DecodeBudget::Reservation *reservation)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    const QString type = FileTypes::TypeOf(path);
    QByteArray format;
    if (type == FileTypes::kJpeg)
        format = "jpeg";
    else if (type == FileTypes::kTiff)
        format = "tiff";
    else if (type == FileTypes::kPng)
        format = "png";
    else if (type == FileTypes::kGif)
        format = "gif";
    else
        return fail(QStringLiteral("not an image type the program renders"));

    // Only a regular file: a FIFO under an image's name would hold the
    // worker in open() for ever.
    QFile file;
    QString reason;
    if (!ReadFile::OpenRegular(file, path, &reason))
        return fail(reason);
    // A JPEG is read into memory first: the decoder then takes its bytes
    // straight from the buffer instead of in small reads from the file. Its
    // header is read from the file before: what is no JPEG (a large file of
    // another kind under a JPEG's name) is not read whole.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QIODevice *source = &file;
    if (format == "jpeg") {
        {
            QImageReader header(&file, format);
            header.setAutoDetectImageFormat(false);
            if (!header.canRead() || !header.size().isValid())
                return fail(QStringLiteral("not a JPEG picture"));
        }
        if (!file.seek(0))
            return fail(file.errorString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
        file.close();
        buffer.open(QIODevice::ReadOnly);
        source = &buffer;
    }
    QImageReader reader(source, format);
    reader.setAutoDetectImageFormat(false); // the decoder is the type's, as the name says
    reader.setAutoTransform(false);         // shown as stored: no EXIF turn
    reader.setAllocationLimit(kAllocationLimitMB);

    QSize decoded = reader.size(); // reads the header only
    if (format == "jpeg") {
        const QSize full = decoded;
        const int divisor = full.isValid() ? JpegScaleDivisor(full, width, height) : 1;
        if (divisor > 1) {
            // The decoder picks its DCT scale from the ratio of full to
            // asked size; asking for the rounded-down size makes it pick
            // exactly 1/divisor (the last pixel is trimmed, if any).
            decoded = QSize(std::max(1, full.width() / divisor), std::max(1, full.height() / divisor));
            reader.setScaledSize(decoded);
        }
    }
    // The decoders together stay within the budget (a size the header does
    // not tell reserves nothing: such a read fails at once).
    DecodeBudget::Reservation reserved = DecodeBudget::instance().reserve(
        decoded.isValid() ? qint64(decoded.width()) * decoded.height() * 4 : 0);
    QImage picture = reader.read();
    if (picture.isNull())
        return fail(reader.errorString());
    if (reservation)
        *reservation = std::move(reserved);
    if (error)
        error->clear();
    return picture;
}

} // namespace GlobalMethods

QSize ImageRenderer::FittedSize(const QSize &source, const QSize &box)
{
    if (source.isEmpty() || box.isEmpty())
        return {};
    const double factor = std::min(double(box.width()) / source.width(),
                                   double(box.height()) / source.height());
    // Truncated like the box fit always was, but never to nothing: a
    // zero-pixel side would give an empty thumbnail that is rendered again
    // and again.
    const int w = std::max(1, int(std::trunc(source.width() * factor)));
    const int h = std::max(1, int(std::trunc(source.height() * factor)));
    return {w, h};
}

QImage ImageRenderer::ScalePicture(const QImage &source, const QSize &box)
{
    const QSize fitted = FittedSize(source.size(), box);
    if (fitted.isEmpty())
        return {};
    QImage scaled = source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.hasAlphaChannel())
        return scaled;
    // JPEG keeps no transparency: transparent parts are shown on white.
    QImage opaque(fitted, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return opaque;
}

QByteArray ImageRenderer::EncodeJpeg(const QImage &picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture)) {
        qCWarning(lcRenderer) << "JPEG encoding failed:" << writer.errorString();
        return {};
    }
    // The buffer grew in steps: a thumbnail kept with its order line keeps
    // only its own bytes.
    buffer.close();
    bytes.squeeze();
    return bytes;
}

QByteArray ImageRenderer::RenderThumbnail(const QString &path, const QSize &box, QImage *fitted,
                                          QString *error)
{
    QString why;
    QImage small;
    {
        // The full picture counts against the budget until it is scaled.
        GlobalMethods::DecodeBudget::Reservation reserved;
        const QImage picture = GlobalMethods::DrawItOurselves(path, box.width(), box.height(), &why, &reserved);
        small = picture.isNull() ? QImage() : ScalePicture(picture, box);
    }
    QByteArray jpeg = small.isNull() ? QByteArray() : EncodeJpeg(small, kThumbnailQuality);
    if (jpeg.isEmpty() && why.isEmpty())
        why = QStringLiteral("the picture could not be made");
    if (error)
        *error = jpeg.isEmpty() ? why : QString();
    if (fitted)
        *fitted = jpeg.isEmpty() ? QImage() : small;
    return jpeg;
}

QImage ImageRenderer::FailurePicture(const QSize &box)
{
    QImage picture(box.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(255, 0, 0));
    const QFontMetrics metrics(painter.font());
    // x = 10, first baseline at y = 20, wrapped at 120 pixels.
    const QRect area(10, 20 - metrics.ascent(), 120, std::max(1, picture.height() - (20 - metrics.ascent())));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, kCantMakePreview());
    painter.end();
    return picture;
}

// What the workers share: the files to render (growing slice by slice
// until complete), the next one to take, and the stop flag; the lock guards
// all but the box and the flag.
struct ImageRenderer::Shared {
    QMutex lock;
    QWaitCondition more;
    QStringList paths;
    int next = 0;
    bool complete = false;
    QSize box;
    // Whether the fitted pictures go back with the thumbnails (only when
    // thumbnailReady is connected: each is some 60 KB on its way).
    bool pictures = true;
    std::atomic<bool> cancel{false};
    // Results not yet taken by the GUI thread, and whether a call to take
    // them is on its way there.
    QList<Result> results;
    bool resultsPosted = false;
    // The renderer, until it goes: the workers may outlive it.
    ImageRenderer *owner = nullptr;

    // Queues a call to the renderer, unless it has gone.
    void toOwner(void (ImageRenderer::*call)())
    {
        QMutexLocker locker(&lock);
        if (owner)
            QMetaObject::invokeMethod(owner, call, Qt::QueuedConnection);
    }
    void stop()
    {
        cancel.store(true);
        QMutexLocker locker(&lock);
        more.wakeAll();
    }
    // The next job and its file; -1 when there is none any more.
    int take(QString *path)
    {
        QMutexLocker locker(&lock);
        while (!cancel.load(std::memory_order_relaxed) && next >= paths.size() && !complete)
            more.wait(&lock);
        if (cancel.load(std::memory_order_relaxed) || next >= paths.size())
            return -1;
        *path = paths.at(next);
        return next++;
    }
};

ImageRenderer::ImageRenderer(QObject *parent)
    : QObject(parent), m_workers(std::max(1, QThread::idealThreadCount()))
{
    m_taking.setSingleShot(true);
    m_taking.setInterval(0);
    connect(&m_taking, &QTimer::timeout, this, &ImageRenderer::takeResults);
}

ImageRenderer::~ImageRenderer()
{
    // The workers finish the files they are decoding on their own; what
    // they make then goes nowhere.
    if (m_shared) {
        m_shared->stop();
        QMutexLocker locker(&m_shared->lock);
        m_shared->owner = nullptr;
    }
}

void ImageRenderer::setWorkerCount(int workers)
{
    m_workers = std::max(1, workers);
}

void ImageRenderer::Cancel()
{
    if (m_shared && !m_finished) {
        m_cancelled = true;
        m_shared->stop();
        // Lines not looked at yet are not taken any more.
        if (m_collecting)
            endCollecting();
    }
}

namespace {

// The large previews' pool: their decoding runs at the renderer's
// priority, on threads of its own, since a thread keeps the weight it was
// given (the shared pool's threads serve everyone else). It belongs to the
// application, so closing a preview never waits for it.
QThreadPool *picturePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = new QThreadPool(QCoreApplication::instance());
    return pool;
}

// The thumbnail passes' pools, one for each weight their threads take. They
// belong to the application: a pass let go (a folder chosen anew, the
// window closing) never waits for the files its workers are decoding; the
// program's end waits for those, each finishing the file it is in.
QThreadPool *thumbnailPool(bool background)
{
    static QPointer<QThreadPool> pools[2];
    QPointer<QThreadPool> &pool = pools[background ? 1 : 0];
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setThreadPriority(background ? QThread::LowPriority : QThread::NormalPriority);
    }
    return pool;
}

} // namespace

void ImageRenderer::startWorkers(int jobCount)
{
    const bool background = m_priority < QThread::NormalPriority;
    m_pool = thumbnailPool(background);
    const int workers = std::min(m_workers, jobCount);
    m_pool->setMaxThreadCount(std::max({m_pool->maxThreadCount(), workers, QThread::idealThreadCount()}));
    m_pending = workers;
    const std::shared_ptr<Shared> shared = m_shared;
    const QThread::Priority priority = m_priority;
    const int niceness = background ? GlobalMethods::kBackgroundNiceness : GlobalMethods::kWorkerNiceness;
    for (int w = 0; w < workers; ++w) {
        m_pool->start([shared, priority, niceness] {
            QThread::currentThread()->setPriority(priority);
            GlobalMethods::LowerCurrentThreadWeight(niceness);
            QString path;
            for (int job; (job = shared->take(&path)) >= 0;) {
                QImage fitted;
                QString error;
                QByteArray jpeg = RenderThumbnail(path, shared->box, shared->pictures ? &fitted : nullptr, &error);
                // One call on its way at a time takes all results there are
                // by then.
                bool post = false;
                {
                    QMutexLocker locker(&shared->lock);
                    shared->results.append({job, std::move(jpeg), std::move(fitted), std::move(error)});
                    post = !std::exchange(shared->resultsPosted, true);
                }
                if (post)
                    shared->toOwner(&ImageRenderer::takeResults);
            }
            shared->toOwner(&ImageRenderer::jobDone);
        });
    }
}

bool ImageRenderer::RunThumbnails()
{
    if (m_started)
        return false;
    m_started = true;
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    m_shared->box = QSize(std::max(1, picWidth), std::max(1, picHeight));
    m_shared->pictures = isSignalConnected(QMetaMethod::fromSignal(&ImageRenderer::thumbnailReady));

    // The lines as they are now (a shared copy of the list, not of the
    // lines), taken from the last to the first, a slice at a time.
    m_source = GlobalMethods::CollectedOrderData.lines();
    m_rows = m_source.size();
    m_nextSource = m_rows - 1;
    m_collecting = true;
    collectSlice();
    return true;
}

void ImageRenderer::collectSlice()
{
    if (!m_collecting)
        return;
    const qsizetype stop = std::max<qsizetype>(-1, m_nextSource - kLinesPerSlice);
    QStringList paths;
    for (qsizetype i = m_nextSource; i > stop; --i) {
        const auto &line = m_source.at(i);
        if (line && line->myThumbnail.isEmpty() && !line->myThumbnailFailed && !(skipLine && skipLine(*line))) {
            QString path = line->filePath();
            m_jobs.append({line, path});
            paths.append(std::move(path));
        }
    }
    m_nextSource = stop;
    const bool last = m_nextSource < 0;
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->paths.append(paths);
        m_shared->complete = last;
        m_shared->more.wakeAll();
    }
    if (last) {
        m_collecting = false;
        m_source.clear();
    } else {
        QMetaObject::invokeMethod(this, &ImageRenderer::collectSlice, Qt::QueuedConnection);
    }
    if (!m_pool && !m_jobs.isEmpty())
        startWorkers(last ? int(m_jobs.size()) : m_workers);
    else if (last && !m_pool)
        QMetaObject::invokeMethod(this, &ImageRenderer::finish, Qt::QueuedConnection);
}

void ImageRenderer::endCollecting()
{
    m_collecting = false;
    m_source.clear();
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->complete = true;
        m_shared->more.wakeAll();
    }
    if (!m_pool)
        QMetaObject::invokeMethod(this, &ImageRenderer::finish, Qt::QueuedConnection);
}

bool ImageRenderer::RunPicture()
{
    if (m_started)
        return false;
    m_started = true;
    m_shared = std::make_shared<Shared>();
    m_shared->box = QSize(std::max(1, picWidth), std::max(1, picHeight));
    // One-shot work on the shared pool. Its watcher is this renderer's
    // child: destroying the renderer drops the result, never waits for it.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const QImage picture = watcher->result();
        watcher->deleteLater();
        applyPicture(picture);
        finish();
    });
    const QString path = FileLocation;
    const QSize box = m_shared->box;
    const std::shared_ptr<Shared> shared = m_shared;
    const QThread::Priority priority = m_priority;
    watcher->setFuture(QtConcurrent::run(picturePool(), [path, box, shared, priority] {
        // Below the GUI thread, yet at the weight of the thumbnail workers:
        // the customer is waiting for this picture.
        QThread::currentThread()->setPriority(priority);
        GlobalMethods::LowerCurrentThreadWeight(GlobalMethods::kWorkerNiceness);
        QString error;
        QImage fitted;
        // Cancelled (its window has gone): neither decoded nor scaled.
        if (shared->cancel.load())
            return fitted;
        {
            GlobalMethods::DecodeBudget::Reservation reserved;
            const QImage picture =
                GlobalMethods::DrawItOurselves(path, box.width(), box.height(), &error, &reserved);
            if (shared->cancel.load())
                return QImage();
            fitted = picture.isNull() ? QImage() : ScalePicture(picture, box);
            if (!picture.isNull() && fitted.isNull())
                error = QStringLiteral("the picture could not be made");
        }
        if (fitted.isNull())
            qCDebug(lcRenderer) << "no picture for" << path << error;
        return fitted;
    }));
    return true;
}

void ImageRenderer::takeResults()
{
    if (m_finished)
        return;
    {
        QMutexLocker locker(&m_shared->lock);
        m_arrived.append(m_shared->results);
        m_shared->results.clear();
        m_shared->resultsPosted = false;
    }
    // Many results at once are applied a few milliseconds' worth per turn
    // of the event loop; the rest follow on a zero timer, so that the
    // loop's timers run in between.
    QElapsedTimer spent;
    spent.start();
    qsizetype applied = 0;
    while (applied < m_arrived.size() && (applied == 0 || spent.elapsed() < kApplyMilliseconds)) {
        const Result &result = m_arrived.at(applied++);
        applyThumbnail(result.job, result.jpeg, result.fitted, result.error);
    }
    m_arrived.remove(0, applied);
    if (!m_arrived.isEmpty())
        m_taking.start();
    else if (m_pending == 0)
        finish();
}

void ImageRenderer::applyThumbnail(int job, const QByteArray &jpeg, const QImage &fitted,
                                   const QString &error)
{
    const std::shared_ptr<OrderSummary> line = m_jobs.at(job).line.lock();
    ++m_made;
    const bool current = line && GlobalMethods::CollectedOrderData.indexOf(line.get()) >= 0
                         && line->myThumbnail.isEmpty();
    QImage shown = fitted;
    if (current) {
        if (jpeg.isEmpty())
            line->myThumbnailFailed = true;
        else
            line->myThumbnail = turnedThumbnail(*line, jpeg, &shown);
    }

    m_lastProgress = m_rows > 0 ? int(std::lround(double(m_made) / double(m_rows) * 100.0)) : 0;
    if (AppState *app = AppState::instance())
        app->thumbnailProgress.store(m_lastProgress);

    if (current) {
        if (jpeg.isEmpty()) {
            qCDebug(lcRenderer) << "no thumbnail for" << m_jobs.at(job).path << error;
            emit thumbnailFailed(line, error);
        } else {
            emit thumbnailReady(line, shown);
        }
    }
    emit progressChanged(m_lastProgress);
}

QByteArray ImageRenderer::turnedThumbnail(const OrderSummary &line, const QByteArray &jpeg, QImage *fitted)
{
    // A line turned before its thumbnail was made (in its large preview)
    // gets the thumbnail in that turn: a stored thumbnail always shows the
    // line's rotation, which every later turn starts from.
    const qint64 angle = line.myRotationFactor % 360;
    if (angle == 0)
        return jpeg;
    const QImage small = QImage::fromData(jpeg, "JPEG");
    if (small.isNull())
        return jpeg;
    const QImage turned = GlobalMethods::RotatePicture(small, Qt::white, double(angle));
    const QByteArray encoded = EncodeJpeg(turned, kTurnedQuality);
    if (encoded.isEmpty())
        return jpeg;
    if (fitted && !fitted->isNull())
        *fitted = GlobalMethods::RotatePicture(*fitted, Qt::white, double(angle));
    return encoded;
}

void ImageRenderer::applyPicture(const QImage &picture)
{
    if (m_cancelled)
        return;
    if (picture.isNull())
        emit pictureFailed(FileLocation);
    else
        emit pictureReady(picture);
}

void ImageRenderer::jobDone()
{
    // The workers have ended: what they left is applied, then the pass
    // finishes.
    if (--m_pending == 0)
        takeResults();
}

void ImageRenderer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}
