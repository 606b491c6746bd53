// The widget-free shared helpers.
#include "app/core/globalmethods.h"
#include "app/core/labmodule.h"
#include "app/core/programinfo.h"
#include "settings/savefile.h"

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace GlobalMethods;

namespace {
// Runs the shared helpers against real files and threads: sizes as text, text files, the program's
// folders, file names, the count of open upload windows and the network check. Folder tests create
// a TempAppData, and where they need the working folder they call CheckPrefsFolders first, which
// makes it. Permissions are checked either by masking them with the bits below or as a whole mode
// through modeOf. The upload count and the network hosts outlive a test, so the tests that change
// them reset them before they end.
constexpr QFile::Permissions kGroupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
}

TEST(FormatBytes, UnitsAndBounds)
{
    // A unit's upper limit still belongs to the smaller unit: 1048576 prints as 1024 KB, one byte
    // more as 1.0 MB. KB are rounded to whole numbers (1536 / 1024 = 1.5 gives 2), MB keep one
    // decimal, and nothing larger follows, so 10 GiB stays in MB. A negative count stays in bytes.
    const struct {
        qint64 n;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},           {1024, "1024 bytes"},      {1025, "1 KB"},
        {1048575, "1024 KB"},     {1048576, "1024 KB"},      {1048577, "1.0 MB"},
        {5242880, "5.0 MB"},      {-5, "-5 bytes"},          {1536, "2 KB"},
        {10LL << 30, "10240.0 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
}

TEST(TextFiles, WrittenAndReadBackUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run sheet.txt");
    // Mixed line ends, a letter outside ASCII and no final line end: translating line ends or
    // encoding in another way than UTF-8 would show.
    const QString text = QString::fromUtf8("Line one\r\nZweite Zeile \u00e9\rlast without end");
    ASSERT_TRUE(SaveToTextFile(path, text));
    EXPECT_EQ(testsupport::readFile(path), text.toUtf8());
    QString back;
    ASSERT_TRUE(OpenTextFile(path, &back));
    EXPECT_EQ(back, text);

    // An empty text replaces the earlier content.
    ASSERT_TRUE(SaveToTextFile(path, QString()));
    EXPECT_EQ(QFileInfo(path).size(), 0);

    QString error;
    EXPECT_FALSE(OpenTextFile(dir.filePath("missing.txt"), &back, &error));
    EXPECT_TRUE(error.contains("missing.txt"));
    EXPECT_FALSE(SaveToTextFile(dir.filePath("no/such/folder/x.txt"), "x", &error));
    EXPECT_TRUE(error.contains("x.txt"));
}

TEST(EraseScratchFiles, EmptiesTheFolderAndFollowsNoLink)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(CheckPrefsFolders());
    QTemporaryDir dir;
    const QString scratch = data.programFolder() + "/scratch";
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(testsupport::writeFile(scratch + "/a.jpg", "a"));
    ASSERT_TRUE(testsupport::writeFile(scratch + "/.hidden", "h"));
    ASSERT_TRUE(testsupport::writeFile(scratch + "/sub/b.jpg", "b"));
    ASSERT_TRUE(testsupport::writeFile(scratch + "/sub/deeper/c.jpg", "c"));
    ASSERT_TRUE(testsupport::writeFile(outside + "/keep.jpg", "k"));
    ASSERT_TRUE(QFile::link(outside, scratch + "/link-to-outside"));

    EXPECT_TRUE(EraseScratchFiles(scratch));
    EXPECT_TRUE(QFileInfo(scratch).isDir());
    // A plain listing leaves out hidden files and broken links; with Hidden and System a leftover
    // of that kind fails the test.
    EXPECT_TRUE(QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.jpg")) << "a link was followed";

    EXPECT_TRUE(EraseScratchFiles(scratch)); // an empty folder stays as it is
    EXPECT_TRUE(QFileInfo(scratch).isDir());

    ASSERT_TRUE(testsupport::writeFile(scratch + "/sub/b.jpg", "b"));
    EXPECT_TRUE(RemoveFolder(scratch));
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

// A folder name built from an empty, "." or ".." child name, the program's
// folder itself, and anything outside it are never emptied.
TEST(EraseScratchFiles, RefusesFoldersOutsideTheProgramsFolder)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(CheckPrefsFolders());
    QTemporaryDir dir;
    const QString program = data.programFolder();
    const QString temp = WorkingFolder();
    ASSERT_TRUE(testsupport::writeFile(program + "/com.vandrisk.TessaryLumbrelClient.plist", "<plist/>"));
    ASSERT_TRUE(testsupport::writeFile(temp + "/Order-1/photo.jpg", "p"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("elsewhere/keep.jpg"), "k"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), temp + "/link-to-elsewhere"));

    // The Temp folder may be emptied under its plain name, as the end of this test shows, but not
    // when spelled with a closing slash, "/." or "/Order-1/..": a caller joining a bad child name
    // meant one order and would lose them all. A link is refused even though it lies inside Temp,
    // because its target does not.
    const QString refused[] = {
        QString(), ".", "..", temp + "/", temp + "/.", temp + "/..", temp + "/Order-1/..",
        program, program + "/", data.path(), dir.filePath("elsewhere"), temp + "/link-to-elsewhere",
        temp + "/missing", "/",
    };
    for (const QString &folder : refused) {
        // The question and both acts are tried, so the refusal has to hold inside the erasing
        // functions too, not just in MayEraseFolder.
        EXPECT_FALSE(MayEraseFolder(folder)) << folder.toStdString();
        EXPECT_FALSE(EraseScratchFiles(folder)) << folder.toStdString();
        EXPECT_FALSE(RemoveFolder(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(program + "/com.vandrisk.TessaryLumbrelClient.plist"));
    EXPECT_TRUE(QFileInfo::exists(temp + "/Order-1/photo.jpg"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("elsewhere/keep.jpg")));

    EXPECT_TRUE(MayEraseFolder(temp));
    EXPECT_TRUE(MayEraseFolder(temp + "/Order-1"));
}

TEST(ProgramFolders, MadeOwnerOnlyAndAFileInTheWayIsReplaced)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(testsupport::writeFile(data.programFolder(), "a file where the folder goes"));
    ASSERT_TRUE(CheckPrefsFolders());
    EXPECT_EQ(LabModule::ApplicationPrefsFolder, "Tessary Lumbrel Client");
    EXPECT_TRUE(QFileInfo(data.programFolder()).isDir());
    EXPECT_TRUE(QFileInfo(data.programFolder() + "/Temp").isDir());
    // Masked because Qt also reports the current user's access in separate flags, which say
    // nothing about group and others.
    EXPECT_EQ(QFile::permissions(data.programFolder()) & kGroupOrOthers, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(data.programFolder() + "/Temp") & kGroupOrOthers, QFile::Permissions());

    // A file named "Temp" is replaced; an existing Temp keeps its orders.
    QDir(data.programFolder()).rmdir("Temp");
    ASSERT_TRUE(testsupport::writeFile(data.programFolder() + "/Temp", "x"));
    ASSERT_TRUE(CheckPrefsFolders());
    EXPECT_TRUE(QFileInfo(data.programFolder() + "/Temp").isDir());
    ASSERT_TRUE(testsupport::writeFile(data.programFolder() + "/Temp/Order1/Order Data.vedErera", "<Order/>"));
    // An older, readable program folder is tightened.
    QFile::setPermissions(data.programFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadOther | QFile::ExeOther);
    ASSERT_TRUE(CheckPrefsFolders());
    EXPECT_TRUE(QFileInfo::exists(data.programFolder() + "/Temp/Order1/Order Data.vedErera"));
    EXPECT_EQ(QFile::permissions(data.programFolder()) & kGroupOrOthers, QFile::Permissions());
    EXPECT_EQ(WorkingFolder(), data.programFolder() + "/Temp");
}

// A worker asked for a folder inside the program's folder before the
// window's thread had made that one, or in the same instant as another
// thread: it was told the folder could not be made (the greeting-card
// cache said so on a loaded machine). Both are made, each level owner only.
TEST(ProgramFolders, AFolderIsMadeWithTheFoldersAboveItAndByTwoThreadsAtOnce)
{
    testsupport::TempAppData data;
    const QString deep = data.programFolder() + "/Greeting Cards/Thumbnails";
    ASSERT_FALSE(QFileInfo::exists(data.programFolder()));
    ASSERT_TRUE(CreatePrefsFolders(deep));
    for (const QString &folder : {data.programFolder(), data.programFolder() + "/Greeting Cards", deep})
        EXPECT_EQ(testsupport::modeOf(folder), 0700) << folder.toStdString();
    // A file in the way of a folder above is the customer's: it stays.
    const QString blocker = data.path() + "/blocker";
    ASSERT_TRUE(testsupport::writeFile(blocker, "the customer's file"));
    // CheckPrefsFolders replaces a file that bears the name of its own folder; here the file sits
    // where a parent outside the program's folder would go, and the call must fail.
    EXPECT_FALSE(CreatePrefsFolders(blocker + "/share/inner"));
    EXPECT_EQ(testsupport::readFile(blocker), "the customer's file");

    // Two threads, released together, make the same new folders 200 times.
    for (int round = 0; round < 200; ++round) {
        // A new name each round, with two levels missing, as an existing folder leaves nothing to
        // race for.
        const QString folder = QStringLiteral("%1/race-%2/inner").arg(data.path()).arg(round);
        std::atomic<int> ready{0};
        std::atomic<bool> made[2] = {false, false};
        const auto make = [&](int i) {
            ++ready;
            // Spins until both threads have counted themselves in, so that differing start times
            // do not keep the two calls apart.
            while (ready.load() < 2) {
            }
            made[i] = CreatePrefsFolders(folder);
        };
        std::thread a(make, 0), b(make, 1);
        // Both joins come before the ASSERT, which leaves the test at once: destroying a thread
        // not yet joined ends the process.
        a.join();
        b.join();
        ASSERT_TRUE(made[0] && made[1]) << "round " << round;
    }
}

// A "Temp" folder found with mode 0777 stayed so, and files were written as
// the umask allowed (0666 under umask 000).
TEST(ProgramFolders, UnderAnOpenUmaskEveryFolderIsOwnerOnlyAndEveryFileWrittenToo)
{
    testsupport::TempAppData data;
    // With the umask open, modes are no longer narrowed by the system, so 0700 and 0600 must be
    // asked for by the code itself.
    testsupport::OpenUmask open;
    ASSERT_TRUE(CheckPrefsFolders());
    EXPECT_EQ(testsupport::modeOf(data.programFolder()), 0700);
    EXPECT_EQ(testsupport::modeOf(WorkingFolder()), 0700);
    for (const QString &folder : {data.programFolder(), WorkingFolder()})
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(CheckPrefsFolders());
    EXPECT_EQ(testsupport::modeOf(data.programFolder()), 0700);
    EXPECT_EQ(testsupport::modeOf(WorkingFolder()), 0700);

    const QString text = QDir(data.path()).filePath("transcript.txt");
    ASSERT_TRUE(SaveToTextFile(text, "saved"));
    EXPECT_EQ(testsupport::modeOf(text), 0600);
    // A mode its owner gave the file since stays; the program's own files
    // are made owner only again.
    ASSERT_TRUE(QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(SaveToTextFile(text, "again"));
    EXPECT_EQ(testsupport::modeOf(text), 0640);
    ASSERT_TRUE(SaveFile::WriteWhole(text, "own", SaveFile::Mode::OwnerOnly).ok);
    EXPECT_EQ(testsupport::modeOf(text), 0600);
}

TEST(CleanFileName, RemovesWhatTheServerCannotTakeAndControlCharacters)
{
    // The characters are dropped, not replaced, so two names can become one: a/b and ab both give
    // ab.
    EXPECT_EQ(CleanFileName("a/b:c*d<e>f|g\\h?i\"j"), "abcdefghij");
    EXPECT_EQ(CleanFileName("Beach, 2024 (1).jpg"), "Beach, 2024 (1).jpg");
    // Without its line break the name can no longer spread over two lines of an FTP command.
    EXPECT_EQ(CleanFileName("x\r\nRMD y\t\x01z"), "xRMD yz");
    EXPECT_EQ(CleanFileName(QString::fromUtf8("Fot\u00f6 \u5199\u771f.jpg")), QString::fromUtf8("Fot\u00f6 \u5199\u771f.jpg"));
}

TEST(UploadsInProgress, TrueWhileAnUploadWindowIsOpen)
{
    EXPECT_FALSE(CheckForUploadsInProgress());
    UploadWindowOpened();
    UploadWindowOpened();
    EXPECT_TRUE(CheckForUploadsInProgress());
    UploadWindowClosed();
    // One of the two windows is still open; a mere flag would have been cleared.
    EXPECT_TRUE(CheckForUploadsInProgress());
    UploadWindowClosed();
    EXPECT_FALSE(CheckForUploadsInProgress());
    UploadWindowClosed(); // one close too many does not go below none
    // Had the extra close reached -1, this opening would only come back to 0 and the next check
    // would fail.
    UploadWindowOpened();
    EXPECT_TRUE(CheckForUploadsInProgress());
    UploadWindowClosed();
    EXPECT_FALSE(CheckForUploadsInProgress());
}

TEST(CheckForNetwork, AnswersLaterWithoutBlockingTheCaller)
{
    QObject context;
    // Reachable needs both hosts found and two different addresses, so one answer given for every
    // name does not count.
    struct Case {
        QStringList hosts;
        bool reachable;
    } cases[] = {
        {{"127.0.0.1", "127.0.0.2"}, true},
        {{"127.0.0.1", "127.0.0.1"}, false}, // the same address twice
        {{"127.0.0.1", "no-such-host.invalid"}, false},
        {{"no-such-host.invalid", "127.0.0.2"}, false},
    };
    for (const Case &c : cases) {
        setNetworkCheckHostsForTesting(c.hosts);
        int answers = 0;
        bool reachable = !c.reachable;
        CheckForNetwork(&context, [&](bool r) {
            ++answers;
            reachable = r;
        });
        // The callback is left to the event loop, which first turns in qWaitFor below.
        EXPECT_EQ(answers, 0) << "answered before the call returned";
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000)) << qPrintable(c.hosts.join(' '));
        // Lets the loop turn a little longer, so that a second answer would be counted.
        QTest::qWait(20);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(reachable, c.reachable) << qPrintable(c.hosts.join(' '));
    }
    setNetworkCheckHostsForTesting({});
}
