/*
 * Fetches the lab's configuration, checks it and puts it to use. Run() starts one request; its
 * answer goes through Event_Run() to ReadConfiguration(), and then either pageReceived() stores
 * the settings or failed() words a notice. finished() follows in both cases, so its receivers see
 * the new state. The version functions at the end decide whether the product version named by the
 * lab is later than the running one.
 */
#include "labdata/configfetch.h"

#include "app/core/installconfig.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "labdata/labcontact.h"
#include "labdata/webrequest.h"
#include "order/labmodule.h"
#include "settings/plist.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConfig, "lumbrel.labdata.config")

namespace {

enum Kind : qint64 { Digit = 1, Other = 2, Dot = 3 };

// Orders runs of different kinds at the same position: text, then dot, then digits. So 1.0.1 is
// later than 1.0b1, as the dot outranks the "b".
int rank(qint64 kind)
{
    return kind == Other ? 0 : kind == Dot ? 1 : 2;
}

// Compares two digit runs by value, whatever their length.
int compareNumbers(const QString &a, const QString &b)
{
    auto significant = [](const QString &s) {
        qsizetype i = 0;
        // Stops before the last character, so "007" becomes "7" and "000" keeps one "0".
        while (i < s.size() - 1 && s.at(i) == u'0')
            ++i;
        return s.mid(i);
    };
    const QString x = significant(a), y = significant(b);
    // Without leading zeros the longer run is the larger number, and runs of equal length compare
    // as text. No conversion to an integer takes place, so a long run cannot overflow.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

} // namespace

ConfigFetch::ConfigFetch(QObject *parent) : QObject(parent), m_address(defaultAddress()) {}

ConfigFetch::~ConfigFetch() = default;

QString ConfigFetch::defaultAddress()
{
    return InstallConfig::current().labHost + QStringLiteral("/Lumbrel/VersionCheck.plist");
}

const QStringList &ConfigFetch::kRequiredKeys()
{
    static const QStringList keys{QStringLiteral("PricingURL"), QStringLiteral("UploadURL"),
                                  QStringLiteral("priceListName"), QStringLiteral("theProtocol")};
    return keys;
}

bool ConfigFetch::isRunning() const { return m_request != nullptr; }

void ConfigFetch::Run()
{
    // A call during a fetch starts nothing; the finished() of the running request serves that
    // caller too.
    if (isRunning())
        return;
    pCurrentVersion = ProgramInfo::version();
    pNewVersion.clear();
    pReleaseNotes.clear();

    // The configuration holds the lab's logins: it is taken from a verified
    // HTTPS answer only, never from plain HTTP.
    WebLimits limits;
    limits.deadlineMs = kDeadlineMs;
    limits.maxBytes = kMaxBytes;
    auto *request = new WebRequest(m_address, PlainHttp::Never, limits, this);
    m_request = request;
    connect(request, &WebRequest::finished, this, [this, request](const WebAnswer &answer) {
        // The request is still emitting its signal here, so it may only be deleted once control is
        // back in the event loop.
        request->deleteLater();
        // Cleared before finished() goes out, so that a receiver may call Run() again at once.
        m_request = nullptr;
        Event_Run(answer);
        emit finished();
    });
    request->start();
}

void ConfigFetch::Event_Run(const WebAnswer &answer)
{
    if (!answer.answered) {
        qCWarning(lcConfig) << "no server configuration:" << answer.error;
        // No status, or a page that did not arrive whole: no answer, as
        // against one that said the file is not there.
        failed(answer.server, answer.reason, answer.status == 0 || answer.status == 200);
        return;
    }
    QString reason;
    std::unique_ptr<plist> list = ReadConfiguration(answer.body, &reason);
    if (!list) {
        qCWarning(lcConfig) << "server configuration not used:" << reason;
        failed(answer.server, reason, false);
        return;
    }
    pageReceived(std::move(list));
}

std::unique_ptr<plist> ConfigFetch::ReadConfiguration(const QByteArray &bytes, QString *reason)
{
    // Checked ahead of the parse so that the reason can tell broken XML from XML that is no
    // property list.
    if (!WebRequest::isWellFormedXml(bytes)) {
        *reason = kNotXml();
        return nullptr;
    }
    // Parsed in memory: nothing of the lab's logins touches the disk here.
    auto list = std::make_unique<plist>();
    list->LoadData(bytes);
    if (list->loadFailed()) {
        *reason = kNotPropertyList().arg(list->errorMessage());
        return nullptr;
    }
    plistDict *config = list->root();
    // One required key that has no type, is a container or holds only blanks refuses the whole
    // page. Nothing has been copied to the preferences by then, so the earlier settings stay as
    // they were.
    for (const QString &key : kRequiredKeys()) {
        const QString type = config->GetType(key);
        if (type.isEmpty() || type == QLatin1String("dict") || type == QLatin1String("array")
            || config->GetValue(key).trimmed().isEmpty()) {
            *reason = kLacksSetting().arg(key);
            return nullptr;
        }
    }
    return list;
}

void ConfigFetch::pageReceived(std::unique_ptr<plist> list)
{
    // Points into the list, which stays in place: the move into m_plist further down hands over
    // ownership, not the contents.
    plistDict *config = list->root();
    pNewVersion = config->GetString(QStringLiteral("productVersion"));
    pReleaseNotes = config->GetString(QStringLiteral("productReleaseNotes"));
    LabModule::setNewVersionAvailable(pNewVersion);
    ProductPageURL = config->GetString(QStringLiteral("ProductPageURL"));

    plistDict *prefs = Prefs::root();
    if (prefs)
        Prefs::copyLabConfiguration(config, prefs);

    pDownloadURLs.clear();
    const QString downloads = QStringLiteral("productDownloadURL");
    if (config->GetType(downloads) == QLatin1String("array")) {
        plistDict *entries = config->child(downloads);
        // The entries of an array are read under their positions as keys: "0", "1" and so on.
        for (qint64 i = 0; i < entries->count(); ++i)
            pDownloadURLs.append(entries->GetString(QString::number(i)));
    }

    // When neither condition holds, pError keeps its earlier value. A manual request counts for
    // one accepted configuration and is then cleared.
    if (Prefs::value(PrefKeys::AutoUpdate) || manualCheck) {
        pError = compareVersion(pNewVersion, pCurrentVersion) ? 5 : 0;
        manualCheck = false;
    }
    // Remembered in the preferences, so a later failure is worded as going on with the old
    // configuration.
    Prefs::setValue(PrefKeys::ServerConfigSuccessful, true);
    m_plist = std::move(list);
    m_accepted = true;
    m_heldNotice.clear();
    m_failedServer.clear();
    m_failedUnanswered = false;
    // The lab answered: what this run took is the lab's word of now.
    LabContact::instance()->answered();
}

void ConfigFetch::failed(const QString &server, const QString &reason, bool unanswered)
{
    // Only the state of this attempt changes: m_plist and the stored settings of an earlier
    // success are left alone.
    m_accepted = false;
    const bool hadOne = Prefs::value(PrefKeys::ServerConfigSuccessful);
    m_failedServer = server.isEmpty() ? m_address : server;
    m_failedUnanswered = unanswered;
    const QString notice = (hadOne ? kUseOldConfig() : kCannotConfig()).arg(m_failedServer, reason);
    if (holdsNotice)
        m_heldNotice = notice;
    else
        GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), notice);
}

QString ConfigFetch::downloadURL(qint64 index) const
{
    return index >= 0 && index < pDownloadURLs.size() ? pDownloadURLs.at(index) : QString();
}

qint64 ConfigFetch::downloadURLCount() const { return pDownloadURLs.size(); }

qint64 ConfigFetch::getCharType(const QString &c)
{
    if (c.isEmpty())
        return Other;
    const QChar ch = c.at(0);
    if (ch == u'.')
        return Dot;
    // Only the ASCII digits count; digits of other scripts are treated as text.
    if (ch >= u'0' && ch <= u'9')
        return Digit;
    return Other;
}

void ConfigFetch::splitVersion(const QString &version, QStringList &runs)
{
    runs.clear();
    QString current = version.left(1);
    qint64 kind = getCharType(current);
    for (qsizetype i = 1; i < version.size(); ++i) {
        const QString ch = version.mid(i, 1);
        const qint64 k = getCharType(ch);
        // Equal neighbours join, except dots, which each stay a run of their own: "1.10b2" gives
        // "1", ".", "10", "b", "2". An empty version gives one empty run, which ranks as text.
        if (k == kind && kind != Dot) {
            current += ch;
        } else {
            runs.append(current);
            current = ch;
        }
        kind = k;
    }
    runs.append(current);
}

// True only when the new version is later. The first differing run decides: 1.10 beats 1.9 because
// 10 is more than 9, while 1.02 and 1.2 are equal and give false.
bool ConfigFetch::compareVersion(const QString &newVersion, const QString &currentVersion)
{
    QStringList current, next;
    splitVersion(currentVersion, current);
    splitVersion(newVersion, next);
    const qsizetype common = std::min(current.size(), next.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QString &c = current.at(i), &n = next.at(i);
        const qint64 kc = getCharType(c), kn = getCharType(n);
        if (kc != kn)
            return rank(kn) > rank(kc);
        int order = 0;
        if (kc == Digit)
            order = compareNumbers(n, c);
        else if (kc == Other)
            order = n.compare(c, Qt::CaseInsensitive);
        if (order != 0)
            return order > 0;
    }
    if (current.size() == next.size())
        return false;
    const bool newIsLonger = next.size() > current.size();
    const QString &extra = newIsLonger ? next.at(common) : current.at(common);
    // All common runs are equal here, so the first extra one decides. A dot or digit makes the
    // longer version later (1.2.1 after 1.2), text makes it earlier (1.2b1 before 1.2).
    const bool longerIsLater = getCharType(extra) != Other;
    // For new 1.2 against current 1.2b1 both values are false, so they match and the new version
    // is later.
    return longerIsLater == newIsLonger;
}
