/*
 * Checks how the choices made in the order window become a text record and priced summary lines,
 * and how target folders are made for an order. EnterThisOrder takes the chooser's popups, a mode
 * (0 for the selected image, 1 for all images) and the selected index, then returns the record and
 * adds its prices to the shared summary. Because that summary and the list of images are global,
 * tests clear the summary between steps whose lines they compare. NavigateToTarget is tested on
 * temporary folders and needs no order state.
 */
#include "ordertestsupport.h"

#include "order/labmodule.h"

#include <QTemporaryDir>

using namespace ordertest;
using LabModule::ChooserPopup;
using LabModule::ServiceChoice;

namespace {

// The surface popup has just one of its two flags set, which is enough to keep its caption
// "Surface:" out of the record. For the mount popup both flags follow mountShown.
ServiceChoice canvasChoice(const QString &quantity, bool mountShown)
{
    return ServiceChoice{quantity,
                         {
                             {"CategoryMenu", "Canvas"},
                             {"SizeMenu", "11x14"},
                             {"SurfaceMenu", "Surface:", true, false},
                             {"CanvasMountMenu", "Gallery Wrap", mountShown, mountShown},
                             {"FormatMenu", "Image Wrap"},
                         }};
}

// Here the mount popup has both flags off and still shows its caption, so "Canvas Mount:" must not
// turn up in a record.
ServiceChoice printChoice(const QString &quantity)
{
    return ServiceChoice{quantity,
                         {
                             {"CategoryMenu", "Photo Print"},
                             {"SizeMenu", "4x6"},
                             {"SurfaceMenu", "Glossy"},
                             {"CanvasMountMenu", "Canvas Mount:", false, false},
                             {"FormatMenu", "Full Frame"},
                         }};
}

void addImages(int count)
{
    // The names differ, so the renaming of equal names does not come into play.
    for (int i = 0; i < count; ++i)
        GlobalMethods::AppendOrderLine(line(QStringLiteral("img%1.jpg").arg(i)));
}

} // namespace

// The fixture has the name of the function under test, so the tests must write LabModule:: in
// front of the call; the bare name would mean this class.
class EnterThisOrder : public OrderTest {};

TEST_F(EnterThisOrder, BuildsTheRecordFromVisibleEnabledPopupsInControlOrder)
{
    addImages(1);
    const auto entered = LabModule::EnterThisOrder(printChoice(" 4"), 0, 0);
    ASSERT_TRUE(entered);
    EXPECT_TRUE(entered->verdict);
    // The quantity goes into the record as typed: its leading space follows the two spaces after
    // the colon. The summary line below has the plain number 4.
    EXPECT_EQ(entered->record, "Quantity:   4\nPhoto Print\n4x6\nGlossy\nFull Frame\n");
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"4:\tPhoto Print\t4x6\t0.35\n"}));

    // Without this the print line above would still stand in the summary compared below.
    CalculateOrder::ClearSummary();
    const auto canvas = LabModule::EnterThisOrder(canvasChoice("2", true), 0, 0);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->record, "Quantity:  2\nCanvas\n11x14\nMounting:  Gallery Wrap\nImage Wrap\n");
    // The mount is priced when the record is entered, as when it is re-totalled.
    EXPECT_EQ(CalculateOrder::Summary(),
              QStringList({"2:\tCanvas\t11x14\t69.00\n", "2:\tMounting\t11x14\t12.00\n"}));

    EXPECT_EQ(LabModule::EnterThisOrder(canvasChoice("2", false), 0, 0)->record,
              "Quantity:  2\nCanvas\n11x14\nImage Wrap\n");
}

TEST_F(EnterThisOrder, CountIsOneForThisImageAndEveryImageForAll)
{
    addImages(5);
    // Mode 0 counts one image whatever the number in the order, giving 1 x 3 = 3. Mode 1 below
    // counts all five, giving 5 x 3 = 15.
    LabModule::EnterThisOrder(printChoice("3"), 0, 2);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"3:\tPhoto Print\t4x6\t0.35\n"}));
    CalculateOrder::ClearSummary();
    LabModule::EnterThisOrder(printChoice("3"), 1, 2);
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"15:\tPhoto Print\t4x6\t0.35\n"}));
}

TEST_F(EnterThisOrder, ACustomGreetingAddsNoTypesettingToTheRecordsEntered)
{
    addImages(3);
    // The greeting sits on image 1, which is also the selected one in both calls below, so neither
    // mode can miss it by looking at another image.
    GlobalMethods::CollectedOrderData[1]->CustomTypesetting = "##### Custom Greeting #####\n\nHi\n\n#####";
    const auto entered = LabModule::EnterThisOrder(
        ServiceChoice{"10", {{"CategoryMenu", "Greeting Cards"}, {"SizeMenu", "5x7 Folded"}}}, 1, 1);
    // The greeting is charged on the card it belongs to, when the card is
    // accepted; no record entered from the chooser carries it.
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->record, "Quantity:  10\nGreeting Cards\n5x7 Folded\n");
    // Three images times ten cards make 30, with no Typesetting line beside them.
    EXPECT_EQ(CalculateOrder::Summary(), QStringList({"30:\tGreeting Cards\t5x7 Folded\t2.50\n"}));
    const auto prints = LabModule::EnterThisOrder(printChoice("2"), 0, 1);
    ASSERT_TRUE(prints);
    EXPECT_FALSE(prints->record.contains("Typesetting"));
}

TEST_F(EnterThisOrder, EnteringAndTakingOutTheRecordLeavesTheSummaryAsBefore)
{
    addImages(4);
    GlobalMethods::CollectedOrderData[0]->CustomTypesetting = "greeting";
    // The summary starts with one canvas and seven prints. The canvas entered below therefore
    // merges into an existing line, while its mount gets a new line that has to vanish again.
    CalculateOrder::ParseOrderString("Quantity:  1\nCanvas\n11x14\n---\nQuantity:  7\nPhoto Print\n4x6\n---\n", 1);
    const QStringList before = CalculateOrder::Summary();

    for (qint64 mode : {0, 1}) {
        // Mode 0 raises the canvas line from 1 to 1 + 3 = 4, and mode 1 raises it to 1 + 4 x 3 =
        // 13. Taking out must use the same count with its sign turned, -1 or -4. The closing "---"
        // is added because a record without it is not priced.
        const auto entered = LabModule::EnterThisOrder(canvasChoice("3", true), mode, 0);
        ASSERT_TRUE(entered);
        EXPECT_NE(CalculateOrder::Summary(), before);
        // The way the windows take a stored record out again.
        CalculateOrder::ParseOrderString(entered->record + "---\n", mode == 1 ? -4 : -1);
        EXPECT_EQ(CalculateOrder::Summary(), before) << "mode " << mode;
    }
}

TEST_F(EnterThisOrder, RefusesWithoutSelectionOrAPositiveWholeQuantity)
{
    addImages(2);
    QString error;
    EXPECT_FALSE(LabModule::EnterThisOrder(printChoice("2"), 0, -1, &error));
    EXPECT_EQ(error, LabModule::Texts::kNoImageSelected());
    // With two images the valid indexes are 0 and 1, so 2 is refused even in the mode that counts
    // all images.
    EXPECT_FALSE(LabModule::EnterThisOrder(printChoice("2"), 1, 2, &error));

    for (const char *bad : {"", "0", "-3", "2.5", "abc", "3x", "1e3", "0x10", "1234567890"}) {
        // Emptied each time, so that a message left by the previous value cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(LabModule::EnterThisOrder(printChoice(bad), 0, 0, &error)) << bad;
        EXPECT_EQ(error, LabModule::Texts::kInvalidQuantity()) << bad;
    }
    // Refused entries must leave no trace in the summary.
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    // Surrounding spaces and leading zeros are accepted; signs, fractions, exponents and
    // hexadecimal are not.
    for (const char *good : {"1", " 12 ", "0007", "9999"})
        EXPECT_TRUE(LabModule::IsValidQuantity(good)) << good;
}

TEST(LabModuleValues, NavigateToTargetCreatesTheFolderOnce)
{
    QTemporaryDir dir;
    const QString first = LabModule::NavigateToTarget(dir.path(), "Thumbnails");
    EXPECT_TRUE(QFileInfo(first).isDir());
    // The file shows that the second call finds the existing folder and leaves its contents alone
    // instead of making it anew.
    testsupport::writeFile(QDir(first).filePath("kept.jpg"), "x");
    EXPECT_EQ(LabModule::NavigateToTarget(dir.path(), "Thumbnails"), first);
    EXPECT_TRUE(QFileInfo::exists(QDir(first).filePath("kept.jpg")));
    EXPECT_TRUE(LabModule::NavigateToTarget(QString(), "x").isEmpty());
    EXPECT_EQ(LabModule::CheckGlobalAcceptability("Quantity:  1\n", 99), 0);
}

TEST(LabModuleValues, NavigateToTargetMakesAnOwnerOnlyFolderWhateverTheUmask)
{
    QTemporaryDir dir;
    testsupport::OpenUmask open;
    // The mode must be exactly 0700, which gives group and others no access.
    EXPECT_EQ(testsupport::modeOf(LabModule::NavigateToTarget(dir.path(), "Order 1")), 0700);
}

TEST(LabModuleValues, NavigateToTargetTakesOnlyAPlainNameInsideTheFolder)
{
    QTemporaryDir dir;
    // The target lies one level down, so a name such as "../x" that got through would leave its
    // folder in dir, where the listing below would show it.
    const QString folder = dir.filePath("inner");
    QDir().mkpath(folder);
    for (const char *name : {"../x", "a/b", ".", "..", "", "/tmp", "x/", "../inner/y"}) {
        EXPECT_TRUE(LabModule::NavigateToTarget(folder, name).isEmpty()) << name;
    }
    // Built from a QString because a C string would end at the null character and pass as plain
    // "a".
    EXPECT_TRUE(LabModule::NavigateToTarget(folder, QString("a") + QChar(0) + "b").isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"inner"}));
    // A refused name must not leave part of its path behind either; "a/b", for instance, could
    // have created "a".
    EXPECT_TRUE(QDir(folder).isEmpty());
    // Dots inside a name are plain characters.
    EXPECT_EQ(LabModule::NavigateToTarget(folder, "..x"), QDir(folder).filePath("..x"));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("..x")).isDir());
}
