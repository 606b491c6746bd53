// The document: loading, saving, damaged files, binary lists, search and the
// diagnostic text.
#include "plisttesthelpers.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using plisttest::describe;
using plisttest::document;
using testsupport::readFile;
using testsupport::FileSizeLimit;
using testsupport::writeFile;

namespace {

// Each test gets its own temporary folder, which QTemporaryDir removes with its contents when the
// fixture is destroyed.
class PlistDocument : public ::testing::Test {
protected:
    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Names of the files and folders in the test folder. Tests compare the whole list with the one
    // expected name, so a temporary file left by a save shows up as an extra entry.
    QStringList folder() const { return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    QTemporaryDir dir;
};

// Builds the exact bytes expected of a file with default headers. Those headers already end with
// the opening dict tag, so only the closing tags are added here. Each body line must bring its own
// newline, or it runs into the next tag; without an argument the result is the file of an empty
// document.
QByteArray defaultFile(const QByteArray &bodyLines = QByteArray())
{
    return plist::defaultHeaders().join(u'\n').toUtf8() + '\n' + bodyLines + "</dict>\n</plist>\n";
}

// Converts with libplist directly and not through the class under test, so the input is
// independent of it. QByteArray copies the bytes by length, as binary data may contain zeros, and
// the buffer from libplist can then be freed.
QByteArray binaryOf(const QByteArray &xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    plist_free(node);
    QByteArray result(bin, length);
    free(bin);
    return result;
}

// Reads one top-level string with libplist, so that a saved file is checked by a second reader.
// The two marker texts tell a file that could not be parsed from a key that gave no string.
QString libplistString(const QByteArray &bin, const char *key)
{
    plist_t node = nullptr;
    plist_from_bin(bin.constData(), uint32_t(bin.size()), &node);
    if (!node)
        return QStringLiteral("<unreadable>");
    char *text = nullptr;
    plist_get_string_val(plist_dict_get_item(node, key), &text);
    const QString result = text ? QString::fromUtf8(text) : QStringLiteral("<missing>");
    free(text);
    plist_free(node);
    return result;
}

} // namespace

TEST_F(PlistDocument, MissingFileGivesAnEmptyDocumentThatSavingCreates)
{
    const QString path = file("com.vandrisk.TessaryLumbrelClient.plist");
    plist doc(path);
    // A missing file is an error but not a failed load. The difference matters: a failed load
    // blocks saving, while here the save further down must succeed and create the file.
    EXPECT_TRUE(doc.error());
    EXPECT_EQ(doc.errorMessage(), QDir::toNativeSeparators(path) + " does not exist");
    EXPECT_FALSE(doc.loadFailed());
    EXPECT_EQ(doc.headers(), plist::defaultHeaders());
    EXPECT_EQ(doc.root()->count(), 0);
    EXPECT_EQ(doc.root()->name(), "root");
    EXPECT_EQ(doc.savePath(), path);

    EXPECT_TRUE(doc.Save());
    EXPECT_EQ(readFile(path), defaultFile());
    // A new file is its owner's alone from the start; a save keeps a mode
    // that the owner chose since.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                        | QFile::WriteOther | QFile::ExeOther;
    // One bit set for group or others is enough to fail this check.
    EXPECT_FALSE(QFile::permissions(path) & others);
    EXPECT_TRUE(QFile::permissions(path).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    // Group reading is added by hand; the second save must carry it over instead of going back to
    // owner-only.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_TRUE(doc.Save());
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadGroup);
    EXPECT_EQ(plist::defaultHeaders().at(1),
              "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
}

TEST_F(PlistDocument, LoadSaveKeepsHeadersOrderAndTree)
{
    const QString path = file("prefs.plist");
    // Differs from what the class would write by itself: a comment in place of the document type,
    // an upper-case DICT tag and keys out of alphabetical order. The saved file must still match
    // byte for byte, so a change to header handling, entry order or indentation fails here.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- written by hand -->\n"
        "<plist version=\"1.0\">\n"
        "<DICT>\n"
        "\t<key>Zeta</key>\n\t<string>z</string>\n"
        "\t<key>Alpha</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<dict/>\n\t</array>\n"
        "\t<key>Mid</key>\n\t<data>\n\tAAEC\n\t</data>\n"
        "</dict>\n</plist>\n";
    ASSERT_TRUE(writeFile(path, original));
    plist doc(path);
    EXPECT_FALSE(doc.error());
    // The headers are the lines up to and including the opening dict tag, kept as they were
    // written.
    EXPECT_EQ(doc.headers(), QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                          "<!-- written by hand -->",
                                          "<plist version=\"1.0\">", "<DICT>"}));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(readFile(path), original);
    plist again(path);
    EXPECT_EQ(describe(again.root()), describe(doc.root()));
    EXPECT_EQ(again.headers(), doc.headers());
}

TEST_F(PlistDocument, DefaultFileIsReadButNeverWritten)
{
    const QString path = file("prefs.plist");
    const QString defaults = file("defaults.plist");
    const QByteArray defaultsText = defaultFile("\t<key>A</key>\n\t<string>a</string>\n");
    ASSERT_TRUE(writeFile(defaults, defaultsText));
    // The first path does not exist, so the entries come from the second, while the save path
    // stays the first.
    plist doc(path, defaults);
    EXPECT_EQ(doc.root()->GetString("A"), "a");
    EXPECT_EQ(doc.savePath(), path);
    doc.root()->SetString("B", "b");
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(readFile(defaults), defaultsText);
    // Reads the saved file without the fallback, which proves that the entry was written to it.
    EXPECT_EQ(plist(path).root()->GetString("B"), "b");

    // With both files missing, the message names the fallback and not the first path.
    plist none(file("x.plist"), file("y.plist"));
    EXPECT_EQ(none.errorMessage(), QDir::toNativeSeparators(file("y.plist")) + " does not exist");
}

// Files that exist but cannot be used: reported, never saved over, and the
// caller can set them aside and start again.
TEST_F(PlistDocument, DamagedFilesAreReportedAndNotOverwritten)
{
    // Ends with the opening dict tag, so the cases built on it get past the header and fail later:
    // one stops inside a closing string tag, the other lacks only the closing plist tag. That is
    // why they are called incomplete, and the others not a plist file at all.
    const QByteArray header = plist::defaultHeaders().join(u'\n').toUtf8() + '\n';
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"empty", "", "Not a plist file"},
        {"text", "hello\nworld\n", "Not a plist file"},
        {"indented root", "<plist>\n\t<dict>\n</dict>\n</plist>\n", "Not a plist file"},
        {"truncated", header + "\t<key>A</key>\n\t<string>a</str", "Incomplete plist file"},
        {"no closing plist", header + "\t<key>A</key>\n\t<true/>\n</dict>\n", "Incomplete plist file"},
        {"garbage binary", "bplist00\x01\x02garbage", "Not a plist file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("prefs.plist");
        ASSERT_TRUE(writeFile(path, c.bytes));
        plist doc(path);
        EXPECT_TRUE(doc.loadFailed());
        EXPECT_TRUE(doc.error());
        EXPECT_EQ(doc.errorMessage(), c.message);

        // The tree can still be edited after a failed load; it is the save that refuses, and the
        // bytes on disk must not change.
        doc.root()->SetString("New", "value");
        EXPECT_FALSE(doc.Save());
        EXPECT_TRUE(doc.errorMessage().startsWith("Not saved: "));
        EXPECT_EQ(readFile(path), c.bytes);

        // Moves the file to another name and returns that name; an empty result would mean
        // failure. The contents must survive the move.
        const QString aside = plist::SetAside(path);
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readFile(aside), c.bytes);
        // Starts afresh on the same path: the failed state, the error and the entry added above
        // are gone, so saving is allowed again. The new document is not binary, even when the
        // damaged file began like a binary one.
        doc.NewDocument(path);
        EXPECT_FALSE(doc.loadFailed());
        EXPECT_FALSE(doc.error());
        EXPECT_EQ(doc.root()->count(), 0);
        EXPECT_FALSE(doc.isBinary());
        ASSERT_TRUE(doc.Save());
        EXPECT_EQ(readFile(path), defaultFile());
        // The cases share one folder and one path, so both files are removed before the next case.
        QFile::remove(aside);
        QFile::remove(path);
    }
}

TEST_F(PlistDocument, UnreadableFileIsDamaged)
{
    const QString path = file("prefs.plist");
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    // The path exists but cannot be read as a file, so it counts as damaged and not as missing,
    // and saving is refused.
    plist doc(path);
    EXPECT_TRUE(doc.loadFailed());
    EXPECT_EQ(doc.errorMessage(), "Could not read " + QDir::toNativeSeparators(path));
    EXPECT_FALSE(doc.Save());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(PlistDocument, ASmallDocumentCutShortByAFullDiskKeepsTheOldFile)
{
    // Small enough to sit in a write buffer whole: the disk's refusal then
    // comes only when the buffer is flushed, which must still fail the save.
    const QString path = file("prefs.plist");
    plist doc(path);
    for (int i = 0; i < 20; ++i)
        doc.root()->SetString(QStringLiteral("key%1").arg(i), QString(40, u'x'));
    ASSERT_TRUE(doc.Save());
    const QByteArray first = readFile(path);
    // Guards the premise of the test: if the document grew past 16 KiB, the failure might come
    // before the final flush.
    ASSERT_LT(first.size(), 16 * 1024);

    doc.root()->SetString("key0", "changed");
    {
        // The values alone take 20 * 40 = 800 bytes, so the file cannot fit in 512. The inner
        // block keeps the limit to this one save.
        FileSizeLimit limit(512);
        EXPECT_FALSE(doc.Save());
    }
    EXPECT_EQ(doc.errorMessage(), "Could not save " + QDir::toNativeSeparators(path));
    EXPECT_EQ(readFile(path), first);
    EXPECT_EQ(folder(), QStringList{"prefs.plist"});
}

TEST_F(PlistDocument, SaveReplacesTheFileWhole)
{
    const QString path = file("prefs.plist");
    plist doc(path);
    // The values alone come to 2000 * 40 = 80,000 bytes, far over the 4096 allowed below and over
    // the 16 KiB bound of the test before.
    for (int i = 0; i < 2000; ++i)
        doc.root()->SetString(QStringLiteral("key%1").arg(i), QString(40, u'x'));
    ASSERT_TRUE(doc.Save());
    const QByteArray first = readFile(path);

    doc.root()->SetString("key0", "changed");
    {
        FileSizeLimit limit(4096); // the new contents cannot be written in full
        EXPECT_FALSE(doc.Save());
    }
    EXPECT_TRUE(doc.error());
    EXPECT_EQ(doc.errorMessage(), "Could not save " + QDir::toNativeSeparators(path));
    EXPECT_EQ(readFile(path), first);
    EXPECT_EQ(folder(), QStringList{"prefs.plist"}); // no temporary file left behind

    // Once the limit is gone the same document saves, so the failed attempt did not lose the
    // change held in memory.
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(plist(path).root()->GetString("key0"), "changed");
    EXPECT_EQ(folder(), QStringList{"prefs.plist"});

    // Saving does not create missing parent folders. This fails when the file is opened, with a
    // different message from a write that breaks off.
    plist nowhere(file("missing/folder/prefs.plist"));
    EXPECT_FALSE(nowhere.Save());
    EXPECT_EQ(nowhere.errorMessage(), "Could not open file for saving");
}

TEST_F(PlistDocument, BinaryListsAreConvertedInMemoryAndSavedBack)
{
    const QString path = file("prefs.plist");
    const QByteArray xml = defaultFile(
        "\t<key>Company</key>\n\t<string>Lab &amp; Co</string>\n"
        "\t<key>Sizes</key>\n\t<array>\n\t\t<integer>4</integer>\n\t\t<dict/>\n\t</array>\n"
        "\t<key>When</key>\n\t<date>2024-03-05T07:08:09Z</date>\n");
    const QByteArray bin = binaryOf(xml);
    // Makes sure that the conversion gave a binary list; otherwise the test would only repeat the
    // XML path.
    ASSERT_TRUE(bin.startsWith("bplist"));
    ASSERT_TRUE(writeFile(path, bin));

    plist doc(path);
    ASSERT_FALSE(doc.loadFailed()) << doc.errorMessage().toStdString();
    EXPECT_TRUE(doc.isBinary());
    // The conversion to XML must not redirect saving: the path is still that of the binary file.
    EXPECT_EQ(doc.savePath(), path);
    EXPECT_EQ(doc.org(), path);
    // The ampersand comes back unescaped and the date keeps its text, so nothing is altered on the
    // way from binary to the tree.
    EXPECT_EQ(describe(doc.root()),
              "Company:string=Lab & Co;Sizes:array[integer=4;dict{}];"
              "When:date=2024-03-05T07:08:09Z");

    // Angle brackets need escaping in XML but not in a binary list. An escape left in the value
    // would show when libplist reads it back.
    doc.root()->SetString("Company", "Other <Lab>");
    ASSERT_TRUE(doc.Save(true));
    const QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.startsWith("bplist"));
    EXPECT_EQ(libplistString(saved, "Company"), "Other <Lab>");
    EXPECT_EQ(folder(), QStringList{"prefs.plist"});

    // A binary list whose new form cannot be written in full stays as it was.
    doc.root()->SetString("Company", QString(20000, u'y'));
    {
        // The value of 20,000 characters cannot fit in 4096 bytes.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(doc.Save());
    }
    // Compares with the binary file from the first save, not with the original one.
    EXPECT_EQ(readFile(path), saved);
    EXPECT_EQ(folder(), QStringList{"prefs.plist"});
}

TEST_F(PlistDocument, LoadsFromMemory)
{
    plist doc;
    EXPECT_FALSE(doc.error());
    EXPECT_EQ(doc.headers(), plist::defaultHeaders());

    // The two escaped bytes are one letter in UTF-8 and must be decoded as such, not as two
    // Latin-1 characters.
    doc.LoadData(defaultFile("\t<key>A</key>\n\t<string>\xc3\xa9</string>\n"));
    EXPECT_FALSE(doc.loadFailed());
    EXPECT_EQ(doc.root()->GetString("A"), QString::fromUtf8("\xc3\xa9"));
    // Loading from memory sets no path, so a save has nowhere to go and fails, although the load
    // itself went well.
    EXPECT_TRUE(doc.savePath().isEmpty());
    EXPECT_FALSE(doc.Save());
    EXPECT_EQ(doc.errorMessage(), "Could not open file for saving");

    // The same call recognises a binary list from its bytes. Each load replaces the tree, so the
    // description holds B and no longer A.
    doc.LoadData(binaryOf(defaultFile("\t<key>B</key>\n\t<true/>\n")));
    EXPECT_TRUE(doc.isBinary());
    EXPECT_EQ(describe(doc.root()), "B:boolean=true");

    doc.LoadText(QString::fromUtf8(defaultFile("\t<key>C</key>\n\t<integer>3</integer>\n")));
    // The binary state follows the latest load and must not linger from the one before.
    EXPECT_FALSE(doc.isBinary());
    EXPECT_EQ(describe(doc.root()), "C:integer=3");

    // An empty root as other tools write it.
    doc.LoadText("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
    EXPECT_FALSE(doc.loadFailed());
    EXPECT_EQ(doc.root()->count(), 0);
    // The self-closed root is recorded as an opening tag, the form needed in front of entries and
    // a closing tag.
    EXPECT_EQ(doc.headers().last(), "<dict>");
}

TEST_F(PlistDocument, CopiesAreIndependent)
{
    plist doc;
    doc.LoadData(defaultFile("\t<key>A</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<string>1</string>\n"
                             "\t</dict>\n"));
    plistDict *root = doc.root();
    plist copy(doc);
    copy.root()->child("A")->SetString("x", "2");
    // The entry is a string, so this is refused and "x" stays "2", as the check after the
    // assignment shows. The error belongs to the copy and must not appear in the source document.
    copy.root()->child("A")->SetInteger("x", 5); // a type mismatch recorded in the copy
    EXPECT_TRUE(copy.error());
    EXPECT_FALSE(doc.error());
    EXPECT_EQ(doc.root()->child("A")->GetString("x"), "1");
    // Copied nodes must point to their new document; with the old pointer, an error raised in the
    // copy would reach the wrong one.
    EXPECT_EQ(copy.root()->child("A")->rootClass(), &copy);

    doc = copy;
    EXPECT_EQ(doc.root(), root); // the root object stays, its contents are replaced
    EXPECT_EQ(root->child("A")->GetString("x"), "2");
    // Assignment has to set the owner as well: the nodes taken from the copy now belong to doc.
    EXPECT_EQ(root->child("A")->rootClass(), &doc);
}

TEST_F(PlistDocument, FindReportsEachMatchOnceDepthFirst)
{
    plist doc;
    // Has matches at the top level, in a nested dict and in an array, in mixed case and inside a
    // longer word, along with an empty array that must give nothing.
    doc.LoadData(defaultFile(
        "\t<key>Name</key>\n\t<string>Blue Lab</string>\n"
        "\t<key>Inner</key>\n\t<dict>\n\t\t<key>Colour</key>\n\t\t<string>blue</string>\n"
        "\t\t<key>None</key>\n\t\t<array/>\n\t</dict>\n"
        "\t<key>List</key>\n\t<array>\n\t\t<string>red</string>\n\t\t<string>BLUE</string>\n\t</array>\n"
        "\t<key>Last</key>\n\t<string>Bluebell</string>\n"));
    QStringList hits;
    for (bool found = doc.Find("blue"); found; found = doc.FindNext("blue"))
        hits << doc.foundKey() + "=" + doc.foundValue();
    // The nested dict is searched before the search moves on to List. An array element has its
    // position as key, so the second one, BLUE, is reported as 1.
    EXPECT_EQ(hits, QStringList({"Name=Blue Lab", "Colour=blue", "1=BLUE", "Last=Bluebell"}));
    EXPECT_EQ(doc.lastSearch(), "blue");

    ASSERT_TRUE(doc.FindNext("red")); // a new text starts again
    // foundDict() is the node that holds the match, here the array and not the element itself.
    EXPECT_EQ(doc.foundDict(), doc.root()->child("List"));
    EXPECT_EQ(doc.foundType(), "string");
    EXPECT_FALSE(doc.FindNext("red"));

    // The same text in other letters is the same search: it goes on, as the
    // values match without regard to case, and ends after the last hit.
    hits.clear();
    const char *texts[] = {"Blue", "BLUE", "bLuE", "blue", "Blue"};
    // The limit of 8 stops the loop if a change of case restarted the search each time, which
    // would otherwise never end. After the first hit the index is 1, "BLUE"; after the fourth it
    // is 4, "Blue", and that call must return false.
    for (bool found = doc.Find("blue"); found && hits.size() < 8;) {
        hits << doc.foundKey() + "=" + doc.foundValue();
        found = doc.FindNext(texts[hits.size() % 5]);
    }
    EXPECT_EQ(hits, QStringList({"Name=Blue Lab", "Colour=blue", "1=BLUE", "Last=Bluebell"}));
    // A finished search stays finished for the same text in any case; it does not wrap round to
    // the start.
    EXPECT_FALSE(doc.FindNext("BLUE"));
    ASSERT_TRUE(doc.FindNext("ReD")); // another text starts again
    EXPECT_EQ(doc.foundValue(), "red");

    plist empty;
    EXPECT_FALSE(empty.Find("x"));
}

TEST_F(PlistDocument, DumpShowsTheTreeWithSearchMarks)
{
    plist doc;
    doc.LoadData(defaultFile("\t<key>Sizes</key>\n\t<array>\n\t\t<integer>4</integer>\n"
                             "\t\t<integer>6</integer>\n\t</array>\n"
                             "\t<key>CustomerContactInfo</key>\n\t<dict>\n\t</dict>\n"));
    // Added after loading, so it comes last in the dump: entries keep the order in which they were
    // added.
    doc.root()->SetBoolean("AutoUpdate", true);
    doc.root()->child("CustomerContactInfo")->SetString("Name", "A < B");
    // The dump separates lines with carriage returns, unlike a saved file. Each key is followed by
    // a mark: nosearch for the array and the dict here, search for the string and the boolean.
    // Array elements have no key and so no mark, and the text is escaped as in XML.
    const QString expected = plist::defaultHeaders().join(u'\r') + u'\r'
                             + "\t<key>Sizes</key>\r\t<nosearch/>\r\t<array>\r"
                               "\t\t<integer>4</integer>\r\t\t<integer>6</integer>\r\t</array>\r"
                               "\t<key>CustomerContactInfo</key>\r\t<nosearch/>\r\t<dict>\r"
                               "\t\t<key>Name</key>\r\t\t<search/>\r\t\t<string>A &lt; B</string>\r"
                               "\t</dict>\r"
                               "\t<key>AutoUpdate</key>\r\t<search/>\r\t<true/>\r"
                               "</dict>\r</plist>\r";
    EXPECT_EQ(doc.DumpText(), expected);
    // Building the text only reads the tree and must not leave an error behind.
    EXPECT_FALSE(doc.error());
}
