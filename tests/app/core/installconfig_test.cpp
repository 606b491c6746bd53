/*
 * Writes small INI files into a temporary folder, loads them into an InstallConfig and checks the
 * fields that result. Loading fails with an error text when the file is missing or its key is
 * absent, too short or not Base64. The optional settings are more lenient: a word that cannot be
 * used gives the default, and a number out of range moves to the nearest limit. Finding the path
 * of the file is tested apart from reading it.
 */
#include "app/core/installconfig.h"

#include "testsupport.h"

#include <gtest/gtest.h>

TEST(InstallConfig, ReadsTheLabGroup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tessary-lumbrel.ini");
    // Every file that should load needs a key; 34 bytes encode to 48 characters that end in two
    // equal signs, so the value holds that sign too.
    ASSERT_TRUE(testsupport::writeFile(path, "[Lab]\nKeyText=" + QByteArray(34, 'k').toBase64()
                                                 + "\nHost=localhost:8443\nCABundle=/tmp/ca.pem\n"
                                                   "AllowPlainHttp=true\n"));
    InstallConfig config;
    QString error;
    ASSERT_TRUE(InstallConfig::load(path, &config, &error)) << qPrintable(error);
    EXPECT_EQ(config.labHost, "localhost:8443");
    // The file gives no plain host, so the value of Host is used, port included.
    EXPECT_EQ(config.plainHost, "localhost:8443");
    EXPECT_EQ(config.caBundle, "/tmp/ca.pem");
    EXPECT_TRUE(config.allowPlainHttp);
}

// FTP over TLS is tried unless the installation says otherwise.
TEST(InstallConfig, FtpTlsIsTriedUnlessSetToRequireOrOff)
{
    QTemporaryDir dir;
    // Upper case and blanks around the word are ignored, and an unknown word counts as Try instead
    // of failing the load.
    const struct {
        const char *line;
        InstallConfig::FtpTls expected;
    } cases[] = {
        {"", InstallConfig::FtpTls::Try},
        {"FtpTls=try\n", InstallConfig::FtpTls::Try},
        {"FtpTls=Require\n", InstallConfig::FtpTls::Require},
        {"FtpTls= off \n", InstallConfig::FtpTls::Off},
        {"FtpTls=maybe\n", InstallConfig::FtpTls::Try},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A file of its own each time: QSettings keeps what it read of a file.
        const QString path = dir.filePath(QStringLiteral("tessary-lumbrel-%1.ini").arg(++n));
        ASSERT_TRUE(testsupport::writeFile(path, "[Lab]\nKeyText=" + QByteArray(34, 'k').toBase64() + "\n" + c.line));
        InstallConfig config;
        QString error;
        ASSERT_TRUE(InstallConfig::load(path, &config, &error)) << qPrintable(error);
        EXPECT_EQ(config.ftpTls, c.expected) << c.line;
    }
}

// The most sessions an upload sends its images over: 8 unless the
// installation names another number, which is kept between 1 and 16.
TEST(InstallConfig, UploadSessionsAreEightUnlessTheInstallationSaysOtherwise)
{
    QTemporaryDir dir;
    // 0 and -3 are raised to 1 and 99 is lowered to 16. "many" gives the default 8: taken as the 0
    // that a failed conversion returns, it would have become 1.
    const struct {
        const char *line;
        int expected;
    } cases[] = {
        {"", 8}, {"UploadSessions=1\n", 1}, {"UploadSessions= 4 \n", 4}, {"UploadSessions=0\n", 1},
        {"UploadSessions=-3\n", 1}, {"UploadSessions=99\n", 16}, {"UploadSessions=many\n", 8},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("sessions-%1.ini").arg(++n));
        ASSERT_TRUE(testsupport::writeFile(path, "[Lab]\nKeyText=" + QByteArray(34, 'k').toBase64() + "\n" + c.line));
        InstallConfig config;
        QString error;
        ASSERT_TRUE(InstallConfig::load(path, &config, &error)) << qPrintable(error);
        EXPECT_EQ(config.uploadSessions, c.expected) << c.line;
    }
}

TEST(InstallConfig, AMissingOrShortKeyIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    struct Case {
        QByteArray body;
        const char *why;
    } cases[] = {
        {"[Lab]\nHost=h\n", "no key"},
        {"[Lab]\nKeyText=" + QByteArray(15, 'k').toBase64() + "\n", "15 bytes"},
        {"[Lab]\nKeyText=not*base64!\n", "not Base64"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(testsupport::writeFile(path, c.body));
        InstallConfig config;
        QString error;
        EXPECT_FALSE(InstallConfig::load(path, &config, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
    InstallConfig config;
    QString error;
    EXPECT_FALSE(InstallConfig::load(dir.filePath("missing.ini"), &config, &error));
    EXPECT_TRUE(error.contains("missing.ini"));
}

TEST(InstallConfig, TheEnvironmentVariableWins)
{
    // Holds for the whole process, so it is unset before the second check. The value is returned
    // as it stands.
    qputenv("TESSARY_LUMBREL_CONFIG", "/some/where.ini");
    EXPECT_EQ(InstallConfig::locate(), "/some/where.ini");
    qunsetenv("TESSARY_LUMBREL_CONFIG");
    EXPECT_EQ(InstallConfig::locate(), "/etc/xdg/tessary-lumbrel.ini");
}

TEST(InstallConfig, NetworkCheckHostsComeInPairs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.ini");
    const QByteArray key = "KeyText=" + QByteArray(32, 'k').toBase64() + "\n";
    // QSettings splits an unquoted value at commas, so this arrives as a list of two.
    ASSERT_TRUE(testsupport::writeFile(path, "[Lab]\n" + key + "NetworkCheckHosts=127.0.0.1,127.0.0.2\n"));
    InstallConfig config;
    QString error;
    ASSERT_TRUE(InstallConfig::load(path, &config, &error)) << qPrintable(error);
    EXPECT_EQ(config.networkCheckHosts, QStringList({"127.0.0.1", "127.0.0.2"}));

    ASSERT_TRUE(testsupport::writeFile(path, "[Lab]\n" + key + "NetworkCheckHosts=only.one\n"));
    ASSERT_TRUE(InstallConfig::load(path, &config, &error));
    // One host cannot be compared with another; the list still has two entries, and the lone one
    // is not the first.
    EXPECT_EQ(config.networkCheckHosts.size(), 2);
    EXPECT_NE(config.networkCheckHosts.first(), "only.one");
}
