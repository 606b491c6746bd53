// The e-mail pattern of the profile window: the whole text must have the
// form; nothing is trimmed.
#include "windows/profile/emailaddress.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

// Runs a table of addresses through the validity check and compares each verdict with the expected
// one, printing the address on a mismatch. A second test holds long near misses to a time limit,
// since the cost of a bad pattern shows only on long input.
TEST(EmailAddress, JudgesTheWholeTextByItsForm)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"a@b.c", true},                     // the shortest
        {"ann.berg@example.com", true},
        {"first.middle.last@sub.example.co.uk", true},
        {"+@example.com", true},
        {"-@example.com", true},
        {"_@example.com", true},
        {"'quote@example.com", true},
        {"o'hara!#$%&*+/=?^_`{|}~-@example.com", true},
        {"ANN@EXAMPLE.COM", true},
        {"ann@ex--ample.com", true},
        {"ann@192.168.0.1", true},
        {"ann@example.c", true},
        {".ann@example.com", false},
        {"ann.@example.com", false},
        {"ann..berg@example.com", false},
        {"ann@example", false},             // one label
        {"ann@example.com.", false},
        {"ann@.example.com", false},
        {"ann@example..com", false},
        {"ann@-example.com", false},
        {"ann@example-.com", false},
        {"ann@example.com-", false},
        {"ann@[192.168.0.1]", false},
        {"ann@exa_mple.com", false},
        {"ann berg@example.com", false},
        {" ann@example.com", false},
        {"ann@example.com ", false},
        {"   ", false},
        {"ann@berg@example.com", false},
        {"@example.com", false},
        {"ann@", false},
        {"", false},
        {"ann@example.com\n", false},       // no line break, not even a final one
        {"ann@example.com\nbo@example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmailAddress::IsValid(QString::fromUtf8(c.text)), c.valid) << c.text;
    // The escaped bytes are the UTF-8 forms of é and ä: letters beyond ASCII are refused on both
    // sides of the @.
    EXPECT_FALSE(EmailAddress::IsValid(QString::fromUtf8("jos\xc3\xa9@example.com")));
    EXPECT_FALSE(EmailAddress::IsValid(QString::fromUtf8("ann@ex\xc3\xa4mple.com")));
}

TEST(EmailAddress, LongAddressesAreJudgedQuickly)
{
    // A local part of 400 characters and a domain of 404 must pass, so no length limit may be set
    // below these.
    const QString local(400, u'a');
    const QString domain = QString(400, u'b') + ".com";
    EXPECT_TRUE(EmailAddress::IsValid(local + "@" + domain));
    // Texts that nearly match must not make the check crawl.
    QElapsedTimer timer;
    timer.start();
    // Only the last character is wrong, so a backtracking pattern would retry its earlier splits
    // before giving up.
    EXPECT_FALSE(EmailAddress::IsValid(local + "@" + domain + "-"));
    // Every character here may stand in a local part, but no @ follows.
    EXPECT_FALSE(EmailAddress::IsValid(QString(5000, u'a') + "!"));
    EXPECT_FALSE(EmailAddress::IsValid("a@" + QString(3000, u'b') + "." + QString(3000, u'c') + "-"));
    // The 2000 ms cover the three refusals together.
    EXPECT_LT(timer.elapsed(), 2000);
}
