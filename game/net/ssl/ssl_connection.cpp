// The connection record under every HTTP connection and its SSL state: creation, SSL state
// set-up and reset, the connection options, and the reads and writes that carry HTTP bytes
// plainly or in SSL records; also the request writer's send step.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "net_host.h"
#include "protos.h"

namespace {

using namespace net;

constexpr s32 SSL_STATE_NO_MEMORY = -8;
constexpr u32 RECORD_APPLICATION_DATA = 23;

HttpConnection& conn(u32 c) { return ref<HttpConnection>(c); }
SslState& ssl_of(u32 c) { return ref<SslState>(conn(c).ssl); }

bool record_complete(const SslState& s) { return s.inputLength >= 5 && s.inputReceived == s.inputLength; }

void reset_input(SslState& s) {
    s.inputReceived = 0;
    s.inputLength = 0;
    s.readPosition = 0;
    s.recordReady = 0;
}

// The suites a connection may offer: the RC4 suites only under the loopback test setting.
u32 allowed_suites(u32 flags) { return cv_net_loopback_only() ? flags & 0xF : flags & SUITES_AES; }

}  // namespace

// ConnectionCreate (): a zeroed connection record with the current allocation pair.
GUEST_FN(f_003af050) {
    const AllocPair pair = current_alloc_pair(sp);
    const u32 c = alloc_zeroed(pair, sizeof(HttpConnection), sp);
    if (!c) return 0;
    conn(c).alloc = pair;
    conn(c).suiteFlags = SUITES_DEFAULT;
    return ret(c);
}

// SslStateSetup (connection, enable): creates or resets the SSL state, or frees it; -8 when it
// cannot be made. Secrets of an earlier handshake are wiped either way.
GUEST_FN(f_003af198) {
    HttpConnection& c = conn(r0);
    if (!r1) {
        if (c.ssl) {
            std::memset(ptr<void>(c.ssl), 0, sizeof(SslState));
            free_block(c.alloc, c.ssl, sp);
            conn(r0).ssl = 0;
        }
        return 0;
    }
    if (!c.ssl) {
        const u32 s = alloc_zeroed(c.alloc, sizeof(SslState), sp);
        if (!s) return ret(u32(SSL_STATE_NO_MEMORY));
        conn(r0).ssl = s;
    }
    SslState& s = ssl_of(r0);
    f_003af0b4(0, 0, gaddr(&s.rc4A), 0, sp);
    s.writeSequence = 0;
    s.outputPosition = 0;
    s.outputLength = 0;
    s.readSequence = 0;
    reset_input(s);
    s.suite = 0;
    std::memset(s.preMaster, 0, sizeof s.preMaster);
    std::memset(s.master, 0, sizeof s.master);
    std::memset(s.keyBlock, 0, sizeof s.keyBlock);
    std::memset(&s.serverCertificate, 0, sizeof s.serverCertificate);
    f_003bb1e4(gaddr(&s.handshakeMd5), 0, 0, 0, sp);
    f_003bbf0c(gaddr(&s.handshakeSha1), 0, 0, 0, sp);
    return 0;
}

// ConnectionSetOption (connection, option, value): 0; -1 for an unknown option, for start SSL
// outside state 31, and for accepting unverified certificates outside the loopback test setting.
GUEST_FN(f_003af284) {
    HttpConnection& c = conn(r0);
    switch (r1) {
        case OPT_SUITE_FLAGS:
            c.suiteFlags = allowed_suites(r2);
            return 0;
        case OPT_ACCEPT_UNVERIFIED:
            if (r2 && !cv_net_loopback_only()) return ret(u32(-1));
            c.acceptUnverified = u8(r2 ? 1 : 0);
            return 0;
        case OPT_SOCKET_OPTION:
            c.socketOption = u8(r2 ? 1 : 0);
            return 0;
        case OPT_START_SSL: {
            if (c.state != CONN_PLAIN_OPEN) return ret(u32(-1));
            const s32 rc = s32(lo32(f_003af198(r0, 1, 0, 0, sp)));
            if (rc < 0) return ret(u32(rc));
            conn(r0).state = CONN_HELLO;
            return 0;
        }
        default:
            return ret(u32(-1));
    }
}

// ConnectionRead (connection, buffer, capacity): bytes; 0 nothing yet; -1 closed (or not
// established). A positive count below the capacity is followed by a NUL byte.
GUEST_FN(f_003b2418) {
    const u32 c = r0, buffer = r1, capacity = r2;
    s32 n = -1;
    if (conn(c).state == CONN_SSL_OPEN && conn(c).ssl) {
        if (!record_complete(ssl_of(c))) f_003b0dcc(c, 0, 0, 0, sp);
        SslState& s = ssl_of(c);
        if (conn(c).state != CONN_SSL_OPEN) {
            n = -1;
        } else if (record_complete(s) && s.recordReady && s.input[0] == RECORD_APPLICATION_DATA &&
                   s.readPosition < s.inputLength) {
            const u32 unread = u32(s.inputLength - s.readPosition);
            n = s32(unread < capacity ? unread : capacity);
            std::memcpy(ptr<void>(buffer), s.input + s.readPosition, u32(n));
            s.readPosition += n;
            if (s.readPosition >= s.inputLength) reset_input(s);
        } else {
            n = !record_complete(s) && conn(c).closed ? -1 : 0;
        }
    } else if (conn(c).state == CONN_PLAIN_OPEN) {
        if (!conn(c).socket) return ret(u32(-1));
        n = s32(lo32(f_003b6928(conn(c).socket, buffer, capacity, 0, StackArgs(sp, {0}).sp)));
    }
    if (n > 0 && u32(n) < capacity) ref<u8>(buffer + u32(n)) = 0;
    return ret(u32(n));
}

// ConnectionWrite (connection, data, length; negative: a NUL-terminated text): the count taken;
// 0 while an SSL record is still being sent.
GUEST_FN(f_003b2594) {
    const u32 c = r0;
    const u32 length = s32(r2) < 0 ? lo32(imp_strlen(r1, 0, 0, 0, sp)) : r2;
    if (conn(c).state == CONN_SSL_OPEN && conn(c).ssl) {
        if (ssl_of(c).outputLength != 0) return 0;
        const u32 n = length < SSL_WRITE_MAX ? length : SSL_WRITE_MAX;
        if (n == 0) return 0;
        StackArgs args(sp, {0, 0});
        f_003af47c(c, RECORD_APPLICATION_DATA, r1, n, args.sp);
        f_003b0dcc(c, 0, 0, 0, sp);
        return ret(n);
    }
    if (conn(c).state == CONN_PLAIN_OPEN) {
        if (!conn(c).socket) return ret(u32(-1));
        return f_003b5990(conn(c).socket, r1, length, 0, StackArgs(sp, {0}).sp);
    }
    return ret(u32(-1));
}

// RequestSendStep (request record): writes the unsent request bytes; a failure fails the request.
GUEST_FN(f_003ab9dc) {
    RequestRecord& r = ref<RequestRecord>(r0);
    if (r.fill == 0) return 0;
    const s32 n = s32(lo32(f_003b2594(r.transport, r.buffer + r.readPosition, r.fill, 0, sp)));
    RequestRecord& x = ref<RequestRecord>(r0);
    if (n > 0) {
        x.readPosition += u32(n);
        x.fill -= u32(n);
        x.dueTime = lo32(f_003b5030(0, 0, 0, 0, sp)) + u32(x.timeout);
        return ret(u32(n));
    }
    if (n < 0) {
        x.state = RS_FAILED;
        x.fill = 0;
        return ret(u32(-1));
    }
    return 0;
}
