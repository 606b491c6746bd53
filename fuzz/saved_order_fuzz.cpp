// Saved orders as File > Import Order and the resume of an upload read them.
// Whatever the input: nothing crashes or throws; a document that reads
// writes a document that reads to the same order (header and every field of
// every line) and writes the same bytes again.
#include "fuzzcheck.h"

#include "order/savedorder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<SavedOrder> order = GlobalMethods::ParseSavedOrder(bytes, &error);
    if (!order) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QByteArray written = GlobalMethods::SavedOrderDocument(*order);
    const std::optional<SavedOrder> again = GlobalMethods::ParseSavedOrder(written, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->header == order->header);
    FUZZ_CHECK(again->lines.size() == order->lines.size());
    for (qsizetype i = 0; i < order->lines.size(); ++i)
        FUZZ_CHECK(*again->lines[i] == *order->lines[i]);
    FUZZ_CHECK(GlobalMethods::SavedOrderDocument(*again) == written);
    return 0;
}
