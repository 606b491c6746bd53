// The About window, the libcurl licence window, the help viewer, the
// run-sheet viewer and the price-list window: what each shows and what its
// links, buttons and File commands do.
#include "auxtestsupport.h"
#include "../main/mainfixture.h"
#include "diskwaits.h"

#include "app/buttons.h"
#include "app/core/notifications.h"
#include "app/globalmethods.h"
#include "app/labels.h"
#include "app/menubars.h"
#include "app/pictures.h"
#include "order/runsheet.h"
#include "windows/aux/about.h"
#include "windows/aux/auxhooks.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/helpviewer.h"
#include "windows/aux/libcurllicense.h"
#include "windows/aux/pricepage.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/runsheetviewer.h"

#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace {

using auxtest::openWindows;

using auxtest::settle;

// Adds to the main fixture what the auxiliary windows need: their hooks, known lab details in the
// preferences, and a URL opener that records each address in opened instead of starting a program.
// Tests read opened to see what a link or button would have launched.
class AuxWindowsTest : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        AuxWindows::RegisterHooks();
        // Returning true reports the address as opened. The lambda holds this, so TearDown has to
        // take it out before the fixture is gone.
        URLClickableTextClass::setUrlOpenerForTesting([this](const QUrl &url) {
            opened << url;
            return true;
        });
        Prefs::setValue(PrefKeys::Address, QStringLiteral("12 Darkroom Lane"));
        Prefs::setValue(PrefKeys::Phone, QStringLiteral("555-0100"));
        Prefs::setValue(PrefKeys::Website, QStringLiteral("www.tessary-lab.example"));
    }
    void TearDown() override
    {
        // Windows are deleted before the hooks and the opener are reset, so that none of them
        // outlives the test's replacements. The base fixture, set up first, is taken down last.
        auxtest::deleteVisibleWindows();
        URLClickableTextClass::setUrlOpenerForTesting(nullptr);
        AuxHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
        // The help tests point the resources folder at temporary folders that vanish with the
        // test, so it is set back to the source tree here.
        ProgramInfo::setResourcesFolder(testsupport::sourceDir() + QStringLiteral("/resources"));
        MainFixture::TearDown();
    }
    QList<QUrl> opened;
};

// ---- About ---------------------------------------------------------------------------

TEST_F(AuxWindowsTest, AboutShowsTheLabAndTheVersionAndOpensOnce)
{
    GlobalMethods::ShowAboutWindow();
    // The second call must not make another window: the count below stays at 1.
    GlobalMethods::ShowAboutWindow();
    ASSERT_EQ(openWindows<About>().size(), 1);
    About *about = openWindows<About>()[0];
    EXPECT_EQ(about->windowTitle(), "About Lumbrel");
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(about->size(), QSize(461, 415));
    EXPECT_EQ(about->LabLink()->text(), " Home Page");
    EXPECT_EQ(about->DeveloperLink()->text(), "Contact Developer");
    EXPECT_EQ(about->CloseWindow()->text(), "Return");
    EXPECT_EQ(about->URLClickableTextClass1()->text(), "uses libCurl under license");
    EXPECT_EQ(about->VersionBox()->text(), "3.8.5");
    EXPECT_EQ(about->AddressLabel1()->text(), "Tessary Photo Lab\n12 Darkroom Lane\nTel:  555-0100");
    EXPECT_EQ(about->Canvas1()->backdrop(), Pictures::CompanyLogo());
    EXPECT_EQ(about->LabLink()->textColor(), URLClickableTextClass::linkBlue());

    // Return closes it; the next About is a new window.
    QPointer<About> first(about);
    // Only a press and no release is sent: the control acts on the press. The QPointer turns null
    // once the window object is deleted, which is more than being hidden.
    QTest::mousePress(about->CloseWindow(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(first.isNull());
    GlobalMethods::ShowAboutWindow();
    ASSERT_EQ(openWindows<About>().size(), 1);
}

TEST_F(AuxWindowsTest, AboutLinksActOnThePress)
{
    GlobalMethods::ShowAboutWindow();
    ASSERT_EQ(openWindows<About>().size(), 1);
    About *about = openWindows<About>()[0];

    QTest::mousePress(about->DeveloperLink(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_EQ(opened[0].path(), About::developerAddress());
    // The subject is percent-encoded inside the mailto address; it is decoded fully before the
    // comparison, so the way its blanks were encoded does not matter.
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("subject", QUrl::FullyDecoded), "Inquiry regarding Lumbrel");

    QTest::mousePress(about->LabLink(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    // The preference holds the site without a scheme, and the link adds it.
    EXPECT_EQ(opened[1], QUrl("http://www.tessary-lab.example"));

    // Each press opens one more licence window; the About window stays.
    QTest::mousePress(about->URLClickableTextClass1(), Qt::LeftButton);
    QTest::mousePress(about->URLClickableTextClass1(), Qt::LeftButton);
    EXPECT_EQ(openWindows<libcurlLicense>().size(), 2);
    EXPECT_EQ(openWindows<About>().size(), 1);
}

// ---- libcurl licence -------------------------------------------------------------

TEST_F(AuxWindowsTest, TheLicenceIsTheNoticeOfTheSystemsLibcurlPackage)
{
    QString installed;
    for (const char *path : {"/usr/share/doc/libcurl4-openssl-dev/copyright", "/usr/share/doc/libcurl4/copyright"})
        if (installed.isEmpty())
            installed = QString::fromUtf8(testsupport::readFile(QLatin1String(path)));
    ASSERT_FALSE(installed.isEmpty());
    const QString notice = libcurlLicense::NoticeFromDebianCopyright(installed);
    const QStringList lines = notice.split('\n');
    // Each paragraph of the notice comes out as one line, whatever the line breaks in the package
    // file, so the six paragraphs can be checked by index.
    ASSERT_EQ(lines.size(), 6) << notice.toStdString();
    EXPECT_EQ(lines[0], "COPYRIGHT AND PERMISSION NOTICE");
    EXPECT_TRUE(lines[1].startsWith("Copyright (c) ") && lines[1].contains("Daniel Stenberg")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "All rights reserved.");
    EXPECT_TRUE(lines[3].startsWith("Permission to use, copy, modify, and distribute this software"));
    EXPECT_TRUE(lines[4].startsWith("THE SOFTWARE IS PROVIDED \"AS IS\""));
    EXPECT_TRUE(lines[5].startsWith("Except as contained in this notice"));
    EXPECT_EQ(libcurlLicense::Notice(), notice);
    EXPECT_TRUE(libcurlLicense::NoticeFromDebianCopyright("Format: x\n\nFiles: *\nLicense: MIT\n").isEmpty());
}

TEST_F(AuxWindowsTest, TheLicenceWindowClosesWithOKAndLinksToTheCurlSite)
{
    // Made with new because the window deletes itself when it closes; the QPointer below records
    // that.
    auto *licence = new libcurlLicense;
    licence->show();
    QPointer<libcurlLicense> kept(licence);
    EXPECT_EQ(licence->windowTitle(), "CURL License");
    EXPECT_EQ(licence->TextArea1()->toPlainText(), libcurlLicense::Notice());
    EXPECT_FALSE(licence->TextArea1()->isReadOnly());
    EXPECT_TRUE(licence->PushButton1()->isDefault());
    EXPECT_NE(licence->findChild<QMenuBar *>(), nullptr);
    // The window has a menu bar but nothing that answers Save, so Choose reports false.
    EXPECT_FALSE(MenuHandlers::Choose(licence, "FileSave"));

    QTest::mousePress(licence->URLClickableTextClass1(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>({libcurlLicense::curlWebSite()}));
    // Following the link must leave the window open; OK is what closes it.
    EXPECT_FALSE(kept.isNull());
    licence->PushButton1()->click();
    settle();
    EXPECT_TRUE(kept.isNull());
}

// ---- help ---------------------------------------------------------------------------

// Waits for the help page, or the line saying why there is none, to come in
// from its reading.
bool helpShown(Helpviewer *viewer)
{
    // An empty view means that the reading is still under way. A failure also puts text there, so
    // a true result does not yet say that the page was found.
    return QTest::qWaitFor([viewer] { return !viewer->HTMLViewer1()->toPlainText().isEmpty(); }, 60000);
}

TEST_F(AuxWindowsTest, HelpOpensTheHelpPageInANewWindowAtTheLeftOfTheScreen)
{
    // A resources folder whose name holds a blank, as the program's does.
    QTemporaryDir dir;
    const QString resources = dir.filePath("Tessary Lumbrel Client Resources");
    ASSERT_TRUE(testsupport::writeFile(resources + "/English/readme.html",
                                       testsupport::readFile(testsupport::sourceDir() + "/resources/English/readme.html")));
    ProgramInfo::setResourcesFolder(resources);

    GlobalMethods::ShowInstructions();
    GlobalMethods::ShowInstructions();
    const QList<Helpviewer *> help = openWindows<Helpviewer>();
    ASSERT_EQ(help.size(), 2);
    Helpviewer *viewer = help[0];
    EXPECT_EQ(viewer->windowTitle(), "Tessary Lumbrel Client Help");
    // The address is percent-encoded: each blank of the folder name appears as %20.
    EXPECT_TRUE(viewer->url().endsWith("Tessary%20Lumbrel%20Client%20Resources/English/readme.html"))
        << viewer->url().toStdString();
    ASSERT_TRUE(helpShown(viewer));
    EXPECT_TRUE(viewer->HTMLViewer1()->toPlainText().contains("Choosing pictures"));
    const int bar = viewer->findChild<QMenuBar *>()->sizeHint().height();
    // The menu bar is added to the design's height of 550, so a bar 22 pixels high would give a
    // window of 572. Its height depends on the style and is asked for here instead of being fixed.
    EXPECT_EQ(viewer->size(), QSize(690, 550 + bar));
    EXPECT_EQ(viewer->HTMLViewer1()->size(), QSize(650, 516));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(viewer->pos(), available.topLeft() + QPoint(0, 50));
    // The second window takes the same place as the first; the windows are not cascaded.
    EXPECT_EQ(help[1]->pos(), viewer->pos());

    // No language folder: a notification and no window.
    qDeleteAll(help);
    ProgramInfo::setResourcesFolder(dir.filePath("nowhere"));
    GlobalMethods::ShowInstructions();
    EXPECT_TRUE(openWindows<Helpviewer>().isEmpty());
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().startsWith("Error: Online help is not available with this version."));
}

// The help page, and the picture it shows, are read on a worker: the GUI
// thread opens neither, also to lay the page out and draw it. Its links
// still scroll within it or go to the desktop as before; a page that
// cannot be read says so, naming it.
TEST_F(AuxWindowsTest, TheHelpPageIsReadOffTheGuiThreadAndItsLinksStillWork)
{
    QTemporaryDir dir;
    const QString english = dir.filePath("Tessary Lumbrel Client Resources/English");
    QByteArray page = "<html><head><meta charset=\"utf-8\"></head><body>"
                      "<p><a href=\"#sending\">Sending the order</a> \xe2\x80\x94 <a href=\"https://lab.example/help\">the lab</a>"
                      " <a href=\"other.html\">elsewhere</a></p><img src=\"shots/main%20window.png\">";
    // The filler pushes the "sending" anchor well below the visible part, so that following the
    // link has to move the scroll bar.
    for (int i = 0; i < 300; ++i)
        page += "<p>Choosing pictures, line " + QByteArray::number(i) + "</p>";
    page += "<a name=\"sending\"></a><h2>Sending</h2></body></html>";
    ASSERT_TRUE(testsupport::writeFile(english + "/readme.html", page));
    QImage shot(120, 80, QImage::Format_RGB32);
    shot.fill(Qt::darkCyan);
    QDir().mkpath(english + "/shots");
    // The file name has a blank and the page writes it as %20, so the picture is found only if the
    // reference is decoded before the file is opened.
    ASSERT_TRUE(shot.save(english + "/shots/main window.png"));
    ProgramInfo::setResourcesFolder(dir.filePath("Tessary Lumbrel Client Resources"));

    // Started after the test's own files are written, so that the counts belong to the window. At
    // least two reads are expected elsewhere, one for the page and one for the picture.
    DiskWaits::start({"/readme.html", ".png"});
    GlobalMethods::ShowInstructions();
    ASSERT_EQ(openWindows<Helpviewer>().size(), 1);
    Helpviewer *viewer = openWindows<Helpviewer>()[0];
    QTextBrowser *view = viewer->HTMLViewer1();
    ASSERT_TRUE(helpShown(viewer));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // A text view may fetch a picture as late as its layout or drawing. Drawing here, before the
    // count is checked, would bring out such a read on the GUI thread.
    view->grab(); // laid out and drawn, the picture with it
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);
    EXPECT_GE(DiskWaits::elsewhere().reads, 2);
    // The page holds the dash as UTF-8 bytes, so this also checks the decoding.
    EXPECT_TRUE(view->toPlainText().contains("Sending the order \u2014 the lab"));
    // The picture is looked up under the address as the page writes it, still encoded, and must
    // already be an image held by the document.
    const QVariant picture = view->document()->resource(QTextDocument::ImageResource, QUrl("shots/main%20window.png"));
    EXPECT_EQ(picture.value<QImage>().size(), QSize(120, 80));

    // The signal is emitted directly, so no mouse position over the link text has to be worked
    // out. The three addresses take three ways: an anchor scrolls, another local page does
    // nothing, and a web address goes to the opener.
    emit view->anchorClicked(QUrl("#sending"));
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    emit view->anchorClicked(QUrl("other.html"));
    EXPECT_TRUE(opened.isEmpty());
    emit view->anchorClicked(QUrl("https://lab.example/help"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://lab.example/help")}));
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);

    // No page in the language folder: the window says which file it lacks.
    QFile::remove(english + "/readme.html");
    GlobalMethods::ShowInstructions();
    const QList<Helpviewer *> both = openWindows<Helpviewer>();
    ASSERT_EQ(both.size(), 2);
    // The order of openWindows is not relied on: the new window is the one that is not the first
    // viewer.
    Helpviewer *missing = both[0] == viewer ? both[1] : both[0];
    ASSERT_TRUE(helpShown(missing));
    const QString said = missing->HTMLViewer1()->toPlainText();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(english + "/readme.html"))) << said.toStdString();
    EXPECT_TRUE(said.contains("No such file")) << said.toStdString();
}

// ---- run sheet -------------------------------------------------------------------

TEST_F(AuxWindowsTest, TheOrderSummaryRefreshesFromTheCurrentOrderAndAReviewCannot)
{
    state->PurchaseOrder = QStringLiteral("PO-1");
    // The second argument says whether the window shows the current order and may refresh it. With
    // false, as in the review further down, the button is neither visible nor enabled.
    RunSheetViewer summary(GlobalMethods::CreateRunSheet(), true);
    summary.show();
    const QString first = summary.OrderDisplay()->toPlainText();
    EXPECT_TRUE(first.contains("PO-1"));
    EXPECT_TRUE(summary.OrderDisplay()->isReadOnly());
    EXPECT_TRUE(summary.PushButton1()->isVisible());
    EXPECT_EQ(summary.PushButton1()->height(), 25);
    EXPECT_EQ(summary.StaticText1()->text().left(30), "This shows your current order ");

    state->PurchaseOrder = QStringLiteral("PO-2");
    // A change of the order does not reach an open summary by itself; the text stays as it was
    // until the button is clicked.
    EXPECT_EQ(summary.OrderDisplay()->toPlainText(), first);
    summary.PushButton1()->click();
    EXPECT_EQ(summary.OrderDisplay()->toPlainText(), GlobalMethods::CreateRunSheet());
    EXPECT_TRUE(summary.OrderDisplay()->toPlainText().contains("PO-2"));

    RunSheetViewer review(QStringLiteral("the unfinished order"), false);
    review.show();
    EXPECT_FALSE(review.PushButton1()->isVisible());
    EXPECT_FALSE(review.PushButton1()->isEnabled());
    // A default button could still react to Return while out of sight. The text must stay, since a
    // refresh would replace the reviewed order with the current one.
    QTest::keyClick(&review, Qt::Key_Return);
    EXPECT_EQ(review.OrderDisplay()->toPlainText(), "the unfinished order");
}

TEST_F(AuxWindowsTest, SaveTextWritesTheTextOnShowAndSaysWhenItCannot)
{
    RunSheetViewer viewer(QStringLiteral("line 1\nline 2"), false);
    viewer.show();
    QStringList suggested;
    QString answer = path("saved.txt");
    // Stands in for the file dialog. It returns answer by reference, so a later assignment changes
    // what the next save gets, and an empty answer means cancelled.
    AuxHooks::chooseSaveFile = [&](QWidget *, const QString &name) {
        suggested << name;
        return answer;
    };
    // The old text has 24 characters and the new one 13. Writing over it without cutting the file
    // off would leave 11 old characters at the end, and the comparison would fail.
    ASSERT_TRUE(testsupport::writeFile(answer, "an older and longer file"));
    EXPECT_TRUE(MenuHandlers::Choose(&viewer, "FileSave"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return testsupport::readFile(answer) == "line 1\nline 2"; }, 60000))
        << testsupport::readFile(answer).toStdString();
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_EQ(suggested[0], "Tessary Photo Lab Order " + QDate::currentDate().toString("yyyy-MM-dd"));

    // The lab's company name never moves the proposal into another folder.
    Prefs::setValue(PrefKeys::Company, QStringLiteral("../Lab/Photo"));
    EXPECT_TRUE(MenuHandlers::Choose(&viewer, "FileSave"));
    ASSERT_EQ(suggested.size(), 2);
    EXPECT_EQ(suggested[1], "..LabPhoto Order " + QDate::currentDate().toString("yyyy-MM-dd"));
    // If a separator were left in the proposal, fileName would return only the part after it and
    // the two would differ.
    EXPECT_EQ(QFileInfo(suggested[1]).fileName(), suggested[1]);
    Prefs::setValue(PrefKeys::Company, QStringLiteral("Tessary Photo Lab"));

    // A file that cannot be made: the customer is told, naming it.
    ASSERT_TRUE(testsupport::writeFile(path("plain-file"), "x"));
    // A plain file stands where the folder should be, so the save must fail.
    answer = path("plain-file/saved.txt");
    MenuHandlers::Choose(&viewer, "FileSave");
    // The write runs off the GUI thread, so its failure is reported some time after Choose returns
    // and has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 60000));
    EXPECT_TRUE(notices().last().startsWith("Error: ")) << notices().last().toStdString();
    EXPECT_TRUE(notices().last().contains("plain-file/saved.txt"));
    EXPECT_EQ(viewer.OrderDisplay()->toPlainText(), "line 1\nline 2");

    // Cancelled: nothing written, nothing said.
    const qsizetype before = notices().size();
    answer.clear();
    MenuHandlers::Choose(&viewer, "FileSave");
    EXPECT_EQ(notices().size(), before);
}

// Save Text writes on a writer of its own: the GUI thread waits for no sync
// of the disk, a window closed right after the save still has its text
// saved, and two saves of one file one right after the other end with the
// later text.
TEST_F(AuxWindowsTest, SaveTextWritesOffTheGuiThreadAndOutlivesItsWindow)
{
    // The blanks and the ampersand in the name have to come through to the disk unchanged.
    const QString answer = path("Order of Berg & Lind 2026-12-17.txt");
    AuxHooks::chooseSaveFile = [&](QWidget *, const QString &) { return answer; };
    QString longest;
    for (int i = 0; i < 2000; ++i)
        longest += QStringLiteral("IMG_%1.jpg  8x10 Glossy Print, Bordered  1  $4.95\n").arg(i, 4, 10, QLatin1Char('0'));
    DiskWaits::start({".txt"});
    auto *first = new RunSheetViewer(QStringLiteral("the first text"), false);
    first->show();
    EXPECT_TRUE(MenuHandlers::Choose(first, "FileSave"));
    // Deleted straight after the save was chosen, without running the event loop, so the writer
    // must own its copy of the text and must not need the window.
    delete first;
    auto *later = new RunSheetViewer(longest, false);
    later->show();
    EXPECT_TRUE(MenuHandlers::Choose(later, "FileSave"));
    delete later;
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::readFile(answer) == longest.toUtf8(); }, 60000))
        << testsupport::readFile(answer).left(200).toStdString();
    EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0);
    // At least one sync for each of the two saves. Neither may be dropped, and none may run on the
    // GUI thread.
    EXPECT_GE(DiskWaits::elsewhere().syncs, 2);
    EXPECT_TRUE(notices().isEmpty()) << notices().join('\n').toStdString();
}

// ---- price list ------------------------------------------------------------------

// Waits for the window's opening to end: the page shown, or the opening failed.
bool openingEnded(PriceWindow *window)
{
    // A failed window closes and deletes itself, so it is watched through a QPointer, and the null
    // check has to come before the calls. True only says that the opening has ended; callers still
    // ask failed.
    QPointer<PriceWindow> kept(window);
    return QTest::qWaitFor([&] { return kept.isNull() || kept->failed() || !kept->HTMLlist().isEmpty(); }, 60000);
}

TEST_F(AuxWindowsTest, ThePriceWindowShowsThePageAndHandsItToTheBrowser)
{
    const QString list = QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"));
    ASSERT_TRUE(CalculateOrder::setXmlstring(list));
    auto *window = new PriceWindow;
    window->show();
    ASSERT_TRUE(openingEnded(window));
    EXPECT_FALSE(window->failed());
    EXPECT_EQ(window->windowTitle(), "Services Available through Tessary Lumbrel Client");
    EXPECT_EQ(window->HTMLlist(), PricePage::pageFile());
    EXPECT_TRUE(PricePage::isUsablePage(PricePage::pageFile()));
    const QString shown = window->HTMLViewer1()->toPlainText();
    EXPECT_TRUE(shown.contains("Wallet Prints by Quantity"));
    EXPECT_TRUE(shown.contains("0.35"));
    // The canvas services are left out of the page, here with the lab's real list.
    EXPECT_FALSE(shown.contains("Gallery Canvas"));
    EXPECT_TRUE(window->PushButton1()->isDefault());
    EXPECT_EQ(window->StaticText1()->text(), "Select \"Open in Browser\" if you wish to print.");

    window->PushButton2()->click();
    // The browser gets the kept file itself as a file address, not a copy of it.
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(PricePage::pageFile())}));
    QPointer<PriceWindow> kept(window);
    window->PushButton1()->click();
    settle();
    EXPECT_TRUE(kept.isNull());

    // The page is kept: a later opening shows it without the list.
    CalculateOrder::setXmlstring(QString());
    window = new PriceWindow;
    window->show();
    ASSERT_TRUE(openingEnded(window));
    EXPECT_FALSE(window->failed());
    EXPECT_TRUE(window->HTMLViewer1()->toPlainText().contains("Wallet Prints by Quantity"));
    delete window;
}

// The window shows at once, at its design's size, and the page comes from a
// worker: the GUI thread neither reads "Prices.html" nor waits for its sync,
// whether the page is made from the list or already there, and whether one
// window opens or two at once; nor does it read a picture that a page kept
// from before names, to lay the page out and draw it. "Open in Browser" is
// on once the page is in.
TEST_F(AuxWindowsTest, ThePriceWindowObtainsAndReadsItsPageOffTheGuiThread)
{
    const QString list = QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"));
    const QString logo = QFileInfo(PricePage::pageFile()).absolutePath() + "/lab logo.png";
    // One way for the page to come about per case. With pageThere the file exists before the
    // window opens and the list is emptied; otherwise the window has to make the page. picture is
    // used together with pageThere, because it edits the file already made.
    const struct {
        const char *name;
        bool pageThere;
        bool picture; // the page kept names a picture beside it
        int windows;
    } cases[] = {
        {"no page", false, false, 1},
        {"a usable page", true, false, 1},
        {"a usable page naming a picture", true, true, 1},
        {"no page, two windows at once", false, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a page, so one kept by the case before cannot stand in for one
        // that should be made.
        QFile::remove(PricePage::pageFile());
        ASSERT_TRUE(CalculateOrder::setXmlstring(list));
        if (c.pageThere) {
            // Made here on the GUI thread, which is why the counting starts only further down.
            ASSERT_TRUE(PricePage::Obtain(PricePage::pageFile(), list).ok);
            CalculateOrder::setXmlstring(QString());
        }
        if (c.picture) {
            QByteArray page = testsupport::readFile(PricePage::pageFile());
            // Without this tag the replacement would change nothing and the case would pass with
            // no picture in the page.
            ASSERT_TRUE(page.contains("<BODY>"));
            page.replace("<BODY>", "<BODY><img src=\"lab%20logo.png\"/>");
            ASSERT_TRUE(testsupport::writeFile(PricePage::pageFile(), page));
            QImage picture(90, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkRed);
            ASSERT_TRUE(picture.save(logo));
            // The edited page must still count as usable; otherwise the window would make a new
            // one and the picture reference would be lost.
            ASSERT_TRUE(PricePage::isUsablePage(PricePage::pageFile()));
        }
        DiskWaits::start({"/Prices.html", ".png"});
        std::vector<std::unique_ptr<PriceWindow>> windows;
        std::vector<QSize> sizes;
        // Windows are opened first and waited for in a second loop, so in the last case both
        // openings are under way at the same time.
        for (int i = 0; i < c.windows; ++i) {
            windows.emplace_back(new PriceWindow);
            windows.back()->show();
            // Taken right after show, before the page can have come in; the comparison below shows
            // that the arriving page does not resize the window.
            sizes.push_back(windows.back()->size());
        }
        for (int i = 0; i < c.windows; ++i) {
            PriceWindow *window = windows[i].get();
            ASSERT_TRUE(openingEnded(window));
            ASSERT_FALSE(window->failed());
            EXPECT_TRUE(window->HTMLViewer1()->toPlainText().contains("Wallet Prints by Quantity"));
            EXPECT_TRUE(window->PushButton2()->isEnabled());
            EXPECT_EQ(window->size(), sizes[i]);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Drawn before the counts are checked, so that a picture fetched late, during layout
            // or drawing, would count as a GUI-thread read.
            window->HTMLViewer1()->grab(); // laid out and drawn
        }
        // The counts are checked before isUsablePage is called again below, since that call looks
        // at the file from the GUI thread itself.
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0);
        EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);
        if (c.picture) {
            const QVariant shown = windows[0]->HTMLViewer1()->document()->resource(QTextDocument::ImageResource,
                                                                                    QUrl("lab%20logo.png"));
            EXPECT_EQ(shown.value<QImage>().size(), QSize(90, 30));
            // Removed so that the next case does not find a picture that belongs to this one.
            QFile::remove(logo);
        }
        // At least one read for each window: 1 in the cases with one window, 2 in the last.
        EXPECT_GE(DiskWaits::elsewhere().reads, c.windows);
        EXPECT_TRUE(PricePage::isUsablePage(PricePage::pageFile()));
    }
}

// "Open in Browser" on a desktop with no browser set up: the customer is
// told that the price page could not be opened, and the window stays.
TEST_F(AuxWindowsTest, OpenInBrowserWithNoBrowserSaysThePageCouldNotBeOpened)
{
    const QString list = QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"));
    ASSERT_TRUE(CalculateOrder::setXmlstring(list));
    // Replaces the fixture's opener: the address is still recorded, but false reports that nothing
    // could open it.
    URLClickableTextClass::setUrlOpenerForTesting([this](const QUrl &url) {
        opened << url;
        return false;
    });
    QPointer<PriceWindow> window(new PriceWindow);
    window->show();
    ASSERT_TRUE(openingEnded(window));
    ASSERT_FALSE(window->failed());
    // Cleared after the window is in, so the one notification counted below must come from the
    // click.
    Notifications::instance()->clearHistory();
    window->PushButton2()->click();
    settle();
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(PricePage::pageFile())}));
    const QList<Notification> told = Notifications::instance()->history();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].message, "The desktop could not open \"" + QDir::toNativeSeparators(PricePage::pageFile()) +
                                   "\": no program to open it is set up on this computer.");
    EXPECT_FALSE(window.isNull());
    delete window;
}

TEST_F(AuxWindowsTest, WithoutAPageOrAListThePriceWindowSaysSoAndCloses)
{
    QFile::remove(PricePage::pageFile());
    CalculateOrder::setXmlstring(QString());
    QStringList messages;
    // Takes the place of the message box, so the test does not stop at a dialog, and keeps the
    // text for the check.
    AuxHooks::showMessage = [&](QWidget *, const QString &text) { messages << text; };
    QPointer<PriceWindow> window(new PriceWindow);
    window->show();
    ASSERT_TRUE(openingEnded(window));
    // Depending on timing, the window may already be gone when the opening ends, or still be there
    // with its failure set; both are accepted, and the wait below then insists that it closes.
    EXPECT_TRUE(window.isNull() || window->failed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    // Comparing the whole list also shows that the message came once and not twice.
    EXPECT_EQ(messages, QStringList({PriceWindow::kPriceListProblem()}));
    EXPECT_FALSE(QFile::exists(PricePage::pageFile()));
}

} // namespace
