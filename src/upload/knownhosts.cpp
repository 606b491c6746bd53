/*
 * Reads, matches and rewrites known-hosts text, and a plain list of host names seen with TLS. For
 * a check, Find loads the file and FindIn sorts its lines through readLine and namesHost; the
 * entries found then go to Judge for a verdict on a shown key, to Methods for the order of key
 * methods and to PlainLines for a simplified copy. Changes rewrite a whole file through
 * writeLines: Mend, Seed, Record and RecordTls read, alter and write under the one lock of
 * fileLock. That lock is not recursive, so none of them may be called with it held.
 */
#include "upload/knownhosts.h"

#include "app/core/globalmethods.h"
#include "app/core/installconfig.h"
#include "app/core/programinfo.h"
#include "app/core/serveraddress.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QtEndian>

namespace KnownHosts {
namespace {

// One lock for both files, whatever their paths. A change holds it from its reading to its
// writing, or a line that another thread added in between would be lost. readLines and writeLines
// do not take it themselves.
QMutex &fileLock()
{
    static QMutex lock;
    return lock;
}


// A line with the names of its hosts field mended (MendedName); the
// field is the line's first, after a marker ("@revoked"), and a whole
// line of ftp_tls_hosts.
QByteArray mendedLine(const QByteArray &line)
{
    // A hashed name cannot be mended: the name it was made from is not in the line.
    if (line.startsWith('#') || line.startsWith("|1|"))
        return line;
    // split keeps empty fields, so join gives back the same bytes unless a name was mended. Mend
    // relies on this when it compares the lines.
    QList<QByteArray> fields = line.split(' ');
    const qsizetype at = fields.first().startsWith('@') ? 1 : 0;
    if (fields.size() <= at)
        return line;
    QList<QByteArray> names = fields.at(at).split(',');
    // The "!" comes off first, because MendedName looks for brackets at the very start of the
    // name.
    for (QByteArray &name : names)
        name = name.startsWith('!') ? '!' + MendedName(name.sliced(1)) : MendedName(name);
    fields[at] = names.join(',');
    return fields.join(' ');
}

// The file's lines that are not blank, trimmed and mended.
QList<QByteArray> readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << mendedLine(line.trimmed());
    }
    return lines;
}

// The host names of a line ("@marker hosts type key": the hosts field).
QSet<QByteArray> hostsOf(const QByteArray &line)
{
    if (line.startsWith('#'))
        return {};
    // simplified turns tabs and runs of spaces into single spaces, so the fields are found however
    // they were separated.
    const QList<QByteArray> fields = line.simplified().split(' ');
    const qsizetype at = !fields.isEmpty() && fields.first().startsWith('@') ? 1 : 0;
    if (fields.size() <= at)
        return {};
    QSet<QByteArray> hosts;
    for (const QByteArray &host : fields.at(at).split(','))
        hosts.insert(host.toLower());
    return hosts;
}

bool writeLines(const QString &target, const QList<QByteArray> &lines, QString *error)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        GlobalMethods::CreatePrefsFolders(folder);
    }
    const SaveFile::Outcome saved = SaveFile::WriteWhole(target, lines.join('\n') + '\n', SaveFile::Mode::OwnerOnly);
    if (!saved.ok && error)
        *error = saved.reason;
    return saved.ok;
}

// The key type's name at the start of a key's wire form.
QByteArray keyType(const QByteArray &blob)
{
    if (blob.size() < 4)
        return {};
    // The wire form starts with a four-byte big-endian length: 0, 0, 0, 11 and then "ssh-ed25519".
    // A length that is zero or runs past the blob gives an empty type, for which Record refuses
    // the key.
    const quint32 length = qFromBigEndian<quint32>(blob.constData());
    if (length == 0 || length > quint32(blob.size() - 4))
        return {};
    return blob.mid(4, qsizetype(length));
}

// ---- reading one line -------------------------------------------------------------

// Whether a name matches an OpenSSH pattern ("*" any run, "?" any one
// character), without regard to case.
bool matchesPattern(QByteArrayView name, QByteArrayView pattern)
{
    // star is the place of the last "*" met, resume the place in the name up to which it reaches.
    // On a mismatch the star takes one character more and the pattern goes on after it. "a*c"
    // against "abcbc": the star takes "b", "c" matches, but the pattern ends with "bc" left over;
    // so the star takes on until the last "c" ends both.
    qsizetype n = 0, p = 0, star = -1, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size()
                   && (pattern[p] == '?' || QChar::toLower(uchar(pattern[p])) == QChar::toLower(uchar(name[n])))) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; what is left of the pattern may be nothing but stars, which also match
    // an empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Whether a line's hosts field names the host: a hashed name, or a list of
// patterns of which one matches and none of the excluding ones ("!").
bool namesHost(const QByteArray &hosts, const QByteArray &name)
{
    if (hosts.startsWith("|1|")) {
        const QList<QByteArray> parts = hosts.mid(3).split('|');
        if (parts.size() != 2)
            return false;
        // The salt is the key of the HMAC and the host's name its message. A hash can be tested
        // only against the one full name, so patterns have no part here.
        const QByteArray salt = QByteArray::fromBase64(parts[0]);
        return QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) == QByteArray::fromBase64(parts[1]);
    }
    bool matched = false;
    for (const QByteArray &pattern : hosts.split(',')) {
        if (pattern.startsWith('!')) {
            // An excluding pattern decides at once, wherever it stands: "*.lab,!old.lab" does not
            // name old.lab, and neither does "!old.lab,*.lab". A match further up therefore only
            // sets matched and the loop goes on.
            if (matchesPattern(name, MendedName(pattern.sliced(1))))
                return false;
        } else if (matchesPattern(name, MendedName(pattern))) {
            matched = true;
        }
    }
    return matched;
}

// Whether a hosts field can be one: a hashed name with its two parts, or
// patterns that are not empty.
bool wellFormedHosts(const QByteArray &hosts)
{
    if (hosts.startsWith("|1|")) {
        const QList<QByteArray> parts = hosts.mid(3).split('|');
        // 20 bytes is the length of a SHA-1 digest, which namesHost compares this part with.
        return parts.size() == 2 && !QByteArray::fromBase64(parts[0]).isEmpty() && QByteArray::fromBase64(parts[1]).size() == 20;
    }
    for (const QByteArray &pattern : hosts.split(',')) {
        if (pattern.isEmpty() || pattern == "!")
            return false;
    }
    return true;
}

// Whether a key's wire form is whole: a run of length-prefixed fields that
// ends with the blob, the first of them its type's name, as many as its
// type has.
bool wellFormedKey(const QByteArray &type, const QByteArray &blob)
{
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (at < blob.size()) {
        if (blob.size() - at < 4)
            return false;
        const quint32 length = qFromBigEndian<quint32>(blob.constData() + at);
        at += 4;
        // Compared with what is left of the blob before anything is taken, so at cannot pass the
        // end, and a key cut short is refused here or at the four-byte check above.
        if (length > quint32(blob.size() - at))
            return false;
        fields << blob.mid(at, qsizetype(length));
        at += qsizetype(length);
    }
    if (fields.isEmpty() || fields.first() != type)
        return false;
    if (type == "ssh-ed25519")
        return fields.size() == 2 && fields[1].size() == 32;
    // The name counts as a field: RSA has its exponent and modulus besides, ECDSA its curve and
    // point. DSA below has four numbers.
    if (type == "ssh-rsa" || type.startsWith("ecdsa-sha2-"))
        return fields.size() == 3;
    if (type == "ssh-dss")
        return fields.size() == 5;
    // A type not listed above is accepted with its name and at least one field more, so that its
    // entry still counts for the host.
    return fields.size() >= 2;
}

enum class LineKind { Nothing, Entry, Unreadable };

// One line of a known-hosts file: a comment or blank, an entry, or a line
// that cannot be read.
LineKind readLine(const QByteArray &text, QByteArray *hosts, HostKey *key)
{
    const QByteArray line = text.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return LineKind::Nothing;
    QList<QByteArray> fields = line.simplified().split(' ');
    key->mark = HostKey::Mark::None;
    if (fields.first().startsWith('@')) {
        if (fields.first() == "@revoked")
            key->mark = HostKey::Mark::Revoked;
        else if (fields.first() == "@cert-authority")
            key->mark = HostKey::Mark::CertAuthority;
        else
            return LineKind::Unreadable;
        fields.removeFirst();
    }
    // Hosts, type and key must be there; whatever follows them is a remark and is ignored.
    if (fields.size() < 3 || !wellFormedHosts(fields[0]))
        return LineKind::Unreadable;
    // Decoding stops at a character that is not base64, which makes the line Unreadable; a lenient
    // decoding would skip the character and give other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(fields[2], QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !wellFormedKey(fields[1], *decoded))
        return LineKind::Unreadable;
    *hosts = fields[0];
    key->type = fields[1];
    key->blob = *decoded;
    return LineKind::Entry;
}

// The host key methods of a key type that libssh2 can ask for.
QByteArray methodsOf(const QByteArray &type)
{
    // One RSA key can sign by three methods, so its entry asks for all of them, the SHA-2 ones
    // first.
    if (type == "ssh-rsa")
        return "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
    if (type == "ssh-ed25519" || type == "ssh-dss" || type.startsWith("ecdsa-sha2-nistp"))
        return type;
    // An empty list marks a type that cannot be asked for: Methods adds nothing for it and
    // PlainLines leaves its entries out.
    return {};
}

} // namespace

HostEntries FindIn(const QByteArray &text, const QString &host, int port)
{
    HostEntries found;
    const QByteArray name = EntryName(host, port).toUtf8();
    int number = 0;
    for (const QByteArray &line : text.split('\n')) {
        // Counted before the line is looked at, comments and blank lines included, so the number
        // is the line's place in the file.
        ++number;
        QByteArray hosts;
        HostKey key;
        switch (readLine(line, &hosts, &key)) {
        case LineKind::Nothing:
            break;
        case LineKind::Unreadable:
            found.unreadable << number;
            break;
        case LineKind::Entry:
            if (namesHost(hosts, name)) {
                key.line = number;
                found.keys << key;
            }
            break;
        }
    }
    return found;
}

HostEntries Find(const QString &path, const QString &host, int port)
{
    QByteArray text;
    {
        // Held for the reading alone; the matching works on the copy. A file that does not open
        // leaves the text empty and so gives no entries.
        QMutexLocker locker(&fileLock());
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly))
            text = f.readAll();
    }
    return FindIn(text, host, port);
}

// A revoked line may stand after one that accepts the same key, so the loop does not stop at a
// match: revocation wins in either order. A revoked line for another key does not make the host a
// named one, so with nothing else it is New. A CA line does, but cannot make it Known, so with
// nothing else the host is Changed.
Verdict Judge(const HostEntries &entries, const QByteArray &keyBlob)
{
    bool known = false;
    bool named = false;
    for (const HostKey &key : entries.keys) {
        if (key.mark == HostKey::Mark::Revoked) {
            if (key.blob == keyBlob)
                return Verdict::Revoked;
            continue;
        }
        named = true;
        known = known || (key.mark == HostKey::Mark::None && key.blob == keyBlob);
    }
    return known ? Verdict::Known : named ? Verdict::Changed : Verdict::New;
}

QByteArray Methods(const HostEntries &entries)
{
    QList<QByteArray> methods;
    const auto add = [&methods](const QByteArray &list) {
        // A method keeps the place where it first came up. With one entry of type
        // ecdsa-sha2-nistp256 that method leads, ssh-ed25519 comes next, and the list below does
        // not repeat the first.
        for (const QByteArray &method : list.split(',')) {
            if (!method.isEmpty() && !methods.contains(method))
                methods << method;
        }
    };
    for (const HostKey &key : entries.keys) {
        if (key.mark == HostKey::Mark::None)
            add(methodsOf(key.type));
    }
    // ssh-rsa and ssh-dss are not in this list: they are asked for only where the host has an
    // entry of that type.
    add("ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256");
    return methods.join(',');
}

// The lines carry the host's own name in place of the entry's pattern or hash, so the reader has
// only a plain name to compare. Revoked and CA entries are left out, since without their marker
// they would read as accepted keys.
QByteArray PlainLines(const HostEntries &entries, const QString &host, int port)
{
    QByteArray lines;
    const QByteArray name = EntryName(host, port).toUtf8();
    for (const HostKey &key : entries.keys) {
        if (key.mark == HostKey::Mark::None && !methodsOf(key.type).isEmpty())
            lines += name + ' ' + key.type + ' ' + key.blob.toBase64() + '\n';
    }
    return lines;
}

QString file() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("known_hosts")); }

bool Seed(QString *error)
{
    // The first step that fails ends the chain, so *error keeps that step's reason.
    return Mend(file(), error) && Mend(tlsFile(), error) && Seed(InstallConfig::current().knownHosts, file(), error);
}

bool Mend(const QString &target, QString *error)
{
    QMutexLocker locker(&fileLock());
    QFile f(target);
    // No file means nothing to mend, so a first start goes on to the seeding.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = f.readAll();
    f.close();
    QList<QByteArray> lines;
    bool mended = false;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        lines << mendedLine(trimmed);
        // Compared with the trimmed line, so blank lines or spaces at the ends alone do not cause
        // a rewrite.
        mended = mended || lines.last() != trimmed;
    }
    return !mended || writeLines(target, lines, error);
}

bool Seed(const QString &seedFile, const QString &target, QString *error)
{
    if (seedFile.isEmpty())
        return true;
    // Read before the lock is taken, as the lock is for the program's own files.
    const QList<QByteArray> seed = readLines(seedFile);
    if (seed.isEmpty())
        return true;
    QSet<QByteArray> seeded;
    for (const QByteArray &line : seed)
        seeded.unite(hostsOf(line));

    QMutexLocker locker(&fileLock());
    const QList<QByteArray> own = readLines(target);
    QList<QByteArray> merged;
    for (const QByteArray &line : own) {
        // A line goes as a whole as soon as it shares one name with the seed: "a,b" is dropped
        // when the seed names b.
        if (!hostsOf(line).intersects(seeded))
            merged << line;
    }
    merged << seed;
    // The seed stands last, so a second run over the same file changes nothing: own lines x, s
    // with the seed s give x, s again. Were y recorded after s, the next run would write x, y, s
    // once and then find it unchanged.
    if (merged == own)
        return true;
    return writeLines(target, merged, error);
}

QString EntryName(const QString &host, int port) { return ServerAddress::Parse(host).knownHostsName(port); }

QByteArray MendedName(const QByteArray &name)
{
    QByteArray mended = name;
    // "[[address]]:port": the address in brackets twice.
    if (mended.startsWith("[[")) {
        const qsizetype close = mended.indexOf("]]");
        // In "[[::1]]:2225" close is 5: five characters from the second bracket give "[::1]", and
        // ":2225" from after the pair follows. close > 2 asks for an address between the brackets.
        if (close > 2 && (close + 2 == mended.size() || mended.at(close + 2) == ':'))
            mended = mended.mid(1, close) + mended.mid(close + 2);
    }
    // "[address]" without a port: an IPv6 address on port 22, which
    // OpenSSH names without brackets.
    if (mended.startsWith('[') && mended.endsWith(']')) {
        const ServerAddress address = ServerAddress::Parse(QString::fromUtf8(mended));
        // Follows the step above on purpose: "[[::1]]" is "[::1]" by now and becomes "::1" here.
        // What does not parse as IPv6 keeps its brackets.
        if (address.isIPv6())
            mended = address.host().toUtf8();
    }
    return mended;
}

bool Record(const QString &target, const QString &host, int port, const QByteArray &keyBlob)
{
    const QByteArray type = keyType(keyBlob);
    if (type.isEmpty() || target.isEmpty())
        return false;
    const QByteArray line = EntryName(host, port).toUtf8() + ' ' + type + ' ' + keyBlob.toBase64();
    QMutexLocker locker(&fileLock());
    QList<QByteArray> lines = readLines(target);
    // Looks for this very line, so recording a key twice adds nothing. Whether the host already
    // has another key is not asked here; that is for Judge, before the call.
    if (lines.contains(line))
        return true;
    lines << line;
    return writeLines(target, lines, nullptr);
}

QString tlsFile() { return QDir(ProgramInfo::programFolder()).filePath(QStringLiteral("ftp_tls_hosts")); }

bool SawTls(const QString &file, const QString &host, int port)
{
    if (file.isEmpty())
        return false;
    const QByteArray entry = EntryName(host, port).toUtf8().toLower();
    QMutexLocker locker(&fileLock());
    for (const QByteArray &line : readLines(file)) {
        // The whole line is the entry, compared without regard to case. readLines has mended it
        // already, so an address once written in double brackets is found as well.
        if (line.toLower() == entry)
            return true;
    }
    return false;
}

bool RecordTls(const QString &file, const QString &host, int port)
{
    if (file.isEmpty())
        return false;
    const QByteArray entry = EntryName(host, port).toUtf8();
    QMutexLocker locker(&fileLock());
    QList<QByteArray> lines = readLines(file);
    for (const QByteArray &line : lines) {
        // Compared as SawTls does, so an entry that differs in case alone is not added a second
        // time; a new one is stored as EntryName wrote it.
        if (line.toLower() == entry.toLower())
            return true;
    }
    lines << entry;
    return writeLines(file, lines, nullptr);
}

} // namespace KnownHosts
