// The mark of an order that reached the lab's server whole: a small file in
// its working folder, written before its confirmation mail is started and
// again once the lab's mail server took the mail. An order folder that
// outlives its upload window (the program was killed or ended while it
// mailed, or before its folder was removed) thus says at the next start
// what is left to do: nothing but removing the folder (MailSent), or the
// mail and then that (MailPending); it is never sent or confirmed twice.
//
// The mark is written whole or not at all (SaveFile::WriteWhole), and is on
// the disk, folder entry included, when Mark returns. Any thread; no widgets.
#pragma once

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

// Writes the mark (MailPending or MailSent); false, with *error the
// system's reason, when it could not be written.
bool Mark(const QString &workingFolder, State state, QString *error = nullptr);

} // namespace SentOrder
