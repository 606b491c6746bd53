// The local cache of the lab's greeting-card catalogue, and the worker that
// brings it up to date once per run (the chooser's GreetingCardListandThumbs).
//
// Layout, in the program's folder:
//   "Greeting Cards"/"Thumbnails"/<card>            the lab's thumbnail, as sent
//   "Greeting Cards"/"Images"/<card>                the card's picture with the
//                                                   watermark drawn over its
//                                                   top-left corner, encoded
//                                                   anew (JPEG for a ".jpg"
//                                                   name, else PNG)
//   "Greeting Cards"/"Seasonal Background"/<name>   the lab's background, as sent
// The card names are the listing's names as written (see cardlisting.h).
//
// One pass, bounded: at most Settings::deadlineMs in all (every transfer
// ends by then), a listing of at most Settings::maxListingBytes, and at
// most Settings::maxNames names taken from it:
//   1. the listing (<base>images/); a failed request or a listing without
//      a single card ends the pass with one "Error" notification that says
//      what happened, no design is offered, and nothing in the cache is
//      removed;
//   2. every listed background that is not cached is fetched;
//   3. every card: its thumbnail when not cached, then its picture when
//      not cached (decoded, watermarked, encoded, stored);
//   4. only when every listed file is cached now (nothing failed, no name
//      passed over for the cap, the time not up): stale files are removed
//      (thumbnails and pictures of cards no longer listed, backgrounds no
//      longer listed). Otherwise nothing is removed, and the pass ends with
//      one "Error" notification that counts what is missing.
// The designs offered (appended to LabModule::GreetingCardList): after a
// complete pass the listed cards in listing order; after an incomplete one
// the cards the listing names (beyond the cap too) whose picture is cached;
// after a listing that could not be read, none: a design the lab withdrew
// is never offered for its files kept from earlier.
// A file is cached only from a complete 2xx answer, and written whole under
// a temporary name that replaces the file only when complete
// (SaveFile::WriteWhole), so no partial or error body is ever kept. A name
// that is not a plain file name is passed over; a picture that does not
// decode or a file that cannot be written skips that card (one transcript
// line each) and the pass goes on.
//
// The worker touches neither the preferences, nor a widget, nor a QPixmap:
// everything it needs is in its Settings, taken on the GUI thread.
#pragma once

#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace GreetingCardCache {

// "<program folder>/Greeting Cards" and its three folders.
QString RootFolder();
QString ThumbnailFolder();
QString PreviewFolder();
QString BackgroundFolder();

// The bounds of one pass.
inline constexpr qint64 kPassDeadlineMs = 60000;
inline constexpr qint64 kMaxListingBytes = qint64(2) << 20;
inline constexpr int kMaxNames = 1000;

struct Settings {
    QString baseUrl;  // CardListing::BaseURL of the "Website" preference
    QString root;     // the cache's root folder
    QString caBundle; // the installation's CA bundle, empty for the system's
    QImage watermark; // drawn over every picture; null: none
    qint64 deadlineMs = kPassDeadlineMs;
    qint64 maxListingBytes = kMaxListingBytes;
    int maxNames = kMaxNames;
};
// The settings of the running program (preferences, installation,
// pictures). GUI thread.
Settings CurrentSettings();

struct Outcome {
    bool listingRead = false; // a listing with at least one card arrived
    bool cancelled = false;
    QStringList cards;        // the card names listed, in order
    bool complete = false;    // every listed file is cached; stale files were removed
    int missing = 0;          // listed files that could not be cached
    QStringList offered;      // the designs appended to LabModule::GreetingCardList
};

// One pass; any thread. cancel ends it at the next step or transfer.
Outcome RunPass(const Settings &settings, const std::atomic_bool &cancel);

} // namespace GreetingCardCache

// The cache worker: one pass in its own thread, started once. Readers take
// "not running" after the start as "the cache is complete" (the chooser's
// surface choice, the greeting-card window). Destroying it cancels a
// running pass and waits for the thread.
class CardCacheThread : public QThread {
    Q_OBJECT
public:
    explicit CardCacheThread(QObject *parent = nullptr);
    ~CardCacheThread() override;

    // Starts the pass with these settings; a second call does nothing.
    void Start(const GreetingCardCache::Settings &settings);
    bool wasStarted() const { return m_started; }
    // Ends a running pass at its next step or transfer.
    void abort() { m_cancel = true; }
    // What the pass did; valid once the thread has finished.
    GreetingCardCache::Outcome outcome() const;

protected:
    void run() override;

private:
    GreetingCardCache::Settings m_settings;
    std::atomic_bool m_cancel{false};
    bool m_started = false;
    mutable QMutex m_lock;
    GreetingCardCache::Outcome m_outcome;
};
