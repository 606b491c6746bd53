// Spell checking as the customer types, for the instruction fields.
//
// SpellChecker wraps one Hunspell dictionary: the one of the interface's
// language (its locale's "ll_CC", then any dictionary of the language "ll"),
// falling back to English ("en_US", then any "en_*"), found in the system's
// dictionary folders. Words the customer adds are kept for later runs in
// "Personal Dictionary.txt" in the program's folder, one word a line, and
// are never marked again. Without any dictionary nothing is marked and
// nothing is offered.
//
// The checker is made at once; its dictionary and the personal words are
// read on a thread of the checker's own, which then writes the words added
// to the list, one after the other, so that neither the first check nor
// adding a word waits for the disk. Until the dictionary has arrived
// (dictionaryArrived(), on the GUI thread) every word counts as right; a
// word added meanwhile is taken in as it arrives, and written after it.
// Hunspell itself is used on the GUI thread alone once it has arrived.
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
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class Hunspell;
class QPlainTextEdit;
class QThreadPool;

class SpellChecker : public QObject {
    Q_OBJECT

public:
    // The run's one checker, made on the first call, its dictionary (the one
    // that suits the locale) still on its way; nullptr only where a test
    // set none.
    static SpellChecker *instance();

    // The affix file (".aff"; the word list is beside it as ".dic") that
    // suits the locale among the folders: "ll_CC", then "ll" or "ll_*", then
    // "en_US", then "en_*". Empty when none.
    static QString DictionaryFor(const QLocale &locale, const QStringList &folders);
    // The system's dictionary folders.
    static QStringList DictionaryFolders();

    // A checker whose dictionary is read from an affix file (the word list
    // is beside it; empty: none) on the checker's thread. The personal
    // words are read from and added to personalFile (empty: kept for the
    // run only).
    SpellChecker(const QString &affixFile, const QString &personalFile);
    // Waits for the checker's thread: the reading, and the words still
    // being written to the personal list.
    ~SpellChecker() override;
    // Whether the dictionary's reading has ended, with one or without.
    bool hasArrived() const { return m_arrived; }
    bool isUsable() const { return m_hunspell != nullptr; }

    // Whether the word is spelt right (a word the dictionary cannot even
    // take, or any word without a dictionary, counts as right).
    bool isCorrect(const QString &word) const;
    QStringList suggestions(const QString &word) const;
    // Adds the word for this run at once (or as the dictionary arrives),
    // and to the personal word list on the checker's thread, after the
    // words added before it. Where the list cannot be read or written,
    // failed runs there (on that thread) with the file and what happened;
    // the word is still accepted for the run, and the list keeps the words
    // it had.
    void addToDictionary(const QString &word, std::function<void(const QString &reason)> failed = {});

    // Tests only: the checker instance() gives from now on (null: none).
    static void setInstanceForTesting(std::unique_ptr<SpellChecker> checker);
    // Tests only: the next instance() makes a checker anew, as on a run's
    // first check, from these files.
    static void makeAnewForTesting(const QString &affixFile, const QString &personalFile);

    // The words of a text with their position and length, as checked.
    struct Word {
        int start;
        int length;
    };
    static QList<Word> WordsOf(const QString &text);

signals:
    // The dictionary has been read (or found missing): from now on words
    // are checked.
    void dictionaryArrived();

private:
    SpellChecker(std::function<QString()> affixFile, const QString &personalFile);
    // On the GUI thread: the dictionary read (null: none) with its encoding.
    void arrive(std::unique_ptr<Hunspell> hunspell, const QString &encoding);
    std::string encode(const QString &word) const;
    QString decode(const std::string &word) const;

    QString m_personalFile;
    bool m_arrived = false;
    std::unique_ptr<Hunspell> m_hunspell;
    QString m_encoding;
    // Words added before the dictionary arrived, for it to take in.
    QStringList m_waiting;
    // Reads the dictionary, then writes the personal list, one word at a
    // time.
    std::unique_ptr<QThreadPool> m_worker;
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
