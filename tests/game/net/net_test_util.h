// Helpers of the network tests: the guest environment with the loopback-only test setting, a
// guest stack per host thread, the library started and stopped around a test, and scripted
// loopback peers (a TCP server whose connections run a test's script on their own thread).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/core/global_new.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "guest_data.h"
#include "protos.h"
#include "test_support.h"

namespace nettest {

// The guest stack of the calling host thread (on the heap).
inline u32 gsp() {
    constexpr size_t SIZE = 512 << 10;
    thread_local std::unique_ptr<uint8_t[]> stack(new uint8_t[SIZE]);
    return (gaddr(stack.get()) + SIZE - 256) & ~15u;
}

inline void bring_up() {
    setenv("CV_NET_LOOPBACK", "1", 1);
    if (!g_base) {
        testing::internal::CaptureStdout();
        cvtest::load_standin();
        testing::internal::GetCapturedStdout();
    }
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
}

inline u32 now_ms() { return lo32(f_003b5030(0, 0, 0, 0, gsp())); }

// Repeats `step` until `done` or the limit; false when the limit came first.
inline bool drive_until(const std::function<bool()>& done, const std::function<void()>& step,
                        int limit_ms = 5000) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(limit_ms)) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The library started for a test (threaded, or single-threaded with "singlethread").
struct Library {
    explicit Library(const char* config = nullptr) {
        bring_up();
        EXPECT_EQ(lo32(f_003aa1f0(config ? gaddr(config) : 0, 0, 0, 0, gsp())), 0u);
    }
    ~Library() { f_003aa2f0(0, 0, 0, 0, gsp()); }
    void tick() { f_003aa534(0, 0, 0, 0, gsp()); }
};

// ---- scripted TCP peer ----

// One accepted connection, seen from the peer's side.
class Conn {
public:
    explicit Conn(int fd) : fd_(fd) {}
    ~Conn() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // Reads until the request head has ended (and a Content-Length body); "" when the client
    // closed first or the limit passed.
    std::string read_request(int limit_ms = 5000) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!read_some(head, limit_ms)) return "";
        }
        const size_t end = head.find("\r\n\r\n") + 4;
        size_t length = 0;
        const size_t cl = lower(head).find("\r\ncontent-length:");
        if (cl != std::string::npos && cl < end) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
        while (head.size() < end + length)
            if (!read_some(head, limit_ms)) return "";
        pending_ = head.substr(end + length);
        return head.substr(0, end + length);
    }
    // Reads what has come, waiting at most `limit_ms`; false when the limit passed (timed_out()
    // then says so) or the client closed.
    bool read_some(std::string& into, int limit_ms) {
        timed_out_ = false;
        if (!pending_.empty()) {
            into += pending_;
            pending_.clear();
            return true;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, limit_ms);
        timed_out_ = ready == 0;
        if (ready <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        into.append(buf, size_t(n));
        return true;
    }
    void send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += size_t(n);
        }
    }
    // Ends the connection both ways (the descriptor is closed with the object).
    void close() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    // True when the client closed its side (within the limit).
    bool client_closed(int limit_ms = 2000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, limit_ms) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
    }
    static std::string lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // Whether the last read_some ended because its limit passed.
    bool timed_out() const { return timed_out_; }

private:
    int fd_;
    std::string pending_;
    bool timed_out_ = false;
};

// A TCP server on 127.0.0.1 (or another loopback address) that runs `serve` for each accepted
// connection on its own thread.
class Peer {
public:
    using Serve = std::function<void(Conn&, int index)>;
    explicit Peer(Serve serve, uint32_t address = INADDR_LOOPBACK) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { accept_loop(); });
    }
    ~Peer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        {
            // Connections still being served are woken up: their reads end.
            std::lock_guard<std::mutex> g(fds_lock_);
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : workers_) t.join();
    }
    uint16_t port() const { return port_; }
    int connections() const { return accepted_.load(); }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            const int index = accepted_++;
            {
                std::lock_guard<std::mutex> g(fds_lock_);
                fds_.push_back(fd);
            }
            workers_.emplace_back([this, fd, index] {
                Conn c(fd);
                serve_(c, index);
                std::lock_guard<std::mutex> g(fds_lock_);
                fds_.erase(std::find(fds_.begin(), fds_.end(), fd));
            });
        }
    }
    Serve serve_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex fds_lock_;
    std::vector<int> fds_;
};

}  // namespace nettest
