// The lab's server configuration as the start-up takes it: the checks of an
// answer, then the copy of the lab's settings into the preferences. Whatever
// the input: nothing crashes or throws; a refused answer says why; an
// accepted one holds every required setting, and its copy leaves every lab
// setting a text equal to the configuration's, also over preferences whose
// entries had other types, in preferences that save and load back the same.
#include "fuzzcheck.h"

#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "labdata/configfetch.h"
#include "settings/plist.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString reason;
    const std::unique_ptr<plist> config = ConfigFetch::ReadConfiguration(bytes, &reason);
    if (!config) {
        FUZZ_CHECK(!reason.isEmpty());
        return 0;
    }
    plistDict *lab = config->root();
    for (const QString &key : ConfigFetch::kRequiredKeys())
        FUZZ_CHECK(!lab->GetValue(key).trimmed().isEmpty());

    // Preferences whose lab settings have every other type.
    plist prefs;
    plistDict *root = prefs.root();
    root->SetInteger(QStringLiteral("PricingURL"), 7);
    root->child(QStringLiteral("myPriceCatalog"))->SetString(QStringLiteral("x"), QStringLiteral("y"));
    root->AddArray(QStringLiteral("UploadAddress"));
    root->SetBoolean(QStringLiteral("Company"), true);
    root->SetData(QStringLiteral("smtpPort"), QStringLiteral("AAEC"));
    Prefs::copyLabConfiguration(lab, root);
    for (const PrefKeys::ConfigCopy &copy : PrefKeys::kLabConfiguration) {
        const QString key = QString::fromLatin1(copy.configKey);
        const QString expected = lab->Exists(key) ? lab->GetValue(key) : QString();
        FUZZ_CHECK(root->GetType(QString::fromLatin1(copy.preference->name)) == QLatin1String("string"));
        FUZZ_CHECK(Prefs::storedText(root, *copy.preference) == expected);
    }
    const QByteArray saved = prefs.toData();
    plist back;
    back.LoadData(saved);
    FUZZ_CHECK(!back.loadFailed());
    FUZZ_CHECK(back.toData() == saved);
    Transcript::instance()->clear();
    return 0;
}
