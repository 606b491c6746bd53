// A TCP relay on the loopback in front of one of the lab's servers that
// holds the customer's line at a point the test chooses: once armed, it
// looks at the hold condition before it passes on each chunk toward the
// server, and from the first time that holds it passes nothing more that
// way until released. Replies still come back. So a program killed while
// held cannot have sent anything after the condition was met, however late
// the test itself gets to run on a busy machine.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class HoldingRelay {
public:
    // Relays every connection to its port to 127.0.0.1:targetPort.
    explicit HoldingRelay(int targetPort);
    ~HoldingRelay();
    HoldingRelay(const HoldingRelay &) = delete;
    HoldingRelay &operator=(const HoldingRelay &) = delete;

    int port() const { return port_; }
    // From now on, the line toward the server is held once condition()
    // answers true (looked at from the relay's threads, before each chunk).
    void holdWhen(std::function<bool()> condition);
    // Whether the line is held; waits for it at most timeoutMs.
    bool waitHeld(int timeoutMs);
    // Lets everything pass again, held chunks first, and holds no more.
    void release();

private:
    void accept();
    void pump(int from, int to, bool towardServer);
    bool mayPass();

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> condition_;
    bool held_ = false;
    bool stopping_ = false;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
};

} // namespace testsupport
