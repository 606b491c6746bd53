#include "app/core/serveraddress.h"

#include <gtest/gtest.h>

// Every spelling a lab may give for its server, and each road's spelling of
// it: the host a socket connects to, the URL's, OpenSSH's known-hosts name
// for port 2225 and for 22, and the name in a sentence.
TEST(ServerAddress, EverySpellingGivesEachRoadsForm)
{
    const struct {
        const char *text;
        const char *host;
        int port;
        const char *url;
        const char *known2225;
        const char *known22;
        const char *shown;
    } cases[] = {
        {"::1", "::1", 0, "[::1]", "[::1]:2225", "::1", "[::1]"},
        {"[::1]", "::1", 0, "[::1]", "[::1]:2225", "::1", "[::1]"},
        {" [::1]:2121 ", "::1", 2121, "[::1]", "[::1]:2225", "::1", "[::1]"},
        {"2001:DB8::7", "2001:DB8::7", 0, "[2001:DB8::7]", "[2001:db8::7]:2225", "2001:db8::7", "[2001:DB8::7]"},
        {"fe80::1%eth0", "fe80::1%eth0", 0, "[fe80::1%25eth0]", "[fe80::1%eth0]:2225", "fe80::1%eth0", "[fe80::1%eth0]"},
        // Two colons or more without brackets name no port.
        {"::1:2121", "::1:2121", 0, "[::1:2121]", "[::1:2121]:2225", "::1:2121", "[::1:2121]"},
        {"127.0.0.1", "127.0.0.1", 0, "127.0.0.1", "[127.0.0.1]:2225", "127.0.0.1", "127.0.0.1"},
        {"127.0.0.1:2121", "127.0.0.1", 2121, "127.0.0.1", "[127.0.0.1]:2225", "127.0.0.1", "127.0.0.1"},
        {"Lab.Example.com", "Lab.Example.com", 0, "Lab.Example.com", "[lab.example.com]:2225", "lab.example.com", "Lab.Example.com"},
        {"ip6-localhost:2225", "ip6-localhost", 2225, "ip6-localhost", "[ip6-localhost]:2225", "ip6-localhost", "ip6-localhost"},
        {"[lab.example.com]:21", "lab.example.com", 21, "lab.example.com", "[lab.example.com]:2225", "lab.example.com", "lab.example.com"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ServerAddress a = ServerAddress::Parse(QString::fromUtf8(c.text));
        EXPECT_TRUE(a.readable());
        EXPECT_EQ(a.host(), QString::fromUtf8(c.host));
        EXPECT_EQ(a.port(), c.port);
        EXPECT_EQ(a.urlHost(), QString::fromUtf8(c.url));
        EXPECT_EQ(a.knownHostsName(2225), QString::fromUtf8(c.known2225));
        EXPECT_EQ(a.knownHostsName(22), QString::fromUtf8(c.known22));
        EXPECT_EQ(a.shown(), QString::fromUtf8(c.shown));
    }
}

TEST(ServerAddress, AnAuthorityNamesOnlyAPortOtherThanTheProtocolsOwn)
{
    const ServerAddress v6 = ServerAddress::Parse(QStringLiteral("[::1]:2121"));
    EXPECT_EQ(v6.authority(2121, 21), "[::1]:2121");
    EXPECT_EQ(v6.authority(21, 21), "[::1]");
    EXPECT_EQ(ServerAddress::Parse(QStringLiteral("lab.example.com")).authority(2121, 21), "lab.example.com:2121");
}

// A text that is no host (with a port) is kept whole, so that what fails
// names it as the lab wrote it.
TEST(ServerAddress, ATextThatIsNoHostIsKeptWhole)
{
    for (const char *text : {"[::1", "[::1]2121", "[::1]:", "[::1]:port", "lab.example.com:", "lab.example.com:99999",
                             "a:b:c", "lab example.com", "ftp://lab.example.com/", "user@lab.example.com", ""}) {
        SCOPED_TRACE(text);
        const ServerAddress a = ServerAddress::Parse(QString::fromUtf8(text));
        EXPECT_FALSE(a.readable());
        EXPECT_EQ(a.host(), QString::fromUtf8(text).trimmed());
        EXPECT_EQ(a.port(), 0);
        EXPECT_FALSE(a.isIPv6());
    }
}
