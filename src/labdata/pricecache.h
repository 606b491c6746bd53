// The lab's price list as the start-up obtains it: its address, the fetch,
// the checks a list must pass before the program holds it, and the cache
// file in the program's folder that lets the customer work offline.
//
// A usable list is well-formed XML whose root's first child is a version
// element holding text and whose "Printing" element offers at least one
// service with at least one item. Its version number is the number at the start of the version text
// (leading blanks skipped; "12b" reads 12, "2.10" reads 2.1, no number 0).
//
// The cache file is the program's folder / the deciphered price-list name
// ("myPriceCatalog"), used only when that name is a plain file name. It holds
// the list exactly as held in memory (UTF-8, the lab's style-sheet
// instruction removed) and is written atomically; every write removes the
// price page "Prices.html" beside it, which the price window rebuilds.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

struct WebAnswer;

namespace PriceCache {

// The style-sheet instruction that the lab's lists may carry; every
// occurrence of exactly this text is removed before a list is checked,
// cached or held.
inline constexpr char kStyleSheetInstruction[] =
    "<?xml-stylesheet type=\"text/xsl\" href=\"pricesheet.xsl\"?>";
QString withoutStyleSheet(const QString &text);

// Whether the text is a usable price list; *why says what is wrong.
bool isUsable(const QString &text, QString *why = nullptr);
// The version number of a usable list (0 for any other text).
double versionOf(const QString &text);
// The number at the start of a version text.
double versionNumber(const QString &versionText);

// Whether a price-list name may name the cache file: not empty, no "/", not
// "." or "..", no control character, and none of the program's own files in
// its folder (the preferences, "Prices.html", "Temp", "Greeting Cards").
bool isPlainFileName(const QString &name);
// The cache file for a price-list name; empty when the name is not plain.
QString cacheFile(const QString &listName);

// The stored list at path: its text when the file can be read and holds a
// usable list; otherwise empty, with *why saying what was wrong (a missing
// file gives an empty *why).
QString loadStored(const QString &path, QString *why = nullptr);

// Writes the list atomically (QSaveFile) and removes "Prices.html" beside
// it. Returns false with *error (a sentence naming the file) when the list
// was not written; the old cache is then whole.
bool WriteToLocal(const QString &text, const QString &path, QString *error = nullptr);

} // namespace PriceCache

namespace GlobalMethods {

// base + key + "/" + name, or base + name without a key; the customer's
// price-sheet key is percent-encoded (every character but letters, digits
// and "-._~"), so it stays one segment of the path.
QString PriceListAddress(const QString &base, const QString &sheetKey, const QString &listName);
// The address from the preferences: the deciphered "PricingURL", the
// profile's "PriceSheet" (when a profile exists) and the deciphered
// "myPriceCatalog". GUI thread.
QString PriceListAddress();

// Fetches the price list from PriceListAddress() and calls done once, later,
// in context's thread, with the answer (its text, or why none arrived). The
// request ends after kPriceListDeadlineMs whatever the server does, and a
// list larger than kMaxPriceListBytes is no answer. GUI thread; the request
// does not block it.
inline constexpr int kPriceListDeadlineMs = 12000;
inline constexpr qint64 kMaxPriceListBytes = qint64(32) << 20;
void DoPricingSocket(QObject *context, std::function<void(const WebAnswer &answer)> done);

} // namespace GlobalMethods
