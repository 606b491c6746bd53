// What the main window's file details (PathWindow) show of a row, and the
// few of them that need the most room: the label holds those, so that
// choosing a row neither cuts its details nor moves anything.
#pragma once

#include "order/orderstate.h"

#include <QString>
#include <QStringList>

class WrapAnywhereLabel;

namespace FileDetails {

// A file's name, its folder and a last line: its size, or why it cannot be
// sent (GlobalMethods::RowCannotBeSent).
QString Text(const QString &name, const QString &folder, const QString &last);

// The details of the order's rows that take the most room in the label:
// one row for each distinct height of name, folder and last line. Fast
// where it can be (a name narrower than the line takes one line whatever
// it is), exact where it matters.
QStringList Tallest(const OrderLineList &lines, const WrapAnywhereLabel &label);

} // namespace FileDetails
