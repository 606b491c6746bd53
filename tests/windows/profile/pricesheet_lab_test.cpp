// The customer's own price list, fetched from the local lab when the
// profile is accepted: taken only as a status-200 answer that is a usable
// price list, cached under a checked name, and nothing changed otherwise.
#include "profilefixture.h"

#include "app/core/customerprofile.h"
#include "labdata/pricecache.h"
#include "labdata/splashscreen.h"
#include "labdata/webrequest.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QUrl>

namespace {

// Publishes price lists on the lab server, types a key into the profile window and presses
// Continue, then looks at what changed. The fixture first puts one known list both in memory and
// in the cache file, so that a test can tell a list taken from a list refused. The results are
// read from the messages, the list in memory, the program folder and the saved preferences. Failed
// fetches must leave the window open and the old list in place.
const char kStyleSheet[] = "<?xml-stylesheet type=\"text/xsl\" href=\"pricesheet.xsl\"?>";

// Gives the smallest list these tests need: a version and one print size. Different arguments make
// two lists distinguishable, such as version 1 with 4x6 held at the start and version 2 with 8x10
// fetched later.
QByteArray priceList(const char *version, const char *size)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kStyleSheet
           + "<PriceList><Version>" + version + "</Version><Printing><Photo_Print><Item><Size>" + size
           + "</Size><price>0.35</price></Item></Photo_Print></Printing></PriceList>";
}

// The program keeps a list without its style sheet instruction, so expected values pass through
// here before they are compared with the memory or the cache.
QString withoutStyleSheet(const QByteArray &list) { return QString::fromUtf8(list).remove(QLatin1String(kStyleSheet)); }

class PriceSheetTest : public LabProfileFixture {
protected:
    void SetUp() override
    {
        LabProfileFixture::SetUp();
        // A skip in the base SetUp ends only that function; without this return the lines below
        // would go on to use the lab.
        if (IsSkipped())
            return;
        folder = labtest::testFolder();
        // The address ends in a slash because the key and the list's name follow it: "KEY 1" and
        // prices.xml lead to the file that publish("KEY 1/prices.xml") puts in the same folder.
        Prefs::setValue(PrefKeys::PricingURL, labtest::lab()->httpsBase() + "/tests/" + folder + "/");
        Prefs::setValue(PrefKeys::myPriceCatalog, QStringLiteral("prices.xml"));
        // The list the program holds now, cached.
        held = withoutStyleSheet(priceList("1", "4x6"));
        // Memory and cache start out equal, so expectListUnchanged can compare both with the one
        // value in held.
        CalculateOrder::setXmlstring(held);
        ASSERT_TRUE(testsupport::writeFile(cache(), held.toUtf8()));
        // A stand-by page beside the cache: it must disappear when a new list is taken and stay
        // when none is.
        ASSERT_TRUE(testsupport::writeFile(data->programFolder() + "/Prices.html", "<html/>"));
    }
    QString cache() const { return data->programFolder() + "/prices.xml"; }
    QString publish(const QString &relative, const QByteArray &bytes) const
    {
        return labtest::publish(folder + "/" + relative, bytes);
    }
    // A profile window with every required field filled and the key typed.
    Profiler *windowWithKey(const QString &key)
    {
        Profiler *window = filledWindow();
        window->KeyBox()->setChecked(true);
        window->PriceSheetKeyField()->setText(key);
        return window;
    }
    // Checks the memory, the cache and Prices.html together, since a refused list could spoil one
    // and spare the others.
    void expectListUnchanged() const
    {
        EXPECT_EQ(CalculateOrder::xmlstring(), held);
        EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cache())), held);
        EXPECT_TRUE(QFileInfo::exists(data->programFolder() + "/Prices.html"));
    }

    QString folder;
    QString held;
};

} // namespace

TEST_F(PriceSheetTest, TheCustomersListReplacesTheCachedOneAndTheProfileIsSaved)
{
    // The key is one segment of the address, blank and all.
    const QByteArray list = priceList("2", "8x10");
    publish("KEY 1/prices.xml", list);
    Profiler *window = windowWithKey("KEY 1");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(messages(), QStringList{Profiler::kPriceSheetLoaded()});
    // value(0) yields an empty notification when there is none, so the test fails here instead of
    // reading past the end.
    EXPECT_EQ(notifications().value(0).title, "Success");
    EXPECT_EQ(CalculateOrder::xmlstring(), withoutStyleSheet(list));
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(cache())), withoutStyleSheet(list));
    EXPECT_FALSE(QFileInfo::exists(data->programFolder() + "/Prices.html"));
    EXPECT_EQ(mainShown, 1);
    // Read from the disk, not from the preferences in memory, to prove that the save took place.
    const auto saved = fileOnDisk();
    EXPECT_EQ(CustomerProfile::Read(saved->root())[CustomerProfile::PriceSheet], "KEY 1");
    EXPECT_FALSE(saved->root()->GetBoolean("PriceSheetChanged")) << "the change is done with";
}

TEST_F(PriceSheetTest, AListTheLabDoesNotGiveKeepsTheWindowOpenAndTheNextContinueTakesTheGeneralList)
{
    // Nothing is published under this key, so the lab has no list to give.
    Profiler *window = windowWithKey("NO SUCH KEY");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(messages(), QStringList{Profiler::kPriceSheetError1() + "Tessary Photo Lab" + Profiler::kPriceSheetError2()});
    EXPECT_EQ(notifications().value(0).title, "Error");
    EXPECT_TRUE(window->PriceSheetError);
    EXPECT_FALSE(window->KeyBox()->isChecked());
    EXPECT_TRUE(window->PriceSheetKeyField()->text().isEmpty());
    EXPECT_TRUE(window->PriceSheetKeyField()->isHidden());
    // The key must be stored as empty, not left out; the value alone could not tell the two apart.
    EXPECT_TRUE(Prefs::exists(root(), PrefKeys::PriceSheetFolder));
    EXPECT_EQ(Prefs::value(PrefKeys::PriceSheetFolder), "");
    // The mark stays set, so the change is still pending for the next Continue.
    EXPECT_TRUE(Prefs::value(PrefKeys::PriceSheetChanged));
    EXPECT_FALSE(CustomerProfile::Exists(root()));
    EXPECT_FALSE(fileWritten());
    EXPECT_EQ(mainShown, 0);
    expectListUnchanged();

    // Next time the (now empty) key asks for the lab's general list.
    const QByteArray general = priceList("3", "5x7");
    // An empty key adds no segment to the address, so the general list lies directly in the test's
    // folder.
    publish("prices.xml", general);
    // Without this the first attempt's error would still be among the messages compared below.
    Notifications::instance()->clearHistory();
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(messages(), QStringList{Profiler::kPriceSheetLoaded()});
    EXPECT_FALSE(window->PriceSheetError) << "the error state is reset at each fetch";
    EXPECT_EQ(CalculateOrder::xmlstring(), withoutStyleSheet(general));
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(CustomerProfile::Read(root())[CustomerProfile::PriceSheet], "");
}

TEST_F(PriceSheetTest, AnAnswerThatIsNoPriceListChangesNothing)
{
    // Each body fails in its own way: a different root element, markup cut before its last ">", no
    // bytes at all, and the right root without a Version.
    const struct {
        const char *key;
        QByteArray body;
    } answers[] = {
        {"OTHER", "<?xml version=\"1.0\"?><Something><Else/></Something>"},
        {"HTML", "<html><body>Not found, but with status 200</body></html"},
        {"EMPTY", ""},
        {"NOVERSION", "<PriceList><Printing><Photo_Print><Item><Size>4x6</Size></Item></Photo_Print></Printing></PriceList>"},
    };
    for (const auto &answer : answers) {
        publish(QString::fromLatin1(answer.key) + "/prices.xml", answer.body);
        Notifications::instance()->clearHistory();
        Profiler *window = windowWithKey(QString::fromLatin1(answer.key));
        ASSERT_TRUE(pressContinue(window)) << answer.key;
        EXPECT_TRUE(window->PriceSheetError) << answer.key;
        EXPECT_EQ(notifications().value(0).title, "Error") << answer.key;
        EXPECT_TRUE(messages().value(0).contains("is not a price list")) << messages().value(0).toStdString();
        EXPECT_EQ(Profiler::existing(), window) << answer.key;
        expectListUnchanged();
        // A refusal leaves the window open, so it is removed here before the next key is tried.
        delete window;
    }
    EXPECT_FALSE(fileWritten());
}

TEST_F(PriceSheetTest, OfflineTheKeyIsKeptForTheNextStart)
{
    // Answers at once that there is no network.
    StartupHooks::checkNetwork = [](QObject *, std::function<void(bool)> done) { done(false); };
    Profiler *window = windowWithKey("KEY 1");
    ASSERT_TRUE(pressContinue(window));
    EXPECT_EQ(messages(), QStringList{Profiler::kContinueOffline()});
    EXPECT_EQ(mainShown, 1);
    const auto saved = fileOnDisk();
    EXPECT_EQ(CustomerProfile::Read(saved->root())[CustomerProfile::PriceSheet], "KEY 1");
    // The opposite of the online case, where the mark is cleared once the list has been loaded.
    EXPECT_TRUE(saved->root()->GetBoolean("PriceSheetChanged")) << "the next start must fetch the list";
    expectListUnchanged();
}

TEST_F(PriceSheetTest, AListNameThatIsNoPlainFileNameIsUsedButNeverWrittenToDisk)
{
    // The lab's list name is one of the program's own folders.
    Prefs::setValue(PrefKeys::myPriceCatalog, QStringLiteral("Temp"));
    // This order is the witness: it would be lost if the list were written over the folder.
    ASSERT_TRUE(testsupport::writeFile(GlobalMethods::WorkingFolder() + "/Order-1/Order Data.vedErera", "<Order/>"));
    const QByteArray list = priceList("2", "8x10");
    // The list's name is also the last segment of the address, so the list has to be published as
    // "Temp".
    publish("KEY/Temp", list);
    Profiler *window = windowWithKey("KEY");
    ASSERT_TRUE(pressContinue(window));
    // The list is reported as loaded first, then as not stored. The extra parentheses keep the
    // comma within the braces from splitting the macro's arguments.
    EXPECT_EQ(messages(), (QStringList{Profiler::kPriceSheetLoaded(), splashscreen::kPriceListNotStored().arg("Temp")}));
    EXPECT_EQ(CalculateOrder::xmlstring(), withoutStyleSheet(list));
    EXPECT_TRUE(QFileInfo(GlobalMethods::WorkingFolder()).isDir());
    EXPECT_TRUE(QFileInfo::exists(GlobalMethods::WorkingFolder() + "/Order-1/Order Data.vedErera"));
    EXPECT_EQ(mainShown, 1);
}

// A server that sends its headers and then one byte now and then never
// stalls long enough for the transfer time-out: the window, which takes no
// input while it waits, stayed disabled for as long as the server went on.
TEST_F(PriceSheetTest, AServerThatTricklesGivesTheWindowBackWithinTheStartUpsDeadline)
{
    // Ending in "key=" makes whatever is appended part of the query, so the request still reaches
    // the stream.
    Prefs::setValue(PrefKeys::PricingURL, labtest::lab()->httpsBase() + "/_lab/stream?every=1&key=");
    Profiler *window = windowWithKey("KEY 1");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(pressContinue(window, 60000));
    // The 5000 ms on top of the deadline leave room for the work around the request.
    EXPECT_LT(clock.elapsed(), GlobalMethods::kPriceListDeadlineMs + 5000);
    EXPECT_FALSE(window->busy());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_TRUE(window->PriceSheetError);
    // What happened, not a wrong key; the key stays for another try.
    const QString server = QUrl(labtest::lab()->httpsBase()).authority();
    // The deadline is kept in milliseconds but told in seconds, hence the division by 1000.
    EXPECT_EQ(messages(), QStringList{Profiler::kPriceSheetUnreachable().arg(
                              server + ": " + WebRequest::kDeadlinePassed().arg(GlobalMethods::kPriceListDeadlineMs / 1000),
                              "Tessary Photo Lab")});
    EXPECT_FALSE(messages().value(0).contains("key code correctly"));
    // Unlike a key the lab does not know, which is cleared from the field.
    EXPECT_EQ(window->PriceSheetKeyField()->text(), "KEY 1");
    EXPECT_EQ(mainShown, 0);
    expectListUnchanged();
}

// A server whose answer is too large, or that breaks off: the message says so.
TEST_F(PriceSheetTest, AnAnswerTooLargeOrCutOffIsReportedAsSuch)
{
    const QString server = QUrl(labtest::lab()->httpsBase()).authority();
    // One byte over the limit is the smallest body that must be refused.
    publish("BIG/prices.xml", QByteArray(GlobalMethods::kMaxPriceListBytes + 1, 'x'));
    // The list itself is whole and usable; only the truncated address used for this case breaks it
    // off.
    publish("CUT/prices.xml", priceList("2", "8x10"));
    const struct {
        const char *key;
        QString pricing;
        QString happened;
    } cases[] = {
        {"BIG", labtest::lab()->httpsBase() + "/tests/" + folder + "/",
         WebRequest::kTooLarge().arg(GlobalMethods::kMaxPriceListBytes / (1 << 20))},
        {"CUT", labtest::lab()->httpsBase() + "/lab/truncated/tests/" + folder + "/", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        Prefs::setValue(PrefKeys::PricingURL, c.pricing);
        Notifications::instance()->clearHistory();
        Profiler *window = windowWithKey(QString::fromLatin1(c.key));
        ASSERT_TRUE(pressContinue(window, 60000));
        EXPECT_TRUE(window->PriceSheetError);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith("I was unable to obtain your customized service data: " + server + ": "))
            << messages()[0].toStdString();
        // The cut-off case fixes no wording for the cause, so only the message's opening is
        // checked there.
        if (!c.happened.isEmpty()) {
            EXPECT_TRUE(messages()[0].contains(c.happened)) << messages()[0].toStdString();
        }
        EXPECT_FALSE(messages()[0].contains("key code correctly"));
        EXPECT_EQ(window->PriceSheetKeyField()->text(), QString::fromLatin1(c.key));
        expectListUnchanged();
        delete window;
    }
}
