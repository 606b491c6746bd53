/*
 * Gives tests a private data folder, a tmpfs of a chosen size whose failures they can bring about,
 * hand-built binary property lists, and small file and text helpers. The disk's calls build on its
 * mount: once that has succeeded, a test can fill the disk, empty it, enlarge it or cover it with
 * a read-only view, and the destructor takes the layers off again. The property list helpers work
 * in two steps, with containers encoded as single objects first and then joined with an offset
 * table and trailer.
 */
#include "testsupport.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

TempAppData::TempAppData()
{
    m_hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // Kept apart from the flag, since qgetenv gives an empty array both for an unset variable and
    // for an empty one.
    m_previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
}

TempAppData::~TempAppData()
{
    if (m_hadPrevious)
        qputenv("XDG_DATA_HOME", m_previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString runToken()
{
    // Made once per process, so repeated calls agree. The mask keeps 48 bits, which is 12 hex
    // digits; the padding restores leading zeros, so the length is constant.
    static const QString token =
        QString::number(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFull, 16).rightJustified(12, u'0');
    return token;
}

QString TempAppData::programFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Tessary Lumbrel Client"));
}

SmallDisk::SmallDisk(const QString &folder, qint64 bytes, const std::optional<Owner> &owner)
    : m_folder(QDir(folder).absolutePath())
{
    if (!QDir().mkpath(m_folder)) {
        m_why = QStringLiteral("the folder %1 could not be made").arg(m_folder);
        return;
    }
    // With an owner 1000:1000 and 65536 bytes this reads "size=65536,mode=0755,uid=1000,gid=1000".
    const QByteArray options = "size=" + QByteArray::number(bytes)
                               + (owner ? ",mode=0755,uid=" + QByteArray::number(owner->uid) + ",gid="
                                              + QByteArray::number(owner->gid)
                                        : QByteArray(",mode=0700"));
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_why = QStringLiteral("mounting a file system of %1 bytes on %2 is not allowed here (%3)")
                    .arg(bytes)
                    .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // Detached at once, whatever still holds a file open in it.
    if (m_readOnlyView)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill(qint64 leaving)
{
    if (!m_mounted)
        return false;
    const int fd = ::open(QFile::encodeName(QDir(m_folder).filePath(".filler")).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Big pieces first, then single bytes into the last block.
    const QByteArray piece(64 * 1024, 'x');
    // A size is repeated until a write comes back short or fails, then the next smaller one uses
    // up what is left. A single byte cannot be written in part, so the loop ends on a write that
    // failed, and errno tells why.
    for (const qsizetype size : {piece.size(), qsizetype(4096), qsizetype(1)}) {
        while (::write(fd, piece.constData(), size_t(size)) == size) {
        }
    }
    const bool full = errno == ENOSPC;
    if (full && leaving > 0) {
        struct stat st {};
        const qint64 page = 4096;
        // Rounded up to whole pages, the unit in which tmpfs hands out space: leaving 5000 gives
        // back 8192.
        const qint64 back = (leaving + page - 1) / page * page;
        if (::fstat(fd, &st) != 0 || st.st_size < back || ::ftruncate(fd, st.st_size - back) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return full;
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    if (!m_mounted)
        return false;
    // A second view must not be stacked on the first, as removal takes off just one.
    if (readOnly == m_readOnlyView)
        return true;
    // A read-only view of the disk mounted over it, not a remount of the
    // disk itself: that is refused while a file on it is open for writing
    // (a lock file the program holds).
    const QByteArray path = QFile::encodeName(m_folder);
    // Reads errno, so it has to run straight after the call that failed.
    const auto failed = [this](const char *what) {
        m_why = QStringLiteral("the read-only view of %1 could not be %2 (%3)")
                    .arg(m_folder, QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (!readOnly) {
        if (::umount2(path.constData(), MNT_DETACH) != 0)
            return failed("removed");
        m_readOnlyView = false;
        return true;
    }
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return failed("mounted");
    // A bind mount takes on read-only only in a second step, a remount of the bind itself; the
    // disk beneath stays writable, and open files with it.
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
        != 0) {
        // The message is made before the unmount, which could overwrite errno.
        const bool made = failed("made read-only");
        ::umount2(path.constData(), MNT_DETACH);
        return made;
    }
    m_readOnlyView = true;
    return true;
}

void SmallDisk::makeRoom() { QFile::remove(QDir(m_folder).filePath(".filler")); }

bool SmallDisk::grow(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (!m_mounted)
        return false;
    // A remount changes the limit in place and keeps the files.
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_why = QStringLiteral("the file system on %1 could not be made %2 bytes large (%3)")
                    .arg(m_folder)
                    .arg(bytes)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Object 0 is the root, and references are indexes into the given order. A single one-byte object
// lies at offset 8, behind the header, and the offset table then starts at 9.
QByteArray binaryList(const std::vector<QByteArray> &objects)
{
    auto bigEndian = [](QByteArray &out, quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.push_back(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    for (const quint64 offset : offsets)
        bigEndian(out, offset, 4);
    // The trailer is 32 bytes: six of padding, the two sizes, then object count, root index and
    // table position.
    out += QByteArray(6, '\0');
    out += char(4);  // offset size
    out += char(2);  // reference size
    bigEndian(out, objects.size(), 8);
    bigEndian(out, 0, 8);
    bigEndian(out, table, 8);
    return out;
}

QByteArray binaryContainer(char kind, const std::vector<int> &references)
{
    QByteArray out;
    // The count must stay below 15, which in the low four bits announces a separate length. A
    // dictionary lists its keys, then its values, so {1, 2} is one pair: D1 00 01 00 02.
    out += char((kind << 4) | int(kind == 0xD ? references.size() / 2 : references.size()));
    for (const int r : references) {
        out += char(r >> 8);
        out += char(r & 0xFF);
    }
    return out;
}

QByteArray nestedBinaryArrays(int levels)
{
    std::vector<QByteArray> objects{binaryContainer(0xD, {1, 2}), QByteArray("\x51k", 2)};
    // Array i is object i + 2 and holds the next one, i + 3; the innermost is empty. With two
    // levels, object 2 holds object 3. At least one level is needed, as the dictionary's value is
    // object 2.
    for (int i = 0; i < levels; ++i)
        objects.push_back(binaryContainer(0xA, i + 1 < levels ? std::vector<int>{i + 3} : std::vector<int>{}));
    return binaryList(objects);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one look the same to the caller.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray decodeQuotedPrintable(const QByteArray &encoded)
{
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=') {
            // "=C3" becomes the byte 0xC3, while "=" before CRLF is a soft line break and adds
            // nothing.
            out += encoded[i];
        } else if (encoded.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

} // namespace testsupport
