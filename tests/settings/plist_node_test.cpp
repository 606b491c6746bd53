// The node tree: keys and order, children, removal, the cursor, typed values,
// appends, moves and lists.
#include "plisttesthelpers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

using plisttest::describe;
using plisttest::document;

namespace {

// A document with a small tree, read from the file form.
class PlistNode : public ::testing::Test {
protected:
    // Tests below count on this order and size: Company 0, AutoUpdate 1, Count 2, When 3, Info 4,
    // List 5, six entries in all, with p, q, r in List. A new entry here shifts the positions and
    // counts they check.
    void SetUp() override
    {
        doc.LoadData(document("\t<key>Company</key>\n\t<string>Lab</string>\n"
                              "\t<key>AutoUpdate</key>\n\t<true/>\n"
                              "\t<key>Count</key>\n\t<integer>7</integer>\n"
                              "\t<key>When</key>\n\t<date>2024-03-05T07:08:09Z</date>\n"
                              "\t<key>Info</key>\n\t<dict>\n\t\t<key>a</key>\n\t\t<string>1</string>\n\t</dict>\n"
                              "\t<key>List</key>\n\t<array>\n\t\t<string>p</string>\n"
                              "\t\t<string>q</string>\n\t\t<string>r</string>\n\t</array>\n"));
        // A fatal failure here keeps the test body from running, so no test goes on with a
        // half-read tree or a null root.
        ASSERT_FALSE(doc.loadFailed());
        root = doc.root();
    }

    // Gives the message only while the error flag is set, so comparing with "" checks that the
    // last call succeeded.
    QString error() const { return doc.error() ? doc.errorMessage() : QString(); }

    plist doc;
    // Points into the tree that doc owns, so it must not be used after doc is gone.
    plistDict *root = nullptr;
};

} // namespace

// A key that differs only in letter case addresses the existing entry: its value changes, while
// its spelling and position stay as first stored. So two spellings of NewKey add one entry to the
// fixture's six, which makes seven.
TEST_F(PlistNode, KeysIgnoreLetterCaseAndKeepFirstStoredOrder)
{
    root->SetString("company", "Other");
    root->SetString("NewKey", "n");
    root->SetString("NEWKEY", "m");
    EXPECT_EQ(root->count(), 7);
    EXPECT_EQ(root->keyAt(0), "Company");
    EXPECT_EQ(root->GetString("COMPANY"), "Other");
    EXPECT_EQ(root->keyAt(6), "NewKey");
    EXPECT_EQ(root->GetString("newkey"), "m");
    EXPECT_TRUE(root->Exists("autoupdate"));
    // The whole key has to match; a leading part of AutoUpdate finds nothing.
    EXPECT_FALSE(root->Exists("Auto"));

    // Removal closes the gap, so AutoUpdate moves from position 1 to 0.
    root->Remove("COMPANY");
    EXPECT_EQ(root->keyAt(0), "AutoUpdate");
    EXPECT_EQ(root->count(), 6);
}

TEST(PlistNodeLarge, LookupsStayCorrectInBigLevelsThroughRemovals)
{
    plist doc;
    plistDict *root = doc.root();
    for (int i = 0; i < 1000; ++i)
        root->SetInteger(QStringLiteral("Key%1").arg(i), i);
    // Removes 0, 3, 6 up to 999, which is 334 keys, under another letter case than they were
    // stored with; 666 of the 1000 remain.
    for (int i = 0; i < 1000; i += 3)
        root->Remove(QStringLiteral("KEY%1").arg(i));
    EXPECT_EQ(root->count(), 666);
    EXPECT_EQ(root->keyAt(0), "Key1");
    // Goes over removed and kept keys alike, because a lookup that is not kept in step with the
    // removals could still find a removed key or return a neighbour's value. The value equals the
    // number in the key, so a shifted result shows at once.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(root->Exists(QStringLiteral("key%1").arg(i)), i % 3 != 0) << i;
        if (i % 3) {
            ASSERT_EQ(root->GetInteger(QStringLiteral("kEY%1").arg(i)), i);
        }
    }
    // Letter case beyond ASCII folds as well.
    root->SetString(QString::fromUtf8("\xc3\x84rger"), "x");
    // The two byte pairs are the UTF-8 forms of capital and small A with diaeresis, so this match
    // needs Unicode case folding.
    EXPECT_TRUE(root->Exists(QString::fromUtf8("\xc3\xa4RGER")));
}

TEST_F(PlistNode, ChildMakesMissingDictsAndRefusesLeaves)
{
    // Asking for a missing child creates a dict under that key and reports no error. Later calls
    // return the same node, whatever the letter case, so callers may hold on to the pointer.
    plistDict *pay = root->child("CustomerPaymentInfo");
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(root->GetType("customerpaymentinfo"), "dict");
    EXPECT_EQ(pay->name(), "CustomerPaymentInfo");
    EXPECT_EQ(pay->parent(), root);
    EXPECT_EQ(pay->rootClass(), &doc);
    EXPECT_EQ(root->child("CUSTOMERPAYMENTINFO"), pay);
    EXPECT_EQ(error(), "");

    // A leaf: no child is made, the result is an empty node outside the tree.
    plistDict *stray = root->child("Company");
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(error(), "Child exists: Company already exists");
    EXPECT_EQ(stray->count(), 0);
    EXPECT_EQ(stray->rootClass(), nullptr);
    // Writes to the stray node succeed but do not reach the document, so a caller has to look at
    // the error state to notice that the key was a leaf.
    stray->SetString("lost", "x");
    EXPECT_EQ(root->GetString("Company"), "Lab");
    EXPECT_EQ(root->child("Company")->count(), 0); // a fresh empty node each time
    EXPECT_EQ(stray->GetString("lost"), "x");      // and the earlier one stays usable

    // Unlike child(), which hands back an existing dict, AddChild and AddArray report an entry
    // that is already there. The message repeats the key as the caller spelled it.
    root->AddChild("Info");
    EXPECT_EQ(error(), "Child exists: Info already exists");
    EXPECT_FALSE(root->AddArray("info"));
    EXPECT_EQ(error(), "Array exists: info already exists");
    EXPECT_TRUE(root->AddArray("New"));
    EXPECT_TRUE(root->child("New")->isArray());
    // A successful call clears the error that the call before it left.
    EXPECT_EQ(error(), "");

    plistDict *list = root->child("List");
    EXPECT_EQ(list->index(0), nullptr); // a leaf element
    list->AppendDict();
    // The three strings hold positions 0 to 2, so the new dict gets 3. An array element answers to
    // its position and to the same number as a text key.
    EXPECT_EQ(list->index(3), list->child("3"));
    EXPECT_NE(list->index(3), nullptr);
    EXPECT_EQ(list->count(), 4);

    EXPECT_EQ(list->index(3)->AbsolutePath(), ":root:List:3");
    EXPECT_EQ(list->index(3)->path(), ":root:List:3");
}

TEST_F(PlistNode, RemoveByIndexAndByKey)
{
    plistDict *list = root->child("List");
    // The qint64 selects the overload that removes by position; the text "1" further down goes
    // through the one that takes a key.
    list->Remove(qint64(0));
    EXPECT_EQ(describe(list), "string=q;string=r");
    // Array keys are positions and are renumbered after a removal: r had key "2" and now has "1".
    EXPECT_EQ(list->keyAt(1), "1");

    root->AddArray("Dicts");
    plistDict *dicts = root->child("Dicts");
    for (const char *name : {"A", "B", "C"})
        dicts->AppendDict()->SetString("n", name);
    dicts->Remove("1"); // a numeric key on an array is an index
    EXPECT_EQ(describe(dicts), "dict{n:string=A};dict{n:string=C}");
    // The child nodes are renamed along with the positions. The dict holding C was "2" and must
    // now call itself "1", or its path would name the wrong element.
    EXPECT_EQ(dicts->index(1)->name(), "1");
    EXPECT_EQ(dicts->index(1)->GetString("n"), "C");

    const QString before = describe(dicts);
    // Two elements are left, so 0 and 1 are valid; 2 is the first position past the end and -1
    // lies before the start. Both must leave the tree untouched.
    for (qint64 bad : {qint64(2), qint64(-1)}) {
        dicts->Remove(bad);
        EXPECT_EQ(error(), "Subscript out of range");
        EXPECT_EQ(describe(dicts), before);
    }
    // Removal by position works on arrays only; on a dict it is refused, with the node's own name
    // in the message.
    root->Remove(qint64(0));
    EXPECT_EQ(error(), "root is not an array");

    // Removing a container takes its child node with it.
    root->child("Info")->SetString("b", "2");
    root->Remove("info");
    EXPECT_FALSE(root->Exists("Info"));
    // child() makes a new dict here. Its count of 0 shows that the old entries a and b did not
    // come back with the key.
    EXPECT_EQ(root->child("Info")->count(), 0);

    // A dict entry whose key is made of digits is removed by its key.
    root->SetString("2010", "year");
    root->Remove("2010");
    EXPECT_FALSE(root->Exists("2010"));
    root->Remove("NoSuchKey"); // nothing to do
}

TEST_F(PlistNode, CursorWalksEntriesInOrder)
{
    plistDict *list = root->child("List");
    // The walk is MoveFirst, then a test of eof before each read, then MoveNext. The end has to be
    // taken from eof, because after the last step CurrentKey names element 0 again.
    list->MoveFirst();
    QStringList seen;
    while (!list->eof()) {
        seen << list->GetString(list->CurrentKey());
        list->MoveNext();
    }
    EXPECT_EQ(seen, QStringList({"p", "q", "r"}));
    EXPECT_EQ(list->CurrentKey(), "0"); // MoveNext past the end went back to 0
    list->MoveLast();
    EXPECT_EQ(list->CurrentKey(), "2");

    // A node without a document or entries is at its end from the start, so the usual loop does
    // not run, and moving its cursor does no harm.
    plistDict fresh;
    EXPECT_EQ(fresh.count(), 0);
    EXPECT_EQ(fresh.CurrentKey(), "");
    EXPECT_TRUE(fresh.eof());
    fresh.MoveFirst();
    fresh.MoveNext();
    EXPECT_TRUE(fresh.eof());
    EXPECT_EQ(fresh.index(0), nullptr);
}

TEST(PlistValues, GettersStoreTheirDefaults)
{
    // Reading a missing key stores the default as a new entry, so getters change the tree and what
    // is saved from it. The order of the reads becomes the order of the entries.
    plist doc;
    plistDict *n = doc.root();
    EXPECT_EQ(n->GetString("Email"), "");
    // Without an explicit default a missing boolean reads, and is stored, as true.
    EXPECT_TRUE(n->GetBoolean("SMTPConfigured"));
    EXPECT_FALSE(n->GetBoolean("ActiveFTP", false));
    EXPECT_EQ(n->GetInteger("left"), 0);
    EXPECT_EQ(n->GetDouble("ratio"), 0.0);
    EXPECT_EQ(n->GetData("Blob", "AAEC"), "AAEC");
    // GetData stores its default with the type word string. The SetData that follows changes the
    // word to data and keeps the entry's position.
    EXPECT_EQ(n->GetType("Blob"), "string");
    n->SetData("Blob", "AwQ=");
    EXPECT_EQ(describe(n), "Email:string=;SMTPConfigured:boolean=true;ActiveFTP:boolean=false;"
                           "left:integer=0;ratio:real=0;Blob:data=AwQ=");
    EXPECT_FALSE(doc.error());
    // GetType and Exists are plain queries: asking for a missing key stores nothing.
    EXPECT_EQ(n->GetType("Nothing"), "");
    EXPECT_FALSE(n->Exists("Nothing"));
}

TEST_F(PlistNode, TypedValuesAndTheirFailures)
{
    // Setters keep the type word of an entry.
    root->SetString("AutoUpdate", "yes");
    EXPECT_EQ(error(), "Type Mismatch: AutoUpdate is a boolean");
    EXPECT_TRUE(root->GetBoolean("AutoUpdate"));
    root->SetBoolean("autoupdate", false);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(root->keyAt(1), "AutoUpdate");
    // SetData may replace a scalar of another type and sets the type word to data; a container is
    // still refused, as the last row of the table below shows.
    root->SetData("AutoUpdate", "AAEC"); // no type test
    EXPECT_EQ(root->GetType("AutoUpdate"), "data");

    // The results differ by getter and type, and callers may depend on that: GetInteger gives 0
    // for a container but -1 for a date, and GetString speaks of a dict as a key that does not
    // exist.
    struct {
        const char *what;
        std::function<void()> call;
        const char *message;
    } failures[] = {
        {"SetString on a dict", [&] { root->SetString("Info", "x"); }, "Type Mismatch: Info is a dict"},
        {"GetString of a dict", [&] { EXPECT_EQ(root->GetString("Info"), ""); }, "Key Info does not exist"},
        {"GetInteger of a dict", [&] { EXPECT_EQ(root->GetInteger("Info"), 0); }, "Illegal Type: Info is a dict"},
        {"GetDouble of an array", [&] { EXPECT_EQ(root->GetDouble("List"), 0.0); }, "Illegal Type: List is a array"},
        {"GetBoolean of a dict", [&] { EXPECT_FALSE(root->GetBoolean("Info")); }, "Type Mismatch: Info is a dict"},
        {"GetDate of a dict", [&] { EXPECT_FALSE(root->GetDate("Info").isValid()); }, "Illegal Type: Info is a dict"},
        {"GetInteger of a date", [&] { EXPECT_EQ(root->GetInteger("When"), -1); }, "Type Mismatch: When is a date"},
        {"GetDouble of a date", [&] { EXPECT_EQ(root->GetDouble("When"), -1.0); }, "Type Mismatch: When is a date"},
        {"GetBoolean of a string", [&] { EXPECT_FALSE(root->GetBoolean("Company")); }, "Type Mismatch: Company is a string"},
        {"SetData on a dict", [&] { root->SetData("Info", "AAEC"); }, "Type Mismatch: Info is a dict"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        // Getters can store defaults, so the tree is compared before and after to show that a
        // failed call added or changed nothing.
        const QString before = describe(root);
        f.call();
        EXPECT_EQ(error(), f.message);
        EXPECT_EQ(describe(root), before);
    }
}

TEST(PlistValues, NumbersReadAndWrite)
{
    plist doc;
    plistDict *n = doc.root();
    // The two limits matter most: the magnitude of the smallest value does not fit in a qint64, so
    // code that negates first and then formats would fail on it.
    const struct {
        qint64 value;
        const char *text;
    } integers[] = {{0, "0"}, {-5, "-5"}, {1234567, "1234567"},
                    {std::numeric_limits<qint64>::max(), "9223372036854775807"},
                    {std::numeric_limits<qint64>::min(), "-9223372036854775808"}};
    for (const auto &c : integers) {
        n->SetInteger("i", c.value);
        EXPECT_EQ(n->GetValue("i"), c.text);
        EXPECT_EQ(n->GetInteger("i"), c.value);
    }
    // The entry still holds the last value of the loop, so the smallest integer appears in the
    // file text exactly once.
    EXPECT_EQ(doc.toData().count("<integer>-9223372036854775808</integer>"), 1);

    // Text is read as a number from its start, after blanks, up to the first character that does
    // not fit; with no number there it gives 0. The integer is the real value cut toward zero:
    // "-12.9" gives -12 and "1e3" gives 1000. "1e400" overflows to infinity as a real and is held
    // at the largest qint64 as an integer.
    const struct {
        const char *text;
        qint64 integer;
        double real;
    } readings[] = {{"42", 42, 42.0}, {"12.9", 12, 12.9}, {"-12.9", -12, -12.9}, {"", 0, 0.0},
                    {"abc", 0, 0.0}, {" 7 apples", 7, 7.0}, {"1e3", 1000, 1000.0},
                    {"+3", 3, 3.0}, {"true", 0, 0.0}, {"1e400", std::numeric_limits<qint64>::max(), HUGE_VAL}};
    for (const auto &c : readings) {
        SCOPED_TRACE(c.text);
        n->Remove("s");
        n->SetString("s", c.text);
        EXPECT_EQ(n->GetInteger("s"), c.integer);
        EXPECT_EQ(n->GetDouble("s"), c.real);
    }
    n->SetBoolean("b", true);
    // A boolean is not turned into 1 or 0 by its meaning; even true reads as 0 here.
    EXPECT_EQ(n->GetInteger("b"), 0);

    // The comparison is exact, so the stored text needs enough digits to restore the same double.
    // 0.1 has no exact binary form, and 5e-324 is the smallest positive double.
    for (double d : {0.1, -2.5, 1e300, 5e-324, 123456789.125, 0.0}) {
        n->SetDouble("d", d);
        EXPECT_EQ(n->GetReal("d"), d);
        EXPECT_EQ(n->GetType("d"), "real");
    }
    n->SetReal("d", 2.5);
    EXPECT_EQ(n->GetValue("d"), "2.5");
}

TEST(PlistValues, DatesReadAndWriteLocalFields)
{
    plist doc;
    plistDict *n = doc.root();
    // A local time, written field by field: 07:08:09 is stored as 07:08:09 with a Z after it,
    // whatever zone the machine is in. The Z does not stand for a conversion to UTC.
    const QDateTime march(QDate(2024, 3, 5), QTime(7, 8, 9));
    n->SetDate("d", march);
    EXPECT_EQ(n->GetValue("d"), "2024-03-05T07:08:09Z");
    EXPECT_EQ(n->GetDate("d"), march);
    n->SetDate("d", QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    EXPECT_EQ(n->GetValue("d"), "2000-01-01T00:00:00Z");

    // Missing seconds, or a missing time, count as zero, the letters T and Z may be small, and a
    // year may have three digits. The entries are strings, which GetDate accepts without a type
    // error.
    const struct {
        const char *text;
        QDateTime expected;
    } readings[] = {
        {"2024-03-05T07:08", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 0))},
        {"2024-03-05t07:08:09z", march},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"999-12-31T23:59:59Z", QDateTime(QDate(999, 12, 31), QTime(23, 59, 59))},
    };
    for (const auto &c : readings) {
        SCOPED_TRACE(c.text);
        n->Remove("s");
        n->SetString("s", c.text);
        EXPECT_EQ(n->GetDate("s"), c.expected);
        EXPECT_FALSE(doc.error());
    }
    // Text that is no date yields the current time together with an error, so a caller has to
    // check the error to tell the two apart. Months and days out of range are refused, unlike the
    // time fields in the daylight saving test below.
    for (const char *bad : {"word", "2024-13-01", "2024-02-30T00:00:00Z", ""}) {
        SCOPED_TRACE(bad);
        n->Remove("s");
        n->SetString("s", bad);
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime got = n->GetDate("s");
        // The file form of a date has whole seconds, so a second of slack keeps a result without
        // milliseconds from counting as too early.
        EXPECT_GE(got, before.addSecs(-1));
        EXPECT_EQ(doc.errorMessage(), QStringLiteral("Could not create date object from s(%1)").arg(bad));
    }

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Like the other getters, GetDate stores its default for a missing key, here the current time
    // as a date entry.
    EXPECT_GE(n->GetDate("new"), before);
    EXPECT_EQ(n->GetType("new"), "date");

    // Pads to at least two digits and does not cut longer numbers.
    EXPECT_EQ(plistDict::MakeTwo(0), "00");
    EXPECT_EQ(plistDict::MakeTwo(9), "09");
    EXPECT_EQ(plistDict::MakeTwo(123), "123");
}

// Runs the test in the given time zone and restores the previous one after.
class ZoneGuard {
public:
    // The initializers save the old state before the body overwrites TZ. The variable belongs to
    // the whole process, so other threads must not depend on local time while a guard is alive.
    explicit ZoneGuard(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library take up the changed variable; without it, conversions could go on
        // using the previous zone.
        tzset();
    }
    // Runs as well when a failed ASSERT leaves the test early, so the changed zone does not leak
    // into later tests.
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // qgetenv returns an empty array both for an unset and for an empty variable; this flag tells
    // them apart, so that an unset TZ is unset again.
    bool m_had;
    QByteArray m_old;
};

TEST(PlistValues, DatesKeepTheirClockTimeOnDaylightSavingChangeDays)
{
    // Central European time: clocks go forward on 2024-03-31, back on 2024-10-27.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The zone has to be set before this table is built, because its QDateTime values are local
    // times. Counting elapsed seconds from midnight would fail these rows: ten hours after
    // midnight on 31 March the clock shows 11:00, and on 27 October 09:00.
    const struct {
        const char *text;
        QDateTime expected;
        // Differs from the text only where fields carry over: hour 34 on 30 March is 10:00 on the
        // 31st, -1:30 is thirty minutes before midnight, and 9 hours, 120 minutes and 3600 seconds
        // make 12:00.
        const char *stored;
    } cases[] = {
        {"2024-03-31T10:00:00Z", QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-31T10:00:00Z"},
        {"2024-10-27T10:00:00Z", QDateTime(QDate(2024, 10, 27), QTime(10, 0)), "2024-10-27T10:00:00Z"},
        {"2024-10-27T23:59:59Z", QDateTime(QDate(2024, 10, 27), QTime(23, 59, 59)), "2024-10-27T23:59:59Z"},
        // Fields out of range carry over into the neighbouring day.
        {"2024-03-30T34:00:00Z", QDateTime(QDate(2024, 3, 31), QTime(10, 0)), "2024-03-31T10:00:00Z"},
        {"2024-10-27T-1:30:00Z", QDateTime(QDate(2024, 10, 26), QTime(23, 30)), "2024-10-26T23:30:00Z"},
        {"2024-10-26T09:120:3600Z", QDateTime(QDate(2024, 10, 26), QTime(12, 0)), "2024-10-26T12:00:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        plist doc;
        doc.LoadData(plisttest::document(QStringLiteral("\t<key>When</key>\n\t<date>%1</date>\n").arg(c.text)));
        ASSERT_FALSE(doc.loadFailed());
        plistDict *root = doc.root();
        EXPECT_EQ(root->GetDate("When"), c.expected);
        // Equality of QDateTime compares moments in time, so the clock fields are compared on
        // their own as well.
        EXPECT_EQ(root->GetDate("When").time(), c.expected.time());

        // Copy and Move write the date again; it keeps its clock time.
        plist other;
        root->Copy("When", other.root());
        EXPECT_EQ(other.root()->GetValue("When"), c.stored);
        // The last argument is the key at the destination. The Copy above already put When there,
        // so the moved entry gets a name of its own.
        root->Move("When", other.root(), true, "Moved");
        EXPECT_EQ(other.root()->GetValue("Moved"), c.stored);
        EXPECT_FALSE(doc.error());

        plist written;
        written.root()->SetDate("When", c.expected);
        EXPECT_EQ(written.root()->GetValue("When"), c.stored);
        EXPECT_EQ(written.root()->GetDate("When"), c.expected);
    }
}

TEST_F(PlistNode, AppendsNumberArrayElements)
{
    plist fresh;
    fresh.root()->AddArray("A");
    plistDict *a = fresh.root()->child("A");
    a->AppendString("x");
    // After an append, indexOf gives the position of the new element: 0 for the first and 8 after
    // the ninth.
    EXPECT_EQ(a->indexOf(), 0);
    a->AppendInteger(-42);
    a->AppendBoolean(false);
    a->AppendDouble(2.5);
    a->AppendData("AAEC");
    a->AppendDate(QDateTime(QDate(2009, 3, 7), QTime(8, 5, 9)));
    a->AppendString("");
    // AppendArray and AppendDict return the new container, so what is appended to inner lands one
    // level down and does not take a position in a.
    plistDict *inner = a->AppendArray();
    inner->AppendString("a");
    plistDict *d = a->AppendDict();
    EXPECT_EQ(d->name(), "8");
    EXPECT_EQ(d->parent(), a);
    EXPECT_EQ(d->rootClass(), &fresh);
    EXPECT_EQ(a->indexOf(), 8);
    const QString tree = "A:array[string=x;integer=-42;boolean=false;real=2.5;data=AAEC;"
                         "date=2009-03-07T08:05:09Z;string=;array[string=a];dict{}]";
    EXPECT_EQ(describe(fresh.root()), tree);
    // The trip through the file text has to keep each type word, the empty string and the empty
    // dict, not just the values.
    plist again;
    again.LoadData(fresh.toData());
    EXPECT_EQ(describe(again.root()), tree);

    root->child("Info")->AppendString("no");
    EXPECT_EQ(error(), "Info is not an array");
    EXPECT_EQ(root->child("Info")->count(), 1);
    root->child("List")->AppendString("yes");
    EXPECT_EQ(error(), "");
}

TEST_F(PlistNode, CopyMoveAndRename)
{
    plist other;
    plistDict *dest = other.root();
    root->child("Info")->AddArray("L");
    root->child("Info")->child("L")->AppendString("x");
    root->child("Info")->child("L")->AppendDict()->SetInteger("n", 1);
    // Copies the whole subtree, nested array and dict included, and leaves the source as it was.
    root->Copy("Info", dest);
    root->Copy("Company", dest);
    root->Copy("AutoUpdate", dest);
    root->Copy("When", dest);
    EXPECT_EQ(describe(dest),
              "Info:dict{a:string=1;L:array[string=x;dict{n:integer=1}]};Company:string=Lab;"
              "AutoUpdate:boolean=true;When:date=2024-03-05T07:08:09Z");
    EXPECT_FALSE(other.error());
    EXPECT_TRUE(root->Exists("Info"));

    // Into an array: one new element, whatever the key.
    root->Copy("Info", root->child("List"));
    // Skips the three strings the list already held and compares the rest, which is the one
    // appended dict.
    EXPECT_EQ(describe(root->child("List")).section(';', 3),
              "dict{a:string=1;L:array[string=x;dict{n:integer=1}]}");

    // Merging into an existing dict; an entry of another type is refused.
    plistDict *merge = dest->child("Info");
    root->child("Info")->SetString("b", "new");
    root->child("Info")->SetString("a", "2");
    merge->Remove("a");
    // Gives the destination an integer where the source has a string, which is the conflict that
    // makes the copy incomplete.
    merge->SetInteger("a", 5);
    // A refused entry does not stop the merge: a keeps 5, b is still added, and the arrays are
    // joined end to end, so L grows from 2 to 4 elements. The error is reported in the source's
    // document.
    root->Copy("Info", dest);
    EXPECT_EQ(merge->GetInteger("a"), 5);
    EXPECT_EQ(merge->GetString("b"), "new");
    EXPECT_EQ(merge->child("L")->count(), 4);
    EXPECT_EQ(error(), "Could not copy Info completely");

    // A move whose copy was refused keeps its source whole.
    root->Move("Info", dest);
    // The conflict over a still stands, so the copy is incomplete again. The source may go only
    // after a complete copy, or the refused string would be lost.
    EXPECT_EQ(error(), "Could not move Info completely; it was kept");
    EXPECT_EQ(describe(root->child("Info")),
              "a:string=2;L:array[string=x;dict{n:integer=1}];b:string=new");

    root->Move("Company", dest, true, "Firm");
    EXPECT_FALSE(root->Exists("Company"));
    EXPECT_EQ(dest->GetString("Firm"), "Lab");

    // A move needs an existing source, a destination, and a destination outside the moved entry;
    // otherwise removing the source would take the destination with it.
    root->Move("Missing", dest);
    EXPECT_EQ(error(), "Source does not exist.");
    root->Move("Count", nullptr);
    EXPECT_EQ(error(), "Destination is nil");
    root->Move("Info", root->child("Info")->child("L"));
    EXPECT_EQ(error(), "Destination lies inside Info");
    // Copying onto the same key and then removing the source would delete the entry, so this case
    // must do nothing.
    root->Move("Count", root); // onto itself: nothing changes
    EXPECT_EQ(root->GetInteger("Count"), 7);

    plistDict *list = root->child("List");
    // From an array the key is a position: q leaves and r moves up to 1. The destination dict is
    // made by child() on the way.
    list->Move("1", dest->child("Moved"));
    EXPECT_EQ(describe(list).section(';', 0, 1), "string=p;string=r");

    root->Rename("AutoUpdate", "Count");
    EXPECT_EQ(error(), "Key Count already exists.");
    // The existing key is found without regard to letter case, so an entry blocks a rename that
    // changes only its own case.
    root->Rename("AutoUpdate", "autoupdate");
    EXPECT_EQ(error(), "Key autoupdate already exists.");
    root->Rename("AutoUpdate", "Auto");
    // A renamed entry goes to the end of the order and does not keep its old position.
    EXPECT_EQ(root->keyAt(root->count() - 1), "Auto");
    EXPECT_FALSE(root->Exists("AutoUpdate"));

    plistDict *three = root->AppendArray(); // root is a dict: nothing appended
    EXPECT_EQ(three, nullptr);
    root->AddArray("Three");
    three = root->child("Three");
    for (const char *s : {"p", "q", "r"})
        three->AppendString(s);
    // Array elements have no names of their own, so the new key is dropped and what remains is the
    // move to the end: p comes after r.
    three->Rename("0", "x");
    EXPECT_EQ(describe(three), "string=q;string=r;string=p");
}

TEST_F(PlistNode, ListsOfTexts)
{
    const QStringList abc{"a", "b", "c"};
    // Both ends are inclusive. A first position below 0 or beyond the list counts as 0, so 5 to 99
    // stores all three texts; a last position beyond the list stops at its end, and 2 to 1 is an
    // empty range.
    const struct {
        qint64 first;
        qint64 last;
        const char *stored;
    } ranges[] = {{0, 99, "string=a;string=b;string=c"}, {5, 99, "string=a;string=b;string=c"},
                  {1, 1, "string=b"}, {2, 1, ""}, {-3, 0, "string=a"}};
    for (const auto &r : ranges) {
        root->SetList("Info", abc, r.first, r.last); // replaces any entry, a dict too
        EXPECT_EQ(root->GetType("Info"), "array");
        EXPECT_EQ(describe(root->child("Info")), r.stored);
    }
    root->SetList("Empty", {}, 0, 5);
    EXPECT_EQ(root->child("Empty")->count(), 0);

    root->SetList("ProfileImport", abc, 0, 2);
    QStringList items{"old"};
    // The result replaces what the list held before, so "old" is gone.
    root->GetList("ProfileImport", items, 0);
    EXPECT_EQ(items, abc);
    // The third argument is the position of the first text in the result; the place before it is
    // filled with an empty string, which makes four items out of three.
    root->GetList("ProfileImport", items, 1);
    EXPECT_EQ(items, QStringList({"", "a", "b", "c"}));
    // A missing key empties the caller's list and, as with child(), leaves a new dict in the tree.
    root->GetList("Missing", items, 0);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(root->GetType("Missing"), "dict");

    root->child("Odd")->SetString("x", "1"); // a dict whose keys are no positions
    root->GetList("Odd", items, 0);
    // The one entry accounts for one item, which stays empty because "x" is not a position.
    EXPECT_EQ(items, QStringList{""});

    plistDict *list = root->child("List");
    list->AppendList(abc, 0, 1);
    // Each call appends one nested array, not its texts; the reversed range 1 to 0 still appends
    // one, and it is empty.
    list->AppendList(abc, 1, 0);
    EXPECT_EQ(describe(list), "string=p;string=q;string=r;array[string=a;string=b];array[]");
    root->AppendList(abc, 0, 1);
    EXPECT_EQ(error(), "root is not an array");
}

TEST(PlistErrors, NodesReportIntoTheirDocument)
{
    plist doc;
    doc.root()->SetError(true, "message");
    EXPECT_TRUE(doc.error());
    EXPECT_EQ(doc.errorMessage(), "message");
    // The error state belongs to the document and not to the node, so a child clears what the root
    // has set.
    doc.root()->child("a")->SetError(false, "");
    EXPECT_FALSE(doc.error());
    EXPECT_EQ(doc.errorMessage(), "");

    QStringList reported;
    // The reporter is shared by all documents and refers to a local list here, so it has to be
    // reset before the test ends.
    plist::setDebugReporter([&](const QString &m) { reported << m; });
    doc.setDebug(true);
    doc.root()->child("a")->CheckArray();
    doc.setDebug(false);
    doc.root()->child("a")->CheckArray();
    plist::setDebugReporter(nullptr);
    // One message for two failing calls: the second ran with debugging switched off.
    EXPECT_EQ(reported, QStringList{"a is not an array"});

    plistDict detached;
    detached.CheckArray(); // records nothing anywhere
    // The clone belongs to the caller and to no document. Its children must name the copy as their
    // parent, because a link back to the original would mix the two trees.
    std::unique_ptr<plistDict> copy = doc.root()->clone();
    EXPECT_EQ(copy->rootClass(), nullptr);
    EXPECT_EQ(copy->child("a")->parent(), copy.get());
}
