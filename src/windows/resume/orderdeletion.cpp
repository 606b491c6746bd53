#include "windows/resume/orderdeletion.h"

#include "app/core/appstate.h"
#include "upload/mycurlsmbs.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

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
        commands << QStringLiteral("CDUP") << QStringLiteral("RMD ") + folderName;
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
    commands << QStringLiteral("rmdir ") + quoted(folder);
    return commands;
}

OrderRemoval RemoveFromServer(const TransferSettings &server, const QString &folderName,
                              const std::function<bool()> &stop)
{
    OrderRemoval removal;
    myCURLSMBS session(server);
    const QString uploadFolder = session.UploadFolderURL();
    const QString orderFolder = myCURLSMBS::ChildURL(uploadFolder, folderName, true);
    if (orderFolder.isEmpty()) {
        removal.reason = Texts::kBadOrderName().arg(folderName);
        return removal;
    }
    const QDeadlineTimer deadline(g_totalTimeout.load());
    const auto stopped = [&] { return stop && stop(); };
    session.setAbortCheck([&] { return stopped() || deadline.hasExpired(); });
    // Every failure names the order, the server and why.
    const auto failed = [&](const QString &text) {
        removal.outcome = stopped() ? OrderRemoval::Cancelled : OrderRemoval::Failed;
        const QString why = deadline.hasExpired() ? Texts::kTookTooLong() : session.ErrorText();
        removal.reason = text.arg(folderName, server.host, why);
        return removal;
    };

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
            return failed(Texts::kNotRemoved());
        rc = session.Perform();
    }
    if (rc != 0)
        return failed(Texts::kNotRemoved());

    // 2. Never made there: nothing to remove.
    if (!ListingNames(session.OutputData()).contains(folderName)) {
        removal.outcome = OrderRemoval::NotOnServer;
        return removal;
    }

    // 3. Its files, then the commands after a second listing on the same
    // connection (libcurl sends them only after a listing that succeeded).
    session.setOptionURL(orderFolder);
    if (session.Perform() != 0)
        return failed(Texts::kNotRemoved());
    const QStringList names = ListingNames(session.OutputData());
    session.SetOptionPostQuote(RemovalCommands(session.isSFTP(), orderFolder, folderName, names));
    rc = session.Perform();
    session.SetOptionPostQuote({});
    if (rc != 0)
        return failed(Texts::kNotRemoved());
    removal.outcome = OrderRemoval::Removed;
    return removal;
}

} // namespace OrderDeletion

DeletionFTP::~DeletionFTP() { cancel(); }

void DeletionFTP::Start(const TransferSettings &server, const QString &folderName)
{
    if (isRunning())
        return;
    m_stop = std::make_shared<std::atomic_bool>(false);
    const auto stop = m_stop;
    m_future = QtConcurrent::run([server, folderName, stop] {
        try {
            return OrderDeletion::RemoveFromServer(server, folderName, [stop] { return stop->load(); });
        } catch (...) {
            OrderRemoval removal;
            removal.reason = OrderDeletion::Texts::kNotRemoved().arg(folderName, server.host, AppState::kUnknownError());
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

void DeletionFTP::cancel()
{
    if (!m_future.isValid())
        return;
    if (m_stop)
        m_stop->store(true);
    m_future.waitForFinished();
}

int DeletionFTP::totalTimeout() { return g_totalTimeout.load(); }
void DeletionFTP::setTotalTimeoutForTesting(int milliseconds) { g_totalTimeout.store(milliseconds); }
