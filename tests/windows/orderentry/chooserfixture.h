// Shared set-up of the chooser and panel suites: a run-wide state with
// fresh preferences, the lab's sample price list, counted card-window
// hooks and the notifications sent.
#pragma once

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/prefkeys.h"
#include "order/calculateorder.h"
#include "order/labmodule.h"
#include "order/orderstate.h"
#include "settings/plist.h"
#include "notices.h"
#include "testsupport.h"
#include "windows/orderentry/orderentryhooks.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>

#include <memory>
#include <ostream>

// Gives the order entry suites a known starting point and puts the run-wide state back after each
// test. Order state, price list, notification history and hooks are static or shared by the
// process, so SetUp clears or replaces them and TearDown undoes the order, price and hook changes.
// Tests then read the hook counters, the popup rows and the notices. The printer shows a QString
// as quoted text in failure messages; it sits in the global namespace, as QString does, so that
// GoogleTest finds it.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class ChooserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        Notifications::instance()->clearHistory();
        state = std::make_unique<AppState>();
        auto preferences = std::make_unique<plist>();
        // The defaults are filled in while the fixture still owns the plist; the next line moves
        // it away.
        Prefs::setFirstRunDefaults(preferences->root());
        state->setLumbrelPreferences(std::move(preferences));
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(CalculateOrder::setXmlstring(samplePriceList()));
        // The hooks capture this fixture, so they must not outlive it; TearDown replaces them
        // first.
        OrderEntryHooks::openGreetingCardWindow = [this] { ++cardWindowsOpened; };
        OrderEntryHooks::dumpGreetingCardWindow = [this] { ++cardWindowsClosed; };
        OrderEntryHooks::greetingCardWindowOpen = [] { return false; };
    }
    void TearDown() override
    {
        OrderEntryHooks::resetToDefaults();
        CalculateOrder::setXmlstring(QString());
        CalculateOrder::ClearSummary();
        GlobalMethods::ResetOrderState();
        state.reset();
    }

    // The lab's sample price list, as the local lab serves it.
    static QString samplePriceList()
    {
        return QString::fromUtf8(
            testsupport::readFile(testsupport::sourceDir() + "/lab/data/Lumbrel/Prices/LumbrelPrices.xml"));
    }

    static QStringList rows(const QComboBox *popup)
    {
        QStringList texts;
        for (int i = 0; i < popup->count(); ++i)
            texts << popup->itemText(i);
        return texts;
    }

    static QStringList messages() { return testsupport::noticeLines(); }

    std::unique_ptr<AppState> state;
    // GoogleTest builds a new fixture for each test, so both counters start at zero.
    int cardWindowsOpened = 0;
    int cardWindowsClosed = 0;
};
