// The order form: the text file through which the lab learns who placed an
// order, from where and with which program, how it is paid, in which folder
// its images lie and how many there are, and what was ordered (the run
// sheet). It is written once into a new order's working folder, before the
// upload, and sent first; the order model reads the run sheet back from it
// when an interrupted order is resumed.
//
// The file "Order-yyyy-MM-dd.txt" holds nothing but the string cipher's text
// (BletchleyPark) of the plain text, whose lines are:
//
//     <Company> FTP Order Placed<yyyy-MM-dd>
//     Logon from IP <address> by Lumbrel <version> (<operating system>)
//     " "
//     ""
//     <profile key>:  <value>          one per customer-profile entry
//     Payment terms:  <COD, or the card>
//     ""
//     ""
//     The name of the folder enclosing this order is <working folder's name>
//     There should be <n> File|files in this order folder.
//     ""
//     ###########
//     <run sheet>
//
// each line ended by "\n", the run sheet as it is, with nothing after it.
#pragma once

#include "app/core/localized.h"
#include "settings/savefile.h"

#include <QDate>
#include <QString>

class plistDict;

namespace OrderForm {

struct Parts {
    QString company;   // the lab's name (preference "Company")
    QDate date;        // the day the order was placed
    QString ipAddress; // the customer's public address; may be empty
    QString version;   // the program's version, "3.8.5"
    QString system;    // the operating system's name and version
    QString header;    // CreateOrderHeader()
    QString folderName; // the working folder's name
    qint64 imageCount = 0;
    QString runSheet;
};

// "Order-" + yyyy-MM-dd + ".txt".
QString FileName(const QDate &date);

// The customer-profile lines (every entry of "CustomerContactInfo", in its
// order: key, ":  ", value), the line "Payment terms:  " + "COD" or the
// card's type, number, expiry and code (deciphered), then two empty lines.
// From the preferences root given. GUI thread.
QString CreateOrderHeader(plistDict *root);
// The same with the payment text given: the one taken when the order was
// handed to its upload (UploadHandOff::paymentTerms), card code included.
QString CreateOrderHeader(plistDict *root, const QString &paymentTerms);

// The plain text of the form.
QString PlainText(const Parts &parts);

// The card code never rests on disk: the form kept in the working folder
// has a card's payment line end in ", V-Code:  " with nothing after it, and
// the form as it is sent has the code there.
// The payment text as the kept form holds it (a card's code left out).
QString TermsAtRest(const QString &paymentTerms);
// Whether the plain text of a form holds a card's payment line whose code
// was left out.
bool LacksCardCode(const QString &plain);
// The plain text with the code put into that payment line (unchanged when
// the line has none to take).
QString WithCardCode(const QString &plain, const QString &code);
// The plain text with the code of its card's payment line left out
// (unchanged when there is none).
QString WithoutCardCode(const QString &plain);

// The plain text with the folder it names (its line "The name of the
// folder enclosing this order is ...") renamed from `was` to `now`;
// unchanged where it names no folder `was`.
QString WithFolderName(const QString &plain, const QString &was, const QString &now);

// Enciphers the plain text and keeps it as FileName(parts.date) in the
// folder, replacing a form of that name (Keep). Returns
// the file's path, or an empty text with *error set (a sentence naming the
// file and why): the disk is full, the folder is read-only or gone
// (kNotWrittenBecause), the folder is not writable or the file or its record
// could not be written for another reason, or there is no cipher key. Any
// thread.
QString Write(const QString &folder, const Parts &parts, QString *error);
// Replaces the working folder's form `name` with the enciphered bytes,
// owner-only: what the order's record says of the form's copy on the lab's
// server is forgotten first (ServerCopies::Forget: that copy is of the form
// as it was, and is never continued with this one's bytes), then the form is
// written and recorded in the folder's "File Digests" (FileDigests::WriteWhole).
// Where the record of the copy cannot be written, the form is not either.
SaveFile::Outcome Keep(const QString &folder, const QString &name, const QByteArray &cipher);

// kNotWritten as it stands, then the file's name and the reason after it:
// "... Please contact the developer (Order-2024-05-01.txt: No space left)".
QString NotWritten(const QString &fileName, const QString &reason);

struct Texts {
    K_TEXT(OrderForm, kNotWritable, "The destination folder is not writable as it should be.  Please contact the developer")
    K_TEXT(OrderForm, kNotWritten,
           "I could not write my temporary files to this location.  Please contact the developer")
    K_TEXT(OrderForm, kNoCipher, "the order form cannot be enciphered without the installation's key")
    // %1 the form's file name, %2 why (SaveFile::Words: "the disk is full")
    K_TEXT(OrderForm, kNotWrittenBecause, "The order form \"%1\" could not be written: %2.")
};

} // namespace OrderForm
