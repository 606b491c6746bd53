// The file dialect: what the writer produces, what the reader makes of the
// layouts it meets, and that values survive the trip through a file.
#include "plisttesthelpers.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>

using plisttest::body;
using plisttest::describe;
using plisttest::document;

namespace {

QString load(const QString &bodyText, bool *complete = nullptr)
{
    plist doc;
    doc.LoadData(document(bodyText));
    if (complete)
        *complete = !doc.loadFailed();
    return describe(doc.root());
}

} // namespace

TEST(PlistWriter, WritesTheDialectLineByLine)
{
    plist doc;
    plistDict *root = doc.root();
    root->SetBoolean("AutoUpdate", true);
    root->SetString("Company", "Lab & Co <North>");
    root->child("CustomerContactInfo")->SetString("Name", "Sample");
    root->AddArray("Sizes");
    root->child("Sizes")->AppendInteger(4);
    root->child("Sizes")->AppendInteger(6);
    root->AddChild("Empty");
    root->SetData("Logo", "AAEC");
    root->AddArray("None");

    struct Line {
        int tabs;
        const char *text;
    };
    const Line expected[] = {
        {1, "<key>AutoUpdate</key>"}, {1, "<true/>"},
        {1, "<key>Company</key>"}, {1, "<string>Lab &amp; Co &lt;North&gt;</string>"},
        {1, "<key>CustomerContactInfo</key>"}, {1, "<dict>"},
        {2, "<key>Name</key>"}, {2, "<string>Sample</string>"}, {1, "</dict>"},
        {1, "<key>Sizes</key>"}, {1, "<array>"},
        {2, "<integer>4</integer>"}, {2, "<integer>6</integer>"}, {1, "</array>"},
        {1, "<key>Empty</key>"}, {1, "<dict/>"},
        {1, "<key>Logo</key>"}, {1, "<data>"}, {1, "AAEC"}, {1, "</data>"},
        {1, "<key>None</key>"}, {1, "<array/>"},
    };
    QString want;
    for (const Line &l : expected)
        want += QString(l.tabs, u'\t') + QString::fromUtf8(l.text) + u'\n';
    EXPECT_EQ(body(doc), want);

    const QByteArray file = doc.toData();
    EXPECT_TRUE(file.startsWith(plist::defaultHeaders().join(u'\n').toUtf8() + '\n'));
    EXPECT_TRUE(file.endsWith("\t<array/>\n</dict>\n</plist>\n"));
}

TEST(PlistWriter, EmptyLevelsAndValues)
{
    plist doc;
    doc.root()->SetData("Blank", "");
    doc.root()->SetString("None", "");
    EXPECT_EQ(body(doc), "\t<key>Blank</key>\n\t<data>\n\t\n\t</data>\n"
                         "\t<key>None</key>\n\t<string></string>\n");
    plist empty;
    EXPECT_EQ(body(empty), "");
    EXPECT_EQ(load(body(doc)), "Blank:data=;None:string=");
}

// Each row: the root's entries as lines, and the tree the reader makes.
struct ReadCase {
    const char *name;
    const char *lines;
    const char *tree;
};

class PlistReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PlistReaderTable, Reads)
{
    const ReadCase &c = GetParam();
    bool complete = false;
    EXPECT_EQ(load(QString::fromUtf8(c.lines), &complete), QString::fromUtf8(c.tree));
    EXPECT_TRUE(complete);
}

INSTANTIATE_TEST_SUITE_P(
    Dialect, PlistReaderTable,
    ::testing::Values(
        ReadCase{"Escaped", "\t<key>A</key>\n\t<string>x &lt; y</string>\n", "A:string=x < y"},
        ReadCase{"EmptyString", "\t<key>A</key>\n\t<string></string>\n", "A:string="},
        ReadCase{"TwoLines", "\t<key>A</key>\n\t<string>First\nSecond</string>\n",
                 "A:string=First\\nSecond"},
        ReadCase{"ClosingAlone", "\t<key>A</key>\n\t<string>First\nSecond\n</string>\n",
                 "A:string=First\\nSecond"},
        ReadCase{"OlderCrLines", "\t<key>A</key>\n\t<string>First\rSecond\r</string>\n",
                 "A:string=First\\nSecond"},
        ReadCase{"ContinuationKeepsBlanks",
                 "\t<key>A</key>\n\t<string>12 Main St\n  Suite 4\n\n\tBack</string>\n",
                 "A:string=12 Main St\\n  Suite 4\\n\\n\tBack"},
        ReadCase{"OpenLineEmpty", "\t<key>A</key>\n\t<string>\nSecond</string>\n",
                 "A:string=\\nSecond"},
        ReadCase{"DataLines", "\t<key>A</key>\n\t<data>\n\tAAEC\n\tAwQ=\n\t</data>\n",
                 "A:data=AAECAwQ="},
        ReadCase{"KeyAndValueOnOneLine", "\t<key>A</key><integer>7</integer>\n",
                 "A:integer=7"},
        ReadCase{"EmptyDict", "\t<key>A</key>\n\t<dict/>\n\t<key>B</key>\n\t<true/>\n",
                 "A:dict{};B:boolean=true"},
        ReadCase{"Array",
                 "\t<key>A</key>\n\t<array>\n\t\t<true/>\n\t\t<string>z</string>\n\t</array>\n",
                 "A:array[boolean=true;string=z]"},
        ReadCase{"Nested",
                 "\t<key>A</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<false/>\n"
                 "\t\t</dict>\n\t\t<array/>\n\t</array>\n\t<key>B</key>\n\t<real>2.5</real>\n",
                 "A:array[dict{k:boolean=false};array[]];B:real=2.5"},
        ReadCase{"ForeignTypeWord", "\t<key>A</key>\n\t<Real>1.5</Real>\n\t<key>B</key>\n"
                                    "\t<uid>7</uid>\n",
                 "A:Real=1.5;B:uid=7"},
        ReadCase{"LetterCase", "\t<KEY>A</KEY>\n\t<STRING>&LT;x&GT;</STRING>\n\t<key>B</key>\n"
                               "\t<TRUE/>\n",
                 "A:STRING=<x>;B:boolean=true"},
        ReadCase{"RepeatedKey",
                 "\t<key>A</key>\n\t<string>1</string>\n\t<key>B</key>\n\t<string>2</string>\n"
                 "\t<key>a</key>\n\t<integer>3</integer>\n",
                 "A:integer=3;B:string=2"}),
    [](const auto &info) { return std::string(info.param.name); });

// Layouts that other property-list tools write, and the lab's configuration
// passes through the same reader.
INSTANTIATE_TEST_SUITE_P(
    OtherTools, PlistReaderTable,
    ::testing::Values(
        ReadCase{"SelfClosedScalar",
                 "\t<key>A</key>\n\t<string/>\n\t<key>B</key>\n\t<string>b</string>\n",
                 "A:string=;B:string=b"},
        ReadCase{"EmptyDictOnOneLine",
                 "\t<key>A</key>\n\t<dict></dict>\n\t<key>B</key>\n\t<string>b</string>\n",
                 "A:dict{};B:string=b"},
        ReadCase{"EmptyArrayOnOneLine",
                 "\t<key>A</key>\n\t<array></array>\n\t<key>B</key>\n\t<integer>1</integer>\n",
                 "A:array[];B:integer=1"},
        ReadCase{"Comments",
                 "\t<!-- one line -->\n\t<key>A</key>\n\t<!-- two\n\tlines -->\n"
                 "\t<string>a</string>\n",
                 "A:string=a"},
        ReadCase{"ProcessingInstruction",
                 "\t<?editor fold?>\n\t<key>A</key>\n\t<string>a</string>\n", "A:string=a"},
        ReadCase{"BlankIndentation",
                 "    <key>A</key>\n    <array>\n        <string>x</string>\n    </array>\n",
                 "A:array[string=x]"},
        ReadCase{"ElementsShareALine",
                 "\t<key>A</key>\n\t<array><integer>1</integer><integer>2</integer></array>\n"
                 "\t<key>B</key><string>b</string>\n",
                 "A:array[integer=1;integer=2];B:string=b"},
        ReadCase{"CompactDicts",
                 "\t<key>A</key><dict><key>x</key><string>1</string></dict>"
                 "<key>B</key><true></true>\n",
                 "A:dict{x:string=1};B:boolean=true"},
        ReadCase{"CrLfLines", "\t<key>A</key>\r\n\t<string>one\r\ntwo</string>\r\n",
                 "A:string=one\\ntwo"},
        ReadCase{"References",
                 "\t<key>A&amp;B</key>\n\t<string>&quot;q&apos; &#65;&#x42;&#X43; &amp;lt;</string>\n",
                 "A&B:string=\"q' ABC &lt;"},
        ReadCase{"AmpersandsOfOlderFiles",
                 "\t<key>A</key>\n\t<string>Lab & Co, AT&T &bogus; &#xZZ; &#0; &</string>\n",
                 "A:string=Lab & Co, AT&T &bogus; &#xZZ; &#0; &"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlistReader, ValuesSurviveAFile)
{
    const QString values[] = {
        QString(), "a & b", "<tag attr=\"1\">", "</string>", "x\n", "line1\nline2",
        "\n\nleading", "  spaced\n  continued\n\tand tabbed", "tab\tinside", "cr\rand\r\nlf",
        "&amp; typed literally", "&#65; too", "\u00fcn\u00efc\u00f6d\u00e9 \U0001F600",
        "ends with blank ", "quote \" apostrophe '"};
    plist doc;
    plistDict *list = doc.root()->child("L");
    for (qsizetype i = 0; i < qsizetype(std::size(values)); ++i) {
        doc.root()->SetString(QStringLiteral("k%1").arg(i), values[i]);
        list->SetString(values[i].isEmpty() ? QStringLiteral("empty") : values[i], "key");
    }
    plist again;
    again.LoadData(doc.toData());
    ASSERT_FALSE(again.loadFailed()) << again.errorMessage().toStdString();
    for (qsizetype i = 0; i < qsizetype(std::size(values)); ++i) {
        EXPECT_EQ(again.root()->GetString(QStringLiteral("k%1").arg(i)), values[i]);
        EXPECT_EQ(again.root()->child("L")->keyAt(i), list->keyAt(i));
    }
    // And the second trip writes the same bytes.
    EXPECT_EQ(again.toData(), doc.toData());
}

TEST(PlistReader, TheLabsServerConfiguration)
{
    const QString path = testsupport::sourceDir() + "/lab/data/Lumbrel/VersionCheck.plist.in";
    if (!QFile::exists(path))
        GTEST_SKIP() << "no sample configuration";
    plist config;
    config.LoadData(testsupport::readFile(path));
    ASSERT_FALSE(config.loadFailed());
    plistDict *root = config.root();
    EXPECT_EQ(root->GetString("productReleaseNotes"),
              "Tessary Lumbrel Client 3.8.5\n\n- Orders can be resumed after a broken "
              "connection.\n- Greeting cards take a custom greeting.");
    EXPECT_EQ(root->child("productDownloadURL")->count(), 3);
    EXPECT_EQ(root->child("productDownloadURL")->GetString("2"), "TessaryLumbrelClient-3.8.5-Mac.dmg");
    EXPECT_EQ(root->GetString("CompanyAddress"), "12 Darkroom Lane, Lumbrel Falls");
    EXPECT_EQ(root->GetString("TopDirectory"), "");
    EXPECT_EQ(root->keyAt(root->count() - 1), "theProtocol");
}

namespace {

plist_t libplistTree()
{
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "Text", plist_new_string("Lab & Co <North>\n  indented"));
    plist_dict_set_item(d, "Empty", plist_new_string(""));
    plist_dict_set_item(d, "Yes", plist_new_bool(1));
    plist_dict_set_item(d, "Int", plist_new_uint(0));
    plist_dict_set_item(d, "Real", plist_new_real(2.5));
    plist_dict_set_item(d, "Data", plist_new_data("\x00\x01\x02", 3));
    plist_dict_set_item(d, "NoData", plist_new_data("", 0));
    plist_dict_set_item(d, "None", plist_new_dict());
    plist_t a = plist_new_array();
    plist_array_append_item(a, plist_new_string("a"));
    plist_array_append_item(a, plist_new_array());
    plist_dict_set_item(d, "List", a);
    return d;
}

const char *const kLibplistTree =
    "Text:string=Lab & Co <North>\\n  indented;Empty:string=;Yes:boolean=true;"
    "Int:integer=0;Real:real=2.5;Data:data=AAEC;NoData:data=;None:dict{};"
    "List:array[string=a;array[]]";


// What libplist writes of `tree` (which it frees), as XML or as a binary list.
QByteArray libplistWrites(plist_t tree, bool binary)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    binary ? plist_to_bin(tree, &bytes, &length) : plist_to_xml(tree, &bytes, &length);
    plist_free(tree);
    const QByteArray written(bytes, length);
    binary ? plist_to_bin_free(bytes) : plist_to_xml_free(bytes);
    return written;
}

} // namespace

TEST(PlistReader, ReadsWhatLibplistWritesAndTheReverse)
{
    plist doc;
    doc.LoadData(libplistWrites(libplistTree(), false));
    ASSERT_FALSE(doc.loadFailed());
    EXPECT_EQ(describe(doc.root()), kLibplistTree);

    // What we write parses as standard XML and holds the same values.
    const QByteArray ours = doc.toData();
    plist_t parsed = nullptr;
    plist_from_xml(ours.constData(), uint32_t(ours.size()), &parsed);
    ASSERT_NE(parsed, nullptr);
    char *text = nullptr;
    plist_get_string_val(plist_dict_get_item(parsed, "Text"), &text);
    EXPECT_STREQ(text, "Lab & Co <North>\n  indented");
    free(text);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(parsed, "List")), 2u);
    plist_free(parsed);
}

TEST(PlistReader, IncompleteAndOverdeepFilesAreReported)
{
    const QByteArray header = plist::defaultHeaders().join(u'\n').toUtf8() + '\n';
    plist doc;
    doc.LoadData(header + "\t<key>A</key>\n\t<string>a</string>\n\t<key>B</key>\n\t<string>cut");
    EXPECT_TRUE(doc.loadFailed());
    EXPECT_EQ(doc.errorMessage(), "Incomplete plist file");
    EXPECT_EQ(describe(doc.root()), "A:string=a;B:string=cut");

    doc.LoadData(header + "\t<key>A</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<true/>\n</dict>\n");
    EXPECT_TRUE(doc.loadFailed());
    EXPECT_EQ(describe(doc.root()), "A:dict{x:boolean=true}");

    // The root closed, but "</plist>" never came.
    doc.LoadData(header + "\t<key>A</key>\n\t<true/>\n</dict>\n");
    EXPECT_TRUE(doc.loadFailed());

    auto nest = [](int levels) {
        QString text;
        for (int i = 0; i < levels; ++i)
            text += "<key>k</key><dict>";
        for (int i = 0; i < levels; ++i)
            text += "</dict>";
        return text + "\n";
    };
    bool complete = false;
    load(nest(200), &complete);
    EXPECT_TRUE(complete);
    load(nest(5000), &complete);
    EXPECT_FALSE(complete);
    doc.LoadData(document(nest(30000)));
    EXPECT_EQ(doc.errorMessage(), "Nested more than 512 levels deep");
}

using testsupport::binaryContainer;
using testsupport::binaryList;
using testsupport::nestedBinaryArrays;

// Found by fuzzing: libplist's text of a binary list was read by the
// dialect's rules, so a value ending in line breaks or a key holding one
// changed at each save; a string holding a NUL character was cut short.
TEST(PlistReader, BinaryListValuesReadExactlyAndWhatCannotBeWrittenBackIsRefused)
{
    plist_t tree = plist_new_dict();
    plist_dict_set_item(tree, "two\nlines", plist_new_string("ends in breaks\n\n"));
    plist_dict_set_item(tree, "blanks", plist_new_string("\t lead and tail \r"));
    plist_dict_set_item(tree, "data", plist_new_data("\x00\x01\x02", 3));
    plist doc;
    doc.LoadData(libplistWrites(tree, true));
    ASSERT_FALSE(doc.loadFailed());
    EXPECT_EQ(doc.root()->GetString("two\nlines"), "ends in breaks\n\n");
    EXPECT_EQ(doc.root()->GetString("blanks"), "\t lead and tail \r");
    EXPECT_EQ(doc.root()->GetData("data"), "AAEC");
    plist again;
    again.LoadData(doc.toBinaryData());
    EXPECT_EQ(describe(again.root()), describe(doc.root()));

    doc.root()->SetString("blanks", QStringLiteral("cut") + QChar(0) + QStringLiteral("here"));
    EXPECT_TRUE(doc.toBinaryData().isEmpty());
}

// 30,000 nested arrays in a binary preferences file overflowed the stack in
// libplist's conversion at every start, before the file could be set aside.
TEST(PlistReader, BinaryListNestedThirtyThousandDeepIsRefusedBeforeConversion)
{
    plist doc;
    doc.LoadData(nestedBinaryArrays(30000));
    EXPECT_TRUE(doc.loadFailed());
    EXPECT_EQ(doc.errorMessage(), "Nested more than 512 levels deep");

    // The limit is the text reader's: the root and 511 levels read.
    doc.LoadData(nestedBinaryArrays(511));
    EXPECT_FALSE(doc.loadFailed()) << doc.errorMessage().toStdString();
    EXPECT_TRUE(doc.isBinary());
    doc.LoadData(nestedBinaryArrays(512));
    EXPECT_EQ(doc.errorMessage(), "Nested more than 512 levels deep");

    // An array that holds itself has no depth at all.
    doc.LoadData(binaryList({binaryContainer(0xD, {1, 2}), QByteArray("\x51k", 2), binaryContainer(0xA, {2})}));
    EXPECT_EQ(doc.errorMessage(), "Nested more than 512 levels deep");

    // Objects that each name the next twice: libplist writes a shared object
    // again at every reference, so 300 of them would take for ever (2^300
    // values). They are measured, not walked, and a few are fine.
    auto doubling = [](int levels) {
        std::vector<QByteArray> objects{binaryContainer(0xD, {1, 2}), QByteArray("\x51k", 2)};
        for (int i = 0; i < levels; ++i)
            objects.push_back(binaryContainer(0xA, i + 1 < levels ? std::vector<int>{i + 3, i + 3} : std::vector<int>{}));
        return binaryList(objects);
    };
    doc.LoadData(doubling(300));
    EXPECT_EQ(doc.errorMessage(), "Too large: more than 16 MB as text");
    doc.LoadData(doubling(12));
    EXPECT_FALSE(doc.loadFailed()) << doc.errorMessage().toStdString();

    // References out of range are no list.
    doc.LoadData(binaryList({binaryContainer(0xD, {1, 7}), QByteArray("\x51k", 2)}));
    EXPECT_EQ(doc.errorMessage(), "Not a plist file");
}

// Found by fuzzing: a string of bytes that are not UTF-8, shared a couple of
// thousand times, loads (measured at five bytes a character) but comes back
// from libplist as UTF-16 text, measured at ten, so the saved file was
// refused as too large at the next load: a binary preferences file was set
// aside at the start after the quit had saved it.
QByteArray sharedStringOfNonUtf8Bytes()
{
    QByteArray string("\x5F\x11\x03\xE8", 4);  // an ASCII string of 1000 bytes
    string += QByteArray(1000, '\xFF');
    auto times = [](int count, int reference) { return binaryContainer(0xA, std::vector<int>(count, reference)); };
    return binaryList({binaryContainer(0xD, {1, 2}), QByteArray("\x51k", 2), times(12, 3), times(12, 4),
                       times(14, 5), string});
}

// A text list is not read back at every save (that doubled its cost); the
// one way its text fails to load, nesting deeper than the reader goes, is
// still refused, at exactly the reader's limit.
TEST(PlistWriter, ATextListNestedBeyondTheReaderIsNotWritten)
{
    QTemporaryDir dir;
    for (const int levels : {511, 512}) {
        SCOPED_TRACE(levels);
        const QString file = dir.filePath(QStringLiteral("nested-%1.plist").arg(levels));
        {
            plist first(file); // a new document, saved once
            first.root()->SetString(QStringLiteral("kept"), QStringLiteral("yes"));
            ASSERT_TRUE(first.Save()) << first.errorMessage().toStdString();
        }
        const QByteArray before = testsupport::readFile(file);
        plist doc(file);
        plistDict *node = doc.root();
        for (int i = 0; i < levels; ++i)
            node = node->child(QStringLiteral("k"));
        node->SetString(QStringLiteral("leaf"), QStringLiteral("x"));
        node->AddArray(QStringLiteral("empty")); // an empty container adds no level
        plist reader;
        reader.LoadData(doc.toData());
        const bool loads = !reader.loadFailed();
        EXPECT_EQ(loads, levels == 511) << reader.errorMessage().toStdString();
        EXPECT_EQ(doc.Save(), loads) << doc.errorMessage().toStdString();
        if (loads) {
            EXPECT_FALSE(plist(file).loadFailed());
        } else {
            EXPECT_EQ(doc.errorMessage(), QStringLiteral("Not saved: %1 would not load again (Nested more than 512 levels deep)")
                                              .arg(QDir::toNativeSeparators(file)));
            EXPECT_EQ(testsupport::readFile(file), before);
        }
    }
}

TEST(PlistWriter, ASaveThatWouldNotLoadAgainIsNotWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.plist");
    const QByteArray original = sharedStringOfNonUtf8Bytes();
    ASSERT_TRUE(testsupport::writeFile(file, original));
    plist doc(file);
    ASSERT_FALSE(doc.loadFailed()) << doc.errorMessage().toStdString();
    ASSERT_TRUE(doc.isBinary());
    doc.root()->SetString("Name", "changed");

    EXPECT_FALSE(doc.Save());
    EXPECT_TRUE(doc.error());
    EXPECT_EQ(doc.errorMessage(), QStringLiteral("Not saved: %1 would not load again (Too large: more than 16 MB as text)")
                                      .arg(QDir::toNativeSeparators(file)));
    EXPECT_EQ(testsupport::readFile(file), original);
    const plist next(file);
    EXPECT_FALSE(next.loadFailed()) << next.errorMessage().toStdString();

    // What does load again is written as before.
    doc.root()->Remove("k");
    ASSERT_TRUE(doc.Save()) << doc.errorMessage().toStdString();
    const plist smaller(file);
    EXPECT_FALSE(smaller.loadFailed());
    EXPECT_TRUE(smaller.isBinary());
    EXPECT_EQ(smaller.root()->GetString("Name"), "changed");
}

// A data value holding a control character was written raw and lost on
// reading; a type word ending in "/" read back as another word at each save.
TEST(PlistWriter, EveryValueTheStoreAcceptsRoundTripsExactly)
{
    const QString values[] = {
        QStringLiteral("\x01" "AAEC"), QStringLiteral(" leading blank"), QStringLiteral("\ttab first"),
        QStringLiteral("line\nbreak"), QStringLiteral("\r\ncr lf"), QStringLiteral("ends\n"),
        QString(QChar(0)) + QStringLiteral("nul first"), QStringLiteral("bell\x07inside\x1f"),
        QStringLiteral("<&>"), QStringLiteral("   "), QString()};
    plist doc;
    plistDict *root = doc.root();
    plistDict *list = root->child("L");
    for (qsizetype i = 0; i < qsizetype(std::size(values)); ++i) {
        root->SetData(QStringLiteral("d%1").arg(i), values[i]);
        root->SetString(QStringLiteral("s%1").arg(i), values[i]);
        list->SetData(values[i].isEmpty() ? QStringLiteral("empty") : values[i], values[i]);
    }
    const QByteArray written = doc.toData();
    plist again;
    again.LoadData(written);
    ASSERT_FALSE(again.loadFailed()) << again.errorMessage().toStdString();
    EXPECT_EQ(describe(again.root()), describe(doc.root()));
    for (qsizetype i = 0; i < qsizetype(std::size(values)); ++i) {
        EXPECT_EQ(again.root()->GetData(QStringLiteral("d%1").arg(i)), values[i]) << i;
        EXPECT_EQ(again.root()->GetString(QStringLiteral("s%1").arg(i)), values[i]) << i;
    }
    EXPECT_EQ(again.toData(), written);

    // A name that ends in "/" (here before an attribute) closes the element
    // and is no part of the type word.
    plist odd;
    odd.LoadData(document("\t<key>A</key>\n\t<word/ x=\"1\">\n\t<key>B</key>\n\t<string>b</string>\n"));
    ASSERT_FALSE(odd.loadFailed());
    EXPECT_EQ(describe(odd.root()), "A:word=;B:string=b");
    const QByteArray first = odd.toData();
    odd.LoadData(first);
    EXPECT_EQ(odd.toData(), first);
}

// Whatever the reader accepts, the writer writes so that it reads back the
// same: mutated copies of a rich document, with a fixed seed.
TEST(PlistReader, AcceptedDocumentsWriteBackTheSame)
{
    plist sample;
    plistDict *root = sample.root();
    root->SetString("Address", "12 Darkroom Lane\n  Lumbrel Falls & Co <North>");
    root->SetInteger("Count", 0);
    root->SetData("Logo", "AAEC");
    root->AddArray("List");
    root->child("List")->AppendDict()->SetBoolean("b", false);
    root->child("List")->AppendString("x\ny");
    const QByteArray base = sample.toData();
    const char *tokens[] = {"<", ">", "</", "/>", "&", "&#", ";", "\n", "\r", "<key>",
                            "</key>", "<dict>", "</dict>", "<array>", "</array>", "<string>",
                            "</string>", "<data>", "<!--", "-->", "<true/>", "\t", " "};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = base;
        for (int m = 1 + int(random() % 5); m > 0; --m) {
            const qsizetype at = qsizetype(random() % quint32(bytes.size() + 1));
            if (random() % 2)
                bytes.insert(at, tokens[random() % std::size(tokens)]);
            else
                bytes.remove(at, random() % 12);
        }
        plist doc;
        doc.LoadData(bytes);
        if (doc.loadFailed())
            continue;
        const QByteArray written = doc.toData();
        plist again;
        again.LoadData(written);
        ASSERT_FALSE(again.loadFailed()) << bytes.toStdString();
        ASSERT_EQ(again.toData(), written) << bytes.toStdString();
    }
}
