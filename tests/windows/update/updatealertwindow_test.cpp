// The new-version window without a network: its texts, the choice of the
// download file and address, the release-notes triangle, the product page,
// and the downloads it refuses to start.
#include "updatefixture.h"

#include "app/core/notificationtexts.h"
#include "app/formfont.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

namespace {

using UpdateAlert = UpdateFixture;

// There is no scheme, and the closing slash matters: an entry is appended to the page's path as it
// stands.
const QString kPage = QStringLiteral("lab.example:8443/Lumbrel/Downloads/");
const QString kLinux = QStringLiteral("TessaryLumbrelClient-3.9-Linux64.tar.gz");

TEST(UpdateAlertTexts, TheAnnouncementNamesThisProgramAndItsVersion)
{
    // The version is put into the sentence unchecked; an empty one leaves "Version ." and the rest
    // of the text intact.
    EXPECT_EQ(UpdateAlertWindow::Announcement("3.9"),
              "Tessary Lumbrel Client is now at Version 3.9.  It is recommended that you update your copy "
              "at your earliest opportunity.");
    EXPECT_EQ(UpdateAlertWindow::Announcement(""),
              "Tessary Lumbrel Client is now at Version .  It is recommended that you update your copy "
              "at your earliest opportunity.");
}

TEST(UpdateAlertTexts, EveryLineFeedOfTheReleaseNotesIsDoubled)
{
    // Line feeds are doubled one by one and carriage returns are left alone: "\r\n" becomes
    // "\r\n\n", and the two feeds of "a\n\nb" become four.
    const struct {
        const char *notes, *shown;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"first\nsecond", "first\n\nsecond"},
        {"trailing\n", "trailing\n\n"},
        {"windows\r\nline", "windows\r\n\nline"},
        {"a\n\nb", "a\n\n\n\nb"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateAlertWindow::ReleaseNotesText(c.notes), c.shown) << c.notes;
}

TEST(UpdateAlertTexts, TheFirstLinuxBuildIsChosenAndSavedUnderAPlainName)
{
    // The search ignores case and takes the first match, so "B-Linux64.tar.gz" wins over the later
    // "C-linux64.tar.gz". With no match the result is an empty string.
    EXPECT_EQ(UpdateAlertWindow::ChooseDownloadFile({"A-Win64.zip", "B-Linux64.tar.gz", "C-linux64.tar.gz"}),
              "B-Linux64.tar.gz");
    EXPECT_EQ(UpdateAlertWindow::ChooseDownloadFile({"A-Mac.dmg", "C-LINUX64.TGZ"}), "C-LINUX64.TGZ");
    EXPECT_EQ(UpdateAlertWindow::ChooseDownloadFile({"A-Win64.zip", "A-Mac.dmg"}), "");
    EXPECT_EQ(UpdateAlertWindow::ChooseDownloadFile({}), "");

    // An entry with a folder in it is refused whole, not cut down to its last part:
    // "builds/3.9/B-Linux64.tar.gz" gives an empty name. Backslashes and line feeds are refused
    // too, while spaces, "#" and "?" may stay.
    const struct {
        const char *entry, *name;
    } names[] = {
        {"B-Linux64.tar.gz", "B-Linux64.tar.gz"},
        {"B Linux64 #2?.tar.gz", "B Linux64 #2?.tar.gz"},
        {"builds/3.9/B-Linux64.tar.gz", ""},
        {"../../.profile", ""},
        {"Linux64/", ""},
        {"Linux64/..", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"C:\\Linux64\\x.tgz", ""},
        {"Linux64\n.tgz", ""},
    };
    for (const auto &n : names)
        EXPECT_EQ(UpdateAlertWindow::PlainFileName(n.entry), n.name) << n.entry;
}

TEST(UpdateAlertTexts, TheDownloadAddressIsAlwaysHttps)
{
    // Whatever scheme the page has is replaced by https, and its query and fragment are dropped.
    // The entry is encoded as raw text, so the percent sign of "X%23" becomes "%25" and gives
    // "X%2523". A page that is a bare host gets a slash before the entry, which keeps texts like
    // ".evil.example" or "@evil.example" in the path and out of the host.
    const struct {
        const char *page, *entry, *address;
    } cases[] = {
        {"lab.example:8443/Lumbrel/Downloads/", "X-Linux64.tgz", "https://lab.example:8443/Lumbrel/Downloads/X-Linux64.tgz"},
        {"lab.example/Downloads", "X-Linux64.tgz", "https://lab.example/DownloadsX-Linux64.tgz"}, // no "/" added
        {"http://lab.example/d/", "X-Linux64.tgz", "https://lab.example/d/X-Linux64.tgz"},
        {"ftp://lab.example/d/", "X-Linux64.tgz", "https://lab.example/d/X-Linux64.tgz"},
        // The entry is one path segment, whatever it holds.
        {"lab.example/d/", "X#1-Linux64.tgz", "https://lab.example/d/X%231-Linux64.tgz"},
        {"lab.example/d/", "X?v=2-Linux64.tgz", "https://lab.example/d/X%3Fv%3D2-Linux64.tgz"},
        {"lab.example/d/", "X%23-Linux64.tgz", "https://lab.example/d/X%2523-Linux64.tgz"},
        {"lab.example/d/", "Zoë Linux64.tgz", "https://lab.example/d/Zo%C3%AB%20Linux64.tgz"},
        {"lab.example/d/", "../X-Linux64.tgz", "https://lab.example/d/..%2FX-Linux64.tgz"},
        {"lab.example/d/?page=1#top", "X-Linux64.tgz", "https://lab.example/d/X-Linux64.tgz"},
        {"lab.example", ".evil.example/X-Linux64.tgz", "https://lab.example/.evil.example%2FX-Linux64.tgz"},
        {"lab.example:8443", "@evil.example/X-Linux64.tgz", "https://lab.example:8443/%40evil.example%2FX-Linux64.tgz"},
    };
    for (const auto &c : cases) {
        // The fully encoded form is compared because the default text of a QUrl shows some escapes
        // decoded, which could hide the difference tested here.
        const QUrl address = UpdateAlertWindow::DownloadAddress(c.page, c.entry);
        EXPECT_EQ(address.toString(QUrl::FullyEncoded), QString::fromUtf8(c.address)) << c.page << " " << c.entry;
    }
    // Without a host or without an entry the result is an invalid address, which a caller can test
    // for.
    EXPECT_FALSE(UpdateAlertWindow::DownloadAddress("", "X-Linux64.tgz").isValid()) << "no host";
    EXPECT_FALSE(UpdateAlertWindow::DownloadAddress("lab.example/d/", "").isValid()) << "no entry";
}

TEST_F(UpdateAlert, ItOpensCollapsedAndTheTriangleShowsTheReleaseNotes)
{
    // The guarded pointer lets the end of the test see that the check is destroyed along with the
    // window that became its parent.
    QPointer<ConfigFetch> fetch = check(kPage, {"X-Win64.zip", kLinux}, "Faster uploads.\nNew cards.");
    UpdateAlertWindow *window = open(fetch);
    EXPECT_EQ(fetch->parent(), window) << "the window keeps the check";
    EXPECT_EQ(window->windowTitle(), "New Version Available");
    EXPECT_EQ(window->StaticText1()->text(), UpdateAlertWindow::Announcement("3.9"));
    EXPECT_EQ(window->TextArea1()->toPlainText(), "Faster uploads.\n\nNew cards.");
    EXPECT_TRUE(window->TextArea1()->isReadOnly());
    EXPECT_EQ(window->myFileToDownload(), kLinux);
    // The label has its text from the start but stays hidden while no download has been tried.
    EXPECT_FALSE(window->ProgressLabel()->isVisible());
    EXPECT_EQ(window->ProgressLabel()->text(), "Downloading " + kLinux + " to desktop.");
    EXPECT_EQ(window->DownloadProgress()->value(), 0);
    EXPECT_EQ(window->size(), QSize(UpdateAlertWindow::kWidth, UpdateAlertWindow::kCollapsedHeight));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The three links, one under the other at the left.
    const struct {
        QLabel *link;
        int top;
        const char *text;
    } links[] = {{window->DownloadNow(), 66, "Download Now"},
                 {window->GotoWebSite(), 90, "Show Download Page"},
                 {window->Skip(), 114, "Later"}};
    // The links share the left edge at 20 and stand 24 pixels apart: 66, 90, 114.
    for (const auto &l : links) {
        EXPECT_EQ(l.link->text(), l.text);
        EXPECT_EQ(l.link->pos(), QPoint(20, l.top)) << l.text;
    }
    EXPECT_EQ(window->TriangleLabel()->text(), "Show Release Notes");
    EXPECT_EQ(window->TriangleLabel()->geometry(), QRect(42, 238, 314, 15));
    EXPECT_EQ(window->ProgressLabel()->palette().color(QPalette::WindowText), QColor(255, 9, 15));

    // Shown, the release notes are whole: the window reaches past the
    // notes' box by the form's margin of 20 (the design's expanded height
    // cut the box's last 37 pixels).
    window->DisclosureTriangle1()->click();
    // In Qt the bottom of a rectangle is its last row, one less than top plus height, hence the 1
    // before the margin of 20. Where the notes' box decides the height, 552 means a last row of
    // 531.
    EXPECT_EQ(window->height(), std::max(UpdateAlertWindow::kExpandedHeight,
                                         window->TextArea1()->geometry().bottom() + 1 + 20));
    EXPECT_EQ(window->height(), 552);
    EXPECT_EQ(window->TriangleLabel()->text(), "Hide Release Notes");
    window->DisclosureTriangle1()->click();
    // The second click has to restore the exact collapsed height, and the width stays the same
    // throughout.
    EXPECT_EQ(window->height(), UpdateAlertWindow::kCollapsedHeight);
    EXPECT_EQ(window->TriangleLabel()->text(), "Show Release Notes");
    EXPECT_EQ(window->width(), UpdateAlertWindow::kWidth);

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetch.isNull(); }, 5000)) << "closed, it goes with its check";
}

// The form's sizes are pixels: the version line 12, the links and labels
// 10, the release notes the desktop's own size (they were 10, 9 and 10).
TEST_F(UpdateAlert, ItsTextsHaveTheSizesOfItsForm)
{
    QPointer<ConfigFetch> fetch = check(kPage, {kLinux}, "Notes.");
    UpdateAlertWindow *window = open(fetch);
    EXPECT_EQ(FormFont::pixelSize(window->StaticText1()->font()), 12);
    // The casts bring the links and the plain labels to one pointer type, which the braced list
    // needs.
    for (QLabel *label : {static_cast<QLabel *>(window->DownloadNow()), static_cast<QLabel *>(window->GotoWebSite()),
                          static_cast<QLabel *>(window->Skip()), window->TriangleLabel(), window->ProgressLabel()})
        EXPECT_EQ(FormFont::pixelSize(label->font()), 10) << label->objectName().toStdString();
    // The size of the notes depends on the desktop, so it is compared with the system font and not
    // with a number.
    EXPECT_EQ(FormFont::pixelSize(window->TextArea1()->font()), FormFont::pixelSize(FormFont::system()));
    window->close();
}

// A download whose size the server does not give (-1) put the bar out of
// its range; it shows a busy bar instead, and a known size its share.
TEST_F(UpdateAlert, ADownloadOfUnknownSizeShowsABusyBar)
{
    QPointer<ConfigFetch> fetch = check(kPage, {kLinux}, "Notes.");
    UpdateAlertWindow *window = open(fetch);
    QProgressBar *bar = window->DownloadProgress();
    // The handler is called directly, so no download is needed. A QProgressBar whose minimum and
    // maximum are both 0 shows the busy state.
    window->DirectDownloadSecureSocket_ReceiveProgress(4096, -1);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_GE(bar->value(), 0);
    // A known size must bring the range back to 100 after the busy state: 50 of 200 bytes is a
    // quarter, so the value is 25.
    window->DirectDownloadSecureSocket_ReceiveProgress(50, 200);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 25);
    window->close();
}

TEST_F(UpdateAlert, TheHookOpensOneNewWindowPerReport)
{
    UpdateAlertWindow::RegisterHooks();
    StartupHooks::showNewVersionWindow(check(kPage, {kLinux}));
    StartupHooks::showNewVersionWindow(check(kPage, {kLinux}));
    int open = 0;
    // The hook returns nothing, so the windows are picked out of the application's top-level
    // widgets. Both must be visible at once and neither modal.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<UpdateAlertWindow *>(w)) {
            windows << window;
            open += window->isVisible() && !window->isModal();
        }
    }
    EXPECT_EQ(open, 2);
}

TEST_F(UpdateAlert, TheProductPageOpensOnlyAsAWebAddress)
{
    const struct {
        const char *page, *opened; // nullptr: refused
    } cases[] = {
        {"lab.example/Lumbrel/Downloads/", "http://lab.example/Lumbrel/Downloads/"},
        {"https://lab.example/downloads", "https://lab.example/downloads"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // The opened addresses and the messages add up over the rounds, so both are emptied before
        // each page is tried.
        opened.clear();
        Notifications::instance()->clearHistory();
        QPointer<UpdateAlertWindow> window = open(check(c.page, {kLinux}));
        QTest::mouseClick(window->GotoWebSite(), Qt::LeftButton);
        // An opened page closes the window; a refused one leaves it open with a single message.
        if (c.opened) {
            EXPECT_EQ(opened, QList<QUrl>{QUrl(c.opened)});
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "closed after opening the page";
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(errors().size(), 1);
            EXPECT_TRUE(window && window->isVisible()) << "the download is still offered";
        }
    }
}

TEST_F(UpdateAlert, LaterClosesTheWindowAndRecordsNothing)
{
    // The click destroys the window, so it is held by a guarded pointer that turns null.
    QPointer<UpdateAlertWindow> window = open(check(kPage, {kLinux}));
    QTest::mouseClick(window->Skip(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateAlert, ADownloadWithoutAUsableFileIsRefused)
{
    // Three ways to have no usable file: entries without a Linux build, no entries at all, and an
    // entry that is chosen for its "Linux64" but is no plain name. They share one message.
    const QStringList cases[] = {{"X-Win64.zip", "X-Mac.dmg"}, {}, {"Linux64/.."}};
    for (const QStringList &downloads : cases) {
        SCOPED_TRACE(downloads.join(", ").toStdString());
        Notifications::instance()->clearHistory();
        UpdateAlertWindow *window = open(check(kPage, downloads));
        QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
        EXPECT_FALSE(window->DirectDownloadSecureSocket()->isRunning());
        EXPECT_EQ(errors(), QStringList{UpdateAlertWindow::kDirectDownloadProblem()});
    }
    // The fixture does not create the desktop folder beforehand, so its absence shows that the
    // refusal came before any file work.
    EXPECT_FALSE(QFileInfo::exists(desktop)) << "nothing touched the desktop";
}

TEST_F(UpdateAlert, AnExistingFileIsReplacedOnlyWhenTheCustomerAgreesAndAFolderNever)
{
    // The folder has to be made here, since the test puts a file into it before the window is
    // opened.
    ASSERT_TRUE(QDir().mkpath(desktop));
    const QString target = QDir(desktop).filePath(kLinux);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the customer's own file");
    old.close();

    UpdateAlertWindow *window = open(check(kPage, {kLinux}));
    QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
    // The fixture's answer to the question is no unless a test sets it otherwise. Declining is the
    // customer's choice, so it brings no message and the label stays hidden.
    EXPECT_EQ(asked, QStringList{target});
    EXPECT_FALSE(window->DirectDownloadSecureSocket()->isRunning());
    EXPECT_FALSE(window->ProgressLabel()->isVisible());
    EXPECT_TRUE(errors().isEmpty());

    // A folder or a link of that name is not replaced, and nobody is asked.
    asked.clear();
    ASSERT_TRUE(QFile::remove(target));
    // The link points to a file that does not exist. QFileInfo::exists follows links and would
    // call such a path free, and writing through the link would create the file elsewhere, which
    // the last check of the test rules out.
    const QString elsewhere = QDir(home.path()).filePath("elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, target));
    QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
    // This removes the link itself, to make room for a folder of the same name.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir(desktop).mkdir(kLinux));
    QTest::mouseClick(window->DownloadNow(), Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(window->DirectDownloadSecureSocket()->isRunning());
    // One message for the link and one for the folder; neither led to a question.
    ASSERT_EQ(errors().size(), 2);
    EXPECT_TRUE(errors()[1].contains(target)) << errors()[1].toStdString();
    EXPECT_TRUE(window->ProgressLabel()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

} // namespace
