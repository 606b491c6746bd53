#include "settings/plist.h"

#include "settings/plistreader.h"
#include "settings/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <plist/plist.h>

namespace {

std::function<void(const QString &)> &debugReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}

QString nativePath(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

// libplist conversions; an empty result means the input did not convert.
QByteArray binaryToXml(const QByteArray &bytes)
{
    if (bytes.size() > qsizetype(UINT32_MAX))
        return QByteArray();
    plist_t node = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    if (!node)
        return QByteArray();
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    plist_free(node);
    QByteArray result = xml ? QByteArray(xml, qsizetype(length)) : QByteArray();
    if (xml)
        plist_to_xml_free(xml);
    return result;
}

QByteArray xmlToBinary(const QByteArray &xml)
{
    if (xml.size() > qsizetype(UINT32_MAX))
        return QByteArray();
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    if (!node)
        return QByteArray();
    if (plist_get_node_type(node) != PLIST_DICT) {
        plist_free(node);
        return QByteArray();
    }
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    plist_free(node);
    QByteArray result = bin ? QByteArray(bin, qsizetype(length)) : QByteArray();
    if (bin)
        plist_to_bin_free(bin);
    return result;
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
    m_error = copy.m_error;
    m_errorMessage = copy.m_errorMessage;
    m_savePath = copy.m_savePath;
    m_headers = copy.m_headers;
    m_isBinary = copy.m_isBinary;
    m_org = copy.m_org;
    m_debug = copy.m_debug;
    m_loadFailed = copy.m_loadFailed;
    m_foundDict = nullptr;
    m_foundKey.clear();
    m_foundValue.clear();
    m_foundType.clear();
    m_lastSearch = copy.m_lastSearch;
    return *this;
}

plist::~plist() = default;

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
    m_foundDict = nullptr;
    m_foundKey.clear();
    m_foundValue.clear();
    m_foundType.clear();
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
    QFile f(source);
    QByteArray bytes;
    bool readable = QFileInfo(source).isFile() && f.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = f.readAll();
        readable = f.error() == QFileDevice::NoError;
    }
    if (!readable) {
        m_headers = defaultHeaders();
        fail(QStringLiteral("Could not read ") + nativePath(source));
        return;
    }
    parseBytes(bytes);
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
        const QByteArray xml = binaryToXml(bytes);
        if (xml.isEmpty()) {
            fail(QStringLiteral("Not a plist file"));
            return;
        }
        parseText(QString::fromUtf8(xml));
        return;
    }
    parseText(QString::fromUtf8(bytes));
}

void plist::parseText(const QString &text)
{
    PlistReader reader(text);
    if (!reader.scanHeader(m_headers)) {
        fail(QStringLiteral("Not a plist file"));
        return;
    }
    if (!reader.readBody(m_root.get()))
        fail(QStringLiteral("Incomplete plist file"));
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
    QByteArray bytes = toData();
    if (m_isBinary) {
        bytes = xmlToBinary(bytes);
        if (bytes.isEmpty()) {
            SetError(true, QStringLiteral("Could not convert %1 to a binary property list")
                               .arg(nativePath(path)));
            return false;
        }
    }
    // A new document may hold logins: readable by its owner only from the
    // start. An existing file keeps its permissions.
    const SaveFile::Outcome saved =
        SaveFile::WriteWhole(path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
    m_foundDict = nullptr;
    m_foundKey.clear();
    m_foundValue.clear();
    m_foundType.clear();
    ClearSearch(m_root.get());
    m_lastSearch = text;
    return ReadStructure(m_root.get(), text);
}

bool plist::FindNext(const QString &text)
{
    if (text != m_lastSearch) {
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
