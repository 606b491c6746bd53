// The sizes the lab's server holds of the files in one folder: from one
// listing, MLSD where the FTP server offers it, its long listing (LIST)
// otherwise; over SFTP, each file's size asked all at once on the
// uploads' connection. An upload compares them with what it sent instead
// of taking a server's word (226) that a file arrived whole.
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

// Lists the folder (a folder URL) on the session and gives the sizes it
// holds of the names. Returns libcurl's result of the last listing tried
// (0: *sizes is filled).
int List(myCURLSMBS &session, const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes);

} // namespace ServerSizes
