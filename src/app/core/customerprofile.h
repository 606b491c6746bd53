// The customer profile: the preferences' child dict "CustomerContactInfo",
// eleven texts in the profile window's field order, each under its fixed
// key (PrefKeys::kCustomerProfile: "First Name", "Last Name",
// "Company (if applicable)", "AccountNumber", "Address", "City", "State",
// "ZIP", "Phone", "E-Mail", "PriceSheet").
//
// The keys are the English captions of the fields whatever the language of
// the interface, so every reader finds an entry by its key. A profile that
// an earlier version stored under the captions of another language holds
// none of these keys: it is read by position instead, and the next Store
// puts it under the fixed keys.
//
// GUI thread only, like the preferences document.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class plistDict;

namespace CustomerProfile {

// The number of profile fields.
inline constexpr int kFieldCount = 11;

// Field positions that other code reads.
enum Field {
    FirstName = 0,
    LastName = 1,
    Company = 2,
    AccountNumber = 3,
    Email = 9,
    PriceSheet = 10,
};

// Whether the preferences hold a profile (the entry "CustomerContactInfo",
// even an empty one). Creates nothing.
bool Exists(plistDict *root);

// The stored values in field order, kFieldCount of them; empty texts for
// fields the profile lacks, and all empty without a profile. An entry that
// is not a text reads as empty. Reading creates nothing.
QStringList Read(plistDict *root);

// Stores the values (the first kFieldCount; missing ones as empty texts)
// under the fixed keys, in field order, creating the profile when it is
// missing. Entries under any other key are dropped, so the profile holds
// exactly the eleven entries afterwards; an entry that was stored before
// keeps its place.
void Store(plistDict *root, const QStringList &values);

// The import list "ProfileImport" of the root (an array of texts, one per
// field in field order): its texts, cut or padded to kFieldCount, and the
// entry removed. Nothing when the root holds no such entry.
std::optional<QStringList> TakeImport(plistDict *root);

} // namespace CustomerProfile
