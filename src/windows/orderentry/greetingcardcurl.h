// The download session of the greeting-card catalogue: HTTP(S) GETs with
// libcurl into memory, one easy handle per transfer (RAII), for the card
// cache worker.
//
// Every transfer verifies the server's certificate and host name (against
// the CA bundle given, else the system's), gives up when it cannot connect
// within the connect time-out or moves fewer than 1 byte/s for the
// low-speed time, speaks only HTTP and HTTPS, follows no redirect, and ends
// at once when the cancel flag is set (the progress callback answers 1).
// A body larger than MaxBody (kMaxBody unless set) ends the transfer as a
// write error; a transfer still running at Deadline ends as timed out, and
// one asked for after it is not made.
//
// One thread at a time; the cancel flag may be set from any thread.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>

class GreetingCardCURL {
public:
    struct Result {
        int code = 0;        // libcurl's CURLcode, 0 when the transfer ran to its end
        long httpStatus = 0; // the response's status, 0 when none came
        bool cancelled = false;
        bool tooLarge = false; // the body went beyond MaxBody
        QString error;       // developer detail of a failure

        // A whole body with a 2xx status.
        bool ok() const { return code == 0 && httpStatus >= 200 && httpStatus < 300; }
        // The transfer took too long (libcurl's "operation timed out").
        bool timedOut() const { return code == 28; }
        // The number the customer is told: libcurl's code, else the status.
        long number() const { return code != 0 ? long(code) : httpStatus; }
    };

    static constexpr qint64 kMaxBody = 64 * 1024 * 1024;

    // caBundle: a PEM file of trusted CAs, empty for the system's. cancel
    // (may be null) ends a running transfer when it becomes true.
    explicit GreetingCardCURL(QString caBundle = {}, const std::atomic_bool *cancel = nullptr);

    // The address of the next transfer, used as given (an address without
    // a scheme is fetched over plain HTTP).
    QString OptionURL;
    // The most a body may hold, and when every transfer must have ended.
    qint64 MaxBody = kMaxBody;
    QDeadlineTimer Deadline{QDeadlineTimer::Forever};

    // Runs one transfer of OptionURL; OutputData() holds its body
    // afterwards (empty at its start).
    Result Perform();
    const QByteArray &OutputData() const { return m_body; }

    // Tests only: the connect time-out and the low-speed time, in seconds
    // (defaults 10 and 10); 0 restores a default.
    static void setTimeoutsForTesting(int connectSeconds, int lowSpeedSeconds);

private:
    QString m_caBundle;
    const std::atomic_bool *m_cancel;
    QByteArray m_body;
};
