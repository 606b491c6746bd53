#include "windows/resume/orderdeletion.h"

#include "app/core/appstate.h"
#include "order/savedorder.h"
#include "order/uploadhandoff.h"
#include "upload/mycurlsmbs.h"
#include "upload/servercopies.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// A removal lists two folders and sends a command per file; each connection
// has the session's own time-outs, the whole removal this one.
std::atomic<int> g_totalTimeout{120000};

// A path in libcurl's SFTP quoting: in double quotes, with backslashes and
// double quotes escaped.
QString quoted(QString path)
{
    path.replace(u'\\', QStringLiteral("\\\\"));
    path.replace(u'"', QStringLiteral("\\\""));
    return u'"' + path + u'"';
}

} // namespace

namespace OrderDeletion {

QStringList ListingNames(const QByteArray &listing)
{
    QStringList names;
    for (QString line : QString::fromUtf8(listing).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line == u"." || line == u"..")
            continue;
        names << line;
    }
    return names;
}

QStringList RemovalCommands(bool sftp, const QString &folderURL, const QString &folderName, const QStringList &names)
{
    QStringList commands;
    if (!sftp) {
        for (const QString &name : names) {
            if (myCURLSMBS::IsPlainName(name))
                commands << QStringLiteral("DELE ") + name;
        }
        // QUIT ends the session politely once the folder is gone. ("*":
        // libcurl goes on when the server refuses to remove the folder;
        // whether it stays is asked afterwards.)
        commands << QStringLiteral("CDUP") << QStringLiteral("*RMD ") + folderName << QStringLiteral("QUIT");
        return commands;
    }
    // The folder's path on the server, as the session's URL names it.
    QString folder = QUrl(folderURL).path(QUrl::FullyDecoded);
    if (folder.startsWith(QLatin1String("/~/")))
        folder = folder.mid(3); // from the login's home, as the server takes a relative path
    if (!folder.endsWith(u'/'))
        folder += u'/';
    for (const QString &name : names) {
        if (myCURLSMBS::IsPlainName(name))
            commands << QStringLiteral("rm ") + quoted(folder + name);
    }
    folder.chop(1);
    commands << QStringLiteral("*rmdir ") + quoted(folder);
    return commands;
}

std::optional<QStringList> ReadListing(const QByteArray &listing)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(listing);
    if (utf8.hasError())
        return std::nullopt;
    // A line of a long listing ("-rw-r--r--  1 owner group 1234 Jun  1 12:00
    // name") is no name either.
    static const QRegularExpression longFormat(QStringLiteral("^[-dlbcps][-rwxsStT]{9}[.+@]?\\s+\\d+\\s"));
    const QStringList names = ListingNames(text.toUtf8());
    for (const QString &name : names) {
        if (!myCURLSMBS::IsPlainName(name) || longFormat.match(name).hasMatch())
            return std::nullopt;
    }
    return names;
}

std::optional<QStringList> OrderFileNames(const QString &orderFolder, QString *error)
{
    const QDir dir(orderFolder);
    const QString dataName = QString::fromLatin1(GlobalMethods::kOrderDataFileName);
    QString reason;
    std::optional<SavedOrder> order;
    if (const std::optional<QByteArray> bytes = GlobalMethods::ReadOrderFile(dir.filePath(dataName), &reason))
        order = GlobalMethods::ParseSavedOrder(*bytes, &reason);
    if (!order) {
        if (error)
            *error = Texts::kOrderDataUnreadable().arg(dir.dirName(), dataName, reason);
        return std::nullopt;
    }
    QStringList names;
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (file.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            names << file;
    }
    for (const auto &line : order->lines) {
        if (line && !line->MyUploadFolderName.isEmpty() && !names.contains(line->MyUploadFolderName))
            names << line->MyUploadFolderName;
    }
    return names;
}

OrderRemoval RemoveFromServer(const TransferSettings &server, const QString &folderName,
                              const QStringList &ownNames, const std::function<bool()> &stop,
                              const std::shared_ptr<LineCutter> &cutter)
{
    OrderRemoval removal;
    myCURLSMBS session(server);
    session.setLineCutter(cutter);
    session.setOutputLimit(kListingLimit);
    // Asking for a folder must never make it.
    session.setOptionCreateMissingDirs(false);
    const QString uploadFolder = session.UploadFolderURL();
    const QString orderFolder = myCURLSMBS::ChildURL(uploadFolder, folderName, true);
    if (orderFolder.isEmpty()) {
        removal.reason = Texts::kBadOrderName().arg(folderName);
        return removal;
    }
    const QDeadlineTimer deadline(g_totalTimeout.load());
    const auto stopped = [&] { return stop && stop(); };
    session.setAbortCheck([&] { return stopped() || deadline.hasExpired(); });
    // Every failure names the order, the server and why; what concerns the
    // server as a whole (its host key, its certificate, the login) is told
    // as its own sentence.
    const auto failedBecause = [&](const QString &why) {
        removal.outcome = stopped() ? OrderRemoval::Cancelled : OrderRemoval::Failed;
        removal.reason = Texts::kNotRemoved().arg(folderName, server.shownHost(), why);
        return removal;
    };
    const auto failedOn = [&](const myCURLSMBS &on) {
        if (deadline.hasExpired())
            return failedBecause(Texts::kTookTooLong());
        const TransferFailure &why = on.Failure();
        if (!why.hasOwnSentence())
            return failedBecause(why.reason());
        removal.outcome = stopped() ? OrderRemoval::Cancelled : OrderRemoval::Failed;
        removal.reason = Texts::kNotRemovedForTheServer().arg(folderName, why.text());
        return removal;
    };
    const auto failed = [&] { return failedOn(session); };

    // 1. The upload folder's names, under the customer's login when it works.
    session.setOptionDirListOnly(true);
    session.setOptionURL(uploadFolder);
    int rc = -1;
    if (!server.customUser.isEmpty()) {
        session.setOptionUsername(server.customUser);
        session.setOptionPassword(server.customPassword);
        rc = session.Perform();
        if (rc != 0 && !stopped() && !deadline.hasExpired()) {
            session.setOptionUsername(server.user);
            session.setOptionPassword(server.password);
        }
    }
    if (rc != 0) {
        if (stopped() || deadline.hasExpired())
            return failed();
        rc = session.Perform();
    }
    if (rc != 0)
        return failed();

    // 2. Not among them: the folder itself is asked for. Only a server that
    // gave a plain list of names without it, and then finds no such folder,
    // never had the order.
    const std::optional<QStringList> folders = ReadListing(session.OutputData());
    session.setOptionURL(orderFolder);
    if (!folders || !folders->contains(folderName)) {
        rc = session.Perform();
        if (rc == CURLE_REMOTE_ACCESS_DENIED || rc == CURLE_REMOTE_FILE_NOT_FOUND) {
            if (!folders) {
                const QString upload = QUrl(uploadFolder).path(QUrl::FullyDecoded);
                return failedBecause(Texts::kListingUnreadable().arg(upload.isEmpty() ? QStringLiteral("/") : upload));
            }
            removal.outcome = OrderRemoval::NotOnServer;
            return removal;
        }
    } else {
        rc = session.Perform();
    }
    if (rc != 0)
        return failed();

    // 3. Its files: the order's own, and nothing else.
    const std::optional<QStringList> names = ReadListing(session.OutputData());
    if (!names)
        return failedBecause(Texts::kListingUnreadable().arg(folderName));
    for (const QString &name : *names) {
        if (!ownNames.contains(name))
            return failedBecause(Texts::kNotTheOrders().arg(name));
    }

    // 4. The commands after a second listing on the same connection
    // (libcurl sends them only after a listing that succeeded).
    session.SetOptionPostQuote(RemovalCommands(session.isSFTP(), orderFolder, folderName, *names));
    rc = session.Perform();
    session.SetOptionPostQuote({});
    if (rc != 0)
        return failed();

    // 5. Whether the folder is gone: one that the server refused to remove
    // stays, empty, and the order is cancelled all the same (again and
    // again would find it so). On a connection of its own: the commands
    // ended theirs.
    myCURLSMBS check(server);
    check.setLineCutter(cutter);
    check.setOutputLimit(kListingLimit);
    check.setOptionCreateMissingDirs(false);
    check.setOptionUsername(session.OptionUsername());
    check.setOptionPassword(session.OptionPassword());
    check.setAbortCheck([&] { return stopped() || deadline.hasExpired(); });
    check.setOptionDirListOnly(true);
    check.setOptionURL(orderFolder);
    rc = check.Perform();
    if (rc == CURLE_REMOTE_ACCESS_DENIED || rc == CURLE_REMOTE_FILE_NOT_FOUND) {
        removal.outcome = OrderRemoval::Removed;
        return removal;
    }
    if (rc != 0)
        return failedOn(check);
    const std::optional<QStringList> left = ReadListing(check.OutputData());
    if (!left)
        return failedBecause(Texts::kListingUnreadable().arg(folderName));
    if (!left->isEmpty())
        return failedBecause(Texts::kNotTheOrders().arg(left->first()));
    removal.outcome = OrderRemoval::FolderStays;
    removal.reason = Texts::kFolderStays().arg(folderName, server.shownHost());
    return removal;
}

} // namespace OrderDeletion

DeletionFTP::~DeletionFTP() { cancel(); }

void DeletionFTP::Start(const TransferSettings &server, const QString &orderFolder)
{
    if (isRunning())
        return;
    m_stop = std::make_shared<Stop>();
    m_stop->line = std::make_shared<LineCutter>();
    const std::shared_ptr<const Stop> stop = m_stop;
    m_future = QtConcurrent::run([server, orderFolder, stop] {
        // The order's folder on the server, as its record names it; an
        // order whose record says it made none has nothing there.
        const ServerCopies::Record record = ServerCopies::Read(orderFolder);
        if (record.folder && record.folder->isEmpty())
            return OrderRemoval{OrderRemoval::NotOnServer, QString()};
        const QString folderName = ServerCopies::FolderName(orderFolder);
        try {
            QString error;
            const std::optional<QStringList> own = OrderDeletion::OrderFileNames(orderFolder, &error);
            if (!own)
                return OrderRemoval{OrderRemoval::Failed, error};
            return OrderDeletion::RemoveFromServer(server, folderName, *own, [stop] { return stop->asked.load(); },
                                                   stop->line);
        } catch (...) {
            OrderRemoval removal;
            removal.reason = OrderDeletion::Texts::kNotRemoved().arg(folderName, server.shownHost(), AppState::kUnknownError());
            return removal;
        }
    });
}

bool DeletionFTP::isRunning() const { return m_future.isValid() && !m_future.isFinished(); }

OrderRemoval DeletionFTP::result() const
{
    if (!m_future.isValid() || !m_future.isFinished())
        return OrderRemoval{OrderRemoval::Cancelled, QString()};
    return m_future.result();
}

void DeletionFTP::cancel(std::function<void()> ended)
{
    // Asked first: a transfer the cut ends is then known as stopped.
    if (m_stop) {
        m_stop->asked.store(true);
        m_stop->line->cut();
    }
    m_stop.reset();
    QFuture<OrderRemoval> worker = std::exchange(m_future, QFuture<OrderRemoval>());
    if (!ended)
        return;
    if (!worker.isValid() || worker.isFinished())
        return ended();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        worker.waitForFinished();
        return ended();
    }
    // Run once, by the worker's end or by a quit, whichever comes first.
    const auto once = std::make_shared<std::function<void()>>(std::move(ended));
    const auto end = [once] {
        if (const std::function<void()> run = std::exchange(*once, {}))
            run();
    };
    auto *watcher = new QFutureWatcher<OrderRemoval>(app);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, end] {
        watcher->deleteLater();
        end();
    });
    // The loop that would hand the worker's end over stops at a quit: the
    // quit waits for the worker, whose line is cut, and gives up what waited
    // for it (the order's hold, and with it the folder's lock) before the
    // program ends.
    QObject::connect(app, &QCoreApplication::aboutToQuit, watcher, [watcher, end] {
        watcher->waitForFinished();
        end();
    });
    watcher->setFuture(worker);
}

int DeletionFTP::totalTimeout() { return g_totalTimeout.load(); }
void DeletionFTP::setTotalTimeoutForTesting(int milliseconds) { g_totalTimeout.store(milliseconds); }
