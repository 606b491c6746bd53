/*
 * Turns stored preference entries into one MailSettings value, mostly trimmed text. The port is
 * settled in two stages: portFromText reads the port entry, but when that entry is blank a port
 * named in the server's address goes first.
 */
#include "mail/mailsettings.h"

#include "app/core/customerprofile.h"
#include "app/core/prefkeys.h"

#include <QRegularExpression>

int MailSettings::portFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 25;
    // Only the leading digits count, so "465.9" gives 465 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+"));
    const QRegularExpressionMatch match = number.match(trimmed);
    if (!match.hasMatch())
        return 0;
    // Digits too many for 64 bits clear ok and so give -1.
    bool ok = false;
    const qlonglong value = match.captured().toLongLong(&ok);
    return ok && value >= 0 && value <= 0x7fffffff ? int(value) : -1;
}

MailSettings MailSettings::read(plistDict *root)
{
    MailSettings settings;
    settings.host = Prefs::value(root, PrefKeys::smtpServer).trimmed();
    settings.user = Prefs::value(root, PrefKeys::smtpUserID).trimmed();
    settings.password = Prefs::value(root, PrefKeys::smtpUserPassword).trimmed();
    const QString portText = Prefs::value(root, PrefKeys::smtpPort);
    // address() parses settings.host, so the host must be filled in before this line.
    const int named = settings.address().port();
    settings.port = portText.trimmed().isEmpty() && named > 0 ? named : portFromText(portText);
    settings.usingSsl = Prefs::value(root, PrefKeys::UsingSSL);
    settings.labAddress = Prefs::value(root, PrefKeys::Email).trimmed();
    const QStringList profile = CustomerProfile::Read(root);
    settings.firstName = profile[CustomerProfile::FirstName];
    settings.lastName = profile[CustomerProfile::LastName];
    settings.customerAddress = Prefs::value(root, PrefKeys::ProfileEmail);
    return settings;
}
