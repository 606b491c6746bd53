// What the mail tests share: readable texts in failure messages and the
// reverse of the quoted-printable encoding (from the test support).
#pragma once

#include "testsupport.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray &bytes, std::ostream *os) { *os << '"' << bytes.toStdString() << '"'; }

namespace mailtest {

using testsupport::decodeQuotedPrintable;

} // namespace mailtest
