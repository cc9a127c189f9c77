// URL parsing shared by the whole client (scheme, host, port, secure mode, the path's
// position), the URL-encoding append, and the test that decides whether a request record's open
// connection may carry a request for a URL.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "protos.h"

namespace {

using namespace net;

constexpr char kSecureScheme[] = "https";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr u32 PORT_HTTP = 80, PORT_HTTPS = 443;
// A port number past the range of ports: the connect then fails.
constexpr u32 PORT_INVALID = 65536;

bool is_blank(u8 c) { return s8(c) <= 32; }

// Everything but the unreserved characters of RFC 3986 is encoded.
bool needs_encoding(u8 c) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    return !unreserved;
}

}  // namespace

// Parse URL (URL, scheme buffer, scheme size, host buffer; stack: host size, port out, secure
// out): the position of the path (with its query) in the URL, or of its end.
GUEST_FN(f_003aa844) {
    const u32 scheme = r1, scheme_size = r2, host = r3;
    const u32 host_size = stack_arg(sp, 0), port_out = stack_arg(sp, 1), secure_out = stack_arg(sp, 2);
    const u8* p = ptr<const u8>(r0);
    while (*p && is_blank(*p)) p++;
    if (scheme && scheme_size) ref<u8>(scheme) = 0;
    u32 n = 0;
    while (p[n] >= 'a' && p[n] <= 'z') n++;
    if (n && p[n] == ':' && n < scheme_size) {
        std::memcpy(ptr<void>(scheme), p, n);
        ref<u8>(scheme + n) = 0;
        p += n + 1;
    }
    const bool secure =
        scheme && scheme_size && lo32(f_003b6c58(scheme, gaddr(kSecureScheme), 0, 0, sp)) == 0;
    while (*p && is_blank(*p)) p++;
    if (p[0] == '/' && p[1] == '/') p += 2;
    if (host && host_size > 1) {
        u32 h = 0;
        while (*p && *p != '/' && *p != '?' && *p != ':' && !is_blank(*p) && h < host_size - 1)
            ref<u8>(host + h++) = *p++;
        ref<u8>(host + h) = 0;
    } else if (host && host_size == 1) {
        ref<u8>(host) = 0;
    }
    // With a host buffer too small for the whole host, the rest of the host is passed over.
    while (*p && *p != '/' && *p != '?' && *p != ':' && !is_blank(*p)) p++;
    u32 port = 0;
    if (*p == ':' && p[1] >= '0' && p[1] <= '9') {
        p++;
        while (*p >= '0' && *p <= '9') {
            if (port < PORT_INVALID) port = port * 10 + u32(*p - '0');
            p++;
        }
        if (port > 65535) port = PORT_INVALID;
    }
    if (port == 0) port = secure ? PORT_HTTPS : PORT_HTTP;
    if (port_out) ref<u32>(port_out) = port;
    if (secure_out) ref<u32>(secure_out) = secure ? 1 : 0;
    while (*p && is_blank(*p)) p++;
    return ret(gaddr(p));
}

// The same parser entered at its second address.
GUEST_FN(f_003aaad4) { return f_003aa844(r0, r1, r2, r3, sp); }

// Append URL-encoded (destination, capacity, plain prefix, source): 0. The text never exceeds
// capacity - 1 bytes and its terminator.
GUEST_FN(f_003aa6d4) {
    const s32 capacity = s32(r1);
    if (capacity <= 0 || !r0) return 0;
    u32 len = 0;
    while (s32(len) < capacity - 1 && ref<u8>(r0 + len)) len++;
    auto room = [&] { return s32(capacity - 1) - s32(len); };
    for (const u8* p = r2 ? ptr<const u8>(r2) : nullptr; p && *p && room() > 0; p++) ref<u8>(r0 + len++) = *p;
    bool encoding = true;
    for (const u8* p = r3 ? ptr<const u8>(r3) : nullptr; p && *p && room() > 0; p++) {
        if (needs_encoding(*p)) {
            if (!encoding || room() < 3) {
                encoding = false;
                continue;
            }
            ref<u8>(r0 + len++) = '%';
            ref<u8>(r0 + len++) = u8(kHexDigits[*p >> 4]);
            ref<u8>(r0 + len++) = u8(kHexDigits[*p & 15]);
        } else {
            ref<u8>(r0 + len++) = *p;
        }
    }
    ref<u8>(r0 + len) = 0;
    return 0;
}

// Same-server test (record, URL): 1 when the record is connected to the URL's server and may
// carry another request.
GUEST_FN(f_003aaad8) {
    RequestRecord& rr = ref<RequestRecord>(r0);
    char scheme[6], host[TARGET_HOST_SIZE];
    u32 port = 0, secure = 0;
    f_003aa844(r1, gaddr(scheme), sizeof scheme, gaddr(host),
               StackArgs(sp, {sizeof host, gaddr(&port), gaddr(&secure)}).sp);
    if (!rr.connected) return 0;
    if (s32(lo32(f_003af31c(rr.transport, CQ_CONNECTED, 0, 0, sp))) <= 0) {
        ref<RequestRecord>(r0).connected = 0;
        return 0;
    }
    const RequestRecord& r = ref<RequestRecord>(r0);
    const bool same = r.keepAliveCounter > 0 && r.port == port && r.secure == secure &&
                      lo32(f_003b6c58(gaddr(r.targetHost), gaddr(host), 0, 0, sp)) == 0;
    return ret(same ? 1 : 0);
}
