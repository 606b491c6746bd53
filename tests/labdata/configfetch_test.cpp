// The lab's server configuration and version check, against the local lab.
#include "labdata/configfetch.h"

#include "app/core/prefkeys.h"
#include "labfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace labtest;

namespace {

// Runs ConfigFetch against the local lab and checks what a run leaves behind: the stored
// preferences, LabModule's new version text, the plist held by the fetch and the notices sent. A
// test points a fetch at an address, often through serve(), which publishes bytes in the lab's web
// root, and run() then blocks until the fetch reports its end. Changed configurations come from
// variant(), which edits a copy of the lab's own list. Preferences and notices are run-wide state
// that the base fixture makes fresh for each test, so within one test the order of runs matters.
void run(ConfigFetch &fetch)
{
    // The spy has to be connected before Run(), or a signal sent early would be missed.
    QSignalSpy finished(&fetch, &ConfigFetch::finished);
    fetch.Run();
    // Still running here means that Run() only starts the work. The wait below depends on this,
    // because QSignalSpy::wait() counts only signals that arrive while it waits.
    EXPECT_TRUE(fetch.isRunning());
    // A timeout after 30 seconds ends this helper only; the calling test goes on to its own
    // expectations.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(fetch.isRunning());
}

// The lab's configuration with one replacement made.
QByteArray variant(const char *from, const char *to)
{
    QByteArray config = labConfiguration();
    // If the lab's file no longer holds the searched text, replace() would change nothing and the
    // test would quietly run on the unmodified list.
    EXPECT_TRUE(config.contains(from)) << from;
    // QByteArray::replace() changes each occurrence, in memory only, so the file that the lab
    // serves stays as it is.
    return config.replace(from, to);
}

} // namespace

// The fixture begins with fresh preferences, so a test that needs earlier settings must first run
// a good configuration or store them itself.
class ConfigFetchTest : public LabDataTest {
protected:
    // Serves the bytes as this test's configuration and points fetch at it.
    void serve(ConfigFetch &fetch, const QByteArray &bytes, const QString &name = "VersionCheck.plist")
    {
        // The folder is unique to the test, but the default name is the same on each call: a
        // second serve() overwrites the first file. Run the fetch before serving other bytes.
        fetch.setAddress(labHost() + publish(testFolder() + u'/' + name, bytes));
    }
    // Every stored text of the lab settings, as stored.
    QStringList storedSettings() const
    {
        // The texts are taken undeciphered and in the order of kLabConfiguration, so two snapshots
        // can be compared as whole lists.
        QStringList texts;
        for (const PrefKeys::ConfigCopy &copy : PrefKeys::kLabConfiguration)
            texts << Prefs::storedText(prefs(), *copy.preference);
        return texts;
    }
};

// Follows the unmodified configuration from the default address to the preferences. Ports and
// logins are compared with the lab's state, not with literals, because they belong to the running
// lab.
TEST_F(ConfigFetchTest, LabSettingsReachThePreferences)
{
    ConfigFetch fetch;
    // Without setAddress() the address is built on the installation's lab host, which SetUp() has
    // put in place.
    EXPECT_EQ(fetch.address(), labHost() + "/Lumbrel/VersionCheck.plist");
    run(fetch);
    EXPECT_TRUE(fetch.lastRunAccepted());
    EXPECT_TRUE(notifications().isEmpty());

    const QJsonObject ftp = lab()->server("ftp"), smtp = lab()->server("smtp");
    const QString https = QString::number(lab()->json.value("https_port").toInt());
    // Plain settings as the lab gives them.
    EXPECT_EQ(Prefs::value(PrefKeys::Company), QStringLiteral("Tessary Photo Lab"));
    EXPECT_EQ(Prefs::value(PrefKeys::Email), QStringLiteral("orders@localhost"));
    EXPECT_EQ(Prefs::value(PrefKeys::Website), "https://localhost:" + https);
    EXPECT_FALSE(Prefs::value(PrefKeys::Address).isEmpty());
    EXPECT_FALSE(Prefs::value(PrefKeys::Phone).isEmpty());
    // Enciphered settings arrive enciphered and decipher with the lab's key.
    EXPECT_NE(Prefs::storedText(PrefKeys::PricingURL), Prefs::value(PrefKeys::PricingURL));
    EXPECT_EQ(Prefs::value(PrefKeys::PricingURL), "localhost:" + https + "/Lumbrel/Prices/");
    EXPECT_EQ(Prefs::value(PrefKeys::IPaddressURL), "localhost:" + https + "/Lumbrel/ip.html");
    EXPECT_EQ(Prefs::value(PrefKeys::myPriceCatalog), QStringLiteral("LumbrelPrices.xml"));
    EXPECT_EQ(Prefs::value(PrefKeys::UploadAddress), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Prefs::value(PrefKeys::DefaultUserID), ftp.value("user").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::ftpPassword), ftp.value("password").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::ftpPort), QString::number(ftp.value("port").toInt()));
    // An empty directory is the expected value here, while the SFTP variant of the configuration
    // gives "~".
    EXPECT_EQ(Prefs::value(PrefKeys::TopLevelDirectory), QString());
    EXPECT_EQ(Prefs::value(PrefKeys::smtpServer), QStringLiteral("localhost"));
    EXPECT_EQ(Prefs::value(PrefKeys::smtpUserID), smtp.value("user").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::smtpUserPassword), smtp.value("password").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::smtpPort), QString::number(smtp.value("port").toInt()));
    EXPECT_EQ(Prefs::value(PrefKeys::theProtocol), QStringLiteral("FTP"));
    EXPECT_FALSE(Prefs::storedText(PrefKeys::calvarineUploadURL).isEmpty());
    EXPECT_TRUE(Prefs::value(PrefKeys::ServerConfigSuccessful));

    // The version information stays in the check, not in the preferences.
    EXPECT_EQ(fetch.pCurrentVersion, QStringLiteral("3.8.5"));
    EXPECT_EQ(fetch.pNewVersion, QStringLiteral("3.8.5"));
    EXPECT_EQ(LabModule::NewVersionAvailable(), QStringLiteral("3.8.5"));
    EXPECT_TRUE(fetch.pReleaseNotes.startsWith("Tessary Lumbrel Client 3.8.5"));
    EXPECT_EQ(fetch.ProductPageURL, "localhost:" + https + "/Lumbrel/Downloads/");
    EXPECT_EQ(fetch.pError, 0);  // compared ("autoUpdate" reads true), not later
    EXPECT_FALSE(prefs()->Exists("productVersion"));
    EXPECT_FALSE(prefs()->Exists("productDownloadURL"));

    // Three entries make 0 to 2 the valid indexes. Index 3 and index -1 check both sides of that
    // range and give an empty text.
    ASSERT_EQ(fetch.downloadURLCount(), 3);
    EXPECT_EQ(fetch.downloadURL(0), QStringLiteral("TessaryLumbrelClient-3.8.5-Linux64.tar.gz"));
    EXPECT_EQ(fetch.downloadURL(2), QStringLiteral("TessaryLumbrelClient-3.8.5-Mac.dmg"));
    EXPECT_EQ(fetch.downloadURL(3), QString());
    EXPECT_EQ(fetch.downloadURL(-1), QString());
    run(fetch);  // a second run of the same object counts the same entries
    EXPECT_EQ(fetch.downloadURLCount(), 3);
    // An accepted run keeps its parsed list; after a refused one myPlist() is null.
    ASSERT_NE(fetch.myPlist(), nullptr);

    // Nothing of the lab's logins was left in the shared temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath("CalvarineConfig.plist")));
}

// A refused answer must leave all settings, the known new version and the fetch's own results
// untouched. Because a good run came first, the notice is kUseOldConfig; without one it is
// kCannotConfig, as the next tests show.
TEST_F(ConfigFetchTest, RefusedConfigurationChangesNoSetting)
{
    // The lab's configuration first, then answers that must not be used.
    ConfigFetch good;
    run(good);
    const QStringList before = storedSettings();
    // The explicit size keeps the zero bytes near the end. A length taken from the C string would
    // stop at the first of them.
    const QByteArray binary("bplist00\xd1\x01\x02QaQb\x08\x0b\x0d\x00\x00\x00", 20);
    // The reasons follow the stages of the check: not XML, XML but no property list, then a
    // property list in which a needed setting is absent, empty or not a text. In the UploadURL
    // case the inserted dict takes over the key and the old string moves to the key "x", so the
    // list stays well formed and only the type is wrong.
    struct Case {
        const char *what;
        QByteArray body;
        QString reason;  // what the notice says is wrong
    } cases[] = {
        {"an HTML page", testsupport::readFile(docroot() + "/index.html"), ConfigFetch::kNotXml()},
        {"a binary property list", binary, ConfigFetch::kNotXml()},
        {"XML that is no property list", "<?xml version=\"1.0\"?><PriceList><Version>1</Version></PriceList>",
         ConfigFetch::kNotPropertyList().arg("Not a plist file")},
        {"a list without PricingURL", variant("<key>PricingURL</key>", "<key>SomethingElse</key>"),
         ConfigFetch::kLacksSetting().arg("PricingURL")},
        {"a list with an empty theProtocol", [] {
             // The cut starts at the opening tag and stops just before the closing one, so
             // "<string>abc</string>" becomes "<string></string>". The key stays, which makes this
             // an empty setting and not a missing one.
             QByteArray c = labConfiguration();
             const qsizetype key = c.indexOf("<key>theProtocol</key>");
             const qsizetype from = c.indexOf("<string>", key), to = c.indexOf("</string>", key);
             return c.replace(from, to - from, "<string>");
         }(), ConfigFetch::kLacksSetting().arg("theProtocol")},
        {"a list whose UploadURL is a dict", variant("<key>UploadURL</key>", "<key>UploadURL</key><dict/><key>x</key>"),
         ConfigFetch::kLacksSetting().arg("UploadURL")},
        {"an empty answer", QByteArray(), ConfigFetch::kNotXml()},
    };
    const QString server = labHost();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // messages() returns the whole history, so it is emptied for each case; otherwise the
        // comparison with a single notice would fail from the second case on.
        Notifications::instance()->clearHistory();
        // A marker text shows that the version was left alone. With an empty start value, a run
        // that wrongly cleared it would go unnoticed.
        LabModule::setNewVersionAvailable("unchanged");
        ConfigFetch fetch;
        serve(fetch, c.body);
        run(fetch);
        EXPECT_FALSE(fetch.lastRunAccepted());
        EXPECT_EQ(storedSettings(), before);
        EXPECT_EQ(LabModule::NewVersionAvailable(), QStringLiteral("unchanged"));
        EXPECT_EQ(fetch.myPlist(), nullptr);
        EXPECT_EQ(fetch.downloadURLCount(), 0);
        EXPECT_EQ(messages(), QStringList{ConfigFetch::kUseOldConfig().arg(server, c.reason)});
        EXPECT_EQ(notifications().value(0).title, QStringLiteral("Error"));
    }
    // A missing page (status 404) is no answer either.
    Notifications::instance()->clearHistory();
    ConfigFetch missing;
    missing.setAddress(labHost() + "/Lumbrel/NoSuchConfiguration.plist");
    run(missing);
    EXPECT_EQ(storedSettings(), before);
    EXPECT_EQ(messages(), QStringList{ConfigFetch::kUseOldConfig().arg(server, WebRequest::kStatus().arg(404))});
}

TEST_F(ConfigFetchTest, NoAnswerAtTheFirstStart)
{
    ConfigFetch fetch;
    // Kept in a variable so that the address and the expected notices name the same port, whatever
    // another call of deadHost() would return.
    const QString dead = deadHost();
    fetch.setAddress(dead + "/Lumbrel/VersionCheck.plist");
    run(fetch);
    EXPECT_EQ(messages(), QStringList{ConfigFetch::kCannotConfig().arg(dead, WebRequest::kConnectionRefused())});
    // The full sentence is spelled out once, so that a change to the template or to the order of
    // its arguments shows up here.
    EXPECT_EQ(messages().value(0),
              "The lab's configuration could not be read from " + dead + ": the server refused the connection. Contact the lab.");
    // The flag is created false; no setting appears.
    EXPECT_EQ(prefs()->GetType("ServerConfigSuccessful"), QStringLiteral("boolean"));
    EXPECT_FALSE(Prefs::value(PrefKeys::ServerConfigSuccessful));
    EXPECT_FALSE(prefs()->Exists("PricingURL"));
    EXPECT_TRUE(fetch.pNewVersion.isEmpty());
}

// A refused certificate was reported as "Cannot find the configuration
// file"; an answer of 100 MB took half a gigabyte of memory.
TEST_F(ConfigFetchTest, FailureNoticeNamesTheServerAndTheRealReason)
{
    // No run succeeds in this test, so each notice is kCannotConfig. The stream address asks for
    // 104857600 bytes, which is 100 x 1024 x 1024.
    struct Case {
        const char *what;
        QString address;
        QString reason;
    } cases[] = {
        {"an answer far larger than a property list", labHost() + "/_lab/stream?bytes=104857600",
         WebRequest::kTooLarge().arg(1)},
        {"a missing file", labHost() + "/Lumbrel/NoSuchFile.plist", WebRequest::kStatus().arg(404)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Notifications::instance()->clearHistory();
        ConfigFetch fetch;
        fetch.setAddress(c.address);
        run(fetch);
        EXPECT_FALSE(fetch.lastRunAccepted());
        EXPECT_EQ(messages(), QStringList{ConfigFetch::kCannotConfig().arg(labHost(), c.reason)});
    }
    // Without the lab's CA the certificate is refused, and the notice says so.
    Notifications::instance()->clearHistory();
    config.caBundle.clear();
    // Editing config alone changes only the fixture's copy. apply() hands it to the program and
    // clears the connection cache, so the next run cannot reuse a connection made while the CA was
    // known.
    apply();
    ConfigFetch untrusted;
    run(untrusted);
    // Stops the test before messages()[0] if there is no notice. Only the start is compared,
    // because the text in the parentheses is not fixed here.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("The lab's configuration could not be read from " + labHost()
                                         + ": the server's certificate was refused ("))
        << messages()[0].toStdString();
}

TEST_F(ConfigFetchTest, ConfigurationNeverComesFromPlainHttp)
{
    // The secure server is gone, the plain one would answer, and the
    // installation allows plain HTTP for other pages.
    config.labHost = deadHost();
    config.plainHost = QStringLiteral("localhost:%1").arg(lab()->json.value("http_port").toInt());
    config.allowPlainHttp = true;
    apply();
    ConfigFetch fetch;
    run(fetch);
    EXPECT_FALSE(fetch.lastRunAccepted());
    EXPECT_FALSE(prefs()->Exists("PricingURL"));
    EXPECT_EQ(messages(), QStringList{ConfigFetch::kCannotConfig().arg(config.labHost, WebRequest::kConnectionRefused())});
}

TEST_F(ConfigFetchTest, VersionCheckFollowsAutoUpdateAndManualCheck)
{
    // 3.9 is later than 3.8.5 although it has fewer parts.
    const QByteArray later = variant("<string>3.8.5</string>", "<string>3.9</string>");

    ConfigFetch automatic;  // "autoUpdate" missing reads true
    serve(automatic, later);
    run(automatic);
    // 5 stands for a later version found. 0 is both "not later" and "not compared", so the runs
    // below that expect 0 need their surroundings to tell which one is meant.
    EXPECT_EQ(automatic.pError, 5);
    EXPECT_EQ(LabModule::NewVersionAvailable(), QStringLiteral("3.9"));

    // This stays false for the rest of the test, so the comparisons further down can come only
    // from manualCheck.
    Prefs::setValue(PrefKeys::AutoUpdate, false);
    ConfigFetch off;
    serve(off, later);
    run(off);
    EXPECT_EQ(off.pError, 0);                 // not compared
    EXPECT_TRUE(off.lastRunAccepted());       // but the settings were copied
    EXPECT_TRUE(Prefs::value(PrefKeys::ServerConfigSuccessful));
    EXPECT_EQ(Prefs::value(PrefKeys::myPriceCatalog), QStringLiteral("LumbrelPrices.xml"));

    ConfigFetch manual;
    serve(manual, later);
    manual.manualCheck = true;
    run(manual);
    EXPECT_EQ(manual.pError, 5);
    // A run uses up the flag, so it has to be set again before each manual check.
    EXPECT_FALSE(manual.manualCheck);
    // The same object, run again against the current version: compared again.
    manual.manualCheck = true;
    manual.setAddress(ConfigFetch::defaultAddress());
    run(manual);
    // The result of the earlier run was 5, so 0 proves that pError was renewed and not carried
    // over.
    EXPECT_EQ(manual.pError, 0);
}

TEST_F(ConfigFetchTest, ValuesAreCopiedAsTheirTextAndMissingOnesEmptied)
{
    // The old value makes the difference visible between emptying a missing setting and leaving it
    // alone.
    prefs()->SetString("smtpPort", "earlier value");
    // Renaming the key keeps the list well formed. A missing smtpPort does not refuse the list,
    // unlike a missing PricingURL.
    QByteArray bytes = variant("<key>smtpPort</key>", "<key>notSmtpPort</key>");
    // A value the lab stores as an integer arrives as its digits.
    const qsizetype key = bytes.indexOf("<key>calvarinePort</key>");
    // The 9 is the length of "</string>", so the replaced range includes the closing tag and the
    // whole element becomes the integer.
    const qsizetype from = bytes.indexOf("<string>", key), to = bytes.indexOf("</string>", key) + 9;
    bytes.replace(from, to - from, "<integer>2222</integer>");
    ConfigFetch fetch;
    serve(fetch, bytes);
    run(fetch);
    ASSERT_TRUE(fetch.lastRunAccepted());
    // Both settings end up with the type string: the missing one as an empty text, the integer one
    // as "2222".
    EXPECT_EQ(prefs()->GetType("smtpPort"), QStringLiteral("string"));
    EXPECT_EQ(Prefs::storedText(PrefKeys::smtpPort), QString());
    EXPECT_EQ(prefs()->GetType("calvarinePort"), QStringLiteral("string"));
    EXPECT_EQ(Prefs::storedText(PrefKeys::calvarinePort), QStringLiteral("2222"));
}

TEST_F(ConfigFetchTest, SftpVariantPointsAtTheLabsSftpServer)
{
    const QJsonObject sftp = lab()->server("sftp");
    // server() gives an empty object when the lab has no such server; the test is then skipped,
    // not failed.
    if (sftp.isEmpty())
        GTEST_SKIP() << "the lab runs no SFTP server";
    ConfigFetch fetch;
    // The lab serves this second configuration from a folder of its own, so nothing has to be
    // published.
    fetch.setAddress(labHost() + "/Lumbrel/SFTP/VersionCheck.plist");
    run(fetch);
    ASSERT_TRUE(fetch.lastRunAccepted());
    EXPECT_EQ(Prefs::value(PrefKeys::theProtocol), QStringLiteral("SFTP"));
    EXPECT_EQ(Prefs::value(PrefKeys::DefaultUserID), sftp.value("user").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::ftpPassword), sftp.value("password").toString());
    EXPECT_EQ(Prefs::value(PrefKeys::ftpPort), QString::number(sftp.value("port").toInt()));
    EXPECT_EQ(Prefs::value(PrefKeys::TopLevelDirectory), QStringLiteral("~"));
}
