/*
 * Checks how bytes of an SMTP conversation become replies, and how an EHLO reply becomes a list of
 * offered extensions. The reader is driven as a connection would drive it: bytes are appended as
 * they come, then take() is called until it hands out nothing, while bytes of later replies wait
 * inside the reader. Input that cannot be a reply puts the reader into a failed state with an
 * error text. The last test skips the reader and fills a reply's lines by hand.
 */
#include "mail/smtpreply.h"

#include "mailtestsupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

// Feeds the pieces one after the other and collects the replies handed out.
QList<SmtpReply> replies(SmtpReplyReader &reader, const QList<QByteArray> &pieces)
{
    QList<SmtpReply> taken;
    for (const QByteArray &piece : pieces) {
        reader.append(piece);
        // One piece may complete several replies or none, so take() is repeated until it comes
        // back empty before the next piece is appended.
        while (std::optional<SmtpReply> reply = reader.take())
            taken << *reply;
    }
    return taken;
}

} // namespace

TEST(SmtpReplyReader, AReplyEndsAtItsLastLineHoweverItsBytesArrive)
{
    const QByteArray ehlo = "250-localhost\r\n250-AUTH PLAIN LOGIN\r\n250 STARTTLS\r\n";
    // Whole, cut inside a line, cut inside the code, one byte at a time.
    QList<QList<QByteArray>> cuts = {{ehlo},
                                     {ehlo.left(20), ehlo.mid(20)},
                                     {ehlo.left(33), ehlo.mid(33, 2), ehlo.mid(35)}};
    // Single bytes part each code from its separator and each CR from its LF, so the reader cannot
    // count on finding a line end whole in one piece.
    QList<QByteArray> bytes;
    for (const char c : ehlo)
        bytes << QByteArray(1, c);
    cuts << bytes;
    for (const auto &pieces : cuts) {
        SmtpReplyReader reader;
        const QList<SmtpReply> taken = replies(reader, pieces);
        // This must stop the test on failure, since taken[0] is read below.
        ASSERT_EQ(taken.size(), 1) << pieces.size() << " pieces";
        EXPECT_EQ(taken[0].code, 250);
        EXPECT_EQ(taken[0].lines, QStringList({"localhost", "AUTH PLAIN LOGIN", "STARTTLS"}));
        // raw keeps codes, separators and line ends as received, whereas lines holds just the text
        // behind them; firstLine() still carries its code.
        EXPECT_EQ(taken[0].raw, QString::fromLatin1(ehlo));
        EXPECT_EQ(taken[0].firstLine(), QString("250-localhost"));
        EXPECT_FALSE(reader.hasPendingBytes());
    }
}

TEST(SmtpReplyReader, NothingIsHandedOutBeforeTheLastLineAndWhatFollowsStaysPending)
{
    SmtpReplyReader reader;
    reader.append("250-first\r\n250-second\r\n");
    // A hyphen after the code says that more lines follow, so two complete lines are not yet a
    // reply.
    EXPECT_FALSE(reader.take());
    reader.append("250 last\r\n334 VXNlcm5hbWU6\r\n235");
    const std::optional<SmtpReply> first = reader.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lines.size(), 3);
    EXPECT_TRUE(reader.hasPendingBytes());
    // Taking a reply removes its own bytes and no more: the complete 334 line waits for the next
    // take(), together with the unfinished 235.
    EXPECT_EQ(reader.pendingText(), QString("334 VXNlcm5hbWU6\r\n235"));
    const std::optional<SmtpReply> second = reader.take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, 334);
    EXPECT_EQ(second->lines, QStringList{"VXNlcm5hbWU6"});
    EXPECT_FALSE(reader.take());
    // An unfinished line is a reason to wait, not an error.
    EXPECT_FALSE(reader.failed());
}

// A reply was read again from its first line whenever a piece of it
// arrived: 200 long lines in small pieces, as a server may trickle them,
// kept the mail worker busy for minutes.
TEST(SmtpReplyReader, ALongReplyInSmallPiecesIsReadOnce)
{
    // Builds kMaxLines - 1 continued lines and one last line, the longest reply still accepted.
    // With 200 lines that is 199 x 4006 + 9 = 797,203 bytes, which makes 49,826 pieces of 16 bytes
    // or fewer.
    QByteArray reply;
    for (int i = 1; i < SmtpReplyReader::kMaxLines; ++i)
        reply += "250-" + QByteArray(4000, 'x') + "\r\n";
    reply += "250 end\r\n";
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < reply.size(); at += 16)
        pieces << reply.mid(at, 16);
    SmtpReplyReader reader;
    QElapsedTimer clock;
    clock.start();
    const QList<SmtpReply> taken = replies(reader, pieces);
    // Reading that starts over with each piece grows with the square of the reply's length and
    // would run far past this bound.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].lines.size(), SmtpReplyReader::kMaxLines);
    EXPECT_EQ(taken[0].lines.last(), QString("end"));
    EXPECT_EQ(taken[0].raw, QString::fromLatin1(reply));
    EXPECT_FALSE(reader.hasPendingBytes());
}

TEST(SmtpReplyReader, LinesEndedByLineFeedAloneAndCodesWithoutTextAreReplies)
{
    SmtpReplyReader reader;
    // The separator may be absent when no text follows the code, and such a reply still has one
    // entry in lines rather than none.
    const QList<SmtpReply> taken = replies(reader, {"220 ready\n", "250\r\n", "334 \r\n"});
    ASSERT_EQ(taken.size(), 3);
    EXPECT_EQ(taken[0].code, 220);
    EXPECT_EQ(taken[1].lines, QStringList{""});
    EXPECT_EQ(taken[2].code, 334);
    EXPECT_EQ(taken[2].lines, QStringList{""});
}

// A line needs three digits, a first digit that a final or intermediate reply can have, and then a
// space, a hyphen or the line end. The code must stay the same within one reply, and line length
// and line count are both limited.
TEST(SmtpReplyReader, WhatIsNotSmtpEndsTheReading)
{
    struct Case {
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {"HTTP/1.1 400 Bad Request\r\n", "not an SMTP reply line"},
        {"25 short\r\n", "not an SMTP reply line"},
        {"250text without separator\r\n", "not an SMTP reply line"},
        {"120 preliminary\r\n", "not an SMTP reply line"},
        {"250-first\r\n550 second\r\n", "code changes"},
        {QByteArray(5000, 'x'), "longer than"},
        {"250-" + QByteArray(4100, 'x') + "\r\n", "longer than"},
        {QByteArray("250-x\r\n").repeated(201), "more than"},
    };
    for (const Case &c : cases) {
        SmtpReplyReader reader;
        // A well-formed reply follows the bad bytes to show that failure is lasting: the reader
        // does not pick up again at the next good line.
        const QList<SmtpReply> taken = replies(reader, {c.bytes, "250 OK\r\n"});
        EXPECT_TRUE(taken.isEmpty()) << c.bytes.left(40).toStdString();
        EXPECT_TRUE(reader.failed()) << c.bytes.left(40).toStdString();
        EXPECT_TRUE(reader.error().contains(QLatin1String(c.why))) << reader.error().toStdString();
    }
}

// The first line names the server and is passed over. On later lines the first word alone decides,
// in either case, and AUTH may be joined to its mechanisms by an equals sign. Mechanisms come out
// in upper case and in the server's order.
TEST(EhloExtensions, KeywordsAreReadLineByLineAfterTheServersName)
{
    struct Case {
        QStringList lines;
        bool startTls;
        QStringList mechanisms;
    } cases[] = {
        {{"localhost", "8BITMIME", "STARTTLS"}, true, {}},
        {{"localhost", "AUTH LOGIN PLAIN CRAM-MD5", "SIZE 1000"}, false, {"LOGIN", "PLAIN", "CRAM-MD5"}},
        {{"localhost", "auth=login plain", "starttls"}, true, {"LOGIN", "PLAIN"}},
        // The name line says AUTH and STARTTLS, and so does a parameter: no keywords.
        {{"AUTH-STARTTLS.example Hello AUTH PLAIN STARTTLS", "X-NOTE STARTTLS AUTH"}, false, {}},
        {{"localhost", "AUTH GSSAPI"}, false, {"GSSAPI"}},
        {{"localhost"}, false, {}},
    };
    for (const Case &c : cases) {
        SmtpReply reply;
        reply.code = 250;
        reply.lines = c.lines;
        const EhloExtensions offered = EhloExtensions::parse(reply);
        EXPECT_EQ(offered.startTls, c.startTls) << c.lines.join('|').toStdString();
        EXPECT_EQ(offered.authMechanisms, c.mechanisms) << c.lines.join('|').toStdString();
    }
}
