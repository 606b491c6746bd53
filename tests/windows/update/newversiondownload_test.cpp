// The new version's download against the local lab: the lab announces a
// later version, its Linux build lands on the desktop, verified and whole,
// with progress; every way it can fail leaves no file and says so.
#include "updatefixture.h"

#include "app/core/appstate.h"
#include "app/core/installconfig.h"
#include "app/core/prefkeys.h"
#include "labdata/webrequest.h"
#include "settings/plist.h"
#include "loopbackservers.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>

#include <algorithm>
#include <optional>

namespace {

// The search for the lab runs once, at the first call, and its result is kept for the whole
// process. It is empty when no lab is found, so nothing may dereference it before SetUp has
// checked it.
const std::optional<testsupport::Lab> &lab()
{
    static const std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// The build keeps this name even where a test announces 3.9, because that test replaces the
// version string in the configuration and leaves the download entry as it is.
const QString kLabBuild = QStringLiteral("TessaryLumbrelClient-3.8.5-Linux64.tar.gz");

// Each test works in its own folder under the lab's web root and looks at the result from three
// sides: the signals of the download, the files on the desktop and the lab's request log.
class NewVersionDownloadTest : public UpdateFixture {
protected:
    // The base set-up comes first. Without a lab the test is skipped here, before anything reads
    // the lab's configuration.
    void SetUp() override
    {
        UpdateFixture::SetUp();
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        QString error;
        ASSERT_TRUE(InstallConfig::load(lab()->configFile(), &config, &error)) << error.toStdString();
        useConfig(config);
        auto preferences = std::make_unique<plist>();
        Prefs::setFirstRunDefaults(preferences->root());
        state.setLumbrelPreferences(std::move(preferences));
        docroot = lab()->json.value("docroot").toString();
        // The test's name and a run token keep this folder apart from those of other tests and
        // runs. It begins and ends with a slash, so it can be joined directly between the web root
        // or host and a file name.
        folder = QStringLiteral("/tests/update-%1-%2/")
                     .arg(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .arg(testsupport::runToken());
    }
    // GoogleTest calls this after a skipped set-up as well, so nothing here may rely on a lab
    // having been found. The configuration is global and has to be emptied again for the tests
    // that follow.
    void TearDown() override
    {
        UpdateFixture::TearDown();
        InstallConfig::set(InstallConfig{});
        WebRequest::clearConnectionCache();
    }
    // Both steps belong together. A certificate is checked when a connection is made, so a
    // connection kept from the former configuration could carry a request that the new one has to
    // refuse.
    static void useConfig(const InstallConfig &c)
    {
        InstallConfig::set(c);
        WebRequest::clearConnectionCache();
    }

    // The product page address of the lab (no scheme), for a path of it.
    QString page(const QString &path) const { return config.labHost + path; }
    // A file of the test's own in the lab's web root.
    QByteArray publish(const QString &name, const QByteArray &bytes) const
    {
        // A failed write is recorded without leaving the method, since a fatal assertion cannot be
        // used where a value is returned. The bytes go back to the caller for the later comparison
        // with the desktop's file.
        EXPECT_TRUE(testsupport::writeFile(docroot + folder + name, bytes));
        return bytes;
    }
    // Clicks Download Now and waits for the download's end.
    static bool download(UpdateAlertWindow *window, QSignalSpy &finished, int clicks = 1)
    {
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
        // The wait looks for a new signal; the second half covers one that came before the wait
        // began. A spy that already holds an earlier download's signal makes that half true even
        // after a timeout, so a caller that uses its spy again must check the count as well.
        return finished.wait(30000) || !finished.isEmpty();
    }
    // The lab's log lines of GET requests for a path.
    QStringList requests(const QString &path) const
    {
        // The path is matched from the opening of the request up to the space after it, so a
        // longer path that merely begins the same way is not counted. The path must be written as
        // the log has it.
        QStringList found;
        const QString log = QString::fromUtf8(testsupport::readFile(lab()->stateDir + "/http.log"));
        for (const QString &line : log.split(u'\n')) {
            if (line.contains(QStringLiteral("\"GET ") + path + QLatin1Char(' ')))
                found << line;
        }
        return found;
    }

    InstallConfig config;
    AppState state;
    QString docroot;
    QString folder;
};

TEST_F(NewVersionDownloadTest, TheLabsNewerVersionIsDownloadedToTheDesktop)
{
    // The lab's configuration, announcing a later version.
    QByteArray configuration = testsupport::readFile(docroot + "/Lumbrel/VersionCheck.plist");
    // Replacing a text that is not there changes nothing and reports nothing, so its presence is
    // checked first; otherwise the test would publish an unchanged version.
    ASSERT_TRUE(configuration.contains("<string>3.8.5</string>"));
    configuration.replace("<string>3.8.5</string>", "<string>3.9</string>");
    publish("VersionCheck.plist", configuration);
    auto *fetch = new ConfigFetch;
    fetch->setAddress(page(folder + "VersionCheck.plist"));
    // The spy is attached before the check runs, so its end cannot be missed.
    QSignalSpy checked(fetch, &ConfigFetch::finished);
    fetch->Run();
    ASSERT_TRUE(checked.wait(30000));
    ASSERT_EQ(fetch->pError, 5);

    UpdateAlertWindow::RegisterHooks();
    StartupHooks::showNewVersionWindow(fetch);
    // The hook returns nothing. The new window is found as the parent of the check it was given.
    UpdateAlertWindow *window = qobject_cast<UpdateAlertWindow *>(fetch->parent());
    ASSERT_NE(window, nullptr);
    windows << window;
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->StaticText1()->text().startsWith("Tessary Lumbrel Client is now at Version 3.9.  "));
    EXPECT_EQ(window->myFileToDownload(), kLabBuild);

    QSignalSpy finished(window->DirectDownloadSecureSocket(), &NewVersionDownload::finished);
    QSignalSpy progress(window->DirectDownloadSecureSocket(), &NewVersionDownload::progress);
    ASSERT_TRUE(download(window, finished));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    const QByteArray build = testsupport::readFile(docroot + "/Lumbrel/Downloads/" + kLabBuild);
    ASSERT_FALSE(build.isEmpty());
    // The whole content of the desktop is compared, so a leftover under any other listed name
    // fails the test too.
    EXPECT_EQ(desktopFiles(), QStringList{kLabBuild}) << "no temporary file stays";
    EXPECT_EQ(testsupport::readFile(QDir(desktop).filePath(kLabBuild)), build);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last()[0].toLongLong(), build.size());
    EXPECT_EQ(progress.last()[1].toLongLong(), build.size());
    EXPECT_EQ(window->ProgressLabel()->text(), UpdateAlertWindow::kDownloaded().arg(kLabBuild));
    // The bar is back at 0 after the end, although the last progress signal reported the full
    // size.
    EXPECT_EQ(window->DownloadProgress()->value(), 0);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(" | ").toStdString();
    // This path is shared and not the test's own, so the log may hold older requests for it. The
    // last line is the one of this download.
    const QStringList gets = requests("/Lumbrel/Downloads/" + kLabBuild);
    ASSERT_FALSE(gets.isEmpty());
    EXPECT_TRUE(gets.last().contains(" https ")) << gets.last().toStdString();

    // Again: the file is there now, and is replaced once the customer agrees.
    replace = true;
    ASSERT_TRUE(download(window, finished));
    // The list holds one question after two downloads: the first found no file in its place and
    // had nothing to ask.
    EXPECT_EQ(asked, QStringList{QDir(desktop).filePath(kLabBuild)});
    ASSERT_EQ(finished.size(), 2);
    EXPECT_TRUE(finished[1][0].toBool());
    EXPECT_EQ(desktopFiles(), QStringList{kLabBuild});

    // The product page opens in the browser, and the window closes.
    QPointer<UpdateAlertWindow> alive = window;
    QTest::mouseClick(window->GotoWebSite(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://" + page("/Lumbrel/Downloads/"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

TEST_F(NewVersionDownloadTest, TheBarFollowsTheBytesAndASecondClickMeanwhileIsIgnored)
{
    QByteArray bytes(6 * 1024 * 1024, Qt::Uninitialized);
    // The generator counts in 32-bit words, hence the division: 6291456 bytes are 1572864 words,
    // which fill the array with no remainder.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    publish("Big-Linux64.bin", bytes);
    UpdateAlertWindow *window = open(check(page("/lab/slow" + folder), {"Big-Linux64.bin"}));
    QSignalSpy finished(window->DirectDownloadSecureSocket(), &NewVersionDownload::finished);
    // The bar's value is noted at each progress signal, to check afterwards that it did not run
    // backwards and that it ended at 100.
    QList<int> shown;
    QObject::connect(window->DirectDownloadSecureSocket(), &NewVersionDownload::progress, window,
            [&] { shown << window->DownloadProgress()->value(); });

    ASSERT_TRUE(download(window, finished, 2));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    EXPECT_EQ(requests("/lab/slow" + folder + "Big-Linux64.bin").size(), 1) << "one download for two clicks";
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(testsupport::readFile(QDir(desktop).filePath("Big-Linux64.bin")), bytes);
    // A list of fewer than two values would be sorted whatever the bar did.
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.last(), 100);
}

// An entry names one file of the product page, whatever characters it
// holds, and that file lands under the entry's name; a file of a name that
// cuts the entry short ("A") is never fetched instead.
TEST_F(NewVersionDownloadTest, AnEntryIsOneFileOfTheProductPageWhateverItHolds)
{
    // This is the decoy. Were "#B-Linux64.tar.gz" read as a fragment or "?build=Linux64.tar.gz" as
    // a query, the request would reach this file, and its different content would show it.
    publish("A", "the wrong file");
    for (const QString &entry : {QStringLiteral("A#B-Linux64.tar.gz"), QStringLiteral("A?build=Linux64.tar.gz"),
                                QStringLiteral("A%3F-Linux64.tar.gz"), QStringLiteral("Zoë Linux64 2.tar.gz")}) {
        SCOPED_TRACE(entry.toStdString());
        const QByteArray bytes = publish(entry, "the build " + entry.toUtf8());
        UpdateAlertWindow *window = open(check(page(folder), {entry}));
        QSignalSpy finished(window->DirectDownloadSecureSocket(), &NewVersionDownload::finished);
        ASSERT_TRUE(download(window, finished));
        ASSERT_EQ(finished.size(), 1);
        EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
        EXPECT_EQ(desktopFiles(), QStringList{entry});
        EXPECT_EQ(testsupport::readFile(QDir(desktop).filePath(entry)), bytes);
        // The next round expects its own file alone on the desktop, so this one has to go first.
        QFile::remove(QDir(desktop).filePath(entry));
        window->close();
    }
}

// An entry that is not a plain file name is not downloaded at all.
TEST_F(NewVersionDownloadTest, AnEntryThatIsNoPlainNameIsRefused)
{
    // The file exists so that a download which merely cut the folders off an entry would succeed
    // and be noticed.
    publish("B-Linux64.tar.gz", "the build");
    for (const QString &entry : {QStringLiteral("sub/B-Linux64.tar.gz"), QStringLiteral("../B-Linux64.tar.gz")}) {
        SCOPED_TRACE(entry.toStdString());
        // The history is shared by all rounds; it is emptied so that the count below covers this
        // entry alone.
        Notifications::instance()->clearHistory();
        UpdateAlertWindow *window = open(check(page(folder), {entry}));
        QSignalSpy finished(window->DirectDownloadSecureSocket(), &NewVersionDownload::finished);
        QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
        // The refusal comes before a download begins, so no end is signalled. This wait uses its
        // full half second when all is as expected.
        EXPECT_FALSE(finished.wait(500));
        EXPECT_TRUE(desktopFiles().isEmpty()) << desktopFiles().join(", ").toStdString();
        EXPECT_EQ(errors().size(), 1);
        window->close();
    }
}

TEST_F(NewVersionDownloadTest, EveryFailureIsReportedAndLeavesNoFile)
{
    // A good copy of the build lies in the test's folder, so the cut-off and certificate rows fail
    // for their own reason and not for want of a file.
    publish(kLabBuild, testsupport::readFile(docroot + "/Lumbrel/Downloads/" + kLabBuild));
    // Nothing listens on this port. The text has the same form as the lab's host, so the folder
    // can follow it directly.
    const QString deadHost = QStringLiteral("localhost:%1").arg(testsupport::closedPort());
    InstallConfig untrusting = config;
    untrusting.caBundle.clear(); // the system's CAs, which do not know the lab's

    const struct {
        const char *name;
        QString productPage;
        QString entry;
        const InstallConfig *config;
    } cases[] = {
        {"a missing file", page(folder), "Missing-Linux64.tar.gz", &config},
        {"a download cut off half-way", page("/lab/truncated" + folder), kLabBuild, &config},
        {"an unverified certificate", page(folder), kLabBuild, &untrusting},
        {"no server", deadHost + folder, kLabBuild, &config},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row installs its configuration afresh, so the last one is back with the lab's
        // certificates after the row that does without them.
        useConfig(*c.config);
        Notifications::instance()->clearHistory();
        UpdateAlertWindow *window = open(check(c.productPage, {c.entry}));
        QSignalSpy finished(window->DirectDownloadSecureSocket(), &NewVersionDownload::finished);
        ASSERT_TRUE(download(window, finished));
        ASSERT_EQ(finished.size(), 1);
        EXPECT_FALSE(finished[0][0].toBool());
        EXPECT_TRUE(desktopFiles().isEmpty()) << desktopFiles().join(", ").toStdString();
        ASSERT_EQ(errors().size(), 1);
        // The message names the file that was meant to be written, while the label in the window
        // repeats the reason given by the finished signal.
        EXPECT_TRUE(errors()[0].contains(QDir(desktop).filePath(c.entry))) << errors()[0].toStdString();
        EXPECT_TRUE(window->ProgressLabel()->text().contains(finished[0][1].toString()));
        window->close();
    }
}

TEST_F(NewVersionDownloadTest, ClosingTheWindowEndsTheDownloadAndLeavesNoFile)
{
    // The size keeps the download from being over before the window is closed.
    QByteArray bytes(8 * 1024 * 1024, 'x');
    publish("Big-Linux64.bin", bytes);
    QPointer<UpdateAlertWindow> window = open(check(page(folder), {"Big-Linux64.bin"}));
    QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
    ASSERT_TRUE(window->DirectDownloadSecureSocket()->isRunning());
    window->close();
    // The window is destroyed in the event loop, not within close(), so the test has to wait
    // before it looks at the desktop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(desktopFiles().isEmpty()) << desktopFiles().join(", ").toStdString();
    // Ending a download by closing its window is not reported as a failure.
    EXPECT_TRUE(errors().isEmpty());
}

} // namespace
