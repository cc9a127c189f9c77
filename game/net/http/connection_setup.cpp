// Starting, stopping and querying the connection record under a request record: connect
// (socket, SSL state, host and port, a dotted address or a resolver request), close, destroy,
// and the connection's queries. The connection driver of the SSL layer continues from there.
#include <cstring>

#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "protos.h"

namespace {

using namespace net;

constexpr char kDefaultHost[] = "localhost";
// What the failure query answers for the final states 4097 to 4103.
constexpr s32 kFailureCodes[7] = {-4097, -4098, -4099, -4100, -4101, -4102, -4103};
constexpr s32 FAILURE_OTHER = -8;
constexpr s32 CONNECT_NO_SOCKET = -9;

HttpConnection& conn(u32 c) { return ref<HttpConnection>(c); }

// Closes and releases the socket record and any pending resolver request.
void drop_socket_and_resolver(u32 c, u32 sp) {
    if (const u32 s = conn(c).socket) {
        conn(c).socket = 0;
        f_003b5d00(s, 0, 0, 0, sp);
    }
    if (const u32 q = conn(c).resolver) {
        conn(c).resolver = 0;
        call_ind(ref<ResolverRequest>(q).releaseOperation, q, 0, 0, 0, sp);
    }
}

}  // namespace

// Connect (connection, secure flag, host text or null, numeric address hint; stack: port):
// 0 started; -9 no socket; the SSL set-up's failure.
GUEST_FN(f_003af850) {
    const u32 c = r0;
    drop_socket_and_resolver(c, sp);
    conn(c).state = CONN_IDLE;
    conn(c).closed = 1;
    const s32 setup = s32(lo32(f_003af198(c, r1, 0, 0, sp)));
    if (setup < 0) return ret(u32(setup));
    const u32 socket = lo32(f_003b5b58(AF_INET_GUEST, SOCK_STREAM_GUEST, 0, 0, sp));
    if (!socket) return ret(u32(CONNECT_NO_SOCKET));
    conn(c).socket = socket;
    if (conn(c).socketOption) f_003b556c(socket, TC_NO_DELAY, 1, 0, StackArgs(sp, {0}).sp);
    HttpConnection& x = conn(c);
    x.server = SockAddrIn{};
    x.server.family = AF_INET_GUEST;
    std::memset(&x.unverifiedIssuer, 0, sizeof x.unverifiedIssuer);
    x.issuerRecorded = 0;
    x.closeNotify = 0;

    const char* host = r2 ? ptr<const char>(r2) : kDefaultHost;
    u32 n = 0;
    while (host[n] && host[n] != ':' && n < HOST_NAME_SIZE - 1) {
        x.host[n] = host[n];
        n++;
    }
    x.host[n] = 0;
    while (host[n] && host[n] != ':') n++;
    u32 address = lo32(f_003bc83c(gaddr(x.host), 0, 0, 0, sp));
    if (!address) address = r3;
    set_sockaddr_value(conn(c).server, address);

    u32 port = stack_arg(sp, 0);
    if (host[n] == ':') {
        port = 0;
        for (const char* p = host + n + 1; *p >= '0' && *p <= '9' && port <= 65535; p++)
            port = port * 10 + u32(*p - '0');
    }
    if (port == 0 || port > 65535) {
        // No usable port: the connection fails as a connect failure.
        conn(c).state = CONN_FAIL_CONNECT;
        return 0;
    }
    set_sockaddr_port(conn(c).server, port);
    if (address) {
        conn(c).state = CONN_ADDRESS_KNOWN;
        return 0;
    }
    conn(c).resolver = lo32(f_003b5230(gaddr(conn(c).host), RESOLVER_LIMIT_MS, 0, 0, sp));
    conn(c).state = conn(c).resolver ? CONN_RESOLVING : CONN_FAIL_RESOLVE;
    return 0;
}

// Close connection (connection): 0; a secure connection keeps a fresh SSL state.
GUEST_FN(f_003afab4) {
    drop_socket_and_resolver(r0, sp);
    conn(r0).state = CONN_IDLE;
    conn(r0).closed = 1;
    if (conn(r0).ssl) f_003af198(r0, 1, 0, 0, sp);
    return 0;
}

// Destroy connection (connection).
GUEST_FN(f_003afb24) {
    if (!r0) return 0;
    f_003afab4(r0, 0, 0, 0, sp);
    f_003af198(r0, 0, 0, 0, sp);
    const AllocPair pair = conn(r0).alloc;
    free_block(pair, r0, sp);
    return 0;
}

// Connection query (connection, code, buffer, buffer length).
GUEST_FN(f_003af31c) {
    const HttpConnection& x = conn(r0);
    const u32 buffer = r2, length = r3;
    switch (r1) {
        case CQ_SERVER_ADDRESS:
            return ret(sockaddr_value(x.server));
        case CQ_UNVERIFIED_ISSUER:
            if (buffer && length == sizeof(DistinguishedName))
                std::memcpy(ptr<void>(buffer), &x.unverifiedIssuer, sizeof(DistinguishedName));
            return 0;
        case CQ_SOCKET:
            if (buffer && length >= 4) ref<u32>(buffer) = x.socket;
            return 0;
        case CQ_FAILURE:
            if (x.state >= CONN_FAIL_RESOLVE && x.state <= CONN_FAIL_RECORD_SIZE)
                return ret(u32(kFailureCodes[x.state - CONN_FAIL_RESOLVE]));
            return ret(x.state & CONN_FAILED_BIT ? u32(FAILURE_OTHER) : 0);
        case CQ_CONNECTED:
            if (x.state >= CONN_FAILED_BIT) return ret(u32(-1));
            if (!x.socket) return ret(u32(-1));
            if (x.state <= 29) return 0;
            return f_003b62b8(x.socket, TQ_CONNECTED, 0, 0, StackArgs(sp, {0}).sp);
        default:
            if (!x.socket) return ret(u32(-1));
            return f_003b62b8(x.socket, r1, 0, buffer, StackArgs(sp, {length}).sp);
    }
}
