#include "windows/orderentry/cardcache.h"

#include "app/core/installconfig.h"
#include "app/core/localized.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "app/pictures.h"
#include "order/labmodule.h"
#include "settings/savefile.h"
#include "windows/orderentry/cardlisting.h"
#include "windows/orderentry/greetingcardcurl.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>

namespace {

struct Texts {
    K_TEXT(PopUpContainer, kListingFailed, "Error %1 when trying to connect to web site.")
    K_TEXT(PopUpContainer, kListingEmpty,
           "The lab's list of greeting-card designs could not be read. The designs kept from earlier stay available.")
    K_TEXT(PopUpContainer, kBackgroundFailed, "Error %1 when trying to cache the seasonal background")
    K_TEXT(PopUpContainer, kThumbnailFailed, "Error %1 when trying to cache thumbnails")
    K_TEXT(PopUpContainer, kPreviewFailed, "Error %1 when trying to cache card previews")
    K_TEXT(PopUpContainer, kCacheFolderFailed, "The greeting-card designs cannot be kept in \"%1\".")
};

void note(const QString &text)
{
    Transcript::instance()->append(QStringLiteral("Greeting cards: ") + text + u'\n');
}

void tell(const QString &message) { GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), message); }

QString folderOf(const QString &root, const char *name) { return LabModule::NavigateToTarget(root, QLatin1String(name)); }

// The folder's files, by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool cached(const QString &folder, const QString &name) { return QFileInfo(QDir(folder).filePath(name)).isFile(); }

// The file's path when name stays inside folder, else empty.
QString inside(const QString &folder, const QString &name)
{
    const QString path = QDir::cleanPath(QDir(folder).filePath(name));
    return QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath() ? path : QString();
}

class Pass {
public:
    Pass(const GreetingCardCache::Settings &settings, const std::atomic_bool &cancel)
        : m_settings(settings), m_cancel(cancel), m_session(settings.caBundle, &cancel)
    {
    }

    GreetingCardCache::Outcome run();

private:
    bool cancelled() const { return m_cancel.load(); }
    // Fetches base + sub + name into memory; tells the customer (message
    // with the number) when it fails.
    bool fetch(const QString &sub, const QString &name, const QString &failureMessage);
    bool store(const QString &folder, const QString &name, const QByteArray &bytes);
    void cacheBackground(const QString &name);
    void cacheCard(const QString &name);
    QByteArray watermarked(const QString &name, const QByteArray &bytes);
    void removeStale(const QStringList &cards, const QStringList &backgrounds);

    const GreetingCardCache::Settings &m_settings;
    const std::atomic_bool &m_cancel;
    GreetingCardCURL m_session;
    QString m_thumbs, m_previews, m_backgrounds;
    GreetingCardCache::Outcome m_outcome;
};

bool Pass::fetch(const QString &sub, const QString &name, const QString &failureMessage)
{
    m_session.OptionURL = m_settings.baseUrl + sub + name;
    const GreetingCardCURL::Result result = m_session.Perform();
    if (result.ok())
        return true;
    if (result.cancelled || cancelled())
        return false;
    note(name.isEmpty() ? m_session.OptionURL + QStringLiteral(": ") + result.error
                        : name + QStringLiteral(": ") + result.error);
    tell(failureMessage.arg(result.number()));
    return false;
}

bool Pass::store(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = inside(folder, name);
    const SaveFile::Outcome written = path.isEmpty() ? SaveFile::Outcome{false, false, QStringLiteral("not inside the cache")}
                                                     : SaveFile::WriteWhole(path, bytes);
    if (!written.ok)
        note(name + QStringLiteral(" could not be stored: ") + written.reason);
    return written.ok;
}

void Pass::cacheBackground(const QString &name)
{
    if (cached(m_backgrounds, name))
        return;
    if (fetch(QStringLiteral("images/"), name, Texts::kBackgroundFailed()))
        store(m_backgrounds, name, m_session.OutputData());
}

QByteArray Pass::watermarked(const QString &name, const QByteArray &bytes)
{
    const bool jpeg = CardListing::IsJpeg(name);
    const QImage card = QImage::fromData(bytes, jpeg ? "JPEG" : "PNG");
    if (card.isNull())
        return {};
    QImage picture(card.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.drawImage(0, 0, card);
        if (!m_settings.watermark.isNull())
            painter.drawImage(0, 0, m_settings.watermark);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, jpeg ? "JPEG" : "PNG"))
        return {};
    return encoded;
}

void Pass::cacheCard(const QString &name)
{
    if (!cached(m_thumbs, name) && fetch(QStringLiteral("thumbs/"), name, Texts::kThumbnailFailed()))
        store(m_thumbs, name, m_session.OutputData());
    if (cancelled() || cached(m_previews, name))
        return;
    if (!fetch(QStringLiteral("images/"), name, Texts::kPreviewFailed()))
        return;
    const QByteArray preview = watermarked(name, m_session.OutputData());
    if (preview.isEmpty()) {
        note(name + QStringLiteral(" is not a picture that can be read; the card is passed over."));
        return;
    }
    store(m_previews, name, preview);
}

void Pass::removeStale(const QStringList &cards, const QStringList &backgrounds)
{
    QSet<QString> listed;
    for (const QString &card : cards)
        listed.insert(card.toCaseFolded());
    QSet<QString> listedBackgrounds;
    for (const QString &background : backgrounds)
        listedBackgrounds.insert(background.toCaseFolded());
    const auto removeUnlisted = [&](const QString &folder, const QSet<QString> &keep) {
        for (const QString &file : filesIn(folder)) {
            if (cancelled())
                return;
            if (!keep.contains(file.toCaseFolded()))
                QFile::remove(QDir(folder).filePath(file));
        }
    };
    removeUnlisted(m_thumbs, listed);
    removeUnlisted(m_previews, listed);
    removeUnlisted(m_backgrounds, listedBackgrounds);
}

GreetingCardCache::Outcome Pass::run()
{
    if (!QDir().mkpath(m_settings.root)) {
        note(m_settings.root + QStringLiteral(" could not be made"));
        tell(Texts::kCacheFolderFailed().arg(QDir::toNativeSeparators(m_settings.root)));
        return m_outcome;
    }
    m_thumbs = folderOf(m_settings.root, "Thumbnails");
    m_previews = folderOf(m_settings.root, "Images");
    m_backgrounds = folderOf(m_settings.root, "Seasonal Background");
    for (const QString &folder : {m_thumbs, m_previews, m_backgrounds}) {
        if (!QFileInfo(folder).isDir()) {
            note(folder + QStringLiteral(" could not be made"));
            tell(Texts::kCacheFolderFailed().arg(QDir::toNativeSeparators(m_settings.root)));
            return m_outcome;
        }
    }

    if (!fetch(QStringLiteral("images/"), QString(), Texts::kListingFailed())) {
        m_outcome.cancelled = cancelled();
        return m_outcome;
    }
    QStringList cards, backgrounds;
    for (const QString &name : CardListing::ListingNames(QString::fromUtf8(m_session.OutputData()))) {
        const CardListing::Kind kind = CardListing::Classify(name);
        if (kind == CardListing::Kind::Ignored)
            continue;
        if (!CardListing::IsPlainFileName(name)) {
            note(QStringLiteral("the listed name \"%1\" is not a plain file name; it is passed over.").arg(name));
            continue;
        }
        (kind == CardListing::Kind::Card ? cards : backgrounds) << name;
    }
    if (cards.isEmpty()) {
        // An error page or a listing in another layout: the cache stays.
        note(m_settings.baseUrl + QStringLiteral("images/ lists no card"));
        tell(Texts::kListingEmpty());
        return m_outcome;
    }
    m_outcome.listingRead = true;
    m_outcome.cards = cards;
    for (const QString &card : cards)
        LabModule::appendGreetingCard(card);

    for (const QString &background : backgrounds) {
        if (cancelled())
            break;
        cacheBackground(background);
    }
    for (const QString &card : cards) {
        if (cancelled())
            break;
        cacheCard(card);
    }
    if (cancelled()) {
        m_outcome.cancelled = true;
        return m_outcome;
    }
    removeStale(cards, backgrounds);
    m_outcome.cancelled = cancelled();
    return m_outcome;
}

} // namespace

namespace GreetingCardCache {

QString RootFolder() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("Greeting Cards")); }
QString ThumbnailFolder() { return QDir(RootFolder()).filePath(QStringLiteral("Thumbnails")); }
QString PreviewFolder() { return QDir(RootFolder()).filePath(QStringLiteral("Images")); }
QString BackgroundFolder() { return QDir(RootFolder()).filePath(QStringLiteral("Seasonal Background")); }

Settings CurrentSettings()
{
    Settings settings;
    settings.baseUrl = CardListing::BaseURL(Prefs::value(PrefKeys::Website));
    settings.root = RootFolder();
    settings.caBundle = InstallConfig::current().caBundle;
    if (const Pictures::Picture *watermark = Pictures::Watermark())
        settings.watermark = watermark->image();
    return settings;
}

Outcome RunPass(const Settings &settings, const std::atomic_bool &cancel)
{
    Pass pass(settings, cancel);
    return pass.run();
}

} // namespace GreetingCardCache

CardCacheThread::CardCacheThread(QObject *parent) : QThread(parent)
{
    setObjectName(QStringLiteral("GreetingCardListandThumbs"));
}

CardCacheThread::~CardCacheThread()
{
    abort();
    wait();
}

void CardCacheThread::Start(const GreetingCardCache::Settings &settings)
{
    if (m_started)
        return;
    m_started = true;
    m_settings = settings;
    start(QThread::LowPriority);
}

GreetingCardCache::Outcome CardCacheThread::outcome() const
{
    QMutexLocker locker(&m_lock);
    return m_outcome;
}

void CardCacheThread::run()
{
    const GreetingCardCache::Outcome outcome = GreetingCardCache::RunPass(m_settings, m_cancel);
    QMutexLocker locker(&m_lock);
    m_outcome = outcome;
}
