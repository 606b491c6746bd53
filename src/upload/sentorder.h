// The mark of an order that reached the lab's server whole: a small file in
// its working folder, written before its confirmation mail is started and
// turned to confirmed once the lab's mail server took the mail. An order
// folder that outlives its upload window (the program was killed or ended
// while it mailed, or before its folder was removed) thus says at the next
// start what is left to do: nothing but removing the folder (MailSent), or
// the mail and then that (MailPending); it is never sent twice, and its
// confirmation never twice but in the moment between the mail server's
// storing it and its answer reaching the program.
//
// The pending mark holds the Message-ID of the order's confirmation, so that
// a mail sent again after such a moment is the same message to the lab's
// mail system. Its first line is the state, "mail pending" or "mail sent"
// padded to the same width: confirming rewrites that line in place, in the
// room the pending mark took, so a disk that filled up meanwhile does not
// keep the confirmation from being recorded.
//
//     mail pending
//     <3f2a...@lab.example>
//
// A mark is on the disk, folder entry included, when its writer returns.
// Any thread; no widgets.
#pragma once

#include "settings/savefile.h"

#include <QString>

namespace SentOrder {

// The mark's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kMarkFileName[] = "Order Sent";

enum class State {
    NotSent,     // no mark: the order is not (known to be) on the server whole
    MailPending, // on the server whole; its confirmation had not been taken
    MailSent,    // on the server whole and confirmed
};

// The state of the order in the working folder. A mark that cannot be read
// counts as MailPending: the mail is sent rather than lost.
State StateOf(const QString &workingFolder);

// The Message-ID the mark records for the order's confirmation; empty when
// there is no mark or it records none (an earlier version's).
QString MessageId(const QString &workingFolder);

// Writes the pending mark, with the confirmation's Message-ID, whole or
// not at all; false, with *error why in words and *cause its cause, when it
// could not be written (the mail then waits).
bool MarkPending(const QString &workingFolder, const QString &messageId, QString *error = nullptr,
                 SaveFile::Cause *cause = nullptr);

// Turns the mark to confirmed, in place (without a pending mark: writes
// one of its own); false, with *error the system's reason, when it could
// not be written.
bool MarkConfirmed(const QString &workingFolder, QString *error = nullptr);

} // namespace SentOrder
