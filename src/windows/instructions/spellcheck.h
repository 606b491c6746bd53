// Spell checking as the customer types, for the instruction fields.
//
// SpellChecker wraps one Hunspell dictionary: the one of the interface's
// language (its locale's "ll_CC", then any dictionary of the language "ll"),
// falling back to English ("en_US", then any "en_*"), found in the system's
// dictionary folders. Words the customer adds are kept for later runs in
// "Personal Dictionary.txt" in the program's folder, one word a line, and
// are never marked again; the list is written on a thread of the checker's
// own, one word after the other, so that adding a word never waits for the
// disk. Without any dictionary nothing is marked and nothing is offered.
//
// SpellCheck::attach(field) makes a plain-text field check itself: each
// misspelt word is underlined with the platform's spell-check underline;
// a right click on one puts its suggestions and "Add to Dictionary" at the
// top of the field's context menu. The field also hides its selection while
// it does not have the focus.
//
// GUI thread only.
#pragma once

#include "app/core/localized.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class Hunspell;
class QPlainTextEdit;
class QThreadPool;

class SpellChecker {
public:
    // The dictionary that suits the locale; nullptr when none is installed.
    // Loaded once per run.
    static SpellChecker *instance();

    // The affix file (".aff"; the word list is beside it as ".dic") that
    // suits the locale among the folders: "ll_CC", then "ll" or "ll_*", then
    // "en_US", then "en_*". Empty when none.
    static QString DictionaryFor(const QLocale &locale, const QStringList &folders);
    // The system's dictionary folders.
    static QStringList DictionaryFolders();

    // A dictionary from an affix file; the word list is beside it. The
    // personal words are read from and added to personalFile (empty: kept
    // for the run only).
    SpellChecker(const QString &affixFile, const QString &personalFile);
    // Waits for the words still being written to the personal list.
    ~SpellChecker();
    bool isUsable() const { return m_hunspell != nullptr; }
    QString dictionary() const { return m_affixFile; }

    // Whether the word is spelt right (a word the dictionary cannot even
    // take, or any word without a dictionary, counts as right).
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Adds the word for this run at once, and to the personal word list on
    // the checker's writer, after the words added before it. Where the list
    // cannot be read or written, failed runs there (on the writer's thread)
    // with the file and what happened; the word is still accepted for the
    // run, and the list keeps the words it had.
    void addToDictionary(const QString &word, std::function<void(const QString &reason)> failed = {});

    // Tests only: the dictionary instance() gives from now on (null: none).
    static void setInstanceForTesting(std::unique_ptr<SpellChecker> checker);

    // The words of a text with their position and length, as checked.
    struct Word {
        int start;
        int length;
    };
    static QList<Word> WordsOf(const QString &text);

private:
    std::string encode(const QString &word) const;
    QString decode(const std::string &word) const;

    QString m_affixFile;
    QString m_personalFile;
    std::unique_ptr<Hunspell> m_hunspell;
    QString m_encoding;
    // Writes the personal list, one word at a time.
    std::unique_ptr<QThreadPool> m_writer;
};

class QMenu;
class QPoint;

namespace SpellCheck {

struct Texts {
    K_TEXT(SpellCheck, kAddToDictionary, "Add to Dictionary")
    K_TEXT(SpellCheck, kNoSuggestions, "No Suggestions")
    K_TEXT(SpellCheck, kNotAdded, "The word could not be added to the dictionary: %1")
};

// Makes the field check its spelling as the customer types, offer
// suggestions in its context menu and hide its selection without focus.
void attach(QPlainTextEdit *field);

// The field's underlined words, in text order.
QStringList MarkedWords(const QPlainTextEdit *field);

// The field's context menu for a click at pos (field's viewport
// coordinates): on a misspelt word its suggestions (each replaces the word)
// and "Add to Dictionary" first, then the field's standard items. The
// caller owns and shows it.
QMenu *ContextMenu(QPlainTextEdit *field, const QPoint &pos);

} // namespace SpellCheck
