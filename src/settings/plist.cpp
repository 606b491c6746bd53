#include "settings/plist.h"

#include "settings/readfile.h"
#include "settings/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <plist/plist.h>

#include <algorithm>
#include <vector>

namespace {

std::function<void(const QString &)> &debugReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

QString kTooDeep()
{
    return QStringLiteral("Nested more than %1 levels deep").arg(PlistReader::kMaxDepth);
}

QString nativePath(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

// A binary list's objects, read without recursion, to find how deeply its
// containers nest and how large its text would be before libplist converts
// it: libplist's conversions recurse once per level, so that a file nested
// some ten thousand levels deep would overflow the stack, and they write a
// shared object again at every reference to it, indented by its level, so
// that a small file of objects that each name the next twice would take for
// ever. Shared objects are measured once here (the text's size is bounded
// from above: every value counted at the deepest indentation); an object
// that contains itself is refused like one nested too deeply.
class BinaryNesting {
public:
    explicit BinaryNesting(const QByteArray &bytes) : m_data(bytes) {}

    enum class Result { Within, TooDeep, TooLarge, Malformed };

    Result check(int maxDepth, quint64 maxTextBytes)
    {
        // The trailer: sizes, the object count, the top object and where the
        // offset table starts, in its last 32 bytes.
        const qsizetype n = m_data.size();
        if (n < 8 + 32)
            return Result::Malformed;
        const qsizetype trailer = n - 32;
        m_offsetSize = int(byteAt(trailer + 6));
        m_refSize = int(byteAt(trailer + 7));
        quint64 objects = 0, top = 0, table = 0;
        if (!number(trailer + 8, 8, &objects) || !number(trailer + 16, 8, &top)
            || !number(trailer + 24, 8, &table))
            return Result::Malformed;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8
            || objects == 0 || top >= objects || table < 8 || table >= quint64(trailer)
            || objects > (quint64(trailer) - table) / quint64(m_offsetSize))
            return Result::Malformed;
        m_objects = objects;
        m_table = qsizetype(table);

        // Per object: 0 not seen, kOpen while its children are walked, else
        // 1 + the levels of containers it holds (a leaf: 1); and the text it
        // becomes, itself and everything below it counted at every
        // reference.
        constexpr quint16 kOpen = 0xFFFF;
        std::vector<quint16> levels(size_t(objects), 0);
        std::vector<quint64> texts(size_t(objects), 0);
        m_lineBytes = quint64(maxDepth) + 32;  // a line at the deepest indentation, tags included
        struct Frame {
            Container container;
            quint64 next = 0;
            int deepest = 0;    // levels of the deepest child so far
            quint64 text = 0;   // its own lines and its children's text so far
            quint64 object = 0;
        };
        std::vector<Frame> stack;
        Container root;
        if (!containerAt(top, &root))
            return Result::Malformed;
        if (!root.isContainer)
            return Result::Within;
        levels[size_t(top)] = kOpen;
        stack.push_back({root, 0, 0, root.text, top});
        // What a finished child adds to the frame that holds it.
        auto add = [&](Frame &frame, int height, quint64 text) {
            frame.deepest = std::max(frame.deepest, height);
            frame.text = std::min(frame.text + text, maxTextBytes + 1);
            return frame.text <= maxTextBytes;
        };
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next == frame.container.refs) {
                const int height = frame.deepest + 1;
                const quint64 text = frame.text;
                levels[size_t(frame.object)] = quint16(height);
                texts[size_t(frame.object)] = text;
                stack.pop_back();
                if (!stack.empty() && !add(stack.back(), height, text))
                    return Result::TooLarge;
                continue;
            }
            quint64 child = 0;
            if (!number(frame.container.firstRef + qsizetype(frame.next) * m_refSize, m_refSize, &child)
                || child >= m_objects)
                return Result::Malformed;
            ++frame.next;
            const quint16 seen = levels[size_t(child)];
            if (seen == kOpen)
                return Result::TooDeep;  // it holds itself: no depth is enough
            if (seen != 0) {
                if (qsizetype(stack.size()) + seen > maxDepth)
                    return Result::TooDeep;
                if (!add(frame, seen, texts[size_t(child)]))
                    return Result::TooLarge;
                continue;
            }
            Container inner;
            if (!containerAt(child, &inner))
                return Result::Malformed;
            if (!inner.isContainer) {
                levels[size_t(child)] = 1;
                texts[size_t(child)] = inner.text;
                if (!add(frame, 1, inner.text))
                    return Result::TooLarge;
                continue;
            }
            if (qsizetype(stack.size()) + 1 > maxDepth)
                return Result::TooDeep;
            levels[size_t(child)] = kOpen;
            stack.push_back({inner, 0, 0, inner.text, child});
        }
        return Result::Within;
    }

private:
    struct Container {
        bool isContainer = false;
        qsizetype firstRef = 0;
        quint64 refs = 0;
        quint64 text = 0;  // the most text the object itself becomes
    };

    uchar byteAt(qsizetype at) const { return uchar(m_data.at(at)); }

    // A big-endian number of size bytes at at; false when it leaves the data.
    bool number(qsizetype at, int size, quint64 *value) const
    {
        if (at < 0 || size < 1 || size > 8 || at > m_data.size() - size)
            return false;
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | byteAt(at + i);
        *value = v;
        return true;
    }

    // Reads the object's marker; for an array, set or dict its references.
    bool containerAt(quint64 object, Container *out) const
    {
        quint64 offset = 0;
        if (!number(m_table + qsizetype(object) * m_offsetSize, m_offsetSize, &offset)
            || offset < 8 || offset >= quint64(m_table))
            return false;
        qsizetype at = qsizetype(offset);
        const uchar marker = byteAt(at++);
        const uchar kind = marker >> 4;
        const bool isContainer = kind == 0xA || kind == 0xC || kind == 0xD;
        const bool hasLength = kind >= 0x4 && kind <= 0x7;  // data and strings
        if (!isContainer && !hasLength) {
            *out = {false, 0, 0, m_lineBytes + 64};
            return true;
        }
        quint64 count = marker & 0x0F;
        if (count == 0x0F) {
            // The count follows as an integer object.
            if (at >= m_table)
                return false;
            const uchar intMarker = byteAt(at++);
            const int size = 1 << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || size > 8 || !number(at, size, &count))
                return false;
            at += size;
        }
        if (hasLength) {
            // Base64 for data; a character escaped, at worst, for a string.
            const quint64 perUnit = kind == 0x4 ? 2 : kind == 0x6 ? 10 : 5;
            const quint64 bytes = count > (quint64(1) << 40) ? (quint64(1) << 44) : count * perUnit;
            *out = {false, 0, 0, m_lineBytes + bytes};
            return true;
        }
        const quint64 refs = kind == 0xD ? count * 2 : count;
        if ((kind == 0xD && count > (quint64(1) << 62)) || refs > quint64(m_table - at) / quint64(m_refSize))
            return false;
        *out = {true, at, refs, 2 * m_lineBytes};
        return true;
    }

    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objects = 0;
    qsizetype m_table = 0;
    quint64 m_lineBytes = 0;
};

// libplist conversions; an empty result means the input did not convert.
// The input is read by read, and where it reads as wanted (accepts) written
// by write into a buffer of libplist's, which release frees.
template <typename Read, typename Accepts, typename Write, typename Release>
QByteArray convert(const QByteArray &bytes, Read read, Accepts accepts, Write write, Release release)
{
    if (bytes.size() > qsizetype(UINT32_MAX))
        return QByteArray();
    plist_t node = nullptr;
    read(bytes.constData(), uint32_t(bytes.size()), &node);
    if (!node)
        return QByteArray();
    if (!accepts(node)) {
        plist_free(node);
        return QByteArray();
    }
    char *written = nullptr;
    uint32_t length = 0;
    write(node, &written, &length);
    plist_free(node);
    QByteArray result = written ? QByteArray(written, qsizetype(length)) : QByteArray();
    if (written)
        release(written);
    return result;
}

QByteArray binaryToXml(const QByteArray &bytes)
{
    return convert(bytes, plist_from_bin, [](plist_t) { return true; }, plist_to_xml, plist_to_xml_free);
}

QByteArray xmlToBinary(const QByteArray &xml)
{
    // libplist keeps keys and strings as C strings: one holding a NUL
    // character would be cut short, so such a document does not convert.
    if (xml.contains('\0'))
        return QByteArray();
    return convert(
        xml, plist_from_xml, [](plist_t node) { return plist_get_node_type(node) == PLIST_DICT; }, plist_to_bin,
        plist_to_bin_free);
}

} // namespace

plist::plist() : m_root(std::make_unique<plistDict>())
{
    m_root->m_document = this;
    NewDocument();
}

plist::plist(const QString &file) : plist(file, QString()) {}

plist::plist(const QString &file, const QString &defaultFile)
    : m_root(std::make_unique<plistDict>())
{
    m_root->m_document = this;
    Load(file, defaultFile);
}

plist::plist(const plist &other) : m_root(other.m_root->clone())
{
    m_root->m_document = this;
    takeStateOf(other);
}

plist &plist::operator=(const plist &other)
{
    if (this == &other)
        return *this;
    plist copy(other);
    // Keep our own root object, so pointers to it stay valid; take over the
    // copy's entries.
    m_root->clear();
    m_root->m_entries = std::move(copy.m_root->m_entries);
    for (auto &e : m_root->m_entries) {
        if (e.child)
            e.child->m_parent = m_root.get();
    }
    m_root->m_name = copy.m_root->m_name;
    m_root->reindex();
    takeStateOf(copy);
    forgetFound();
    return *this;
}

plist::~plist() = default;

void plist::takeStateOf(const plist &other)
{
    m_error = other.m_error;
    m_errorMessage = other.m_errorMessage;
    m_savePath = other.m_savePath;
    m_headers = other.m_headers;
    m_isBinary = other.m_isBinary;
    m_org = other.m_org;
    m_debug = other.m_debug;
    m_loadFailed = other.m_loadFailed;
    m_lastSearch = other.m_lastSearch;
}

void plist::forgetFound()
{
    m_foundDict = nullptr;
    m_foundKey.clear();
    m_foundValue.clear();
    m_foundType.clear();
}

QStringList plist::defaultHeaders()
{
    return {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
            QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
            QStringLiteral("<plist version=\"1.0\">"), QStringLiteral("<dict>")};
}

void plist::SetError(bool flag, const QString &message)
{
    m_error = flag;
    m_errorMessage = message;
    if (flag && m_debug)
        reportDebug(message);
}

void plist::reportDebug(const QString &message) const
{
    if (debugReporter())
        debugReporter()(message);
    else
        qWarning().noquote() << "plist:" << message;
}

void plist::setDebugReporter(std::function<void(const QString &)> reporter)
{
    debugReporter() = std::move(reporter);
}

void plist::reset()
{
    m_root->clear();
    m_root->m_name = QStringLiteral("root");
    m_root->m_isArray = false;
    m_headers.clear();
    m_isBinary = false;
    m_org.clear();
    m_loadFailed = false;
    forgetFound();
    m_lastSearch.clear();
}

void plist::fail(const QString &message)
{
    m_loadFailed = true;
    SetError(true, message);
}

void plist::NewDocument(const QString &file)
{
    reset();
    m_savePath = file;
    m_headers = defaultHeaders();
    SetError(false, QString());
}

void plist::Load(const QString &file, const QString &defaultFile)
{
    reset();
    m_savePath = file;
    QString source = file;
    if (!QFileInfo::exists(file) && !defaultFile.isEmpty())
        source = defaultFile;
    if (!QFileInfo::exists(source)) {
        SetError(true, nativePath(source) + QStringLiteral(" does not exist"));
        m_headers = defaultHeaders();
        return;
    }
    const std::optional<QByteArray> bytes = ReadFile::ReadWhole(source);
    if (!bytes) {
        m_headers = defaultHeaders();
        fail(QStringLiteral("Could not read ") + nativePath(source));
        return;
    }
    parseBytes(*bytes);
}

void plist::LoadData(const QByteArray &bytes)
{
    reset();
    m_savePath.clear();
    parseBytes(bytes);
}

void plist::LoadText(const QString &text)
{
    reset();
    m_savePath.clear();
    parseText(text);
}

void plist::parseBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("bplist")) {
        m_isBinary = true;
        // Saving writes the binary form back to the file asked for (never to
        // a default file that was read in its place).
        m_org = m_savePath;
        switch (BinaryNesting(bytes).check(PlistReader::kMaxDepth, kMaxBinaryTextBytes)) {
        case BinaryNesting::Result::TooDeep:
            fail(kTooDeep());
            return;
        case BinaryNesting::Result::TooLarge:
            fail(QStringLiteral("Too large: more than %1 MB as text").arg(kMaxBinaryTextBytes >> 20));
            return;
        case BinaryNesting::Result::Malformed:
            fail(QStringLiteral("Not a plist file"));
            return;
        case BinaryNesting::Result::Within:
            break;
        }
        const QByteArray xml = binaryToXml(bytes);
        if (xml.isEmpty()) {
            fail(QStringLiteral("Not a plist file"));
            return;
        }
        // libplist's text holds every value exactly between its tags.
        parseText(QString::fromUtf8(xml), PlistReader::Text::Exact);
        return;
    }
    parseText(QString::fromUtf8(bytes));
}

void plist::parseText(const QString &text, PlistReader::Text form)
{
    PlistReader reader(text, form);
    if (!reader.scanHeader(m_headers)) {
        fail(QStringLiteral("Not a plist file"));
        return;
    }
    if (!reader.readBody(m_root.get()))
        fail(reader.tooDeep() ? kTooDeep() : QStringLiteral("Incomplete plist file"));
}

void plist::serialize(QString &out) const
{
    for (const QString &line : m_headers) {
        out += line;
        out += u'\n';
    }
    m_root->Write(out, 1);
    out += u"</dict>\n</plist>\n";
}

QByteArray plist::toData() const
{
    QString out;
    serialize(out);
    return out.toUtf8();
}

QByteArray plist::toBinaryData() const { return xmlToBinary(toData()); }

bool plist::Save(bool cleanup)
{
    const QString path = m_savePath;
    if (m_loadFailed) {
        SetError(true, QStringLiteral("Not saved: %1 did not load").arg(nativePath(path)));
        return false;
    }
    if (path.isEmpty()) {
        SetError(true, QStringLiteral("Could not open file for saving"));
        return false;
    }
    QByteArray bytes = m_isBinary ? toBinaryData() : toData();
    if (m_isBinary) {
        if (bytes.isEmpty()) {
            SetError(true, QStringLiteral("Could not convert %1 to a binary property list")
                               .arg(nativePath(path)));
            return false;
        }
    }
    // What is written must load again: a save whose bytes the next load
    // would refuse would lose the whole file at the next start, so the file
    // stays as it was. The text the writer makes loads unless it nests
    // deeper than the reader goes, which a walk of the tree tells; a binary
    // list (libplist's conversion, the limit on its size as text) is read
    // back whole.
    QString refused;
    if (m_isBinary) {
        plist check;
        check.parseBytes(bytes);
        if (check.m_loadFailed)
            refused = check.m_errorMessage;
    } else if (nestsTooDeep(m_root.get(), 1)) {
        refused = kTooDeep();
    }
    if (!refused.isEmpty()) {
        SetError(true, QStringLiteral("Not saved: %1 would not load again (%2)").arg(nativePath(path), refused));
        return false;
    }
    // A new document may hold logins: readable by its owner only from the
    // start. An existing file keeps its permissions.
    const SaveFile::Outcome saved = SaveFile::WriteWhole(path, bytes);
    if (!saved.opened) {
        SetError(true, QStringLiteral("Could not open file for saving"));
        return false;
    }
    if (!saved.ok) {
        SetError(true, QStringLiteral("Could not save ") + nativePath(path));
        return false;
    }
    if (cleanup)
        Cleanup();
    return true;
}

bool plist::nestsTooDeep(const plistDict *node, int level)
{
    // An empty container is written as "<dict/>" or "<array/>" and read
    // without a level of its own.
    for (const plistDict::Entry &e : node->m_entries) {
        if (!e.child || e.child->count() < 1)
            continue;
        if (level >= PlistReader::kMaxDepth || nestsTooDeep(e.child.get(), level + 1))
            return true;
    }
    return false;
}

void plist::Cleanup() {}

QString plist::DumpText() const
{
    QString out;
    for (const QString &line : m_headers) {
        out += line;
        out += u'\r';
    }
    out += m_root->Dump(1);
    out += u"</dict>\r</plist>\r";
    return out;
}

QString plist::SetAside(const QString &file)
{
    if (!QFileInfo::exists(file))
        return QString();
    const QString base =
        file + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return QFile::rename(file, target) ? target : QString();
}

// ---- search -------------------------------------------------------------------

bool plist::Find(const QString &text)
{
    forgetFound();
    ClearSearch(m_root.get());
    m_lastSearch = text;
    return ReadStructure(m_root.get(), text);
}

bool plist::FindNext(const QString &text)
{
    // Values match without regard to case, so a text that differs only in
    // case goes on with the same search.
    if (text.compare(m_lastSearch, Qt::CaseInsensitive) != 0) {
        ClearSearch(m_root.get());
        m_lastSearch = text;
    }
    return ReadStructure(m_root.get(), text);
}

bool plist::ReadStructure(plistDict *node, const QString &text)
{
    if (node->count() == 0)
        return false;
    node->MoveFirst();
    while (!node->eof()) {
        node->CurrentKey();
        if (node->eof())
            break;
        plistDict::Entry &e = node->m_entries[size_t(node->m_currentIndex)];
        if (e.child) {
            if (ReadStructure(e.child.get(), text))
                return true;
        } else if (e.searched != 1 && e.value.contains(text, Qt::CaseInsensitive)) {
            e.searched = 1;
            m_foundDict = node;
            m_foundKey = e.key;
            m_foundType = e.type;
            m_foundValue = e.value;
            return true;
        }
        node->MoveNext();
    }
    return false;
}

void plist::ClearSearch(plistDict *node)
{
    if (!node || node->count() == 0)
        return;
    node->MoveFirst();
    while (!node->eof()) {
        node->CurrentKey();
        if (node->eof())
            break;
        plistDict::Entry &e = node->m_entries[size_t(node->m_currentIndex)];
        if (e.child)
            ClearSearch(e.child.get());
        else
            e.searched = 0;
        node->MoveNext();
    }
}
