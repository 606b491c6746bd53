/*
 * Checks how mail settings are taken from a property list: the port parser on its own, then
 * MailSettings::read() on a document held in memory. The tests store values through Prefs or
 * straight into a dictionary, call read() on the same root, and compare the fields of the result.
 * Enciphered settings need a key text, which the fixture sets before each test body runs.
 */
#include "mail/mailsettings.h"

#include "app/core/bletchleypark.h"
#include "app/core/prefkeys.h"
#include "settings/plist.h"
#include "settings/plistdict.h"

#include "mailtestsupport.h"

#include <gtest/gtest.h>

namespace {

// A key text of 32 bytes, for the enciphered settings.
const QString kKeyText = QString::fromLatin1(QByteArray(32, 'k').toBase64());

class MailSettingsTest : public ::testing::Test {
protected:
    // The key text lives outside the fixture object, so TearDown has to replace it or it would
    // carry over into later tests.
    void SetUp() override { BletchleyPark::setKeyTextForTesting(kKeyText); }
    void TearDown() override { BletchleyPark::setKeyTextForTesting(QString()); }

    plistDict *root() { return document.root(); }
    // GoogleTest builds a new fixture for each test, so no stored value reaches the next one.
    plist document;
};

} // namespace

TEST(MailSettings, PortComesFromTheNumberTheTextBeginsWith)
{
    // Blank text means port 25, while text without a leading number gives 0. Parsing stops at the
    // first character that doesn't fit, so "2525.9" gives 2525. A negative number, or one too
    // large for 32 bits such as 99999999999, gives -1.
    struct Case {
        const char *text;
        int port;
    } cases[] = {
        {"", 25}, {"  ", 25}, {"587", 587}, {" 465 ", 465}, {"2525.9", 2525},
        {"25abc", 25}, {"abc", 0}, {"-5", -1}, {"99999999999", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MailSettings::portFromText(c.text), c.port) << c.text;
}

TEST_F(MailSettingsTest, ServerSettingsAreDecipheredAndTrimmed)
{
    Prefs::setValue(root(), PrefKeys::smtpServer, " mail.example.org ");
    Prefs::setValue(root(), PrefKeys::smtpUserID, "confirm@example.org\t");
    Prefs::setValue(root(), PrefKeys::smtpUserPassword, " s3cret ");
    Prefs::setValue(root(), PrefKeys::smtpPort, " 465 ");
    Prefs::setValue(root(), PrefKeys::Email, "  orders@example.org ");
    // GetString sees the stored text itself, without the deciphering that read() relies on.
    EXPECT_NE(root()->GetString("smtpUserPassword"), QString(" s3cret ")) << "stored enciphered";

    const MailSettings s = MailSettings::read(root());
    EXPECT_EQ(s.host, QString("mail.example.org"));
    EXPECT_EQ(s.user, QString("confirm@example.org"));
    EXPECT_EQ(s.password, QString("s3cret"));
    EXPECT_EQ(s.port, 465);
    EXPECT_EQ(s.labAddress, QString("orders@example.org"));
    // "UsingSSL" missing: on, and stored so.
    EXPECT_TRUE(s.usingSsl);
    EXPECT_TRUE(s.implicitTls());
    EXPECT_TRUE(root()->Exists("UsingSSL"));
    // The fallback passed here is false, so a true result can come only from the stored value.
    EXPECT_TRUE(root()->GetBoolean("UsingSSL", false));
}

TEST_F(MailSettingsTest, TlsFromTheFirstByteOnlyOnPort465WithUsingSsl)
{
    struct Case {
        const char *port;
        bool usingSsl;
        bool implicit;
    } cases[] = {{"465", true, true}, {"465", false, false}, {"587", true, false}, {"", true, false}};
    for (const Case &c : cases) {
        // Both keys are overwritten in each round because the rounds share one document.
        Prefs::setValue(root(), PrefKeys::smtpPort, c.port);
        Prefs::setValue(root(), PrefKeys::UsingSSL, c.usingSsl);
        EXPECT_EQ(MailSettings::read(root()).implicitTls(), c.implicit) << c.port << c.usingSsl;
    }
}

TEST_F(MailSettingsTest, NamesAndEMailAreReadFromTheProfileByKey)
{
    plistDict *profile = Prefs::child(root(), PrefKeys::CustomerContactInfo);
    profile->SetString("Last Name", "Ångström");
    profile->SetString("First Name", "Zoë");
    profile->SetString("Company (if applicable)", "Studio");
    profile->SetString("E-Mail", " zoe@example.org ");
    const MailSettings s = MailSettings::read(root());
    EXPECT_EQ(s.firstName, QString("Zoë"));
    EXPECT_EQ(s.lastName, QString("Ångström"));
    // Unlike labAddress, the customer's address keeps its surrounding blanks.
    EXPECT_EQ(s.customerAddress, QString(" zoe@example.org "));
}

TEST_F(MailSettingsTest, AMissingProfileGivesEmptyNamesAndIsNotCreated)
{
    const MailSettings s = MailSettings::read(root());
    EXPECT_TRUE(s.firstName.isEmpty());
    EXPECT_TRUE(s.lastName.isEmpty());
    EXPECT_TRUE(s.customerAddress.isEmpty());
    // This check must precede the Prefs::child() call below, which brings the profile into being.
    EXPECT_FALSE(Prefs::exists(root(), PrefKeys::CustomerContactInfo));

    Prefs::child(root(), PrefKeys::CustomerContactInfo)->SetString("First Name", "Jane");
    const MailSettings one = MailSettings::read(root());
    EXPECT_EQ(one.firstName, QString("Jane"));
    EXPECT_TRUE(one.lastName.isEmpty());
}
