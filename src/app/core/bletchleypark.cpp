/*
 * Turns texts into Base64 cipher text and back. DoEncryption appends padding to the UTF-8 bytes,
 * runs them through cbcWholeBlocks and encodes the result in lines; DoDecryption undoes these
 * steps in reverse and cuts the padding off. Both take the key text afresh from Krypto and let
 * aesKey derive the key from it, so a changed key text takes effect with the next call. The state
 * that calls share is the test overrides, behind their mutex, and an atomic flag for the warning.
 */
#include "app/core/bletchleypark.h"

#include "app/core/base64lines.h"
#include "app/core/installconfig.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcCipher, "lumbrel.cipher")

namespace {

constexpr int kBlock = 16;
constexpr int kPaddingCount = 15;
constexpr int kPaddingFirst = 65; // 'A'
constexpr int kPaddingLast = 94;  // '^'

struct TestOverrides {
    QMutex lock;
    bool hasKeyText = false;
    QString keyText;
    std::function<int()> paddingSource;
};

TestOverrides &overrides()
{
    static TestOverrides o;
    return o;
}

std::atomic<bool> g_warnedNoKey{false};

void warnNoKeyOnce()
{
    // exchange() sets the flag and returns its old value in one step, so of several threads
    // arriving together one logs.
    if (!g_warnedNoKey.exchange(true))
        qCWarning(lcCipher) << "The string cipher has no usable key (KeyText of the installation"
                               " configuration); texts are neither enciphered nor deciphered.";
}

// The AES key chosen by the decoded key text's length; empty when the key
// text is no Base64 text of at least 16 bytes.
QByteArray aesKey(const QString &keyText)
{
    const auto decoded = QByteArray::fromBase64Encoding(keyText.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &bytes = decoded.decoded;
    // Longest first, so the key is as long as the text allows: 40 decoded bytes give their first
    // 32, 30 give their first 24.
    for (int size : {32, 24, 16}) {
        if (bytes.size() >= size)
            return bytes.left(size);
    }
    return {};
}

const EVP_CIPHER *cipherFor(const QByteArray &key)
{
    switch (key.size()) {
    case 32: return EVP_aes_256_cbc();
    case 24: return EVP_aes_192_cbc();
    case 16: return EVP_aes_128_cbc();
    default: return nullptr;
    }
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-CBC with a zero IV over the whole blocks of data; the remaining bytes
// follow unchanged. Returns false only when OpenSSL fails.
bool cbcWholeBlocks(const QByteArray &key, const QByteArray &data, bool encrypt, QByteArray *out)
{
    // Of 35 bytes, 32 go through the cipher and 3 are copied; under 16 bytes no context is made at
    // all.
    const qsizetype whole = data.size() - data.size() % kBlock;
    QByteArray result;
    if (whole > 0) {
        std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
        const unsigned char iv[kBlock] = {};
        const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
        if (!ctx || EVP_CipherInit_ex(ctx.get(), cipherFor(key), nullptr, keyBytes, iv, encrypt ? 1 : 0) != 1)
            return false;
        // With OpenSSL's own padding on, encryption would add a block and decryption would expect
        // one to strip, and the checks below would fail.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        result.resize(whole + kBlock);
        int written = 0;
        int finished = 0;
        auto *buffer = reinterpret_cast<unsigned char *>(result.data());
        if (EVP_CipherUpdate(ctx.get(), buffer, &written,
                             reinterpret_cast<const unsigned char *>(data.constData()), int(whole)) != 1
            || EVP_CipherFinal_ex(ctx.get(), buffer + written, &finished) != 1
            || written + finished != whole)
            return false;
        result.resize(whole);
    }
    result.append(data.mid(whole));
    *out = result;
    return true;
}

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
        || c == '/' || c == '=';
}

} // namespace

QString BletchleyPark::Krypto() const
{
    auto &o = overrides();
    QMutexLocker locker(&o.lock);
    if (o.hasKeyText)
        return o.keyText;
    return InstallConfig::current().keyText;
}

QString BletchleyPark::DoEncryption(const QString &text) const
{
    const QByteArray key = aesKey(Krypto());
    if (key.isEmpty()) {
        warnNoKeyOnce();
        return {};
    }

    std::function<int()> source;
    {
        auto &o = overrides();
        QMutexLocker locker(&o.lock);
        // Copied under the lock and called after it is released, so a source that itself uses this
        // class cannot deadlock on the mutex.
        source = o.paddingSource;
    }
    QByteArray plain = text.toUtf8();
    for (int i = 0; i < kPaddingCount; ++i) {
        int code = source ? source()
                          : int(QRandomGenerator::global()->bounded(kPaddingFirst, kPaddingLast + 1));
        // Folds a code out of range back into the 30 allowed ones: 100 becomes 65 + 100 % 30 = 75.
        if (code < kPaddingFirst || code > kPaddingLast)
            code = kPaddingFirst + (qAbs(code) % (kPaddingLast - kPaddingFirst + 1));
        // Each code is ASCII and so one byte, which lets DoDecryption cut exactly 15 bytes. As at
        // most 15 bytes stay outside the whole blocks, those are padding and never text: "Hello"
        // makes 20 bytes, 16 enciphered and 4 padding bytes in clear.
        plain.append(char(code));
    }

    QByteArray cipherBytes;
    if (!cbcWholeBlocks(key, plain, true, &cipherBytes)) {
        qCWarning(lcCipher) << "AES encryption failed";
        return {};
    }

    return QString::fromLatin1(Base64Lines::encode(cipherBytes));
}

QString BletchleyPark::DoDecryption(const QString &cipherText) const
{
    if (cipherText.isEmpty())
        return {};

    // Line breaks of any platform are skipped; anything else outside the
    // Base64 alphabet makes the text no cipher text.
    QByteArray base64;
    base64.reserve(cipherText.size());
    for (QChar ch : cipherText) {
        if (ch == u'\n' || ch == u'\r')
            continue;
        if (ch.unicode() > 0x7f || !isBase64Character(char(ch.unicode())))
            return {};
        base64.append(char(ch.unicode()));
    }
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // An empty text enciphers to its 15 padding bytes alone, so exactly 15 bytes are accepted and
    // yield an empty text.
    if (!decoded || decoded.decoded.size() < kPaddingCount)
        return {};

    const QByteArray key = aesKey(Krypto());
    if (key.isEmpty()) {
        warnNoKeyOnce();
        return {};
    }
    QByteArray plain;
    if (!cbcWholeBlocks(key, decoded.decoded, false, &plain)) {
        qCWarning(lcCipher) << "AES decryption failed";
        return {};
    }
    plain.chop(kPaddingCount);
    return QString::fromUtf8(plain);
}

void BletchleyPark::setKeyTextForTesting(const QString &keyText)
{
    auto &o = overrides();
    QMutexLocker locker(&o.lock);
    // Null and empty differ here: an empty text stays an override, which leaves the cipher without
    // a usable key.
    o.hasKeyText = !keyText.isNull();
    o.keyText = keyText;
    g_warnedNoKey = false;
}

void BletchleyPark::setPaddingSourceForTesting(std::function<int()> source)
{
    auto &o = overrides();
    QMutexLocker locker(&o.lock);
    o.paddingSource = std::move(source);
}
