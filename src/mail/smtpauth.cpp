/*
 * Picks the login mechanism and encodes what each one sends. The order of preference is fixed here
 * and does not follow the server's order. User names and passwords go in as UTF-8 before any
 * hashing or Base64.
 */
#include "mail/smtpauth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace SmtpAuth {

QString chooseMechanism(const QStringList &offered)
{
    for (const char *mechanism : {"CRAM-MD5", "LOGIN", "PLAIN"}) {
        if (offered.contains(QLatin1String(mechanism)))
            return QLatin1String(mechanism);
    }
    return QStringLiteral("PLAIN");
}

QString GenerateMD5HASH(const QByteArray &key, const QByteArray &text)
{
    // Sized for the largest digest OpenSSL has; MD5 fills 16 bytes, and length tells how many to
    // convert.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_md5(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()), digest,
              &length))
        return QString();
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

QByteArray cramMd5Response(const QString &user, const QString &password,
                           const QString &challengeBase64)
{
    const QByteArray challenge = QByteArray::fromBase64(challengeBase64.trimmed().toLatin1());
    const QString digest = GenerateMD5HASH(password.toUtf8(), challenge).toLower();
    return (user.toUtf8() + ' ' + digest.toLatin1()).toBase64();
}

QByteArray plainCredentials(const QString &user, const QString &password)
{
    // The NULs are built by count because a "\0" literal would be taken as an empty string. User
    // "a" with password "b" gives "AGEAYg==".
    return (QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8()).toBase64();
}

QByteArray loginLine(const QString &text) { return text.toUtf8().toBase64(); }

} // namespace SmtpAuth
