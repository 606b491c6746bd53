// The mail server logins: which mechanism to use, and the lines each one
// sends (RFC 4954). Every line is one unbroken line of standard Base64,
// however long.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SmtpAuth {

// The mechanism to log in with: CRAM-MD5, else LOGIN, else PLAIN, by what
// the server offers (upper-case names). A server that names none of the
// three gets PLAIN.
QString chooseMechanism(const QStringList &offered);

// HMAC-MD5 (RFC 2104) of the text with the key, as 32 upper-case hex digits.
QString GenerateMD5HASH(const QByteArray &key, const QByteArray &text);

// The CRAM-MD5 response to the challenge line's text (the Base64 after
// "334 "): Base64 of the user name, a blank and the lower-case digest of the
// decoded challenge keyed with the password (RFC 2195).
QByteArray cramMd5Response(const QString &user, const QString &password,
                           const QString &challengeBase64);
// The AUTH PLAIN credentials: Base64 of NUL, user name, NUL, password
// (RFC 4616, no authorization identity).
QByteArray plainCredentials(const QString &user, const QString &password);
// A user name or password for AUTH LOGIN.
QByteArray loginLine(const QString &text);

} // namespace SmtpAuth
