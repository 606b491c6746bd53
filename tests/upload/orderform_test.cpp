// The order form: its text line by line, its header from the preferences,
// and the enciphered file that the order model reads back.
#include "app/core/bletchleypark.h"
#include "app/core/prefkeys.h"
#include "order/uploadhandoff.h"
#include "settings/plist.h"
#include "settings/plistdict.h"
#include "testsupport.h"
#include "upload/orderform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const char kKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

class OrderFormTest : public ::testing::Test {
protected:
    void SetUp() override { BletchleyPark::setKeyTextForTesting(QString::fromLatin1(kKey)); }
    void TearDown() override { BletchleyPark::setKeyTextForTesting(QString()); }

    static OrderForm::Parts parts()
    {
        OrderForm::Parts p;
        p.company = QStringLiteral("Tessary Photo Lab");
        p.date = QDate(2024, 5, 1);
        p.ipAddress = QStringLiteral("203.0.113.7");
        p.version = QStringLiteral("3.8.5");
        p.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        p.header = QStringLiteral("Name:  Jo\nPayment terms:  COD\n\n\n");
        p.folderName = QStringLiteral("Jo Lind2024-05-01-123");
        p.imageCount = 3;
        p.runSheet = QStringLiteral("PO/Job Number:  \n\nRun sheet\n");
        return p;
    }
};

TEST_F(OrderFormTest, ThePlainTextHasItsLinesInOrder)
{
    EXPECT_EQ(OrderForm::PlainText(parts()),
              "Tessary Photo Lab FTP Order Placed2024-05-01\n"
              "Logon from IP 203.0.113.7 by Lumbrel 3.8.5 (Debian GNU/Linux 12 (bookworm))\n"
              " \n"
              "\n"
              "Name:  Jo\n"
              "Payment terms:  COD\n"
              "\n"
              "\n"
              "The name of the folder enclosing this order is Jo Lind2024-05-01-123\n"
              "There should be 3 files in this order folder.\n"
              "\n"
              "###########\n"
              "PO/Job Number:  \n\nRun sheet\n");
    EXPECT_EQ(OrderForm::FileName(QDate(2024, 5, 1)), "Order-2024-05-01.txt");

    // One image or none: "File"; no address and no company leave their
    // neighbours' blanks standing.
    OrderForm::Parts p = parts();
    p.company.clear();
    p.ipAddress.clear();
    for (int count : {0, 1, 2}) {
        p.imageCount = count;
        const QStringList lines = OrderForm::PlainText(p).split(u'\n');
        EXPECT_EQ(lines[0], " FTP Order Placed2024-05-01");
        EXPECT_EQ(lines[1], "Logon from IP  by Lumbrel 3.8.5 (Debian GNU/Linux 12 (bookworm))");
        EXPECT_EQ(lines[9], QStringLiteral("There should be %1 %2 in this order folder.")
                                .arg(count)
                                .arg(count == 2 ? "files" : "File"));
    }
}

TEST_F(OrderFormTest, TheHeaderListsTheProfileInItsOrderAndThePayment)
{
    plist preferences;
    plistDict *root = preferences.root();
    EXPECT_EQ(OrderForm::CreateOrderHeader(root), "Payment terms:   , Expires , V-Code:  \n\n\n");

    plistDict *profile = Prefs::child(root, PrefKeys::CustomerContactInfo);
    profile->SetString("Last Name", "Lind");
    profile->SetString("First Name", "Jo");
    profile->SetString("AccountNumber", "A-17");
    Prefs::setValue(root, PrefKeys::COD, true);
    EXPECT_EQ(OrderForm::CreateOrderHeader(root),
              "Last Name:  Lind\nFirst Name:  Jo\nAccountNumber:  A-17\nPayment terms:  COD\n\n\n");

    Prefs::setValue(root, PrefKeys::COD, false);
    Prefs::setValue(root, PrefKeys::CardType, "Visa");
    Prefs::setValue(root, PrefKeys::CardNumber, "4111 1111 1111 1111");
    Prefs::setValue(root, PrefKeys::Expires, "12/27");
    Prefs::setValue(root, PrefKeys::Vcode, "123");
    EXPECT_NE(Prefs::storedText(root, PrefKeys::CardNumber), "4111 1111 1111 1111"); // stored enciphered
    EXPECT_TRUE(OrderForm::CreateOrderHeader(root).endsWith(
        "Payment terms:  Visa 4111 1111 1111 1111, Expires 12/27, V-Code:  123\n\n\n"));
}

TEST_F(OrderFormTest, TheFormIsCipherTextOnlyAndGivesTheRunSheetBack)
{
    QTemporaryDir dir;
    QString error;
    OrderForm::Parts p = parts();
    p.runSheet = QStringLiteral("\n\n  Run sheet line\nsecond line  \n\n");
    const QString path = OrderForm::Write(dir.path(), p, &error);
    ASSERT_EQ(path, QDir(dir.path()).filePath("Order-2024-05-01.txt")) << error.toStdString();
    const QByteArray stored = testsupport::readFile(path);
    EXPECT_FALSE(stored.contains("Run sheet"));
    EXPECT_EQ(BletchleyPark().DoDecryption(QString::fromUtf8(stored)), OrderForm::PlainText(p));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(GlobalMethods::RetrieveOrderFormFromTempFolder(dir.path()).value_or("none"),
              "Run sheet line\nsecond line");
}

TEST_F(OrderFormTest, AFormThatCannotBeWrittenSaysWhy)
{
    QTemporaryDir dir;
    QString error;
    // A folder that is gone is told so, not as one to tell the developer of.
    EXPECT_TRUE(OrderForm::Write(QDir(dir.path()).filePath("missing"), parts(), &error).isEmpty());
    EXPECT_EQ(error, "The order form \"Order-2024-05-01.txt\" could not be written: the folder no longer exists (it "
                     "was removed).");

    // A folder in the form's place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Order-2024-05-01.txt"));
    EXPECT_TRUE(OrderForm::Write(dir.path(), parts(), &error).isEmpty());
    // The quoted text as it stands, the detail after it.
    EXPECT_EQ(OrderForm::Texts::kNotWritten(),
              "I could not write my temporary files to this location.  Please contact the developer");
    EXPECT_TRUE(error.startsWith(OrderForm::Texts::kNotWritten() + " (Order-2024-05-01.txt: ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith(u')')) << error.toStdString();

    // No key: nothing is written rather than an empty form.
    QTemporaryDir other;
    BletchleyPark::setKeyTextForTesting(QStringLiteral("short"));
    EXPECT_TRUE(OrderForm::Write(other.path(), parts(), &error).isEmpty());
    EXPECT_TRUE(error.contains(OrderForm::Texts::kNoCipher()));
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

} // namespace

// The card code never rests on disk: the kept form's payment line ends
// where the code would be, and the form as sent gets it back there.
TEST(OrderFormCardCode, TheKeptFormLeavesTheCodeOutAndTheSentFormPutsItBack)
{
    const struct {
        const char *terms;
        const char *atRest;
        bool lacksCode;
    } cases[] = {
        {"Visa 4111111111111111, Expires 12/39, V-Code:  123", "Visa 4111111111111111, Expires 12/39, V-Code:  ", true},
        {"Visa 4111111111111111, Expires 12/39, V-Code:  ", "Visa 4111111111111111, Expires 12/39, V-Code:  ", true},
        {"COD", "COD", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.terms);
        EXPECT_EQ(OrderForm::TermsAtRest(c.terms), c.atRest);
        const QString plain = "Company FTP Order Placed2024-06-01\nE-Mail:  a@b\nPayment terms:  "
                              + OrderForm::TermsAtRest(c.terms) + "\n\n\nThe name...\n###########\nV-Code:  in the run sheet\n";
        EXPECT_EQ(OrderForm::LacksCardCode(plain), c.lacksCode);
        const QString sent = OrderForm::WithCardCode(plain, "4567");
        if (c.lacksCode)
            EXPECT_EQ(sent, QString(plain).replace("V-Code:  \n\n\n", "V-Code:  4567\n\n\n"));
        else
            EXPECT_EQ(sent, plain);
    }
    // A code in the form already is left as it is.
    const QString filled = "Payment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  123\n###########\nrun";
    EXPECT_FALSE(OrderForm::LacksCardCode(filled));
    EXPECT_EQ(OrderForm::WithCardCode(filled, "9"), filled);
}


// An order that went into another folder on the lab's server than its
// working folder's name: its form names that folder, in the folder's line
// only (the name may stand in the profile or the run sheet too).
TEST_F(OrderFormTest, TheFormNamesTheFolderTheOrderWentInto)
{
    OrderForm::Parts p = parts();
    p.header = QStringLiteral("Company (if applicable):  Jo Lind2024-05-01-123\nPayment terms:  COD\n\n\n");
    p.runSheet = QStringLiteral("Jo Lind2024-05-01-123\n");
    const QString plain = OrderForm::PlainText(p);
    const QString renamed = OrderForm::WithFolderName(plain, p.folderName, QStringLiteral("Jo Lind2024-05-01-124"));
    EXPECT_EQ(renamed, QString(plain).replace(QStringLiteral("enclosing this order is Jo Lind2024-05-01-123\n"),
                                              QStringLiteral("enclosing this order is Jo Lind2024-05-01-124\n")));
    p.folderName = QStringLiteral("Jo Lind2024-05-01-124");
    EXPECT_EQ(renamed, OrderForm::PlainText(p));
    // A form that names another folder, or none, stays as it is.
    EXPECT_EQ(OrderForm::WithFolderName(plain, QStringLiteral("Elsewhere"), QStringLiteral("x")), plain);
    EXPECT_EQ(OrderForm::WithFolderName(QString(), QStringLiteral("a"), QStringLiteral("b")), QString());
}
