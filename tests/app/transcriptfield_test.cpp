// The transcript view: the whole transcript at creation, then every piece
// appended in order with the newest text in view.
#include "app/transcriptfield.h"

#include "app/core/transcript.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

namespace {
// Checks the view against the one shared Transcript. Text appended before the field is constructed
// must show up in it, while later pieces go straight to Update. The transcript outlives each test,
// so the fixture empties it on both sides and no lines leak into another test's field.
class TranscriptFieldTest : public ::testing::Test {
protected:
    void SetUp() override { Transcript::instance()->clear(); }
    void TearDown() override { Transcript::instance()->clear(); }
};
} // namespace

TEST_F(TranscriptFieldTest, ShowsTheWholeTranscriptThenFollowsIt)
{
    Transcript::instance()->append("Tessary Lumbrel Client Version 3.8.5 (Debian)\n");
    Transcript::instance()->append("> USER customer\n< 331 Password required\n");
    TranscriptField field;
    EXPECT_EQ(field.toPlainText(),
              "Tessary Lumbrel Client Version 3.8.5 (Debian)\n> USER ******\n< 331 Password required\n");

    // Two pieces written between two timer ticks arrive as one, unchanged.
    field.Update("< 230 Logged in\n> CWD orders");
    // The first piece ends mid-line, so this newline must finish "CWD orders"; an Update that
    // began a new paragraph per call would leave an extra blank line.
    field.Update("\n< 250 OK\n");
    EXPECT_TRUE(field.toPlainText().endsWith("< 331 Password required\n< 230 Logged in\n> CWD orders\n< 250 OK\n"));

    const QString before = field.toPlainText();
    field.Update(QString());
    EXPECT_EQ(field.toPlainText(), before);
    EXPECT_TRUE(field.isReadOnly());
}

TEST_F(TranscriptFieldTest, ALongTranscriptIsShownWholeWithTheEndInView)
{
    QString lines;
    for (int i = 0; i < 20000; ++i)
        lines += QStringLiteral("< 150 line %1\n").arg(i);
    Transcript::instance()->append(lines);
    TranscriptField field;
    field.resize(402, 260);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    EXPECT_TRUE(field.toPlainText().startsWith("< 150 line 0\n"));
    // Each of the 20000 lines ends in a newline, and the last one opens an empty final block,
    // hence 20001.
    EXPECT_EQ(field.document()->blockCount(), 20001);
    QScrollBar *bar = field.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    field.Update("< 226 Transfer complete\n");
    // The added line raises the maximum, so equality holds only if Update scrolled again.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(field.toPlainText().endsWith("line 19999\n< 226 Transfer complete\n"));
}
