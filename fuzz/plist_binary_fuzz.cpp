// The property-list reader on binary lists (converted in process by
// libplist), as a binary preferences file reaches it. Whatever the input:
// nothing crashes, overflows the stack or runs for ever; a list that loads
// writes text that loads to the same tree; where it converts back to a
// binary list that would not load again, saving refuses it; and otherwise
// saving changes nothing more after the first save (libplist
// itself may settle a value once, such as a date it cannot write).
#include "fuzzcheck.h"

#include "settings/plist.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!bytes.startsWith("bplist"))
        return 0;  // the text driver's
    plist doc;
    doc.LoadData(bytes);
    if (doc.loadFailed())
        return 0;
    FUZZ_CHECK(doc.isBinary());
    const QByteArray written = doc.toData();
    plist text;
    text.LoadData(written);
    FUZZ_CHECK(!text.loadFailed());
    FUZZ_CHECK(text.DumpText() == doc.DumpText());

    const QByteArray binary = doc.toBinaryData();
    if (binary.isEmpty())
        return 0;  // a value libplist cannot take back; Save reports it
    plist saved;
    saved.LoadData(binary);
    if (saved.loadFailed()) {
        // Bytes that would not load again (their values measure larger as
        // libplist writes them back): saving refuses them and the file
        // stays as it was, so the next load still reads it.
        QTemporaryDir dir;
        FUZZ_CHECK(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("list.plist"));
        {
            QFile out(file);
            FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        plist onDisk(file);
        FUZZ_CHECK(!onDisk.loadFailed());
        FUZZ_CHECK(!onDisk.Save());
        plist next(file);
        FUZZ_CHECK(!next.loadFailed());
        return 0;
    }
    FUZZ_CHECK(saved.isBinary());
    const QByteArray savedAgain = saved.toBinaryData();
    FUZZ_CHECK(!savedAgain.isEmpty());
    plist again;
    again.LoadData(savedAgain);
    FUZZ_CHECK(!again.loadFailed());
    // The same tree (libplist orders a list's objects as it likes, so the
    // bytes may differ).
    FUZZ_CHECK(again.root()->Dump(1) == saved.root()->Dump(1));
    return 0;
}
