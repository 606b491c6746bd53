#include "windows/profile/customerpricesheet.h"

#include "app/core/prefkeys.h"
#include "labdata/pricecache.h"
#include "labdata/startuphooks.h"
#include "labdata/webrequest.h"
#include "order/calculateorder.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPriceSheet, "lumbrel.profile.pricesheet")

namespace CustomerPriceSheet {

namespace {

Result take(const WebAnswer &answer)
{
    if (!answer.answered) {
        // Only the lab's "not found" says that the key names no list.
        if (answer.status == 404 || answer.status == 410)
            return {Outcome::Refused, QStringLiteral("no answer: ") + answer.error};
        return {Outcome::Unreachable, answer.failure()};
    }
    const QString list = PriceCache::withoutStyleSheet(answer.text());
    QString why;
    if (!PriceCache::isUsable(list, &why)) {
        qCWarning(lcPriceSheet) << "customer price list not usable:" << why;
        return {Outcome::NotAPriceList, answer.server};
    }

    const QString listName = Prefs::value(PrefKeys::myPriceCatalog);
    const QString cache = PriceCache::cacheFile(listName);
    if (!cache.isEmpty()) {
        QString error;
        if (!PriceCache::WriteToLocal(list, cache, &error))
            return {Outcome::CacheFailed, error};
    }
    CalculateOrder::setXmlstring(list);
    Prefs::setValue(PrefKeys::PriceSheetChanged, false);
    return cache.isEmpty() ? Result{Outcome::NotCached, listName} : Result{Outcome::Loaded, QString()};
}

} // namespace

void Fetch(const QString &sheetKey, QObject *context, std::function<void(const Result &)> done)
{
    QPointer<QObject> guard(context);
    StartupHooks::checkNetwork(context, [guard, sheetKey, done = std::move(done)](bool usable) {
        if (!guard)
            return;
        if (!usable) {
            done({Outcome::Offline, QString()});
            return;
        }
        // The address is taken when the request starts: the lab's settings
        // as they are now.
        const QString address = GlobalMethods::PriceListAddress(
            Prefs::value(PrefKeys::PricingURL), sheetKey, Prefs::value(PrefKeys::myPriceCatalog));
        // The limits of the start-up's price list: the window waits for
        // this answer, so a server that trickles must not hold it.
        WebLimits limits;
        limits.deadlineMs = GlobalMethods::kPriceListDeadlineMs;
        limits.maxBytes = GlobalMethods::kMaxPriceListBytes;
        GlobalMethods::FetchPage(
            address, PlainHttp::ByInstallation, guard.data(),
            [done](const WebAnswer &answer) {
                const Result result = take(answer);
                if (result.outcome == Outcome::Refused || result.outcome == Outcome::Unreachable)
                    qCWarning(lcPriceSheet) << "customer price list not taken:" << result.detail;
                done(result);
            },
            limits);
    });
}

} // namespace CustomerPriceSheet
