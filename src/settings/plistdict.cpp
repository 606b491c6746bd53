/*
 * Holds one level of the settings tree as an ordered vector of entries, plus a hash table once it
 * grows. Lookups go through find(); setters end in storeLeaf(), usually after a type check, while
 * typed getters first store a missing default and then convert the stored text. Array elements are
 * ordinary entries whose keys are decimal positions, so an append derives its key from count() and
 * a removal renumbers the rest. Errors travel up the parent chain to the document at the root.
 * Code that erases entries or changes keys must finish with reindex(), as the table stores
 * positions.
 */
#include "settings/plistdict.h"

#include "settings/plist.h"
#include "settings/plisttext.h"

#include <QDate>
#include <QTime>


using namespace plisttext;

namespace {

// Levels up to this many entries are searched by a short scan; bigger ones
// get a hash from the case-folded key to the entry's position.
constexpr qsizetype kIndexThreshold = 8;

// Appends, index() and renumbering share this spelling of an element key, so element 7 is looked
// up as "7" and not as "07".
QString decimal(qint64 n) { return QString::number(n); }

} // namespace

// Open addressing over the entries' positions: table values are position + 1,
// 0 marks a free slot. The table is kept at most half full.
struct plistDict::KeyIndex {
    std::vector<qint32> table;
    // Table size minus one. The size is a power of two, so hash & mask picks the first slot: with
    // 32 slots the mask is 31 and hash 70 starts at slot 6.
    size_t mask = 0;
};

plistDict::plistDict() = default;
// Defined here because m_index is a unique_ptr to KeyIndex, which the header only declares;
// destroying it needs the complete type.
plistDict::~plistDict() = default;

// Recurses through the child nodes. The cursor, the cached path and the stray nodes are not
// carried over, and the copy's m_document stays null even when this node is a root.
std::unique_ptr<plistDict> plistDict::clone() const
{
    auto copy = std::make_unique<plistDict>();
    copy->m_name = m_name;
    copy->m_isArray = m_isArray;
    copy->m_indexOf = m_indexOf;
    copy->m_entries.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        // Entry holds a unique_ptr and so cannot be copied; a field added to Entry must also be
        // added here or clones lose it.
        Entry c;
        c.key = e.key;
        c.type = e.type;
        c.value = e.value;
        c.searched = e.searched;
        c.hash = e.hash;
        if (e.child) {
            c.child = e.child->clone();
            // The recursive clone comes back detached, so it has to be hooked to the new parent,
            // not to this node.
            c.child->m_parent = copy.get();
        }
        copy->m_entries.push_back(std::move(c));
    }
    copy->reindex();
    return copy;
}

// Climbs to the top level, since m_document is set there alone. A detached tree yields nullptr.
plist *plistDict::rootClass() const
{
    const plistDict *n = this;
    while (n->m_parent)
        n = n->m_parent;
    return n->m_document;
}

// ---- lookup ---------------------------------------------------------------

qsizetype plistDict::find(const QString &key) const
{
    const size_t h = foldedHash(key);
    if (m_index) {
        // Linear probing with wrap-around. The table always keeps free slots, so the walk ends
        // either at a match or at a 0, and the scan below runs only when there is no table.
        for (size_t i = h & m_index->mask;; i = (i + 1) & m_index->mask) {
            const qint32 slot = m_index->table[i];
            if (slot == 0)
                return -1;
            const Entry &e = m_entries[size_t(slot - 1)];
            // The cheap hash test comes first; sameKey() then settles the case where different
            // keys share a hash.
            if (e.hash == h && sameKey(e.key, key))
                return slot - 1;
        }
    }
    for (qsizetype i = 0, n = qsizetype(m_entries.size()); i < n; ++i) {
        const Entry &e = m_entries[size_t(i)];
        if (e.hash == h && sameKey(e.key, key))
            return i;
    }
    return -1;
}

// Rebuilds the table from scratch, or drops it when the level has shrunk to the threshold. It
// reads the stored hashes, so each entry's hash must already match its key.
void plistDict::reindex()
{
    const size_t n = m_entries.size();
    if (qsizetype(n) <= kIndexThreshold) {
        m_index.reset();
        return;
    }
    if (!m_index)
        m_index = std::make_unique<KeyIndex>();
    size_t size = 32;
    // Doubles until at most half the slots are used: 9 entries need 18 and get 32 slots, 17
    // entries need 34 and get 64.
    while (size < n * 2)
        size *= 2;
    m_index->table.assign(size, 0);
    m_index->mask = size - 1;
    for (size_t pos = 0; pos < n; ++pos) {
        size_t i = m_entries[pos].hash & m_index->mask;
        while (m_index->table[i] != 0)
            i = (i + 1) & m_index->mask;
        m_index->table[i] = qint32(pos + 1);
    }
}

// Key and hash must change together, because find() rejects an entry whose hash differs before it
// compares the key. The caller still has to call reindex() when an entry already in the table is
// rekeyed.
void plistDict::setKey(Entry &entry, const QString &key)
{
    entry.key = key;
    entry.hash = foldedHash(key);
}

// Does not look for duplicates; callers establish that the key is new. The returned reference
// points into m_entries and is invalidated by the next append or erase.
plistDict::Entry &plistDict::append(const QString &key, const QString &type)
{
    Entry e;
    setKey(e, key);
    e.type = type;
    m_entries.push_back(std::move(e));
    const size_t pos = m_entries.size() - 1;
    // Adds to the existing table while it stays at most half full. With 32 slots the 16th entry
    // still fits (32 <= 32), and the 17th (34 > 32) makes reindex() double the table. The 9th
    // entry has no table yet and causes the first build.
    if (m_index && (pos + 1) * 2 <= m_index->table.size()) {
        size_t i = m_entries[pos].hash & m_index->mask;
        while (m_index->table[i] != 0)
            i = (i + 1) & m_index->mask;
        m_index->table[i] = qint32(pos + 1);
    } else if (qsizetype(pos + 1) > kIndexThreshold) {
        reindex();
    }
    return m_entries.back();
}

// Destroys the child nodes and the strays, so pointers to them become invalid. Name, kind, parent
// and document are kept, which leaves the node usable in its place in the tree.
void plistDict::clear()
{
    m_entries.clear();
    m_index.reset();
    m_strays.clear();
    m_indexOf = -1;
    m_currentIndex = 0;
    m_eof = false;
    m_path.clear();
}

// The child lives on the heap, so its address survives when m_entries grows and moves the entries.
// A child already held by the entry is destroyed.
plistDict *plistDict::newChild(Entry &entry, const QString &key, bool isArray)
{
    entry.child = std::make_unique<plistDict>();
    entry.child->m_name = key;
    entry.child->m_isArray = isArray;
    entry.child->m_parent = this;
    return entry.child.get();
}

// Gives nullptr both for a missing key and for a leaf, and unlike child() it neither adds an entry
// nor records an error.
plistDict *plistDict::containerAt(const QString &key) const
{
    const qsizetype pos = find(key);
    return pos < 0 ? nullptr : m_entries[size_t(pos)].child.get();
}

// Climbs from node towards the root instead of searching the subtree, so the cost is the depth. A
// node counts as containing itself.
bool plistDict::contains(const plistDict *node) const
{
    for (const plistDict *n = node; n; n = n->m_parent) {
        if (n == this)
            return true;
    }
    return false;
}

bool plistDict::Exists(const QString &key) const { return find(key) >= 0; }

QString plistDict::keyAt(qint64 position) const
{
    if (position < 0 || position >= count())
        return QString();
    return m_entries[size_t(position)].key;
}

// ---- cursor -----------------------------------------------------------------

void plistDict::MoveFirst()
{
    m_currentIndex = 0;
    m_eof = false;
}

void plistDict::MoveNext()
{
    ++m_currentIndex;
    // Running past the end wraps to the first entry and raises the end flag. With 2 entries the
    // index goes 0, 1, then back to 0 with eof() true, so loops must test eof() rather than the
    // index.
    if (m_currentIndex > count() - 1) {
        m_currentIndex = 0;
        m_eof = true;
    }
}

// On an empty level this gives -1, which CurrentKey() catches and turns into 0 with the end flag
// set.
void plistDict::MoveLast() { m_currentIndex = count() - 1; }

QString plistDict::CurrentKey()
{
    if (m_currentIndex < 0 || m_currentIndex > count() - 1) {
        m_eof = true;
        m_currentIndex = 0;
        return QString();
    }
    return m_entries[size_t(m_currentIndex)].key;
}

// ---- structure --------------------------------------------------------------

void plistDict::SetError(bool flag, const QString &message)
{
    if (plist *doc = rootClass())
        doc->SetError(flag, message);
}

void plistDict::markUnvisited(const QString &key)
{
    const qsizetype pos = find(key);
    if (pos >= 0)
        m_entries[size_t(pos)].searched = 0;
}

void plistDict::AddChild(const QString &key)
{
    SetError(false, QString());
    // The check must come before append(), which would otherwise store a second entry with the
    // same key.
    if (Exists(key)) {
        SetError(true, QStringLiteral("Child exists: %1 already exists").arg(key));
        return;
    }
    Entry &e = append(key, typeWords().dict);
    e.searched = 0;
    newChild(e, key, false);
}

bool plistDict::AddArray(const QString &key)
{
    SetError(false, QString());
    if (Exists(key)) {
        SetError(true, QStringLiteral("Array exists: %1 already exists").arg(key));
        return false;
    }
    Entry &e = append(key, typeWords().array);
    e.searched = 0;
    newChild(e, key, true);
    return true;
}

plistDict *plistDict::child(const QString &key)
{
    qsizetype pos = find(key);
    if (pos < 0) {
        AddChild(key);
        pos = find(key);
    }
    // The position is looked up again after AddChild(), as the new entry has only just been
    // appended.
    if (pos >= 0 && m_entries[size_t(pos)].child)
        return m_entries[size_t(pos)].child.get();

    // The key holds a leaf: hand out an empty node outside the tree.
    SetError(true, QStringLiteral("Child exists: %1 already exists").arg(key));
    // The last stray is reused while it is still empty; once something was stored in it, a new one
    // is made so that a caller still holding it keeps its contents. Strays have no parent or
    // document, so errors inside them are not recorded, and they live until clear() or the
    // destruction of this node.
    if (m_strays.empty() || m_strays.back()->count() > 0)
        m_strays.push_back(std::make_unique<plistDict>());
    plistDict *stray = m_strays.back().get();
    stray->m_name = key;
    return stray;
}

plistDict *plistDict::index(qint64 i) const { return containerAt(decimal(i)); }

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (m_isArray)
        return true;
    SetError(true, m_name + QStringLiteral(" is not an array"));
    return false;
}

void plistDict::Remove(const QString &key)
{
    // On an array a numeric key takes the index path, because a plain erase would leave a gap in
    // the numbering. Other keys fall through to the plain erase.
    if (m_isArray) {
        bool numeric = false;
        const qint64 i = parseIndex(key, &numeric);
        if (numeric) {
            Remove(i);
            return;
        }
    }
    const qsizetype pos = find(key);
    if (pos < 0)
        return;
    m_entries.erase(m_entries.begin() + pos);
    reindex();
}

void plistDict::Remove(qint64 i)
{
    if (!CheckArray())
        return;
    const qint64 n = count();
    if (i < 0 || i > n - 1) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    qsizetype pos = find(decimal(i));
    // An array whose keys do not match its positions may have no such key; the position itself is
    // used then, and the range check above keeps it valid.
    if (pos < 0)
        pos = qsizetype(i);
    m_entries.erase(m_entries.begin() + pos);
    // Later elements move down one key.
    for (size_t j = size_t(pos); j < m_entries.size(); ++j) {
        Entry &e = m_entries[j];
        bool numeric = false;
        const qint64 k = parseIndex(e.key, &numeric);
        // Only numeric keys above i move down. Removing 1 from "0", "1", "2", "3" turns "2" into
        // "1" and "3" into "2".
        if (!numeric || k <= i)
            continue;
        setKey(e, decimal(k - 1));
        // A child's name repeats its key in the parent, and AbsolutePath() is built from names.
        if (e.child)
            e.child->m_name = e.key;
    }
    reindex();
}

// Builds the path from this node upwards and stops at the first ancestor named "root" in any
// letter case. The result is kept in m_path, so path() returns what the last call found, even
// after a rename.
QString plistDict::AbsolutePath()
{
    m_path = QLatin1Char(':') + m_name;
    for (const plistDict *n = m_parent; n; n = n->m_parent) {
        if (n->m_name.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0) {
            m_path.prepend(QLatin1String(":root"));
            break;
        }
        m_path.prepend(QLatin1Char(':') + n->m_name);
    }
    return m_path;
}

// ---- typed values -----------------------------------------------------------

QString plistDict::GetType(const QString &key) const
{
    const qsizetype pos = find(key);
    return pos < 0 ? QString() : m_entries[size_t(pos)].type;
}

int plistDict::CheckType(const QString &key, const QString &type)
{
    SetError(false, QString());
    const qsizetype pos = find(key);
    if (pos < 0)
        return 2;
    const QString &stored = m_entries[size_t(pos)].type;
    if (stored.compare(type, Qt::CaseInsensitive) == 0)
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: %1 is a %2").arg(key, stored));
    return 0;
}

// An existing entry keeps its position and key spelling but loses its old type and any child
// subtree. Callers that must not drop a subtree have to check before they call.
void plistDict::storeLeaf(const QString &key, const QString &type, const QString &text,
                          bool unvisited)
{
    const qsizetype pos = find(key);
    Entry &e = pos < 0 ? append(key, type) : m_entries[size_t(pos)];
    e.type = type;
    e.value = text;
    e.child.reset();
    if (unvisited)
        e.searched = 0;
}

bool plistDict::setTyped(const QString &key, const QString &type, const QString &text)
{
    // Both 1 and 2 let the store go ahead, so a missing key is created here. The type comparison
    // ignores case, and storing replaces the old spelling of the type word.
    if (CheckType(key, type) == 0)
        return false;
    storeLeaf(key, type, text, true);
    return true;
}

bool plistDict::TypeOK(const QString &key)
{
    const QString type = GetType(key);
    if (isContainerType(type)) {
        SetError(true, QStringLiteral("Illegal Type: %1 is a %2").arg(key, type));
        return false;
    }
    return true;
}

void plistDict::SetString(const QString &key, const QString &value)
{
    setTyped(key, typeWords().string, value);
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    setTyped(key, typeWords().boolean, value ? typeWords().trueText : typeWords().falseText);
}

void plistDict::SetInteger(const QString &key, qint64 value)
{
    setTyped(key, typeWords().integer, decimal(value));
}

void plistDict::SetDouble(const QString &key, double value)
{
    setTyped(key, typeWords().real, doubleText(value));
}

void plistDict::SetReal(const QString &key, double value) { SetDouble(key, value); }

void plistDict::SetDate(const QString &key, const QDateTime &value)
{
    // Tested before anything is stored, so an invalid date leaves an existing entry untouched.
    if (!value.isValid()) {
        SetError(true, QStringLiteral("No date for %1").arg(key));
        return;
    }
    setTyped(key, typeWords().date, dateText(value));
}

void plistDict::SetData(const QString &key, const QString &value)
{
    const qsizetype pos = find(key);
    if (pos >= 0 && m_entries[size_t(pos)].child) {
        // Replacing a whole dict or array with a data text would drop the
        // subtree; refuse it like the typed setters do.
        SetError(true, QStringLiteral("Type Mismatch: %1 is a %2")
                           .arg(key, m_entries[size_t(pos)].type));
        return;
    }
    storeLeaf(key, typeWords().data, value, true);
}

// A missing key is stored as a string, which fixes its type: after GetValue("width", "80") has
// created the entry, SetInteger("width", 90) is refused as a mismatch.
QString plistDict::GetValue(const QString &key, const QString &defaultValue)
{
    if (!Exists(key))
        SetString(key, defaultValue);
    SetError(false, QString());
    const qsizetype pos = find(key);
    if (pos < 0)
        return QString();
    const Entry &e = m_entries[size_t(pos)];
    if (e.child) {
        SetError(true, QStringLiteral("Key %1 does not exist").arg(key));
        return QString();
    }
    if (!TypeOK(key))
        return QString();
    return e.value;
}

QString plistDict::GetString(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

QString plistDict::GetData(const QString &key, const QString &defaultValue)
{
    return GetValue(key, defaultValue);
}

// The default is stored as an integer before GetValue() runs, so GetValue() does not create a
// string entry. A container gives 0 and a date gives -1, both with an error; as these are also
// possible values, callers must ask the document to tell them apart.
qint64 plistDict::GetInteger(const QString &key, qint64 defaultValue)
{
    if (!Exists(key))
        SetInteger(key, defaultValue);
    if (!TypeOK(key))
        return 0;
    if (GetType(key).compare(typeWords().date, Qt::CaseInsensitive) == 0) {
        SetError(true, QStringLiteral("Type Mismatch: %1 is a date").arg(key));
        return -1;
    }
    return textToInteger(GetValue(key));
}

double plistDict::GetDouble(const QString &key, double defaultValue)
{
    if (!Exists(key))
        SetDouble(key, defaultValue);
    if (!TypeOK(key))
        return 0.0;
    if (GetType(key).compare(typeWords().date, Qt::CaseInsensitive) == 0) {
        SetError(true, QStringLiteral("Type Mismatch: %1 is a date").arg(key));
        return -1.0;
    }
    return textToDouble(GetValue(key));
}

double plistDict::GetReal(const QString &key, double defaultValue)
{
    return GetDouble(key, defaultValue);
}

bool plistDict::GetBoolean(const QString &key, bool defaultValue)
{
    if (!Exists(key))
        SetBoolean(key, defaultValue);
    const qsizetype pos = find(key);
    if (pos < 0)
        return false;
    const Entry &e = m_entries[size_t(pos)];
    // Unlike the number getters, this converts nothing: an entry of another type gives false with
    // an error, whatever its text says.
    if (e.type.compare(typeWords().boolean, Qt::CaseInsensitive) != 0) {
        SetError(true, QStringLiteral("Type Mismatch: %1 is a %2").arg(key, e.type));
        return false;
    }
    return e.value.compare(typeWords().trueText, Qt::CaseInsensitive) == 0;
}

QDateTime plistDict::GetDate(const QString &key)
{
    return GetDate(key, QDateTime::currentDateTime());
}

QDateTime plistDict::GetDate(const QString &key, const QDateTime &defaultValue)
{
    if (!Exists(key))
        SetDate(key, defaultValue);
    // Still missing means that the default was invalid and SetDate() refused it.
    if (!Exists(key))
        return QDateTime();
    if (!TypeOK(key))
        return QDateTime();
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = GetValue(key);
    const QDateTime parsed = parseDateText(text);
    if (!parsed.isValid()) {
        SetError(true, QStringLiteral("Could not create date object from %1(%2)").arg(key, text));
        // Unreadable text gives the current time, not the caller's default, and leaves the stored
        // text alone. The recorded error is the only sign of it.
        return now;
    }
    return parsed;
}

// ---- appends ----------------------------------------------------------------

bool plistDict::appendLeaf(const QString &type, const QString &text)
{
    if (!CheckArray())
        return false;
    // Taken before storing, count() is the position of the new element: with 3 elements present
    // the key is "3".
    m_indexOf = count();
    storeLeaf(decimal(m_indexOf), type, text, false);
    return true;
}

plistDict *plistDict::appendContainer(bool isArray)
{
    if (!CheckArray())
        return nullptr;
    m_indexOf = count();
    const QString key = decimal(m_indexOf);
    Entry &e = append(key, isArray ? typeWords().array : typeWords().dict);
    return newChild(e, key, isArray);
}

void plistDict::AppendInteger(qint64 value) { appendLeaf(typeWords().integer, decimal(value)); }

void plistDict::AppendBoolean(bool value)
{
    appendLeaf(typeWords().boolean, value ? typeWords().trueText : typeWords().falseText);
}

void plistDict::AppendDouble(double value) { appendLeaf(typeWords().real, doubleText(value)); }

void plistDict::AppendString(const QString &value) { appendLeaf(typeWords().string, value); }

void plistDict::AppendData(const QString &value) { appendLeaf(typeWords().data, value); }

void plistDict::AppendDate(const QDateTime &value)
{
    if (!CheckArray())
        return;
    if (!value.isValid()) {
        SetError(true, QStringLiteral("No date to append to %1").arg(m_name));
        return;
    }
    appendLeaf(typeWords().date, dateText(value));
}

plistDict *plistDict::AppendDict() { return appendContainer(false); }

plistDict *plistDict::AppendArray() { return appendContainer(true); }

// ---- move, copy, rename -------------------------------------------------------

// Stores the entry under key at destination (under targetName in a dict).
// True when it was stored in full, containers with everything below them.
bool plistDict::moveEntry(const QString &key, plistDict *destination, const QString &targetName)
{
    const qsizetype pos = find(key);
    if (pos < 0)
        return false;
    // Copied, not referenced: when destination is this same node, storing there can reallocate
    // m_entries.
    const QString type = m_entries[size_t(pos)].type;
    const TypeWords &w = typeWords();
    const bool toArray = destination->m_isArray;
    auto is = [&type](const QString &word) {
        return type.compare(word, Qt::CaseInsensitive) == 0;
    };

    if (is(w.string)) {
        const QString v = GetString(key);
        if (toArray) {
            destination->AppendString(v);
            return true;
        }
        return destination->setTyped(targetName, w.string, v);
    }
    if (is(w.boolean)) {
        const bool v = GetBoolean(key);
        if (toArray) {
            destination->AppendBoolean(v);
            return true;
        }
        return destination->setTyped(targetName, w.boolean, v ? w.trueText : w.falseText);
    }
    if (is(w.real)) {
        const double v = GetDouble(key);
        if (toArray) {
            destination->AppendDouble(v);
            return true;
        }
        return destination->setTyped(targetName, w.real, doubleText(v));
    }
    if (is(w.integer)) {
        const qint64 v = GetInteger(key);
        if (toArray) {
            destination->AppendInteger(v);
            return true;
        }
        return destination->setTyped(targetName, w.integer, decimal(v));
    }
    if (is(w.data)) {
        const QString v = GetString(key);
        if (toArray) {
            destination->AppendData(v);
            return true;
        }
        const qsizetype at = destination->find(targetName);
        // SetData() returns nothing, so the refusal has to be predicted here to report it to the
        // caller.
        if (at >= 0 && destination->m_entries[size_t(at)].child) {
            destination->SetData(targetName, v); // refused, with its message
            return false;
        }
        destination->SetData(targetName, v);
        return true;
    }
    if (is(w.date)) {
        // GetDate() would answer unreadable text with the current time, which would then be stored
        // as if it were the real value. Parsing directly lets the move fail instead.
        const QDateTime v = parseDateText(m_entries[size_t(pos)].value);
        if (!v.isValid()) {
            GetDate(key); // records why
            return false;
        }
        if (toArray) {
            destination->AppendDate(v);
            return true;
        }
        return destination->setTyped(targetName, w.date, dateText(v));
    }
    if (is(w.dict) || is(w.array)) {
        const bool isArray = is(w.array);
        plistDict *target = nullptr;
        if (toArray) {
            target = isArray ? destination->AppendArray() : destination->AppendDict();
        } else {
            if (isArray)
                destination->AddArray(targetName);
            else
                destination->AddChild(targetName);
            // The error from a name already taken is not final. An existing container becomes the
            // target and receives the entries next to its own; a leaf there gives nullptr and the
            // move fails.
            target = destination->containerAt(targetName); // merges into an existing one
        }
        if (!target)
            return false;
        // Fetched only after the destination was extended, since that may have reallocated
        // m_entries when both are the same node. Appending goes at the end, so pos still holds.
        plistDict *source = m_entries[size_t(pos)].child.get();
        bool complete = true;
        // The walk uses the source's own cursor, so a caller's iteration over that node is lost.
        source->MoveFirst();
        const qint64 n = source->count();
        for (qint64 i = 0; i < n; ++i) {
            const QString entryKey = source->CurrentKey();
            // Clears the error left by the previous entry, so an early failure may no longer be
            // visible at the end; the complete flag carries it instead.
            source->SetError(false, QString());
            if (!source->moveEntry(entryKey, target, entryKey))
                complete = false;
            source->MoveNext();
        }
        return complete;
    }
    return false; // a type word of another program: nothing to carry it with
}

// Copies first and removes the source only after full success. A container is rebuilt as new
// nodes, so pointers to the old child become invalid once it is removed. After a partial failure
// the source stays whole, but entries already stored in the destination remain there.
void plistDict::Move(const QString &key, plistDict *destination, bool removeSource,
                     const QString &newName)
{
    SetError(false, QString());
    if (!destination) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    const qsizetype pos = find(key);
    if (pos < 0) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    const QString targetName = newName.isEmpty() ? key : newName;
    // Arrays are exempt because storing there appends: moving "0" within a, b, c adds a as "3",
    // and the removal then renumbers the elements to b, c, a.
    if (destination == this && !m_isArray && sameKey(targetName, key))
        return; // the entry would land on itself
    if (const plistDict *source = m_entries[size_t(pos)].child.get()) {
        // Without this test a container would be copied into its own subtree and then removed
        // together with the copy.
        if (source->contains(destination)) {
            SetError(true, QStringLiteral("Destination lies inside %1").arg(key));
            return;
        }
    }
    const bool complete = moveEntry(key, destination, targetName);
    if (complete) {
        if (removeSource)
            Remove(key);
        return;
    }
    plist *doc = rootClass();
    // Keeps a more specific message if one is still recorded. The general one is needed when a
    // later entry cleared it or when it went to the destination's document.
    if (doc && !doc->error()) {
        SetError(true, removeSource
                           ? QStringLiteral("Could not move %1 completely; it was kept").arg(key)
                           : QStringLiteral("Could not copy %1 completely").arg(key));
    }
}

void plistDict::Move(const QString &key, plistDict *destination)
{
    Move(key, destination, true, QString());
}

void plistDict::Copy(const QString &key, plistDict *destination)
{
    Move(key, destination, false, QString());
}

// Works as a move within the same dict, so the entry ends up last in the order. A change of letter
// case alone is refused, since the new key already matches the old entry.
void plistDict::Rename(const QString &key, const QString &newKey)
{
    SetError(false, QString());
    if (Exists(newKey)) {
        SetError(true, QStringLiteral("Key %1 already exists.").arg(newKey));
        return;
    }
    Move(key, this, true, newKey);
}

// ---- lists of texts -----------------------------------------------------------

namespace {

// Computes an inclusive range. For 3 items, 5 to 9 becomes 0 to 2, and -2 to 1 becomes 0 to 1. An
// empty list gives 0 to -1, so the callers' loops do not run.
void listRange(const QStringList &items, qint64 first, qint64 last, qint64 *start, qint64 *end)
{
    const qint64 upper = items.size() - 1;
    *start = first <= upper ? std::max<qint64>(first, 0) : 0;
    *end = std::min(last, upper);
}

} // namespace

// The old entry is removed before the new array is added, whatever its type, so the list moves to
// the end of the entry order.
void plistDict::SetList(const QString &key, const QStringList &items, qint64 first, qint64 last)
{
    if (Exists(key))
        Remove(key);
    qint64 start = 0;
    qint64 end = 0;
    listRange(items, first, last, &start, &end);
    if (!AddArray(key))
        return;
    markUnvisited(key);
    plistDict *array = containerAt(key);
    for (qint64 i = start; i <= end; ++i)
        array->AppendString(items.at(qsizetype(i)));
}

void plistDict::GetList(const QString &key, QStringList &items, qint64 oneBased)
{
    QStringList result;
    if (oneBased != 0)
        result << QString();
    plistDict *node = child(key);
    const qint64 n = node->count(); // taken once: reading may add keys
    // Reads by the keys "0", "1" and so on. A dict without such keys gets them added as empty
    // strings, and an element that is a container yields an empty text.
    for (qint64 i = 0; i < n; ++i)
        result << node->GetString(decimal(i));
    items = result;
}

void plistDict::AppendList(const QStringList &items, qint64 first, qint64 last)
{
    if (!CheckArray())
        return;
    qint64 start = 0;
    qint64 end = 0;
    listRange(items, first, last, &start, &end);
    // The items go into one new nested array, which becomes a single element here; they are not
    // appended one by one to this level.
    plistDict *array = AppendArray();
    for (qint64 i = start; i <= end; ++i)
        array->AppendString(items.at(qsizetype(i)));
}

// ---- text form ------------------------------------------------------------------

void plistDict::writeLines(QString &out, qint64 depth, bool dump) const
{
    const QChar eol = dump ? QChar(u'\r') : QChar(u'\n');
    const TypeWords &w = typeWords();
    for (const Entry &e : m_entries) {
        if (!m_isArray) {
            appendIndent(out, depth);
            out += u"<key>";
            appendEscaped(out, e.key, true);
            out += u"</key>";
            out += eol;
            if (dump) {
                appendIndent(out, depth);
                // Marks 0 and 1 both count as searchable; only -1, the default that array appends
                // leave in place, gives the other word.
                out += e.searched >= 0 ? QStringView(u"<search/>") : QStringView(u"<nosearch/>");
                out += eol;
            }
        }
        // Containers are recognised by their child node, not by the type word, and an empty one is
        // written as a single self-closing element.
        if (e.child) {
            const bool isArray = e.child->m_isArray;
            appendIndent(out, depth);
            if (e.child->count() < 1) {
                out += isArray ? QStringView(u"<array/>") : QStringView(u"<dict/>");
                out += eol;
                continue;
            }
            out += isArray ? QStringView(u"<array>") : QStringView(u"<dict>");
            out += eol;
            e.child->writeLines(out, depth + 1, dump);
            appendIndent(out, depth);
            out += isArray ? QStringView(u"</array>") : QStringView(u"</dict>");
            out += eol;
            continue;
        }
        appendIndent(out, depth);
        if (e.type.compare(w.boolean, Qt::CaseInsensitive) == 0) {
            out += e.value.compare(w.trueText, Qt::CaseInsensitive) == 0
                       ? QStringView(u"<true/>")
                       : QStringView(u"<false/>");
        } else if (e.type.compare(w.data, Qt::CaseInsensitive) == 0) {
            out += u"<data>";
            out += eol;
            appendIndent(out, depth);
            appendEscapedData(out, e.value);
            out += eol;
            appendIndent(out, depth);
            out += u"</data>";
        } else {
            // Strings, numbers, dates and unknown type words share this branch, with the type word
            // itself as the element name.
            out += u'<';
            out += e.type;
            out += u'>';
            appendEscaped(out, e.value, false);
            out += u"</";
            out += e.type;
            out += u'>';
        }
        out += eol;
    }
}

void plistDict::Write(QString &out, qint64 depth) const { writeLines(out, depth, false); }

QString plistDict::Dump(qint64 depth) const
{
    QString out;
    writeLines(out, depth, true);
    return out;
}

QString plistDict::StripAll(const QString &text)
{
    qsizetype i = 0;
    // Stops at the first character above code 31, so tabs and line ends go but a leading space
    // stays. Text made up only of control characters becomes empty.
    while (i < text.size() && text.at(i).unicode() <= 31)
        ++i;
    return text.mid(i);
}

QString plistDict::BracketsToCode(const QString &text)
{
    QString out;
    appendEscaped(out, text, false);
    return out;
}

QString plistDict::CodeToBrackets(const QString &text) { return decodeEntities(text); }

QString plistDict::MakeTwo(qint64 n)
{
    return n < 10 ? QLatin1Char('0') + decimal(n) : decimal(n);
}
