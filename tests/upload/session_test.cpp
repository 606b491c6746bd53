// The transfer session's presets and names, and the known-hosts file, without
// a server.
#include "testsupport.h"
#include "upload/knownhosts.h"
#include "upload/mycurlsmbs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

TEST(SessionPresets, URLPortAndModeFollowTheLabsSettings)
{
    // An empty protocol and one that is not known are taken as FTP; a known one keeps the case it
    // was typed in as the URL's scheme. An empty SFTP port becomes 2222, but one without a leading
    // digit ("x22") becomes 0. EPSV is expected only for passive FTP.
    struct Case {
        const char *protocol, *port, *top;
        bool active;
        const char *url;
        long optionPort;
        const char *ftpPort;
        bool epsv;
    } cases[] = {
        {"", "", "", false, "FTP://lab.example/", 0, "", true},
        {"gopher", "21", "", false, "FTP://lab.example/", 0, "", true},
        {"ftp", "990", "", false, "ftp://lab.example:990/", 0, "", true},
        // Active FTP: the server's port in the URL, "-" for libcurl's PORT.
        {"FTP", "990", "", true, "FTP://lab.example:990/", 0, "-", false},
        {"FTP", "21", "", true, "FTP://lab.example/", 0, "-", false},
        {"sftp", "", "", false, "sftp://lab.example/", 2222, "", false},
        {"SFTP", "22", "~", false, "SFTP://lab.example/~/", 22, "", false},
        {"SFTP", "x22", "", false, "SFTP://lab.example/", 0, "", false},
        {"FTP", "", "uploads", false, "FTP://lab.example/uploads/", 0, "", true},
        {"FTP", "", "Lab Orders/2024 ü", false, "FTP://lab.example/Lab%20Orders/2024%20%C3%BC/", 0, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.port + " " + c.top + (c.active ? " active" : ""));
        TransferSettings s;
        s.protocolText = QString::fromUtf8(c.protocol);
        s.host = QStringLiteral("lab.example");
        s.portText = QString::fromUtf8(c.port);
        s.topLevelDirectory = QString::fromUtf8(c.top);
        s.activeFTP = c.active;
        s.user = QStringLiteral("lab");
        s.password = QStringLiteral("secret");
        const myCURLSMBS session(s);
        EXPECT_EQ(session.UploadFolderURL(), QString::fromUtf8(c.url));
        // The top level's slashes stay separators while its blanks and letters outside ASCII are
        // encoded from UTF-8, so "ü" is %C3%BC in both URLs.
        EXPECT_EQ(session.OptionURL(), QString::fromUtf8(c.url));
        EXPECT_EQ(session.OptionPort(), c.optionPort);
        EXPECT_EQ(session.OptionFTPPort(), QString::fromUtf8(c.ftpPort));
        EXPECT_EQ(session.OptionFTPUseEPSV(), c.epsv);
        EXPECT_EQ(session.OptionUsername(), "lab");
        EXPECT_EQ(session.OptionPassword(), "secret");
    }
}

// The lab's host in each spelling it may take: the URL's host in
// brackets, the port from "ftpPort", else from the address, else the
// protocol's; the customer is told of the server in brackets.
TEST(SessionPresets, AnIPv6HostIsBracketedInTheURLWhateverItsSpelling)
{
    // The rows cover where a port may come from and which one wins: "[::1]:2121" with "2000" in
    // the port field gives 2000. Without brackets the last group is part of the address, so
    // "2001:db8::7" has no port 7. Blanks around the address are dropped, and a port of 21 is left
    // out of the FTP URL here too.
    struct Case {
        const char *protocol, *host, *port;
        const char *url;
        long optionPort;
        const char *shown;
    } cases[] = {
        {"FTP", "::1", "", "FTP://[::1]/", 0, "[::1]"},
        {"FTP", "::1", "2121", "FTP://[::1]:2121/", 0, "[::1]"},
        {"FTP", "[::1]", "2121", "FTP://[::1]:2121/", 0, "[::1]"},
        {"FTP", "[::1]:2121", "", "FTP://[::1]:2121/", 0, "[::1]"},
        {"FTP", " [::1]:21 ", "", "FTP://[::1]/", 0, "[::1]"},
        {"FTP", "[::1]:2121", "2000", "FTP://[::1]:2000/", 0, "[::1]"},
        {"FTP", "2001:db8::7", "", "FTP://[2001:db8::7]/", 0, "[2001:db8::7]"},
        {"FTP", "lab.example:2121", "", "FTP://lab.example:2121/", 0, "lab.example"},
        {"SFTP", "::1", "2225", "SFTP://[::1]/~/", 2225, "[::1]"},
        {"SFTP", "[::1]", "", "SFTP://[::1]/~/", 2222, "[::1]"},
        {"SFTP", "[::1]:2225", "", "SFTP://[::1]/~/", 2225, "[::1]"},
        {"SFTP", "lab.example:2225", "", "SFTP://lab.example/~/", 2225, "lab.example"},
    };
    for (const Case &c : cases) {
        // The quotes make an empty port or the blanks around a host visible when a row fails.
        SCOPED_TRACE(std::string(c.protocol) + " '" + c.host + "' '" + c.port + "'");
        TransferSettings s;
        s.protocolText = QString::fromUtf8(c.protocol);
        s.host = QString::fromUtf8(c.host);
        s.portText = QString::fromUtf8(c.port);
        // isSFTP() goes by the protocol, so protocolText has to be set before this line. The "~"
        // is what puts /~/ into the SFTP rows' URLs.
        s.topLevelDirectory = s.isSFTP() ? QStringLiteral("~") : QString();
        const myCURLSMBS session(s);
        EXPECT_EQ(session.UploadFolderURL().toStdString(), c.url);
        EXPECT_EQ(session.OptionPort(), c.optionPort);
        // The shown host never has the port, also where the address was given with one:
        // "lab.example:2121" is shown as "lab.example".
        EXPECT_EQ(s.shownHost().toStdString(), c.shown);
    }
}

TEST(SessionNames, EveryNameIsOneEncodedPathSegment)
{
    // The blank in "Order 1" is there on purpose: ChildURL takes the folder's URL as it stands and
    // encodes only the name it appends, so this blank stays while one in a name becomes %20.
    const QString folder = QStringLiteral("ftp://lab.example/Order 1/");
    // A folder's URL ends in a slash, so that it can be the parent in the next call. "%41" must
    // become "%2541": left alone, it would be decoded to "A" and name another file. A name is
    // refused where it would leave the folder (".."), name the folder itself (".") or nothing, add
    // a path level, or break an FTP command line in two.
    struct Case {
        QString name;
        bool isFolder;
        QString url; // empty: refused
    } cases[] = {
        {"photo.jpg", false, "ftp://lab.example/Order 1/photo.jpg"},
        {"Photo 1 #2?.jpg", false, "ftp://lab.example/Order 1/Photo%201%20%232%3F.jpg"},
        {"Müller & Söhne", true, "ftp://lab.example/Order 1/M%C3%BCller%20%26%20S%C3%B6hne/"},
        {"%41", false, "ftp://lab.example/Order 1/%2541"},
        {"~x", false, "ftp://lab.example/Order 1/~x"},
        {"..", false, ""},
        {".", true, ""},
        {"", false, ""},
        {"a/b.jpg", false, ""},
        {"a\r\nDELE b", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(myCURLSMBS::ChildURL(folder, c.name, c.isFolder), c.url);
        // The check of a name and the building of its URL must agree: a name is plain exactly
        // where ChildURL gives a URL for it.
        EXPECT_EQ(myCURLSMBS::IsPlainName(c.name), !c.url.isEmpty());
    }
    EXPECT_TRUE(myCURLSMBS::ChildURL("ftp://lab.example/Order", "a.jpg", false).isEmpty()); // not a folder URL
}

// Blanks around the number are dropped and what follows its digits is ignored, so "2121abc" is
// 2121. Only an empty text gives the protocol's default; a text without a number, 0 and a number
// above 65535 (70000) give 0, which is not replaced by the default.
TEST(SessionNames, PortsReadTheirLeadingNumber)
{
    struct Case {
        const char *protocol, *port;
        int expected;
    } cases[] = {
        {"FTP", "", 21}, {"SFTP", "", 2222}, {"SFTP", " 2200 ", 2200}, {"FTP", "2121abc", 2121},
        {"FTP", "abc", 0}, {"FTP", "70000", 0}, {"FTP", "0", 0},
    };
    for (const Case &c : cases) {
        TransferSettings s;
        s.protocolText = QString::fromUtf8(c.protocol);
        s.portText = QString::fromUtf8(c.port);
        EXPECT_EQ(s.port(), c.expected) << c.protocol << " '" << c.port << "'";
    }
}

TEST(KnownHostsFile, EntriesNamePortsAsOpenSSHDoes)
{
    // Port 22 is the one that is not written: its entry is the bare host, any other port gives
    // "[host]:port".
    EXPECT_EQ(KnownHosts::EntryName("lab.example", 22), "lab.example");
    EXPECT_EQ(KnownHosts::EntryName("127.0.0.1", 2222), "[127.0.0.1]:2222");
    // An IPv6 host in brackets once, whatever the lab's spelling.
    EXPECT_EQ(KnownHosts::EntryName("::1", 2225), "[::1]:2225");
    EXPECT_EQ(KnownHosts::EntryName("[::1]", 2225), "[::1]:2225");
    // A port that is already part of the spelling must not be written a second time.
    EXPECT_EQ(KnownHosts::EntryName("[::1]:2225", 2225), "[::1]:2225");
    // With port 22 the brackets go as well, since in this file they only set a host apart from its
    // port.
    EXPECT_EQ(KnownHosts::EntryName("[::1]", 22), "::1");
    // Host names do not depend on case, so the entry is written in lower case and one host does
    // not get two names.
    EXPECT_EQ(KnownHosts::EntryName("Lab.Example", 2222), "[lab.example]:2222");
}

// Lines the previous version wrote for a host given as "[::1]": the key is
// the host's (read so), and the file is mended to OpenSSH's names; the FTP
// servers seen with TLS alike.
TEST(KnownHostsFile, NamesWithTheAddressInBracketsTwiceAreReadAndMendedAsOpenSSHWritesThem)
{
    // A doubled pair of brackets becomes one before a port and none without a port. A single pair
    // without a port is dropped from an address but kept around "[lab.example]", and a name that
    // does not fit the pattern to its end, such as "[[::1]]x", comes back unchanged.
    EXPECT_EQ(KnownHosts::MendedName("[[::1]]:2225"), "[::1]:2225");
    EXPECT_EQ(KnownHosts::MendedName("[::1]"), "::1");
    EXPECT_EQ(KnownHosts::MendedName("[[::1]]"), "::1");
    EXPECT_EQ(KnownHosts::MendedName("[[fe80::1%eth0]]:22"), "[fe80::1%eth0]:22");
    for (const char *kept : {"[::1]:2225", "::1", "[lab.example]:2222", "[lab.example]", "[[x", "*", "[[::1]]x"})
        EXPECT_EQ(KnownHosts::MendedName(kept), QByteArray(kept)) << kept;

    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("known_hosts");
    const QByteArray key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX";
    // Around the names to mend stand things that must survive: a comment line, a mark, a second
    // host in a list, a key's trailing comment that speaks of a port, and an IPv4 entry that is
    // already right.
    const QByteArray before = "# kept as it is\n"
                              "[[::1]]:2225 " + key + "\n"
                              "@revoked [[::1]]:2200,lab.example " + key + "\n"
                              "[::1] " + key + " port 22\n"
                              "[127.0.0.1]:2225 " + key + "\n";
    ASSERT_TRUE(testsupport::writeFile(file, before));
    // These three lookups run before Mend, so they show that the old names are understood while
    // the file still holds them.
    EXPECT_EQ(KnownHosts::Find(file, "::1", 2225).keys.size(), 1);
    // value(0) gives a default key if nothing was found, where an index would read past the end of
    // the list.
    EXPECT_EQ(KnownHosts::Find(file, "[::1]", 2200).keys.value(0).mark, KnownHosts::HostKey::Mark::Revoked);
    EXPECT_EQ(KnownHosts::Find(file, "::1", 22).keys.size(), 1);
    ASSERT_TRUE(KnownHosts::Mend(file));
    EXPECT_EQ(testsupport::readFile(file), "# kept as it is\n"
                                           "[::1]:2225 " + key + "\n"
                                           "@revoked [::1]:2200,lab.example " + key + "\n"
                                           "::1 " + key + " port 22\n"
                                           "[127.0.0.1]:2225 " + key + "\n");
    // Mend must leave the file without read access for group and others.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The file of servers seen with TLS holds one name to a line and no key, so the same mending
    // has to work on a line that ends after the name.
    const QString tls = QDir(dir.path()).filePath("ftp_tls_hosts");
    ASSERT_TRUE(testsupport::writeFile(tls, "[[::1]]:2121\n"));
    EXPECT_TRUE(KnownHosts::SawTls(tls, "::1", 2121));
    ASSERT_TRUE(KnownHosts::Mend(tls));
    EXPECT_EQ(testsupport::readFile(tls), "[::1]:2121\n");
    // The host comes with its port in the spelling, which is the entry already there: recording
    // succeeds and adds no second line.
    ASSERT_TRUE(KnownHosts::RecordTls(tls, "[::1]:2121", 2121));
    EXPECT_EQ(testsupport::readFile(tls), "[::1]:2121\n");
}

TEST(KnownHostsFile, RecordedKeysAreAppendedOnceOwnerOnly)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so Record has to make it before it can write.
    const QString file = QDir(dir.path()).filePath("sub/known_hosts");
    // An ed25519 key's wire form: its type's name, then the key.
    QByteArray blob;
    const QByteArray type("ssh-ed25519");
    // The length is four bytes, the highest first. The zeros are appended as single characters
    // because a literal "\0\0\0" would end at its first one.
    blob.append(char(0)).append(char(0)).append(char(0)).append(char(type.size())).append(type);
    // The blob is then 4 + 11 + 4 + 32 = 51 bytes, and Record reads the entry's type,
    // "ssh-ed25519", from its first string.
    blob.append(char(0)).append(char(0)).append(char(0)).append(char(32)).append(QByteArray(32, '\x07'));
    ASSERT_TRUE(KnownHosts::Record(file, "127.0.0.1", 2222, blob));
    // Recording the same key for the same host again reports success but leaves the file at one
    // line.
    ASSERT_TRUE(KnownHosts::Record(file, "127.0.0.1", 2222, blob));
    EXPECT_EQ(testsupport::readFile(file), "[127.0.0.1]:2222 ssh-ed25519 " + blob.toBase64() + "\n");
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);
    // The size is passed because the literal starts with a zero byte. The four bytes announce 0x40
    // = 64 more, and none follow.
    EXPECT_FALSE(KnownHosts::Record(file, "127.0.0.1", 2222, QByteArray("\0\0\0\x40", 4))); // not a key
}

TEST(KnownHostsFile, ASeedReplacesOnlyTheHostsItNames)
{
    QTemporaryDir dir;
    const QString seed = QDir(dir.path()).filePath("lab_known_hosts");
    const QString own = QDir(dir.path()).filePath("known_hosts");
    // One seed line names two hosts; the file below knows only the first of them, so one line is
    // replaced and the second host is new.
    ASSERT_TRUE(testsupport::writeFile(seed, "[lab.example]:2222,[10.0.0.5]:2222 ssh-ed25519 AAAAnew\n"));
    // The first name differs from the seed's in case only and must count as the same host. The
    // same host on port 2200 is another entry and stays.
    ASSERT_TRUE(testsupport::writeFile(own, "[LAB.example]:2222 ssh-ed25519 AAAAold\n"
                                            "[lab.example]:2200 ssh-ed25519 AAAAotherport\n"
                                            "# a comment\n"));
    ASSERT_TRUE(KnownHosts::Seed(seed, own));
    // What is kept holds its order, and the seed's line goes to the end, not to the place of the
    // line it replaces.
    EXPECT_EQ(testsupport::readFile(own), "[lab.example]:2200 ssh-ed25519 AAAAotherport\n"
                                          "# a comment\n"
                                          "[lab.example]:2222,[10.0.0.5]:2222 ssh-ed25519 AAAAnew\n");
    // Seeding again changes nothing; a missing seed leaves the file alone.
    ASSERT_TRUE(KnownHosts::Seed(seed, own));
    ASSERT_TRUE(KnownHosts::Seed(QDir(dir.path()).filePath("none"), own));
    // Three line ends mean that neither call added the seed's line twice nor dropped one.
    EXPECT_EQ(testsupport::readFile(own).count('\n'), 3);
}


// ---- checking a host's key ------------------------------------------------------

QByteArray sshString(const QByteArray &bytes)
{
    // The four bytes have to be there before qToBigEndian writes into them. For "ssh-ed25519", 11
    // bytes long, they become 00 00 00 0b.
    QByteArray out(4, '\0');
    qToBigEndian(quint32(bytes.size()), out.data());
    return out + bytes;
}
// A key's wire form of the type, its body made of the byte `fill`.
QByteArray keyBlob(const QByteArray &type, char fill)
{
    if (type == "ssh-ed25519")
        return sshString(type) + sshString(QByteArray(32, fill));
    // mid(11) cuts off "ecdsa-sha2-" and leaves the curve's name, such as "nistp256", which this
    // key form repeats as its second string. The byte 4 marks a point given with both coordinates.
    if (type.startsWith("ecdsa-sha2-"))
        return sshString(type) + sshString(type.mid(11)) + sshString('\x04' + QByteArray(64, fill));
    return sshString(type) + sshString("\x01\x00\x01") + sshString(QByteArray(256, fill)); // ssh-rsa
}
// One line of a known-hosts file without its line end, which callers add. The same type and `fill`
// give the same key, so a test picks "the same" or "another" key by one letter.
QByteArray entry(const QByteArray &hosts, const QByteArray &type, char fill)
{
    return hosts + ' ' + type + ' ' + keyBlob(type, fill).toBase64() + " comment";
}
// The hashed name OpenSSH writes for a host (HashKnownHosts).
QByteArray hashed(const QByteArray &name)
{
    // The salt is the HMAC's key and the host's name the message. It is fixed so that a name
    // always gives the same hash, and the name must be the full entry name, "[lab.example]:2222",
    // for a reader to meet it again.
    const QByteArray salt("twenty bytes of salt");
    return "|1|" + salt.toBase64() + '|' + QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
}

TEST(KnownHostsCheck, LinesAreReadOneByOneAndEveryFormOfTheHostsNameCounts)
{
    // Of the 50 characters, 26 are the host, the type and two blanks. The other 24 are sound
    // Base64 for 18 bytes: the type's string takes 15, and the key's length is cut after three of
    // its four bytes. Only reading the blob shows that the line is broken.
    const QByteArray truncated = entry("other.example", "ssh-ed25519", 'x').left(50);
    const QByteArray text = "# the lab's hosts\n" + truncated + "\n"
                            + entry("[lab.example]:2222", "ssh-ed25519", 'a') + "\n"
                            + entry("[lab.example]:22", "ssh-ed25519", 'b') + "\n"       // another port
                            + entry(hashed("[lab.example]:2222"), "ssh-rsa", 'c') + "\n"
                            + entry(hashed("[elsewhere]:2222"), "ssh-rsa", 'd') + "\n"
                            + entry("[*.example]:2222,![mirror.example]:2222", "ecdsa-sha2-nistp256", 'e') + "\n"
                            + "@revoked " + entry("*", "ssh-ed25519", 'f') + "\n"
                            + "@cert-authority " + entry("[lab.example]:2222", "ssh-ed25519", 'g') + "\n"
                            + "@unknown " + entry("[lab.example]:2222", "ssh-ed25519", 'h') + "\n"
                            + "[lab.example]:2222 ssh-ed25519 AAAA!!!!\n"                 // no Base64
                            + entry("[LAB.EXAMPLE]:2222", "ssh-ed25519", 'i') + "\n";
    const KnownHosts::HostEntries found = KnownHosts::FindIn(text, "lab.example", 2222);
    EXPECT_EQ(found.unreadable, (QList<int>{2, 10, 11}));
    QList<int> lines;
    for (const KnownHosts::HostKey &key : found.keys)
        lines << key.line;
    EXPECT_EQ(lines, (QList<int>{3, 5, 7, 8, 9, 12}));
    EXPECT_EQ(found.keys[1].type, "ssh-rsa");
    EXPECT_EQ(found.keys[1].blob, keyBlob("ssh-rsa", 'c'));
    EXPECT_EQ(found.keys[3].mark, KnownHosts::HostKey::Mark::Revoked);
    EXPECT_EQ(found.keys[4].mark, KnownHosts::HostKey::Mark::CertAuthority);
    // The excluded name meets only the revoked key, named "*"; so does the
    // default port, whose entries name the host without brackets.
    EXPECT_EQ(KnownHosts::FindIn(text, "mirror.example", 2222).keys.size(), 1);
    const KnownHosts::HostEntries port22 = KnownHosts::FindIn(text, "lab.example", 22);
    // ASSERT, because the next line reads the first key and an empty list has none.
    ASSERT_EQ(port22.keys.size(), 1);
    EXPECT_EQ(port22.keys[0].mark, KnownHosts::HostKey::Mark::Revoked);
}

// New is the verdict that lets a key be accepted unseen, so it may come only where no entry speaks
// for the host. A recorded key of another type gives Changed, not New, and so does a mere CA
// entry. A revoked entry counts only against its own key: revoking 'b' leaves a host offering 'a'
// New, while revoking 'a' outweighs the plain entry for it.
TEST(KnownHostsCheck, OnlyAHostWithoutAnyEntryIsTrustedOnFirstUse)
{
    const QByteArray ours = keyBlob("ssh-ed25519", 'a');
    struct Case {
        const char *what;
        QByteArray text;
        KnownHosts::Verdict verdict;
    } cases[] = {
        {"no entry", entry("[other.example]:2222", "ssh-ed25519", 'z'), KnownHosts::Verdict::New},
        {"the key", entry("[lab.example]:2222", "ssh-ed25519", 'a'), KnownHosts::Verdict::Known},
        {"the key, hashed", entry(hashed("[lab.example]:2222"), "ssh-ed25519", 'a'), KnownHosts::Verdict::Known},
        {"another key", entry("[lab.example]:2222", "ssh-ed25519", 'b'), KnownHosts::Verdict::Changed},
        {"another key, hashed", entry(hashed("[lab.example]:2222"), "ssh-ed25519", 'b'), KnownHosts::Verdict::Changed},
        {"a key of another type", entry("[lab.example]:2222", "ecdsa-sha2-nistp256", 'a'), KnownHosts::Verdict::Changed},
        {"another type, hashed", entry(hashed("[lab.example]:2222"), "ssh-rsa", 'a'), KnownHosts::Verdict::Changed},
        {"the key among others", entry("[lab.example]:2222", "ssh-rsa", 'b') + "\n" + entry("[lab.example]:2222", "ssh-ed25519", 'a'),
         KnownHosts::Verdict::Known},
        {"the key, revoked", entry("[lab.example]:2222", "ssh-ed25519", 'a') + "\n@revoked " + entry("*", "ssh-ed25519", 'a'),
         KnownHosts::Verdict::Revoked},
        {"another key revoked", "@revoked " + entry("*", "ssh-ed25519", 'b'), KnownHosts::Verdict::New},
        {"a CA for the host", "@cert-authority " + entry("[lab.example]:2222", "ssh-ed25519", 'a'),
         KnownHosts::Verdict::Changed},
        {"a cut line, then the key", entry("[lab.example]:2222", "ssh-ed25519", 'b').left(40) + "\n" + entry("[lab.example]:2222", "ssh-ed25519", 'a'),
         KnownHosts::Verdict::Known},
        {"a cut line, then another key", entry("[x]:1", "ssh-ed25519", 'b').left(40) + "\n" + entry("[lab.example]:2222", "ssh-ed25519", 'b'),
         KnownHosts::Verdict::Changed},
    };
    // A cut line does not decide anything by itself; the verdict comes from the whole lines after
    // it, Known for the key and Changed for another one.
    for (const Case &c : cases)
        EXPECT_EQ(KnownHosts::Judge(KnownHosts::FindIn(c.text, "lab.example", 2222), ours), c.verdict) << c.what;
}

// The order matters because in SSH the client's first method that the server also has is chosen. A
// server with several keys would otherwise show one that was never recorded, and Judge would call
// it Changed.
TEST(KnownHostsCheck, TheRecordedKeyTypesAreAskedFirstThenTheOthersAsOpenSSHOrdersThem)
{
    const QByteArray text = entry("[lab.example]:2222", "ecdsa-sha2-nistp384", 'a') + "\n"
                            + entry(hashed("[lab.example]:2222"), "ssh-rsa", 'b') + "\n"
                            + "@revoked " + entry("*", "ssh-ed25519", 'c') + "\n";
    // The hashed name cannot be turned back into the host, which is why PlainLines below is given
    // host and port again beside what was found.
    const KnownHosts::HostEntries found = KnownHosts::FindIn(text, "lab.example", 2222);
    // The recorded types come in the file's order, and one ssh-rsa key stands for three signature
    // methods. The ed25519 key is only there as revoked, so its type is not moved to the front but
    // comes first among the others.
    EXPECT_EQ(KnownHosts::Methods(found), "ecdsa-sha2-nistp384,rsa-sha2-512,rsa-sha2-256,ssh-rsa,ssh-ed25519,"
                                          "ecdsa-sha2-nistp256,ecdsa-sha2-nistp521");
    // Without any entry plain "ssh-rsa" is not asked for; it appears above only because an RSA key
    // is recorded.
    EXPECT_EQ(KnownHosts::Methods({}), "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,"
                                       "rsa-sha2-512,rsa-sha2-256");
    // What libcurl's reader is given: the host's keys, each under its plain
    // name, the hashed one too; no revoked key.
    EXPECT_EQ(KnownHosts::PlainLines(found, "lab.example", 2222),
              "[lab.example]:2222 ecdsa-sha2-nistp384 " + keyBlob("ecdsa-sha2-nistp384", 'a').toBase64() + "\n"
              + "[lab.example]:2222 ssh-rsa " + keyBlob("ssh-rsa", 'b').toBase64() + "\n");
}

} // namespace
