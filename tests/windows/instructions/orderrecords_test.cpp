// The order records as list rows, and the image's instructions as its field
// shows and stores them.
#include "windows/instructions/orderrecords.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

struct RowsCase {
    const char *name;
    QString orderText;
    QStringList rows;
    QString rebuilt; // OrderText(rows)
};

TEST(OrderRecords, RowsAreTheClosedRecordsAndRebuildTheirText)
{
    const QString a = QStringLiteral("Quantity:  2\nPhoto Print\n4x6\n");
    const QString b = QStringLiteral("Quantity:  1\nCanvas\n11x14\nMounting:  Gallery\n");
    const RowsCase cases[] = {
        {"two records", a + "---\n" + b + "---\n", {a, b}, a + "---\n" + b + "---\n"},
        {"empty", QString(), {}, QString()},
        {"no separator", a, {}, QString()},
        {"unclosed last record", a + "---\n" + b, {a}, a + "---\n"},
        {"begins with the separator", "---\n" + a + "---\n", {QString(), a}, "---\n" + a + "---\n"},
    };
    for (const RowsCase &c : cases) {
        EXPECT_EQ(OrderRecords::Rows(c.orderText), c.rows) << c.name;
        EXPECT_EQ(OrderRecords::OrderText(c.rows), c.rebuilt) << c.name;
    }
    EXPECT_EQ(OrderRecords::Record(a), a + "---\n");
}

TEST(OrderRecords, TypesettingIsALineOfItsOwn)
{
    EXPECT_TRUE(OrderRecords::HasTypesetting(QStringLiteral("Quantity:  1\nCards\nTypesetting:  per instructions\n---\n")));
    EXPECT_TRUE(OrderRecords::HasTypesetting(QStringLiteral("typesetting:  per instructions\n")));
    EXPECT_FALSE(OrderRecords::HasTypesetting(QStringLiteral("Quantity:  1\nNo Typesetting: here\n---\n")));
    EXPECT_FALSE(OrderRecords::HasTypesetting(QString()));
}

TEST(OrderRecords, TheFieldShowsTheGreetingAndStoresTheInstructionsWithTheirLineBreaks)
{
    const QString greeting = QStringLiteral("Happy Birthday\nLove, Ann");
    EXPECT_EQ(OrderRecords::FieldText(QStringLiteral("crop tight"), QString()), "crop tight");
    EXPECT_EQ(OrderRecords::FieldText(QStringLiteral("crop tight"), greeting), "crop tight\n" + greeting);
    EXPECT_EQ(OrderRecords::FieldText(QString(), greeting), "\n" + greeting);
    EXPECT_EQ(OrderRecords::FieldText(QStringLiteral("a\n"), greeting), "a\n" + greeting);

    // Shown and stored again, the instructions come back as they were.
    for (const QString &details : {QStringLiteral("a\nb"), QStringLiteral("one line"), QString()})
        EXPECT_EQ(OrderRecords::DetailsFromField(OrderRecords::FieldText(details, greeting), greeting), details);

    // Line ends the customer typed stay; the greeting goes in any letter
    // case, wherever it stands.
    EXPECT_EQ(OrderRecords::DetailsFromField(QStringLiteral("a\nb"), QString()), "a\nb");
    EXPECT_EQ(OrderRecords::DetailsFromField(QStringLiteral("a\nHAPPY BIRTHDAY\nlove, ann"), greeting), "a");
    EXPECT_EQ(OrderRecords::DetailsFromField("x\n" + greeting + "\ny", greeting), "x\ny");
    // An edited greeting is no greeting: the whole text is the instructions.
    EXPECT_EQ(OrderRecords::DetailsFromField(QStringLiteral("a\nHappy Bday"), greeting), "a\nHappy Bday");
    // The line end that leaving the field adds is kept once, and showing the
    // result again adds no other.
    const QString left = OrderRecords::DetailsFromField("a\n" + greeting + "\n", greeting);
    EXPECT_EQ(left, "a\n");
    EXPECT_EQ(OrderRecords::DetailsFromField(OrderRecords::FieldText(left, greeting) + "\n", greeting), left);
}

TEST(OrderRecords, InstructionsForAllImagesAreAddedOnceOnALineOfTheirOwn)
{
    const QString all = QStringLiteral("rush\n");
    EXPECT_EQ(OrderRecords::WithInstructions(QString(), all), "rush");
    EXPECT_EQ(OrderRecords::WithInstructions(QStringLiteral("crop"), all), "crop\nrush");
    EXPECT_EQ(OrderRecords::WithInstructions(QStringLiteral("crop\n"), all), "crop\nrush");
    EXPECT_EQ(OrderRecords::WithInstructions(QStringLiteral("crop\nrush"), all), "crop\nrush");
    EXPECT_EQ(OrderRecords::WithInstructions(QStringLiteral("crop"), QString()), "crop");
    EXPECT_EQ(OrderRecords::WithInstructions(QStringLiteral("crop"), QStringLiteral("\n\n")), "crop");
}

} // namespace
