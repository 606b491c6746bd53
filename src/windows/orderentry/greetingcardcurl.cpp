/*
 * Fetches one address over HTTP or HTTPS into memory. Perform() turns back at once when the cancel
 * flag is set or the deadline has passed; otherwise it sets up a fresh libcurl handle and blocks
 * until the transfer ends. Meanwhile libcurl hands each piece of the body to writeBody and asks
 * progress whether to go on, both working on a Transfer that lives on Perform's stack. The body
 * stays in m_body only when the Result is ok.
 */
#include "windows/orderentry/greetingcardcurl.h"

#include "app/core/programinfo.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

constexpr long kConnectSeconds = 10;
constexpr long kLowSpeedSeconds = 10;
// Shared by all sessions and atomic, because a test may set them while another thread is in
// Perform(); a running transfer keeps the values it read at its start.
std::atomic<long> g_connectSeconds{kConnectSeconds};
std::atomic<long> g_lowSpeedSeconds{kLowSpeedSeconds};

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

void globalInit()
{
    // Sessions may be constructed on several threads; the first one initialises libcurl and the
    // others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    QByteArray *body;
    const std::atomic_bool *cancel;
    qint64 maxBody;
    bool tooLarge = false;
};

// The limit is tested before anything is appended: with maxBody 100 and 90 bytes held, a piece of
// 10 is taken and one of 11 refused.
size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (qint64(transfer->body->size()) + qint64(bytes) > transfer->maxBody) {
        transfer->tooLarge = true;
        return 0; // a short count ends the transfer (CURLE_WRITE_ERROR)
    }
    transfer->body->append(data, qsizetype(bytes));
    return bytes;
}

int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *transfer = static_cast<Transfer *>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

} // namespace

GreetingCardCURL::GreetingCardCURL(QString caBundle, const std::atomic_bool *cancel)
    : m_caBundle(std::move(caBundle)), m_cancel(cancel)
{
    globalInit();
}

void GreetingCardCURL::setTimeoutsForTesting(int connectSeconds, int lowSpeedSeconds)
{
    g_connectSeconds = connectSeconds > 0 ? connectSeconds : kConnectSeconds;
    g_lowSpeedSeconds = lowSpeedSeconds > 0 ? lowSpeedSeconds : kLowSpeedSeconds;
}

GreetingCardCURL::Result GreetingCardCURL::Perform()
{
    // Emptied before the early returns, so that a refused call does not leave the previous body
    // behind.
    m_body.clear();
    Result result;
    Transfer transfer{&m_body, m_cancel, MaxBody};
    if (m_cancel && m_cancel->load()) {
        result.code = CURLE_ABORTED_BY_CALLBACK;
        result.cancelled = true;
        return result;
    }
    if (Deadline.hasExpired()) {
        result.code = CURLE_OPERATION_TIMEDOUT;
        result.error = QStringLiteral("no time was left for it");
        return result;
    }
    Easy easy(curl_easy_init());
    if (!easy) {
        result.code = CURLE_FAILED_INIT;
        result.error = QStringLiteral("no libcurl handle");
        return result;
    }
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray url = OptionURL.toUtf8();
    const QByteArray agent = (ProgramInfo::name() + u'/' + ProgramInfo::version()).toUtf8();
    const QByteArray bundle = m_caBundle.toLocal8Bit();
    CURL *h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // An address without a scheme is a web address, whatever its host is
    // called (libcurl would guess FTP for a host "ftp.<lab>").
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
    // A 302 therefore comes back as a finished transfer with status 302, which ok() refuses.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, g_connectSeconds.load());
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, g_lowSpeedSeconds.load());
    // Works only when the server announces the length; writeBody stops the bodies that grow too
    // large unannounced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxBody));
    // The deadline may run out after the check above, and libcurl takes 0 as no time-out at all,
    // hence at least 1 ms.
    if (!Deadline.isForever())
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(qMax<qint64>(1, Deadline.remainingTime())));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only with this option at 0; without it the cancel flag
    // would go unnoticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (!bundle.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.constData());

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.code = int(code);
    result.httpStatus = status;
    result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
    if (code != CURLE_OK) {
        result.error = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(code));
        result.tooLarge = transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        if (result.tooLarge)
            result.error = QStringLiteral("the answer is larger than %1 bytes").arg(MaxBody);
    } else if (!result.ok()) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    }
    // Drops partial bodies and the error pages of a 404 alike.
    if (!result.ok())
        m_body.clear();
    return result;
}
