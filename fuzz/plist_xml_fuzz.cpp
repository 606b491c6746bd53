// The property-list reader on text, as the preferences and the lab's server
// configuration reach it. Whatever the input: nothing crashes or throws; a
// document that loads writes text that loads to the same tree and writes
// the same bytes again; a copy writes the same bytes.
#include "fuzzcheck.h"

#include "settings/plist.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("bplist"))
        return 0;  // the binary driver's
    plist doc;
    doc.LoadData(bytes);
    if (doc.loadFailed())
        return 0;
    const QByteArray written = doc.toData();
    plist again;
    again.LoadData(written);
    FUZZ_CHECK(!again.loadFailed());
    FUZZ_CHECK(again.DumpText() == doc.DumpText());
    FUZZ_CHECK(again.toData() == written);
    const plist copy(doc);
    FUZZ_CHECK(copy.toData() == written);
    return 0;
}
