/*
 * Finds the installation's INI file, reads it into an InstallConfig and keeps one such object for
 * the whole process. The path from locate goes to load, which fills a caller's object and touches
 * no shared state; only set makes a configuration the one that current returns. tlsConfiguration
 * reads its CA bundle from there, so set has to come before it for the bundle to take effect.
 */
#include "app/core/installconfig.h"

#include "app/core/programinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

#ifndef LUMBREL_LAB_HOST
#define LUMBREL_LAB_HOST ""
#endif

namespace {
// Being local to the function, the object is built on first use, whatever the order of static
// initialisation. A reference obtained through current shows the new values after set, since set
// assigns into this same object.
InstallConfig &currentConfig()
{
    static InstallConfig config;
    return config;
}
const QString kFileName = QStringLiteral("tessary-lumbrel.ini");
} // namespace

QStringList InstallConfig::defaultNetworkCheckHosts()
{
    return {QStringLiteral("www.google.com"), QStringLiteral("www.wikipedia.org")};
}

// The first match wins: environment variable, resources folder, then /etc/xdg. Only the resources
// file is tested for existence; a wrong path from the other two shows up as an error in load.
QString InstallConfig::locate()
{
    const QString fromEnv = qEnvironmentVariable("TESSARY_LUMBREL_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString inResources = QDir(ProgramInfo::resourcesFolder()).filePath(kFileName);
    if (QFileInfo::exists(inResources))
        return inResources;
    return QStringLiteral("/etc/xdg/") + kFileName;
}

// Resets *config first, so nothing of an earlier load survives. On false it may be partly filled,
// and error must not be null.
bool InstallConfig::load(const QString &path, InstallConfig *config, QString *error)
{
    *config = InstallConfig{};
    config->labHost = QStringLiteral(LUMBREL_LAB_HOST);
    config->networkCheckHosts = defaultNetworkCheckHosts();
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("The installation configuration \"%1\" cannot be read.").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("The installation configuration \"%1\" is not a valid INI file.").arg(path);
        return false;
    }
    config->path = path;
    ini.beginGroup(QStringLiteral("Lab"));
    config->keyText = ini.value(QStringLiteral("KeyText")).toString().trimmed();
    const QString host = ini.value(QStringLiteral("Host")).toString().trimmed();
    if (!host.isEmpty())
        config->labHost = host;
    // Has to follow the choice of labHost, which it falls back to.
    config->plainHost = ini.value(QStringLiteral("PlainHost")).toString().trimmed();
    if (config->plainHost.isEmpty())
        config->plainHost = config->labHost;
    config->caBundle = ini.value(QStringLiteral("CABundle")).toString().trimmed();
    config->knownHosts = ini.value(QStringLiteral("KnownHosts")).toString().trimmed();
    config->allowPlainHttp = ini.value(QStringLiteral("AllowPlainHttp"), false).toBool();
    const QString ftpTls = ini.value(QStringLiteral("FtpTls")).toString().trimmed().toLower();
    // A missing or unknown value means Try.
    config->ftpTls = ftpTls == u"require" ? FtpTls::Require : ftpTls == u"off" ? FtpTls::Off : FtpTls::Try;
    bool isNumber = false;
    const int sessions = ini.value(QStringLiteral("UploadSessions")).toString().trimmed().toInt(&isNumber);
    // 0 becomes 1, while text such as "two" leaves the preset number.
    if (isNumber)
        config->uploadSessions = std::clamp(sessions, 1, kMostUploadSessions);
    QStringList hosts;
    for (const QString &host : ini.value(QStringLiteral("NetworkCheckHosts")).toStringList()) {
        if (!host.trimmed().isEmpty())
            hosts << host.trimmed();
    }
    // The check needs a pair, so one name or three leave the built-in hosts.
    if (hosts.size() == 2)
        config->networkCheckHosts = hosts;
    ini.endGroup();

    if (config->keyText.isEmpty()) {
        *error = QStringLiteral("The installation configuration \"%1\" gives no cipher key (KeyText).").arg(path);
        return false;
    }
    // Invalid Base64 decodes to an empty array, so the size test below catches it too. The decoded
    // bytes serve only this test; the configuration keeps the text.
    const QByteArray key = QByteArray::fromBase64(config->keyText.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() < 16) {
        *error = QStringLiteral("The cipher key (KeyText) in \"%1\" is not a Base64 text of at least 16 bytes.").arg(path);
        return false;
    }
    if (config->labHost.isEmpty()) {
        *error = QStringLiteral("The installation configuration \"%1\" gives no lab host (Host).").arg(path);
        return false;
    }
    return true;
}

const InstallConfig &InstallConfig::current() { return currentConfig(); }
void InstallConfig::set(const InstallConfig &config) { currentConfig() = config; }

QSslConfiguration InstallConfig::tlsConfiguration(QString *problem)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString bundle = current().caBundle;
    if (!bundle.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(bundle, QSsl::Pem);
        if (cas.isEmpty())
            *problem = QStringLiteral("the CA bundle \"%1\" holds no certificate").arg(bundle);
        // Replaces the default authorities instead of adding to them, even when the list is empty.
        tls.setCaCertificates(cas);
    }
    return tls;
}
