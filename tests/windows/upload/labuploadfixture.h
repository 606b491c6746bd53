// Orders from the upload window to the local lab: its FTP server for the
// order, its mail server for the confirmation, the customer named for this
// run. Skips where the lab is not running.
#pragma once

#include "uploadwindowfixture.h"

#include "app/core/installconfig.h"
#include "app/core/transcript.h"

#include <QJsonObject>

class LabUploadFixture : public UploadWindowFixture {
protected:
    void SetUp() override
    {
        UploadWindowFixture::SetUp();
        lab = testsupport::Lab::find();
        if (!lab)
            GTEST_SKIP() << "the local lab is not running";
        InstallConfig config;
        QString error;
        ASSERT_TRUE(InstallConfig::load(lab->configFile(), &config, &error)) << error.toStdString();
        InstallConfig::set(config);
        const QJsonObject smtp = lab->server("smtp");
        Prefs::setValue(PrefKeys::smtpServer, QStringLiteral("localhost"));
        Prefs::setValue(PrefKeys::smtpPort, QString::number(smtp.value("port").toInt()));
        Prefs::setValue(PrefKeys::smtpUserID, smtp.value("user").toString());
        Prefs::setValue(PrefKeys::smtpUserPassword, smtp.value("password").toString());
        Prefs::setValue(PrefKeys::Email, QStringLiteral("orders@localhost"));
        plistDict *profile = Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo);
        profile->SetString(QStringLiteral("E-Mail"), QStringLiteral("waits-%1@example.org").arg(testsupport::runToken()));
        profile->SetString(QStringLiteral("Last Name"), QStringLiteral("Lind%1").arg(testsupport::runToken()));
        server = lab->server("ftp");
        ASSERT_FALSE(server.isEmpty());
        Prefs::setValue(PrefKeys::theProtocol, QStringLiteral("FTP"));
        Prefs::setValue(PrefKeys::UploadAddress, lab->json.value("host").toString());
        Prefs::setValue(PrefKeys::ftpPort, QString::number(server.value("port").toInt()));
        Prefs::setValue(PrefKeys::DefaultUserID, server.value("user").toString());
        Prefs::setValue(PrefKeys::ftpPassword, server.value("password").toString());
        Prefs::setValue(PrefKeys::TopLevelDirectory, QString());
        Transcript::instance()->clear();
    }
    void TearDown() override
    {
        UploadWindowFixture::TearDown();
        InstallConfig::set(InstallConfig{});
    }

    QString onServer(const QString &folder, const QString &file) const
    {
        return QDir(QDir(server.value("home").toString()).filePath(QFileInfo(folder).fileName())).filePath(file);
    }

    std::optional<testsupport::Lab> lab;
    QJsonObject server;
};
