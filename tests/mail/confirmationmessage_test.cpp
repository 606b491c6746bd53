/*
 * Checks the text of the order confirmation mail without any network: a fixed set of parts goes
 * through compose(), and the resulting bytes are compared as they stand or split at the first
 * blank line and decoded again. The helpers that compose() and the SMTP client rely on, for
 * message ids, line ends, leading periods and addresses, get tables of input and expected output.
 * The cases share no state, since each builds its own parts. The inputs lean towards what a mail
 * can lose or be misread by: text outside ASCII, mixed line ends, lone periods and addresses that
 * hold more than one address.
 */
#include "mail/confirmationmessage.h"

#include "mailtestsupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

using namespace ConfirmationMessage;

namespace {

// Date and message id are fixed here, so that the whole head of the composed message can be
// compared byte for byte. Tests change single members of the returned copy.
Parts sampleParts()
{
    Parts parts;
    parts.from = "orders@localhost";
    parts.recipients = {"orders@localhost", "jane@example.org"};
    parts.firstName = "Jane";
    parts.lastName = "Doe";
    parts.folderName = "DoeStudio2024-05-01-123";
    parts.runSheet = "PO/Job Number:  77\nTotals for this order:\n";
    // The offset is in seconds east of UTC: 7200 gives the +0200 of the Date header, whatever zone
    // the machine is set to.
    parts.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone(7200));
    parts.messageId = "<0f1e2d3c4b5a69788796a5b4c3d2e1f0@localhost>";
    return parts;
}

// The body of a composed message, decoded.
QString decodedBody(const QByteArray &message)
{
    // The first blank line ends the head; adding 4 skips its CR LF CR LF. The message must have
    // one: at -1 the decoding would begin at the fourth byte of the head.
    const qsizetype blank = message.indexOf("\r\n\r\n");
    return QString::fromUtf8(mailtest::decodeQuotedPrintable(message.mid(blank + 4)));
}

} // namespace

TEST(ConfirmationMessage, HeadersNameTheLabAndTheCustomerAndSayUtf8)
{
    const QByteArray message = compose(sampleParts());
    // Adding 2 keeps the CR LF of the last header line but leaves out the empty line after it.
    const QByteArray head = message.left(message.indexOf("\r\n\r\n") + 2);
    // The order of the headers counts too. The first recipient goes to To and the second to CC,
    // and both spaces after "X-Mailer:" belong to the expected bytes.
    EXPECT_EQ(head, QByteArray("From: orders@localhost\r\n"
                               "Subject: Lumbrel Order Confirmation\r\n"
                               "To: orders@localhost\r\n"
                               "CC: jane@example.org\r\n"
                               "X-Mailer:  Lumbrel Order Confirmation\r\n"
                               "Date: 01 May 2024 09:30:00 +0200\r\n"
                               "Message-ID: <0f1e2d3c4b5a69788796a5b4c3d2e1f0@localhost>\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=UTF-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"));
    EXPECT_TRUE(message.endsWith("\r\n"));
}

// Each order's confirmation has a Message-ID of its own, in the lab's domain.
TEST(ConfirmationMessage, AMessageIdIsNewEachTimeInTheDomainOfTheLabsAddress)
{
    // A display name is dropped and the domain keeps its case, but a domain outside ASCII takes
    // its xn-- form. Text without an address still gives a usable id, at localhost.
    const struct {
        const char *lab;
        const char *domain;
    } cases[] = {{"orders@lab.example", "lab.example"}, {"Lab <orders@Lab.Example>", "Lab.Example"},
                 {"orders@bücher.example", "xn--bcher-kva.example"}, {"not an address", "localhost"}, {"", "localhost"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lab);
        const QString id = newMessageId(QString::fromUtf8(c.lab));
        // The domain is escaped because its dots would otherwise match any character.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f]{32}@") + QRegularExpression::escape(c.domain) + u'>' + u'$')
                        .match(id)
                        .hasMatch())
            << id.toStdString();
        EXPECT_NE(newMessageId(QString::fromUtf8(c.lab)), id);
    }
}

TEST(ConfirmationMessage, BodyIsTheNoticeThreeEmptyLinesAndTheRunSheet)
{
    // Four CR LFs follow the notice: one ends its line, three make the empty lines. The run
    // sheet's own last line end is kept and one more is added, hence the two at the end.
    EXPECT_EQ(decodedBody(compose(sampleParts())),
              QString("This is an automated message sent by Lumbrel.  Jane Doe has uploaded an order.  "
                      "Please attend to it with all speed.  The name of the order folder is  "
                      "DoeStudio2024-05-01-123.\r\n\r\n\r\n\r\nPO/Job Number:  77\r\nTotals for this order:\r\n\r\n"));
    // Empty names are not closed up: two spaces after "Lumbrel.", the one between the names and
    // the one before "has" make four.
    EXPECT_EQ(noticeLine("", "", ""),
              QString("This is an automated message sent by Lumbrel.    has uploaded an order.  "
                      "Please attend to it with all speed.  The name of the order folder is  ."));
}

TEST(ConfirmationMessage, EveryLineEndBecomesCrLf)
{
    // CR LF counts as one line end, a lone CR or LF as one each. In the fourth case "\r\n\n" is
    // therefore two line ends and "\r\r" is two, which leaves an empty line after a and after b.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\r\n\nb\r\rc", "a\r\n\r\nb\r\n\r\nc"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withCrLf(c.in), QString(c.out)) << c.in;
}

TEST(ConfirmationMessage, TextOutsideAsciiArrivesIntactInLinesOfAtMost76)
{
    Parts parts = sampleParts();
    parts.firstName = "Zoë";
    parts.lastName = "Ångström";
    QString files;
    // The "=" in each name is the escape character of quoted-printable, so it has to be encoded
    // itself to come back.
    for (int i = 0; i < 300; ++i)
        files += QStringLiteral("| Größe_%1=10×15.jpg ").arg(i); // one line of about 6,000 characters
    // The tab and the two spaces before the line end are included because blanks at the end of a
    // line are easily lost in a mail; the decoded body must still have them.
    parts.runSheet = QStringLiteral("Grüße an das Labor — 10×15 „matt“\tend  \n") + files;
    const QByteArray message = compose(parts);
    for (const QByteArray &line : message.split('\n')) {
        EXPECT_LE(line.size(), 77) << line.toStdString(); // 76 and the CR
        for (const char c : line)
            ASSERT_GT(static_cast<unsigned char>(c), 0) << "no NUL";
    }
    // The cast matters: where char is signed, a byte above 127 would be negative and pass the
    // comparison.
    for (const char c : message)
        ASSERT_LT(static_cast<unsigned char>(c), 128) << "only ASCII on the wire";
    const QString body = decodedBody(message);
    EXPECT_TRUE(body.startsWith("This is an automated message sent by Lumbrel.  Zoë Ångström has uploaded"));
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\n\r\n\r\nGrüße an das Labor — 10×15 „matt“\tend  \r\n")));
    // The long line comes back in one piece, so the breaks that kept the encoded lines short are
    // gone after decoding.
    EXPECT_TRUE(body.endsWith(files + "\r\n"));
}

TEST(ConfirmationMessage, LinesThatBeginWithAPeriodGetAnotherOne)
{
    // Only a period at the start of a line is doubled: "b." stays, the lone "." becomes "..", and
    // "..c" becomes "...c".
    EXPECT_EQ(dotStuffed(".a\r\nb.\r\n.\r\n..c\r\n"), QByteArray("..a\r\nb.\r\n..\r\n...c\r\n"));
    // A run sheet that holds the end-of-data marker cannot end the data early.
    Parts parts = sampleParts();
    // The second line is the lone period that ends the data in SMTP; what follows it would then be
    // read as a command.
    parts.runSheet = "line\n.\nMAIL FROM:<x@example.org>\n";
    const QByteArray data = dotStuffed(compose(parts));
    EXPECT_FALSE(data.contains("\r\n.\r\n"));
    EXPECT_TRUE(data.contains("\r\n..\r\n"));
}

TEST(ConfirmationMessage, AnAddressIsOneAddressOfPrintableAscii)
{
    // Blanks around the address, a display name and a matching pair of angle brackets are taken
    // off. Line breaks, a second address, a bracket without its partner, quotes, control
    // characters and letters outside ASCII before the @ refuse the whole text instead of being cut
    // away.
    struct Case {
        const char *text;
        const char *address; // nullptr: refused
    } cases[] = {
        {"orders@localhost", "orders@localhost"},
        {"  jane.doe+prints@example.org \t", "jane.doe+prints@example.org"},
        {"<jane@example.org>", "jane@example.org"},
        {"Jane Doe <jane@example.org>", "jane@example.org"},
        {"jane@bücher.example", "jane@xn--bcher-kva.example"},
        {"", nullptr},
        {"jane", nullptr},
        {"jane@", nullptr},
        {"@example.org", nullptr},
        {"jane@example.org\r\nRCPT TO:<other@example.org>", nullptr},
        {"jane@example.org\nBcc: other@example.org", nullptr},
        {"jane@example.org, other@example.org", nullptr},
        {"jane doe@example.org", nullptr},
        {"jane@exa mple.org", nullptr},
        {"jane@@example.org", nullptr},
        {"jane@example.org>", nullptr},
        {"<jane@example.org", nullptr},
        {"\"jane\"@example.org", nullptr},
        {"jäne@example.org", nullptr},
        {"jane@example..org", nullptr},
        {"jane@-example.org", nullptr},
        {"jane\x01@example.org", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> address = checkedAddress(QString::fromUtf8(c.text));
        // A null pointer cannot be made into an expected text, so refusal is checked separately,
        // and the message shows what was let through.
        if (c.address)
            EXPECT_EQ(address, std::optional<QString>(QString(c.address))) << c.text;
        else
            EXPECT_FALSE(address) << c.text << " gave " << address->toStdString();
    }
}
