/*
 * Builds the confirmation mail as bytes and checks the addresses that go into it. compose writes
 * the header lines, joins the notice line to the run sheet with uniform line ends, and encodes
 * that body. dotStuffed comes last, on the finished message, because the encoding can itself start
 * a line with a dot. No state is shared between calls, but compose puts header values in as they
 * stand, so addresses must have passed checkedAddress before.
 */
#include "mail/confirmationmessage.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace ConfirmationMessage {

namespace {
const QByteArray kCrLf("\r\n");
}

QString noticeLine(const QString &firstName, const QString &lastName, const QString &folderName)
{
    return QStringLiteral("This is an automated message sent by Lumbrel.  ") + firstName + u' ' + lastName
        + QStringLiteral(" has uploaded an order.  Please attend to it with all speed.  "
                         "The name of the order folder is  ")
        + folderName + u'.';
}

QString withCrLf(const QString &text)
{
    QString lines = text;
    // CR LF becomes LF first; otherwise its CR and its LF would each turn into a line end.
    // "a\r\nb\rc" goes through "a\nb\nc" to "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return lines;
}

QByteArray quotedPrintable(const QString &text)
{
    constexpr qsizetype kMaxLine = 76;
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // The split gives one piece more than there are line ends, so a CR is chopped and CR LF
    // written back only for a piece that has a successor. A CR anywhere else is encoded as =0D.
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (n + 1 < lines.size() && line.endsWith('\r'))
            line.chop(1);
        qsizetype width = 0; // characters on the encoded line so far
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            // Blanks stay, except at the end of a line, where they would be lost.
            const bool literal = (byte >= 33 && byte <= 126 && byte != '=')
                || ((byte == ' ' || byte == '\t') && !last);
            QByteArray token;
            if (literal) {
                token = QByteArray(1, char(byte));
            } else {
                token = QByteArray(1, '=');
                token += hex[byte >> 4];
                token += hex[byte & 15];
            }
            // Room for the token and, unless the line ends here, a soft break "=".
            if (width + token.size() + (last ? 0 : 1) > kMaxLine) {
                // With 75 characters on the line, one more that is not the last would need 75 + 1
                // + 1 = 77, so the line is broken first; a last one makes 76 and still fits. An
                // =XX token is counted whole and so is not split.
                out += "=\r\n";
                width = 0;
            }
            out += token;
            width += token.size();
        }
        if (n + 1 < lines.size())
            out += kCrLf;
    }
    return out;
}

QByteArray dotStuffed(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + 16);
    // True at the start too, so a dot that opens the message is doubled as well.
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

QByteArray compose(const Parts &parts)
{
    QByteArray head;
    auto header = [&head](const char *name, const QString &value) {
        head += name + value.toUtf8() + kCrLf;
    };
    header("From: ", parts.from);
    header("Subject: ", QLatin1String(kSubject));
    for (qsizetype i = 0; i < parts.recipients.size(); ++i)
        header(i == 0 ? "To: " : "CC: ", parts.recipients[i]);
    header("X-Mailer:  ", QLatin1String(kSubject));
    header("Date: ", parts.date.toString(Qt::RFC2822Date));
    if (!parts.messageId.isEmpty())
        header("Message-ID: ", parts.messageId);
    header("MIME-Version: ", QStringLiteral("1.0"));
    header("Content-Type: ", QStringLiteral("text/plain; charset=UTF-8"));
    header("Content-Transfer-Encoding: ", QStringLiteral("quoted-printable"));

    const QString body = noticeLine(parts.firstName, parts.lastName, parts.folderName)
        + QStringLiteral("\r\n\r\n\r\n\r\n") + withCrLf(parts.runSheet);
    // The first CR LF is the empty line between headers and body; the last one makes sure the
    // message ends with a line end even when the run sheet has none.
    return head + kCrLf + quotedPrintable(body) + kCrLf;
}

QString newMessageId(const QString &labAddress)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray left = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const std::optional<QString> address = checkedAddress(labAddress);
    const QString domain = address ? address->mid(address->lastIndexOf(u'@') + 1) : QStringLiteral("localhost");
    return u'<' + QString::fromLatin1(left) + u'@' + domain + u'>';
}

std::optional<QString> checkedAddress(const QString &text)
{
    // Printable ASCII but for blanks, quotes, commas, brackets and the like.
    static const QRegularExpression localPart(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$"));
    static const QRegularExpression domainPart(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // "Name <address>" or "<address>": the address.
    static const QRegularExpression bracketed(QStringLiteral("^[^<>\"\\r\\n]*<([^<>]*)>$"));

    QString address = text.trimmed();
    if (const QRegularExpressionMatch match = bracketed.match(address); match.hasMatch())
        address = match.captured(1).trimmed();
    // An earlier "@" stays in the local part, where the pattern refuses it: a@b@c is no address.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || at == address.size() - 1)
        return std::nullopt;
    const QString local = address.left(at);
    QString domain = address.mid(at + 1);
    // A domain outside ASCII in its ASCII-compatible form.
    if (domain.contains(QRegularExpression(QStringLiteral("[^\\x{0}-\\x{7f}]")))) {
        // Other characters are refused before the conversion. A name that toAce cannot convert
        // comes back empty and is refused below, where the length limit applies to the ASCII form.
        for (const QChar c : domain) {
            if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
                return std::nullopt;
        }
        domain = QString::fromLatin1(QUrl::toAce(domain, QUrl::AceTransitionalProcessing));
    }
    if (local.size() > 64 || domain.isEmpty() || domain.size() > 253 || !localPart.match(local).hasMatch()
        || !domainPart.match(domain).hasMatch())
        return std::nullopt;
    return local + u'@' + domain;
}

} // namespace ConfirmationMessage
