/*
 * Copies bytes between each client and the target server on two threads, one for each direction.
 * The constructor opens the listener and starts accept(), which connects to the target and starts
 * a pump() each way; only the pump toward the server asks mayPass(). mutex_ guards the hold, the
 * stop flag and the socket list, and changed_ wakes both waitHeld() and the held pumps.
 */
#include "holdingrelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testsupport {

HoldingRelay::HoldingRelay(int targetPort) : targetPort_(targetPort)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, so bind() lets the system choose a free one, and
    // getsockname() reads it back.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener_, 64) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return; // port() stays 0
    port_ = ntohs(address.sin_port);
    threads_.emplace_back([this] { accept(); });
}

HoldingRelay::~HoldingRelay()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Shutting down wakes threads blocked in recv() but keeps the descriptors reserved. They
        // are closed only after the joins, so no thread can touch a number that has been given out
        // again.
        for (const int socket : sockets_)
            ::shutdown(socket, SHUT_RDWR);
    }
    changed_.notify_all();
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR);
    // Walked without the lock: stopping_ is already set, so accept() adds no more threads.
    for (std::thread &thread : threads_)
        thread.join();
    for (const int socket : sockets_)
        ::close(socket);
    if (listener_ >= 0)
        ::close(listener_);
}

void HoldingRelay::holdWhen(std::function<bool()> condition)
{
    std::lock_guard lock(mutex_);
    condition_ = std::move(condition);
}

bool HoldingRelay::waitHeld(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return held_; });
}

void HoldingRelay::release()
{
    {
        std::lock_guard lock(mutex_);
        // Dropped together with the hold, or the next chunk could set it again at once.
        condition_ = nullptr;
        held_ = false;
    }
    changed_.notify_all();
}

void HoldingRelay::accept()
{
    for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // shut down
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(targetPort_));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        std::lock_guard lock(mutex_);
        // The destructor has already gone through sockets_, so nothing would shut down a pair
        // added now.
        if (stopping_) {
            ::close(client);
            ::close(server);
            return;
        }
        sockets_.push_back(client);
        sockets_.push_back(server);
        threads_.emplace_back([this, client, server] { pump(client, server, true); });
        threads_.emplace_back([this, client, server] { pump(server, client, false); });
    }
}

// Whether a chunk toward the server may go on now; waits while held.
bool HoldingRelay::mayPass()
{
    std::unique_lock lock(mutex_);
    // The condition runs with mutex_ locked, so it must not call holdWhen(), waitHeld() or
    // release(). It is not asked again while the line is held.
    if (!held_ && condition_ && condition_()) {
        held_ = true;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !held_ || stopping_; });
    return !stopping_;
}

void HoldingRelay::pump(int from, int to, bool towardServer)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The chunk already read waits in buffer and goes out first after a release; on stopping
        // it is dropped.
        if (towardServer && !mayPass())
            break;
        for (ssize_t sent = 0; sent < got;) {
            // send() may take only part: with 10000 of 16384 bytes sent, the next round sends 6384
            // from offset 10000. MSG_NOSIGNAL turns a closed peer into an error instead of a
            // SIGPIPE.
            const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // The end of one direction: passed on as the end of the other side's.
    ::shutdown(to, SHUT_WR);
}

} // namespace testsupport
