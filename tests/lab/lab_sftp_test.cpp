// The lab's SFTP server, seen through libcurl the way the program will use it.

#include "lab_state.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Sends files to the lab's SFTP server with libcurl and checks them both on the server's disk and
// by reading them back, then checks that bad credentials and a wrong host key are refused. SetUp()
// fills the connection data from the lab's state and opens one easy handle, which all requests of
// a test share until TearDown() frees it. A request starts with prepare(), which wipes the handle;
// further options must follow it. upload() calls prepare() itself, while download() relies on the
// caller having done so.
struct Sftp {
    std::string port, user, password, home, hostKeyMd5, knownHosts;
};

// libcurl delivers a body in pieces, so each is appended; returning any other count than the one
// received would abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *out)
{
    static_cast<QByteArray *>(out)->append(data, qsizetype(size * count));
    return size * count;
}

// Points to the caller's bytes without copying them, so the array must outlive the transfer.
struct Source {
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t supply(char *buffer, size_t size, size_t count, void *in)
{
    auto *src = static_cast<Source *>(in);
    // Sends what fits: with a 65536-byte buffer, 307200 bytes go out as four full pieces and one
    // of 45056, and the next call returns 0, which means end of data.
    const size_t n = std::min(size * count, size_t(src->data->size() - src->offset));
    memcpy(buffer, src->data->constData() + src->offset, n);
    src->offset += qsizetype(n);
    return n;
}

class LabSftpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (lablab::stateDir().isEmpty())
            GTEST_SKIP() << "the local lab is not running";
        QString error;
        const auto state = lablab::loadState(&error);
        ASSERT_TRUE(state) << error.toStdString();
        const QJsonObject sftp = state->value(QStringLiteral("sftp")).toObject();
        if (sftp.isEmpty()) {
            // Only a lab that was not started as root has no SFTP server.
            ASSERT_NE(geteuid(), 0u) << "lab.json has no sftp server although we run as root";
            GTEST_SKIP() << "the lab offers no SFTP server";
        }
        auto text = [&](const char *key) { return sftp.value(QLatin1String(key)).toVariant().toString().toStdString(); };
        // The order must match the fields of Sftp; all are strings, so a swap would still compile.
        s = {text("port"), text("user"), text("password"), text("home"), text("host_key_md5"),
             text("known_hosts")};
        curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
    }

    void TearDown() override
    {
        // TearDown() also runs after SetUp() has skipped or failed, when there is no handle yet.
        if (curl)
            curl_easy_cleanup(curl);
    }

    std::string url(const std::string &path) const
    {
        // Slashes stay unencoded so that folders remain folders: "a/photo 01.jpg" becomes
        // "a/photo%2001.jpg". The "/~/" makes the path relative to the user's home, and an empty
        // path ends in a slash, which asks for a listing.
        const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(path), "/");
        return "sftp://127.0.0.1:" + s.port + "/~/" + encoded.toStdString();
    }

    // Options every request shares; the host key is checked by its MD5.
    void prepare(const std::string &path, const std::string &password, const std::string &md5)
    {
        // Drops the options of the previous request; without this a download after upload() would
        // still be set to upload.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url(path).c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD));
        // An empty md5 sets no fingerprint, leaving the decision to a known_hosts file set
        // afterwards.
        if (!md5.empty())
            curl_easy_setopt(curl, CURLOPT_SSH_HOST_PUBLIC_KEY_MD5, md5.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // Keeps an earlier request's message out of a later failure's output.
        errorText[0] = '\0';
    }

    CURLcode upload(const std::string &path, const QByteArray &data)
    {
        prepare(path, s.password, s.hostKeyMd5);
        // A local is enough because curl_easy_perform() returns only when the transfer is over.
        Source src{&data};
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // The order folder does not exist yet on the server, so libcurl has to create it.
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, supply);
        curl_easy_setopt(curl, CURLOPT_READDATA, &src);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
        return curl_easy_perform(curl);
    }

    CURLcode download(QByteArray *out)
    {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
        return curl_easy_perform(curl);
    }

    Sftp s;
    CURL *curl = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

TEST_F(LabSftpTest, UploadLandsInTheHomeFolder)
{
    // A random name keeps runs that share the home folder apart.
    const QString folder = QStringLiteral("order-%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    const std::string path = folder.toStdString() + "/photo 01.jpg";
    QByteArray data(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));

    ASSERT_EQ(upload(path, data), CURLE_OK) << errorText;

    QFile landed(QString::fromStdString(s.home) + u'/' + QString::fromStdString(path));
    ASSERT_TRUE(landed.open(QIODevice::ReadOnly)) << landed.fileName().toStdString();
    EXPECT_EQ(landed.readAll(), data);

    QByteArray back;
    prepare(path, s.password, s.hostKeyMd5);
    ASSERT_EQ(download(&back), CURLE_OK) << errorText;
    EXPECT_EQ(back, data);

    QDir(QString::fromStdString(s.home) + u'/' + folder).removeRecursively();
}

TEST_F(LabSftpTest, KnownHostsFileIsAccepted)
{
    const QByteArray data("known hosts check\n");
    ASSERT_EQ(upload("known-hosts-check.txt", data), CURLE_OK) << errorText;

    // Listing the home folder, trusting only the lab's known_hosts file.
    prepare("", s.password, "");
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, s.knownHosts.c_str());
    QByteArray listing;
    ASSERT_EQ(download(&listing), CURLE_OK) << errorText;
    EXPECT_TRUE(listing.contains("known-hosts-check.txt")) << listing.toStdString();
    QFile::remove(QString::fromStdString(s.home) + QStringLiteral("/known-hosts-check.txt"));
}

TEST_F(LabSftpTest, WrongCredentialsOrHostKeyAreRefused)
{
    const struct {
        const char *name;
        std::string password, md5;
        CURLcode expected;
    } cases[] = {
        {"wrong password", s.password + "x", s.hostKeyMd5, CURLE_LOGIN_DENIED},
        {"other host key", s.password, std::string(32, '0'), CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils one value and keeps the other right, so the expected code shows which
        // check refused.
        prepare("", c.password, c.md5);
        QByteArray ignored;
        EXPECT_EQ(download(&ignored), c.expected) << errorText;
    }
}

} // namespace
