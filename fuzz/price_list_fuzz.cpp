// The price list as the start-up checks it and pricing reads it. Whatever
// the input: nothing crashes or throws; a list that does not parse is never
// usable; every service and item of a parsed list is found again by its
// names; a usable list has a version and a service with items.
#include "fuzzcheck.h"

#include "labdata/pricecache.h"
#include "order/pricelist.h"

#include <cstdint>

namespace {

bool sameName(const QString &a, const QString &b) { return a.toCaseFolded() == b.toCaseFolded(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::shared_ptr<const PriceList> list = PriceList::parse(text, &error);
    QString why;
    const bool usable = PriceCache::isUsable(text, &why);
    FUZZ_CHECK(usable == why.isEmpty());
    PriceCache::versionOf(text);
    if (!list) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(!usable);
        return 0;
    }
    bool servedItems = false;
    for (const PriceList::Service &service : list->printingServices()) {
        // Every element is a service; a lookup by name finds the first of
        // that name, which prices.
        const PriceList::Service *found = list->printingService(service.elementName);
        FUZZ_CHECK(found != nullptr && found <= &service && sameName(found->elementName, service.elementName));
        servedItems = servedItems || !service.items.isEmpty();
        if (found != &service)
            continue;
        const bool other = sameName(service.elementName, QStringLiteral("Mounting"))
                           || sameName(service.elementName, QStringLiteral("Typesetting"));
        for (const PriceList::Item &item : service.items) {
            if (other || item.name.isEmpty() || sameName(item.name, QStringLiteral("Cards")))
                continue;
            const PriceList::Item *priced = list->findItem(service.elementName, item.name);
            FUZZ_CHECK(priced != nullptr);
            FUZZ_CHECK(sameName(priced->name, item.name));
        }
    }
    for (const PriceList::Service &service : list->otherServices()) {
        const PriceList::Service *found = list->otherService(service.elementName);
        FUZZ_CHECK(found != nullptr && found <= &service && sameName(found->elementName, service.elementName));
    }
    if (usable)
        FUZZ_CHECK(!list->version().trimmed().isEmpty() && servedItems);
    return 0;
}
