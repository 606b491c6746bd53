// A customer's own price list: the lab keeps it under a price-sheet key of
// the customer's, as one folder of its price-list address
// (GlobalMethods::PriceListAddress: "PricingURL" + key + "/" +
// "myPriceCatalog"; an empty key names the lab's general list).
//
// Fetch checks the network, asks the lab for the list and takes it only
// when it arrived with HTTP status 200 and is a usable price list
// (PriceCache::isUsable, after the lab's style-sheet instruction is
// removed), within the start-up's limits for the price list (a total
// deadline of GlobalMethods::kPriceListDeadlineMs and a size cap), so the
// window that waits for it is never held by a server that trickles. A list
// that is taken replaces the cache file in the program's
// folder (PriceCache::cacheFile of the lab's list name, "Prices.html"
// removed with it) and the price list in memory, and the pending change
// ("PriceSheetChanged") is done with. Nothing else changes: on any other
// outcome the cached list, the list in memory and the flag stay as they
// were.
//
// GUI thread; nothing here blocks it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace CustomerPriceSheet {

enum class Outcome {
    Loaded,    // taken, cached and held
    NotCached, // taken and held, but the lab's list name is no plain file name: not cached
    Offline,   // the network is not usable: nothing was asked
    Refused,   // the lab has no list under this key (status 404 or 410)
    Unreachable, // no answer: the server failed, stalled, was too slow or sent too much
    NotAPriceList, // a status-200 answer that is not a usable price list
    CacheFailed, // usable, but the cache file could not be written: nothing taken
};

struct Result {
    Outcome outcome = Outcome::Refused;
    // For NotCached the lab's list name, for CacheFailed a sentence naming
    // the file; for Unreachable "<server>: <what happened>" in the
    // customer's words (WebAnswer::failure), for NotAPriceList the server;
    // for Refused the developer's detail (not for the customer).
    QString detail;
};

// Fetches the list for sheetKey (as typed, blanks included) and calls done
// once, later, in context's thread (not at all when context is destroyed
// first). The network check is StartupHooks::checkNetwork.
void Fetch(const QString &sheetKey, QObject *context, std::function<void(const Result &result)> done);

} // namespace CustomerPriceSheet
