// Deleting services in the special-instructions window, and the question
// that a service ordered for all images asks first. After every deletion
// the totals equal those of pricing the remaining order from nothing.
#include "instructionsfixture.h"

#include "app/core/notificationtexts.h"
#include "windows/instructions/globalorderdeletioncheck.h"
#include "windows/instructions/orderrecords.h"
#include "windows/main/mainhooks.h"
#include "windows/orderentry/globalorderadditionchecker.h"

#include <QLabel>
#include <QTimer>

namespace {

using InstructionsDeleting = InstructionsFixture;
using InstructionsQuestion = InstructionsFixture;

const QString kTypesetRecord = QStringLiteral("Quantity:  1\nPhoto Print\n5x7\nTypesetting:  per instructions\n---\n");

TEST_F(InstructionsDeleting, OneOfSeveralOwnServicesLeavesTheTotalsAndKeepsTheInstructions)
{
    Main *main = withImages(2);
    line(0).OrderForThisFile = prints(2) + canvas(1) + prints(3, "5x7");
    line(0).Details = QStringLiteral("crop");
    line(0).CustomTypesetting = QStringLiteral("Happy Birthday");
    line(1).OrderForThisFile = prints(1);
    SpecialInstructions *window = showOrder(0);

    deleteRow(window, 0, 1);
    const QStringList totals = sortedSummary();
    EXPECT_EQ(totals, summaryFromScratch());
    EXPECT_EQ(line(0).OrderForThisFile, prints(2) + prints(3, "5x7"));
    EXPECT_EQ(rowsOf(window->OrderList(0)).size(), 2);
    EXPECT_EQ(line(0).Details, "crop");
    EXPECT_EQ(line(0).CustomTypesetting, "Happy Birthday");
    EXPECT_EQ(line(1).OrderForThisFile, prints(1));
    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(main->ListText()->toPlainText(), line(0).OrderForThisFile);
    EXPECT_FALSE(marked(main, 0));
}

TEST_F(InstructionsDeleting, TheGreetingGoesOnlyWithTheServiceThatCarriesItsTypesetting)
{
    withImages(1);
    line(0).OrderForThisFile = prints(2) + kTypesetRecord + canvas(1);
    line(0).CustomTypesetting = QStringLiteral("Happy Birthday");
    SpecialInstructions *window = showOrder(0);

    deleteRow(window, 0, 2);
    EXPECT_EQ(line(0).CustomTypesetting, "Happy Birthday");
    deleteRow(window, 0, 1);
    EXPECT_TRUE(line(0).CustomTypesetting.isEmpty());
    EXPECT_EQ(window->SpecialInstructionsField(0)->toPlainText(), "");
    const QStringList totals = sortedSummary();
    EXPECT_EQ(totals, summaryFromScratch());
}

TEST_F(InstructionsDeleting, InstructionsAreClearedOnlyForImagesLeftWithNoServiceAtAll)
{
    Main *main = withImages(3);
    line(0).OrderForThisFile = prints(1);
    line(0).Details = QStringLiteral("a's own");
    line(1).Details = QStringLiteral("b's own");
    line(2).OrderForThisFile = canvas(1);
    line(2).Details = QStringLiteral("c's own");
    state->GlobalOrder = prints(2, "5x7");
    state->GlobalInstructions = QStringLiteral("rush");
    SpecialInstructions *window = showOrder(0);

    // The order for all images still covers images 0 and 1.
    deleteRow(window, 0, 0);
    EXPECT_EQ(line(0).Details, "a's own");
    EXPECT_EQ(line(1).Details, "b's own");
    EXPECT_FALSE(marked(main, 0));
    EXPECT_FALSE(window->showsNotice());
    EXPECT_EQ(window->SpecialInstructionsField(0)->toPlainText(), "a's own");

    // Without it, they have nothing: instructions gone, rows marked, the
    // notice; image 2 keeps its own.
    answer = Answer::All;
    deleteRow(window, 1, 0);
    EXPECT_TRUE(line(0).Details.isEmpty());
    EXPECT_TRUE(line(1).Details.isEmpty());
    EXPECT_EQ(line(2).Details, "c's own");
    EXPECT_TRUE(marked(main, 0));
    EXPECT_TRUE(marked(main, 1));
    EXPECT_FALSE(marked(main, 2));
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());
    EXPECT_TRUE(window->SpecialInstructionsField(1)->toPlainText().isEmpty());
    EXPECT_TRUE(window->showsNotice());
    EXPECT_EQ(main->ListText()->toPlainText(), Main::kNothing());
    const QStringList totals = sortedSummary();
    EXPECT_EQ(totals, summaryFromScratch());
}

TEST_F(InstructionsDeleting, AServiceForAllImagesGoesAsTheQuestionIsAnswered)
{
    withImages(3);
    for (Answer given : {Answer::Cancel, Answer::All, Answer::ThisImage}) {
        SCOPED_TRACE(int(given));
        line(0).OrderForThisFile = prints(1);
        line(0).Details = QStringLiteral("a's own");
        line(1).OrderForThisFile.clear();
        line(2).OrderForThisFile.clear();
        line(2).Details.clear();
        state->GlobalOrder = prints(2, "5x7") + canvas(1);
        state->GlobalInstructions = QStringLiteral("rush\n");
        SpecialInstructions *window = showOrder(1);
        const QStringList before = sortedSummary();
        answer = given;
        questions = 0;

        deleteRow(window, 1, 0);
        EXPECT_EQ(questions, 1);
        EXPECT_FALSE(window->cancelled);
        EXPECT_FALSE(window->DeleteButton(1)->isEnabled());
        const QStringList totals = sortedSummary();
        EXPECT_EQ(totals, summaryFromScratch());
        if (given == Answer::Cancel) {
            EXPECT_EQ(totals, before);
            EXPECT_EQ(state->GlobalOrder, prints(2, "5x7") + canvas(1));
            EXPECT_EQ(window->OrderList(1)->count(), 2);
            EXPECT_EQ(line(0).OrderForThisFile, prints(1));
            continue;
        }
        EXPECT_EQ(state->GlobalOrder, canvas(1));
        EXPECT_EQ(rowsOf(window->OrderList(1)), QStringList({"Quantity:  1\nCanvas\n11x14\n"}));
        EXPECT_TRUE(line(1).OrderForThisFile.isEmpty());
        if (given == Answer::All) {
            EXPECT_EQ(line(0).OrderForThisFile, prints(1));
            EXPECT_EQ(line(0).Details, "a's own");
            EXPECT_TRUE(line(2).OrderForThisFile.isEmpty());
        } else {
            // The other images keep it as their own, with the instructions
            // for all images on a line of their own.
            EXPECT_EQ(line(0).OrderForThisFile, prints(1) + prints(2, "5x7"));
            EXPECT_EQ(line(2).OrderForThisFile, prints(2, "5x7"));
            EXPECT_EQ(line(0).Details, "a's own\nrush");
            EXPECT_EQ(line(2).Details, "rush");
            EXPECT_TRUE(line(1).Details.isEmpty());
        }
    }
}

TEST_F(InstructionsDeleting, ThisImageTwiceGivesTheOtherImagesTheInstructionsOnce)
{
    withImages(2);
    line(1).Details = QStringLiteral("b's own");
    state->GlobalOrder = prints(2, "5x7") + canvas(1);
    state->GlobalInstructions = QStringLiteral("rush");
    SpecialInstructions *window = showOrder(0);
    answer = Answer::ThisImage;

    deleteRow(window, 1, 0);
    deleteRow(window, 1, 0);
    EXPECT_EQ(line(1).OrderForThisFile, prints(2, "5x7") + canvas(1));
    EXPECT_EQ(line(1).Details, "b's own\nrush");
    // The order for all images is empty now, and its instructions with it.
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());
    EXPECT_TRUE(line(0).OrderForThisFile.isEmpty());
    EXPECT_TRUE(window->showsNotice());
    const QStringList totals = sortedSummary();
    EXPECT_EQ(totals, summaryFromScratch());
}

TEST_F(InstructionsDeleting, ClosingTheQuestionWithoutAnAnswerDeletesNothing)
{
    InstructionsHooks::resetToDefaults();
    withImages(2);
    state->GlobalOrder = prints(2, "5x7");
    SpecialInstructions *window = showOrder(0);
    window->OrderedGlobally = true; // an earlier "All"
    const QStringList before = sortedSummary();

    int asked = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&asked] {
        if (auto *question = qobject_cast<GlobalOrderDeletionCheck *>(QApplication::activeModalWidget())) {
            ++asked;
            question->close();
        }
    });
    closer.start(20);
    deleteRow(window, 1, 0);
    closer.stop();

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(state->GlobalOrder, prints(2, "5x7"));
    EXPECT_EQ(window->OrderList(1)->count(), 1);
    EXPECT_EQ(sortedSummary(), before);
    EXPECT_FALSE(window->cancelled);
}

TEST_F(InstructionsDeleting, DeleteIsOnOnlyWhileARowOfItsListIsSelected)
{
    withImages(1);
    line(0).OrderForThisFile = prints(1) + canvas(1);
    state->GlobalOrder = prints(2, "5x7");
    SpecialInstructions *window = showOrder(0);
    ASSERT_TRUE(activate(window));
    QListWidget *own = window->OrderList(0);
    QListWidget *all = window->OrderList(1);

    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());
    own->setCurrentRow(0);
    EXPECT_TRUE(window->DeleteButton(0)->isEnabled());
    own->clearSelection();
    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());

    // A press that finds no row selected deletes nothing.
    const QStringList before = sortedSummary();
    window->DeleteButton(0)->setEnabled(true);
    window->DeleteButton(0)->click();
    EXPECT_EQ(own->count(), 2);
    EXPECT_EQ(sortedSummary(), before);
    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());

    // A press in one list turns the other's button off and leaves its
    // selection; the press selects in its own list.
    all->setCurrentRow(0);
    EXPECT_TRUE(window->DeleteButton(1)->isEnabled());
    QTest::mouseClick(own->viewport(), Qt::LeftButton, {}, own->visualItemRect(own->item(1)).center());
    EXPECT_FALSE(window->DeleteButton(1)->isEnabled());
    EXPECT_EQ(window->OrderList(1)->selectedRow(), 0);
    EXPECT_TRUE(window->DeleteButton(0)->isEnabled());
    EXPECT_EQ(window->OrderList(0)->selectedRow(), 1);

    // Pressing the row already selected turns its button on again after a
    // field had the focus.
    window->SpecialInstructionsField(1)->setFocus();
    EXPECT_FALSE(window->DeleteButton(0)->isEnabled());
    QTest::mouseClick(own->viewport(), Qt::LeftButton, {}, own->visualItemRect(own->item(1)).center());
    EXPECT_TRUE(window->DeleteButton(0)->isEnabled());
}

// The customer adds an image and answers that the order for all images
// does not cover it, while the window is open: the window lists the moved
// services at once, and a deletion made before the listing has ended
// leaves every image with what it had, less the service deleted.
TEST_F(InstructionsDeleting, TheOrderFoldedIntoTheImagesIsListedAtOnce)
{
    Main *main = withImages(3);
    line(0).OrderForThisFile = canvas(1);
    state->GlobalOrder = prints(2);
    SpecialInstructions *window = showOrder(0);
    ASSERT_EQ(rowsOf(window->OrderList(1)), OrderRecords::Rows(prints(2)));
    MainHooks::askGlobalOrderAddition = [](QWidget *) { GlobalOrderAdditionChecker::FoldIntoExistingImages(); };

    main->SortFilesAndDrawThumbs(jpeg("more/d.jpg"));
    EXPECT_TRUE(state->GlobalOrder.isEmpty());
    EXPECT_EQ(rowsOf(window->OrderList(0)), OrderRecords::Rows(canvas(1) + prints(2)));
    EXPECT_EQ(window->OrderList(1)->count(), 0);

    // The prints go from this image only; the others keep theirs, once.
    deleteRow(window, 0, 1);
    EXPECT_EQ(questions, 0);
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(main->FileList()->count(), 4);
    EXPECT_EQ(line(0).OrderForThisFile, canvas(1));
    EXPECT_EQ(line(1).OrderForThisFile, prints(2));
    EXPECT_EQ(line(2).OrderForThisFile, prints(2));
    EXPECT_TRUE(line(3).OrderForThisFile.isEmpty());
    const QStringList totals = sortedSummary();
    EXPECT_EQ(totals, summaryFromScratch());
    EXPECT_EQ(totals, QStringList({"1:\tCanvas\t11x14\t69.00\n", "4:\tPhoto Print\t4x6\t0.35\n"}));
}

// A writer that changes the order texts without telling the window (here
// the test itself): a deletion never writes the old lists back over the new
// texts. Nothing is deleted, the lists show the texts as they are, and the
// customer is told; the next deletion works on those.
TEST_F(InstructionsDeleting, ListsFilledFromOlderTextsAreNeverWrittenBack)
{
    const struct {
        const char *what;
        qint64 list;
        bool duringTheQuestion;
        bool cancel = false;
    } cases[] = {
        {"own service, texts changed before", 0, false},
        {"service for all, texts changed before", 1, false},
        {"service for all, texts changed while asking", 1, true},
        // Nothing was to be deleted: the lists follow, nothing is said.
        {"service for all, texts changed while asking, then Cancel", 1, true, true},
    };
    withImages(2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line(0).OrderForThisFile = canvas(1);
        line(1).OrderForThisFile.clear();
        state->GlobalOrder = prints(2);
        SpecialInstructions *window = showOrder(0);
        Notifications::instance()->clearHistory();
        // What "No" to the added-images question does, untold.
        auto foldUntold = [this] {
            for (const auto &l : GlobalMethods::CollectedOrderData)
                l->OrderForThisFile += state->GlobalOrder;
            state->GlobalOrder.clear();
        };
        InstructionsHooks::askGlobalOrderDeletion = [&](SpecialInstructions *asking) {
            ++questions;
            if (c.duringTheQuestion)
                foldUntold();
            asking->OrderedGlobally = false;
            asking->cancelled = c.cancel;
        };
        if (!c.duringTheQuestion)
            foldUntold();
        // The texts as the untold writer leaves them.
        const QString own0 = canvas(1) + prints(2);
        const QString own1 = prints(2);

        deleteRow(window, c.list, 0);
        EXPECT_EQ(line(0).OrderForThisFile, own0);
        EXPECT_EQ(line(1).OrderForThisFile, own1);
        EXPECT_TRUE(state->GlobalOrder.isEmpty());
        const QStringList told({GlobalMethods::kGrowlError() + ": " + SpecialInstructions::kServicesChanged()});
        EXPECT_EQ(notices(), c.cancel ? QStringList() : told);
        EXPECT_EQ(rowsOf(window->OrderList(0)), OrderRecords::Rows(own0));
        EXPECT_EQ(window->OrderList(1)->count(), 0);
        EXPECT_FALSE(window->DeleteButton(c.list)->isEnabled());

        // Deleting again works on the texts as they are.
        deleteRow(window, 0, 0);
        EXPECT_EQ(line(0).OrderForThisFile, prints(2));
        EXPECT_EQ(line(1).OrderForThisFile, own1);
        EXPECT_EQ(notices().size(), c.cancel ? 0 : 1);
        const QStringList totals = sortedSummary();
        EXPECT_EQ(totals, summaryFromScratch());
    }
}

TEST_F(InstructionsQuestion, EachAnswerLandsInTheAskingWindowAndClosingWithoutOneCancels)
{
    SpecialInstructions *window = SpecialInstructions::instance();
    {
        GlobalOrderDeletionCheck question(window);
        EXPECT_EQ(question.windowTitle(), "Confirm Deletion of Order");
        EXPECT_EQ(question.size(), QSize(454, 147));
        EXPECT_EQ(question.StaticText1()->text(),
                  "You are deleting an order which was applied to all images.  Delete for this image only, or for all?");
        EXPECT_EQ(question.PushButton1()->text(), "This Image");
        EXPECT_EQ(question.PushButton2()->text(), "All");
        EXPECT_EQ(question.PushButton3()->text(), "Cancel");
        EXPECT_TRUE(question.PushButton1()->isDefault());
    }

    struct Case {
        const char *name;
        bool globallyBefore;
        std::function<void(GlobalOrderDeletionCheck &)> act;
        bool globally;
        bool cancelled;
    };
    const Case cases[] = {
        {"This Image", true, [](GlobalOrderDeletionCheck &q) { q.PushButton1()->click(); }, false, false},
        {"All", false, [](GlobalOrderDeletionCheck &q) { q.PushButton2()->click(); }, true, false},
        {"Cancel", true, [](GlobalOrderDeletionCheck &q) { q.PushButton3()->click(); }, true, true},
        {"Return", true, [](GlobalOrderDeletionCheck &q) { QTest::keyClick(&q, Qt::Key_Return); }, false, false},
        {"Escape", false, [](GlobalOrderDeletionCheck &q) { QTest::keyClick(&q, Qt::Key_Escape); }, false, true},
        {"close box", true, [](GlobalOrderDeletionCheck &q) { q.close(); }, true, true},
    };
    for (const Case &c : cases) {
        window->OrderedGlobally = c.globallyBefore;
        window->cancelled = false;
        GlobalOrderDeletionCheck question(window);
        question.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&question)) << c.name;
        c.act(question);
        EXPECT_FALSE(question.isVisible()) << c.name;
        EXPECT_EQ(window->OrderedGlobally, c.globally) << c.name;
        EXPECT_EQ(window->cancelled, c.cancelled) << c.name;
    }
}

} // namespace
