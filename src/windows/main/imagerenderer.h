// Thumbnails and large previews of image files, rendered off the GUI thread.
//
// An ImageRenderer lives on the GUI thread and does one pass:
//
//   Thumbnail pass (the main window's thumbnail timer):
//     auto *renderer = new ImageRenderer(this);
//     renderer->picWidth = 150; renderer->picHeight = 150;
//     connect(renderer, &ImageRenderer::thumbnailReady, ...);   // optional
//     connect(renderer, &ImageRenderer::finished, ...);
//     renderer->RunThumbnails();
//   It takes every line of GlobalMethods::CollectedOrderData (as the list
//   stood at RunThumbnails) whose myThumbnail is empty and whose
//   myThumbnailFailed is not set (nor skipLine says to leave it), from the
//   last line to the first, and renders them on its workers
//   (setWorkerCount; one per core by default). The lines are looked at a
//   slice at a time, the first slice in RunThumbnails and each further one
//   in a turn of the event loop of its own, the workers rendering
//   meanwhile. Each file is
//   read and decoded once (JPEGs DCT-scaled, see DrawItOurselves), fitted
//   into picWidth x picHeight and encoded as JPEG at quality 75. Results
//   come back to the GUI thread together (one queued call at a time takes
//   all there are by then, and applies them a few milliseconds' worth per
//   turn of the event loop), where the renderer, for each in turn,
//     - stores the bytes in the line's myThumbnail (turned by the line's
//       rotation, see Rotation below), unless the line has left
//       CollectedOrderData meanwhile or got a thumbnail otherwise (then the
//       result is dropped: lines are identified by their object, never by a
//       row number);
//     - counts the result and publishes the pass's progress: made / rows x
//       100, rounded, where rows is the line count when the pass began, in
//       AppState::thumbnailProgress (when an AppState exists) and
//       progressChanged();
//     - emits thumbnailReady (line, fitted picture; the picture only when
//       the signal was connected before RunThumbnails, else null) or, for a
//       file that cannot be decoded, sets the line's myThumbnailFailed and emits
//       thumbnailFailed. No dialog, no log entry for the customer. Nothing
//       is stored in myThumbnail then (the window shows FailurePicture in
//       its place; stored, it would swell every saved order of missing
//       images), and no later pass opens that file again.
//   A pass with nothing to render finishes at once (its finished() is
//   queued, so connect before or after RunThumbnails() alike); the progress
//   keeps its value.
//
//   Large preview (an inspector window):
//     renderer->picWidth = screenWidth; renderer->picHeight = screenHeight;
//     renderer->FileLocation = line->filePath();
//     renderer->RunPicture();
//   emits pictureReady(picture fitted into the box, enlarged when smaller)
//   or pictureFailed(path), then finished(). The picture is one-shot work
//   (QtConcurrent::run) on the large previews' own pool, at the renderer's
//   priority (an inspector passes LowPriority): destroying the renderer (the
//   preview window closing, Remove All) never waits for it, and its result
//   then goes nowhere.
//
// Every Run emits finished() exactly once, after the last result signal;
// isRunning() is true until then. Cancel() stops handing out files (those
// being decoded are finished and applied) and finished() follows with
// wasCancelled() true; a cancelled large preview is not decoded, or not
// scaled when its decoding had begun, and emits no picture signal. Destroying the renderer cancels and emits nothing
// more, and never waits: the thumbnail workers (on pools of the
// application's) finish the files they are in on their own, their results
// going nowhere.
//
// Rotation: the file is decoded as stored (EXIF orientation is not
// applied), and a new thumbnail is stored turned by its line's rotation
// (myRotationFactor), as the arrows would have turned it had it existed:
// a line turned in its large preview before its thumbnail was made shows
// the turn in the main window, and the next turn starts from it. The large
// preview is never turned here (its window turns it).
// Only QImages cross threads; QPixmaps are made by the GUI thread alone.
#pragma once

#include "app/core/localized.h"
#include "order/ordersummary.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

class ImageRenderer : public QObject {
    Q_OBJECT
public:
    explicit ImageRenderer(QObject *parent = nullptr);
    ~ImageRenderer() override;

    // The box to fit into, in pixels. Set before a Run.
    int picWidth = 0;
    int picHeight = 0;
    // RunPicture(): the path of the file to render.
    QString FileLocation;
    // RunThumbnails(): lines for which this answers true are not rendered
    // (the main window leaves out lines it knows to be unreadable).
    std::function<bool(const OrderSummary &line)> skipLine;

    // How many files are decoded at once (default: one per core; at least
    // 1), and the workers' thread priority (default NormalPriority; the main
    // window passes LowPriority while an upload window is open). Set before
    // a Run; the choice holds for the whole pass. On Linux, where thread
    // priorities do nothing, the workers make way for the GUI thread by
    // their scheduling weight instead (GlobalMethods::
    // LowerCurrentThreadWeight: kWorkerNiceness, kBackgroundNiceness below
    // NormalPriority).
    void setWorkerCount(int workers);
    int workerCount() const { return m_workers; }
    void setPriority(QThread::Priority priority) { m_priority = priority; }
    QThread::Priority priority() const { return m_priority; }

    // GUI thread. Each returns false, and does nothing, when this renderer
    // has run before.
    bool RunThumbnails();
    bool RunPicture();
    void Cancel();

    bool isRunning() const { return m_started && !m_finished; }
    bool wasCancelled() const { return m_cancelled; }
    // The pass's progress as last published (0 until the first result).
    int progress() const { return m_lastProgress; }

    // ---- the rendering steps, usable on their own ----------------------
    // The fitted size of a source in a box: F = min(box.w / w, box.h / h),
    // each side truncated, but never below 1 pixel (a 4000 x 3000 picture in
    // 150 x 150 gives 150 x 112; 281 x 281 gives 149 x 149; 30000 x 10 gives
    // 150 x 1). An empty source or box gives an empty size.
    static QSize FittedSize(const QSize &source, const QSize &box);
    // The picture scaled smoothly to FittedSize (enlarged when smaller).
    static QImage ScalePicture(const QImage &source, const QSize &box);
    // The picture as the bytes of a JPEG file (quality 0..100).
    static QByteArray EncodeJpeg(const QImage &picture, int quality = 75);
    // Decode once, fit, encode at quality 75: the thumbnail bytes of the
    // file, and in *fitted the fitted picture; empty when the file cannot
    // be decoded (*error then says why). Any thread.
    static QByteArray RenderThumbnail(const QString &path, const QSize &box, QImage *fitted = nullptr,
                                      QString *error = nullptr);
    // The failure picture: box-sized, white, kCantMakePreview in red at
    // x = 10, baseline y = 20, wrapped at 120 pixels. GUI thread.
    static QImage FailurePicture(const QSize &box);

    K_TEXT(ImageRenderer, kCantMakePreview, "Cannot render a thumbnail image from this file format.")

signals:
    // Thumbnail pass, on the GUI thread; the line's myThumbnail is set and
    // the progress published when they are emitted.
    void thumbnailReady(const std::shared_ptr<OrderSummary> &line, const QImage &thumbnail);
    void thumbnailFailed(const std::shared_ptr<OrderSummary> &line, const QString &reason);
    void progressChanged(int percent);
    // Large preview.
    void pictureReady(const QImage &picture);
    void pictureFailed(const QString &path);
    // Exactly once per Run, last.
    void finished();

private:
    struct Job {
        std::weak_ptr<OrderSummary> line;
        QString path;
    };
    // A file rendered by a worker, on its way to the GUI thread.
    struct Result {
        int job = -1;
        QByteArray jpeg;
        QImage fitted;
        QString error;
    };
    struct Shared;
    void startWorkers(int jobCount);
    void takeResults();
    void collectSlice();
    void endCollecting();
    void applyThumbnail(int job, const QByteArray &jpeg, const QImage &fitted, const QString &error);
    // The thumbnail to store for the line: jpeg, turned by the line's
    // rotation when it has one (fitted, when given, turned with it).
    static QByteArray turnedThumbnail(const OrderSummary &line, const QByteArray &jpeg, QImage *fitted);
    void applyPicture(const QImage &picture);
    void jobDone();
    void finish();

    int m_workers = 1;
    QThread::Priority m_priority = QThread::NormalPriority;
    std::shared_ptr<Shared> m_shared;
    QThreadPool *m_pool = nullptr; // the application's, once the workers start
    QList<Job> m_jobs;
    // Results taken from the workers and not applied yet.
    QList<Result> m_arrived;
    QTimer m_taking;
    // The lines of a pass not looked at yet: m_source[0 .. m_nextSource].
    OrderLines m_source;
    qsizetype m_nextSource = -1;
    bool m_collecting = false;
    qsizetype m_rows = 0;
    qsizetype m_made = 0;
    int m_pending = 0;
    int m_lastProgress = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

namespace GlobalMethods {

// The memory that decoded pictures may take at once, shared by every decoder
// of the program (the thumbnail workers, one per core, and the large
// previews). Before a picture is read its expected bytes (the size it is
// decoded at x 4) are reserved; a reservation waits while the others leave
// too little. A picture larger than the whole budget waits until nothing
// else is reserved and then decodes alone. Any thread.
class DecodeBudget {
public:
    static constexpr qint64 kDefaultBytes = qint64(1) << 30; // 1 GiB

    // Holds reserved bytes until it is destroyed or released. Movable.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        Reservation(const Reservation &) = delete;
        Reservation &operator=(const Reservation &) = delete;
        ~Reservation() { release(); }
        void release();
        qint64 bytes() const { return m_bytes; }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        DecodeBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // The program's one budget.
    static DecodeBudget &instance();

    // Waits until the bytes (at most the whole budget) are free and takes
    // them. Zero or fewer bytes reserve nothing and never wait.
    [[nodiscard]] Reservation reserve(qint64 bytes);

    qint64 totalBytes() const;
    // Tests: another total (0 or less: the default), and the most that was
    // reserved at once since the last reset.
    void setTotalBytes(qint64 bytes);
    qint64 reservedBytes() const;
    qint64 peakBytes() const;
    void resetPeak();

private:
    void give(qint64 bytes);

    mutable QMutex m_lock;
    QWaitCondition m_freed;
    qint64 m_total = kDefaultBytes;
    qint64 m_reserved = 0;
    qint64 m_peak = 0;
};

// The decoded picture of an image file, or a null QImage when it cannot be
// decoded (*error then says why). The decoder is chosen by the file's type
// name (windows/main/filetypes.h): "image/jpeg", "image/tiff", "image/png",
// "image/gif" (its first frame); any other type gives null. EXIF orientation
// is not applied. The reader's allocation limit is raised to 1 GiB so that
// large images decode.
//
// width x height only choose a JPEG's decoding scale; the picture is not
// fitted to them. With S the image's longer side and D = max(width,
// height) >= 2, R = trunc(S / D): R >= 9 decodes at 1/8, 5..8 at 1/4, 3..4 at
// 1/2 of full width and height (DCT-scaled in the decoder, rounded up);
// otherwise, and for D < 2 (pass 1 x 1 for the full picture), at full size.
// A damaged JPEG gives what the decoder makes of it; a damaged PNG gives
// null. TIFF, PNG and GIF are always decoded at full size. A JPEG's header
// is read from the file first: a file that does not begin as a JPEG is
// never read into memory whole. The picture's bytes are reserved in the
// DecodeBudget before it is decoded; with reservation given, the
// reservation goes to the caller, who keeps it while the picture lives,
// else it ends on return. Any thread.
QImage DrawItOurselves(const QString &path, int width, int height, QString *error = nullptr,
                       DecodeBudget::Reservation *reservation = nullptr);

// The JPEG scale divisor (1, 2, 4 or 8) DrawItOurselves chooses for an
// image of that size and the requested box.
int JpegScaleDivisor(const QSize &imageSize, int width, int height);

} // namespace GlobalMethods
