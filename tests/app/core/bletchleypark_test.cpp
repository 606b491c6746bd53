// The string cipher against texts made by the lab's own implementation (the
// openssl command line on the whole blocks, and the lab's cipher tool), so
// a change of the format shows here before it reaches the lab.
#include "app/core/bletchleypark.h"

#include "app/core/installconfig.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <vector>

namespace {

// bytes 1..34 (AES-256 on the first 32), 101..124 (AES-192), 201..220 (AES-128)
const QString kKey34 = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIg==");
const QString kKey24 = QStringLiteral("ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8");
const QString kKey20 = QStringLiteral("ycrLzM3Oz9DR0tPU1dbX2Nna29w=");
// 15 characters, one short of an AES block. Text plus padding is enciphered in whole blocks and
// the remainder, 15 bytes at most, follows in clear; that remainder is therefore always padding
// and never text.
const char kPadding[] = "QWERTYUIOPASDFG";

// Key text and padding source are static and outlive the cipher object, so TearDown clears both
// for the next test.
class BletchleyParkTest : public ::testing::Test {
protected:
    void SetUp() override { BletchleyPark::setKeyTextForTesting(kKey34); }
    void TearDown() override
    {
        BletchleyPark::setKeyTextForTesting(QString());
        BletchleyPark::setPaddingSourceForTesting(nullptr);
    }
    // Every encryption from now on uses the padding "QWERTYUIOPASDFG".
    static void useFixedPadding()
    {
        // The counter is shared so that copies of the std::function go on counting together;
        // modulo 15 it starts over at Q after each full padding.
        auto index = std::make_shared<int>(0);
        BletchleyPark::setPaddingSourceForTesting([index] { return int(kPadding[(*index)++ % 15]); });
    }
    BletchleyPark cipher;
};

// One case: the key as Base64, the plain text, and the cipher text expected with the fixed
// padding.
struct Vector {
    QString keyText;
    QString text;
    QString cipherText;
};

// Computed once with `openssl enc -aes-<n>-cbc -nopad -iv 0...0` over the
// whole blocks of UTF-8 text + "QWERTYUIOPASDFG", the rest appended in clear.
const std::vector<Vector> &fixedVectors()
{
    // Later tests pick entries by position (1 is "x", 2 is "Hello, lab!", 4 is the order form), so
    // new entries belong at the end.
    static const std::vector<Vector> v = {
        {kKey34, QString(), "UVdFUlRZVUlPUEFTREZH"},
        {kKey34, "x", "Q+zWOlT4iIodUkjHRPR3kw=="},
        {kKey34, "Hello, lab!", "j/C5jQhDpWsUXe2xFjIgH1lVSU9QQVNERkc="},
        {kKey34, QString::fromUtf8("Grüße aus Köln — 写真 é"),
         "UC2ApGYCpytwZvTMQXZ5tXbYMHWuYdjRnaeWv09vrmJXRVJUWVVJT1BBU0RGRw=="},
        {kKey34, "Line one of the order form\nLine two: 2 x 8x10 Glossy\n###########\nend",
         "YI11sO8Uh8a5CT/FlsOQ+NMrwKe6WVVDlfgHJdDqI+sdyzyreYU5FQRknjQ1JVNHOVyhkF9jCRZF\n"
         "4ZYnvReAATYDYuQ3C9TxsFIgLUyUQ/xERkc="},
        {kKey34, "AAAAAAAAAAAAAAAAA", "RjseztuH2DldNRYHR9zudEMLmeOztf9OsAlJnEAxesU="},
        {kKey24, "x", "9sUcIPpbJmran6mZla9W4Q=="},
        {kKey20, "x", "fm74Gx752y9PuHGOCJkGuw=="},
    };
    return v;
}

} // namespace

TEST_F(BletchleyParkTest, EncipheringMatchesTheLabsImplementationByteForByte)
{
    for (const auto &v : fixedVectors()) {
        BletchleyPark::setKeyTextForTesting(v.keyText);
        // Renewed for each entry, so every text starts with the first padding character whatever
        // was drawn before.
        useFixedPadding();
        EXPECT_EQ(cipher.DoEncryption(v.text), v.cipherText) << qPrintable(v.text);
        EXPECT_EQ(cipher.DoDecryption(v.cipherText), v.text) << qPrintable(v.text);
    }
}

// These texts carry random padding, so enciphering could not reproduce them; only the deciphering
// direction is compared.
TEST_F(BletchleyParkTest, DeciphersTextsOfTheLabsCipherTool)
{
    // Made by lab/labcipher.py encrypt (random padding) with kKey34.
    const QString settings = QStringLiteral(
        "L+u3GO7dW2otnAQIerCwP12AwQlPEToziTZMTFIIYxR7FU8Qn8KQ7z25n+6R43Q61JOXnc8x9sju\n"
        "PrqZGX29U0p4fDRk4633/usK7lbQvxEgJxZNx9zdI/hVf2y9Ww6WQUhOQUJc");
    const QString expected = QString::fromUtf8(
        "Server: ftp.lumbrel-lab.example\nUser: kunde-ä\nPort: 2121\nFolder: /incoming/orders/2024");
    EXPECT_EQ(cipher.DoDecryption(settings), expected);
    EXPECT_EQ(cipher.DoDecryption("nLLpJAJKKU6+iqTZapf83SeTNIkNBRiHaHGDabqiVzhQSQ=="),
              QString::fromUtf8("Passwort: geheim€"));

    // The line break may be LF, CRLF, CR or missing altogether.
    QString crlf = settings;
    crlf.replace("\n", "\r\n");
    QString cr = settings;
    cr.replace("\n", "\r");
    QString joined = settings;
    joined.remove("\n");
    EXPECT_EQ(cipher.DoDecryption(crlf), expected);
    EXPECT_EQ(cipher.DoDecryption(cr), expected);
    EXPECT_EQ(cipher.DoDecryption(joined), expected);
}

TEST_F(BletchleyParkTest, OutputShapeFollowsTheTextLength)
{
    // 4 * ceil((n + 15) / 3) Base64 characters, "\n" after every 76.
    for (int n : {0, 1, 2, 17, 42, 43, 44, 200, 1000}) {
        const QString text(n, QLatin1Char('z'));
        const QString out = cipher.DoEncryption(text);
        // Adding 2 before the division rounds up. n = 42 gives 57 bytes and 76 characters, where
        // (76 - 1) / 76 = 0 means no break; n = 43 gives 58 bytes, 80 characters and one break, 81
        // in all.
        const int chars = 4 * ((n + 15 + 2) / 3);
        EXPECT_EQ(out.size(), chars + (chars - 1) / 76) << n;
        const QStringList lines = out.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            // Every line but the last is full, so a text that ends exactly at 76 has no empty line
            // after it.
            if (i + 1 < lines.size())
                EXPECT_EQ(lines[i].size(), 76) << n;
            else
                EXPECT_LE(lines[i].size(), 76) << n;
        }
        EXPECT_FALSE(out.contains('\r'));
        EXPECT_EQ(cipher.DoDecryption(out), text) << n;
    }
    // The empty text: 15 padding characters in clear, each 'A'..'^'.
    const QByteArray bare = QByteArray::fromBase64(cipher.DoEncryption(QString()).toLatin1());
    ASSERT_EQ(bare.size(), 15);
    for (char c : bare)
        EXPECT_TRUE(c >= 65 && c <= 94) << int(c);
}

TEST_F(BletchleyParkTest, RandomPaddingChangesTheBlocksThatHoldIt)
{
    // 16 text bytes: the first block is text only and agrees; the second holds
    // padding and differs (with near certainty).
    const QString text = QStringLiteral("0123456789abcdef");
    const QByteArray a = QByteArray::fromBase64(cipher.DoEncryption(text).toLatin1());
    const QByteArray b = QByteArray::fromBase64(cipher.DoEncryption(text).toLatin1());
    // 16 bytes of text and 15 of padding: one enciphered block, then the remainder in clear.
    ASSERT_EQ(a.size(), 31);
    EXPECT_EQ(a.left(16), b.left(16));
    EXPECT_NE(a.mid(16), b.mid(16));
}

TEST_F(BletchleyParkTest, RoundTripsNonAsciiTexts)
{
    // The third text mixes CR LF, CR, LF and a tab, which must come back unchanged even though
    // line breaks in the cipher text itself are skipped. The last one is 10000 bytes in UTF-8 and
    // spreads over many lines.
    const QString texts[] = {
        QString::fromUtf8("é"),
        QString::fromUtf8("Ünïcödé ✓ – “quotes” 日本語の注文 🙂"),
        QString::fromUtf8("Zeile 1\r\nZeile 2\rZeile 3\n\tTab"),
        QString(5000, QChar(0x00e9)),
    };
    for (const auto &t : texts)
        EXPECT_EQ(cipher.DoDecryption(cipher.DoEncryption(t)), t);
}

TEST_F(BletchleyParkTest, ForeignOrDamagedInputGivesTheEmptyTextAndNeverCrashes)
{
    // A valid cipher text to damage: the cases built from it differ by a single character, so that
    // character alone accounts for the refusal.
    const QString good = fixedVectors()[2].cipherText;
    struct Case {
        QString input;
        const char *why;
    } cases[] = {
        {QString(), "empty"},
        {"not a cipher text!", "blanks and punctuation"},
        {good + " ", "trailing blank"},
        {good.left(8) + "\t" + good.mid(8), "tab inside"},
        {good + QString::fromUtf8("é"), "non-ASCII"},
        {"QUJD", "decodes to 3 bytes"},
        {"QUJDREVGR0hJSktMTU4=", "decodes to 14 bytes"},
        {"QUJDR", "truncated Base64"},
        {"=QUJDREVGR0hJSktMTU5P", "padding in front"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cipher.DoDecryption(c.input), QString()) << c.why;

    // Exactly 15 bytes: the padding alone, the empty text.
    EXPECT_EQ(cipher.DoDecryption("QUJDREVGR0hJSktMTU5P"), QString());

    // Random Base64 of every length, with and without stray characters:
    // never a crash (the sanitizer build reads past nothing either).
    QRandomGenerator random(20240);
    // The Base64 characters together with padding signs and line breaks, so that random picks
    // often look almost valid. The generator above has a fixed seed, which makes a failing round
    // repeat.
    const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n";
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes(random.bounded(0, 120), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        // Three kinds of input take turns: odd rounds hold well-formed Base64, even rounds raw
        // bytes as Latin-1, and every third round replaces either with random picks from the
        // alphabet.
        QString text = (i % 2) ? QString::fromLatin1(bytes.toBase64()) : QString::fromLatin1(bytes);
        if (i % 3 == 0) {
            text.clear();
            for (int n = random.bounded(0, 150); n > 0; --n)
                text += QLatin1Char(alphabet.at(random.bounded(alphabet.size())));
        }
        const QString plain = cipher.DoDecryption(text);
        // Only the well-formed rounds have a known outcome: up to 15 bytes leave no text beside
        // the padding, while 16 or more must give some.
        if (i % 2 == 1 && i % 3 != 0) {
            EXPECT_EQ(plain.isEmpty(), bytes.size() <= 15) << bytes.size();
        }
    }
}

TEST_F(BletchleyParkTest, AnotherKeyGivesGarbageWithReplacementCharactersNotACrash)
{
    const QString enciphered = fixedVectors()[4].cipherText;
    BletchleyPark::setKeyTextForTesting(kKey24);
    const QString garbage = cipher.DoDecryption(enciphered);
    // Key and cipher text are both fixed, so the garbage is the same on every run and the checks
    // below cannot pass by chance once and fail the next time.
    EXPECT_NE(garbage, fixedVectors()[4].text);
    EXPECT_FALSE(garbage.isEmpty());
    // Invalid UTF-8 becomes U+FFFD instead of being dropped or read past.
    EXPECT_TRUE(garbage.contains(QChar(0xfffd)));
}

TEST_F(BletchleyParkTest, WithoutAUsableKeyNothingIsEnciphered)
{
    // The installation's key when no test key is set; none here.
    BletchleyPark::setKeyTextForTesting(QString());
    // An empty test key makes the cipher turn to the installation's configuration, so that has to
    // be emptied too.
    InstallConfig::set(InstallConfig{});
    EXPECT_EQ(cipher.DoEncryption("secret"), QString());
    EXPECT_EQ(cipher.DoDecryption(fixedVectors()[1].cipherText), QString());

    // The third key is valid Base64 but holds 15 bytes, one fewer than the 16 that the smallest
    // AES key takes. Each of them must give empty results both ways, not text enciphered with a
    // filled-up key.
    for (const QString &bad : {QStringLiteral("c2hvcnQga2V5"), QStringLiteral("no*base64"),
                               QString::fromLatin1(QByteArray(15, 'k').toBase64())}) {
        BletchleyPark::setKeyTextForTesting(bad);
        EXPECT_EQ(cipher.DoEncryption("secret"), QString()) << qPrintable(bad);
        EXPECT_EQ(cipher.DoDecryption(fixedVectors()[1].cipherText), QString()) << qPrintable(bad);
    }

    // The installation configuration's key is the one used otherwise.
    BletchleyPark::setKeyTextForTesting(QString());
    InstallConfig config;
    config.keyText = kKey34;
    InstallConfig::set(config);
    EXPECT_EQ(cipher.DoDecryption(fixedVectors()[1].cipherText), "x");
    // TearDown does not touch the installation's configuration, so the key is taken out of it
    // here.
    InstallConfig::set(InstallConfig{});
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture anything, so the messages
// are gathered in a global.
QStringList g_cipherWarnings;
void collectCipherWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings of the cipher's own category count; other messages are swallowed while this
    // handler is installed.
    if (type == QtWarningMsg && QLatin1String(context.category) == "lumbrel.cipher")
        g_cipherWarnings << message;
}
} // namespace

TEST_F(BletchleyParkTest, AMissingKeyIsReportedOnceWithoutTheKey)
{
    const QString tooShort = QString::fromLatin1(QByteArray("short-key").toBase64());
    BletchleyPark::setKeyTextForTesting(tooShort);
    g_cipherWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCipherWarnings);
    // Six calls in both directions run into the same unusable key and may log one warning between
    // them.
    for (int i = 0; i < 3; ++i) {
        cipher.DoEncryption("secret");
        cipher.DoDecryption(fixedVectors()[1].cipherText);
    }
    // Restored before the assertions, because a failing ASSERT leaves the function at once and
    // would keep the collector installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_cipherWarnings.size(), 1);
    EXPECT_FALSE(g_cipherWarnings.first().contains(tooShort));
    EXPECT_FALSE(g_cipherWarnings.first().contains("secret"));
}

// Every thread has its own cipher object, but all use the static key that SetUp stored before they
// started.
TEST_F(BletchleyParkTest, CallsFromSeveralThreadsAgree)
{
    const QString text = QString::fromUtf8("Bestellung für Müller, 24 Bilder");
    std::vector<std::unique_ptr<QThread>> threads;
    // The threads only count, and the main thread does the checking; the counter is atomic because
    // all four may raise it at once.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&] {
            BletchleyPark local;
            for (int i = 0; i < 200; ++i) {
                if (local.DoDecryption(local.DoEncryption(text)) != text)
                    ++failures;
            }
        }));
        threads.back()->start();
    }
    // The threads hold text and failures by reference, so they are waited for before the count is
    // read and those locals go away.
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(30000));
    EXPECT_EQ(failures.load(), 0);
}
