#include "windows/update/newversiondownload.h"

#include "labdata/webrequest.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcDownload, "lumbrel.update.download")

NewVersionDownload::NewVersionDownload(QObject *parent) : QObject(parent) {}

NewVersionDownload::~NewVersionDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // m_file goes without commit(): its temporary file is removed.
}

bool NewVersionDownload::start(const QUrl &url, const QString &targetPath)
{
    if (m_running)
        return false;
    m_running = true;
    m_written = 0;
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        finishLater(kNotSecure());
        return true;
    }
    m_file = std::make_unique<QSaveFile>(targetPath);
    // Unbuffered, so that a full disk shows in the write itself.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString reason = m_file->errorString();
        m_file.reset();
        finishLater(reason);
        return true;
    }

    QNetworkRequest request = WebRequest::newRequest(url);
    // The bytes as stored on the server, so that their count can be checked
    // against the announced length.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = WebRequest::networkManager()->get(request);
    qCDebug(lcDownload) << "downloading" << url.toDisplayString(QUrl::RemoveUserInfo) << "to" << targetPath;
    connect(m_reply, &QNetworkReply::readyRead, this, &NewVersionDownload::readyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (status() == 200)
            emit progress(received, total > 0 ? total : 0);
    });
    connect(m_reply, &QNetworkReply::finished, this, &NewVersionDownload::replyFinished);
    return true;
}

int NewVersionDownload::status() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

void NewVersionDownload::readyRead()
{
    if (!m_reply || !m_file)
        return;
    const QByteArray bytes = m_reply->readAll();
    if (status() != 200)
        return; // an error page is not the file
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = m_file->error() != QFileDevice::NoError ? m_file->errorString() : kNotWritten();
            QNetworkReply *reply = m_reply;
            m_reply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            finish(false, reason);
            return;
        }
        done += qsizetype(n);
    }
    m_written += done;
}

void NewVersionDownload::replyFinished()
{
    QNetworkReply *reply = m_reply;
    readyRead();
    if (!m_running || !reply)
        return; // a write failed and has been reported
    reply->deleteLater();
    const int code = status();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    m_reply = nullptr;

    if (code != 0 && code != 200) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        finish(false, kStatus().arg(code).arg(phrase).trimmed());
    } else if (reply->error() != QNetworkReply::NoError) {
        finish(false, reply->errorString());
    } else if (announced.isValid() && announced.toLongLong() != m_written) {
        finish(false, kIncomplete().arg(m_written).arg(announced.toLongLong()));
    } else if (!m_file->commit()) {
        finish(false, m_file->errorString());
    } else {
        finish(true, QString());
    }
}

void NewVersionDownload::finishLater(const QString &reason)
{
    QMetaObject::invokeMethod(this, [this, reason] { finish(false, reason); }, Qt::QueuedConnection);
}

void NewVersionDownload::finish(bool ok, const QString &reason)
{
    if (!m_running)
        return;
    m_running = false;
    m_file.reset(); // after a commit: nothing left; otherwise the temporary file goes
    if (!ok)
        qCWarning(lcDownload) << "new version not downloaded:" << reason;
    emit finished(ok, reason);
}
