// The sizes the lab's server holds of the files in one folder: from one
// listing, MLSD where the FTP server offers it, its long listing (LIST)
// otherwise; over SFTP, each file's size asked all at once on the
// uploads' connection. An upload compares them with what it sent instead
// of taking a server's word (226) that a file arrived whole.
//
// A listing that names a file without a size this program can read (an
// MLSD line without a size fact; a LIST line in another format: DOS-style,
// seven fields, ISO dates) has that file's size asked with SIZE, for those
// names only. A name the listing does not hold at all is not on the
// server. A size that is unknown is never taken for 0.
//
//     QHash<QString, quint64> sizes;
//     const int rc = ServerSizes::List(session, folderURL, names, &sizes);
//
// Worker thread (the session's).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class myCURLSMBS;

namespace ServerSizes {

// The sizes of the plain files that an MLSD listing names ("type=file;
// size=N;... name").
QHash<QString, quint64> FromMlsd(const QByteArray &listing);
// The sizes of the given names in a long listing ("-rw-r--r-- 1 owner
// group SIZE Mon DD HH:MM name", as FTP servers answer LIST and SFTP
// servers list a folder).
QHash<QString, quint64> FromLongListing(const QByteArray &listing, const QStringList &names);
// Of the given names, those that the listing names without a size read
// above: a line that ends in the name (after a blank or a ";" of MLSD's
// facts) and that gave none.
QStringList WithoutSize(const QByteArray &listing, const QStringList &names, const QHash<QString, quint64> &read);

// Lists the folder (a folder URL) on the session and gives the sizes it
// holds of the names. Returns libcurl's result of the last listing tried
// (0: *sizes is filled).
int List(myCURLSMBS &session, const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes);

} // namespace ServerSizes
