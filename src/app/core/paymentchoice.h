// The customer's payment choice: cash on delivery or a card, kept in the
// preferences' child dict "CustomerPaymentInfo" ("COD", and the card's
// "CardType", "CardNumber" and "Expires", each enciphered), and the question
// whether the order's payment is settled. No widgets: the payment window
// writes the choice, the order-entry panel's ready-to-send check asks
// PaymentSettled(), the order form takes PaymentTerms().
//
//     if (!PaymentChoice::PaymentSettled())
//         status = kPaymentMissing();
//
// Two rules about card data:
// - The card code is never stored, not even enciphered: it is held in
//   memory for the current order only (CardCode) and goes to the lab in the
//   order form, whose text is taken at the hand-off to the upload; the
//   hand-off then forgets it (ForgetCardCode).
// - The record reaches the preferences file only when the customer chose to
//   keep it ("SavePayInfoToProfile"); every save of the preferences leaves
//   it out otherwise (LeaveOutOfFile, applied by Preferences::Save to the
//   text it writes, never to the document in memory).
//
// Only a valid card is stored (CheckCard): the payment window checks before
// it stores. Nothing here logs or reports a card value.
//
// GUI thread only, like the preferences document.
#pragma once

#include <QDate>
#include <QString>

class plistDict;

namespace PaymentChoice {

struct Card {
    QString type;    // the card type, a row of the price list's "Credit_Cards"
    QString number;  // digits only
    QString expires; // "MM/YY"
    QString code;    // the card code, of CardCodeLength(type) digits
};

// What is wrong with a card, in the order the payment window's fields are
// checked.
enum class CardProblem {
    None,
    NoCardType, // no card type chosen (or an empty one)
    Number,     // not 12 to 19 digits, or the check digit is wrong
    Expiry,     // not "MM/YY" with a month 01 to 12, or the month has passed
    Code,       // not as many digits as the card type's code has (CardCodeLength)
};

// How many digits the card code of a card type has: four for American
// Express, three for every other type.
int CardCodeLength(const QString &cardType);

// The first problem of the card; expiry is judged against today.
CardProblem CheckCard(const Card &card, const QDate &today = QDate::currentDate());
// The Luhn check over a text of digits (false for anything else or nothing).
bool LuhnValid(const QString &digits);

// What the record holds, deciphered. Reading creates nothing.
struct Stored {
    bool codStored = false; // "COD" exists (as a Boolean)
    bool cod = false;       // its value
    bool cardStored = false; // a card number is stored
    Card card;               // the stored card; code: CardCode()
};
Stored Read(plistDict *root);

// Cash on delivery: "COD" true, the card entries removed, the code
// forgotten.
void StoreCOD(plistDict *root);
// A card, which must pass CheckCard: "COD" false, type, number and expiry
// enciphered, the code kept in memory only (and any stored code entry
// removed). Returns false, storing nothing, for an invalid card.
bool StoreCard(plistDict *root, const Card &card, const QDate &today = QDate::currentDate());

// Whether the order's payment is settled: COD chosen, or a stored card that
// with the code in memory is complete and valid, or an account number in the
// customer profile. Creates nothing.
bool PaymentSettled(plistDict *root, const QDate &today = QDate::currentDate());
// On the running program's preferences (Prefs::root()).
bool PaymentSettled();

// Whether a payment choice is stored: COD chosen, or a card that is valid
// apart from its code (which is never stored, so a card kept from an earlier
// session counts before its code is entered again). Creates nothing.
bool ChoiceStored(plistDict *root, const QDate &today = QDate::currentDate());
// Whether the order waits only for the code of a stored card: a card is
// stored, valid but for its code, and no code is in memory (a card kept
// from an earlier session, or one whose code went with the last order);
// neither cash on delivery nor an account settles the payment. Creates
// nothing.
bool CardCodeMissing(plistDict *root, const QDate &today = QDate::currentDate());
// Whether the customer profile holds an account number with the lab.
// Creates nothing.
bool AccountHeld(plistDict *root);
// Whether the preferences hold a payment the customer chose to keep beyond
// this session: an account with the lab, or a stored choice (ChoiceStored)
// with "SavePayInfoToProfile" true. A choice made in this session only may
// belong to another order: an order whose form is made again after a
// restart takes no payment but a kept one without asking. Creates nothing.
bool ChoiceKept(plistDict *root, const QDate &today = QDate::currentDate());

// The payment text of the order form: "COD", or the card as
// type + " " + number + ", Expires " + expiry + ", V-Code:  " + code.
QString PaymentTerms(plistDict *root);

// The card code of the current order, in memory only.
QString CardCode();
void ForgetCardCode();

// Whether the preferences root holds anything that LeaveOutOfFile would
// take out.
bool HoldsWhatStaysOutOfFile(plistDict *root);
// Takes out of a document about to be written what must not reach the file:
// a card code entry always, and the whole payment record unless
// "SavePayInfoToProfile" is true.
void LeaveOutOfFile(plistDict *root);

} // namespace PaymentChoice
