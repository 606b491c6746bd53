// Every key of the preferences document, with its one default and whether
// its text is stored enciphered, and the typed accessors that read and write
// them through plistDict. No caller spells a preference key or picks a
// default of its own: read PrefKeys::ActiveFTP with Prefs::value(), never
// root->GetBoolean("ActiveFTP").
//
//     if (Prefs::value(PrefKeys::SavePayInfoToProfile)) ...
//     Prefs::setValue(PrefKeys::ftpPassword, plainText);   // enciphered when stored
//     const QString company = Prefs::value(PrefKeys::Company);
//
// Keys compare without regard to letter case in the store, so the spellings
// "autoUpdate", "uploadAddress" and "CustomFTPpassword" that some windows use
// name the same entries as the keys below.
//
// A key belongs to the root or to one of the child dicts "CustomerContactInfo"
// and "CustomerPaymentInfo" (Key::parent). Reading a missing key stores its
// default, as every getter of the store does; reading a key of a child dict
// that does not exist yet gives the default and creates nothing (so reading
// the account number never makes an empty customer profile appear).
//
// GUI thread only, like the document itself: a worker gets copies of the
// values it needs when it is started.
#pragma once

#include <QString>

class plist;
class plistDict;

namespace PrefKeys {

// The child dicts of the root.
struct DictKey {
    const char *name;
};

// How a text is stored.
enum class Cipher {
    Plain,       // stored as is
    Enciphered,  // stored enciphered with BletchleyPark; Prefs::value deciphers
    AsDelivered, // copied from the lab's configuration as it came; read as stored
};

struct BoolKey {
    const char *name;
    bool defaultValue; // what a missing entry reads as, and is stored as when read
    const DictKey *parent = nullptr; // nullptr: the root
};

struct TextKey {
    const char *name;
    Cipher cipher = Cipher::Plain;
    const DictKey *parent = nullptr; // nullptr: the root
};

// ---- child dicts -----------------------------------------------------------
// The customer profile: one entry per field of the profile window, in field
// order, each under its fixed key (kCustomerProfile below).
inline constexpr DictKey CustomerContactInfo{"CustomerContactInfo"};
// The payment choice.
inline constexpr DictKey CustomerPaymentInfo{"CustomerPaymentInfo"};
// An array of texts to read into the profile once, one per field in field
// order, then removed (never written by us).
inline constexpr DictKey ProfileImport{"ProfileImport"};

// ---- user choices -------------------------------------------------------------
// A new preferences document stores its own first values of these
// (kFirstRunDefaults below); the defaults here are what an existing
// document without the entry reads.
inline constexpr BoolKey AutoUpdate{"AutoUpdate", true};
inline constexpr BoolKey Subfolders{"Subfolders", true}; // true: do not import subfolders
// A missing entry stays passive FTP, which also works through NAT and
// firewalls: a document that lost the entry must not stop every upload.
inline constexpr BoolKey ActiveFTP{"ActiveFTP", false};
// Keep the payment choice when the main window closes. Never true by default.
inline constexpr BoolKey SavePayInfoToProfile{"SavePayInfoToProfile", false};
// Without a stored choice, orders upload at once.
inline constexpr BoolKey AllowSimultaneous{"AllowSimultaneous", true};
// Without a stored flag, the price list is fetched anew at the next start.
inline constexpr BoolKey PriceSheetChanged{"PriceSheetChanged", true};
inline constexpr BoolKey ConfirmDeleteScans{"ConfirmDeleteScans", true};

// ---- flags -----------------------------------------------------------------
inline constexpr BoolKey ServerConfigSuccessful{"ServerConfigSuccessful", false};
inline constexpr BoolKey CalvarineConfigured{"CalvarineConfigured", true};
inline constexpr BoolKey SMTPConfigured{"SMTPConfigured", true};
inline constexpr BoolKey UsingSSL{"UsingSSL", true};

// ---- the lab's settings (copied from the server configuration) -------------
inline constexpr TextKey Address{"Address"};
inline constexpr TextKey Email{"Email"};
inline constexpr TextKey Website{"Website"};
inline constexpr TextKey Company{"Company"};
inline constexpr TextKey Phone{"Phone"};
inline constexpr TextKey UploadAddress{"UploadAddress", Cipher::Enciphered};
inline constexpr TextKey DefaultUserID{"DefaultUserID", Cipher::Enciphered};
inline constexpr TextKey TopLevelDirectory{"TopLevelDirectory", Cipher::Enciphered};
inline constexpr TextKey PricingURL{"PricingURL", Cipher::Enciphered};
inline constexpr TextKey IPaddressURL{"IPaddressURL", Cipher::Enciphered};
inline constexpr TextKey ftpPassword{"ftpPassword", Cipher::Enciphered};
inline constexpr TextKey ftpPort{"ftpPort", Cipher::Enciphered};
inline constexpr TextKey smtpServer{"smtpServer", Cipher::Enciphered};
inline constexpr TextKey smtpUserID{"smtpUserID", Cipher::Enciphered};
inline constexpr TextKey smtpUserPassword{"smtpUserPassword", Cipher::Enciphered};
inline constexpr TextKey smtpPort{"smtpPort", Cipher::Enciphered};
inline constexpr TextKey myPriceCatalog{"myPriceCatalog", Cipher::Enciphered};
inline constexpr TextKey calvarineUploadURL{"calvarineUploadURL", Cipher::AsDelivered};
inline constexpr TextKey calvarineUserID{"calvarineUserID", Cipher::AsDelivered};
inline constexpr TextKey calvarinePassword{"calvarinePassword", Cipher::AsDelivered};
inline constexpr TextKey calvarinePort{"calvarinePort", Cipher::AsDelivered};
inline constexpr TextKey theProtocol{"theProtocol", Cipher::Enciphered};

// ---- customer choices --------------------------------------------------------
inline constexpr TextKey DeliveryTerms{"DeliveryTerms"};
inline constexpr TextKey CustomFTPLogon{"CustomFTPLogon", Cipher::Enciphered};
inline constexpr TextKey CustomFTPPassword{"CustomFTPPassword", Cipher::Enciphered};
inline constexpr TextKey PriceSheetFolder{"PriceSheetFolder"};

// ---- entries of the customer profile ----------------------------------------
// Each under its fixed key, the English caption of its field, whatever the
// language of the interface (app/core/customerprofile.h reads and writes
// them).
inline constexpr TextKey ProfileFirstName{"First Name", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileLastName{"Last Name", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileCompany{"Company (if applicable)", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey AccountNumber{"AccountNumber", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileAddress{"Address", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileCity{"City", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileState{"State", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileZIP{"ZIP", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfilePhone{"Phone", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey ProfileEmail{"E-Mail", Cipher::Plain, &CustomerContactInfo};
inline constexpr TextKey PriceSheet{"PriceSheet", Cipher::Plain, &CustomerContactInfo};

// The profile's entries in their order (the profile window's field order).
inline constexpr const TextKey *kCustomerProfile[] = {
    &ProfileFirstName, &ProfileLastName, &ProfileCompany, &AccountNumber, &ProfileAddress,
    &ProfileCity, &ProfileState, &ProfileZIP, &ProfilePhone, &ProfileEmail, &PriceSheet,
};

// ---- entries of the payment choice (read and written by app/core/paymentchoice.h)
inline constexpr TextKey CardType{"CardType", Cipher::Enciphered, &CustomerPaymentInfo};
inline constexpr TextKey CardNumber{"CardNumber", Cipher::Enciphered, &CustomerPaymentInfo};
inline constexpr TextKey Expires{"Expires", Cipher::Enciphered, &CustomerPaymentInfo};
// The card code is never stored: named only so that an entry an older file
// holds is taken out.
inline constexpr TextKey Vcode{"Vcode", Cipher::Enciphered, &CustomerPaymentInfo};
// Cash on delivery. Never true by default: a missing key is not a payment.
inline constexpr BoolKey COD{"COD", false, &CustomerPaymentInfo};

// The first-run defaults, in the order a new preferences document stores
// them: a new document uploads orders in line and has no price-sheet change
// pending.
struct FirstRunValue {
    const BoolKey *key;
    bool value;
};
inline constexpr FirstRunValue kFirstRunDefaults[] = {
    {&AutoUpdate, true},
    {&Subfolders, true},
    {&ActiveFTP, false},
    {&SavePayInfoToProfile, false},
    {&AllowSimultaneous, false},
    {&PriceSheetChanged, false},
    {&ConfirmDeleteScans, true},
};

// The lab's server configuration copied into the preferences whenever it
// arrives at start-up, in this order: each preference gets the
// configuration's text under configKey unchanged (it comes enciphered where
// the preference is enciphered); a key missing from the configuration
// stores an empty text.
struct ConfigCopy {
    const char *configKey;
    const TextKey *preference;
};
inline constexpr ConfigCopy kLabConfiguration[] = {
    {"CompanyAddress", &Address},
    {"companyEmail", &Email},
    {"companyWebSite", &Website},
    {"companyName", &Company},
    {"companyPhone", &Phone},
    {"UploadURL", &UploadAddress},
    {"DefaultUserID", &DefaultUserID},
    {"TopDirectory", &TopLevelDirectory},
    {"PricingURL", &PricingURL},
    {"IPurl", &IPaddressURL},
    {"ftpPassword", &ftpPassword},
    {"FTPport", &ftpPort},
    {"smtpServer", &smtpServer},
    {"smtpUserID", &smtpUserID},
    {"smtpUserPassword", &smtpUserPassword},
    {"smtpPort", &smtpPort},
    {"priceListName", &myPriceCatalog},
    {"calvarineUploadURL", &calvarineUploadURL},
    {"calvarineUserID", &calvarineUserID},
    {"calvarinePassword", &calvarinePassword},
    {"calvarinePort", &calvarinePort},
    {"theProtocol", &theProtocol},
};

} // namespace PrefKeys

namespace Prefs {

// The running program's preferences root (AppState::instance()'s document);
// nullptr before the preferences are read.
plistDict *root();

// On the running program's preferences. Without a document a read gives the
// default and a write does nothing.
bool value(const PrefKeys::BoolKey &key);
void setValue(const PrefKeys::BoolKey &key, bool value);
// The plain text: an enciphered entry is deciphered.
QString value(const PrefKeys::TextKey &key);
// Stores the plain text, enciphering it for an enciphered key.
void setValue(const PrefKeys::TextKey &key, const QString &plainText);
// The text exactly as stored (enciphered keys stay enciphered).
QString storedText(const PrefKeys::TextKey &key);
void setStoredText(const PrefKeys::TextKey &key, const QString &storedText);
// Removes the entry (for a key of a child dict: from that dict, if it exists).
void remove(const PrefKeys::BoolKey &key);
void remove(const PrefKeys::TextKey &key);

// The same on a given preferences root (another document, tests).
bool value(plistDict *root, const PrefKeys::BoolKey &key);
void setValue(plistDict *root, const PrefKeys::BoolKey &key, bool value);
QString value(plistDict *root, const PrefKeys::TextKey &key);
void setValue(plistDict *root, const PrefKeys::TextKey &key, const QString &plainText);
QString storedText(plistDict *root, const PrefKeys::TextKey &key);
void setStoredText(plistDict *root, const PrefKeys::TextKey &key, const QString &storedText);
void remove(plistDict *root, const PrefKeys::BoolKey &key);
void remove(plistDict *root, const PrefKeys::TextKey &key);

// A child dict of the root, created empty when missing (the profile window
// and the payment window write into it).
plistDict *child(plistDict *root, const PrefKeys::DictKey &key);
// Whether the root holds the child dict; creates nothing.
bool exists(plistDict *root, const PrefKeys::DictKey &key);
// Whether the entry is stored (in its child dict, for a key of one);
// creates nothing.
bool exists(plistDict *root, const PrefKeys::TextKey &key);


// Stores the first-run defaults into the root, in their order.
void setFirstRunDefaults(plistDict *root);

// Copies the lab's server configuration (the root of the configuration
// document) into the preferences root by kLabConfiguration.
void copyLabConfiguration(plistDict *configuration, plistDict *root);

} // namespace Prefs
