/*
 * Reads and writes the customer's contact texts in the preferences document as lists of exactly
 * eleven values, indexed by field. Read falls back to positions for a profile with foreign keys,
 * and Store rewrites such a profile under the fixed keys, after which Read finds its values by
 * key. TakeImport hands over a waiting import without storing it in the profile.
 */
#include "app/core/customerprofile.h"

#include "app/core/prefkeys.h"
#include "settings/plistdict.h"

namespace CustomerProfile {

namespace {

QString keyOf(int field) { return QString::fromLatin1(PrefKeys::kCustomerProfile[field]->name); }
QString profileName() { return QString::fromLatin1(PrefKeys::CustomerContactInfo.name); }

bool isText(plistDict *dict, const QString &key)
{
    const QString type = dict->GetType(key);
    return type.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0;
}

QStringList fitted(QStringList values)
{
    while (values.size() < kFieldCount)
        values << QString();
    return values.mid(0, kFieldCount);
}

} // namespace

static_assert(std::size(PrefKeys::kCustomerProfile) == kFieldCount);

bool Exists(plistDict *root) { return root && root->Exists(profileName()); }

QStringList Read(plistDict *root)
{
    QStringList values;
    if (!Exists(root) || root->GetType(profileName()).compare(QLatin1String("dict"), Qt::CaseInsensitive) != 0)
        return fitted(values);
    plistDict *profile = root->child(profileName());

    bool anyFixedKey = false;
    // One fixed key is enough to read the whole profile by key; a missing field then reads as
    // empty instead of picking up whatever stands at its position.
    for (int field = 0; field < kFieldCount; ++field)
        anyFixedKey = anyFixedKey || profile->Exists(keyOf(field));

    for (int field = 0; field < kFieldCount; ++field) {
        // By key; a profile of foreign keys by position, within both bounds.
        const QString key = anyFixedKey ? keyOf(field) : profile->keyAt(field);
        values << (!key.isEmpty() && profile->Exists(key) && isText(profile, key) ? profile->GetString(key)
                                                                                  : QString());
    }
    return values;
}

void Store(plistDict *root, const QStringList &values)
{
    if (!root)
        return;
    const QStringList texts = fitted(values);
    // An entry of that name that is no dict (a damaged file) gives way.
    if (root->Exists(profileName())
        && root->GetType(profileName()).compare(QLatin1String("dict"), Qt::CaseInsensitive) != 0)
        root->Remove(profileName());
    plistDict *profile = root->child(profileName());

    // Entries under other keys, or the fixed keys out of their order, are
    // cleared first: afterwards the profile holds the eleven entries in
    // field order.
    bool inOrder = true;
    // A shorter profile whose entries match so far counts as in order: with just the first three
    // fields present, they stay and the last loop adds the other eight.
    for (qint64 position = 0; position < profile->count(); ++position) {
        if (position >= kFieldCount
            || profile->keyAt(position).compare(keyOf(int(position)), Qt::CaseInsensitive) != 0
            || !isText(profile, profile->keyAt(position)))
            inOrder = false;
    }
    if (!inOrder) {
        // From the last entry down, so that no removal shifts the positions still to be visited.
        for (qint64 left = profile->count(); left > 0; --left)
            profile->Remove(profile->keyAt(left - 1));
    }
    for (int field = 0; field < kFieldCount; ++field)
        profile->SetString(keyOf(field), texts[field]);
}

std::optional<QStringList> TakeImport(plistDict *root)
{
    const QString name = QString::fromLatin1(PrefKeys::ProfileImport.name);
    if (!root || !root->Exists(name))
        return std::nullopt;
    QStringList items;
    if (root->GetType(name).compare(QLatin1String("array"), Qt::CaseInsensitive) == 0)
        root->GetList(name, items, 0);
    // Removed whatever its type, so an import is taken once; an entry that is no array still
    // yields eleven empty texts, not nullopt.
    root->Remove(name);
    return fitted(items);
}

} // namespace CustomerProfile
