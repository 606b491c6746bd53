// The download of the new version's file into a file on disk.
//
// Only over HTTPS, with the certificate and host name verified the way every
// request to the lab is (WebRequest::newRequest: the installation's CA
// bundle, no redirect to a less safe address, 10 s without progress ends
// it). The bytes go into a temporary file beside the target (QSaveFile), and
// the target is put in place by a rename only when the answer was HTTP 200
// and complete (as many bytes as the server announced). Anything else
// leaves the target as it was and reports why; no half file stays behind,
// also when the download is destroyed while it runs.
//
//     auto *download = new NewVersionDownload(window);
//     connect(download, &NewVersionDownload::progress, ...);   // received, total (0: unknown)
//     connect(download, &NewVersionDownload::finished, ...);   // ok, reason
//     download->start(url, path);
//
// finished() comes exactly once per start, always later than start()
// returns. A start while a download runs is refused (returns false).
//
// GUI thread (or any one thread with an event loop).
#pragma once

#include "app/core/localized.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QSaveFile;

class NewVersionDownload : public QObject {
    Q_OBJECT
public:
    explicit NewVersionDownload(QObject *parent = nullptr);
    ~NewVersionDownload() override;

    // Starts the download of url into targetPath; false while one runs.
    bool start(const QUrl &url, const QString &targetPath);
    bool isRunning() const { return m_running; }

    K_TEXT(NewVersionDownload, kNotSecure, "the address is not a secure (https) address")
    K_TEXT(NewVersionDownload, kStatus, "the server answered with status %1 %2")
    K_TEXT(NewVersionDownload, kIncomplete, "the download stopped after %1 of %2 bytes")
    K_TEXT(NewVersionDownload, kNotWritten, "not all of it could be written (the disk may be full)")

signals:
    // Bytes received so far and the total; total 0 when the server gave none.
    void progress(qint64 received, qint64 total);
    // ok: the file is in place. Otherwise reason is a plain sentence part
    // ("the server answered with status 404 Not Found").
    void finished(bool ok, const QString &reason);

private:
    void readyRead();
    void replyFinished();
    void finish(bool ok, const QString &reason);
    void finishLater(const QString &reason);
    int status() const;

    bool m_running = false;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_written = 0;
};
