// What the program has told the customer since the notices were last
// cleared (Notifications::history), in the forms the tests compare.
#pragma once

#include "app/core/notifications.h"

#include <QStringList>

namespace testsupport {

// Each notice's message, in their order.
inline QStringList noticeMessages()
{
    QStringList texts;
    for (const Notification &n : Notifications::instance()->history())
        texts << n.message;
    return texts;
}

// Each notice as "<title>: <message>", in their order.
inline QStringList noticeLines()
{
    QStringList texts;
    for (const Notification &n : Notifications::instance()->history())
        texts << n.title + QStringLiteral(": ") + n.message;
    return texts;
}

} // namespace testsupport
