/*
 * Brings the lab's greeting-card designs into a folder on disk and offers for ordering those whose
 * pictures are there. CardCacheThread runs one pass on a thread of its own; the pass reads the
 * lab's listing, fetches the listed files that are not cached yet, stamps the previews with the
 * watermark and then decides between two endings. A complete pass also deletes files no longer
 * listed; an incomplete one deletes nothing, tells the user why and offers what is cached. A
 * cancel flag and one deadline are shared by all the steps.
 */
#include "windows/orderentry/cardcache.h"

#include "app/core/globalmethods.h"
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
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>

namespace {

struct Texts {
    K_TEXT(PopUpContainer, kListingFailed, "Error %1 when trying to connect to web site.")
    K_TEXT(PopUpContainer, kListingEmpty,
           "The lab's list of greeting-card designs could not be read, so no designs can be ordered until the program is started again.")
    // %1 the cap in MB
    K_TEXT(PopUpContainer, kListingTooLarge,
           "The lab's list of greeting-card designs is larger than %1 MB and was not read, so no designs can be ordered until the program is started again.")
    K_TEXT(PopUpContainer, kListingTimedOut,
           "The lab's web site did not send its list of greeting-card designs in time, so no designs can be ordered until the program is started again.")
    // %1 how many files, %2 what happened to the last of them
    K_TEXT(PopUpContainer, kFilesFailed,
           "%1 of the lab's greeting-card files could not be kept (the last: %2). The designs the lab lists whose pictures are kept can be ordered.")
    // %1 seconds, %2 how many files
    K_TEXT(PopUpContainer, kPassTimedOut,
           "The lab's greeting-card designs could not all be fetched within %1 seconds; %2 files are missing. The designs the lab lists whose pictures are kept can be ordered.")
    // %1 how many names the lab lists, %2 how many are taken
    K_TEXT(PopUpContainer, kTooManyNames,
           "The lab lists %1 greeting-card files; only the first %2 are fetched. The designs the lab lists whose pictures are kept can be ordered.")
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

// Goes by the name alone: a file already kept is not fetched again, even if the lab has put
// another picture under that name. A folder of that name does not count.
bool cached(const QString &folder, const QString &name) { return QFileInfo(QDir(folder).filePath(name)).isFile(); }

// The file's path when name stays inside folder, else empty.
QString inside(const QString &folder, const QString &name)
{
    // cleanPath() resolves the dots before the comparison. With the folder /c/Images, the name
    // ../a.jpg becomes /c/a.jpg, whose parent /c differs, so the result is empty. A name with a
    // subfolder, such as b/a.jpg, is refused in the same way.
    const QString path = QDir::cleanPath(QDir(folder).filePath(name));
    return QFileInfo(path).absolutePath() == QFileInfo(folder).absoluteFilePath() ? path : QString();
}

// The state of a single pass: the session, the deadline, the failures and the outcome being built.
// Settings and cancel flag are held by reference, so both must outlive the object; RunPass() keeps
// it on its stack for that reason and uses it once.
class Pass {
public:
    Pass(const GreetingCardCache::Settings &settings, const std::atomic_bool &cancel)
        : m_settings(settings), m_cancel(cancel), m_session(settings.caBundle, &cancel),
          m_deadline(settings.deadlineMs)
    {
        // The deadline starts to count when the object is made and covers the listing and all
        // files together, not each transfer separately.
        m_session.Deadline = m_deadline;
    }

    GreetingCardCache::Outcome run();

private:
    bool cancelled() const { return m_cancel.load(); }
    // Fetches base + sub + name into memory; counts a failure.
    bool fetch(const QString &sub, const QString &name);
    bool store(const QString &folder, const QString &name, const QByteArray &bytes);
    void failed(const QString &what);
    void cacheBackground(const QString &name);
    void cacheCard(const QString &name);
    QByteArray watermarked(const QString &name, const QByteArray &bytes);
    void removeStale(const QStringList &cards, const QStringList &backgrounds);
    int missingFiles(const QStringList &cards, const QStringList &backgrounds) const;
    void offer(const QStringList &cards);
    void listingFailed(const GreetingCardCURL::Result &result);

    const GreetingCardCache::Settings &m_settings;
    const std::atomic_bool &m_cancel;
    GreetingCardCURL m_session;
    QDeadlineTimer m_deadline;
    QString m_thumbs, m_previews, m_backgrounds;
    int m_failures = 0;
    QString m_lastFailure;
    GreetingCardCache::Outcome m_outcome;
};

// Only the last reason is kept for the user's message; the transcript gets each one. A single
// failure is enough to keep run() from deleting stale files.
void Pass::failed(const QString &what)
{
    ++m_failures;
    m_lastFailure = what;
    note(what);
}

bool Pass::fetch(const QString &sub, const QString &name)
{
    m_session.OptionURL = m_settings.baseUrl + sub + name;
    const GreetingCardCURL::Result result = m_session.Perform();
    if (result.ok())
        return true;
    // A transfer ended by a cancel is no failure: it must not be counted or reported.
    if (result.cancelled || cancelled())
        return false;
    failed(name + QStringLiteral(": ") + result.error);
    return false;
}

bool Pass::store(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = inside(folder, name);
    // A name that leads outside the folder takes the same path as a failed write, so it is counted
    // and noted without anything being written.
    const SaveFile::Outcome written = path.isEmpty() ? SaveFile::Outcome{false, false, QStringLiteral("not inside the cache")}
                                                     : SaveFile::WriteWhole(path, bytes);
    if (!written.ok)
        failed(name + QStringLiteral(" could not be stored: ") + written.reason);
    return written.ok;
}

void Pass::cacheBackground(const QString &name)
{
    if (cached(m_backgrounds, name))
        return;
    if (fetch(QStringLiteral("images/"), name))
        store(m_backgrounds, name, m_session.OutputData());
}

// Draws the watermark over the card and encodes the result in the format its name calls for. Empty
// bytes mean that the card could not be read or encoded. The watermark is drawn from the top left
// corner at its own size, so what reaches beyond the card is cut off.
QByteArray Pass::watermarked(const QString &name, const QByteArray &bytes)
{
    const bool jpeg = CardListing::IsJpeg(name);
    const QImage card = QImage::fromData(bytes, jpeg ? "JPEG" : "PNG");
    if (card.isNull())
        return {};
    QImage picture(card.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is saved.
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
    // Thumbnail and preview are cached independently: a thumbnail that fails does not keep the
    // preview from being fetched, and a later pass asks only for the one that is absent.
    if (!cached(m_thumbs, name) && fetch(QStringLiteral("thumbs/"), name))
        store(m_thumbs, name, m_session.OutputData());
    if (cancelled() || cached(m_previews, name))
        return;
    if (!fetch(QStringLiteral("images/"), name))
        return;
    const QByteArray preview = watermarked(name, m_session.OutputData());
    // Nothing is stored for a picture that cannot be read, so the card stays uncached: it is
    // counted as missing and is not offered.
    if (preview.isEmpty()) {
        failed(name + QStringLiteral(" is not a picture that can be read; the card is passed over."));
        return;
    }
    store(m_previews, name, preview);
}

void Pass::removeStale(const QStringList &cards, const QStringList &backgrounds)
{
    // Names are compared without regard to case: a listed Rose.JPG keeps a cached rose.jpg. Cards
    // and backgrounds have separate sets, so a name listed only as a background does not keep a
    // file in the card folders.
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

// The listed files that are not in the cache now.
int Pass::missingFiles(const QStringList &cards, const QStringList &backgrounds) const
{
    // Counts files, not designs: a card lacking both thumbnail and preview adds 2, a background
    // adds 1.
    int missing = 0;
    for (const QString &card : cards)
        missing += int(!cached(m_thumbs, card)) + int(!cached(m_previews, card));
    for (const QString &background : backgrounds)
        missing += int(!cached(m_backgrounds, background));
    return missing;
}

// Offers the cards the listing names whose picture is cached, in listing
// order: a design cached earlier that the lab no longer lists is not
// offered, though its files stay until a complete pass removes them.
void Pass::offer(const QStringList &named)
{
    QSet<QString> taken;
    QStringList offered;
    for (const QString &card : named) {
        // The preview decides; a card without a thumbnail is still offered. Of names that differ
        // only in case, such as Rose.jpg and rose.jpg, the first one cached is taken.
        if (cached(m_previews, card) && !taken.contains(card.toCaseFolded())) {
            taken.insert(card.toCaseFolded());
            offered << card;
        }
    }
    for (const QString &design : std::as_const(offered))
        LabModule::appendGreetingCard(design);
    m_outcome.offered = offered;
}

void Pass::listingFailed(const GreetingCardCURL::Result &result)
{
    note(m_session.OptionURL + QStringLiteral(": ") + result.error);
    // The size is tested first, then the time; any other error is shown by its number. The cap is
    // turned into MB for the text: 4194304 / 1048576 gives 4.
    if (result.tooLarge)
        tell(Texts::kListingTooLarge().arg(m_settings.maxListingBytes / (1 << 20)));
    else if (result.timedOut())
        tell(Texts::kListingTimedOut());
    else
        tell(Texts::kListingFailed().arg(result.number()));
}

// Goes from folders to listing, to files, to the decision on what to offer. Each early return
// hands back m_outcome as far as it has been filled, so listingRead stays false unless a listing
// with at least one card was taken.
GreetingCardCache::Outcome Pass::run()
{
    // Owner only, like every folder of the program, whatever the umask.
    if (!GlobalMethods::CreatePrefsFolders(m_settings.root)) {
        note(m_settings.root + QStringLiteral(" could not be made"));
        tell(Texts::kCacheFolderFailed().arg(QDir::toNativeSeparators(m_settings.root)));
        return m_outcome;
    }
    // ThumbnailFolder(), PreviewFolder() and BackgroundFolder() below spell out the same three
    // names; change them together, or their callers look in other folders than the pass fills.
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

    m_session.OptionURL = m_settings.baseUrl + QStringLiteral("images/");
    // The listing has a size cap of its own, and the usual one is put back before any picture is
    // fetched.
    m_session.MaxBody = m_settings.maxListingBytes;
    const GreetingCardCURL::Result listing = m_session.Perform();
    m_session.MaxBody = GreetingCardCURL::kMaxBody;
    if (!listing.ok()) {
        // Stopped on request, the pass ends without a message; other listing errors reach the
        // user.
        m_outcome.cancelled = listing.cancelled || cancelled();
        if (!m_outcome.cancelled)
            listingFailed(listing);
        return m_outcome;
    }
    QStringList cards, backgrounds;
    // Every card the listing names, also those beyond the cap.
    QStringList named;
    qsizetype names = 0;
    for (const QString &name : CardListing::ListingNames(QString::fromUtf8(m_session.OutputData()))) {
        const CardListing::Kind kind = CardListing::Classify(name);
        if (kind == CardListing::Kind::Ignored)
            continue;
        if (!CardListing::IsPlainFileName(name)) {
            note(QStringLiteral("the listed name \"%1\" is not a plain file name; it is passed over.").arg(name));
            continue;
        }
        if (kind == CardListing::Kind::Card)
            named << name;
        // Goes on past the cap instead of leaving the loop, so names ends as the full count for
        // the message. With a cap of 3 and 5 usable names, the first 3 are fetched, names is 5,
        // and cards among the last 2 are still in named. Ignored and refused names do not use up
        // the cap.
        if (++names > m_settings.maxNames)
            continue;
        (kind == CardListing::Kind::Card ? cards : backgrounds) << name;
    }
    if (cards.isEmpty()) {
        // An error page or a listing in another layout: the cache stays.
        note(m_settings.baseUrl + QStringLiteral("images/ lists no card"));
        tell(Texts::kListingEmpty());
        return m_outcome;
    }
    const bool capped = names > m_settings.maxNames;
    if (capped)
        note(QStringLiteral("the listing names %1 files; only the first %2 are taken.").arg(names).arg(m_settings.maxNames));
    m_outcome.listingRead = true;
    m_outcome.cards = cards;

    // Cancel and deadline are looked at before each file, so either one ends the loops early; what
    // was stored up to then stays for the next pass.
    for (const QString &background : backgrounds) {
        if (cancelled() || m_deadline.hasExpired())
            break;
        cacheBackground(background);
    }
    for (const QString &card : cards) {
        if (cancelled() || m_deadline.hasExpired())
            break;
        cacheCard(card);
    }
    // Leaves before anything is removed or offered.
    if (cancelled()) {
        m_outcome.cancelled = true;
        return m_outcome;
    }
    m_outcome.missing = missingFiles(cards, backgrounds);
    // Stale files may go only when the listing was taken whole and each file is there. Under a
    // cap, cards would lack the names beyond it, and removeStale() would delete their cached
    // pictures.
    if (m_outcome.missing == 0 && m_failures == 0 && !capped) {
        removeStale(cards, backgrounds);
        // Asked again because a cancel may have cut the removal short. The cards are offered all
        // the same, since their files are all present.
        m_outcome.cancelled = cancelled();
        m_outcome.complete = !m_outcome.cancelled;
        for (const QString &card : cards)
            LabModule::appendGreetingCard(card);
        m_outcome.offered = cards;
        return m_outcome;
    }

    // Something is missing: nothing cached earlier is given up for it.
    if (m_deadline.hasExpired())
        tell(Texts::kPassTimedOut().arg(m_settings.deadlineMs / 1000).arg(m_outcome.missing));
    else if (m_failures > 0)
        tell(Texts::kFilesFailed().arg(m_failures).arg(m_lastFailure));
    else if (capped)
        tell(Texts::kTooManyNames().arg(names).arg(m_settings.maxNames));
    // Takes named rather than cards, so a design beyond the cap whose picture was cached earlier
    // can still be ordered.
    offer(named);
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
    // Without a watermark picture the image stays null, and watermarked() then draws the card
    // alone.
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

// run() works with m_settings, m_cancel and m_lock, so the thread has to end before these members
// are destroyed. Asking it to stop first keeps the wait from lasting a whole pass.
CardCacheThread::~CardCacheThread()
{
    abort();
    wait();
}

void CardCacheThread::Start(const GreetingCardCache::Settings &settings)
{
    // One pass per object: a second call is ignored, even after the first pass has ended. The
    // settings are stored before start(), so the new thread finds them complete.
    if (m_started)
        return;
    m_started = true;
    m_settings = settings;
    start(QThread::LowPriority);
}

GreetingCardCache::Outcome CardCacheThread::outcome() const
{
    // Until run() has stored its result, this gives the outcome's initial value.
    QMutexLocker locker(&m_lock);
    return m_outcome;
}

void CardCacheThread::run()
{
    // The pass runs without the lock, which is taken only to store the result; otherwise outcome()
    // would block its caller for the whole download.
    const GreetingCardCache::Outcome outcome = GreetingCardCache::RunPass(m_settings, m_cancel);
    QMutexLocker locker(&m_lock);
    m_outcome = outcome;
}
