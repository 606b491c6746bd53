// The string cipher of stored server settings, card fields and order forms.
//
// The text format is shared with the lab's own tools, so it is fixed to the
// byte: UTF-8 text plus 15 padding characters drawn from codes 65..94, AES
// in CBC mode with a zero IV over the whole 16-byte blocks only, the 0..15
// remaining bytes in clear, Base64 in lines of 76 characters. The key text
// comes from the installation configuration (InstallConfig::keyText).
//
// Stateless and thread-safe: every call makes its own cipher context.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class BletchleyPark {
public:
    BletchleyPark() = default;

    QString DoEncryption(const QString &text) const;
    QString DoDecryption(const QString &cipherText) const;

    // Tests only: the key text to use instead of the installation's (a null
    // QString goes back to the installation's), and the source of the 15
    // padding characters (each call returns one code 65..94; nullptr: the
    // random source).
    //
    // Without a usable key (none, or one that is not Base64 of at least 16
    // bytes) both operations return the empty text and warn once. A cipher
    // text with characters outside Base64 (line breaks LF, CRLF and CR
    // aside) or shorter than 15 bytes deciphers to the empty text; bytes
    // that are not UTF-8 become replacement characters.
    static void setKeyTextForTesting(const QString &keyText);
    static void setPaddingSourceForTesting(std::function<int()> source);

private:
    QString Krypto() const;
};
