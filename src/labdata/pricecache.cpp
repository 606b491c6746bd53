/*
 * Builds the price list's address, fetches the list, checks a list before use and keeps a copy on
 * disk for later starts. isUsable is the gate for a text that loadStored reads back, and a fetched
 * text goes through withoutStyleSheet and the same gate before WriteToLocal stores it. cacheFile
 * turns the list's name into a path, or into an empty string, which loadStored takes as nothing
 * stored. No list is held in memory here between calls.
 */
#include "labdata/pricecache.h"

#include "app/core/prefkeys.h"
#include "app/core/preferences.h"
#include "app/core/programinfo.h"
#include "labdata/webrequest.h"
#include "order/pricelist.h"
#include "settings/readfile.h"
#include "settings/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace PriceCache {

QString withoutStyleSheet(const QString &text)
{
    QString result = text;
    result.remove(QLatin1String(kStyleSheetInstruction), Qt::CaseSensitive);
    return result;
}

bool isUsable(const QString &text, QString *why)
{
    // Writes the reason only when the caller gave a place for it, so each check below can end in a
    // single return. On success *why stays as it was.
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("the price list is empty"));
    QString error;
    const auto list = PriceList::parse(text, &error);
    if (!list)
        return fail(QStringLiteral("the price list is not well-formed XML (%1)").arg(error));
    if (list->version().trimmed().isEmpty())
        return fail(QStringLiteral("the price list has no version"));
    const QList<PriceList::Service> &services = list->printingServices();
    // One service with items is enough: services with 0, 0 and 3 items pass. With no services at
    // all none_of is true, so the text is refused.
    if (std::none_of(services.cbegin(), services.cend(),
                     [](const PriceList::Service &service) { return !service.items.isEmpty(); }))
        return fail(QStringLiteral("the price list offers no service with items"));
    return true;
}

double versionNumber(const QString &versionText)
{
    // Anchored at the start, so a letter ahead of the number gives 0: " 7.5 beta" reads 7.5, ".5"
    // reads 0.5 and "v3" reads 0. A second dot ends the number, so "1.2.3" reads 1.2.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch match = number.match(versionText);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

double versionOf(const QString &text)
{
    const auto list = PriceList::parse(text);
    return list ? versionNumber(list->version()) : 0.0;
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/'))
        return false;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    const QString ownFiles[] = {Preferences::FileName(), QStringLiteral("Prices.html"),
                                QStringLiteral("Temp"), QStringLiteral("Greeting Cards")};
    // Compared without regard to case, because on a file system that ignores case "prices.HTML" is
    // the same file as "Prices.html".
    for (const QString &own : ownFiles) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

QString cacheFile(const QString &listName)
{
    return isPlainFileName(listName) ? QDir(ProgramInfo::programFolder()).filePath(listName) : QString();
}

QString loadStored(const QString &path, QString *why)
{
    // Cleared first, so that the return for a missing file leaves no reason from an earlier call.
    if (why)
        why->clear();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    QString reason;
    const std::optional<QByteArray> bytes = ReadFile::ReadWhole(path, &reason);
    if (!bytes) {
        if (why)
            *why = QStringLiteral("\"%1\" cannot be read: %2").arg(path, reason);
        return QString();
    }
    const QString text = QString::fromUtf8(*bytes);
    if (!isUsable(text, &reason)) {
        if (why)
            *why = QStringLiteral("\"%1\": %2").arg(path, reason);
        return QString();
    }
    return text;
}

bool WriteToLocal(const QString &text, const QString &path, QString *error)
{
    const SaveFile::Outcome saved = SaveFile::WriteWhole(path, text.toUtf8(), SaveFile::Mode::OwnerOnly);
    if (!saved.ok) {
        if (error)
            *error = QStringLiteral("The price list could not be stored in \"%1\" (%2).")
                         .arg(QDir::toNativeSeparators(path), saved.reason);
        return false;
    }
    // Done only after the list is written, so a failed write leaves the page that goes with the
    // old list.
    const QString page = QFileInfo(path).dir().filePath(QStringLiteral("Prices.html"));
    if (QFileInfo::exists(page))
        QFile::remove(page);
    return true;
}

} // namespace PriceCache

namespace GlobalMethods {

QString PriceListAddress(const QString &base, const QString &sheetKey, const QString &listName)
{
    // With base "b/", key "x/y" and name "n" the result is "b/x%2Fy/n", and without a key "b/n".
    // The base must bring its own closing slash, since none is added.
    if (sheetKey.isEmpty())
        return base + listName;
    return base + QString::fromLatin1(QUrl::toPercentEncoding(sheetKey)) + u'/' + listName;
}

QString PriceListAddress()
{
    const QString key = Prefs::exists(Prefs::root(), PrefKeys::CustomerContactInfo)
                            ? Prefs::value(PrefKeys::PriceSheet)
                            : QString();
    return PriceListAddress(Prefs::value(PrefKeys::PricingURL), key,
                            Prefs::value(PrefKeys::myPriceCatalog));
}

void DoPricingSocket(QObject *context, std::function<void(const WebAnswer &answer)> done)
{
    WebLimits limits;
    limits.deadlineMs = kPriceListDeadlineMs;
    limits.maxBytes = kMaxPriceListBytes;
    FetchPage(PriceListAddress(), PlainHttp::ByInstallation, context, std::move(done), limits);
}

} // namespace GlobalMethods
