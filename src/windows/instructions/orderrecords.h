// The texts of the special-instructions window, free of widgets: order
// records as list rows, and the image's instructions as its field shows and
// stores them.
//
// An order text (OrderSummary::OrderForThisFile, AppState::GlobalOrder) is a
// sequence of records, each one or more lines closed by a line "---" (format:
// order/labmodule.h). A list row holds one record without its closing line;
// text after the last closing line belongs to no row, as it belongs to no
// record when the order is priced (CalculateOrder::ParseOrderString).
#pragma once

#include <QString>
#include <QStringList>

namespace OrderRecords {

// The closing line of a record, its line end included.
inline const QString kSeparator = QStringLiteral("---\n");

// The rows of an order text, in order: each record without its closing
// line, its own line ends kept. An unclosed record at the end gives no row.
QStringList Rows(const QString &orderText);
// A row's record: the row text and its closing line.
QString Record(const QString &row);
// The order text of these rows: each row's record, one after the other.
QString OrderText(const QStringList &rows);
// Whether the record carries the line of a custom greeting
// ("Typesetting:  per instructions").
bool HasTypesetting(const QString &record);

// What the image's instruction field shows: its instructions, then its
// custom greeting on a line of its own (a line end alone before the greeting
// when there are no instructions).
QString FieldText(const QString &details, const QString &typesetting);
// The instructions that a field text stands for: the text without the
// custom greeting (letter case ignored) and the line end that parts it from
// the instructions; every other line end stays.
QString DetailsFromField(const QString &fieldText, const QString &typesetting);
// The image's instructions with the instructions for all images added on a
// line of their own (without their trailing line ends), unless they are
// empty or the image's instructions hold them already.
QString WithInstructions(const QString &details, const QString &instructions);

} // namespace OrderRecords
