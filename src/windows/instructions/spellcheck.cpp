/*
 * Marks misspelt words in plain-text fields and offers corrections in their context menu, with
 * Hunspell doing the checking. A shared checker, made on first use, finds and loads its dictionary
 * on a worker thread of its own, then passes it by queued call to the thread it lives on. Until
 * then words count as correct; the arrival signal makes the highlighters check their text again.
 * Added words go into the loaded dictionary at once, or wait for it, while the same worker appends
 * them to the personal list, so that loading and writing never overlap. Fields join in through
 * attach, which gives them a highlighter and an event filter.
 */
#include "windows/instructions/spellcheck.h"

#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/programinfo.h"
#include "settings/readfile.h"
#include "settings/savefile.h"

#include <hunspell.hxx>

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <QtDebug>

#include <optional>
#include <utility>

namespace {

// Looked for in the program folder. Without such a folder the path stays empty, and added words
// last only as long as the checker.
const char kPersonalFile[] = "Personal Dictionary.txt";
// Suggestions shown at most in the context menu.
constexpr int kMaxSuggestions = 8;

std::unique_ptr<SpellChecker> &sharedChecker()
{
    static std::unique_ptr<SpellChecker> checker;
    return checker;
}
// Kept apart from the pointer, so that a null checker set by a test stays null and instance() does
// not make a real one in its place.
bool &sharedCheckerMade()
{
    static bool made = false;
    return made;
}
// The files the next shared checker is made from, set by a test.
std::optional<std::pair<QString, QString>> &sharedCheckerFiles()
{
    static std::optional<std::pair<QString, QString>> files;
    return files;
}

// Compares without case, hyphens and underscores: "ISO8859-1", "iso-8859-1" and "ISO_8859-1" all
// become "ISO88591".
bool isLatin1Name(const QString &name)
{
    const QString n = name.toUpper().remove(u'-').remove(u'_');
    return n == u"ISO88591" || n == u"LATIN1";
}

// The word in the dictionary's encoding; empty where it cannot take it.
std::string encodeIn(const QString &encoding, const QString &word)
{
    if (isLatin1Name(encoding)) {
        // The range is checked first because toLatin1() reports no failure for characters it
        // cannot hold. A word with "œ" (U+0153, above 0xff) gives the empty string instead of
        // altered bytes.
        for (QChar c : word) {
            if (c.unicode() > 0xff)
                return std::string();
        }
        return word.toLatin1().toStdString();
    }
    // An encoding name that Qt does not know falls back to UTF-8; decode() makes the same choice,
    // so that suggestions are read the way words are sent.
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid())
        return word.toUtf8().toStdString();
    const QByteArray bytes = encoder.encode(word);
    if (encoder.hasError())
        return std::string();
    return bytes.toStdString();
}

// What the worker hands to arrive(). The encoding belongs to this one dictionary: words must be
// encoded with it before they reach Hunspell.
struct LoadedDictionary {
    std::unique_ptr<Hunspell> hunspell; // null: none
    QString encoding;
};

// On the checker's thread: the dictionary of the affix file with the words
// of the personal list. A list that cannot be read adds nothing.
LoadedDictionary loadDictionary(const QString &affixFile, const QString &personalFile)
{
    LoadedDictionary loaded;
    if (affixFile.isEmpty() || !QFileInfo::exists(affixFile))
        return loaded;
    // The affix path must end in a suffix of four characters: "/usr/share/hunspell/en_US.aff"
    // loses ".aff" and becomes "/usr/share/hunspell/en_US.dic".
    const QString words = affixFile.chopped(4) + QStringLiteral(".dic");
    if (!QFileInfo::exists(words))
        return loaded;
    loaded.hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixFile).constData(),
                                                 QFile::encodeName(words).constData());
    // Read before the personal words are added, since encodeIn needs it for each of them.
    loaded.encoding = QString::fromStdString(loaded.hunspell->get_dict_encoding());
    if (personalFile.isEmpty())
        return loaded;
    if (const std::optional<QByteArray> personal = ReadFile::ReadWhole(personalFile)) {
        // The list is UTF-8 with one word to a line, whatever the dictionary's encoding. Trimming
        // also drops the carriage return of a list with Windows line ends.
        for (const QString &word : QString::fromUtf8(*personal).split(u'\n', Qt::SkipEmptyParts)) {
            const QString w = word.trimmed();
            if (!w.isEmpty())
                loaded.hunspell->add(encodeIn(loaded.encoding, w));
        }
    }
    return loaded;
}

// On the checker's thread: the personal list read anew and written whole
// with the word at its end. What went wrong, or nothing. A list that is
// there but cannot be read is left as it is rather than replaced by this
// word alone.
QString appendToList(const QString &file, const QString &word)
{
    QByteArray list;
    if (QFileInfo::exists(file)) {
        QString reason;
        const std::optional<QByteArray> personal = ReadFile::ReadWhole(file, &reason);
        if (!personal)
            return QStringLiteral("it could not be read (%1)").arg(reason);
        list = *personal;
    }
    // A list whose last line has no line end would otherwise run into the new word: "foo" and
    // "bar" would become "foobar".
    if (!list.isEmpty() && !list.endsWith('\n'))
        list += '\n';
    list += word.toUtf8() + '\n';
    const SaveFile::Outcome written = SaveFile::WriteWhole(file, list, SaveFile::Mode::OwnerOnly);
    return written.ok ? QString() : written.reason;
}

} // namespace

// ---- the dictionary ---------------------------------------------------------------

QStringList SpellChecker::DictionaryFolders()
{
    QStringList folders;
    // Hunspell's own variable first, as its other users read it.
    for (const QString &folder : qEnvironmentVariable("DICPATH").split(u':', Qt::SkipEmptyParts))
        folders << folder;
    // The order counts: DictionaryFor takes the first match in the order of the folders.
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/local/share/hunspell")
            << QStringLiteral("/usr/share/myspell") << QStringLiteral("/usr/share/myspell/dicts");
    return folders;
}

// Gives the path of the affix file, or an empty string when nothing fits. For "de_AT" it tries
// de_AT in all folders, then in each folder de and the first complete de_*, and at last the same
// steps for English, beginning with en_US.
QString SpellChecker::DictionaryFor(const QLocale &locale, const QStringList &folders)
{
    // Both files must be there; an affix file without its word list is passed over and the search
    // goes on.
    const auto complete = [](const QDir &dir, const QString &base) {
        return QFileInfo::exists(dir.filePath(base + QStringLiteral(".aff")))
               && QFileInfo::exists(dir.filePath(base + QStringLiteral(".dic")));
    };
    // The exact name, then the first of the language's ("ll_*", sorted).
    const auto find = [&](const QString &language, const QString &exact) -> QString {
        // This loop goes through all folders before any substitute is considered, so an exact
        // match in the last folder wins over a relative in the first.
        for (const QString &folder : folders) {
            const QDir dir(folder);
            if (!exact.isEmpty() && complete(dir, exact))
                return dir.filePath(exact + QStringLiteral(".aff"));
        }
        for (const QString &folder : folders) {
            const QDir dir(folder);
            if (complete(dir, language))
                return dir.filePath(language + QStringLiteral(".aff"));
            const QStringList affixes = dir.entryList({language + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name);
            for (const QString &affix : affixes) {
                const QString base = affix.chopped(4);
                if (complete(dir, base))
                    return dir.filePath(affix);
            }
        }
        return QString();
    };
    const QString name = locale.name(); // "de_DE"
    const QString language = name.section(u'_', 0, 0);
    // The "C" locale names no language, so it goes straight to English.
    if (!language.isEmpty() && language != u"C") {
        const QString own = find(language, name);
        if (!own.isEmpty())
            return own;
    }
    return find(QStringLiteral("en"), QStringLiteral("en_US"));
}

// Returns without waiting for the dictionary, so callers ask hasArrived() and isUsable(). The
// result can be null after setInstanceForTesting(nullptr).
SpellChecker *SpellChecker::instance()
{
    if (!sharedCheckerMade()) {
        sharedCheckerMade() = true;
        // The exchange empties the setting, so a test's files serve for one checker only.
        if (const auto files = std::exchange(sharedCheckerFiles(), std::nullopt)) {
            sharedChecker() = std::make_unique<SpellChecker>(files->first, files->second);
        } else {
            const QString folder = ProgramInfo::programFolder();
            const QString personal = folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(kPersonalFile));
            // The locale is taken here, on the caller's thread, while the search through the
            // folders runs later on the worker and does not hold up the window.
            const auto affix = [locale = QLocale()] {
                const QString found = DictionaryFor(locale, DictionaryFolders());
                if (found.isEmpty())
                    qInfo().noquote() << "No spelling dictionary is installed: spelling is not checked.";
                return found;
            };
            sharedChecker().reset(new SpellChecker(affix, personal));
        }
    }
    return sharedChecker().get();
}

void SpellChecker::setInstanceForTesting(std::unique_ptr<SpellChecker> checker)
{
    sharedChecker() = std::move(checker);
    sharedCheckerMade() = true;
}

// Makes nothing yet: the next instance() call builds the checker from these files. Dropping the
// old one waits for its running load and pending writes.
void SpellChecker::makeAnewForTesting(const QString &affixFile, const QString &personalFile)
{
    sharedChecker().reset();
    sharedCheckerMade() = false;
    sharedCheckerFiles() = std::make_pair(affixFile, personalFile);
}

SpellChecker::SpellChecker(const QString &affixFile, const QString &personalFile)
    : SpellChecker([affixFile] { return affixFile; }, personalFile)
{
}

SpellChecker::SpellChecker(std::function<QString()> affixFile, const QString &personalFile)
    : m_personalFile(personalFile), m_worker(std::make_unique<QThreadPool>())
{
    // A single thread runs the tasks in the order they were started. With two, two additions could
    // read the same old list, and the later write would lose the other's word.
    m_worker->setMaxThreadCount(1);
    // The first task of the checker's thread: the words added from now on
    // are written after the list has been read.
    m_worker->start([this, affixFile = std::move(affixFile), personalFile] {
        // The shared pointer lets the lambda below be copied, which the unique_ptr inside the
        // struct would forbid.
        auto loaded = std::make_shared<LoadedDictionary>(loadDictionary(affixFile(), personalFile));
        // Queued with the checker as its context, so arrive() runs on the checker's thread, and
        // the call is dropped if the checker is gone by then.
        QMetaObject::invokeMethod(
            this, [this, loaded] { arrive(std::move(loaded->hunspell), loaded->encoding); }, Qt::QueuedConnection);
    });
}

SpellChecker::~SpellChecker()
{
    // The loading task uses this object, so it must end before the members go. Waiting also lets
    // words still queued reach the personal list.
    m_worker->waitForDone();
}

void SpellChecker::arrive(std::unique_ptr<Hunspell> hunspell, const QString &encoding)
{
    m_hunspell = std::move(hunspell);
    m_encoding = encoding;
    // Set before the signal, because the highlighters that answer it ask hasArrived() again.
    m_arrived = true;
    if (m_hunspell) {
        // Words added during loading are not in the list the worker read, as their writes are
        // queued behind that read; they have to be added here.
        for (const QString &word : std::as_const(m_waiting))
            m_hunspell->add(encode(word));
    }
    m_waiting.clear();
    emit dictionaryArrived();
}

std::string SpellChecker::encode(const QString &word) const
{
    return encodeIn(m_encoding, word);
}

QString SpellChecker::decode(const std::string &word) const
{
    const QByteArray bytes = QByteArray::fromStdString(word);
    if (isLatin1Name(m_encoding))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(m_encoding.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

// In doubt a word is correct: with no dictionary, for an empty word, and for one the dictionary's
// encoding cannot express. Such words are never underlined.
bool SpellChecker::isCorrect(const QString &word) const
{
    if (!m_hunspell || word.isEmpty())
        return true;
    const std::string encoded = encode(word);
    return encoded.empty() || m_hunspell->spell(encoded);
}

// Gives all of Hunspell's suggestions in its order; the context menu does the shortening.
QStringList SpellChecker::suggestions(const QString &word) const
{
    QStringList found;
    if (!m_hunspell)
        return found;
    const std::string encoded = encode(word);
    if (encoded.empty())
        return found;
    for (const std::string &s : m_hunspell->suggest(encoded))
        found << decode(s);
    return found;
}

// The word counts in memory at once, or on arrival while the dictionary is still loading; the file
// follows later. The failed callback is called on the checker's thread, not on the caller's, and
// may be empty.
void SpellChecker::addToDictionary(const QString &word, std::function<void(const QString &reason)> failed)
{
    // Without a dictionary nothing is offered, nor kept.
    if (word.isEmpty() || (m_arrived && !m_hunspell))
        return;
    if (m_hunspell)
        m_hunspell->add(encode(word));
    else
        m_waiting << word;
    if (m_personalFile.isEmpty())
        return;
    // Captures copies and not the checker, so the task depends on none of its members.
    m_worker->start([file = m_personalFile, word, failed = std::move(failed)] {
        const QString reason = appendToList(file, word);
        if (!reason.isEmpty() && failed)
            failed(QDir::toNativeSeparators(file) + QStringLiteral(": ") + reason);
    });
}

// Gives start and length in UTF-16 units, as QString::mid and setFormat count them. "Don't crop
// IMG_0042 or 8x10" gives (0, 5), (6, 4) and (20, 2): "Don't", "crop" and "or". The closing
// lookahead also rejects letters, so the match cannot shrink to "IM" to get away from the
// underscore.
QList<SpellChecker::Word> SpellChecker::WordsOf(const QString &text)
{
    // Letters, with apostrophes inside ("don't"); a run that touches a digit
    // or an underscore ("8x10", "IMG_0042") is no word to check.
    static const QRegularExpression word(
        QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}_])[\\p{L}\\p{M}]+(?:['’][\\p{L}\\p{M}]+)*(?![\\p{L}\\p{M}\\p{N}_])"));
    QList<Word> words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString found = m.captured();
        // Single letters and words in capitals (abbreviations, codes) are
        // left alone.
        if (found.size() < 2 || found == found.toUpper())
            continue;
        words.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return words;
}

// ---- the fields ----------------------------------------------------------------------

namespace {

// Underlines the misspelt words of one document, which owns it. Each highlighter enters itself in
// a common list, so that a word added in one field can lose its mark in the others as well.
class SpellHighlighter : public QSyntaxHighlighter {
public:
    explicit SpellHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        all().append(this);
    }
    ~SpellHighlighter() override { all().removeAll(this); }

    static QList<QPointer<SpellHighlighter>> &all()
    {
        static QList<QPointer<SpellHighlighter>> highlighters;
        return highlighters;
    }
    static void rehighlightAll()
    {
        for (const QPointer<SpellHighlighter> &h : all()) {
            if (h)
                h->rehighlight();
        }
    }

protected:
    // Qt calls this for each changed block and drops the block's earlier formats first, so a
    // corrected word loses its underline without further work.
    void highlightBlock(const QString &text) override
    {
        SpellChecker *checker = SpellChecker::instance();
        if (!checker)
            return;
        // This runs once per block; without the unique connection a text of 20 blocks would be
        // checked afresh 20 times on arrival.
        if (!checker->hasArrived()) {
            // Unmarked until the dictionary is there, then checked anew.
            connect(checker, &SpellChecker::dictionaryArrived, this, &QSyntaxHighlighter::rehighlight,
                    Qt::UniqueConnection);
            return;
        }
        if (!checker->isUsable())
            return;
        QTextCharFormat misspelt;
        misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        misspelt.setUnderlineColor(Qt::red);
        for (const SpellChecker::Word &w : SpellChecker::WordsOf(text)) {
            if (!checker->isCorrect(text.mid(w.start, w.length)))
                setFormat(w.start, w.length, misspelt);
        }
    }
};

// Shows the spelling menu and hides the selection of a field without focus.
class FieldWatcher : public QObject {
public:
    // A child of the field, so the pointer to the field holds for as long as the watcher gets
    // events.
    explicit FieldWatcher(QPlainTextEdit *field) : QObject(field), m_field(field) {}

    // The colours of a selection without focus are the field's own text
    // colours, so that nothing shows as selected.
    static void hideInactiveSelection(QPlainTextEdit *field)
    {
        QPalette p = field->palette();
        const QColor base = p.color(QPalette::Active, QPalette::Base);
        const QColor text = p.color(QPalette::Active, QPalette::Text);
        // Ends a loop: setPalette sends a PaletteChange, which eventFilter answers by calling this
        // function again. The second call finds the colours in place and returns.
        if (p.color(QPalette::Inactive, QPalette::Highlight) == base
            && p.color(QPalette::Inactive, QPalette::HighlightedText) == text)
            return;
        p.setColor(QPalette::Inactive, QPalette::Highlight, base);
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
        field->setPalette(p);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is taken from the viewport because its position is then in the coordinates
        // cursorForPosition expects. Returning true keeps the field from opening its standard menu
        // as well.
        if (watched == m_field->viewport() && event->type() == QEvent::ContextMenu) {
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            QMenu *menu = SpellCheck::ContextMenu(m_field, menuEvent->pos());
            menu->exec(menuEvent->globalPos());
            delete menu;
            return true;
        }
        // A new palette can bring back the usual selection colours, so they are replaced again;
        // the event still goes on to the field.
        if (watched == m_field && (event->type() == QEvent::FocusOut || event->type() == QEvent::PaletteChange))
            hideInactiveSelection(m_field);
        return false;
    }

private:
    QPlainTextEdit *m_field;
};

} // namespace

namespace SpellCheck {

// Call it once for a field: a second call would add another highlighter and another watcher. The
// document and the field own what is made here.
void attach(QPlainTextEdit *field)
{
    new SpellHighlighter(field->document());
    auto *watcher = new FieldWatcher(field);
    field->installEventFilter(watcher);
    field->viewport()->installEventFilter(watcher);
    // The filter hears only of later changes, so the first palette is set by hand.
    FieldWatcher::hideInactiveSelection(field);
}

// Reads the marks from the block layouts, where the highlighter puts them, and checks nothing
// itself. Before the dictionary arrives the list is empty.
QStringList MarkedWords(const QPlainTextEdit *field)
{
    QStringList words;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
        }
    }
    return words;
}

// The caller owns the menu and must delete it. Without a usable dictionary, or away from a
// misspelt word, it is the plain standard menu.
QMenu *ContextMenu(QPlainTextEdit *field, const QPoint &pos)
{
    QMenu *menu = field->createStandardContextMenu(pos);
    SpellChecker *checker = SpellChecker::instance();
    if (!checker || !checker->isUsable())
        return menu;
    const QTextCursor at = field->cursorForPosition(pos);
    const QTextBlock block = at.block();
    const int offset = at.positionInBlock();
    const QString text = block.text();
    for (const SpellChecker::Word &w : SpellChecker::WordsOf(text)) {
        // Both ends count as inside: a word at 6 with length 4 is hit by offsets 6 to 10, so a
        // click just behind its last letter still finds it.
        if (offset < w.start || offset > w.start + w.length)
            continue;
        const QString word = text.mid(w.start, w.length);
        if (checker->isCorrect(word))
            break;
        // The new entries go in front of this one. It is null for an empty standard menu; they are
        // then appended, with no separator.
        QAction *first = menu->actions().value(0);
        QList<QAction *> added;
        if (!field->isReadOnly()) {
            const QStringList suggestions = checker->suggestions(word).mid(0, kMaxSuggestions);
            // A position in the whole document: in a block that begins at 100, a word at 6 with
            // length 4 covers 106 to 110.
            const int from = block.position() + w.start;
            const int length = w.length;
            QPointer<QPlainTextEdit> target(field);
            for (const QString &suggestion : suggestions) {
                auto *replace = new QAction(suggestion, menu);
                QObject::connect(replace, &QAction::triggered, field, [target, from, length, suggestion, word] {
                    if (!target)
                        return;
                    QTextCursor c(target->document());
                    c.setPosition(from);
                    c.setPosition(from + length, QTextCursor::KeepAnchor);
                    // Only while the word is still where it was.
                    if (c.selectedText() == word)
                        c.insertText(suggestion);
                });
                added << replace;
            }
            if (suggestions.isEmpty()) {
                auto *none = new QAction(Texts::kNoSuggestions(), menu);
                none->setEnabled(false);
                added << none;
            }
        }
        // Offered in read-only fields too, since it leaves the text as it is.
        auto *add = new QAction(Texts::kAddToDictionary(), menu);
        add->setObjectName(QStringLiteral("AddToDictionary"));
        QObject::connect(add, &QAction::triggered, field, [checker, word] {
            checker->addToDictionary(word, [](const QString &reason) {
                GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), Texts::kNotAdded().arg(reason));
            });
            // The dictionary already holds the word here, as addToDictionary adds it before
            // returning; only the file write is still pending.
            SpellHighlighter::rehighlightAll();
        });
        added << add;
        menu->insertActions(first, added);
        if (first)
            menu->insertSeparator(first);
        break;
    }
    return menu;
}

} // namespace SpellCheck
