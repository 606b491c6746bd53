// Orders from the upload window to the local lab: its FTP server for the
// order, its mail server for the confirmation, the customer named for this
// run (by the name a fixture gives, so that its orders' server folders are
// its own). Skips where the lab is not running.
#pragma once

#include "uploadwindowfixture.h"

#include "app/core/installconfig.h"
#include "app/core/transcript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

class LabUploadFixture : public UploadWindowFixture {
protected:
    explicit LabUploadFixture(QString name = QStringLiteral("Lind")) : m_name(std::move(name)) {}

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
        customer = QStringLiteral("%1-%2@example.org").arg(m_name.toLower(), testsupport::runToken());
        profile->SetString(QStringLiteral("E-Mail"), customer);
        profile->SetString(QStringLiteral("Last Name"), m_name + testsupport::runToken());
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

    // The mails the lab's server stored for this customer.
    QStringList mails() const
    {
        QStringList found;
        const QDir folder(lab->server("smtp").value("maildir").toString());
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject envelope = QJsonDocument::fromJson(testsupport::readFile(folder.filePath(name))).object();
            if (envelope.value("rcpt_tos").toArray().contains(customer))
                found << name;
        }
        return found;
    }

    std::optional<testsupport::Lab> lab;
    QJsonObject server;
    QString customer;

private:
    QString m_name;
};
