// The response state machine of a request record: connect, send, the status bytes, the head
// (status, length, date, chunked, close), redirects that keep their scheme, the re-send of GET
// and HEAD on a kept connection the server closed, pipelined responses, time-outs and the overall
// deadline; and the body reads (bounded and whole-response, chunked or not) with the header
// value routines. Whatever the server sends is bounded: heads by 16 KB, bodies by 1 MB, lengths
// and chunk sizes by their ranges.
#include <cstring>
#include <string>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "game/net/text/client_text.h"
#include "protos.h"

namespace {

using namespace net;

constexpr char kHeaderKey[] = "\r\n%s:";
constexpr char kContentLength[] = "Content-Length";
constexpr char kDate[] = "Date";
constexpr char kTransferEncoding[] = "Transfer-Encoding";
constexpr char kChunked[] = "chunked";
constexpr char kConnection[] = "Connection";
constexpr char kClose[] = "close";
constexpr char kLocation[] = "Location";
constexpr char kVersionPrefix[] = "HTTP";
constexpr char kVersion10[] = "HTTP/1.0";
constexpr char kPlainScheme[] = "http://";
constexpr char kSecureScheme[] = "https://";
constexpr char kLocationPrefix[] = "%s%s:%d";
constexpr u32 KEY_SIZE = 64;
constexpr u32 VALUE_SIZE = 128;
constexpr u32 PREFIX_SIZE = 128;
constexpr u32 CHUNK_SIZE_DIGITS = 7;

RequestRecord& rec(u32 r) { return ref<RequestRecord>(r); }
u32 now_ms(u32 sp) { return lo32(f_003b5030(0, 0, 0, 0, sp)); }
s32 conn_read(u32 r, u32 at, u32 n, u32 sp) { return s32(lo32(f_003b2418(rec(r).transport, at, n, 0, sp))); }

void enter_failed(u32 r, u32 sp) {
    rec(r).state = RS_FAILED;
    if (!rec(r).transportClosed) f_003afab4(rec(r).transport, 0, 0, 0, sp);
    RequestRecord& x = rec(r);
    x.connected = 0;
    x.transportClosed = 1;
    x.closeAfter = 0;
}

void enter_complete(u32 r, u32 sp) {
    RequestRecord& x = rec(r);
    if (x.pipelining && x.pipelinedCount > 0 && x.delivered == x.contentLength && x.continueNext) {
        f_003ab03c(r, 0, 0, 0, sp);
        RequestRecord& y = rec(r);
        y.continueNext = 0;
        y.pipelinedCount--;
        y.delivered = 0;
        y.contentLength = 0;
        y.headerLength = 0;
        y.state = RS_HEAD;
        y.deadline = now_ms(sp) + u32(DEADLINE_TIMEOUTS * y.timeout);
        return;
    }
    x.state = RS_COMPLETE;
    if (x.closeAfter) f_003ab0b4(r, 0, 0, 0, sp);
}

// The value of a header in a head (case-insensitive name), copied into `value`; false when absent
// or longer than the value area.
bool header_value(u32 head, const char* name, char* value, u32 sp) {
    char key[KEY_SIZE];
    if (format_strict(gaddr(key), sizeof key, kHeaderKey, {gaddr(name)}, sp) <= 0) return false;
    const u32 at = lo32(f_003b6b70(head, gaddr(key), 0, 0, sp));
    if (!at) return false;
    u32 v = at + u32(std::strlen(key));
    while (ref<u8>(v) == ' ' || ref<u8>(v) == '\t') v++;
    u32 end = 0;
    return s32(lo32(f_003aa5d8(v, gaddr(value), VALUE_SIZE, gaddr(&end), sp))) == 0;
}

// A Content-Length value: one decimal length within [0, BODY_LIMIT], or a list of identical ones
// (RFC 9110 section 8.6), empty list elements ignored; -1 for anything else.
s32 decimal_length(const char* text) {
    s32 length = -1;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p >= '0' && *p <= '9') {
            s64 v = 0;
            for (; *p >= '0' && *p <= '9'; p++) {
                v = v * 10 + (*p - '0');
                if (v > BODY_LIMIT) return -1;
            }
            if (length >= 0 && v != length) return -1;
            length = s32(v);
            while (*p == ' ' || *p == '\t') p++;
        }
        if (!*p) return length;
        if (*p++ != ',') return -1;
    }
}

// The Content-Length of a head, over every field line of that name: -1 when absent, -2 when a
// value is not a length or the values differ.
s32 head_content_length(u32 head, u32 sp) {
    char key[KEY_SIZE];
    if (format_strict(gaddr(key), sizeof key, kHeaderKey, {gaddr(kContentLength)}, sp) <= 0) return -2;
    const u32 key_len = u32(std::strlen(key));
    s32 length = -1;
    for (u32 from = head;;) {
        const u32 at = lo32(f_003b6b70(from, gaddr(key), 0, 0, sp));
        if (!at) return length;
        u32 v = at + key_len;
        while (ref<u8>(v) == ' ' || ref<u8>(v) == '\t') v++;
        char value[VALUE_SIZE];
        u32 end = 0;
        from = at + 2;  // past this line's CR LF: the next field line of the name
        // A value too long for the value area counts as absent.
        if (s32(lo32(f_003aa5d8(v, gaddr(value), VALUE_SIZE, gaddr(&end), sp))) != 0) continue;
        const s32 n = decimal_length(value);
        if (n < 0 || (length >= 0 && n != length)) return -2;
        length = n;
    }
}

u32 find_end_of_head(u32 buffer, u32 fill) {
    const char* b = ptr<const char>(buffer);
    for (u32 i = 0; i + 4 <= fill; i++)
        if (b[i] == '\r' && b[i + 1] == '\n' && b[i + 2] == '\r' && b[i + 3] == '\n') return i + 4;
    return 0;
}

void start_redirect(u32 r, u32 sp);

void parse_head(u32 r, u32 head_len, u32 sp) {
    RequestRecord& x = rec(r);
    x.headerLength = s32(head_len);
    ref<u8>(x.buffer + head_len - 2) = 0;
    ref<u8>(x.buffer + head_len - 1) = 0;
    const char* head = ptr<const char>(x.buffer);
    if (x.checkPrefix && std::strncmp(head, kVersionPrefix, 4) != 0) return enter_failed(r, sp);
    x.http10 = std::strncmp(head, kVersion10, 8) == 0;
    const char* p = head;
    while (*p && s8(*p) <= ' ') p++;
    while (*p && s8(*p) > ' ') p++;
    while (*p == ' ' || *p == '\t') p++;
    s32 status = 0;
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 4; p++, digits++)
        status = status * 10 + (*p - '0');
    x.status = status;

    char value[VALUE_SIZE];
    // Each head is framed on its own: nothing of an interim or earlier pipelined head is kept.
    x.contentLength = -1;
    x.chunked = 0;
    x.chunkRemaining = 0;
    x.chunkSeen = 0;
    const s32 length = head_content_length(x.buffer, sp);
    if (length == -2) return enter_failed(r, sp);  // not a length, differing lengths, past the limit
    rec(r).contentLength = length;
    rec(r).date =
        header_value(rec(r).buffer, kDate, value, sp) ? lo32(f_003b86f4(gaddr(value), 0, 0, 0, sp)) : 0;
    if (header_value(rec(r).buffer, kTransferEncoding, value, sp) &&
        lo32(f_003b6c58(gaddr(value), gaddr(kChunked), 0, 0, sp)) == 0) {
        rec(r).chunked = 1;
        rec(r).contentLength = -1;  // the chunks rule over a length
    }
    if (!rec(r).closeAfter && header_value(rec(r).buffer, kConnection, value, sp) &&
        lo32(f_003b6c58(gaddr(value), gaddr(kClose), 0, 0, sp)) == 0) {
        rec(r).closeAfter = 1;
        if (rec(r).pipelinedCount > 0) {
            rec(r).pipelinedCount = 0;
            rec(r).closeWhilePipelining = 1;
        }
    }
    RequestRecord& y = rec(r);
    const s32 cls = status / 100 * 100;
    const u32 saved = head_len < HEAD_COPY_SIZE - 1 ? head_len : HEAD_COPY_SIZE - 1;
    std::memcpy(y.savedHead, ptr<void>(y.buffer), saved);
    y.savedHead[saved] = 0;
    if (cls == 100) {
        y.interimSaved = 1;
        y.interimStatus = status;
        const u32 n = head_len < INTERIM_HEAD_SIZE - 1 ? head_len : INTERIM_HEAD_SIZE - 1;
        std::memcpy(y.interimHead, ptr<void>(y.buffer), n);
        y.interimHead[n] = 0;
    }
    if (const u32 hook = y.responseHeadHook) call_ind(hook, r, y.buffer, head_len, y.hookWord, sp);
    RequestRecord& z = rec(r);
    z.readPosition = head_len;
    z.bodyReceived = s32(z.fill - head_len);
    if (z.http10 && z.contentLength == 0 && z.bodyReceived > 0) z.contentLength = -1;
    if (cls == 100) {
        // The interim response is dropped; bytes already read after it belong to the next head.
        f_003ab03c(r, 0, 0, 0, sp);
        rec(r).state = RS_HEAD;
        return;
    }
    // These responses never have a body, whatever their head says of one.
    if (status == 204 || status == 304) z.contentLength = 0;
    if (status == 204 || status == 304 || z.noBody) z.chunked = 0;
    if (z.noBody || (z.contentLength >= 0 && z.contentLength <= z.bodyReceived && !z.chunked))
        enter_complete(r, sp);
    else
        z.state = RS_BODY;
    if (cls == 300 && status != 300 && status != 304) start_redirect(r, sp);
}

void start_redirect(u32 r, u32 sp) {
    RequestRecord& x = rec(r);
    if (x.method == METHOD_POST) {
        if (x.status == 307) return;
        x.method = METHOD_GET;
    }
    x.redirectCount++;
    if (x.redirectCount > x.redirectLimit) return enter_failed(r, sp);
    const s32 need = s32(lo32(f_003aba50(r, x.buffer, 0, 0, sp)));
    if (need <= 0 || u32(need) > x.bufferSize - u32(x.headerLength)) return enter_failed(r, sp);
    std::string location(size_t(need), '\0');
    if (s32(lo32(f_003aba50(r, rec(r).buffer, gaddr(location.data()), u32(need), sp))) != 0)
        return enter_failed(r, sp);
    // A redirect keeps the scheme: https never turns into http, nor the reverse.
    char scheme[8], host[8];
    u32 port = 0, secure = 0;
    f_003aa844(gaddr(location.data()), gaddr(scheme), sizeof scheme, gaddr(host),
               StackArgs(sp, {sizeof host, gaddr(&port), gaddr(&secure)}).sp);
    if (!scheme[0] || secure != rec(r).secure) return enter_failed(r, sp);
    if (rec(r).closeAfter) f_003ab0b4(r, 0, 0, 0, sp);
    rec(r).pipelinedCount = 0;
    rec(r).closeWhilePipelining = 0;
    rec(r).fill = 0;
    rec(r).readPosition = 0;
    const s32 w =
        s32(lo32(f_003ab474(r, gaddr(location.data()), 0, u32(-1), StackArgs(sp, {rec(r).method}).sp)));
    if (w < 0) return enter_failed(r, sp);
    f_003ac888(r, 0, 0, 0, sp);
}

bool body_closed(const RequestRecord& x) { return x.state == RS_BODY && x.transportClosed; }

// The server closed the connection while the body was read. A body without a length ends here
// (over SSL only at an orderly close); one with a length must be whole. A chunked body is ended
// by its last chunk alone: the chunks already buffered are still read, and running out of them
// fails the request.
void peer_closed_body(u32 r, u32 sp) {
    RequestRecord& z = rec(r);
    if (z.chunked) {
        f_003ab0b4(r, 0, 0, 0, sp);
        return;
    }
    const HttpConnection& c = ref<HttpConnection>(z.transport);
    const bool orderly = !c.ssl || c.closeNotify;
    if (z.contentLength == z.bodyReceived || (z.contentLength == -1 && orderly)) {
        z.contentLength = z.bodyReceived;
        z.closeAfter = 1;
        enter_complete(r, sp);
    } else {
        enter_failed(r, sp);
    }
}

// Reads into the buffer after its fill; -100 when no room remains.
s32 read_more(u32 r, u32 sp) {
    const RequestRecord& x = rec(r);
    if (x.fill >= x.bufferSize) return -100;
    return conn_read(r, x.buffer + x.fill, x.bufferSize - x.fill, sp);
}

void run_once(u32 r, u32 sp) {
    if (rec(r).state == RS_COMPLETE && rec(r).continueNext && rec(r).pipelinedCount > 0)
        enter_complete(r, sp);
    f_003b0dcc(rec(r).transport, 0, 0, 0, sp);
    const u32 now = now_ms(sp);
    RequestRecord& x = rec(r);
    // A body whose connection has closed waits for nothing: what remains of it is buffered.
    const bool waiting = x.state >= RS_CONNECTING && x.state <= RS_BODY && !body_closed(x);
    if (waiting && (s32(now - x.dueTime) >= 0 || (x.deadline && s32(now - x.deadline) >= 0))) {
        x.timedOut = 1;
        return enter_failed(r, sp);
    }
    if (rec(r).state == RS_CONNECTING) {
        const s32 q = s32(lo32(f_003af31c(rec(r).transport, CQ_CONNECTED, 0, 0, sp)));
        if (q > 0) {
            rec(r).connected = 1;
            rec(r).dueTime = now + u32(rec(r).timeout);
            rec(r).state = RS_SENDING;
        } else if (q < 0) {
            rec(r).failureCode = s32(lo32(f_003af31c(rec(r).transport, CQ_FAILURE, 0, 0, sp)));
            return enter_failed(r, sp);
        } else {
            return;
        }
    }
    if (rec(r).state == RS_SENDING) {
        f_003ab9dc(r, 0, 0, 0, sp);
        if (rec(r).state == RS_FAILED) return enter_failed(r, sp);
        if (rec(r).fill != 0) return;
        RequestRecord& y = rec(r);
        // A request with a body may carry secrets: it is not kept once sent.
        if (!method_pipelines(y.method)) std::memset(ptr<void>(y.buffer), 0, y.requestLength);
        y.state = RS_STATUS;
        y.readPosition = 0;
        y.statusLineLength = 0;
    }
    if (rec(r).state == RS_STATUS) {
        RequestRecord& y = rec(r);
        while (y.statusLineLength < STATUS_PROBE_BYTES) {
            const s32 n = conn_read(r, gaddr(y.savedHead + y.statusLineLength), 1, sp);
            if (n == 0) {
                // A whole short head needs no more bytes.
                if (find_end_of_head(gaddr(y.savedHead), y.statusLineLength)) break;
                return;
            }
            if (n < 0) {
                // A whole head that came before the close is read as it is.
                if (find_end_of_head(gaddr(y.savedHead), y.statusLineLength)) break;
                if (y.mustConnect || !method_pipelines(y.method)) {
                    y.fill = 0;
                    return enter_failed(r, sp);
                }
                // The kept connection was closed by the server: send the request again once, on
                // a new connection.
                f_003ab0b4(r, 0, 0, 0, sp);
                RequestRecord& z = rec(r);
                z.fill = z.requestLength;
                z.readPosition = 0;
                z.keepAliveCounter = 1;
                z.mustConnect = 1;
                f_003af850(z.transport, z.secure, gaddr(z.targetHost), 0, StackArgs(sp, {z.port}).sp);
                rec(r).transportClosed = 0;
                rec(r).state = RS_CONNECTING;
                return;
            }
            y.statusLineLength++;
            y.dueTime = now_ms(sp) + u32(y.timeout);
        }
        std::memcpy(ptr<void>(y.buffer), y.savedHead, y.statusLineLength);
        y.fill = y.statusLineLength;
        y.state = RS_HEAD;
    }
    if (rec(r).state == RS_HEAD) {
        const s32 n = read_more(r, sp);
        if (n > 0) {
            rec(r).fill += u32(n);
            rec(r).dueTime = now_ms(sp) + u32(rec(r).timeout);
        }
        const bool failed_read = n < 0 && n != -100 && !(n == -1 && rec(r).fill > 4);
        if (failed_read) return enter_failed(r, sp);
        const u32 head_len = find_end_of_head(rec(r).buffer, rec(r).fill);
        if (!head_len) {
            if (n < 0 && n != -100) return enter_failed(r, sp);
            if (rec(r).fill >= rec(r).bufferSize) {
                if (rec(r).fill >= HEAD_LIMIT) return enter_failed(r, sp);
                rec(r).bytesNeeded = rec(r).fill + 1;
            }
            return;
        }
        parse_head(r, head_len, sp);
        if (rec(r).state != RS_BODY) return;
        if (n == -1) return peer_closed_body(r, sp);  // the close came with the head
    }
    if (rec(r).state == RS_BODY) {
        RequestRecord& y = rec(r);
        if (y.transportClosed) return;  // chunks buffered before the close are still to be read
        if (y.readPosition >= y.fill) y.readPosition = y.fill = 0;
        if (y.fill >= y.bufferSize) return;
        const s32 n = read_more(r, sp);
        RequestRecord& z = rec(r);
        if (n > 0) {
            z.dueTime = now_ms(sp) + u32(z.timeout);
            z.fill += u32(n);
            z.bodyReceived += n;
            if (z.bodyReceived > BODY_LIMIT) return enter_failed(r, sp);
            if (z.contentLength >= 0 && !z.chunked && z.bodyReceived >= z.contentLength)
                enter_complete(r, sp);
        } else if (n == -1) {
            peer_closed_body(r, sp);
        } else if (n < 0) {
            enter_failed(r, sp);
        }
    }
}

}  // namespace

// Run state machine (record): one run.
GUEST_FN(f_003abbf4) {
    run_once(r0, sp);
    return 0;
}

// Chunk step (record, most bytes wanted): bytes of chunk data available at the read position.
GUEST_FN(f_003aae58) {
    RequestRecord& x = rec(r0);
    const char* b = ptr<const char>(x.buffer);
    // After the close no more bytes come: a body that runs out before its last chunk is cut.
    const bool closed = body_closed(x);
    auto cut = [&] {
        enter_failed(r0, sp);
        return u64(0);
    };
    if (x.chunkRemaining == 0) {
        // Line ends left over from the previous chunk's data are passed over first.
        while (x.readPosition < x.fill && (b[x.readPosition] == '\r' || b[x.readPosition] == '\n'))
            x.readPosition++;
        if (x.readPosition >= x.fill) return closed ? cut() : 0;
        u32 eol = x.readPosition;
        while (eol + 1 < x.fill && !(b[eol] == '\r' && b[eol + 1] == '\n')) eol++;
        if (eol + 1 >= x.fill) {
            if (closed) return cut();
            if (x.fill >= x.bufferSize) x.moreData = 1;
            return 0;
        }
        s32 size = 0;
        u32 digits = 0;
        for (u32 i = x.readPosition; i < eol; i++) {
            const char c = b[i];
            const int v = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0) break;
            if (++digits > CHUNK_SIZE_DIGITS) {
                enter_failed(r0, sp);
                return 0;
            }
            size = size * 16 + v;
        }
        if (digits == 0 || x.delivered + size > BODY_LIMIT) {
            enter_failed(r0, sp);
            return 0;
        }
        x.readPosition = eol + 2;
        if (size == 0) {
            if (x.readPosition + 2 <= x.fill && b[x.readPosition] == '\r' && b[x.readPosition + 1] == '\n')
                x.readPosition += 2;
            x.contentLength = x.delivered;
            x.state = RS_COMPLETE;
            enter_complete(r0, sp);
            return 0;
        }
        x.chunkRemaining = size;
        x.chunkSeen = 1;
    }
    RequestRecord& y = rec(r0);
    const s32 available = s32(y.fill - y.readPosition);
    const s32 c = available < s32(r1) ? available : s32(r1);
    if (available <= 0 && closed) return cut();
    if (c <= 0) return 0;
    if (c < y.chunkRemaining) {
        y.chunkRemaining -= c;
        return ret(u32(c));
    }
    // After the close the line end after the data cannot complete: the data is handed out whole.
    if (c >= y.chunkRemaining + 2 || closed) {
        const s32 n = y.chunkRemaining;
        y.chunkRemaining = 0;
        return ret(u32(n));
    }
    const s32 half = c / 2;
    y.chunkRemaining -= half;
    y.moreData = 1;
    return ret(u32(half));
}

// Bounded body read (record, destination or null, minimum, maximum).
GUEST_FN(f_003acb38) {
    const u32 r = r0, dest = r1;
    s32 minimum = s32(r2), maximum = s32(r3);
    RequestRecord& x = rec(r);
    if (x.state == RS_FAILED) return ret(u32(READ_FAILED));
    if (x.bytesNeeded > 0) return ret(u32(READ_TOO_SMALL));
    if (x.state != RS_BODY && x.state != RS_COMPLETE) return ret(u32(READ_NOT_READY));
    if (x.noBody) return ret(u32(READ_HEAD_REQUEST));
    if (maximum <= 0) return 0;
    if (minimum <= 0) minimum = 1;
    if (maximum < minimum) maximum = minimum;
    if (u32(minimum) > x.bufferSize) minimum = s32(x.bufferSize);
    if (u32(maximum) > x.bufferSize) maximum = s32(x.bufferSize);
    if (x.bufferSize - x.readPosition < u32(minimum) || x.moreData) {
        f_003ab03c(r, 0, 0, 0, sp);
        run_once(r, sp);
        if (rec(r).state == RS_FAILED) return ret(u32(READ_FAILED));
    }
    RequestRecord& y = rec(r);
    s32 amount;
    if (y.chunked) {
        amount = s32(lo32(f_003aae58(r, u32(maximum), 0, 0, sp)));
        if (rec(r).state == RS_FAILED) return ret(u32(READ_FAILED));
    } else {
        const s32 unread = s32(y.fill - y.readPosition);
        amount = unread < maximum ? unread : maximum;
        if (y.contentLength >= 0) {
            // Bytes after the body (a further response on the connection) are not body bytes.
            if (y.delivered >= y.contentLength) return ret(u32(READ_END));
            if (amount > y.contentLength - y.delivered) amount = y.contentLength - y.delivered;
        }
    }
    RequestRecord& z = rec(r);
    if (amount <= 0 && z.state == RS_COMPLETE) return ret(u32(READ_END));
    if (amount < minimum && z.state != RS_COMPLETE && !body_closed(z)) return 0;
    if (amount <= 0) return 0;
    if (dest) std::memcpy(ptr<void>(dest), ptr<void>(z.buffer + z.readPosition), u32(amount));
    z.delivered += amount;
    z.readPosition += u32(amount);
    if (z.chunked && z.chunkRemaining == 0 && z.chunkSeen) {
        z.readPosition = z.readPosition + 2 <= z.fill ? z.readPosition + 2 : z.fill;
        z.chunkSeen = 0;
    }
    return ret(u32(amount));
}

// Whole body read (record, destination, capacity): the total (terminated) once complete; -3
// incomplete; -5 full before the end; -2, -4, -6 as the bounded read.
GUEST_FN(f_003accf4) {
    const u32 r = r0, dest = r1;
    const s32 capacity = s32(r2);
    for (;;) {
        const RequestRecord& x = rec(r);
        if (x.state == RS_FAILED) return ret(u32(READ_FAILED));
        if (x.bytesNeeded > 0) return ret(u32(READ_TOO_SMALL));
        if (x.state != RS_BODY && x.state != RS_COMPLETE) return ret(u32(READ_NOT_READY));
        if (x.noBody) return ret(u32(READ_HEAD_REQUEST));
        const s32 room = capacity - 1 - x.readAllTotal;
        if (room <= 0) {
            const bool ended = x.state == RS_COMPLETE &&
                               (x.chunked || x.contentLength < 0 || x.delivered >= x.contentLength);
            if (!ended) return ret(u32(READ_FULL));
            ref<u8>(dest + u32(x.readAllTotal)) = 0;
            return ret(u32(x.readAllTotal));
        }
        const s32 n = s32(lo32(f_003acb38(r, dest + u32(x.readAllTotal), 1, u32(room), sp)));
        if (n > 0) {
            rec(r).readAllTotal += n;
            continue;
        }
        if (n == READ_END) {
            ref<u8>(dest + u32(rec(r).readAllTotal)) = 0;
            return ret(u32(rec(r).readAllTotal));
        }
        if (n == 0) return ret(u32(READ_NOT_READY));
        return ret(u32(n));
    }
}

// Location value (record, head, destination or null, destination size): measuring, the length
// needed; copying, 0 or -1 when it does not fit or is absent.
GUEST_FN(f_003aba50) {
    const RequestRecord& x = rec(r0);
    const u32 dest = r2, size = r3;
    char key[KEY_SIZE];
    format_strict(gaddr(key), sizeof key, kHeaderKey, {gaddr(kLocation)}, sp);
    const u32 at = lo32(f_003b6b70(r1, gaddr(key), 0, 0, sp));
    if (!at) return ret(u32(-1));
    u32 v = at + u32(std::strlen(key));
    while (ref<u8>(v) == ' ' || ref<u8>(v) == '\t') v++;
    char prefix[PREFIX_SIZE] = "";
    if (ref<u8>(v) == '/')
        format_strict(gaddr(prefix), sizeof prefix, kLocationPrefix,
                      {gaddr(x.secure ? kSecureScheme : kPlainScheme), gaddr(x.targetHost), x.port}, sp);
    const u32 plen = u32(std::strlen(prefix));
    u32 end = 0;
    if (!dest) {
        const s32 vlen = s32(lo32(f_003aa5d8(v, 0, 0, gaddr(&end), sp)));
        return ret(vlen < 0 ? u32(-1) : plen + u32(vlen));
    }
    if (plen >= size) return ret(u32(-1));
    std::memcpy(ptr<void>(dest), prefix, plen);
    return ret(s32(lo32(f_003aa5d8(v, dest + plen, size - plen, gaddr(&end), sp))) == 0 ? 0 : u32(-1));
}

// Header value copy (value start, destination or null, size, end out): copying, 0 and a
// terminated value, or -1 (destination emptied) when too long; measuring, length + 1.
GUEST_FN(f_003aa5d8) {
    if (!r0) return ret(u32(-1));
    const u8* p = ptr<const u8>(r0);
    u32 n = 0;
    bool too_long = false;
    for (;;) {
        if (!*p) break;
        if (p[0] == '\r' && p[1] == '\n') {
            if (p[2] != ' ' && p[2] != '\t') break;
            p += 2;
            while (*p == ' ' || *p == '\t') p++;
            continue;
        }
        if (r1) {
            if (n + 1 >= r2)
                too_long = true;
            else
                ref<u8>(r1 + n) = *p;
        }
        n++;
        p++;
    }
    if (r3) ref<u32>(r3) = gaddr(p);
    if (!r1) return ret(n + 1);
    if (too_long || r2 == 0) {
        if (r2) ref<u8>(r1) = 0;
        return ret(u32(-1));
    }
    ref<u8>(r1 + n) = 0;
    return 0;
}
