/*
 * Builds one plain file name by cleaning the given name, collapsing its points and filling an
 * empty stem.
 */
#include "order/uploadnames.h"

#include "app/core/globalmethods.h"

namespace GlobalMethods {

QString CleanUploadName(const QString &name)
{
    const QString cleaned = CleanFileName(name);
    QString single;
    single.reserve(cleaned.size());
    for (QChar c : cleaned) {
        if (c == u'.' && single.endsWith(u'.'))
            continue;
        single += c;
    }
    // An index of 0 means the only point comes first: "..jpg" collapses to ".jpg" and returns
    // "image.jpg".
    const qsizetype point = single.lastIndexOf(u'.');
    if (point > 0)
        return single;
    if (point < 0)
        return single.isEmpty() ? QStringLiteral("image") : single;
    // Nothing before the extension.
    return single.size() > 1 ? QStringLiteral("image") + single : QStringLiteral("image");
}

} // namespace GlobalMethods
