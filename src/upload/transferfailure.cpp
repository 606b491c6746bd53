/*
 * Sorts the outcome of a transfer into one cause and puts that cause into words for the customer.
 * CauseOf() picks the cause from the FTP reply and libcurl's code, AfterStop() may recast it, and
 * Of() bundles it with the server and its words. forFile() falls back on text() for what is not
 * one file's failure, and both take their phrase from reason(). AfterStop() and the yes-or-no
 * methods pass unlisted causes to a default, so a new Cause has to be weighed in each of them.
 */
#include "upload/transferfailure.h"

#include <curl/curl.h>

using Cause = TransferFailure::Cause;

// The first match wins: the reply's text, then its code, then libcurl's code.
Cause TransferFailure::CauseOf(int curlCode, bool sftp, int ftpReply, bool loggedIn, const QString &ftpReplyText)
{
    // An FTP reply says more than the code libcurl made of it.
    if (!sftp && curlCode != CURLE_OK && ftpReply >= 400) {
        // Must come before the codes are looked at: a 451 saying "No space left on device" with
        // CURLE_UPLOAD_FAILED would otherwise end as NotStored.
        for (const char *full : {"No space left on device", "Disk quota exceeded", "Insufficient storage"}) {
            if (ftpReplyText.contains(QLatin1String(full), Qt::CaseInsensitive))
                return Cause::DiskFull;
        }
    }
    if (!sftp) {
        // These replies settle the cause whatever libcurl made of them. Others, such as 451 or
        // 550, fall through to the libcurl code, where some cases look at the reply again.
        switch (ftpReply) {
        case 421: // closing the control connection
        case 426: // connection closed, transfer aborted
            return Cause::Dropped;
        case 425:
            return Cause::NoDataConnection;
        case 452: // insufficient storage
        case 552: // exceeded storage allocation
            return Cause::DiskFull;
        default:
            break;
        }
    }
    switch (curlCode) {
    case CURLE_OK:
        return Cause::None;
    case CURLE_ABORTED_BY_CALLBACK:
        return Cause::Paused;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return Cause::Unreachable;
    // Without a login the time ran out while still getting to the server; after it, a server that
    // had answered went quiet.
    case CURLE_OPERATION_TIMEDOUT:
        return loggedIn ? Cause::Silent : Cause::Unreachable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // An FTP server that broke the data connection off and then said it
        // could not write the file (vsftpd's "451 Failure writing to local
        // file.").
        return ftpReply == 451 ? Cause::NotStored : Cause::Dropped;
    case CURLE_GOT_NOTHING:
        return Cause::Dropped;
    // For FTP, 452 has already returned DiskFull above, so 451 gives NotStored here, while 226 or
    // no reply (0) gives Dropped.
    case CURLE_PARTIAL_FILE:
        // The data connection closed early, or the server did not take
        // what came (a 451 after the data: it could not write it).
        return ftpReply >= 450 && ftpReply < 460 ? Cause::NotStored : Cause::Dropped;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
        return Cause::NoDataConnection;
    case CURLE_REMOTE_DISK_FULL:
        return Cause::DiskFull;
    case CURLE_UPLOAD_FAILED:
        // Over SFTP: a write the server could not carry out.
        return sftp || ftpReply == 451 ? Cause::NotStored : Cause::Refused;
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_RANGE_ERROR:
        return Cause::Refused;
    case CURLE_FTP_WEIRD_PASV_REPLY:
        // A reply, but no address: the server refused to open a data
        // connection for the command.
        return ftpReply >= 400 ? Cause::Refused : Cause::Garbled;
    case CURLE_REMOTE_ACCESS_DENIED:
        return Cause::Denied;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return Cause::NotThere;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_WRITE_ERROR: // a listing too long to be one
        return Cause::Garbled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_FAILED_INIT: // libcurl's SSH handshake
        return Cause::Secure;
    // Before the login an SSH error means the secure session never came about; after it, the
    // session stood and something else failed.
    case CURLE_SSH:
        return loggedIn ? Cause::Other : Cause::Secure;
    case CURLE_LOGIN_DENIED:
        return Cause::Login;
    // libcurl's one code covers both kinds of identity check, so the protocol decides which was
    // refused.
    case CURLE_PEER_FAILED_VERIFICATION:
        return sftp ? Cause::HostKey : Cause::Certificate;
    case CURLE_USE_SSL_FAILED:
        return Cause::NoTls;
    case CURLE_READ_ERROR:
        return Cause::LocalFile;
    default:
        return Cause::Other;
    }
}

TransferFailure TransferFailure::Of(Cause cause, const QString &server, const QString &words, const QString &sentence)
{
    TransferFailure f;
    f.cause = cause;
    f.server = server;
    // Trimmed because reason() adds brackets for any words that are not empty: a bare line end
    // would show as empty brackets.
    f.words = words.trimmed();
    f.sentence = sentence;
    return f;
}

// LostInStop itself passes through unchanged, so applying this twice does no harm. The four recast
// causes and their replacement all count in isConnectionProblem(), so its answer stays the same.
Cause TransferFailure::AfterStop(Cause cause)
{
    switch (cause) {
    case Cause::Unreachable:
    case Cause::Dropped:
    case Cause::Silent:
    case Cause::NoDataConnection:
        return Cause::LostInStop;
    default:
        return cause;
    }
}

bool TransferFailure::isConnectionProblem() const
{
    switch (cause) {
    case Cause::Unreachable:
    case Cause::Dropped:
    case Cause::Silent:
    case Cause::LostInStop:
    case Cause::NoDataConnection:
        return true;
    default:
        return false;
    }
}

// Unreachable is also a connection problem, so both answers can be true at once. LocalFile is left
// out, as it concerns no server; forFile() catches it through hasOwnSentence().
bool TransferFailure::concernsServer() const
{
    switch (cause) {
    case Cause::Unreachable:
    case Cause::Secure:
    case Cause::Login:
    case Cause::HostKey:
    case Cause::Certificate:
    case Cause::NoTls:
    case Cause::TlsVersion:
        return true;
    default:
        return false;
    }
}

QString TransferFailure::reason() const
{
    QString what;
    // Has no default, so a compiler can warn of a Cause left out; such a one would leave the
    // phrase empty.
    switch (cause) {
    case Cause::None:
    case Cause::Paused:
        return {};
    case Cause::Login:
    case Cause::HostKey:
    case Cause::Certificate:
    case Cause::NoTls:
    case Cause::TlsVersion:
    case Cause::LocalFile:
        // The sentence is returned without the words. If it is missing, the general phrase stands
        // in, with the words after it.
        if (!sentence.isEmpty())
            return sentence;
        what = kOther();
        break;
    case Cause::Unreachable: what = kUnreachable(); break;
    case Cause::Dropped: what = kDropped(); break;
    case Cause::Silent: what = kSilent(); break;
    case Cause::LostInStop: what = kLostInStop(); break;
    case Cause::NoDataConnection: what = kNoDataConnection(); break;
    case Cause::DiskFull: what = kDiskFull(); break;
    case Cause::NotStored: what = kNotStored(); break;
    case Cause::Refused: what = kRefused(); break;
    case Cause::Denied: what = kDenied(); break;
    case Cause::NotThere: what = kNotThere(); break;
    case Cause::Garbled: what = kGarbled(); break;
    case Cause::Secure: what = kSecure(); break;
    case Cause::Other: what = kOther(); break;
    }
    // Both values go in with one arg() call, so a "%1" within the server's words stays as it is;
    // chained calls would replace it.
    return words.isEmpty() ? what : kWithWords().arg(what, words);
}

// Lists the same causes as the first group in reason(). The two must stay in step, or text() would
// set a whole sentence inside another.
bool TransferFailure::hasOwnSentence() const
{
    return !sentence.isEmpty()
           && (cause == Cause::Login || cause == Cause::HostKey || cause == Cause::Certificate || cause == Cause::NoTls
               || cause == Cause::TlsVersion || cause == Cause::LocalFile);
}

QString TransferFailure::text() const
{
    if (!failed())
        return {};
    if (hasOwnSentence())
        return sentence;
    return kServerFailed().arg(server, reason());
}

QString TransferFailure::forFile(const QString &name) const
{
    if (!failed())
        return {};
    // An unreachable server has no sentence of its own, yet text() is used, so the file's name is
    // left out.
    if (concernsServer() || hasOwnSentence())
        return text();
    return kNotSent().arg(name, server, reason());
}
