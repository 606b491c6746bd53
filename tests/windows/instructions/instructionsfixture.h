// Shared set-up of the special-instructions suites: the main window with a
// few listed images and a small price list, the window's hooks registered,
// and the deletion question answered by the test.
#pragma once

#include "mainfixture.h"

#include "windows/instructions/instructionshooks.h"
#include "windows/instructions/specialinstructions.h"

#include <QApplication>
#include <QPlainTextEdit>

class InstructionsFixture : public MainFixture {
protected:
    enum class Answer { ThisImage, All, Cancel, NoAnswer };

    void SetUp() override
    {
        MainFixture::SetUp();
        if (HasFatalFailure())
            return;
        CalculateOrder::setXmlstring(priceList());
        SpecialInstructions::RegisterHooks();
        InstructionsHooks::askGlobalOrderDeletion = [this](SpecialInstructions *asking) {
            ++questions;
            if (answer == Answer::ThisImage)
                asking->OrderedGlobally = false;
            else if (answer == Answer::All)
                asking->OrderedGlobally = true;
            else if (answer == Answer::Cancel)
                asking->cancelled = true;
        };
    }

    void TearDown() override
    {
        InstructionsHooks::resetToDefaults();
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
    }

    // The main window with n images listed (a.jpg, b.jpg, ...) and row 0
    // selected.
    Main *withImages(int n)
    {
        Main *window = Main::instance();
        for (int i = 0; i < n; ++i)
            jpeg(QStringLiteral("f/%1.jpg").arg(QChar(u'a' + i)));
        EXPECT_TRUE(listAndWait(window, path("f")));
        EXPECT_EQ(window->FileList()->count(), n);
        window->setListIndex(0);
        return window;
    }

    static OrderSummary &line(qsizetype row) { return *GlobalMethods::CollectedOrderData[row]; }

    // Gives the order these texts and prices it from nothing, then shows
    // the row in the window.
    SpecialInstructions *showOrder(qint64 row)
    {
        summaryFromScratch();
        Main::instance()->setListIndex(row);
        SpecialInstructions *window = SpecialInstructions::instance();
        window->UpdateIndex(row);
        return window;
    }

    // The window shown and active, so that its fields get focus events.
    static bool activate(SpecialInstructions *window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    static QStringList rowsOf(QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Selects the row of list k and presses its Delete button.
    static void deleteRow(SpecialInstructions *window, qint64 k, int row)
    {
        window->OrderList(k)->setCurrentRow(row);
        ASSERT_TRUE(window->DeleteButton(k)->isEnabled());
        window->DeleteButton(k)->click();
    }

    static bool marked(Main *window, int row) { return window->FileList()->item(row)->font().bold(); }

    Answer answer = Answer::ThisImage;
    int questions = 0;
};
