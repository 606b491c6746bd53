// A new order's hand-over (GlobalMethods::DoUpload) as a test waits for it:
// the order written to disk on a worker, then handed to an upload, or
// refused. Whether it was handed over.
#pragma once

#include "order/uploadhandoff.h"

#include <QTest>

#include <memory>
#include <optional>

namespace testsupport {

inline bool handOverAndWait(const OrderLines &lines, const QString &workingFolder, const QString &runSheet,
                            int timeoutMs = 120000)
{
    const auto handedOver = std::make_shared<std::optional<bool>>();
    if (!GlobalMethods::DoUpload(lines, workingFolder, runSheet, [handedOver](bool handed) { *handedOver = handed; }))
        return false;
    return QTest::qWaitFor([handedOver] { return handedOver->has_value(); }, timeoutMs) && **handedOver;
}

} // namespace testsupport
