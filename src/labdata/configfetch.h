// The lab's server configuration and version check.
//
// A run fetches the lab configuration list ("/Lumbrel/VersionCheck.plist" on
// the lab's web server, over HTTPS only), copies the lab's settings from it
// into the preferences (PrefKeys::kLabConfiguration), keeps the version
// information that it announces and decides whether the lab offers a later
// version than this build (pError 5). The splash screen runs one at each
// start; the main window runs one for each manual update check; the
// new-version window reads the finished object.
//
// A configuration is accepted only as a property list whose root dict holds
// the settings the program cannot work without (kRequiredKeys, each a
// non-empty text). Anything else (no answer, a status other than 200, text
// that is not XML, a binary list, XML that is no such property list) takes
// the failure path: one notification ("Error", kUseOldConfig after an
// earlier successful run, else kCannotConfig, each naming the server and
// the reason) and no stored setting changes. The request ends after
// kDeadlineMs whatever the server does, and an answer larger than kMaxBytes
// is no answer.
//
// GUI thread: the request runs asynchronously on the GUI thread's event loop
// and the answer is handled there, so the preferences are only touched on
// the GUI thread. finished() is emitted exactly once per run, on every path.
#pragma once

#include "app/core/localized.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class plist;
class WebRequest;
struct WebAnswer;

class ConfigFetch : public QObject {
    Q_OBJECT
public:
    explicit ConfigFetch(QObject *parent = nullptr);
    ~ConfigFetch() override;

    // Starts a run; does nothing while one is running. The owner sets
    // manualCheck first when the customer asked for the check.
    void Run();
    // Whether a run has been started and has not finished yet.
    bool isRunning() const;

    // Version texts are cut into runs of digits, dots (each dot its own run)
    // and other characters, and compared run by run.
    // 1 for a decimal digit, 3 for ".", 2 for anything else and for "".
    static qint64 getCharType(const QString &c);
    // Empties runs, then appends the runs of version (one empty run for "").
    static void splitVersion(const QString &version, QStringList &runs);
    // True when newVersion is later than currentVersion. Runs of different
    // kinds rank other < dot < digit; digit runs compare by value (any
    // length), other runs as text without regard to case; after a common
    // beginning a further dot or number is later, further letters earlier.
    static bool compareVersion(const QString &newVersion, const QString &currentVersion);

    // The download entry at index (from 0); "" out of range.
    QString downloadURL(qint64 index) const;
    qint64 downloadURLCount() const;

    // The address of the lab configuration list: the lab's host from the
    // installation configuration followed by "/Lumbrel/VersionCheck.plist".
    static QString defaultAddress();
    // The address this object fetches (defaultAddress() unless changed).
    QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }

    // The list of the last accepted run; nullptr before one.
    const plist *myPlist() const { return m_plist.get(); }
    // Whether the last finished run accepted a configuration.
    bool lastRunAccepted() const { return m_accepted; }

    // A failed run's notice, held rather than sent when holdsNotice is set
    // (the splash screen, which tells it with what the price list's fetch
    // then meets, so that the customer hears each fact once); empty after a
    // run that was accepted.
    bool holdsNotice = false;
    QString heldNotice() const { return m_heldNotice; }
    // Of the last failed run: the server asked, and whether it gave no
    // answer (it could not be reached, kept silent, or its page did not
    // arrive whole), as against an answer that was no configuration.
    QString failedServer() const { return m_failedServer; }
    bool failedUnanswered() const { return m_failedUnanswered; }

    // The settings a configuration must hold to be accepted.
    static const QStringList &kRequiredKeys();
    // The checks above on an answer's bytes: the configuration document, or
    // null with *reason (in the customer's words) saying what is wrong.
    // Touches nothing else. Any thread.
    static std::unique_ptr<plist> ReadConfiguration(const QByteArray &bytes, QString *reason);

    // The whole request, both attempts, and the largest answer taken.
    static constexpr int kDeadlineMs = 10000;
    static constexpr qint64 kMaxBytes = qint64(1) << 20;

    // Results (read after finished()).
    QString pCurrentVersion;      // this build, set at the start of each run
    QString pNewVersion;          // "productVersion"; emptied at each start
    QString pReleaseNotes;        // "productReleaseNotes"; emptied at each start
    QString ProductPageURL;       // "ProductPageURL"
    QStringList pDownloadURLs;    // "productDownloadURL", in list order
    qint64 pError = 0;            // 5: the lab offers a later version; 0: compared, not later
    bool manualCheck = false;     // compare even with "autoUpdate" off; cleared by each comparison

    // %1 the server, %2 the reason.
    K_TEXT(ConfigFetch, kUseOldConfig, "The lab's configuration could not be read from %1: %2. The settings of the last start are used.")
    K_TEXT(ConfigFetch, kCannotConfig, "The lab's configuration could not be read from %1: %2. Contact the lab.")
    K_TEXT(ConfigFetch, kNotXml, "the answer is not XML")
    K_TEXT(ConfigFetch, kNotPropertyList, "the answer is not a property list (%1)")
    K_TEXT(ConfigFetch, kLacksSetting, "the configuration has no \"%1\"")

signals:
    void finished();

private:
    void Event_Run(const WebAnswer &answer);
    void pageReceived(std::unique_ptr<plist> list);
    void failed(const QString &server, const QString &reason, bool unanswered);

    QString m_address;
    QPointer<WebRequest> m_request;
    std::unique_ptr<plist> m_plist;
    bool m_accepted = false;
    QString m_heldNotice;
    QString m_failedServer;
    bool m_failedUnanswered = false;
};
