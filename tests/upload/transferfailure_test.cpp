// The customer's words for every kind of failure of a transfer: the cause in
// words, the server named, the library's words after, and which failures
// the "connection problem" notice may stand before.
#include "upload/transferfailure.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

namespace {

using Cause = TransferFailure::Cause;

TEST(TransferFailure, EveryResultIsToldAsTheServersCauseInWords)
{
    struct Case {
        int code;
        bool sftp;
        int reply;
        bool loggedIn;
        Cause cause;
        bool connectionProblem;
        // The failure of "Photo 1.jpg" on lab.example, with the words "w".
        const char *sentence;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, false, 0, false, Cause::Unreachable, true,
         "The transfer with the lab's server lab.example failed: it could not be reached (w)."},
        {CURLE_COULDNT_CONNECT, true, 0, false, Cause::Unreachable, true,
         "The transfer with the lab's server lab.example failed: it could not be reached (w)."},
        {CURLE_OPERATION_TIMEDOUT, false, 0, false, Cause::Unreachable, true,
         "The transfer with the lab's server lab.example failed: it could not be reached (w)."},
        {CURLE_OPERATION_TIMEDOUT, true, 0, true, Cause::Silent, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it stopped answering (w)."},
        // "Failure while draining incoming flow": libssh2's words for a
        // connection gone.
        {CURLE_RECV_ERROR, true, 0, true, Cause::Dropped, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: the connection dropped (w)."},
        {CURLE_SEND_ERROR, false, 0, true, Cause::Dropped, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: the connection dropped (w)."},
        {CURLE_UPLOAD_FAILED, false, 426, true, Cause::Dropped, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: the connection dropped (w)."},
        {CURLE_PARTIAL_FILE, false, 0, true, Cause::Dropped, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: the connection dropped (w)."},
        {CURLE_FTP_ACCEPT_FAILED, false, 0, true, Cause::NoDataConnection, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: no data connection could be made with it (w)."},
        {CURLE_UPLOAD_FAILED, false, 425, true, Cause::NoDataConnection, true,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: no data connection could be made with it (w)."},
        // SFTP's full disk, and FTP's 452 and 552.
        {CURLE_REMOTE_DISK_FULL, true, 0, true, Cause::DiskFull, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: its disk is full (w)."},
        {CURLE_UPLOAD_FAILED, false, 452, true, Cause::DiskFull, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: its disk is full (w)."},
        {CURLE_PARTIAL_FILE, false, 552, true, Cause::DiskFull, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: its disk is full (w)."},
        // vsftpd's "451 Failure writing to local file.", an SFTP write the
        // server could not carry out ("Failure (4)").
        {CURLE_PARTIAL_FILE, false, 451, true, Cause::NotStored, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it could not store the file (w)."},
        {CURLE_SEND_ERROR, false, 451, true, Cause::NotStored, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it could not store the file (w)."},
        {CURLE_UPLOAD_FAILED, true, 0, true, Cause::NotStored, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it could not store the file (w)."},
        // "QUOT string not accepted", a refused APPE, STOR or REST.
        {CURLE_QUOTE_ERROR, false, 550, true, Cause::Refused, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it refused a command (w)."},
        {CURLE_UPLOAD_FAILED, false, 553, true, Cause::Refused, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it refused a command (w)."},
        {CURLE_FTP_WEIRD_PASV_REPLY, false, 451, true, Cause::Refused, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it refused a command (w)."},
        {CURLE_FTP_COULDNT_USE_REST, false, 350, true, Cause::Refused, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it refused a command (w)."},
        {CURLE_REMOTE_ACCESS_DENIED, false, 550, true, Cause::Denied, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it refused access to the folder or file (w)."},
        {CURLE_REMOTE_FILE_NOT_FOUND, true, 0, true, Cause::NotThere, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it does not have the folder or file (w)."},
        {CURLE_FTP_WEIRD_PASV_REPLY, false, 227, true, Cause::Garbled, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: its answer could not be understood (w)."},
        {CURLE_WEIRD_SERVER_REPLY, true, 0, true, Cause::Garbled, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: its answer could not be understood (w)."},
        // An SSH or TLS handshake that failed concerns the server, not a file.
        {CURLE_FAILED_INIT, true, 0, false, Cause::Secure, false,
         "The transfer with the lab's server lab.example failed: no secure connection could be set up with it (w)."},
        {CURLE_SSH, true, 0, false, Cause::Secure, false,
         "The transfer with the lab's server lab.example failed: no secure connection could be set up with it (w)."},
        {CURLE_SSL_CONNECT_ERROR, false, 0, false, Cause::Secure, false,
         "The transfer with the lab's server lab.example failed: no secure connection could be set up with it (w)."},
        {CURLE_SSH, true, 0, true, Cause::Other, false,
         "\"Photo 1.jpg\" could not be sent to the lab's server lab.example: it reported a failure (w)."},
        {CURLE_OK, false, 0, true, Cause::None, false, ""},
        {CURLE_ABORTED_BY_CALLBACK, true, 0, true, Cause::Paused, false, ""},
    };
    // An FTP server that gives the system's words for a full disk, whatever
    // its reply code (pyftpdlib's 426, proftpd's 450).
    for (const char *reply : {"426 No space left on device; transfer aborted.", "450 Disk quota exceeded"})
        EXPECT_EQ(TransferFailure::CauseOf(CURLE_UPLOAD_FAILED, false, QByteArray(reply).left(3).toInt(), true,
                                           QString::fromLatin1(reply)),
                  Cause::DiskFull)
            << reply;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.sftp ? " SFTP" : " FTP") << " reply " << c.reply);
        const Cause cause = TransferFailure::CauseOf(c.code, c.sftp, c.reply, c.loggedIn);
        EXPECT_EQ(cause, c.cause);
        const TransferFailure f = TransferFailure::Of(cause, "lab.example", " w ");
        EXPECT_EQ(f.isConnectionProblem(), c.connectionProblem);
        EXPECT_EQ(f.forFile("Photo 1.jpg").toStdString(), c.sentence);
    }
}

TEST(TransferFailure, WhatConcernsTheServerIsToldOnItsOwnAndNoLibraryWordsStandAlone)
{
    // A refused host key, certificate, login or protection: the sentence
    // made where the cause is known, never one file's failure.
    for (const Cause cause : {Cause::HostKey, Cause::Certificate, Cause::Login, Cause::NoTls, Cause::TlsVersion}) {
        const TransferFailure f = TransferFailure::Of(cause, "lab.example", "w", "The server lab.example refused it.");
        EXPECT_TRUE(f.concernsServer());
        EXPECT_FALSE(f.isConnectionProblem());
        EXPECT_EQ(f.forFile("Order-2026-12-17.txt"), "The server lab.example refused it.");
        EXPECT_EQ(f.text(), "The server lab.example refused it.");
    }
    // A file here that could not be read: its own sentence.
    const TransferFailure local =
        TransferFailure::Of(Cause::LocalFile, "lab.example", "Permission denied", "The file \"a.jpg\" could not be read: Permission denied.");
    EXPECT_FALSE(local.concernsServer());
    EXPECT_EQ(local.forFile("a.jpg"), "The file \"a.jpg\" could not be read: Permission denied.");
    // Without words, the cause alone; its reason stands inside another
    // sentence (a cancel, the closing check).
    const TransferFailure full = TransferFailure::Of(Cause::DiskFull, "lab.example");
    EXPECT_EQ(full.reason(), "its disk is full");
    EXPECT_EQ(full.text(), "The transfer with the lab's server lab.example failed: its disk is full.");
    EXPECT_TRUE(TransferFailure().text().isEmpty());
}

} // namespace
