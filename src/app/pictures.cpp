/*
 * Loads images from the resources folder when each is first asked for and hands out the same
 * pointer from then on. The accessors come from a macro, and each holds a static Cached that turns
 * its file names into paths, has Picture::fromFiles() read them and keeps the result under its own
 * mutex. Every Cached also enters itself in one shared list, which forgetAllForTesting() walks to
 * empty them.
 */
#include "app/pictures.h"

#include "app/core/programinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>


namespace Pictures {

Picture Picture::fromFiles(const QStringList &paths)
{
    Picture picture;
    if (paths.isEmpty() || !picture.m_normal.load(paths.first()))
        return Picture{};
    for (const QString &path : paths.mid(1)) {
        if (QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")) && picture.m_double.load(path)) {
            // With ratio 2 an image of 60 x 60 pixels draws at 30 x 30, the size of its normal
            // version.
            picture.m_double.setDevicePixelRatio(2.0);
            break;
        }
    }
    return picture;
}

QImage Picture::image(qreal devicePixelRatio) const
{
    if (devicePixelRatio > 1.0 && !m_double.isNull())
        return m_double;
    return m_normal;
}

QPixmap Picture::pixmap(qreal devicePixelRatio) const
{
    return QPixmap::fromImage(image(devicePixelRatio));
}

QIcon Picture::icon() const
{
    QIcon icon;
    if (!m_normal.isNull())
        icon.addPixmap(QPixmap::fromImage(m_normal));
    if (!m_double.isNull())
        icon.addPixmap(QPixmap::fromImage(m_double));
    return icon;
}

namespace {

// One cached picture. A load that gives no picture is not cached. Loaded
// pictures live for the whole run (callers keep the pointers).
class Cached {
public:
    explicit Cached(QStringList files) : m_files(std::move(files))
    {
        // Accessors first called on different threads may build their statics at the same time, so
        // appending to the shared list needs a lock common to them.
        static QMutex registryLock;
        QMutexLocker locker(&registryLock);
        all().append(this);
    }

    const Picture *get()
    {
        // Held through the load, so a second thread waits and gets the same pointer instead of
        // loading again.
        QMutexLocker locker(&m_lock);
        if (!m_picture) {
            const QDir resources(ProgramInfo::resourcesFolder());
            QStringList paths;
            for (const QString &file : m_files)
                paths << resources.filePath(file);
            Picture loaded = Picture::fromFiles(paths);
            if (!loaded.isNull())
                m_picture = new Picture(std::move(loaded));
        }
        return m_picture;
    }

    void forget()
    {
        QMutexLocker locker(&m_lock);
        m_picture = nullptr; // kept alive: earlier callers may still draw it
    }

    static QList<Cached *> &all()
    {
        static QList<Cached *> list;
        return list;
    }

private:
    QMutex m_lock;
    const QStringList m_files;
    const Picture *m_picture = nullptr;
};

} // namespace

#define LUMBREL_PICTURE(Name, ...)                                            \
    const Picture *Name()                                                     \
    {                                                                         \
        static Cached cached(QStringList{__VA_ARGS__});                       \
        return cached.get();                                                  \
    }

LUMBREL_PICTURE(SplashScreen1, "SplashScreen1.png", "SplashScreen1@2x.png")
LUMBREL_PICTURE(CompanyLogo, "CompanyLogo.png", "CompanyLogo@2x.png")
LUMBREL_PICTURE(Document, "Document.jpg")
LUMBREL_PICTURE(Folder, "Folder.jpg")
LUMBREL_PICTURE(Clockwise, "Clockwise.png", "Clockwise@2x.png")
LUMBREL_PICTURE(CounterClockwise, "CounterClockwise.png", "CounterClockwise@2x.png")
LUMBREL_PICTURE(Watermark, "Watermark.png")

#undef LUMBREL_PICTURE

void forgetAllForTesting()
{
    // Make sure every accessor's cache exists, then empty them all.
    SplashScreen1();
    CompanyLogo();
    Document();
    Folder();
    Clockwise();
    CounterClockwise();
    Watermark();
    for (Cached *cached : Cached::all())
        cached->forget();
}

} // namespace Pictures
