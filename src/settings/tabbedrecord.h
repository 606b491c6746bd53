// The records an order keeps of itself in its working folder (what the
// server holds of its files, its images' identities, its files' digests):
// a line an entry, its fields separated by tabs (no field holds a tab or a
// line break), the file written whole or not at all, readable by its owner
// only.
//
//     TabbedRecord::Write(path, {{"Photo 1 #1.jpg", "1048576", "1048576"}});
//     TabbedRecord::Lines(path)  // {{"Photo 1 #1.jpg", "1048576", "1048576"}, {""}}
//
// The last line break leaves an empty line behind it: each record passes
// over a line that is not one of its entries, as it does a line cut short.
#pragma once

#include "settings/savefile.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

namespace TabbedRecord {

// The record's file of that name in the working folder.
QString PathIn(const QString &workingFolder, const char *fileName);

// The fields of each line of the record at path; none where there is no
// such file or it cannot be read.
QList<QByteArrayList> Lines(const QString &path);

// Replaces the record at path with these lines.
SaveFile::Outcome Write(const QString &path, const QList<QByteArrayList> &lines);

} // namespace TabbedRecord
