#include "order/picturefile.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace PictureFile {

namespace {

// Reads pieces of the file through a window, so that the many small reads
// of a structure walk cost one read each few kilobytes.
class Reader {
public:
    Reader(QFile &file, qint64 size) : m_file(file), m_size(size) {}

    qint64 size() const { return m_size; }

    // n bytes at offset, fewer where the file ends; empty where it cannot
    // be read.
    QByteArray at(qint64 offset, qint64 n)
    {
        if (offset < 0 || n <= 0 || offset >= m_size)
            return {};
        n = std::min(n, m_size - offset);
        if (m_windowAt >= 0 && offset >= m_windowAt && offset + n <= m_windowAt + m_window.size())
            return m_window.mid(offset - m_windowAt, n);
        m_windowAt = -1;
        if (!m_file.seek(offset))
            return {};
        m_window = m_file.read(std::min(std::max(n, kWindow), m_size - offset));
        m_windowAt = offset;
        return m_window.left(n);
    }
    // The byte at offset, or -1.
    int byteAt(qint64 offset)
    {
        const QByteArray b = at(offset, 1);
        return b.isEmpty() ? -1 : uchar(b[0]);
    }

private:
    static constexpr qint64 kWindow = 4096;
    QFile &m_file;
    const qint64 m_size;
    QByteArray m_window;
    qint64 m_windowAt = -1;
};

quint32 bigEndian16(const QByteArray &b, qsizetype at) { return (quint32(uchar(b[at])) << 8) | uchar(b[at + 1]); }
quint32 bigEndian32(const QByteArray &b, qsizetype at)
{
    return (bigEndian16(b, at) << 16) | bigEndian16(b, at + 2);
}

// ---- JPEG --------------------------------------------------------------------------

// Where the next marker stands from pos on (its 0xFF), passing over the
// coded data of a scan (0xFF 0x00 stuffing, restart markers, fill bytes);
// -1 where the file ends first.
qint64 nextJpegMarker(Reader &r, qint64 pos)
{
    constexpr qint64 kChunk = 64 * 1024;
    // Between segments the next marker stands right there.
    if (const QByteArray here = r.at(pos, 2); here.size() == 2 && uchar(here[0]) == 0xFF) {
        const int code = uchar(here[1]);
        if (code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7))
            return pos;
    }
    while (pos < r.size()) {
        const QByteArray chunk = r.at(pos, kChunk);
        if (chunk.isEmpty())
            return -1;
        const char *data = chunk.constData();
        qsizetype i = 0;
        while (i < chunk.size()) {
            const void *found = std::memchr(data + i, 0xFF, size_t(chunk.size() - i));
            if (!found)
                break;
            i = static_cast<const char *>(found) - data;
            const int code = i + 1 < chunk.size() ? uchar(data[i + 1]) : r.byteAt(pos + i + 1);
            if (code < 0)
                return -1;
            if (code != 0x00 && code != 0xFF && !(code >= 0xD0 && code <= 0xD7))
                return pos + i;
            ++i;
        }
        pos += chunk.size();
    }
    return -1;
}

// An end marker in the last few kilobytes after the first scan began: it
// cannot stand inside coded data, so it ends the picture (or a picture that
// data of another kind follows).
bool jpegEndInTail(Reader &r, qint64 scanStart)
{
    constexpr qint64 kTail = 8192;
    const qint64 from = std::max(scanStart, r.size() - kTail);
    const QByteArray tail = r.at(from, r.size() - from);
    return tail.lastIndexOf("\xFF\xD9") >= 0;
}

// The segments are passed over by their lengths, the scans read through to
// the next marker, until the end marker.
bool jpegWhole(Reader &r)
{
    qint64 pos = 2; // after the start marker
    bool tailTried = false;
    for (;;) {
        const qint64 marker = nextJpegMarker(r, pos);
        if (marker < 0)
            return false;
        const int code = r.byteAt(marker + 1);
        pos = marker + 2;
        if (code == 0xD9) // end of image
            return true;
        if (code == 0xD8 || code == 0x01) // start of image, TEM: no length
            continue;
        const QByteArray length = r.at(pos, 2);
        if (length.size() < 2)
            return false;
        const qint64 segment = bigEndian16(length, 0);
        if (segment < 2 || pos + segment > r.size())
            return false;
        pos += segment;
        if (code == 0xDA && !tailTried) { // the first scan: its end is usually the file's
            tailTried = true;
            if (jpegEndInTail(r, pos))
                return true;
        }
    }
}

// ---- PNG ---------------------------------------------------------------------------

bool pngWhole(Reader &r)
{
    static const QByteArray iend("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    if (r.size() >= 8 + 12 && r.at(r.size() - 12, 12) == iend)
        return true;
    // Something follows the picture, or it ends early: its chunks tell.
    for (qint64 pos = 8;;) {
        const QByteArray chunk = r.at(pos, 8);
        if (chunk.size() < 8)
            return false;
        const qint64 length = bigEndian32(chunk, 0);
        if (pos + 12 + length > r.size())
            return false;
        if (chunk.mid(4, 4) == "IEND")
            return true;
        pos += 12 + length;
    }
}

// ---- TIFF --------------------------------------------------------------------------

class TiffWalk {
public:
    explicit TiffWalk(Reader &r) : m_r(r) { m_little = r.at(0, 1) == "I"; }

    bool whole()
    {
        const QByteArray header = m_r.at(0, 8);
        if (header.size() < 8)
            return false;
        QSet<qint64> seen;
        for (qint64 ifd = u32(header, 4); ifd != 0;) {
            // A directory met again (a loop) ends the walk: all before it was there.
            if (seen.contains(ifd) || seen.size() >= kMaxDirectories)
                return true;
            seen.insert(ifd);
            if (!directoryWhole(ifd, &ifd))
                return false;
        }
        return true;
    }

private:
    static constexpr qsizetype kMaxDirectories = 1000;

    quint32 u16(const QByteArray &b, qsizetype at) const
    {
        return m_little ? (quint32(uchar(b[at + 1])) << 8) | uchar(b[at]) : bigEndian16(b, at);
    }
    quint32 u32(const QByteArray &b, qsizetype at) const
    {
        return m_little ? (u16(b, at + 2) << 16) | u16(b, at) : bigEndian32(b, at);
    }
    static qint64 typeSize(quint32 type)
    {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1; // BYTE, ASCII, SBYTE, UNDEFINED
        case 3: case 8: return 2;                 // SHORT, SSHORT
        case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
        case 5: case 10: case 12: return 8;       // RATIONAL, SRATIONAL, DOUBLE
        default: return 0;                        // unknown: not checked
        }
    }

    // The values of a SHORT or LONG entry; false where they lie past the end.
    bool values(const QByteArray &entry, QList<qint64> *out)
    {
        const quint32 type = u16(entry, 2);
        const qint64 count = u32(entry, 4);
        const qint64 size = typeSize(type);
        if ((type != 3 && type != 4) || count <= 0)
            return true;
        QByteArray data;
        if (count * size <= 4) {
            data = entry.mid(8, 4);
        } else {
            data = m_r.at(u32(entry, 8), count * size);
            if (data.size() < count * size)
                return false;
        }
        for (qint64 i = 0; i < count; ++i)
            out->append(type == 3 ? u16(data, i * 2) : u32(data, i * 4));
        return true;
    }

    bool directoryWhole(qint64 at, qint64 *next)
    {
        const QByteArray countBytes = m_r.at(at, 2);
        if (countBytes.size() < 2)
            return false;
        const qint64 entries = u16(countBytes, 0);
        const QByteArray directory = m_r.at(at + 2, entries * 12 + 4);
        if (directory.size() < entries * 12 + 4)
            return false;
        QList<qint64> offsets, counts;
        for (qint64 e = 0; e < entries; ++e) {
            const QByteArray entry = directory.mid(e * 12, 12);
            const quint32 tag = u16(entry, 0);
            const qint64 bytes = typeSize(u16(entry, 2)) * qint64(u32(entry, 4));
            if (bytes > 4 && qint64(u32(entry, 8)) + bytes > m_r.size())
                return false;
            bool read = true;
            if (tag == 273 || tag == 324) // StripOffsets, TileOffsets
                read = values(entry, &offsets);
            else if (tag == 279 || tag == 325) // StripByteCounts, TileByteCounts
                read = values(entry, &counts);
            if (!read)
                return false;
        }
        for (qsizetype i = 0; i < std::min(offsets.size(), counts.size()); ++i) {
            if (offsets[i] + counts[i] > m_r.size())
                return false;
        }
        *next = u32(directory, entries * 12);
        return true;
    }

    Reader &m_r;
    bool m_little = true;
};

// ---- GIF ---------------------------------------------------------------------------

// Passes over a run of sub-blocks (each a length byte and its bytes, ended
// by a zero length); false where the file ends first.
bool skipSubBlocks(Reader &r, qint64 *pos)
{
    for (;;) {
        const int length = r.byteAt(*pos);
        if (length < 0)
            return false;
        *pos += 1 + length;
        if (length == 0)
            return true;
        if (*pos > r.size())
            return false;
    }
}

bool gifWhole(Reader &r)
{
    // The last block's terminator and the trailer.
    if (r.at(r.size() - 2, 2) == QByteArray("\x00\x3B", 2))
        return true;
    const QByteArray screen = r.at(6, 7);
    if (screen.size() < 7)
        return false;
    const int flags = uchar(screen[4]);
    qint64 pos = 13 + ((flags & 0x80) ? 3 * (qint64(1) << ((flags & 7) + 1)) : 0);
    for (;;) {
        switch (r.byteAt(pos)) {
        case 0x3B: // trailer
            return true;
        case 0x21: // extension: introducer, label, sub-blocks
            pos += 2;
            if (!skipSubBlocks(r, &pos))
                return false;
            break;
        case 0x2C: { // image: descriptor, local colours, code size, sub-blocks
            const QByteArray descriptor = r.at(pos, 10);
            if (descriptor.size() < 10)
                return false;
            const int local = uchar(descriptor[9]);
            pos += 10 + ((local & 0x80) ? 3 * (qint64(1) << ((local & 7) + 1)) : 0) + 1;
            if (!skipSubBlocks(r, &pos))
                return false;
            break;
        }
        case -1: // the file ends before its trailer
            return false;
        default: // data of another kind, where decoders stop: the frames before it are whole
            return true;
        }
    }
}

} // namespace

Kind KindOfHead(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return Kind::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Kind::Png;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return Kind::Tiff;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Kind::Gif;
    return Kind::None;
}

Kind KindOfName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"jpe" || suffix == u"jfif")
        return Kind::Jpeg;
    if (suffix == u"png")
        return Kind::Png;
    if (suffix == u"tif" || suffix == u"tiff" || suffix == u"jfx")
        return Kind::Tiff;
    if (suffix == u"gif")
        return Kind::Gif;
    return Kind::None;
}

QString KindName(Kind kind)
{
    switch (kind) {
    case Kind::Jpeg: return QStringLiteral("JPEG");
    case Kind::Png: return QStringLiteral("PNG");
    case Kind::Tiff: return QStringLiteral("TIFF");
    case Kind::Gif: return QStringLiteral("GIF");
    case Kind::None: break;
    }
    return {};
}

bool Whole(QFile &file, qint64 size, Kind kind)
{
    Reader r(file, size);
    switch (kind) {
    case Kind::Jpeg: return jpegWhole(r);
    case Kind::Png: return pngWhole(r);
    case Kind::Tiff: return TiffWalk(r).whole();
    case Kind::Gif: return gifWhole(r);
    case Kind::None: break;
    }
    return true;
}

} // namespace PictureFile
