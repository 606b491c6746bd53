// The orders that reached the lab's server whole, by the name of their
// folder there (the order's identity from its hand-over to its
// confirmation), with the moment each got there: "Sent Orders" in the
// program's folder, one line per order ("<folder name>\t<ISO date and
// time>"), the newest last, at most kKept of them.
//
// An order's working folder is removed once the order is sent; another copy
// of it (the order brought back into the main window from "Interrupted
// Uploads") asks here before it is sent, and is refused with the day and
// the folder it was sent as.
//
// Written whole or not at all (SaveFile::WriteWhole, owner only). Any
// thread: the records of one process are written one at a time.
#pragma once

#include "app/core/localized.h"
#include "settings/savefile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace SentRegister {

inline constexpr char kFileName[] = "Sent Orders";
inline constexpr int kKept = 2000;

// When the order of that folder name reached the lab; nothing when it is not
// recorded.
std::optional<QDateTime> SentOn(const QString &folderName);

// Records that the order of that folder name reached the lab now (or at
// when); one recorded already is left as it is. False, with *error why in
// words and *cause its cause, when the record could not be written.
bool Record(const QString &folderName, const QDateTime &when = QDateTime::currentDateTime(),
            QString *error = nullptr, SaveFile::Cause *cause = nullptr);

// The register's file, in the program's folder.
QString Path();

// The customer's sentence for an order sent already: its day and its
// folder.
QString SentAlready(const QString &folderName, const QDateTime &when);

struct Texts {
    // %1 the day the order was sent, %2 the order's folder on the lab's server
    K_TEXT(SentRegister, kSentAlready,
           "This order was sent to the lab on %1 as \"%2\"; it is not sent again. Change it to send it as a new order.")
};

} // namespace SentRegister
