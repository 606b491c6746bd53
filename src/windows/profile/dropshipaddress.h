// The ship-to address text (GlobalMethods::dropShipAddress): empty for no
// ship-to address, or one line per field of the ship-to dialog, in field
// order: the caption, ":  " and the value, each line ended by a line feed,
// the last one too:
//
//     First Name:  Ann
//     Last Name:  Berg
//     Company:  Berg Print
//     ...
//
// The run sheet prints it unchanged and saved orders carry it. The captions
// are for people; a reader takes each value by its line.
#pragma once

#include <QString>
#include <QStringList>

namespace DropShipAddress {

// The separator between a caption and its value.
inline constexpr char kSeparator[] = ":  ";

// The text of the fields: caption i, ":  ", value i and a line feed for each
// field. A line break inside a value (a pasted text) becomes a blank, so
// that every value stays on its line.
QString Build(const QStringList &captions, const QStringList &values);

// The values of count fields: for each of the first count lines, everything
// after its first ":  " (empty for a line without one). A text of fewer
// lines, or without its final line feed, fills the fields it has lines
// for; lines beyond count are ignored. A carriage return before a line feed
// is not part of the value.
QStringList Values(const QString &text, int count);

} // namespace DropShipAddress
