/*
 * Checks a card, writes the payment choice into the preferences root it is given, and answers
 * whether payment is settled. The questions about a choice go through Read(), which joins the
 * stored record with the card code held in g_cardCode, and then judge the card with CheckCard().
 * The code is set by StoreCard() and cleared by ForgetCardCode() or StoreCOD(). Once it is
 * cleared, a stored card no longer settles the payment, though it still counts as a choice.
 */
#include "app/core/paymentchoice.h"

#include "app/core/prefkeys.h"
#include "settings/plistdict.h"

#include <QRegularExpression>

namespace PaymentChoice {

using namespace PrefKeys;

namespace {

// The card code of the current order. Never written anywhere.
QString g_cardCode;

bool allDigits(const QString &text)
{
    // Compares with '0' to '9' rather than asking QChar::isDigit(), which also accepts digits of
    // other scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty text passes the loop untouched and must be refused here, or its Luhn sum of 0 would
    // count as valid.
    return !text.isEmpty();
}

// With today in March 2026, "03/26" is valid and "02/26" is not. "3/26" and "13/26" fail the
// pattern, which wants two digits and a month from 01 to 12.
bool expiryValid(const QString &text, const QDate &today)
{
    static const QRegularExpression form(QStringLiteral("^(0[1-9]|1[0-2])/([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const int month = match.captured(1).toInt();
    const int year = 2000 + match.captured(2).toInt();
    // A card is good to the end of its month.
    return year > today.year() || (year == today.year() && month >= today.month());
}

bool isBoolean(plistDict *node, const QString &key)
{
    return node->GetType(key).compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0;
}

const QString &recordName()
{
    static const QString name = QString::fromLatin1(CustomerPaymentInfo.name);
    return name;
}

// The record is a dict "CustomerPaymentInfo" of the root.
bool hasRecord(plistDict *root)
{
    return root && root->GetType(recordName()).compare(QLatin1String("dict"), Qt::CaseInsensitive) == 0;
}

// Before the record is written: an entry "CustomerPaymentInfo" that is not a
// dict (a damaged file) is dropped, so that the record is written into a
// dict of the document and not lost.
void makeRoomForRecord(plistDict *root)
{
    if (root->Exists(recordName()) && !hasRecord(root))
        root->Remove(recordName());
}

} // namespace

bool LuhnValid(const QString &digits)
{
    if (!allDigits(digits))
        return false;
    int sum = 0;
    bool twice = false;
    // Works from the right and doubles every second digit, the last one staying as it is.
    // Subtracting 9 from a doubled value above 9 equals adding its two digits. For "59": 9 is
    // added, 5 becomes 10 and then 1, the sum is 10, so the text is valid.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits.at(i).digitValue();
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

int CardCodeLength(const QString &cardType)
{
    // Runs of blanks are collapsed first, so "American  Express" with two blanks still matches.
    const QString type = cardType.simplified();
    const bool amex = type.contains(QLatin1String("american express"), Qt::CaseInsensitive)
                      || type.compare(QLatin1String("amex"), Qt::CaseInsensitive) == 0;
    return amex ? 4 : 3;
}

CardProblem CheckCard(const Card &card, const QDate &today)
{
    if (card.type.trimmed().isEmpty())
        return CardProblem::NoCardType;
    if (card.number.size() < 12 || card.number.size() > 19 || !LuhnValid(card.number))
        return CardProblem::Number;
    if (!expiryValid(card.expires, today))
        return CardProblem::Expiry;
    // This test must stay last: ChoiceStored() and CardCodeMissing() take the result Code to mean
    // that type, number and expiry have all passed.
    if (card.code.size() != CardCodeLength(card.type) || !allDigits(card.code))
        return CardProblem::Code;
    return CardProblem::None;
}

Stored Read(plistDict *root)
{
    Stored stored;
    // Without a record, or with a null root, everything stays false and empty. Returning here also
    // keeps child() from being asked for a dict that is not there.
    if (!hasRecord(root))
        return stored;
    plistDict *record = Prefs::child(root, CustomerPaymentInfo);
    const QString cod = QString::fromLatin1(COD.name);
    // A "COD" entry of another type counts as not stored, and its value is then not read.
    stored.codStored = record->Exists(cod) && isBoolean(record, cod);
    stored.cod = stored.codStored && Prefs::value(root, COD);
    // Getters store what they miss: look before reading.
    stored.cardStored = Prefs::exists(root, CardNumber) && !Prefs::storedText(root, CardNumber).isEmpty();
    if (stored.cardStored) {
        for (auto [key, value] : {std::pair{&CardType, &stored.card.type}, std::pair{&CardNumber, &stored.card.number},
                                  std::pair{&Expires, &stored.card.expires}}) {
            if (Prefs::exists(root, *key))
                *value = Prefs::value(root, *key);
        }
        // The code comes from memory, not from a "Vcode" entry the record might hold.
        stored.card.code = g_cardCode;
    }
    return stored;
}

void StoreCOD(plistDict *root)
{
    if (!root)
        return;
    makeRoomForRecord(root);
    Prefs::setValue(root, COD, true);
    for (const TextKey *key : {&CardType, &CardNumber, &Expires, &Vcode})
        Prefs::remove(root, *key);
    ForgetCardCode();
}

bool StoreCard(plistDict *root, const Card &card, const QDate &today)
{
    // Checked before anything is written, so a refused card leaves the earlier choice and its code
    // as they were.
    if (!root || CheckCard(card, today) != CardProblem::None)
        return false;
    makeRoomForRecord(root);
    Prefs::setValue(root, COD, false);
    Prefs::setValue(root, CardType, card.type);
    Prefs::setValue(root, CardNumber, card.number);
    // CheckCard() tolerates blanks around the expiry; they are dropped here so that the record
    // holds plain "MM/YY".
    Prefs::setValue(root, Expires, card.expires.trimmed());
    Prefs::remove(root, Vcode);
    g_cardCode = card.code;
    return true;
}

bool PaymentSettled(plistDict *root, const QDate &today)
{
    if (AccountHeld(root))
        return true;
    const Stored stored = Read(root);
    if (stored.cod)
        return true;
    return stored.cardStored && CheckCard(stored.card, today) == CardProblem::None;
}

bool PaymentSettled() { return PaymentSettled(Prefs::root()); }

bool ChoiceStored(plistDict *root, const QDate &today)
{
    const Stored stored = Read(root);
    if (stored.cod)
        return true;
    if (!stored.cardStored)
        return false;
    // A missing code is accepted here, unlike in PaymentSettled(), since no code survives a
    // restart.
    const CardProblem problem = CheckCard(stored.card, today);
    return problem == CardProblem::None || problem == CardProblem::Code;
}

bool CardCodeMissing(plistDict *root, const QDate &today)
{
    if (AccountHeld(root))
        return false;
    const Stored stored = Read(root);
    return !stored.cod && stored.cardStored && CheckCard(stored.card, today) == CardProblem::Code;
}

bool AccountHeld(plistDict *root)
{
    return Prefs::exists(root, AccountNumber) && !Prefs::value(root, AccountNumber).isEmpty();
}

bool ChoiceKept(plistDict *root, const QDate &today)
{
    if (AccountHeld(root))
        return true;
    // Existence and type are tested before the value is read, because the getter would store a
    // missing entry.
    const QString keep = QString::fromLatin1(SavePayInfoToProfile.name);
    return root && root->Exists(keep) && isBoolean(root, keep) && Prefs::value(root, SavePayInfoToProfile)
           && ChoiceStored(root, today);
}

QString PaymentTerms(plistDict *root)
{
    // The card text needs "COD" stored as false; with no such flag the terms are "COD". Call this
    // before ForgetCardCode(), or the text ends with an empty code.
    const Stored stored = Read(root);
    if (stored.cod || !stored.codStored)
        return QStringLiteral("COD");
    return stored.card.type + QLatin1Char(' ') + stored.card.number + QStringLiteral(", Expires ")
           + stored.card.expires + QStringLiteral(", V-Code:  ") + stored.card.code;
}

QString CardCode() { return g_cardCode; }

void ForgetCardCode() { g_cardCode.clear(); }

bool HoldsWhatStaysOutOfFile(plistDict *root)
{
    if (!root || !root->Exists(recordName()))
        return false;
    // When the record is not to be kept, an entry of that name counts even if it is not a dict.
    // The dict test guards the look-up of the code inside it.
    return !Prefs::value(root, SavePayInfoToProfile) || (hasRecord(root) && Prefs::exists(root, Vcode));
}

void LeaveOutOfFile(plistDict *root)
{
    if (!HoldsWhatStaysOutOfFile(root))
        return;
    // Removing the whole record takes any code entry with it, so only a kept record needs the code
    // removed separately.
    if (!Prefs::value(root, SavePayInfoToProfile))
        root->Remove(recordName());
    else
        Prefs::remove(root, Vcode);
}

} // namespace PaymentChoice
