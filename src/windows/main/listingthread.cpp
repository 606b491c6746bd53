#include "windows/main/listingthread.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/threadweight.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "order/sendable.h"
#include "order/uploadnames.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcListing, "lumbrel.main.listing")

namespace {

QMutex testFaultLock;
QString testUnreadableFolder;

bool failsForTesting(const QByteArray &path)
{
    QMutexLocker locker(&testFaultLock);
    return !testUnreadableFolder.isEmpty() && QFile::decodeName(path) == testUnreadableFolder;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Lines are handed to the GUI thread in batches of at most this many, and
// at least this often, so that rows appear while a large folder is walked.
constexpr qsizetype kBatchLines = 512;
constexpr qint64 kBatchMilliseconds = 100;
// The GUI thread appends batches for about this long in one turn of its
// event loop.
constexpr qint64 kApplyMilliseconds = 8;
// The look-ups of a folder's entries are shared among threads by parts of
// at least this many entries.
constexpr qsizetype kLookUpsPerPart = 32;

// A name the walk leaves out whatever the entry is.
bool skippedByName(const QString &name)
{
    return name.startsWith(u'.') || name.contains(QLatin1String("DS_Store"), Qt::CaseInsensitive);
}

// Whether the folder holds a folder that a walk without subfolders leaves
// out (hidden ones and links are left out in any case).
bool holdsFolders(const QString &path)
{
    const QFileInfo chosen(path);
    if (!chosen.isDir())
        return false;
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (!entry.isSymLink() && !skippedByName(entry.fileName()))
            return true;
    }
    return false;
}

} // namespace

// One folder as a reader task found it: its entries in name order, each
// taken by the walk in turn. The task of a subfolder is started as soon as
// its parent has been read, so that the folders of a tree are read by
// several threads at once while the walk takes their entries in order.
struct ListedFolder {
    struct Item {
        enum Kind : unsigned char { Skipped, File, Unreadable, Subfolder };
        Kind kind = Skipped;
        bool renamed = false; // File: the upload name differs from the file name
        std::shared_ptr<OrderSummary> line;
        QString note; // Unreadable: "path: reason"
        std::shared_ptr<ListedFolder> folder;
    };
    QByteArray path;
    // The folder's identity (device, inode), for the rule that a folder
    // reached a second time is not walked again.
    QPair<quint64, quint64> id;
    // Notes of the folder itself, taken in place of its entries: it could
    // not be opened, or its entries could not all be read (then the entries
    // read follow).
    QString openNote;
    QString readNote;
    // The folder is one of its own ancestors (a loop through a mount): its
    // task stops there, and the walk never reaches it (the ancestor has
    // been walked then).
    bool loop = false;
    QList<Item> items;
    // A failure that stopped the reading (out of memory, ...).
    QString failure;
    QFuture<void> read;
};

// The walk: runs on a pool thread and touches nothing but the file system,
// its own lines and the owner's atomic progress; everything it finds goes to
// the owner by queued calls, in order.
struct ListingThread::Walk {
    ListingThread *owner = nullptr; // context of the queued calls only
    std::shared_ptr<std::atomic<bool>> cancel;
    std::atomic<int> *progress = nullptr;
    bool skipSubfolders = true;

    OrderLines batch;
    QElapsedTimer sinceFlush;
    QStringList unreadable;
    QSet<QPair<quint64, quint64>> foldersSeen;
    // The reader tasks; the walk waits for all of them before it ends.
    QThreadPool readers;
    // The walk has ended early (cancelled or failed): the readers stop.
    std::atomic<bool> stopped{false};
    // The walk's own thread (a shared pool's): a reader's task that it runs
    // itself, waiting for it, leaves its weight alone.
    QThread *walkThread = nullptr;

    // Readers make way for the GUI thread; their pool is the walk's own.
    void lowerReaderWeight() const
    {
        if (QThread::currentThread() != walkThread)
            GlobalMethods::LowerCurrentThreadWeight();
    }

    bool cancelled() const { return cancel->load(std::memory_order_relaxed); }
    bool stopping() const { return stopped.load(std::memory_order_relaxed) || cancelled(); }

    void unreadableItem(const QString &note)
    {
        qCWarning(lcListing) << "not listed:" << note;
        unreadable << note;
    }
    static QString note(const QByteArray &path, const QString &reason)
    {
        return QFile::decodeName(path) + QStringLiteral(": ") + reason;
    }

    void flush()
    {
        if (batch.isEmpty())
            return;
        OrderLines lines;
        lines.swap(batch);
        ListingThread *target = owner;
        QMetaObject::invokeMethod(owner, [target, lines = std::move(lines)] { target->takeBatch(lines); },
                                  Qt::QueuedConnection);
        sinceFlush.restart();
    }

    static std::shared_ptr<OrderSummary> makeLine(const QByteArray &path, const QString &fileName, quint64 size,
                                                  bool *renamed)
    {
        auto line = std::make_shared<OrderSummary>();
        line->ImageFileInfo = path;
        line->myFileSize = size;
        line->MyUploadFolderName = GlobalMethods::CleanUploadName(fileName);
        *renamed = line->MyUploadFolderName != fileName;
        // A file that cannot be sent is marked when it is listed; the
        // listing reads every file here, off the GUI thread, so that the
        // hand-over reads only those that changed since.
        GlobalMethods::CheckLineFile(*line);
        return line;
    }

    void addLine(std::shared_ptr<OrderSummary> line, bool renamed)
    {
        if (renamed)
            GlobalMethods::SendNotification(GlobalMethods::kGrowlFilesRenamed(),
                                            ListingThread::kGrowlIllegalCharacters(), false, 1);
        batch.append(std::move(line));
        if (batch.size() >= kBatchLines || sinceFlush.elapsed() >= kBatchMilliseconds)
            flush();
    }

    // The chosen item: a file becomes one line, a folder is walked.
    void run(const QString &chosen)
    {
        sinceFlush.start();
        walkThread = QThread::currentThread();
        readers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        const QByteArray path = QFile::encodeName(QFileInfo(chosen).absoluteFilePath());
        struct stat st;
        if (chosen.isEmpty() || ::stat(path.constData(), &st) != 0) {
            unreadableItem(note(path, errnoText(chosen.isEmpty() ? ENOENT : errno)));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            auto top = std::make_shared<ListedFolder>();
            top->path = path;
            readFolder(*top, /*followLink=*/true, {});
            walkFolder(*top);
        } else if (S_ISREG(st.st_mode)) {
            bool renamed = false;
            auto line = makeLine(path, QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)),
                                 quint64(st.st_size), &renamed);
            addLine(std::move(line), renamed);
            progress->store(100, std::memory_order_relaxed);
        } else {
            unreadableItem(note(path, QStringLiteral("not a file")));
        }
        flush();
    }

    // Stops the readers and waits for them.
    void endReaders()
    {
        stopped.store(true);
        readers.waitForDone();
    }

    struct Entry {
        QByteArray rawName;
        QString name;
        unsigned char type;
    };
    // An entry's file facts, when it needed them: error 0 and st, or errno.
    struct LookedUp {
        bool done = false;
        int error = 0;
        struct stat st;
    };

    // The facts of the entries that need them (those of unknown type, and
    // the files that are to be listed), looked up by several threads at
    // once in a large folder.
    std::vector<LookedUp> lookUp(int dfd, const QList<Entry> &entries)
    {
        std::vector<LookedUp> looked(size_t(entries.size()));
        std::vector<qsizetype> wanted;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry &e = entries[i];
            if (e.type == DT_UNKNOWN || (e.type != DT_DIR && e.type != DT_LNK && !skippedByName(e.name)))
                wanted.push_back(i);
        }
        auto part = [&](size_t from, size_t to) {
            for (size_t k = from; k < to && !stopping(); ++k) {
                LookedUp &l = looked[size_t(wanted[k])];
                l.done = true;
                l.error = ::fstatat(dfd, entries[wanted[k]].rawName.constData(), &l.st, AT_SYMLINK_NOFOLLOW) == 0
                              ? 0 : errno;
            }
        };
        const size_t n = wanted.size();
        const size_t parts = std::min<size_t>(size_t(readers.maxThreadCount()), n / size_t(kLookUpsPerPart));
        if (parts <= 1) {
            part(0, n);
            return looked;
        }
        // A part not started yet when it is waited for runs on the waiting
        // thread itself.
        QList<QFuture<void>> others;
        for (size_t p = 1; p < parts; ++p)
            others << QtConcurrent::run(&readers, [&part, n, p, parts, this] {
                lowerReaderWeight();
                part(n * p / parts, n * (p + 1) / parts);
            });
        part(0, n / parts);
        for (QFuture<void> &other : others)
            other.waitForFinished();
        return looked;
    }

    // Reads a folder (its path set) into its items, in name order, and
    // starts the reading of its subfolders. `ancestors` are the identities
    // of the folders above it. Any thread.
    void readFolder(ListedFolder &folder, bool followLink, QSet<QPair<quint64, quint64>> ancestors)
    {
        if (stopping())
            return;
        const QByteArray &folderPath = folder.path;
        if (failsForTesting(folderPath)) {
            folder.openNote = note(folderPath, errnoText(EACCES));
            return;
        }
        const int fd = ::open(folderPath.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            folder.openNote = note(folderPath, errnoText(errno));
            return;
        }
        struct stat own;
        if (::fstat(fd, &own) == 0) {
            folder.id = {quint64(own.st_dev), quint64(own.st_ino)};
            if (ancestors.contains(folder.id)) {
                folder.loop = true;
                ::close(fd);
                return;
            }
            ancestors.insert(folder.id);
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            folder.openNote = note(folderPath, errnoText(errno));
            ::close(fd);
            return;
        }
        QList<Entry> entries;
        errno = 0;
        while (const dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            QByteArray raw(e->d_name);
            QString name = QFile::decodeName(raw);
            entries.append({std::move(raw), std::move(name), e->d_type});
        }
        if (errno != 0)
            folder.readNote = note(folderPath, errnoText(errno));
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            const int c = a.name.compare(b.name, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.rawName < b.rawName;
        });

        const int dfd = ::dirfd(dir);
        const qsizetype count = entries.size();
        std::vector<LookedUp> looked = lookUp(dfd, entries);
        auto statOf = [&](qsizetype i, struct stat *st) {
            LookedUp &l = looked[size_t(i)];
            if (!l.done) {
                l.done = true;
                l.error = ::fstatat(dfd, entries[i].rawName.constData(), &l.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
            }
            *st = l.st;
            errno = l.error;
            return l.error == 0;
        };
        QByteArray prefix = folderPath;
        if (!prefix.endsWith('/'))
            prefix += '/';
        folder.items.resize(count);
        for (qsizetype i = 0; i < count && !stopping(); ++i) {
            const Entry &entry = entries[i];
            ListedFolder::Item &item = folder.items[i];
            QByteArray path = prefix + entry.rawName;
            struct stat st;
            bool haveStat = false;
            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                if (!statOf(i, &st)) {
                    item.kind = ListedFolder::Item::Unreadable;
                    item.note = note(path, errnoText(errno));
                    continue;
                }
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                                                   : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            const bool isFolder = type == DT_DIR;
            const bool isLink = type == DT_LNK;
            const bool skipped = (skipSubfolders && isFolder) || skippedByName(entry.name);

            if (!skipSubfolders && isFolder) {
                auto sub = std::make_shared<ListedFolder>();
                sub->path = std::move(path);
                item.kind = ListedFolder::Item::Subfolder;
                item.folder = sub;
                // The task keeps the folder: the walk may drop it, ended early.
                sub->read = QtConcurrent::run(&readers, [this, sub, ancestors] {
                    lowerReaderWeight();
                    try {
                        readFolder(*sub, /*followLink=*/false, ancestors);
                    } catch (const std::exception &e) {
                        sub->failure = QString::fromLocal8Bit(e.what());
                    } catch (...) {
                        sub->failure = QStringLiteral("unknown failure");
                    }
                });
            } else if (!skipped && !isLink && type != DT_UNKNOWN) {
                if (!haveStat && !statOf(i, &st)) {
                    item.kind = ListedFolder::Item::Unreadable;
                    item.note = note(path, errnoText(errno));
                } else if (S_ISREG(st.st_mode)) { // devices, pipes and sockets are no images
                    item.kind = ListedFolder::Item::File;
                    item.line = makeLine(path, entry.name, quint64(st.st_size), &item.renamed);
                }
            }
        }
        ::closedir(dir);
    }

    // Takes a folder's entries in order, walking its subfolders in place as
    // their reading ends (GUI-independent; the walk's thread).
    void walkFolder(ListedFolder &folder)
    {
        if (!folder.openNote.isEmpty()) {
            unreadableItem(folder.openNote);
            return;
        }
        if (folder.loop)
            return;
        if (foldersSeen.contains(folder.id))
            return; // reached again through a mount: walked already
        foldersSeen.insert(folder.id);
        if (!folder.readNote.isEmpty())
            unreadableItem(folder.readNote);
        const qsizetype count = folder.items.size();
        for (qsizetype i = 0; i < count && !cancelled(); ++i) {
            ListedFolder::Item &item = folder.items[i];
            switch (item.kind) {
            case ListedFolder::Item::File:
                addLine(std::move(item.line), item.renamed);
                break;
            case ListedFolder::Item::Unreadable:
                unreadableItem(item.note);
                break;
            case ListedFolder::Item::Subfolder: {
                item.folder->read.waitForFinished();
                if (!item.folder->failure.isEmpty())
                    throw std::runtime_error(item.folder->failure.toStdString());
                walkFolder(*item.folder);
                item.folder.reset(); // its lines have gone on
                break;
            }
            case ListedFolder::Item::Skipped:
                break;
            }
            progress->store(percent(i + 1, count), std::memory_order_relaxed);
        }
    }

    static int percent(qsizetype done, qsizetype count)
    {
        return int(std::lround(double(done) / double(count) * 100.0));
    }
};

ListingThread::ListingThread(QObject *parent)
    : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_applying.setSingleShot(true);
    m_applying.setInterval(0);
    connect(&m_applying, &QTimer::timeout, this, &ListingThread::applyWaiting);
}

ListingThread::~ListingThread()
{
    m_cancel->store(true);
    m_future.waitForFinished();
}

void ListingThread::setUnreadableFolderForTesting(const QString &path)
{
    QMutexLocker locker(&testFaultLock);
    testUnreadableFolder = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

bool ListingThread::Run()
{
    if (m_started)
        return false;
    m_started = true;

    m_outcome.firstNewIndex = GlobalMethods::CollectedOrderData.size();
    const bool skip = SkipSubfolders.has_value() ? *SkipSubfolders : Prefs::value(PrefKeys::Subfolders);
    m_skipSubfolders = skip;

    auto walk = std::make_shared<Walk>();
    walk->owner = this;
    walk->cancel = m_cancel;
    walk->progress = &m_progress;
    walk->skipSubfolders = skip;
    const QString chosen = myFolderItem;
    m_future = QtConcurrent::run([walk, chosen] {
        QString failure;
        try {
            walk->run(chosen);
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        if (!failure.isEmpty()) {
            qCWarning(lcListing) << "listing of" << chosen << "stopped:" << failure;
            walk->batch.clear(); // a batch cut short may be incomplete; what was sent stays
        }
        walk->endReaders();
        walk->flush();
        ListingThread *owner = walk->owner;
        const QStringList unreadable = walk->unreadable;
        const bool cancelled = walk->cancelled();
        QMetaObject::invokeMethod(owner, [owner, unreadable, failure, cancelled] {
            owner->takeEnd(unreadable, failure, cancelled);
        }, Qt::QueuedConnection);
    });
    return true;
}

void ListingThread::Cancel()
{
    m_cancel->store(true);
}

void ListingThread::takeBatch(const OrderLines &batch)
{
    if (m_finished)
        return;
    m_waiting.append(batch);
    scheduleApplying();
}

void ListingThread::takeEnd(const QStringList &unreadable, const QString &failure, bool cancelled)
{
    m_end = WalkEnd{unreadable, failure, cancelled};
    scheduleApplying();
}

void ListingThread::scheduleApplying()
{
    // A zero timer, not a posted call: the event loop's timers (the
    // window's own among them) run between two turns of appending, where
    // a call posted again and again would hold them back.
    if (!m_applying.isActive())
        m_applying.start();
}

void ListingThread::applyWaiting()
{
    if (m_finished)
        return;
    // A walk faster than the GUI thread leaves many batches at once: they
    // are appended a few milliseconds' worth per turn of the event loop.
    QElapsedTimer spent;
    spent.start();
    while (!m_waiting.isEmpty() && spent.elapsed() < kApplyMilliseconds)
        appendBatch(m_waiting.takeFirst());
    if (!m_waiting.isEmpty()) {
        scheduleApplying();
        return;
    }
    if (m_end) {
        const WalkEnd end = *m_end;
        m_end.reset();
        endWalk(end.unreadable, end.failure, end.cancelled);
    }
}

void ListingThread::appendBatch(const OrderLines &batch)
{
    const qsizetype first = GlobalMethods::CollectedOrderData.size();
    for (const auto &line : batch) {
        if (GlobalMethods::AppendOrderLine(line))
            m_outcome.renamedListed = true;
        if (!line->FileProblem.isEmpty() && m_unsendable++ == 0)
            m_firstUnsendable = GlobalMethods::CannotBeSent(line->MyUploadFolderName, line->FileProblem);
    }
    m_outcome.appended += batch.size();
    // The order for all images, as it stands now, covers the lines that
    // have just joined: an order entered or cleared while the walk goes on
    // has counted the lines there were at that moment, and the next batch
    // is counted by the order in force when it joins.
    if (AppState *app = AppState::instance(); app && !app->GlobalOrder.isEmpty()) {
        const QString separator = QStringLiteral("---\n");
        QStringList records = app->GlobalOrder.split(separator);
        records.removeLast();
        for (const QString &record : std::as_const(records))
            LabModule::CheckGlobalAcceptability(record + separator, GlobalMethods::CollectedOrderData.lastIndex());
        CalculateOrder::ParseOrderString(app->GlobalOrder, chargedLines(batch));
    }
    emit linesAppended(first, batch.size());
}

void ListingThread::endWalk(const QStringList &unreadable, const QString &failure, bool cancelled)
{
    m_outcome.cancelled = cancelled;
    m_outcome.unreadable = unreadable;
    QString item;
    QString reason = failure;
    if (!unreadable.isEmpty()) {
        const QString &first = unreadable.first();
        const qsizetype colon = first.lastIndexOf(QStringLiteral(": "));
        item = first.left(colon);
        if (reason.isEmpty())
            reason = first.mid(colon + 2);
    } else if (!failure.isEmpty()) {
        item = myFolderItem;
    }
    if (!reason.isEmpty()) {
        const QString shown = QDir::toNativeSeparators(item);
        if (m_outcome.appended == 0 && unreadable.size() == 1 && failure.isEmpty()
            && QFileInfo(item).absoluteFilePath() == QFileInfo(myFolderItem).absoluteFilePath())
            m_outcome.error = kNotListed().arg(shown, reason);
        else if (unreadable.size() > 1)
            m_outcome.error = kPartlyListedMany().arg(shown, reason).arg(unreadable.size());
        else
            m_outcome.error = kPartlyListed().arg(shown, reason);
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), m_outcome.error);
    }
    // Nothing came of a folder whose subfolders were left out: said, with
    // where to change that, so that the empty list is no riddle.
    if (m_outcome.appended == 0 && !cancelled && reason.isEmpty() && m_skipSubfolders && holdsFolders(myFolderItem))
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        kOnlySubfolders().arg(QDir::toNativeSeparators(myFolderItem)));
    // Listed, but kept from the order until removed: the customer is told
    // which file and why.
    if (m_unsendable > 0)
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(),
                                        m_unsendable == 1 ? m_firstUnsendable
                                                          : kMoreUnsendable().arg(m_firstUnsendable).arg(m_unsendable - 1));

    m_finished = true;
    emit finished(m_outcome);
}
