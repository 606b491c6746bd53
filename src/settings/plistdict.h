// One level of a property-list tree: a dict (entries keyed by text) or an
// array (elements keyed "0", "1", ... by position).
//
// Keys compare without regard to letter case ("AutoUpdate" and "autoUpdate"
// name one entry) and keep the order in which they were first stored; a key
// stored again keeps its place and its first spelling. count(), the
// iteration cursor, keyAt() and the writer all follow that order, and
// callers read entries back by position.
//
// Every entry has a type word: "string", "integer", "real", "date", "data",
// "boolean", "dict" or "array", or another word that a file brought (kept
// and written back as it came). A leaf holds its value as text; a "dict" or
// "array" entry holds a child node.
//
// Failures are not raised: they are recorded in the owning document's
// error() / errorMessage() (see plist.h), and most operations clear that
// state before they start. A node that belongs to no document records
// nothing.
//
// Ownership: a node owns its child nodes (std::unique_ptr); the document owns
// its root. parent() and rootClass() are back references. A plistDict * handed
// out by child(), index() or the appends stays valid until that entry is
// removed or replaced, or until its document is reloaded or destroyed.
//
// Not thread-safe: a tree has no locks. Use it from one thread at a time;
// code on a worker thread should work on a copy (clone(), or a copy of the
// whole plist) and hand results back to the owner's thread.
//
// The control-state operations (SetColor ... GetRadio) take widget types and
// live in the lumbrel_settings_controls library (src/settings/controls);
// link it to use them. Everything else is Qt Core only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class plist;

class QAbstractItemView;
class QCheckBox;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

class plistDict {
public:
    // A fresh, empty, detached dict level (no name, parent or document).
    plistDict();
    ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    // A deep copy of this level and everything below it, detached: no parent
    // and no document (so it records no errors). Name and kind are kept.
    std::unique_ptr<plistDict> clone() const;

    // ---- the level itself ----------------------------------------------
    QString name() const { return m_name; }  // key in the parent; "root" at the top
    bool isArray() const { return m_isArray; }
    plistDict *parent() const { return m_parent; }
    plist *rootClass() const;                 // the owning document, or nullptr
    qint64 indexOf() const { return m_indexOf; } // last array position given out

    // Number of entries (leaves and containers alike).
    qint64 count() const { return qint64(m_entries.size()); }
    // True when the level has an entry under key, of any type. Creates nothing.
    bool Exists(const QString &key) const;
    // The key at a 0-based position in entry order; empty when out of range.
    QString keyAt(qint64 position) const;

    // Iteration cursor over the entries in order.
    void MoveFirst();
    void MoveNext();
    void MoveLast();
    QString CurrentKey();
    bool eof() const { return m_eof; }
    qint64 currentIndex() const { return m_currentIndex; }

    // ---- structure -------------------------------------------------------
    // Adds an empty child dict under key. An existing entry of any type:
    // records "Child exists: K already exists" and changes nothing.
    void AddChild(const QString &key);
    // Adds an empty child array; false (and "Array exists: K already
    // exists") when key is taken.
    bool AddArray(const QString &key);
    // The child dict or array under key. A missing key gets a new empty dict
    // (so the next save writes it). Never returns nullptr: when key holds a
    // leaf, records "Child exists: K already exists" and returns an empty
    // node that belongs to no tree (what is stored in it is lost).
    plistDict *child(const QString &key);
    // The child node of array element i; nullptr when element i is a leaf
    // or missing. Creates nothing.
    plistDict *index(qint64 i) const;
    // True for an array; otherwise records "<name> is not an array".
    bool CheckArray();
    // Removes the entry under key with its child node, if any; a missing key
    // changes nothing. On an array a numeric key ("2") is an element index:
    // see Remove(qint64).
    void Remove(const QString &key);
    // Array only: removes element i; the later elements move down one.
    // Records "<name> is not an array" on a dict and "Subscript out of
    // range" for a bad index.
    void Remove(qint64 i);
    // Records into the document (both fields, whatever the flag).
    void SetError(bool flag, const QString &message);
    // ":root:a:b" for node b in dict a at the top level.
    QString AbsolutePath();
    QString path() const { return m_path; }

    // ---- typed values ----------------------------------------------------
    // Getters store their default when the key is missing, so reading adds
    // the key. Setters never change the type word of an existing entry: they
    // record "Type Mismatch: K is a T" and store nothing (SetData excepted).
    QString GetType(const QString &key) const;   // empty for a missing key
    QString GetValue(const QString &key, const QString &defaultValue = QString());
    QString GetString(const QString &key, const QString &defaultValue = QString());
    QString GetData(const QString &key, const QString &defaultValue = QString());
    qint64 GetInteger(const QString &key, qint64 defaultValue = 0);
    double GetDouble(const QString &key, double defaultValue = 0.0);
    double GetReal(const QString &key, double defaultValue = 0.0);
    bool GetBoolean(const QString &key, bool defaultValue = true);
    // Reads the stored fields as local time. Current date and time when
    // missing (and stored). An invalid QDateTime stands for "no date" (the
    // key holds a container).
    QDateTime GetDate(const QString &key);
    QDateTime GetDate(const QString &key, const QDateTime &defaultValue);

    void SetString(const QString &key, const QString &value);
    void SetBoolean(const QString &key, bool value);
    // Whole numbers, written exactly ("0", "-5", "1234567").
    void SetInteger(const QString &key, qint64 value);
    void SetDouble(const QString &key, double value);
    void SetReal(const QString &key, double value);
    // Written as yyyy-MM-ddTHH:mm:ssZ from the local fields.
    void SetDate(const QString &key, const QDateTime &value);
    // Stored unchanged as "data" (meant for Base64 text); no type test.
    void SetData(const QString &key, const QString &value);

    // ---- array appends (record "<name> is not an array" on a dict) -------
    void AppendInteger(qint64 value);
    void AppendBoolean(bool value);
    void AppendDouble(double value);
    void AppendString(const QString &value);
    void AppendData(const QString &value);
    void AppendDate(const QDateTime &value);
    // Return the new element's node, or nullptr when nothing was appended.
    plistDict *AppendDict();
    plistDict *AppendArray();

    // ---- subtree move, copy and rename -----------------------------------
    // Carries the entry under key (a leaf, or a container with everything
    // below it) into destination: under newName (or key) in a dict, as a new
    // element in an array. With removeSource the entry is removed here once
    // it was stored in full; otherwise it stays whole.
    void Move(const QString &key, plistDict *destination, bool removeSource,
              const QString &newName);
    void Move(const QString &key, plistDict *destination);
    void Copy(const QString &key, plistDict *destination);
    void Rename(const QString &key, const QString &newKey);

    // ---- lists of texts --------------------------------------------------
    // Replaces the entry under key with an array of items[first..last]
    // (last is lowered to the list's end; a first beyond the end counts as 0).
    void SetList(const QString &key, const QStringList &items, qint64 first, qint64 last);
    // items becomes the texts of the array under key, in order; with a
    // nonzero oneBased an empty text comes first. A missing key gets an empty
    // dict entry (as child() makes it).
    void GetList(const QString &key, QStringList &items, qint64 oneBased);
    void AppendList(const QStringList &items, qint64 first, qint64 last);

    // ---- text form ---------------------------------------------------------
    // Appends this level's entries in the file dialect, one element per line,
    // indented with depth TABs (1 for the root), each line ended by LF.
    void Write(QString &out, qint64 depth) const;
    // The same lines as a diagnostic: CR line ends and, after each key of a
    // dict, "<search/>" or "<nosearch/>".
    QString Dump(qint64 depth) const;
    // The text without its leading control characters.
    static QString StripAll(const QString &text);
    // Escapes "&", "<" and ">" (and a CR, and a final LF, as character
    // references) for element text.
    static QString BracketsToCode(const QString &text);
    // Decodes the predefined XML entities and numeric character references;
    // an "&" that begins no reference stays as it is.
    static QString CodeToBrackets(const QString &text);
    // "09" for 9, "10" for 10, "123" for 123.
    static QString MakeTwo(qint64 n);

    // ---- control state (lumbrel_settings_controls, Qt Widgets) -----------
    // Lists and popups are stored under objectName() + "." + the widget's
    // "controlIndex" property (-1 when unset); simple controls under
    // objectName(). Windows keep windowTitle() and geometry().
    void SetColor(const QString &key, const QColor &colour);
    QColor GetColor(const QString &key);
    QColor GetColor(const QString &key, const QColor &defaultColour);
    void SetWindow(const QString &key, QWidget *window);
    void GetWindow(const QString &key, QWidget *window);
    void AppendColor(const QColor &colour);
    void AppendWindow(QWidget *window);
    // List boxes: any item view (QListWidget, QTableWidget, QTreeWidget, a
    // QListView/QTableView on an editable model); rows are the model's rows.
    void SetListbox(QAbstractItemView *list);
    void SetPopup(QComboBox *popup);
    void GetListbox(QAbstractItemView *list, bool select);
    void GetPopup(QComboBox *popup, bool select);
    void AppendListbox(QAbstractItemView *list);
    void AppendPopup(QComboBox *popup);
    void SetEditField(QLineEdit *field);
    void GetEditField(QLineEdit *field);
    void GetCheckbox(QCheckBox *box);
    void SetCheckbox(QCheckBox *box);
    void SetStaticText(QLabel *label);
    void GetStaticText(QLabel *label);
    void SetRadio(QRadioButton *button);
    void GetRadio(QRadioButton *button);

private:
    friend class plist;
    friend class PlistReader;
    struct Entry {
        QString key;                       // first spelling stored
        QString type;                      // type word
        QString value;                     // leaf text
        std::unique_ptr<plistDict> child;  // set exactly for "dict" and "array"
        size_t hash = 0;                   // of the case-folded key
        signed char searched = -1;         // search mark: -1 none, 0 not reported, 1 reported
    };
    struct KeyIndex;

    qsizetype find(const QString &key) const;
    Entry &append(const QString &key, const QString &type);
    void reindex();
    void setKey(Entry &entry, const QString &key);
    void clear();
    plistDict *newChild(Entry &entry, const QString &key, bool isArray);
    plistDict *containerAt(const QString &key) const;
    // Stores a leaf without type test; keeps an existing entry's place.
    void storeLeaf(const QString &key, const QString &type, const QString &text,
                   bool markUnvisited);
    // The guard of the setters: 2 new key, 1 same type, 0 mismatch (recorded).
    int CheckType(const QString &key, const QString &type);
    bool setTyped(const QString &key, const QString &type, const QString &text);
    bool TypeOK(const QString &key);
    bool appendLeaf(const QString &type, const QString &text);
    plistDict *appendContainer(bool isArray);
    bool moveEntry(const QString &key, plistDict *destination, const QString &targetName);
    bool contains(const plistDict *node) const;
    void writeLines(QString &out, qint64 depth, bool dump) const;
    void markUnvisited(const QString &key);

    std::vector<Entry> m_entries;
    std::unique_ptr<KeyIndex> m_index;   // built once a level grows past a few entries
    QString m_name;
    qint64 m_indexOf = -1;
    bool m_isArray = false;
    plistDict *m_parent = nullptr;
    plist *m_document = nullptr;         // set on the root only
    qint64 m_currentIndex = 0;
    bool m_eof = false;
    QString m_path;
    std::vector<std::unique_ptr<plistDict>> m_strays; // what child() hands out for a leaf
};
