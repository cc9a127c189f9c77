// The socket imports on host sockets: the loopback-only test setting (unreachable destinations,
// loopback binds, the discovery group mapped to its stand-in peer, names that do not resolve),
// bionic's addrinfo layout and codes, non-blocking flags and poll on the guest's sockets, and a
// send to a closed peer that fails instead of raising a signal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guest_errno.h"
#include "host.h"
#include "net_host.h"
#include "protos.h"

namespace {

uint32_t A(const void* p) { return gaddr(p); }

// bionic's addrinfo: the canonical name comes before the address.
struct GuestAddrinfo {
    int32_t flags, family, socktype, protocol;
    uint32_t addrlen, canonname, addr, next;
};

sockaddr_in address(const char* dotted, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &a.sin_addr);
    return a;
}

// A loopback datagram socket of the test process itself and its port.
struct HostUdp {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    HostUdp() {
        sockaddr_in a = address("127.0.0.1", 0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~HostUdp() { ::close(fd); }
};

class SocketImports : public ::testing::Test {
protected:
    // The network settings as the process had them (a run of the suite sets CV_NET_LOOPBACK for
    // every test), given back after each test.
    void SetUp() override {
        for (Setting& s : settings) {
            const char* v = std::getenv(s.name);
            s.had = v != nullptr;
            if (v) s.value = v;
        }
        setenv("CV_NET_LOOPBACK", "1", 1);
    }
    void TearDown() override {
        for (const Setting& s : settings) {
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    struct Setting {
        const char* name;
        bool had;
        std::string value;
    } settings[2] = {{"CV_NET_LOOPBACK", false, {}}, {"CV_NET_SSDP", false, {}}};
    uint32_t guest_socket(uint32_t type) {
        const uint32_t fd = lo32(imp_socket(AF_INET, type, 0, 0, 0));
        EXPECT_NE(fd, uint32_t(-1));
        return fd;
    }
    uint64_t sendto(uint32_t fd, const char* text, const sockaddr_in& to) {
        alignas(8) uint32_t stack[2] = {A(&to), sizeof to};
        return imp_sendto(fd, A(text), uint32_t(std::strlen(text)), 0, A(stack));
    }
};

TEST_F(SocketImports, TestSettingReachesLoopbackOnly) {
    const uint32_t fd = guest_socket(SOCK_STREAM);
    struct Case {
        const char* dotted;
        int err;
    } cases[] = {{"10.1.2.3", EHOSTUNREACH}, {"8.8.8.8", EHOSTUNREACH}, {"239.255.255.250", EHOSTUNREACH}};
    for (const Case& c : cases) {
        sockaddr_in to = address(c.dotted, 80);
        g_errno = 0;
        EXPECT_EQ(imp_connect(fd, A(&to), sizeof to, 0, 0), uint32_t(-1)) << c.dotted;
        EXPECT_EQ(g_errno, c.err) << c.dotted;
    }
    // A bind to every address lands on the loopback interface; another address is refused.
    const uint32_t udp = guest_socket(SOCK_DGRAM);
    sockaddr_in any = address("0.0.0.0", 0);
    EXPECT_EQ(imp_bind(udp, A(&any), sizeof any, 0, 0), 0u);
    sockaddr_in bound{};
    uint32_t len = sizeof bound;
    EXPECT_EQ(imp_getsockname(udp, A(&bound), A(&len), 0, 0), 0u);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    const uint32_t other = guest_socket(SOCK_DGRAM);
    sockaddr_in outside = address("192.168.1.1", 0);
    EXPECT_EQ(imp_bind(other, A(&outside), sizeof outside, 0, 0), uint32_t(-1));
    for (uint32_t s : {fd, udp, other}) imp_close(s, 0, 0, 0, 0);
}

// The address a guest hands to connect, bind or sendto is copied only when it fits the host's
// largest address: a longer one, or none, is refused with the call's error; one of exactly that
// size is taken.
TEST_F(SocketImports, AddressesLongerThanTheLargestAreRefused) {
    alignas(8) uint8_t big[sizeof(sockaddr_storage) + 64] = {};
    const sockaddr_in loopback = address("127.0.0.1", 0);
    std::memcpy(big, &loopback, sizeof loopback);
    const uint32_t largest = sizeof(sockaddr_storage);
    struct Case {
        const char* call;
        uint32_t addr, len;
        int err;  // 0: taken
    } cases[] = {
        {"bind", A(big), largest + 1, EINVAL},          {"bind", A(big), uint32_t(-1), EINVAL},
        {"bind", 0, sizeof loopback, EINVAL},           {"bind", A(big), largest, 0},
        {"connect", A(big), largest + 1, EHOSTUNREACH}, {"connect", 0, sizeof loopback, EFAULT},
        {"sendto", A(big), largest + 1, EHOSTUNREACH},  {"sendto", A(big), uint32_t(-1), EHOSTUNREACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " of " << c.len << " bytes");
        const uint32_t fd = guest_socket(SOCK_DGRAM);
        g_errno = 0;
        uint64_t r = 0;
        if (std::string(c.call) == "bind") r = imp_bind(fd, c.addr, c.len, 0, 0);
        if (std::string(c.call) == "connect") r = imp_connect(fd, c.addr, c.len, 0, 0);
        if (std::string(c.call) == "sendto") {
            alignas(8) uint32_t stack[2] = {c.addr, c.len};
            r = imp_sendto(fd, A("x"), 1, 0, A(stack));
        }
        EXPECT_EQ(uint32_t(r), c.err ? uint32_t(-1) : 0u);
        if (c.err) EXPECT_EQ(g_errno, c.err);
        imp_close(fd, 0, 0, 0, 0);
    }
}

TEST_F(SocketImports, DiscoveryGroupReachesTheStandInPeer) {
    HostUdp peer;
    const uint32_t fd = guest_socket(SOCK_DGRAM);
    const sockaddr_in group = address("239.255.255.250", 1900);
    g_errno = 0;
    EXPECT_EQ(sendto(fd, "M-SEARCH", group), uint32_t(-1));  // no peer named yet
    EXPECT_EQ(g_errno, EHOSTUNREACH);

    setenv("CV_NET_SSDP", ("127.0.0.1:" + std::to_string(peer.port)).c_str(), 1);
    EXPECT_EQ(sendto(fd, "M-SEARCH", group), 8u);
    char got[16] = {};
    EXPECT_EQ(::recv(peer.fd, got, sizeof got, 0), 8);
    EXPECT_STREQ(got, "M-SEARCH");
    // The group on another port is not the discovery group.
    EXPECT_EQ(sendto(fd, "x", address("239.255.255.250", 1901)), uint32_t(-1));
    imp_close(fd, 0, 0, 0, 0);
}

TEST_F(SocketImports, ResolutionUsesTheGuestLayoutAndCodes) {
    GuestAddrinfo hints{0, AF_INET, SOCK_STREAM, IPPROTO_TCP, 0, 0, 0, 0};
    for (const char* name : {"localhost", "127.0.0.9"}) {
        uint32_t list = 0xDEADBEEF;
        ASSERT_EQ(imp_getaddrinfo(A(name), 0, A(&hints), A(&list), 0), 0u) << name;
        const auto& e = ref<GuestAddrinfo>(list);
        EXPECT_EQ(e.family, AF_INET);
        EXPECT_EQ(e.socktype, SOCK_STREAM);
        EXPECT_EQ(e.addrlen, sizeof(sockaddr_in));
        EXPECT_EQ(e.next, 0u);
        const auto& sa = ref<sockaddr_in>(e.addr);
        char text[32];
        inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string(name) == "localhost" ? "127.0.0.1" : name);
        imp_freeaddrinfo(list, 0, 0, 0, 0);
    }
    uint32_t list = 0xDEADBEEF;
    EXPECT_EQ(imp_getaddrinfo(A("example.invalid"), 0, A(&hints), A(&list), 0), 8u);  // bionic EAI_NONAME
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(imp_getaddrinfo(A("10.0.0.1"), 0, A(&hints), A(&list), 0), 8u);

    // Without the test setting the host resolver answers, converted to the guest's layout.
    unsetenv("CV_NET_LOOPBACK");
    GuestAddrinfo numeric{4 /* AI_NUMERICHOST */, AF_INET, SOCK_DGRAM, 0, 0, 0, 0, 0};
    ASSERT_EQ(imp_getaddrinfo(A("10.20.30.40"), A("1900"), A(&numeric), A(&list), 0), 0u);
    const auto& e = ref<GuestAddrinfo>(list);
    EXPECT_EQ(e.socktype, SOCK_DGRAM);
    EXPECT_EQ(ntohl(ref<sockaddr_in>(e.addr).sin_addr.s_addr), 0x0A141E28u);
    EXPECT_EQ(ntohs(ref<sockaddr_in>(e.addr).sin_port), 1900);
    imp_freeaddrinfo(list, 0, 0, 0, 0);
    EXPECT_EQ(imp_getaddrinfo(A("not-a-number"), 0, A(&numeric), A(&list), 0), 8u);
}

TEST_F(SocketImports, NonBlockingStreamConnectsPollsAndFailsWithoutASignal) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = address("127.0.0.1", 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ::listen(listener, 1);
    socklen_t len = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);

    const uint32_t fd = guest_socket(SOCK_STREAM);
    EXPECT_EQ(imp_fcntl(fd, 4 /* F_SETFL */, 0x800 /* O_NONBLOCK */, 0, 0), 0u);
    EXPECT_EQ(lo32(imp_fcntl(fd, 3 /* F_GETFL */, 0, 0, 0)) & 0x800, 0x800u);
    const uint32_t rc = lo32(imp_connect(fd, A(&at), sizeof at, 0, 0));
    EXPECT_TRUE(rc == 0 || (rc == uint32_t(-1) && g_errno == EINPROGRESS));
    struct GuestPoll {
        int32_t fd;
        int16_t events, revents;
    } entry{int32_t(fd), POLLOUT, 0};
    EXPECT_EQ(imp_poll(A(&entry), 1, 2000, 0, 0), 1u);
    EXPECT_TRUE(entry.revents & POLLOUT);

    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(peer);
    // The peer is gone: reads end, and sends fail with an error number instead of SIGPIPE.
    char buf[4];
    entry = {int32_t(fd), POLLIN, 0};
    imp_poll(A(&entry), 1, 2000, 0, 0);
    EXPECT_EQ(imp_recv(fd, A(buf), sizeof buf, 0, 0), 0u);
    uint32_t sent = 0;
    for (int i = 0; i < 50 && sent != uint32_t(-1); i++) sent = lo32(imp_send(fd, A("data"), 4, 0, 0));
    EXPECT_EQ(sent, uint32_t(-1));
    EXPECT_TRUE(g_errno == EPIPE || g_errno == ECONNRESET) << g_errno;

    EXPECT_TRUE(cv_net_is_socket(int(fd)));
    imp_close(fd, 0, 0, 0, 0);
    EXPECT_FALSE(cv_net_is_socket(int(fd)));
    ::close(listener);
}

TEST(RandomBytes, FillEveryByteAndDifferBetweenCalls) {
    uint8_t a[64] = {}, b[64] = {};
    cv_random_bytes(a, sizeof a);
    cv_random_bytes(b, sizeof b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    int zeros = 0;
    for (uint8_t x : a) zeros += x == 0;
    EXPECT_LT(zeros, 8);
}

}  // namespace
