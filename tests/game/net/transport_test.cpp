// The socket transport and the datagram endpoint: result codes, reserved ports and virtual
// datagram records, injected datagrams, the send hook, closing, loopback connects and
// datagrams, the poll pass and its callbacks, and the endpoint's ring.
#include "game/net/net_codes.h"
#include "game/net/transport/transport_types.h"
#include "net_test_util.h"

namespace {

using namespace nettest;
using net::SocketRecord;

// The fifth guest argument travels on the guest stack. The StackArgs temporary lives until the end
// of the full expression, so its words stay in place while the call runs.
u32 control(u32 rec, u32 code, u32 value, u32 extra1 = 0, u32 extra2 = 0) {
    return lo32(f_003b556c(rec, code, value, extra1, StackArgs(gsp(), {extra2}).sp));
}
// `second` carries a port or stays 0, `buffer` is a guest address, and `length` goes on the guest
// stack. The low word is read as signed, so the tests can compare negative codes directly.
s32 query(u32 rec, u32 code, u32 second = 0, u32 buffer = 0, u32 length = 0) {
    return s32(lo32(f_003b62b8(rec, code, second, buffer, StackArgs(gsp(), {length}).sp)));
}
net::SockAddrIn loopback(u16 port) {
    net::SockAddrIn a{};
    a.family = net::AF_INET_GUEST;
    net::set_sockaddr_port(a, port);
    net::set_sockaddr_value(a, 0x7F000001);
    return a;
}
// `from_len` is handed over even when the source address is not wanted; leaving `from` out passes
// 0 for it. The result is a byte count, or a code such as SOCK_NOTHING.
s32 receive(u32 rec, void* buf, u32 len, net::SockAddrIn* from = nullptr) {
    u32 from_len = sizeof(net::SockAddrIn);
    return s32(lo32(
        f_003b6928(rec, gaddr(buf), len, from ? gaddr(from) : 0, StackArgs(gsp(), {gaddr(&from_len)}).sp)));
}

// A plain host socket outside the transport under test, so datagrams reach it the way another
// program's would. Its port is left at 0 for the bind, so the system picks a free one.
struct HostUdp {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    u16 port = 0;
    HostUdp() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // getsockname has overwritten `a` by now, so this is the port the system picked, and the
        // one a receiver must see as the source.
        port = ntohs(a.sin_port);
    }
    ~HostUdp() { ::close(fd); }
    void send_to(u16 to, const std::string& s) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

// `a` starts zeroed, so a query that writes nothing shows up as port 0.
u16 local_port(u32 rec) {
    net::SockAddrIn a{};
    query(rec, net::TQ_LOCAL_ADDRESS, 0, gaddr(&a), sizeof a);
    return net::sockaddr_port(a);
}

class Transport : public ::testing::Test {
protected:
    std::unique_ptr<Library> lib;
    void SetUp() override { lib = std::make_unique<Library>("singlethread"); }
    void TearDown() override { lib.reset(); }
};

TEST_F(Transport, ErrnoMapping) {
    struct Case {
        s32 err, result;
    } cases[] = {{11, 0}, {115, 0}, {107, -2}, {113, -5}, {111, -6}, {104, -13}, {22, -7}, {9, -7}};
    for (const Case& c : cases) {
        // The errno is written through the guest's own errno pointer and has to be in place before
        // the call, which turns a result of -1 into a code. Errors 11 and 115 both become 0, while
        // 22 and 9 share -7.
        ref<s32>(lo32(imp___errno(0, 0, 0, 0, 0))) = c.err;
        EXPECT_EQ(s32(lo32(f_003b5500(u32(-1), 0, 0, 0, gsp()))), c.result) << c.err;
    }
    // A result that is not a failure passes through unchanged: 17 stays 17 although the errno
    // still holds 9 from the last case.
    EXPECT_EQ(lo32(f_003b5500(17, 0, 0, 0, gsp())), 17u);
}

TEST_F(Transport, ReservedPortsMakeVirtualRecords) {
    // Ports 40001 to 40031 fill the reservations. The next one, 40100, is refused with -1, and
    // releasing it fails too because it was never reserved.
    for (u32 p = 1; p <= 31; p++) EXPECT_EQ(control(0, net::TC_RESERVE_PORT, 40000 + p), 0u) << p;
    EXPECT_EQ(s32(control(0, net::TC_RESERVE_PORT, 40100)), -1);
    EXPECT_EQ(s32(control(0, net::TC_RELEASE_PORT, 40100)), -1);
    // Releasing 40031 leaves 40001 to 40030 reserved, the thirty ports that the loop near the end
    // gives back.
    EXPECT_EQ(control(0, net::TC_RELEASE_PORT, 40031), 0u);

    const u32 rec = lo32(f_003b5b58(net::AF_INET_GUEST, net::SOCK_DGRAM_GUEST, 0, 0, gsp()));
    ASSERT_NE(rec, 0u);
    net::SockAddrIn at = loopback(40005);
    EXPECT_EQ(lo32(f_003b67e4(rec, gaddr(&at), sizeof at, 0, gsp())), 0u);
    // Binding to the reserved port 40005 opens no host socket: the descriptor stays -1, yet the
    // record still reports the port and can be looked up by it.
    EXPECT_EQ(ref<SocketRecord>(rec).descriptor, -1);
    EXPECT_EQ(query(rec, net::TQ_VIRTUAL), 1);
    EXPECT_EQ(local_port(rec), 40005);
    u32 found = 0;
    EXPECT_EQ(query(0, net::TQ_DATAGRAM_LOOKUP, 40005, gaddr(&found), 4), 0);
    EXPECT_EQ(found, rec);
    // The bytes the length names are cleared first, and the record is written only into a word or
    // more: nothing past the length, and nothing without a buffer.
    for (const u32 length : {0u, 3u, 4u, 8u}) {
        // Both arrays start as '#', so a stray write shows. Length 3 expects three zeros and no
        // record, length 4 the record followed by four '#', and length 8 the record followed by
        // four zeros.
        u8 bytes[8], want[8];
        std::memset(bytes, '#', sizeof bytes);
        std::memset(want, '#', sizeof want);
        std::memset(want, 0, length);
        if (length >= 4) std::memcpy(want, &rec, 4);
        EXPECT_EQ(query(0, net::TQ_DATAGRAM_LOOKUP, 40005, gaddr(bytes), length), 0) << length;
        EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0) << length;
    }
    EXPECT_EQ(query(0, net::TQ_DATAGRAM_LOOKUP, 40005, 0, 4), 0);
    // An injected datagram is handed out first; a threaded layer answers its length for 0.
    SocketRecord& r = ref<SocketRecord>(rec);
    // The eight bytes go in without a terminator, since the length is kept in its own field. The
    // zeroed 16-byte `buf` supplies the terminator for the string comparison below.
    std::memcpy(r.injection, "injected", 8);
    r.injectedLength = 8;
    r.injectedSource = loopback(1234);
    char buf[16] = {};
    net::SockAddrIn from{};
    EXPECT_EQ(receive(rec, buf, sizeof buf, &from), 8);
    EXPECT_STREQ(buf, "injected");
    EXPECT_EQ(net::sockaddr_port(from), 1234);
    // The injected datagram was used up by the first receive. An empty virtual record then answers
    // SOCK_NOTHING, not SOCK_NO_DESCRIPTOR, although it has no descriptor either.
    EXPECT_EQ(receive(rec, buf, sizeof buf), net::SOCK_NOTHING);
    for (u32 p = 1; p <= 30; p++) control(0, net::TC_RELEASE_PORT, 40000 + p);
    EXPECT_EQ(lo32(f_003b5d00(rec, 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(s32(lo32(f_003b5d00(rec, 0, 0, 0, gsp()))), -1);  // closing twice
}

TEST_F(Transport, RecordsWithoutDescriptorAndTheSendHook) {
    // A record is still made around the negative descriptor -5. Unlike a virtual record, it
    // answers both receive and send with SOCK_NO_DESCRIPTOR.
    const u32 rec =
        lo32(f_003b5a3c(u32(-5), net::AF_INET_GUEST, net::SOCK_STREAM_GUEST, 0, StackArgs(gsp(), {0}).sp));
    ASSERT_NE(rec, 0u);
    char buf[8];
    EXPECT_EQ(receive(rec, buf, sizeof buf), net::SOCK_NO_DESCRIPTOR);
    EXPECT_EQ(s32(lo32(f_003b5990(rec, gaddr("x"), 1, 0, StackArgs(gsp(), {0}).sp))),
              net::SOCK_NO_DESCRIPTOR);
    EXPECT_EQ(query(rec, net::TQ_READY), net::SOCK_NOT_CONNECTED);
    // Static, because a lambda without captures can still reach it and remain convertible to a
    // plain function pointer. The separate reset matters when the test runs again in one process,
    // as the initializer runs once.
    static std::atomic<u32> hooked_type{0};
    hooked_type = 0;
    const u32 hook = make_stub("test_send_hook",
                               [](uint32_t r0, uint32_t r1, uint32_t, uint32_t r3, uint32_t) -> uint64_t {
                                   hooked_type = r1;
                                   return r3;  // "sent" the whole length
                               });
    // The hook is installed with record 0, yet it takes effect for `rec`. The 99 is a word kept
    // beside the hook, which TQ_HOOK_WORD reads back.
    control(0, net::TC_SEND_HOOK, 0, hook, 99);
    u32 word = 0;
    EXPECT_EQ(query(rec, net::TQ_HOOK_WORD, 0, gaddr(&word), 4), 0);
    EXPECT_EQ(word, 99u);
    // The same record that refused a send above now reports five bytes sent, because the hook's
    // return value becomes the result and no descriptor is needed.
    EXPECT_EQ(s32(lo32(f_003b5990(rec, gaddr("abcde"), 5, 0, StackArgs(gsp(), {0}).sp))), 5);
    EXPECT_EQ(hooked_type.load(), net::SOCK_STREAM_GUEST);
    // The hook is not tied to this record, so it is taken out before the record is closed.
    control(0, net::TC_SEND_HOOK, 0, 0, 0);
    f_003b5d00(rec, 0, 0, 0, gsp());
}

TEST_F(Transport, LoopbackStreamsAndDatagrams) {
    // The added "re:" proves that the bytes went through the peer and back, and were not just
    // found in a local buffer.
    Peer peer([](Conn& c, int) {
        std::string got;
        if (c.read_some(got, 2000)) c.send("re:" + got);
        c.client_closed(2000);
    });
    const u32 s = lo32(f_003b5b58(net::AF_INET_GUEST, net::SOCK_STREAM_GUEST, 0, 0, gsp()));
    net::SockAddrIn to = loopback(peer.port());
    EXPECT_EQ(lo32(f_003b6760(s, gaddr(&to), 0, 0, gsp())), 0u);
    // The connect returned 0 before its outcome was known. The query stays 0 while it is pending
    // and then turns 1 or -1, so the wait ends on either and the next check tells them apart.
    ASSERT_TRUE(drive_until([&] { return query(s, net::TQ_CONNECTED) != 0; }, [] {}));
    EXPECT_EQ(query(s, net::TQ_CONNECTED), 1);
    EXPECT_EQ(lo32(f_003b5990(s, gaddr("ping"), 4, 0, StackArgs(gsp(), {0}).sp)), 4u);
    char buf[16] = {};
    s32 n = 0;
    // Here 0 means nothing has arrived yet. Any other result, including an error, ends the wait.
    drive_until([&] { return n != 0; }, [&] { n = receive(s, buf, sizeof buf); });
    EXPECT_EQ(std::string(buf, size_t(n)), "re:ping");
    f_003b5d00(s, 0, 0, 0, gsp());

    // A refused connect is reported as failed.
    const u32 refused = lo32(f_003b5b58(net::AF_INET_GUEST, net::SOCK_STREAM_GUEST, 0, 0, gsp()));
    net::SockAddrIn closed = loopback(1);
    f_003b6760(refused, gaddr(&closed), 0, 0, gsp());
    // The outcome is taken from the query, so it does not matter whether the refusal came during
    // the connect or afterwards.
    drive_until([&] { return query(refused, net::TQ_CONNECTED) != 0; }, [] {});
    EXPECT_EQ(query(refused, net::TQ_CONNECTED), -1);
    f_003b5d00(refused, 0, 0, 0, gsp());

    // Datagrams, and the poll pass that calls a readable record's callback.
    HostUdp host;
    const u32 d = lo32(f_003b5b58(net::AF_INET_GUEST, net::SOCK_DGRAM_GUEST, 0, 0, gsp()));
    net::SockAddrIn any{};
    any.family = net::AF_INET_GUEST;
    // Binding to port 0 lets the system choose. `local_port` then finds out where the host socket
    // must send.
    ASSERT_EQ(lo32(f_003b67e4(d, gaddr(&any), sizeof any, 0, gsp())), 0u);
    static std::atomic<int> readable{0};
    readable = 0;
    SocketRecord& r = ref<SocketRecord>(d);
    r.callback = make_stub("test_readable", [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) -> uint64_t {
        readable++;
        return 0;
    });
    // The poll pass needs both the callback and this flag, which names the event it is called for.
    r.callbackFlags = net::CALLBACK_ON_READABLE;
    host.send_to(local_port(d), "dgram");
    drive_until([] { return readable.load() > 0; }, [] { control(0, net::TC_POLL, 20); });
    // The callback leaves the datagram unread, so the check asks for at least one call and not for
    // an exact count. The query below still finds it waiting, until the receive takes its five
    // bytes.
    EXPECT_GT(readable.load(), 0);
    EXPECT_GT(query(d, net::TQ_READY), 0);
    net::SockAddrIn from{};
    EXPECT_EQ(receive(d, buf, sizeof buf, &from), 5);
    EXPECT_EQ(net::sockaddr_port(from), host.port);
    EXPECT_EQ(query(d, net::TQ_READY), 0);
    f_003b5d00(d, 0, 0, 0, gsp());
}

TEST_F(Transport, EndpointRingHoldsOneLessThanItsSlots) {
    // The second argument is the number of ring slots: 4 slots hold 3 datagrams.
    const u32 e = lo32(f_003bc948(64, 4, 0, 0, gsp()));
    ASSERT_NE(e, 0u);
    char buf[128];
    EXPECT_EQ(s32(lo32(f_003bca08(e, gaddr(buf), sizeof buf, 0, gsp()))), -1);  // no socket yet
    ASSERT_EQ(lo32(f_003bcc38(e, 0, 0, 0, gsp())), 0u);
    const u16 port = local_port(ref<net::DatagramEndpoint>(e).socket);
    HostUdp host;
    for (int i = 0; i < 5; i++) host.send_to(port, "datagram-" + std::to_string(i));
    // Gives the five datagrams time to reach the socket, so the single pass below finds more
    // waiting than the ring can take.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f_003bcabc(e, 0, 0, 0, gsp());
    // A buffer too small keeps the datagram.
    EXPECT_EQ(s32(lo32(f_003bca08(e, gaddr(buf), 4, 0, gsp()))), -1);
    std::vector<std::string> got;
    for (int i = 0; i < 3; i++) {
        const s32 n = s32(lo32(f_003bca08(e, gaddr(buf), sizeof buf, 0, gsp())));
        ASSERT_GT(n, 0) << i;
        got.emplace_back(buf, size_t(n));
    }
    EXPECT_EQ(s32(lo32(f_003bca08(e, gaddr(buf), sizeof buf, 0, gsp()))), 0);  // three fit; the rest waited
    // The first pass left datagrams 3 and 4 in the host socket. With the ring empty again this
    // pass collects them, so none is lost and the order holds.
    f_003bcabc(e, 0, 0, 0, gsp());
    for (int i = 3; i < 5; i++) {
        const s32 n = s32(lo32(f_003bca08(e, gaddr(buf), sizeof buf, 0, gsp())));
        ASSERT_GT(n, 0) << i;
        got.emplace_back(buf, size_t(n));
    }
    EXPECT_EQ(got, std::vector<std::string>(
                       {"datagram-0", "datagram-1", "datagram-2", "datagram-3", "datagram-4"}));
    // A source filter drops datagrams from elsewhere.
    net::DatagramEndpoint& x = ref<net::DatagramEndpoint>(e);
    // The host socket does not send from port 1, so its datagram is taken from the socket but
    // never enters the ring, and the read below gives 0.
    net::set_sockaddr_port(x.sourceFilter, 1);
    host.send_to(port, "filtered");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    f_003bcabc(e, 0, 0, 0, gsp());
    EXPECT_EQ(s32(lo32(f_003bca08(e, gaddr(buf), sizeof buf, 0, gsp()))), 0);
    f_003bcbe0(e, 0, 0, 0, gsp());
}

// Opening an endpoint again first closes the socket it holds: the new socket can take the very
// port the old one was bound to, which another endpoint cannot while it is held.
TEST_F(Transport, EndpointReopenClosesTheHeldSocketFirst) {
    const u32 e = lo32(f_003bc948(64, 4, 0, 0, gsp()));
    const u32 other = lo32(f_003bc948(64, 4, 0, 0, gsp()));
    ASSERT_NE(e, 0u);
    ASSERT_NE(other, 0u);
    ASSERT_EQ(lo32(f_003bcc38(e, 0, 0, 0, gsp())), 0u);
    const u16 port = local_port(ref<net::DatagramEndpoint>(e).socket);
    ASSERT_NE(port, 0);
    // `other` shows that the port is really taken. Without this check, the reopening below could
    // succeed even if two sockets were able to share the port.
    EXPECT_NE(lo32(f_003bcc38(other, port, 0, 0, gsp())), 0u) << "the port is held";
    ASSERT_EQ(lo32(f_003bcc38(e, port, 0, 0, gsp())), 0u) << "the held socket was not closed first";
    EXPECT_EQ(local_port(ref<net::DatagramEndpoint>(e).socket), port);
    f_003bcbe0(e, 0, 0, 0, gsp());
    f_003bcbe0(other, 0, 0, 0, gsp());
}

}  // namespace
