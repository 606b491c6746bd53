// What the lab-data tests share: the running lab, its installation
// configuration, ports nobody listens on, and files in the lab's web root.
#pragma once

#include "app/core/installconfig.h"
#include "labdata/webrequest.h"

#include <gtest/gtest.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QUrl>

#include <optional>

namespace labtest {

// The lab's state, or nullopt (the test then skips).
inline std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

// The installation configuration that the lab writes for the program.
inline InstallConfig labConfig()
{
    InstallConfig config;
    QString error;
    EXPECT_TRUE(InstallConfig::load(lab()->configFile(), &config, &error)) << error.toStdString();
    return config;
}

// "localhost:<port>" of a loopback port on which nothing listens.
inline QString deadHost()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("localhost:%1").arg(port);
}

inline QString docroot() { return lab()->json.value("docroot").toString(); }

// Writes a file below the lab's web root (the lab serves it at once) and
// returns its path on the server ("/tests/...").
inline QString publish(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = QStringLiteral("/tests/") + relativePath;
    EXPECT_TRUE(testsupport::writeFile(docroot() + path, bytes));
    return path;
}

// The lab host as the installation names it ("localhost:<https port>").
inline QString labHost() { return labConfig().labHost; }

// Sets the lab's installation configuration for the test and restores an
// empty one afterwards.
class LabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        config = labConfig();
        apply();
    }
    void TearDown() override
    {
        InstallConfig::set(InstallConfig{});
        WebRequest::clearConnectionCache();
    }
    void apply()
    {
        InstallConfig::set(config);
        WebRequest::clearConnectionCache();
    }

    InstallConfig config;
};

} // namespace labtest
