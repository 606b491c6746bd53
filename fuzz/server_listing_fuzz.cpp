// A name listing of the lab's file server, as the cancellation of an order
// reads it, and the removal commands made from it. Whatever the listing:
// nothing crashes or throws; every name is one line, neither empty nor "."
// or ".."; and every command is one line that touches only the order's
// folder: FTP deletes plain names inside it, then the folder, then quits; SFTP
// removes quoted paths below the folder and then the folder. (The folder's
// removal is marked "*": a server that refuses it does not end the session.)
#include "fuzzcheck.h"

#include "upload/mycurlsmbs.h"
#include "windows/resume/orderdeletion.h"

#include <QUrl>

#include <cstdint>

namespace {

const QString kFolder = QStringLiteral("Order 2026-12-17 Smith");

// A command goes to the server as one line: no line break of its own.
void checkCommand(const QString &text)
{
    FUZZ_CHECK(!text.contains(u'\n') && !text.contains(u'\r'));
}

// The text inside the double quotes of an SFTP path argument, unescaped;
// every quote and backslash inside must have been escaped.
QString unquoted(const QString &argument)
{
    FUZZ_CHECK(argument.size() >= 2 && argument.startsWith(u'"') && argument.endsWith(u'"'));
    QString path;
    for (qsizetype i = 1; i + 1 < argument.size(); ++i) {
        QChar c = argument.at(i);
        if (c == u'\\') {
            FUZZ_CHECK(i + 2 < argument.size());
            c = argument.at(++i);
            FUZZ_CHECK(c == u'\\' || c == u'"');
        } else {
            FUZZ_CHECK(c != u'"');
        }
        path += c;
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::quiet();
    const QByteArray listing(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList names = OrderDeletion::ListingNames(listing);
    qsizetype plain = 0;
    for (const QString &name : names) {
        FUZZ_CHECK(!name.isEmpty() && name != u"." && name != u"..");
        FUZZ_CHECK(!name.contains(u'\n')); // a stray CR may stay: no command is made from such a name
        if (myCURLSMBS::IsPlainName(name))
            ++plain;
    }

    const QStringList ftp = OrderDeletion::RemovalCommands(false, QStringLiteral("ftp://lab.example/orders/")
                                                                       + QString::fromLatin1(QUrl::toPercentEncoding(kFolder)) + u'/',
                                                           kFolder, names);
    FUZZ_CHECK(ftp.size() == plain + 3);
    for (const QString &command : ftp)
        checkCommand(command);
    for (qsizetype i = 0; i < plain; ++i) {
        FUZZ_CHECK(ftp[i].startsWith(u"DELE "));
        FUZZ_CHECK(myCURLSMBS::IsPlainName(ftp[i].mid(5)));
    }
    FUZZ_CHECK(ftp[plain] == u"CDUP" && ftp[plain + 1] == QStringLiteral("*RMD ") + kFolder && ftp[plain + 2] == u"QUIT");

    for (const QString &url : {QStringLiteral("sftp://lab.example/home/lab/orders/"),
                               QStringLiteral("sftp://lab.example/~/orders/")}) {
        const QString folderURL = url + QString::fromLatin1(QUrl::toPercentEncoding(kFolder)) + u'/';
        const QStringList sftp = OrderDeletion::RemovalCommands(true, folderURL, kFolder, names);
        FUZZ_CHECK(sftp.size() == plain + 1);
        for (const QString &command : sftp)
            checkCommand(command);
        const QString folder = unquoted(sftp.last().mid(7));
        FUZZ_CHECK(sftp.last().startsWith(u"*rmdir ") && folder.endsWith(QStringLiteral("orders/") + kFolder));
        for (qsizetype i = 0; i < plain; ++i) {
            FUZZ_CHECK(sftp[i].startsWith(u"rm "));
            const QString path = unquoted(sftp[i].mid(3));
            FUZZ_CHECK(path.startsWith(folder + u'/'));
            FUZZ_CHECK(myCURLSMBS::IsPlainName(path.mid(folder.size() + 1)));
        }
    }
    return 0;
}
