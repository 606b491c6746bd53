// The greeting-card window's texts on their own: design titles, the
// greeting block and reading it back, the card's lines in the
// instructions, taking the card's record out, and the seasonal background.
#include "testsupport.h"
#include "windows/greetingcard/greetingcardmodel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace GreetingCardModel;

TEST(GreetingCardText, DesignTitles)
{
    const struct {
        const char *entry, *title;
    } cases[] = {
        {"Winter%20Pines.jpg", "Winter  Pines"},
        {"Birthday%20Balloons.png", "Birthday  Balloons"},
        {"ThankYou.jpg", "ThankYou"},
        {"Holly.Berries.png", "Holly"},
        {"NoPoint", "NoPoint"},
        {".hidden.jpg", ""},
        {"Winter Pines.jpg", "Winter Pines"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesignTitle(c.entry), c.title) << c.entry;
}

// A greeting is stored as a block and read back as typed; stored values
// without the block's marks read back as far as they go.
TEST(GreetingCardText, TheGreetingBlockAndReadingItBack)
{
    EXPECT_EQ(GreetingBlock("Happy\nHolidays"), "##### Custom Greeting #####\n\nHappy\nHolidays\n\n#####");
    EXPECT_EQ(GreetingBlock("   "), "##### Custom Greeting #####\n\n   \n\n#####");
    for (const char *typed : {"Happy Holidays", "Line one\nLine two\n", "  ", "Ends in a mark #####"})
        EXPECT_EQ(StoredGreeting(GreetingBlock(typed)), typed) << typed;

    const struct {
        const char *stored, *shown;
    } cases[] = {
        {"", ""},
        {"Just some text", ""},
        {"##### Custom Greeting #####\nonly one line end", ""},
        {"##### Custom Greeting #####\n\nno closing mark", "no closing mark"},
        // The greeting itself holds the closing sequence: shown up to it.
        {"##### Custom Greeting #####\n\nfirst\n\n#####second\n\n#####", "first"},
        // A second block: only the first one's text.
        {"##### Custom Greeting #####\n\nA##### Custom Greeting #####\n\nB\n\n#####", "A"},
        {"before ##### Custom Greeting #####\n\nX\n\n##### after", "X"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoredGreeting(c.stored), c.shown) << c.stored;
}

TEST(GreetingCardText, TheCardsLinesInTheInstructions)
{
    EXPECT_EQ(CardDetails({}, "Winter  Pines"), "Use Design:  Winter  Pines\n");
    EXPECT_EQ(CardDetails({}, ""), "Use Design:  \n");
    EXPECT_EQ(CardDetails({"a.jpg", "b.jpg"}, "Holly"), "\nAdditional Files:\na.jpg\nb.jpg\nUse Design:  Holly\n");
    EXPECT_EQ(AddedImageRecord(), "Quantity:  1\nAdditional Image for Card\n---\n");
}

// An image that leaves the order leaves every card's list of added images;
// a card whose list empties reads as one that never had one.
TEST(GreetingCardText, AnImageLeavingTheOrderLeavesTheCardsLists)
{
    const QString both = "Matte.\nAdditional Files:\na.jpg\nb.jpg\nUse Design:  Holly\n";
    const QString two = "Note" + CardDetails({"a.jpg"}, "Holly") + CardDetails({"a.jpg", "c.jpg"}, "Winter  Pines");
    const struct {
        QString details, name, left;
    } cases[] = {
        {both, "a.jpg", "Matte.\nAdditional Files:\nb.jpg\nUse Design:  Holly\n"},
        {both, "b.jpg", "Matte.\nAdditional Files:\na.jpg\nUse Design:  Holly\n"},
        {"Matte." + CardDetails({"a.jpg"}, "Holly"), "a.jpg", "Matte.Use Design:  Holly\n"},
        {two, "a.jpg", "Note" + CardDetails({}, "Holly") + CardDetails({"c.jpg"}, "Winter  Pines")},
        {two, "c.jpg", "Note" + CardDetails({"a.jpg"}, "Holly") + CardDetails({"a.jpg"}, "Winter  Pines")},
        {both, "x.jpg", both},                            // named by no card
        {"Please crop a.jpg.\n", "a.jpg", "Please crop a.jpg.\n"}, // no card at all
        {both, "Holly", both},                            // a design is no image
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithoutAddedImage(c.details, c.name).toStdString(), c.left.toStdString())
            << c.details.toStdString() << " without " << c.name.toStdString();
}

TEST(GreetingCardText, TakingTheCardsRecordOut)
{
    const QString card = "Quantity:  12\nGreeting Cards\n4x8 Flat\n---\n";
    const QString prints = "Quantity:  2\nPrints\n4x6\n---\n";
    const struct {
        const char *name;
        QString text, left;
        bool found;
    } cases[] = {
        {"the only record", card, "", true},
        {"the last of three", prints + prints + card, prints + prints, true},
        {"a record entered after it stays", prints + card + prints, prints + prints, true},
        {"of two equal ones, the last goes", card + prints + card, card + prints, true},
        {"gone meanwhile", prints, prints, false},
        {"empty order", "", "", false},
        // Inside another record's text it is no record of its own.
        {"not at a record boundary", "Note: " + card, "Note: " + card, false},
    };
    for (const auto &c : cases) {
        QString text = c.text;
        EXPECT_EQ(WithdrawRecord(&text, card), c.found) << c.name;
        EXPECT_EQ(text, c.left) << c.name;
    }
    QString text = prints;
    EXPECT_FALSE(WithdrawRecord(&text, QString()));
    EXPECT_EQ(text, prints);
}

TEST(GreetingCardText, ChargingTheGreetingOnTheCardsRecord)
{
    const QString card = "Quantity:  12\nGreeting Cards\n4x8 Flat\n---\n";
    const QString charged = "Quantity:  12\nGreeting Cards\n4x8 Flat\nTypesetting:  per instructions\n---\n";
    const QString prints = "Quantity:  2\nPrints\n4x6\n---\n";
    const struct {
        const char *name;
        QString text, after;
        bool changed;
    } cases[] = {
        {"the only record", card, charged, true},
        {"the card among prints", prints + card + prints, prints + charged + prints, true},
        {"of two equal cards, the last", card + prints + card, card + prints + charged, true},
        // Once per image.
        {"an earlier card charged", charged + card, charged + card, false},
        {"gone meanwhile", prints, prints, false},
        {"not at a record boundary", "Note: " + card, "Note: " + card, false},
    };
    for (const auto &c : cases) {
        QString text = c.text;
        EXPECT_EQ(ChargeGreeting(&text, card), c.changed) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
    }
    QString text = card;
    EXPECT_FALSE(ChargeGreeting(&text, "Quantity:  12\nGreeting Cards\n"));
    EXPECT_EQ(text, card);
}

TEST(GreetingCardText, TheSeasonalBackgroundAndTheBackdrop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).filePath("Seasonal Background");
    EXPECT_TRUE(BackgroundFile(folder).isEmpty());
    ASSERT_TRUE(testsupport::writeFile(folder + "/notes.txt", "x"));
    EXPECT_TRUE(BackgroundFile(folder).isEmpty());
    ASSERT_TRUE(testsupport::writeFile(folder + "/Winter.BG.jpg", "x"));
    ASSERT_TRUE(testsupport::writeFile(folder + "/Spring.bg.png", "x"));
    EXPECT_EQ(QFileInfo(BackgroundFile(folder)).fileName(), "Spring.bg.png");

    QImage background(40, 10, QImage::Format_RGB32);
    background.fill(Qt::white);
    const QImage backdrop = Backdrop(background, QSize(60, 30), 30);
    ASSERT_EQ(backdrop.size(), QSize(60, 30));
    EXPECT_EQ(backdrop.pixel(5, 5), qRgb(0, 0, 0));      // behind the design list
    EXPECT_EQ(backdrop.pixel(45, 5), qRgb(255, 255, 255)); // the picture, cut at the edge
    EXPECT_EQ(backdrop.pixel(45, 20), qRgb(0, 0, 0));     // below it
    EXPECT_TRUE(Backdrop(QImage(), QSize(60, 30), 30).isNull());

    // Texts over the backdrop: black over the white picture, white over black.
    EXPECT_EQ(TextColourOver(backdrop, QRect(32, 0, 20, 8)), QColor(Qt::black));
    EXPECT_EQ(TextColourOver(backdrop, QRect(0, 0, 20, 30)), QColor(Qt::white));
    EXPECT_EQ(TextColourOver(backdrop, QRect(100, 100, 5, 5)), QColor(Qt::black));

    EXPECT_EQ(FitInto(background, QSize(20, 20)).size(), QSize(20, 5));
    EXPECT_EQ(FitInto(background, QSize(90, 80)).size(), QSize(40, 10));
}

} // namespace
