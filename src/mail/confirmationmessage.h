// The order confirmation as an Internet message, and the checks and
// encodings it needs on its way to the mail server.
//
// The message, every line ended by CR LF:
//
//     From: <lab's address>
//     Subject: Lumbrel Order Confirmation
//     To: <lab's address>
//     CC: <customer's address>
//     X-Mailer:  Lumbrel Order Confirmation
//     Date: <now, RFC 2822>
//     Message-ID: <the order's confirmation's own>
//     MIME-Version: 1.0
//     Content-Type: text/plain; charset=UTF-8
//     Content-Transfer-Encoding: quoted-printable
//
//     This is an automated message sent by Lumbrel.  <first> <last> has
//     uploaded an order.  ... The name of the order folder is  <folder>.
//     <three empty lines>
//     <the run sheet>
//
// The body (notice line, run sheet) is UTF-8 in quoted-printable, so any
// text reaches the lab as it was and no line on the wire is longer than 76
// characters; the run sheet's line ends (CR LF, CR, LF) all become CR LF.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace ConfirmationMessage {

inline constexpr char kSubject[] = "Lumbrel Order Confirmation";

struct Parts {
    QString from;            // the lab's address
    QStringList recipients;  // "To: " the first, "CC: " every further one
    QString firstName;
    QString lastName;
    QString folderName;      // the order's folder on the lab's server
    QString runSheet;
    QDateTime date;          // the Date line
    QString messageId;       // the Message-ID line ("<...@...>"); none when empty
};

// The notice line that opens the body.
QString noticeLine(const QString &firstName, const QString &lastName, const QString &folderName);

// A Message-ID of its own for an order's confirmation: "<" 32 random hex
// digits "@" the domain of the lab's address (checkedAddress) ">", or
// "@localhost" when that is no address. Every confirmation of one order
// carries the one made for it, so that a mail sent again is the same
// message to the lab's mail system and is recognised as a repeat.
QString newMessageId(const QString &labAddress);

// The whole message, its last line ended by CR LF; addresses go in as given
// (check them with checkedAddress first).
QByteArray compose(const Parts &parts);

// The text with every line end (CR LF, CR, LF) made CR LF.
QString withCrLf(const QString &text);
// Quoted-printable (RFC 2045, 6.7) of the UTF-8 text, whose line ends are
// CR LF: lines of at most 76 characters, soft breaks "=" CR LF.
QByteArray quotedPrintable(const QString &text);
// The message as DATA sends it (RFC 5321, 4.5.2): a "." put in front of
// every line that begins with "."; the end-of-data marker is not added.
QByteArray dotStuffed(const QByteArray &message);

// One mail address, checked before it reaches a command or a header: the
// address (local part "@" domain) of the text, blanks around it removed
// and an enclosing "<...>" (or "Name <...>") taken off; nothing when the
// text is not exactly one address made of printable ASCII (no blank,
// control character, line break, comma, angle bracket or quote in it). A
// domain with letters outside ASCII is given in its ASCII form (xn--).
std::optional<QString> checkedAddress(const QString &text);

} // namespace ConfirmationMessage
