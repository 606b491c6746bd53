// Shared set-up of the order model's tests: a clean order state, the sample
// price list, an application state, and small helpers.
#pragma once

#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <memory>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (const QString &s : list)
        *out << " \"" << s.toStdString() << '"';
    *out << " }";
}

namespace ordertest {

inline QString dataFile(const char *name) { return QStringLiteral(ORDER_TEST_DATA "/") + name; }

inline QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

inline std::shared_ptr<OrderSummary> line(const QString &name)
{
    auto l = std::make_shared<OrderSummary>();
    l->MyUploadFolderName = name;
    return l;
}

inline QStringList names()
{
    QStringList result;
    for (const auto &l : GlobalMethods::CollectedOrderData)
        result.append(l->MyUploadFolderName);
    return result;
}

// Every test starts from the program's start state with the sample price
// list loaded.
class OrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        ASSERT_TRUE(CalculateOrder::setXmlstring(readText(dataFile("prices.xml"))));
        Notifications::instance()->clearHistory();
        app = std::make_unique<AppState>();
    }
    void TearDown() override
    {
        app.reset();
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
    }

    std::unique_ptr<AppState> app;
};

} // namespace ordertest
