// The link and information labels: colours, the addresses they open (and
// refuse to open), the address block and the version.
#include "app/labels.h"

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "settings/plist.h"
#include "settings/plistdict.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the link, address and version labels against a preferences store made for the test, with
// the desktop's URL opener replaced by one that records each address and reports success. A
// typical test writes a preference, presses a label or calls its handler directly, then compares
// the recorded addresses with the expected ones. The store and the recorded list belong to the
// fixture, but the opener is static and outlives it, so it is taken out again after each test. The
// notice test installs an opener whose answer it can switch, to reach the failure path as well.
class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.setLumbrelPreferences(std::make_unique<plist>());
        URLClickableTextClass::setUrlOpenerForTesting([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    // The opener set above captures the fixture, so it has to go before the fixture does; a later
    // press would otherwise append to a list that no longer exists.
    void TearDown() override { URLClickableTextClass::setUrlOpenerForTesting(nullptr); }

    plistDict *root() { return state.LumbrelPreferences()->root(); }
    void press(QWidget *label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3)); }

    AppState state;
    QList<QUrl> opened;
};

} // namespace

TEST_F(LabelsTest, LinkIsBlueGreenUnderThePointerAndBlueAgainAfter)
{
    QWidget window;
    auto *link = new URLClickableTextClass("Download now", &window);
    // The palette is made red to show that the link's colour does not come from it: textColor()
    // still answers blue.
    QPalette red = link->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    link->setPalette(red);
    window.move(300, 300); // away from the pointer
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(link->textColor(), QColor(0, 0, 255));

    // Enter and leave are sent by hand, so the colours do not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->textColor(), QColor(0, 255, 0));
    QSignalSpy pressed(link, &URLClickableTextClass::mouseDown);
    press(link);
    EXPECT_EQ(link->textColor(), QColor(0, 255, 0));
    EXPECT_EQ(pressed.size(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->textColor(), QColor(0, 0, 255));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LabelsTest, MailLinkOpensAnEncodedMailtoAndOffersThePressToNoWindow)
{
    LabEmail link("info@lumbrel-lab.example");
    QSignalSpy offered(&link, &URLClickableTextClass::mouseDown);
    // The label opens the address stored under this key. Its caption is separate: the tests below
    // build the label without one.
    Prefs::setValue(root(), PrefKeys::Email, "info@lumbrel-lab.example");
    // The direct call and the click each open a mail, hence the two entries. Neither emits
    // mouseDown, unlike the plain link above.
    EXPECT_FALSE(link.Event_MouseDown(1, 1));
    press(&link);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              "mailto:info@lumbrel-lab.example?subject=Inquiry%20regarding%20Lumbrel");
    EXPECT_EQ(offered.size(), 0);

    // Letters outside ASCII are encoded as their UTF-8 bytes, so the one letter ü becomes %C3%BC.
    EXPECT_EQ(LabEmail::mailUrl(QString::fromUtf8("jürgen@lab.example"))->toString(QUrl::FullyEncoded),
              "mailto:j%C3%BCrgen@lab.example?subject=Inquiry%20regarding%20Lumbrel");
    // A percent sign in the address is literal text. It is encoded itself, so "%20" becomes
    // "%2520" and cannot turn into a space.
    EXPECT_EQ(LabEmail::mailUrl("a%20b@lab.example")->toString(QUrl::FullyEncoded),
              "mailto:a%2520b@lab.example?subject=Inquiry%20regarding%20Lumbrel");
}

TEST_F(LabelsTest, MailLinkRefusesAddressesThatWouldChangeTheMail)
{
    // In a mailto address "?" and "&" begin or extend the header fields, while a comma or
    // semicolon can add recipients. Line breaks, tabs and spaces are refused wherever they stand,
    // even at the very end.
    const char *unsafe[] = {
        "info@lab.example?bcc=all@elsewhere.example",
        "info@lab.example&body=x",
        "info@lab.example/../x",
        "info @lab.example",
        "info@lab.example\nBcc: all@elsewhere.example",
        "info@lab.example\r",
        "info@lab.example\t",
        "info@lab.example,all@elsewhere.example",
        "info@lab.example;all@elsewhere.example",
        ",all@elsewhere.example",
    };
    LabEmail link;
    for (const char *address : unsafe) {
        EXPECT_FALSE(LabEmail::mailUrl(address).has_value()) << address;
        // The same address also goes through the label, so the check after the loop covers the
        // press as well as mailUrl().
        Prefs::setValue(root(), PrefKeys::Email, address);
        link.Event_MouseDown(0, 0);
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(LabelsTest, MailLinkWithoutAnAddressOpensAnEmptyMailAndStoresTheKey)
{
    LabEmail link;
    link.Event_MouseDown(0, 0);
    // A missing address is not treated like a refused one: the mail opens with its subject and no
    // recipient.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "mailto:?subject=Inquiry%20regarding%20Lumbrel");
    // Reading the absent key leaves a string entry behind in the store.
    EXPECT_EQ(root()->GetType("Email"), "string");
}

TEST_F(LabelsTest, WebSiteLinkOpensOnlyHttpAddresses)
{
    struct Case {
        const char *website;
        const char *opens; // nullptr: nothing
    } cases[] = {
        {"https://www.lumbrel-lab.example/", "https://www.lumbrel-lab.example/"},
        {"http://www.lumbrel-lab.example/prices?x=1", "http://www.lumbrel-lab.example/prices?x=1"},
        {"www.lumbrel-lab.example", "http://www.lumbrel-lab.example"},
        {"www.lumbrel-lab.example:8080/shop", "http://www.lumbrel-lab.example:8080/shop"},
        {"  HTTPS://Lab.Example  ", "https://lab.example"},
        {"", nullptr},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://files.lumbrel-lab.example", nullptr},
        {"smb://share/x", nullptr},
        {"http://", nullptr},
        {"http://bad host.example", nullptr},
    };
    LabWebSiteLink link;
    for (const Case &c : cases) {
        opened.clear();
        Prefs::setValue(root(), PrefKeys::Website, c.website);
        EXPECT_FALSE(link.Event_MouseDown(0, 0));
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1) << c.website;
            EXPECT_EQ(opened[0].toString(), c.opens) << c.website;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.website << " opened " << qPrintable(opened.value(0).toString());
        }
    }
}

TEST_F(LabelsTest, AddressLabelShowsTheLabsAddressOnceWhenShown)
{
    Prefs::setValue(root(), PrefKeys::Company, "Lumbrel Lab");
    Prefs::setValue(root(), PrefKeys::Address, "1 Harbour Road, Portsmouth");
    Prefs::setValue(root(), PrefKeys::Phone, "+44 23 9200 0000");
    AddressLabel label;
    // The text is filled in when the label is first shown, not in the constructor.
    EXPECT_EQ(label.text(), "");
    label.show();
    EXPECT_EQ(label.text(), "Lumbrel Lab\n1 Harbour Road, Portsmouth\nTel:  +44 23 9200 0000");
    // Hiding and showing again must not read the preferences a second time, so this new company
    // name stays unseen.
    Prefs::setValue(root(), PrefKeys::Company, "Changed");
    label.hide();
    label.show();
    EXPECT_EQ(label.text(), "Lumbrel Lab\n1 Harbour Road, Portsmouth\nTel:  +44 23 9200 0000");

    // Address and phone are still set here; an empty company alone leaves the whole label blank.
    Prefs::setValue(root(), PrefKeys::Company, "");
    AddressLabel empty;
    empty.show();
    EXPECT_EQ(empty.text(), "");
}

TEST_F(LabelsTest, VersionReporterShowsThePlainVersionNumber)
{
    VersionReporter label;
    EXPECT_EQ(label.text(), "3.8.5");
    // Each part is printed as a plain number: 10 stays whole and the final 0 is kept.
    EXPECT_EQ(ProgramInfo::versionText(3, 10, 0), "3.10.0");
    EXPECT_EQ(ProgramInfo::version(), "3.8.5");
    EXPECT_EQ(ProgramInfo::longVersion(), "Tessary Lumbrel Client 3.8.5");
}

// Where the desktop cannot open an address or a file, the customer is told
// what could not be opened; where it can, nothing is said.
TEST_F(LabelsTest, WhatTheDesktopCannotOpenIsNamedInANotice)
{
    struct Case {
        QUrl url;
        // How the notice names the target: a web address in full, a mail by its recipient without
        // the subject, a local file by its quoted path.
        QString named;
    };
    const Case cases[] = {
        {QUrl("https://www.lumbrel-lab.example/prices"), "https://www.lumbrel-lab.example/prices"},
        {QUrl("mailto:orders@lumbrel-lab.example?subject=Inquiry"), "a new mail to orders@lumbrel-lab.example"},
        {QUrl::fromLocalFile("/tmp/Price List/prices.html"), "\"/tmp/Price List/prices.html\""},
    };
    // Captured by reference, so changing it switches the answer without installing the opener
    // again.
    bool desktopOpens = false;
    URLClickableTextClass::setUrlOpenerForTesting([&](const QUrl &url) {
        opened << url;
        return desktopOpens;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        Notifications::instance()->clearHistory();
        desktopOpens = false;
        EXPECT_FALSE(URLClickableTextClass::openUrl(c.url));
        const QList<Notification> told = Notifications::instance()->history();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].title, "Error");
        EXPECT_EQ(told[0].message, "The desktop could not open " + c.named +
                                       ": no program to open it is set up on this computer.");

        Notifications::instance()->clearHistory();
        desktopOpens = true;
        EXPECT_TRUE(URLClickableTextClass::openUrl(c.url));
        EXPECT_TRUE(Notifications::instance()->history().isEmpty());
    }

    // A link label's own press goes the same way.
    Notifications::instance()->clearHistory();
    desktopOpens = false;
    // Stored without a scheme, yet the notice has to name the completed address that was handed to
    // the opener.
    Prefs::setValue(root(), PrefKeys::Website, "www.lumbrel-lab.example");
    LabWebSiteLink link;
    link.show();
    press(&link);
    ASSERT_EQ(Notifications::instance()->history().size(), 1);
    EXPECT_TRUE(Notifications::instance()->history()[0].message.contains("http://www.lumbrel-lab.example"));
}
