#include "app/core/localized.h"

#include <QCoreApplication>

namespace Localized {

QString text(const char *context, const char *name, const char *englishDefault)
{
    // QCoreApplication::translate gives back the source text when no
    // translator knows it; then the English default stands.
    const QString translated = QCoreApplication::translate(context, name);
    if (translated != QLatin1String(name))
        return translated;
    return QString::fromUtf8(englishDefault);
}

} // namespace Localized
