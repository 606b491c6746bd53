#include "windows/profile/emailaddress.h"

#include <QRegularExpression>

namespace EmailAddress {

bool IsValid(const QString &text)
{
    static const QRegularExpression pattern(QString::fromLatin1(kPattern));
    const QRegularExpressionMatch match = pattern.match(text);
    // "$" also matches before a final line feed: the match must cover the
    // whole text.
    return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == text.size();
}

} // namespace EmailAddress
