// Why a transfer with the lab's server failed, as the customer is told: a
// sentence that names the server and the cause in words (its disk is full,
// it refused a command, the connection dropped), after which the server's
// or the library's own words may follow in brackets. The upload, its
// closing check, the customer's login test and the cancel of an order all
// say it this way.
//
//     const TransferFailure &f = session.Failure();
//     f.forFile("Photo 1.jpg")  // "\"Photo 1.jpg\" could not be sent to the lab's server
//                               //  lab.example: its disk is full (Failure, SFTP status 4)."
//     f.isConnectionProblem()   // whether the "connection problem" notice goes before it
//
// What concerns the server as a whole (a refused login, host key or
// certificate, a server that cannot be reached) is told on its own, never
// as the failure of one file.
#pragma once

#include "app/core/localized.h"

#include <QString>

struct TransferFailure {
    enum class Cause {
        None,             // no failure
        Paused,           // stopped on request: nothing to tell
        Unreachable,      // no connection could be made
        Dropped,          // the connection broke off
        Silent,           // the server stopped answering
        LostInStop,       // the connection was lost while this program was stopped or the computer slept
        NoDataConnection, // FTP: no data connection could be made
        DiskFull,         // the server's disk is full
        NotStored,        // the server could not store the file
        Refused,          // the server refused a command
        Denied,           // the server refused access to the folder or file
        NotThere,         // the server lacks the folder or file
        Garbled,          // the server's answer could not be understood
        Secure,           // no secure connection (SSH, TLS) could be set up
        Other,            // any other failure the server reported
        // Told in a sentence of their own (`sentence`):
        Login,       // the server refused the login
        HostKey,     // the SFTP server's host key was refused
        Certificate, // the FTP server's certificate was refused
        NoTls,       // the FTP server did not protect the session as required
        TlsVersion,  // the FTP server's only TLS version cannot carry its data connections
        LocalFile,   // a file on this computer could not be read
    };

    Cause cause = Cause::None;
    QString server;   // the host
    QString words;    // the server's or the library's own words; may be empty
    QString sentence; // the whole sentence, for the causes told on their own

    // The cause of a libcurl result code, given the FTP server's last reply
    // (its code, 0 for none, and its text) and whether the transfer got past
    // the login. A reply that gives the system's words for a full disk
    // ("No space left on device", "Disk quota exceeded") is one, whatever
    // its code.
    static Cause CauseOf(int curlCode, bool sftp, int ftpReply, bool loggedIn, const QString &ftpReplyText = QString());
    // A failure of that cause (the sentence for one told on its own).
    static TransferFailure Of(Cause cause, const QString &server, const QString &words = QString(),
                              const QString &sentence = QString());
    // The cause of a failure in a transfer during which this program was
    // stopped (or the computer slept): a connection that broke, or a server
    // that seemed not to answer, is one the stop lost; any other is as it is.
    static Cause AfterStop(Cause cause);

    bool failed() const { return cause != Cause::None && cause != Cause::Paused; }
    // The line or the server's reachability: the "connection problem, may
    // be only temporary" notice goes before it.
    bool isConnectionProblem() const;
    // Told on its own, never as one file's failure.
    bool concernsServer() const;
    // Told in a sentence of its own (`sentence`), which another sentence
    // cannot hold as its reason.
    bool hasOwnSentence() const;
    // The cause in words, with the server's or library's words after it:
    // "its disk is full (Failure, SFTP status 4)"; for a cause told on its
    // own, its sentence.
    QString reason() const;
    // A sentence on its own: "The transfer with the lab's server
    // lab.example failed: the connection dropped (...)." or the cause's own
    // sentence.
    QString text() const;
    // The failure of the file `name` on the server; text() for a cause told
    // on its own.
    QString forFile(const QString &name) const;

    // %1 the cause's words
    K_TEXT(TransferFailure, kUnreachable, "it could not be reached")
    K_TEXT(TransferFailure, kDropped, "the connection dropped")
    K_TEXT(TransferFailure, kSilent, "it stopped answering")
    K_TEXT(TransferFailure, kLostInStop, "the connection was lost while the computer was asleep or the program was stopped")
    K_TEXT(TransferFailure, kNoDataConnection, "no data connection could be made with it")
    K_TEXT(TransferFailure, kDiskFull, "its disk is full")
    K_TEXT(TransferFailure, kNotStored, "it could not store the file")
    K_TEXT(TransferFailure, kRefused, "it refused a command")
    K_TEXT(TransferFailure, kDenied, "it refused access to the folder or file")
    K_TEXT(TransferFailure, kNotThere, "it does not have the folder or file")
    K_TEXT(TransferFailure, kGarbled, "its answer could not be understood")
    K_TEXT(TransferFailure, kSecure, "no secure connection could be set up with it")
    K_TEXT(TransferFailure, kOther, "it reported a failure")
    // %1 the cause, %2 its words
    K_TEXT(TransferFailure, kWithWords, "%1 (%2)")
    // %1 the server, %2 the reason
    K_TEXT(TransferFailure, kServerFailed, "The transfer with the lab's server %1 failed: %2.")
    // %1 the file's name on the server, %2 the server, %3 the reason
    K_TEXT(TransferFailure, kNotSent, "\"%1\" could not be sent to the lab's server %2: %3.")
};
