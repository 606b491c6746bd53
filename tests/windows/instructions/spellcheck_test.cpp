// Spell checking in the instruction fields: which dictionary a locale gets,
// the English dictionary's answers and the personal word list, and the
// fields of the real window: underlined words, the context menu's
// suggestions and "Add to Dictionary", and a selection hidden without focus.
#include "instructionsfixture.h"

#include "app/core/notificationtexts.h"
#include "diskwaits.h"
#include "windows/instructions/spellcheck.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

#include <sys/stat.h>

namespace {

// Where the system's English dictionary lies (installed with the project's
// packages).
QString englishDictionary()
{
    return SpellChecker::DictionaryFor(QLocale(QLocale::English, QLocale::UnitedStates),
                                       SpellChecker::DictionaryFolders());
}

// A checker once its dictionary has arrived.
std::unique_ptr<SpellChecker> loadedChecker(const QString &affixFile, const QString &personalFile)
{
    auto checker = std::make_unique<SpellChecker>(affixFile, personalFile);
    QSignalSpy arrival(checker.get(), &SpellChecker::dictionaryArrived);
    EXPECT_TRUE(arrival.wait(60000)) << "the dictionary never arrived";
    return checker;
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(SpellDictionary, TheLocalesOwnThenItsLanguageThenEnglish)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    for (const char *base : {"de_DE", "en_GB", "pt_BR"}) {
        touch(QDir(first.path()).filePath(QLatin1String(base) + ".aff"));
        touch(QDir(first.path()).filePath(QLatin1String(base) + ".dic"));
    }
    touch(QDir(second.path()).filePath("fr_FR.aff")); // no word list: unusable
    touch(QDir(second.path()).filePath("en_US.aff"));
    touch(QDir(second.path()).filePath("en_US.dic"));
    const QStringList folders = {first.path(), second.path()};
    const struct {
        QLocale locale;
        QString expected;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), QDir(first.path()).filePath("de_DE.aff")},
        {QLocale(QLocale::German, QLocale::Austria), QDir(first.path()).filePath("de_DE.aff")},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), QDir(first.path()).filePath("pt_BR.aff")},
        {QLocale(QLocale::French, QLocale::France), QDir(second.path()).filePath("en_US.aff")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QDir(first.path()).filePath("en_GB.aff")},
        // Another country's English before the fall-back.
        {QLocale(QLocale::English, QLocale::Australia), QDir(first.path()).filePath("en_GB.aff")},
        {QLocale::c(), QDir(second.path()).filePath("en_US.aff")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpellChecker::DictionaryFor(c.locale, folders), c.expected) << c.locale.name().toStdString();
    // English of another country when there is no American English.
    EXPECT_EQ(SpellChecker::DictionaryFor(QLocale(QLocale::French, QLocale::France), {first.path()}),
              QDir(first.path()).filePath("en_GB.aff"));
    EXPECT_TRUE(SpellChecker::DictionaryFor(QLocale(QLocale::French, QLocale::France), {}).isEmpty());
}

TEST(SpellDictionary, WordsAreLettersAndCodesAreLeftAlone)
{
    const QString text = QStringLiteral("Print 8x10 on IMG_0042, don't crop; a RGB 'tset'.");
    QStringList words;
    for (const SpellChecker::Word &w : SpellChecker::WordsOf(text))
        words << text.mid(w.start, w.length);
    EXPECT_EQ(words, QStringList({"Print", "on", "don't", "crop", "tset"}));
}

TEST(SpellDictionary, EnglishAnswersAndThePersonalWordsStay)
{
    const QString english = englishDictionary();
    ASSERT_FALSE(english.isEmpty()) << "no English dictionary: scripts/deps.sh installs hunspell-en-us";
    QTemporaryDir folder;
    const QString personal = QDir(folder.path()).filePath("Personal Dictionary.txt");
    {
        auto checker = loadedChecker(english, personal);
        ASSERT_TRUE(checker->isUsable());
        EXPECT_TRUE(checker->isCorrect("photograph"));
        EXPECT_FALSE(checker->isCorrect("tset"));
        EXPECT_TRUE(checker->suggestions("tset").contains("test"));
        EXPECT_FALSE(checker->isCorrect("Lumbrel"));
        std::atomic<bool> failed{false};
        checker->addToDictionary("Lumbrel", [&failed](const QString &) { failed = true; });
        EXPECT_TRUE(checker->isCorrect("Lumbrel"));
        checker->addToDictionary("Tessary", [&failed](const QString &) { failed = true; });
        EXPECT_TRUE(checker->isCorrect("Tessary"));
        checker.reset(); // waits for its writer
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(testsupport::readFile(personal), "Lumbrel\nTessary\n");
    EXPECT_EQ(QFile::permissions(personal) & 0x0077, QFile::Permissions());
    const auto later = loadedChecker(english, personal);
    EXPECT_TRUE(later->isCorrect("Lumbrel"));
    EXPECT_FALSE(later->isCorrect("tset"));

    // No dictionary: nothing is wrong and nothing is offered.
    const auto none = loadedChecker(QString(), personal);
    EXPECT_FALSE(none->isUsable());
    EXPECT_TRUE(none->isCorrect("tset"));
    EXPECT_TRUE(none->suggestions("tset").isEmpty());
}

class SpellingFields : public InstructionsFixture {
protected:
    void SetUp() override
    {
        InstructionsFixture::SetUp();
        if (HasFatalFailure())
            return;
        const QString english = englishDictionary();
        ASSERT_FALSE(english.isEmpty()) << "no English dictionary: scripts/deps.sh installs hunspell-en-us";
        personal = QDir(words.path()).filePath("Personal Dictionary.txt");
        SpellChecker::setInstanceForTesting(loadedChecker(english, personal));
    }
    void TearDown() override
    {
        SpellChecker::setInstanceForTesting(nullptr);
        InstructionsFixture::TearDown();
    }
    // The viewport position of the character at index of the field's text.
    static QPoint at(QPlainTextEdit *field, int index)
    {
        QTextCursor cursor(field->document());
        cursor.setPosition(index);
        return field->cursorRect(cursor).center() + QPoint(1, 0);
    }
    static QStringList texts(const QMenu *menu)
    {
        QStringList list;
        for (const QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    }

    QTemporaryDir words;
    QString personal;
};

TEST_F(SpellingFields, MisspeltWordsAreUnderlinedAndTheMenuMendsThem)
{
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *field = window->SpecialInstructionsField(1);
    field->setFocus();
    QTest::keyClicks(field, "Plaese print 8x10 on matte");
    EXPECT_EQ(SpellCheck::MarkedWords(field), QStringList({"Plaese"}));

    std::unique_ptr<QMenu> menu(SpellCheck::ContextMenu(field, at(field, 2)));
    const QStringList items = texts(menu.get());
    ASSERT_TRUE(items.contains("Please")) << items.join(" | ").toStdString();
    const int add = items.indexOf(SpellCheck::Texts::kAddToDictionary());
    ASSERT_GT(add, items.indexOf("Please"));
    EXPECT_EQ(items.value(add + 1), "-");
    EXPECT_GT(items.size(), add + 2) << "the field's own items follow";
    menu->actions().at(items.indexOf("Please"))->trigger();
    EXPECT_EQ(field->toPlainText(), "Please print 8x10 on matte");
    EXPECT_TRUE(SpellCheck::MarkedWords(field).isEmpty());

    // A word of the customer's own: added once, never marked again, in
    // either field, also after the next start.
    QTest::keyClicks(field, " by Tessary");
    EXPECT_EQ(SpellCheck::MarkedWords(field), QStringList({"Tessary"}));
    QPlainTextEdit *other = window->SpecialInstructionsField(0);
    other->setReadOnly(false);
    other->setPlainText("Tessary");
    EXPECT_EQ(SpellCheck::MarkedWords(other), QStringList({"Tessary"}));
    menu.reset(SpellCheck::ContextMenu(field, at(field, field->toPlainText().size() - 3)));
    const QStringList again = texts(menu.get());
    ASSERT_TRUE(again.contains(SpellCheck::Texts::kAddToDictionary())) << again.join(" | ").toStdString();
    menu->actions().at(again.indexOf(SpellCheck::Texts::kAddToDictionary()))->trigger();
    EXPECT_TRUE(SpellCheck::MarkedWords(field).isEmpty());
    EXPECT_TRUE(SpellCheck::MarkedWords(other).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return testsupport::readFile(personal) == "Tessary\n"; }, 60000))
        << testsupport::readFile(personal).toStdString();
    EXPECT_TRUE(loadedChecker(englishDictionary(), personal)->isCorrect("Tessary"));

    // A word spelt right offers only the field's own items.
    menu.reset(SpellCheck::ContextMenu(field, at(field, 8)));
    EXPECT_FALSE(texts(menu.get()).contains(SpellCheck::Texts::kAddToDictionary()));
}

// The words the customer adds, one right after the other: each is accepted
// at once, and the list gets them after the words it had, in their order,
// written by the checker's writer: the GUI thread neither reads the list
// nor waits for its sync.
TEST_F(SpellingFields, AddedWordsReachTheListInOrderWithoutTheGuiThreadWaiting)
{
    ASSERT_TRUE(testsupport::writeFile(personal, "Lumbrel"));
    SpellChecker::setInstanceForTesting(loadedChecker(englishDictionary(), personal));
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *field = window->SpecialInstructionsField(1);
    field->setFocus();
    QTest::keyClicks(field, "Tessary and Vedrera for Lumbrel");
    ASSERT_EQ(SpellCheck::MarkedWords(field), QStringList({"Tessary", "Vedrera"}));
    DiskWaits::start({"/Personal Dictionary.txt"});
    for (const int inWord : {2, 14}) {
        std::unique_ptr<QMenu> menu(SpellCheck::ContextMenu(field, at(field, inWord)));
        const QStringList items = texts(menu.get());
        ASSERT_TRUE(items.contains(SpellCheck::Texts::kAddToDictionary())) << items.join(" | ").toStdString();
        menu->actions().at(items.indexOf(SpellCheck::Texts::kAddToDictionary()))->trigger();
    }
    EXPECT_TRUE(SpellCheck::MarkedWords(field).isEmpty());
    // The checker's end waits for its writer.
    SpellChecker::setInstanceForTesting(nullptr);
    const DiskWaits::Counts gui = DiskWaits::onGuiThread();
    const DiskWaits::Counts writer = DiskWaits::elsewhere();
    EXPECT_EQ(gui.syncs, 0);
    EXPECT_EQ(gui.reads, 0);
    EXPECT_GE(writer.syncs, 2);
    EXPECT_EQ(writer.reads, 2);
    EXPECT_EQ(testsupport::readFile(personal), "Lumbrel\nTessary\nVedrera\n");
    EXPECT_TRUE(notices().isEmpty()) << notices().join('\n').toStdString();
}

// A word the list cannot take is still accepted for the run; the customer
// is told which file and what happened, and the list keeps what it had.
TEST_F(SpellingFields, AWordTheListCannotTakeIsAcceptedAndTheCustomerIsTold)
{
    const struct {
        const char *what;
        const char *list; // the file in the list's place, made by make
        bool (*make)(const QString &list);
        const char *said;
    } cases[] = {
        {"no file under the list's name", "Personal Dictionary.txt",
         [](const QString &list) { return ::mkfifo(QFile::encodeName(list).constData(), 0600) == 0; },
         "it could not be read (not a file)"},
        {"the list's folder removed", "Gone/Personal Dictionary.txt",
         [](const QString &list) { return QDir(QFileInfo(list).absolutePath()).removeRecursively(); },
         "the folder no longer exists"},
    };
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *field = window->SpecialInstructionsField(1);
    field->setFocus();
    QTest::keyClicks(field, "Vedrera");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString list = QDir(words.path()).filePath(QLatin1String(c.list));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(list).absolutePath()));
        SpellChecker::setInstanceForTesting(loadedChecker(englishDictionary(), list));
        ASSERT_TRUE(c.make(list));
        Notifications::instance()->clearHistory();
        field->setPlainText("Vedrera");
        ASSERT_EQ(SpellCheck::MarkedWords(field), QStringList({"Vedrera"}));
        std::unique_ptr<QMenu> menu(SpellCheck::ContextMenu(field, at(field, 2)));
        const QStringList items = texts(menu.get());
        ASSERT_TRUE(items.contains(SpellCheck::Texts::kAddToDictionary())) << items.join(" | ").toStdString();
        menu->actions().at(items.indexOf(SpellCheck::Texts::kAddToDictionary()))->trigger();
        EXPECT_TRUE(SpellCheck::MarkedWords(field).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 60000));
        ASSERT_EQ(notices().size(), 1) << notices().join('\n').toStdString();
        EXPECT_TRUE(notices().constFirst().startsWith(GlobalMethods::kGrowlError() + ": "))
            << notices().constFirst().toStdString();
        EXPECT_TRUE(notices().constFirst().contains(SpellCheck::Texts::kNotAdded().arg(list + ": " + c.said)))
            << notices().constFirst().toStdString();
        // Kept as it was: still no regular file, or still gone.
        EXPECT_FALSE(QFileInfo(list).isFile());
    }
    SpellChecker::setInstanceForTesting(nullptr);
}

// The run's first check makes the checker: its dictionary and the personal
// list are read on the checker's own thread, never on the GUI thread. Both
// fields show their text unmarked meanwhile, their menus without
// suggestions, and are marked once the one dictionary arrives; a word added
// meanwhile is taken in and written to the list after the words it had.
TEST_F(SpellingFields, TheFirstCheckReadsTheDictionaryOffTheGuiThread)
{
    const struct {
        const char *what;
        bool dictionary;
        bool listReadable; // else a FIFO stands in its place
        QStringList marked;
    } cases[] = {
        {"a dictionary and the customer's list", true, true, {"Vedrera"}},
        {"no dictionary", false, true, {}},
        {"a list that cannot be read", true, false, {"Vedrera", "Lumbrel"}},
    };
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *field = window->SpecialInstructionsField(1);
    QPlainTextEdit *other = window->SpecialInstructionsField(0);
    other->setReadOnly(false);
    const QString text = QStringLiteral("Tessary and Vedrera for Lumbrel");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString list = QDir(folder.path()).filePath("Personal Dictionary.txt");
        if (c.listReadable)
            ASSERT_TRUE(testsupport::writeFile(list, "Lumbrel\n"));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        const QString affix = c.dictionary ? englishDictionary() : QDir(folder.path()).filePath("en_US.aff");
        SpellChecker::makeAnewForTesting(affix, list);
        DiskWaits::start({".aff", ".dic", "/Personal Dictionary.txt"});
        DiskWaits::hold();
        const auto released = qScopeGuard([] { DiskWaits::release(); });

        field->setPlainText(text);
        SpellChecker *checker = SpellChecker::instance();
        ASSERT_NE(checker, nullptr);
        QSignalSpy arrival(checker, &SpellChecker::dictionaryArrived);
        other->setPlainText(text);
        EXPECT_EQ(SpellChecker::instance(), checker) << "a second checker";
        EXPECT_TRUE(SpellCheck::MarkedWords(field).isEmpty());
        std::unique_ptr<QMenu> menu(SpellCheck::ContextMenu(field, at(field, 14)));
        EXPECT_FALSE(texts(menu.get()).contains(SpellCheck::Texts::kAddToDictionary()))
            << texts(menu.get()).join(" | ").toStdString();
        menu.reset();
        QString failure;
        checker->addToDictionary("Tessary", [&failure](const QString &reason) { failure = reason; });
        DiskWaits::release();

        ASSERT_TRUE(arrival.wait(60000)) << "the dictionary never arrived";
        EXPECT_EQ(checker->isUsable(), c.dictionary);
        EXPECT_EQ(SpellCheck::MarkedWords(field), c.marked);
        EXPECT_EQ(SpellCheck::MarkedWords(other), c.marked);
        // Its end waits for the list's writing.
        SpellChecker::setInstanceForTesting(nullptr);
        const DiskWaits::Counts gui = DiskWaits::onGuiThread();
        EXPECT_EQ(gui.reads, 0);
        EXPECT_EQ(gui.syncs, 0);
        // Elsewhere: the dictionary's two files and the list, then the list
        // again for the word added.
        EXPECT_GE(DiskWaits::elsewhere().reads, c.dictionary ? 4 : 1);
        if (c.listReadable) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_EQ(testsupport::readFile(list), "Lumbrel\nTessary\n");
        } else {
            EXPECT_EQ(failure, list + ": it could not be read (not a file)");
            EXPECT_FALSE(QFileInfo(list).isFile());
        }
    }
}

// A right click on a misspelt word in the window's field opens the menu
// with its suggestions; choosing one mends the word.
TEST_F(SpellingFields, ARightClickOnAMisspeltWordOffersItsSuggestions)
{
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        QPlainTextEdit *field = window->SpecialInstructionsField(i);
        field->setReadOnly(false);
        field->setFocus();
        field->setPlainText("Plaese crop");
        QStringList shown;
        QTimer::singleShot(0, [&shown] {
            ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 60000));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            shown = texts(menu);
            const int please = shown.indexOf("Please");
            if (please >= 0)
                menu->actions().at(please)->trigger();
            menu->close();
        });
        const QPoint pos = at(field, 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, pos, field->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(field->viewport(), &click);
        EXPECT_TRUE(shown.contains("Please")) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(SpellCheck::Texts::kAddToDictionary())) << shown.join(" | ").toStdString();
        EXPECT_EQ(field->toPlainText(), "Please crop");
    }
}

TEST_F(SpellingFields, ASelectionIsHiddenWhileTheFieldHasNoFocus)
{
    withImages(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QPlainTextEdit *field = window->SpecialInstructionsField(1);
    field->setFocus();
    QTest::keyClicks(field, "Crop to fit");
    field->selectAll();
    const QImage focused = field->viewport()->grab().toImage();

    window->SpecialInstructionsField(0)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->hasFocus(); }, 60000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->textCursor().hasSelection());
    const QImage selected = field->viewport()->grab().toImage();
    QTextCursor plain = field->textCursor();
    plain.clearSelection();
    field->setTextCursor(plain);
    const QImage unselected = field->viewport()->grab().toImage();
    EXPECT_NE(focused, unselected) << "the selection shows while the field has the focus";
    EXPECT_EQ(selected, unselected) << "the selection shows without the focus";
}
