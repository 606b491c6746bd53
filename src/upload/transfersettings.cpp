/*
 * Gathers the server settings from the preferences and the installation's configuration, and reads
 * protocol and port out of the lab's raw texts. The texts are kept as written and parsed at every
 * call, so port() follows any later change to the protocol or host.
 */
#include "upload/transfersettings.h"

#include "app/core/installconfig.h"

#include "app/core/prefkeys.h"
#include "upload/knownhosts.h"

QString TransferSettings::protocol() const
{
    const QString text = protocolText.trimmed();
    // " sftp " gives "sftp", while "ftps" matches neither and becomes "FTP".
    if (text.compare(QLatin1String("SFTP"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("FTP"), Qt::CaseInsensitive) == 0)
        return text;
    return QStringLiteral("FTP");
}

bool TransferSettings::isSFTP() const
{
    return protocol().compare(QLatin1String("SFTP"), Qt::CaseInsensitive) == 0;
}

int TransferSettings::port() const
{
    const QString text = portText.trimmed();
    if (text.isEmpty()) {
        // A port named in the address counts only while portText is blank.
        if (const int named = address().port(); named > 0)
            return named;
        return isSFTP() ? 2222 : 21;
    }
    qsizetype digits = 0;
    // isDigit() also accepts digits of other scripts, hence the ASCII limit. "2222 (SFTP)" yields
    // 2222.
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    bool ok = false;
    const int value = text.left(digits).toInt(&ok);
    // No leading digits, a number too big for int, and "70000" all end as 0.
    return ok && value > 0 && value < 65536 ? value : 0;
}

TransferSettings TransferSettings::FromPreferences()
{
    TransferSettings s;
    s.protocolText = Prefs::value(PrefKeys::theProtocol);
    s.user = Prefs::value(PrefKeys::DefaultUserID);
    s.password = Prefs::value(PrefKeys::ftpPassword);
    s.host = Prefs::value(PrefKeys::UploadAddress).trimmed();
    s.portText = Prefs::value(PrefKeys::ftpPort);
    s.topLevelDirectory = Prefs::value(PrefKeys::TopLevelDirectory).trimmed();
    s.activeFTP = Prefs::value(PrefKeys::ActiveFTP);
    // A stored custom logon counts only with its user name.
    if (!Prefs::storedText(PrefKeys::CustomFTPLogon).isEmpty()) {
        // Without a stored logon both fields stay empty, so a leftover password is not carried
        // along.
        s.customUser = Prefs::value(PrefKeys::CustomFTPLogon);
        s.customPassword = Prefs::value(PrefKeys::CustomFTPPassword);
    }
    s.ftpTls = InstallConfig::current().ftpTls;
    s.caBundle = InstallConfig::current().caBundle;
    s.sessions = InstallConfig::current().uploadSessions;
    s.seedKnownHosts = true;
    s.knownHostsFile = KnownHosts::file();
    s.tlsHostsFile = KnownHosts::tlsFile();
    return s;
}
