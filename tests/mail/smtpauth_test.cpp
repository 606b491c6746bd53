/*
 * Checks the SMTP login helpers without a server: the keyed MD5 digest, the CRAM-MD5, PLAIN and
 * LOGIN texts built for the wire, and the choice among the mechanisms a server offers. Expected
 * values are fixed texts, so a change of a single byte in an encoding shows up.
 */
#include "mail/smtpauth.h"

#include "mailtestsupport.h"

#include <gtest/gtest.h>

TEST(SmtpAuth, CramMd5AnswersTheExampleOfRfc2195)
{
    const QString challenge = QString::fromLatin1(
        QByteArray("<1896.697170952@postoffice.reston.mci.net>").toBase64());
    EXPECT_EQ(challenge, QString("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"));
    EXPECT_EQ(SmtpAuth::cramMd5Response("tim", "tanstaaftanstaaf", challenge),
              QByteArray("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"));
}

TEST(SmtpAuth, GenerateMD5HASHGivesThePublishedDigestsOfRfc2202)
{
    // The digests are compared as upper-case hex. The 80-byte key exceeds MD5's 64-byte block, so
    // HMAC hashes it before use.
    struct Case {
        QByteArray key;
        QByteArray data;
        const char *digest;
    } cases[] = {
        {QByteArray(16, '\x0b'), "Hi There", "9294727A3638BB1C13F48EF8158BFC9D"},
        {"Jefe", "what do ya want for nothing?", "750C783E6AB0B503EAA86E310A5DB738"},
        {QByteArray(16, '\xaa'), QByteArray(50, '\xdd'), "56BE34521D144C88DBB8C733F0E8B3F6"},
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6B1AB7FE4BD7BF8F0B62E6CE61B9D0CD"},
        {"", "", "74E6F7298A9C2D168935F58C001BAD88"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SmtpAuth::GenerateMD5HASH(c.key, c.data), QString(c.digest)) << c.data.toStdString();
}

TEST(SmtpAuth, LongResponsesStayOneLine)
{
    // 200 bytes become at least 268 base64 characters, well past the 76 at which MIME encoders
    // wrap. A line break inside would end the SMTP line early.
    const QString user = QString("u").repeated(200);
    for (const QByteArray &line : {SmtpAuth::cramMd5Response(user, "p", "PDE+"),
                                   SmtpAuth::plainCredentials(user, "p"), SmtpAuth::loginLine(user)}) {
        EXPECT_GT(line.size(), 76);
        EXPECT_FALSE(line.contains('\n'));
    }
}

TEST(SmtpAuth, PlainCredentialsHoldBothNulsAlsoWhenEmpty)
{
    // The NULs are added as one-byte arrays because a NUL within a literal would end the text
    // there.
    EXPECT_EQ(QByteArray::fromBase64(SmtpAuth::plainCredentials("confirm@localhost", "s3cr\xc3\xa9t")),
              QByteArray(1, '\0') + "confirm@localhost" + QByteArray(1, '\0') + "s3cr\xc3\xa9t");
    // Two zero bytes are 16 bits, hence three base64 digits and one padding sign.
    EXPECT_EQ(SmtpAuth::plainCredentials("", ""), QByteArray("AAA="));
}

TEST(SmtpAuth, CramMd5IsPreferredThenLoginThenPlain)
{
    // The server's order doesn't count: PLAIN before LOGIN still gives LOGIN. An unknown or empty
    // offer falls back to PLAIN.
    struct Case {
        QStringList offered;
        const char *chosen;
    } cases[] = {
        {{"LOGIN", "PLAIN", "CRAM-MD5"}, "CRAM-MD5"},
        {{"PLAIN", "LOGIN"}, "LOGIN"},
        {{"PLAIN"}, "PLAIN"},
        {{"GSSAPI"}, "PLAIN"},
        {{}, "PLAIN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SmtpAuth::chooseMechanism(c.offered), QString(c.chosen)) << c.offered.join(' ').toStdString();
}
