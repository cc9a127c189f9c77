// The request writer of a request record: the method operations, the request head (request
// line, Host, length, Connection, User-Agent, the extra header text, the head hook, the blank
// line) and body written into the record's buffer, and the start of sending, which decides
// whether the kept connection can carry the request or a new one must be made.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "game/net/text/client_text.h"
#include "protos.h"

namespace {

using namespace net;

constexpr const char* kMethodNames[6] = {"HEAD", "GET", "POST", "PUT", "DELETE", "OPTIONS"};
constexpr char kRequestLine[] = "%s %s%s HTTP/1.1\r\n";
constexpr char kHostLine[] = "Host: %s\r\n";
constexpr char kHostPortLine[] = "Host: %s:%d\r\n";
constexpr char kLengthLine[] = "Content-Length: %d\r\n";
constexpr char kNoLengthLine[] = "";
constexpr char kCloseLine[] = "Connection: close\r\n";
constexpr char kAgentLine[] = "User-Agent: netclient/%d.%d.%d (%d.%d.%d)\r\n";
constexpr char kAgentName[] = "User-Agent";
constexpr char kNoExtraLine[] = "Accept: */*\r\n";
constexpr char kEndOfHead[] = "\r\n";
constexpr char kDefaultPath[] = "/";
constexpr u32 PORT_HTTP = 80, PORT_HTTPS = 443;

RequestRecord& rec(u32 r) { return ref<RequestRecord>(r); }
u32 now_ms(u32 sp) { return lo32(f_003b5030(0, 0, 0, 0, sp)); }

// Lines written one after another into a bounded area; the length needed is counted even when
// the area is full.
struct HeadOut {
    u32 start;
    u32 room;
    u32 length = 0;
    bool fits = true;
    void line(const char* format, std::initializer_list<u32> args, u32 sp) {
        const u32 left = fits ? room - length : 0;
        const s32 n = format_truncate(start + length, left, format, args, sp);
        if (u32(n) >= left) fits = false;
        length += u32(n);
    }
};

// A URL goes into the request line and the Host line: a control character in it (a line break
// above all) would end those lines early and add lines of its own.
bool has_control_character(u32 text) {
    for (const u8* p = ptr<const u8>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

}  // namespace

// Write request (record, URL, body, body length (-1: no length line); stack: method): the body
// length (0 without a body); -6 when the request does not fit the buffer (bytes needed is set); a negative
// answer of the head hook; -1 for a URL with a control character (nothing is written).
GUEST_FN(f_003ab474) {
    const u32 r = r0, url = r1, body = r2;
    const s32 length = s32(r3);
    const u32 method = stack_arg(sp, 0);
    if (!url || has_control_character(url)) return ret(u32(WRITE_BAD_URL));
    const s32 state_before = rec(r).state;
    rec(r).method = method;
    if (state_before != RS_IDLE) f_003aafb8(r, 0, 0, 0, sp);
    if (rec(r).fill == 0) rec(r).mustConnect = 0;

    char scheme[8], host[TARGET_HOST_SIZE];
    u32 port = 0, secure = 0;
    const u32 path = lo32(f_003aa844(url, gaddr(scheme), sizeof scheme, gaddr(host),
                                     StackArgs(sp, {sizeof host, gaddr(&port), gaddr(&secure)}).sp));
    if (!scheme[0]) {
        secure = rec(r).defaultSecure;
        if (port == PORT_HTTP && secure)
            port = PORT_HTTPS;
        else if (port == PORT_HTTPS && !secure)
            port = PORT_HTTP;
    }
    RequestRecord& x = rec(r);
    if (secure != x.secure || port != x.port ||
        lo32(f_003b6c58(gaddr(host), gaddr(x.targetHost), 0, 0, sp)) != 0) {
        x.keepAliveCounter = x.configuredKeepAlive;
        x.secure = secure;
        x.port = port;
        std::memcpy(x.targetHost, host, sizeof host);
        x.mustConnect = 1;
    } else if (!x.mustConnect) {
        if (s32(lo32(f_003af31c(x.transport, CQ_CONNECTED, 0, 0, sp))) < 0 ||
            (state_before != RS_IDLE && state_before != RS_COMPLETE))
            rec(r).mustConnect = 1;
    }

    RequestRecord& y = rec(r);
    const u32 prev_fill = y.fill;
    HeadOut head{y.buffer + prev_fill, y.bufferSize - prev_fill};
    if (prev_fill) y.pipelinedCount++;
    const char* path_text = ptr<const char>(path);
    const char* slash = path_text[0] == '/' ? "" : kDefaultPath;
    head.line(kRequestLine, {gaddr(kMethodNames[method < 6 ? method : 1]), gaddr(slash), path}, sp);
    const bool default_port = secure ? port == PORT_HTTPS : port == PORT_HTTP;
    if (default_port)
        head.line(kHostLine, {gaddr(y.targetHost)}, sp);
    else
        head.line(kHostPortLine, {gaddr(y.targetHost), port}, sp);
    if (length == -1)
        head.line(kNoLengthLine, {}, sp);
    else
        head.line(kLengthLine, {u32(length)}, sp);
    if (y.keepAliveCounter == 0) head.line(kCloseLine, {}, sp);
    const u32 extra = y.extraHeader;
    if (!extra || !lo32(f_003b6b70(extra, gaddr(kAgentName), 0, 0, sp)))
        head.line(kAgentLine, {1, 3, 8, 13, 0, 0}, sp);
    if (extra && ref<u8>(extra))
        head.line("%s", {extra}, sp);
    else
        head.line(kNoExtraLine, {}, sp);
    if (const u32 hook = rec(r).requestHeadHook; hook && head.fits) {
        const s32 answer = s32(lo32(call_ind(hook, r, head.start, head.room, body,
                                             StackArgs(sp, {u32(length), rec(r).hookWord}).sp)));
        if (answer < 0) return ret(u32(answer));
        head.length = answer == 0 ? lo32(imp_strlen(head.start, 0, 0, 0, sp)) : u32(answer);
        if (head.length >= head.room) head.fits = false;
    }
    head.line(kEndOfHead, {}, sp);
    RequestRecord& z = rec(r);
    const u32 body_len = body && length > 0 ? u32(length) : 0;
    if (!head.fits || prev_fill + head.length + body_len > z.bufferSize) {
        // A body is never cut: the buffer must hold the whole request.
        z.bytesNeeded = prev_fill + head.length + body_len + 1;
        if (prev_fill) z.pipelinedCount--;
        return ret(u32(READ_TOO_SMALL));
    }
    const u32 copy = head.length < HEAD_COPY_SIZE - 1 ? head.length : HEAD_COPY_SIZE - 1;
    std::memcpy(z.requestHeadCopy, ptr<void>(head.start), copy);
    z.requestHeadCopy[copy] = 0;
    z.fill = prev_fill + head.length;
    if (body_len) {
        std::memcpy(ptr<void>(z.buffer + z.fill), ptr<void>(body), body_len);
        z.fill += body_len;
    }
    z.requestLength = z.fill;
    z.noBody = method == METHOD_HEAD ? 1 : 0;
    return ret(u32(length > 0 ? length : 0));
}

// Start sending (record): connects when the kept connection cannot carry the request, then runs
// the state machine once.
GUEST_FN(f_003ac888) {
    const u32 r = r0;
    if (!rec(r).mustConnect) {
        u8 probe[2];
        if (lo32(f_003b2418(rec(r).transport, gaddr(probe), 1, 0, sp)) != 0) rec(r).mustConnect = 1;
    }
    const u32 now = now_ms(sp);
    rec(r).dueTime = now + u32(rec(r).timeout);
    if (rec(r).redirectCount == 0) rec(r).deadline = now + u32(DEADLINE_TIMEOUTS * rec(r).timeout);
    if (rec(r).mustConnect) {
        if (!rec(r).transportClosed) f_003ab0b4(r, 0, 0, 0, sp);
        f_003af850(rec(r).transport, rec(r).secure, gaddr(rec(r).targetHost), 0,
                   StackArgs(sp, {rec(r).port}).sp);
        rec(r).state = RS_CONNECTING;
        rec(r).transportClosed = 0;
    } else {
        rec(r).state = RS_SENDING;
    }
    RequestRecord& x = rec(r);
    if (x.keepAliveCounter != 0) {
        x.keepAliveCounter++;
    } else {
        x.closeAfter = 1;
        x.keepAliveCounter = 1;
    }
    return f_003abbf4(r, 0, 0, 0, sp);
}

// GET or HEAD (record, URL or null, HEAD flag): with the pipelining flag set the request only
// waits in the buffer.
GUEST_FN(f_003aca2c) {
    if (r1) {
        const s32 w =
            s32(lo32(f_003ab474(r0, r1, 0, u32(-1), StackArgs(sp, {r2 ? METHOD_HEAD : METHOD_GET}).sp)));
        if (w < 0) return ret(u32(w));
        if (rec(r0).pipelining) return 0;
    }
    return f_003ac888(r0, 0, 0, 0, sp);
}

// Body method (record, URL, body, body length; stack: variant, 0 POST, else the second method).
GUEST_FN(f_003ac9ac) {
    s32 length = s32(r3);
    if (length <= 0 && r2) length = s32(lo32(imp_strlen(r2, 0, 0, 0, sp)));
    const u32 method = stack_arg(sp, 0) ? METHOD_PUT : METHOD_POST;
    const s32 w = s32(lo32(f_003ab474(r0, r1, r2, u32(length), StackArgs(sp, {method}).sp)));
    if (w < 0) return ret(u32(w));
    return f_003ac888(r0, 0, 0, 0, sp);
}

// Method 5 (record, URL).
GUEST_FN(f_003ac96c) {
    rec(r0).redirectCount = 0;
    const s32 w = s32(lo32(f_003ab474(r0, r1, 0, u32(-1), StackArgs(sp, {METHOD_OPTIONS}).sp)));
    if (w < 0) return ret(u32(w));
    return f_003ac888(r0, 0, 0, 0, sp);
}

// Method operation (record, URL or null, body, body length; stack: method code).
GUEST_FN(f_003aca98) {
    const u32 method = stack_arg(sp, 0);
    switch (method) {
        case METHOD_HEAD:
        case METHOD_GET:
            rec(r0).redirectCount = 0;
            return f_003aca2c(r0, r1, method == METHOD_HEAD ? 1 : 0, 0, sp);
        case METHOD_POST:
        case METHOD_PUT:
            return f_003ac9ac(r0, r1, r2, r3, StackArgs(sp, {method == METHOD_PUT ? 1u : 0u}).sp);
        case METHOD_DELETE: {
            rec(r0).redirectCount = 0;
            const s32 w = s32(lo32(f_003ab474(r0, r1, 0, u32(-1), StackArgs(sp, {METHOD_DELETE}).sp)));
            if (w < 0) return ret(u32(w));
            return f_003ac888(r0, 0, 0, 0, sp);
        }
        case METHOD_OPTIONS:
            return f_003ac96c(r0, r1, 0, 0, sp);
        default:
            return ret(u32(-1));
    }
}
