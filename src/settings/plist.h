// A property-list document held in memory: the file's header lines, the tree
// below its root dict (plistDict, see plistdict.h), the file it saves to and
// the error state of the last operation that recorded one.
//
// Files are UTF-8 text in a line-oriented XML property-list dialect: the
// header lines up to and including the root's "<dict>" line (written back as
// they were read), the root's entries one element per line indented with
// TABs, then "</dict>" and "</plist>". Binary property lists (first bytes
// "bplist") are converted in process and saved back in binary form.
//
// Opening the preferences, with a damaged file set aside:
//
//     auto prefs = std::make_unique<plist>(path);   // loads at once
//     if (prefs->loadFailed()) {                    // damaged or unreadable
//         plist::SetAside(path);                    // or a name of your own
//         prefs->NewDocument(path);                 // empty, default headers
//     }
//     bool firstRun = !QFileInfo::exists(path);
//
// A missing file is not a failure: it gives an empty document whose Save()
// creates the file (error() is set with "<path> does not exist").
// A document that failed to load never saves over its file.
//
// Saving is atomic: the new contents go to a temporary file in the same
// folder, which then replaces the old file. A failed save sets the error and
// leaves the old file whole.
//
// Not thread-safe: a document and its tree have no locks. Use a document from
// one thread at a time; give code on a worker thread a copy (the copy
// constructor makes a deep copy).
#pragma once

#include "settings/plistdict.h"
#include "settings/plistreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class plist {
public:
    // An empty new document without a file: the four default header lines,
    // an empty root, the error state clear.
    plist();
    // Creates the document and loads it from file (see Load).
    explicit plist(const QString &file);
    plist(const QString &file, const QString &defaultFile);
    // Deep copies; the copy's nodes belong to the copy.
    plist(const plist &other);
    plist &operator=(const plist &other);
    ~plist();

    // Fills the document from file; when file is missing and defaultFile is
    // given, reads defaultFile instead (saving still writes to file).
    // Outcome in error()/errorMessage() and loadFailed().
    void Load(const QString &file, const QString &defaultFile = QString());
    // Fills the document from bytes in memory (XML text or a binary list);
    // savePath() becomes empty. Same outcome fields as Load.
    void LoadData(const QByteArray &bytes);
    void LoadText(const QString &text);
    // Makes this an empty new document for file: the four default header
    // lines, an empty root, savePath() = file, error state and loadFailed()
    // clear.
    void NewDocument(const QString &file = QString());

    // Writes the document to savePath() (atomically); a binary list is
    // written back in binary form. Returns false and records the error when
    // nothing was written: "Could not open file for saving", "Could not save
    // <path>", "Could not convert <path> to a binary property list", or
    // "Not saved: <path> did not load" after a failed load, or "Not saved:
    // <path> would not load again (<the load's reason>)" when the bytes to
    // be written would not load (the file then stays as it was).
    // A successful save leaves error() as it was.
    bool Save(bool cleanup = false);
    // Kept for callers of the older save-and-clean-up pair: binary lists are
    // converted in memory, so there is no temporary copy to delete.
    void Cleanup();

    // The whole document in its text form (UTF-8), as Save writes a text list.
    QByteArray toData() const;
    // The document as a binary list, as Save writes one; empty when it does
    // not convert.
    QByteArray toBinaryData() const;

    // Diagnostic text: the header lines, the tree as plistDict::Dump(1) shows
    // it, "</dict>" and "</plist>", every line ended by CR.
    QString DumpText() const;
    // Puts DumpText() on the clipboard (lumbrel_settings_controls).
    void Dump() const;

    // Value search over the whole tree, depth-first in entry order; each
    // matching leaf (letter case ignored) is reported once. FindNext goes on
    // with the search while its text is the last one, letter case ignored,
    // and starts a new one otherwise.
    bool Find(const QString &text);
    bool FindNext(const QString &text);
    void ClearSearch(plistDict *node);
    plistDict *foundDict() const { return m_foundDict; }
    QString foundKey() const { return m_foundKey; }
    QString foundValue() const { return m_foundValue; }
    QString foundType() const { return m_foundType; }
    QString lastSearch() const { return m_lastSearch; }

    // The top-level dict, named "root". Never nullptr; the same node for the
    // document's whole life (a reload empties and refills it).
    plistDict *root() const { return m_root.get(); }

    bool error() const { return m_error; }
    QString errorMessage() const { return m_errorMessage; }
    void SetError(bool flag, const QString &message);

    // True when the last load met a file that exists but could not be used:
    // no "<dict>" line ("Not a plist file"), no closing "</plist>"
    // ("Incomplete plist file"), containers nested deeper than
    // PlistReader::kMaxDepth, in text and binary lists alike ("Nested more
    // than 512 levels deep"; a binary list is measured before it is
    // converted), a binary list whose text, each shared object counted at
    // every reference to it, could be larger than kMaxBinaryTextBytes ("Too
    // large: more than 16 MB as text"), an unreadable file ("Could not read <path>"), or a
    // binary list that does not convert ("Not a plist file"). The tree then
    // holds whatever could be read.
    bool loadFailed() const { return m_loadFailed; }
    static constexpr quint64 kMaxBinaryTextBytes = quint64(16) << 20;

    QString savePath() const { return m_savePath; }
    void setSavePath(const QString &file) { m_savePath = file; }
    // Header lines, in order; the last one is "<dict>" after a good load.
    QStringList headers() const { return m_headers; }
    bool isBinary() const { return m_isBinary; }
    // For a binary list, the binary file that was read.
    QString org() const { return m_org; }

    // When set, each recorded error also goes to the debug reporter (a
    // warning on the console unless setDebugReporter installed another).
    bool debug() const { return m_debug; }
    void setDebug(bool on) { m_debug = on; }
    static void setDebugReporter(std::function<void(const QString &message)> reporter);

    // The four header lines of a new document.
    static QStringList defaultHeaders();
    // Renames a damaged file beside itself, to "<file>.damaged-<yyyyMMdd-HHmmss>"
    // (with "-2", "-3", ... when taken). Returns the new path, empty on failure.
    static QString SetAside(const QString &file);

private:
    void reset();
    // Takes over what other is besides its entries and its last find: its
    // load's outcome, its file and how it is written, its last search.
    void takeStateOf(const plist &other);
    // Clears the last find's entry, key, value and type.
    void forgetFound();
    void parseBytes(const QByteArray &bytes);
    // Whether the text of node's entries, node being the level-th container
    // that holds entries (the root the first), nests deeper than the reader
    // takes.
    static bool nestsTooDeep(const plistDict *node, int level);
    void parseText(const QString &text, PlistReader::Text form = PlistReader::Text::Dialect);
    void fail(const QString &message);
    bool ReadStructure(plistDict *node, const QString &text);
    void serialize(QString &out) const;
    void reportDebug(const QString &message) const;
    friend class plistDict;

    std::unique_ptr<plistDict> m_root;
    bool m_error = false;
    QString m_errorMessage;
    QString m_savePath;
    QStringList m_headers;
    bool m_isBinary = false;
    QString m_org;
    bool m_debug = false;
    bool m_loadFailed = false;
    plistDict *m_foundDict = nullptr;
    QString m_foundKey;
    QString m_foundValue;
    QString m_foundType;
    QString m_lastSearch;
};
