/*
 * Reads and writes preferences through key descriptors instead of bare names. Each accessor that
 * takes a Boolean or text key first resolves which node holds the entry, the root or a child dict,
 * then works on that node under the key's name. Reads, removals and existence tests pass create as
 * false, and writes pass true, so only a write brings a missing child dict into being. The
 * overloads without a root fetch the running program's root on each call and forward to the
 * others.
 */
#include "app/core/prefkeys.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/transcript.h"
#include "settings/plist.h"

namespace Prefs {

using namespace PrefKeys;

namespace {

QString keyName(const char *name) { return QString::fromLatin1(name); }

// The node that holds the key. For a key of a child dict: the child when it
// exists; with create, a new empty child when it does not; else nullptr.
plistDict *holder(plistDict *root, const DictKey *parent, bool create)
{
    // A null root comes back as null, so callers need one test for both a missing document and a
    // missing child dict.
    if (!root || !parent)
        return root;
    // This test must come before child(), which would create the missing dict even for a mere
    // read.
    if (!root->Exists(keyName(parent->name)) && !create)
        return nullptr;
    return root->child(keyName(parent->name));
}

} // namespace

plistDict *root()
{
    AppState *state = AppState::instance();
    if (!state || !state->LumbrelPreferences())
        return nullptr;
    return state->LumbrelPreferences()->root();
}

bool value(plistDict *root, const BoolKey &key)
{
    plistDict *node = holder(root, key.parent, false);
    if (!node)
        return key.defaultValue;
    const QString name = keyName(key.name);
    // Exists is asked first so that an absent entry passes on to GetBoolean with the key's
    // default; only an entry present under another type returns early.
    if (node->Exists(name) && node->GetType(name).compare(QLatin1String("boolean"), Qt::CaseInsensitive) != 0)
        return key.defaultValue; // not a Boolean: the key's default, never the store's fallback
    return node->GetBoolean(name, key.defaultValue);
}

void setValue(plistDict *root, const BoolKey &key, bool value)
{
    if (plistDict *node = holder(root, key.parent, true))
        node->SetBoolean(keyName(key.name), value);
}

QString storedText(plistDict *root, const TextKey &key)
{
    plistDict *node = holder(root, key.parent, false);
    if (!node)
        return QString();
    return node->GetString(keyName(key.name));
}

void setStoredText(plistDict *root, const TextKey &key, const QString &text)
{
    if (plistDict *node = holder(root, key.parent, true))
        node->SetString(keyName(key.name), text);
}

QString value(plistDict *root, const TextKey &key)
{
    // Empty text bypasses the cipher here and in setValue, so an empty entry reads back as empty.
    // AsDelivered text is also returned untouched, since only Enciphered is tested.
    const QString stored = storedText(root, key);
    if (key.cipher == Cipher::Enciphered && !stored.isEmpty())
        return BletchleyPark().DoDecryption(stored);
    return stored;
}

void setValue(plistDict *root, const TextKey &key, const QString &plainText)
{
    // To store text that is already enciphered, use setStoredText; passing it here would encipher
    // it a second time.
    if (key.cipher == Cipher::Enciphered && !plainText.isEmpty())
        setStoredText(root, key, BletchleyPark().DoEncryption(plainText));
    else
        setStoredText(root, key, plainText);
}

void remove(plistDict *root, const BoolKey &key)
{
    if (plistDict *node = holder(root, key.parent, false))
        node->Remove(keyName(key.name));
}

void remove(plistDict *root, const TextKey &key)
{
    if (plistDict *node = holder(root, key.parent, false))
        node->Remove(keyName(key.name));
}

bool value(const BoolKey &key) { return value(root(), key); }
void setValue(const BoolKey &key, bool v) { setValue(root(), key, v); }
QString value(const TextKey &key) { return value(root(), key); }
void setValue(const TextKey &key, const QString &plainText) { setValue(root(), key, plainText); }
QString storedText(const TextKey &key) { return storedText(root(), key); }
void setStoredText(const TextKey &key, const QString &text) { setStoredText(root(), key, text); }
void remove(const BoolKey &key) { remove(root(), key); }
void remove(const TextKey &key) { remove(root(), key); }

plistDict *child(plistDict *root, const DictKey &key)
{
    return root ? root->child(keyName(key.name)) : nullptr;
}

bool exists(plistDict *root, const DictKey &key)
{
    return root && root->Exists(keyName(key.name));
}

bool exists(plistDict *root, const TextKey &key)
{
    plistDict *node = holder(root, key.parent, false);
    return node && node->Exists(keyName(key.name));
}

// Root must not be null. The key's parent is not consulted, so the table may list only keys of the
// root. The values can differ from the keys' defaults: AllowSimultaneous is stored as false here,
// though a missing entry reads as true.
void setFirstRunDefaults(plistDict *root)
{
    for (const FirstRunValue &first : kFirstRunDefaults)
        root->SetBoolean(keyName(first.key->name), first.value);
}

// Neither argument may be null. The text is stored raw, without value() or setValue(), because
// enciphered settings arrive enciphered. For example, the text under "companyName" lands under
// "Company", and if "companyName" is absent, an earlier "Company" is overwritten with empty text.
void copyLabConfiguration(plistDict *configuration, plistDict *root)
{
    for (const ConfigCopy &copy : kLabConfiguration) {
        const QString configKey = keyName(copy.configKey);
        // Whatever type word the configuration gives the entry, its text is copied.
        const QString text = configuration->Exists(configKey) ? configuration->GetValue(configKey) : QString();
        // The lab's configuration is authoritative: an entry of another
        // type in the customer's file (which no setter could change) gives
        // way to it.
        plistDict *node = holder(root, copy.preference->parent, true);
        const QString name = keyName(copy.preference->name);
        const QString type = node->GetType(name);
        // An empty type means there is nothing to replace, so neither the transcript line nor the
        // removal happens.
        if (!type.isEmpty() && type.compare(QLatin1String("string"), Qt::CaseInsensitive) != 0) {
            Transcript::instance()->append(
                QStringLiteral("The preference \"%1\" (of type %2) is replaced by the lab's setting.\n").arg(name, type));
            node->Remove(name);
        }
        node->SetString(name, text);
    }
}

} // namespace Prefs
