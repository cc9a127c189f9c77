// The request record: the HTTP side of one connection, with its buffer (outgoing request and
// incoming response share it), its target, options and queries, and the reset, compaction and
// transport close the request writer and the response state machine use.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "protos.h"

namespace {

using namespace net;

RequestRecord& rec(u32 r) { return ref<RequestRecord>(r); }

void copy_text(u32 buffer, u32 length, const char* text) {
    // The terminator always fits because at most length - 1 bytes are copied: with length 4,
    // "example" becomes "exa" plus the zero. Without a buffer or room nothing is written, and the
    // caller is not told.
    if (!buffer || !length) return;
    const u32 n = u32(strnlen(text, length - 1));
    std::memcpy(ptr<void>(buffer), text, n);
    ref<u8>(buffer + n) = 0;
}

// Fields answered only while a response is at hand (states 5 and 6).
s32 response_field(const RequestRecord& r, s32 value) {
    // The two negative answers differ: -1 says the request failed, -2 says it is still too early
    // (idle, connecting, sending, or reading the status or head).
    if (r.state == RS_BODY || r.state == RS_COMPLETE) return value;
    return r.state == RS_FAILED ? -1 : -2;
}

}  // namespace

// Create record (buffer size): the record, or null.
GUEST_FN(f_003ab390) {
    const AllocPair pair = current_alloc_pair(sp);
    const u32 r = alloc_zeroed(pair, sizeof(RequestRecord), sp);
    if (!r) return 0;
    // The allocator pair is stored before anything can fail, since destroy frees through it. The
    // record starts zeroed, so destroy can also tell which parts were never made.
    rec(r).alloc = pair;
    rec(r).transport = lo32(f_003af050(0, 0, 0, 0, sp));
    if (!rec(r).transport) {
        f_003ab324(r, 0, 0, 0, sp);
        return 0;
    }
    // A requested size of 1000 gives 4096 bytes, while 10000 is taken as it is.
    const u32 size = r0 > RECORD_BUFFER_MIN ? r0 : RECORD_BUFFER_MIN;
    rec(r).buffer = alloc_zeroed(pair, size, sp);
    if (!rec(r).buffer) {
        f_003ab324(r, 0, 0, 0, sp);
        return 0;
    }
    RequestRecord& x = rec(r);
    x.bufferSize = size;
    x.timeout = TIMEOUT_DEFAULT_MS;
    x.state = RS_IDLE;
    x.status = -1;
    x.redirectLimit = REDIRECT_LIMIT_DEFAULT;
    x.checkPrefix = 1;
    return ret(r);
}

// Destroy record (record).
GUEST_FN(f_003ab324) {
    if (!r0) return 0;
    // The pair is copied out first because it lives in the record that the last call frees.
    const AllocPair pair = rec(r0).alloc;
    if (rec(r0).transport) f_003afb24(rec(r0).transport, 0, 0, 0, sp);
    if (rec(r0).buffer) {
        // The buffer held requests and responses, so its whole size is cleared before the block
        // goes back to the allocator.
        std::memset(ptr<void>(rec(r0).buffer), 0, rec(r0).bufferSize);
        free_block(pair, rec(r0).buffer, sp);
    }
    free_block(pair, rec(r0).extraHeader, sp);
    free_block(pair, r0, sp);
    return 0;
}

// Reset for a new request (record).
GUEST_FN(f_003aafb8) {
    // The target, options, hooks, redirect count and keep-alive counters survive. The request
    // writer calls this only when the state is not idle, so requests queued in the buffer while
    // idle are kept and the next is appended.
    RequestRecord& r = rec(r0);
    std::memset(r.savedHead, 0, sizeof r.savedHead);
    std::memset(r.requestHeadCopy, 0, sizeof r.requestHeadCopy);
    r.status = -1;
    r.state = RS_IDLE;
    r.failureCode = 0;
    r.date = 0;
    r.headerLength = 0;
    r.contentLength = 0;
    r.delivered = 0;
    r.readAllTotal = 0;
    // Only the positions go back to zero; the old bytes stay in the buffer until overwritten.
    r.readPosition = 0;
    r.fill = 0;
    r.bytesNeeded = 0;
    r.chunkRemaining = 0;
    r.chunkSeen = 0;
    r.timedOut = 0;
    r.chunked = 0;
    r.transportClosed = 0;
    r.noBody = 0;
    r.continueNext = 0;
    r.closeWhilePipelining = 0;
    return 0;
}

// Compact buffer (record): the unread bytes move to the start.
GUEST_FN(f_003ab03c) {
    RequestRecord& r = rec(r0);
    if (r.readPosition > 0) {
        // With readPosition 300 and fill 1000, 700 bytes move down and fill becomes 700. The
        // ranges may overlap, hence memmove. A position at or past fill leaves the buffer empty.
        const u32 unread = r.fill > r.readPosition ? r.fill - r.readPosition : 0;
        std::memmove(ptr<void>(r.buffer), ptr<void>(r.buffer + r.readPosition), unread);
        r.fill = unread;
        r.readPosition = 0;
    }
    r.moreData = 0;
    return 0;
}

// Close transport (record, reason text, ignored).
GUEST_FN(f_003ab0b4) {
    // The flag makes a repeated close harmless: the connection is closed once, until a reset or a
    // new connect clears the flag. The buffer and the response state are left alone.
    if (!rec(r0).transportClosed) f_003afab4(rec(r0).transport, 0, 0, 0, sp);
    RequestRecord& r = rec(r0);
    r.transportClosed = 1;
    r.connected = 0;
    r.closeAfter = 0;
    return 0;
}

// Set option (record, code, value, extra 1; stack: extra 2).
GUEST_FN(f_003ab0e4) {
    RequestRecord& r = rec(r0);
    const u32 value = r2, extra2 = stack_arg(sp, 0);
    switch (r1) {
        case OPT_HEADER_TEXT: {
            const u32 len = extra2 ? lo32(imp_strlen(extra2, 0, 0, 0, sp)) : 0;
            // The block only ever grows, and a shorter text reuses it. Six characters need a
            // capacity of 7. The new block is obtained before the old one is freed, so a failed
            // allocation keeps the previous text. A null text stores an empty one.
            if (len + 1 > r.extraCapacity) {
                const u32 text = alloc_zeroed(r.alloc, len + 1, sp);
                if (!text) return ret(u32(-1));
                free_block(rec(r0).alloc, rec(r0).extraHeader, sp);
                rec(r0).extraHeader = text;
                rec(r0).extraCapacity = len + 1;
            }
            if (len) std::memcpy(ptr<void>(rec(r0).extraHeader), ptr<void>(extra2), len);
            ref<u8>(rec(r0).extraHeader + len) = 0;
            return 0;
        }
        case OPT_CLOSE:
            f_003ab0b4(r0, 0, 0, 0, sp);
            return 0;
        case OPT_CHECK_PREFIX:
            r.checkPrefix = value ? 1 : 0;
            return 0;
        case OPT_RESIZE_BUFFER: {
            if (value == 0) return ret(u32(-1));
            const u32 grown = alloc_zeroed(r.alloc, value, sp);
            if (!grown) return ret(u32(-1));
            RequestRecord& x = rec(r0);
            // Only unread bytes are carried over, to the start of the new block, so both positions
            // change with it. After a -6 from the request writer, a caller can read
            // RQ_BYTES_NEEDED, resize to that and write again.
            u32 unread = x.fill > x.readPosition ? x.fill - x.readPosition : 0;
            if (unread > value) unread = value;
            std::memcpy(ptr<void>(grown), ptr<void>(x.buffer + x.readPosition), unread);
            std::memset(ptr<void>(x.buffer), 0, x.bufferSize);
            free_block(x.alloc, x.buffer, sp);
            x.buffer = grown;
            x.bufferSize = value;
            x.fill = unread;
            x.readPosition = 0;
            x.bytesNeeded = 0;
            return 0;
        }
        case OPT_KEEP_ALIVE:
            // The writer reloads the counter from the configured value when the target changes.
            // Each start of sending adds one, and at 0 the request carries "Connection: close". By
            // those steps alone, -3 lets three requests pass and closes with the fourth.
            r.keepAliveCounter = s32(value);
            r.configuredKeepAlive = s32(value);
            return 0;
        case OPT_PIPELINING:
            r.pipelining = value ? 1 : 0;
            return 0;
        case OPT_CONTINUE_PIPELINED:
            // The value is ignored: this option can only set the flag, and the reset clears it.
            r.continueNext = 1;
            return 0;
        case OPT_REDIRECT_LIMIT:
            r.redirectLimit = s32(value);
            return 0;
        case OPT_TIMEOUT:
            // Takes effect at the next start of sending: 5000 makes the request due after 5
            // seconds and, when no redirect has been counted, sets the overall deadline at 10.
            r.timeout = s32(value);
            return 0;
        default:
            // Other codes go to the connection with the value alone; neither extra argument is
            // passed on.
            return f_003af284(r.transport, r1, value, 0, sp);
    }
}

// Set hooks (record, request-head hook, response-head hook, hook word).
GUEST_FN(f_003aa6cc) {
    RequestRecord& r = rec(r0);
    // A zero request-head hook means none is called. The hook word is handed to it as its last
    // argument.
    r.requestHeadHook = r1;
    r.responseHeadHook = r2;
    r.hookWord = r3;
    return 0;
}

// Query (record, code, buffer, buffer length).
GUEST_FN(f_003aabe0) {
    RequestRecord& r = rec(r0);
    const u32 buffer = r2, length = r3;
    switch (r1) {
        case RQ_FAILURE_CODE:
            return ret(u32(r.failureCode));
        case RQ_HOST:
            copy_text(buffer, length, r.targetHost);
            return 0;
        case RQ_BUFFER_SIZE:
            return ret(r.bufferSize);
        case RQ_BYTES_NEEDED:
            return ret(r.bytesNeeded);
        case RQ_CLOSE_WHILE_PIPELINING:
            return ret(r.closeWhilePipelining);
        case RQ_PORT:
            return ret(r.port);
        case RQ_REQUEST_HEAD:
            copy_text(buffer, length, r.requestHeadCopy);
            return 0;
        case RQ_COMPLETION:
            return ret(r.state == RS_FAILED ? u32(-1) : r.state == RS_COMPLETE ? 1 : 0);
        case RQ_BUFFERED:
            // This is the end offset of the data, so bytes already read still count until the
            // buffer is compacted.
            if (r.state == RS_BODY || r.state == RS_COMPLETE) return ret(r.fill);
            return ret(r.state == RS_FAILED ? u32(-1) : 0);
        case RQ_STATUS:
            return ret(u32(r.status));
        case RQ_TIMED_OUT:
            return ret(r.timedOut);
        case RQ_INTERIM_HEAD:
            // An interim head is handed out once: the flag is cleared even when no buffer was
            // given, and later queries answer 0 until another is saved.
            if (!r.interimSaved) return 0;
            copy_text(buffer, length, r.interimHead);
            r.interimSaved = 0;
            return ret(u32(r.interimStatus));
        case RQ_HEADER_LENGTH:
            return ret(u32(response_field(r, r.headerLength)));
        case RQ_CONTENT_LENGTH:
            return ret(u32(response_field(r, r.contentLength)));
        case RQ_DATE:
            return ret(u32(response_field(r, s32(r.date))));
        case RQ_RESPONSE_HEAD: {
            // Passing 0 uses the helper purely as a state check, so the head is copied only in the
            // body and complete states.
            const s32 v = response_field(r, 0);
            if (v == 0) copy_text(buffer, length, r.savedHead);
            return ret(u32(v));
        }
        default:
            return f_003af31c(r.transport, r1, buffer, length, sp);
    }
}
