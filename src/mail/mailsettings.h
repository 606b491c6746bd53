// What the confirmation mail takes from the preferences: the lab's mail
// server and login (stored enciphered), the lab's address, and the
// customer's name and address from the profile. Read on the GUI thread,
// once, before the mail starts; the mail under way never reads them again.
//
//     smtpServer, smtpUserID,       deciphered, blanks around them removed;
//     smtpUserPassword, smtpPort    the server a host, an IPv6 address
//                                   bracketed or not, perhaps with a port
//                                   (ServerAddress), which counts where
//                                   smtpPort is empty
//     UsingSSL                      true (the default): TLS from the first
//                                   byte on port 465; every other port
//                                   starts in plain text and is made secure
//                                   by STARTTLS before the login
//     Email                         the lab's address, blanks removed
//     CustomerContactInfo           the customer's first and last name and
//                                   "E-Mail" address, read by key
#pragma once

#include "app/core/serveraddress.h"

#include <QString>

class plistDict;

struct MailSettings {
    // The server as the lab wrote it; address() reads it.
    QString host;
    // For an empty port text, the port the server's address names, else 25;
    // else the number the text begins with (a fraction dropped), 0 when it
    // begins with none, -1 for a negative number or one beyond any port.
    int port = 25;
    QString user;
    QString password;
    bool usingSsl = true;
    QString labAddress;
    QString firstName;
    QString lastName;
    QString customerAddress;

    ServerAddress address() const { return ServerAddress::Parse(host); }
    // The server in a sentence and in the transcript.
    QString shownHost() const { return address().shown(); }

    // Whether the connection is TLS from its first byte.
    bool implicitTls() const { return usingSsl && port == 465; }

    // From the given preferences root (a missing entry stores its default,
    // as reading preferences does; a missing profile is not created).
    static MailSettings read(plistDict *root);
    // The port by the rule above.
    static int portFromText(const QString &text);
};
