// Orders from the upload window to the local lab: its FTP server for the
// order, its mail server for the confirmation, the customer named for this
// run (by the name a fixture gives, so that its orders' server folders are
// its own), with a mail address of each test's own. Skips where the lab is
// not running.
#pragma once

#include "uploadwindowfixture.h"

#include "app/core/installconfig.h"
#include "app/core/transcript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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
        // The confirmation goes to the lab's mail server, with a copy to the
        // customer, whose address names the test: a process that runs
        // several tests finds each one's mails apart.
        const QJsonObject smtp = lab->server("smtp");
        useMailServer(smtp.value("port").toInt());
        Prefs::setValue(PrefKeys::smtpUserID, smtp.value("user").toString());
        Prefs::setValue(PrefKeys::smtpUserPassword, smtp.value("password").toString());
        Prefs::setValue(PrefKeys::Email, QStringLiteral("orders@localhost"));
        QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        test.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        customer = QStringLiteral("%1-%2-%3@example.org")
                       .arg(m_name.toLower(), test.right(40), testsupport::runToken());
        plistDict *profile = Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo);
        profile->SetString(QStringLiteral("E-Mail"), customer);
        // The order's folder on the server is named after the customer and
        // the moment: tests of other processes that upload at the same
        // moment must not share it.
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

    void useMailServer(int port)
    {
        Prefs::setValue(PrefKeys::smtpServer, QStringLiteral("localhost"));
        Prefs::setValue(PrefKeys::smtpPort, QString::number(port));
    }

    // The order's folder on the server, or that file in it.
    QString onServer(const QString &folder, const QString &file = QString()) const
    {
        const QString there = QDir(server.value("home").toString()).filePath(QFileInfo(folder).fileName());
        return file.isEmpty() ? there : QDir(there).filePath(file);
    }

    // The messages the lab's mail server stored for this test's customer,
    // decoded.
    QStringList mails() const
    {
        QStringList found;
        const QDir folder(lab->server("smtp").value("maildir").toString());
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject envelope = QJsonDocument::fromJson(testsupport::readFile(folder.filePath(name))).object();
            if (envelope.value("rcpt_tos").toArray().contains(customer))
                found << QString::fromUtf8(testsupport::decodeQuotedPrintable(
                    testsupport::readFile(folder.filePath(QString(name).replace(".json", ".eml")))));
        }
        return found;
    }

    std::optional<testsupport::Lab> lab;
    QJsonObject server;
    QString customer;

private:
    QString m_name;
};
