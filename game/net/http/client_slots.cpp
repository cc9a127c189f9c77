// The caller's side of the client context's request slots: reading a response, releasing a slot
// (which may send the rest of a broken pipeline again), queries and options.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "protos.h"

namespace {

using namespace net;

// Serves the caller's handles: each is looked up in the slot table, and the slot leads to its
// connection entry and that entry's queue. A read runs the connection, copies body bytes and marks
// the request complete once its answer is fully delivered. Releasing the slot then takes it off
// the queue and either promotes the next pipelined request or makes the entry ready for the drive
// to send again. Queries and options go to the context, the slot or the connection record,
// depending on handle and code.
HttpClient& ctx(u32 c) { return ref<HttpClient>(c); }
RequestSlot& slot(u32 s) { return ref<RequestSlot>(s); }
ConnectionEntry& entry(u32 e) { return ref<ConnectionEntry>(e); }
u32 now_ms(u32 sp) { return lo32(f_003b5030(0, 0, 0, 0, sp)); }

u32 find_slot(u32 c, u32 handle) {
    // Handles are issued from 1 to 0x7FFFFFFF. Zero must be refused here because it would match a
    // free slot.
    if (!handle || s32(handle) < 0) return 0;
    for (RequestSlot& s : ctx(c).slots)
        if (s.handle == handle) return gaddr(&s);
    return 0;
}

s32 query(u32 record, u32 code, u32 sp) { return s32(lo32(f_003aabe0(record, code, 0, 0, sp))); }

u32 set_record_option(u32 record, u32 code, u32 value, u32 extra1, u32 extra2, u32 sp) {
    return lo32(f_003ab0e4(record, code, value, extra1, StackArgs(sp, {extra2}).sp));
}

}  // namespace

// Read response (context, handle, buffer, minimum; stack: maximum): bytes copied; 0 nothing yet;
// -1 end of the body; -2 failed; -3 not ready; -4 a HEAD request; -6 buffer too small.
GUEST_FN(f_003addb4) {
    const u32 c = r0, s = find_slot(r0, r1);
    if (!s) return ret(u32(-1));
    // Relies on the numeric order of the states: up to SLOT_BATCHED the connection is not yet
    // answering this request, so its data must not be read on this slot's behalf.
    if (slot(s).state <= SLOT_BATCHED) return 0;
    if (slot(s).state == SLOT_FAILED) return ret(u32(READ_FAILED));
    const u32 e = slot(s).entry;
    if (!e) return ret(u32(READ_FAILED));
    const u32 record = entry(e).connection;
    f_003abbf4(record, 0, 0, 0, sp);
    // The response this run took in sent the request back to be sent again (a 408 on its
    // pipeline): it is not the request's answer, and the read finds nothing yet, as the read of
    // any waiting request does.
    if (slot(s).state <= SLOT_BATCHED) {
        entry(e).lastActivity = now_ms(sp);
        return 0;
    }
    s32 result = s32(lo32(f_003acb38(record, r2, r3, stack_arg(sp, 0), sp)));
    if (result > 0) slot(s).delivered += result;
    // Once f_003ad6bc reports success the caller sees 0, nothing yet, and can read again; -6 gets
    // out only when the buffer could not be grown.
    if (result == READ_TOO_SMALL && lo32(f_003ad6bc(c, e, 0, 0, sp)) == 0) result = 0;
    slot(s).lastRead = result;
    if (slot(s).state == SLOT_CURRENT) {
        // 0 means still running and 1 means finished; other values count as failure.
        const s32 done = query(record, RQ_COMPLETION, sp);
        const bool failed = done != 0 && done != 1;
        // A HEAD answer's length names a body that never comes: its end is the read's -4.
        const bool whole =
            slot(s).delivered == query(record, RQ_CONTENT_LENGTH, sp) || result == READ_HEAD_REQUEST;
        // A finished transfer is not enough, as the caller may not have fetched it all. With a
        // length of 1000 and reads of 600 and 400, the slot stays current after the first and
        // completes after the second.
        if (failed || (done == 1 && whole)) {
            slot(s).completed = now_ms(sp);
            slot(s).state = SLOT_COMPLETE;
            const s32 head = query(record, RQ_HEADER_LENGTH, sp);
            ConnectionEntry& x = entry(e);
            // With no header length the pipeline counts as broken. The later requests go back to
            // waiting, up to the first that was not sent, and releasing this slot then makes the
            // entry ready so that the drive sends them again.
            if (head < 0) {
                ctx(c).pipelineBehindWaiting = 0;
                for (s32 q = 1; q < x.queued; q++) {
                    RequestSlot& later = slot(x.queue[q]);
                    if (later.state != SLOT_BATCHED && later.state != SLOT_CURRENT) break;
                    later.sameServer = 0;
                    later.state = SLOT_WAITING;
                }
            } else {
                // Added only after the comparison with the content length, which covers the body
                // alone. The total below thus counts header and body: 200 + 1000 gives 1200.
                slot(s).delivered += head;
            }
            ctx(c).bytesDelivered += u32(slot(s).delivered);
            ctx(c).totalRequestTime += slot(s).completed - slot(s).added;
        }
    }
    entry(e).lastActivity = now_ms(sp);
    return ret(u32(slot(s).lastRead));
}

// Release slot (context, handle).
GUEST_FN(f_003ae04c) {
    const u32 c = r0, s = find_slot(r0, r1);
    if (!s) return 0;
    const u8 state = slot(s).state;
    if (const u32 e = slot(s).entry) {
        ConnectionEntry& x = entry(e);
        // Must be read before the queue is shifted, while index 1 is still the request behind the
        // front one.
        const bool second_waiting = x.queued > 1 && slot(x.queue[1]).state == SLOT_WAITING;
        s32 pos = -1;
        for (s32 q = 0; q < x.queued; q++)
            if (x.queue[q] == s) pos = q;
        if (pos >= 0) {
            // Closes the gap without reordering, since pipelined responses come back in request
            // order: releasing B from A, B, C leaves A, C.
            for (s32 q = pos; q + 1 < x.queued; q++) x.queue[q] = x.queue[q + 1];
            x.queue[--x.queued] = 0;
        }
        // Otherwise the entry keeps its state, because a follower already sent may still be
        // awaiting its answer.
        if (x.queued == 0 || second_waiting) x.state = ENTRY_READY;
        // Undoes the count f_003ad15c added when a request joined a queue that was not empty.
        if (x.queued > 0 && ctx(c).pipelinedNow > 0) ctx(c).pipelinedNow--;
        if (ctx(c).active > 0) ctx(c).active--;
        // After the shift this index names the follower. If A of A, B, C was complete, B becomes
        // current and the connection is told to go on with the next response. If A was given up
        // earlier, B and C return to waiting and are sent afresh.
        if (x.queued > 0 && x.current < x.queued && slot(x.queue[x.current]).state == SLOT_BATCHED) {
            if (state == SLOT_COMPLETE) {
                slot(x.queue[x.current]).state = SLOT_CURRENT;
                set_record_option(x.connection, OPT_CONTINUE_PIPELINED, 1, 0, 0, sp);
            } else {
                for (s32 q = x.current; q < x.queued; q++) slot(x.queue[q]).state = SLOT_WAITING;
                x.state = ENTRY_READY;
            }
        }
    }
    if (state == SLOT_COMPLETE) {
        const u32 linger = now_ms(sp) - slot(s).completed;
        ctx(c).totalLinger += linger;
        if (linger > ctx(c).longestLinger) ctx(c).longestLinger = linger;
    }
    // Only a copy made by f_003ae900 is freed; otherwise the URL still belongs to the caller.
    if (slot(s).urlOwned) free_block(ctx(c).alloc, slot(s).url, sp);
    // Zeroing the handle is what frees the slot for f_003acf9c, so the queue must have dropped its
    // address by now.
    std::memset(ptr<void>(s), 0, sizeof(RequestSlot));
    return 0;
}

// Query (context, handle (0 or negative: the whole context), code, buffer; stack: length).
GUEST_FN(f_003ad89c) {
    const u32 c = r0, code = r2, buffer = r3, length = stack_arg(sp, 0);
    if (s32(r1) <= 0) {
        if (code != CTXQ_BUSY_CONNECTIONS) return ret(u32(-1));
        u32 busy = 0;
        for (u32 i = 0; i < ctx(c).connectionCount; i++) busy += ctx(c).entries[i].state == ENTRY_BUSY;
        return ret(busy);
    }
    const u32 s = find_slot(c, r1);
    if (!s) return ret(u32(-1));
    if (code == SLOTQ_URL) {
        if (buffer && length) {
            const char* url = slot(s).url ? ptr<const char>(slot(s).url) : "";
            // Leaves room for the terminator: a length of 5 copies at most 4 characters. A length
            // of 0 is excluded above, as length - 1 would wrap.
            const u32 n = u32(strnlen(url, length - 1));
            std::memcpy(ptr<void>(buffer), url, n);
            ref<u8>(buffer + n) = 0;
        }
        return 0;
    }
    // Until the request is current, the connection's record may describe another request's answer,
    // so it is not consulted.
    if (slot(s).state <= SLOT_BATCHED) return ret(code == RQ_STATUS || code == SLOTQ_PROGRESS ? 0 : u32(-1));
    if (!slot(s).entry) return ret(u32(-1));
    return f_003aabe0(entry(slot(s).entry).connection, code, buffer, length, sp);
}

// Set option (context, handle (0 or negative: the whole context), code, value; stack: extra 1,
// extra 2).
GUEST_FN(f_003adb9c) {
    const u32 c = r0, code = r2, value = r3, extra1 = stack_arg(sp, 0), extra2 = stack_arg(sp, 1);
    HttpClient& x = ctx(c);
    if (s32(r1) <= 0) {
        auto every_connection = [&](u32 opt, u32 v) {
            for (u32 i = 0; i < ctx(c).connectionCount; i++)
                if (const u32 rec = ctx(c).entries[i].connection)
                    set_record_option(rec, opt, v, extra1, extra2, sp);
        };
        switch (code) {
            case CTX_COPY_URLS:
                x.copyUrls = value != 0;
                return 0;
            case CTX_BATCH_LIMIT:
                // With 0 or 1 the drive sends just the first request and adds no followers.
                x.batchLimit = u8(value);
                return 0;
            case CTX_PIPELINING:
                x.pipelining = value != 0;
                // Existing connections are told now; f_003ad9e8 gives the stored value to those
                // created later.
                every_connection(OPT_PIPELINING, x.pipelining);
                return 0;
            case CTX_CONNECTION_COUNT:
                // Lowering the count fails the requests queued on the connections that are
                // dropped.
                return f_003ad9e8(c, value, 0, 0, sp);
            case CTX_PIPELINE_BEHIND_WAITING:
                x.pipelineBehindWaiting = value != 0;
                return 0;
            case CTX_CONNECTION_VALUE:
                x.connectionValue = value;
                every_connection(CTX_VALUE_OPTION, value);
                return 0;
            default:
                // Reaches only the connections that exist now; nothing is stored for ones made
                // later.
                every_connection(code, value);
                return 0;
        }
    }
    const u32 s = find_slot(c, r1);
    if (!s) return ret(u32(-1));
    // Kept in the slot while the request is new; f_003ae59c or f_003ad518 passes the per-request
    // value on when it starts. The user word comes from extra2, not from value.
    if (slot(s).state == SLOT_NEW && (code == SLOT_USER_WORD || code == SLOT_PER_REQUEST_VALUE)) {
        if (code == SLOT_USER_WORD)
            slot(s).userWord = extra2;
        else
            slot(s).perRequestValue = value;
        return 0;
    }
    if (!slot(s).entry) return ret(u32(-1));
    // Applies to the connection, which other queued requests may share.
    return set_record_option(entry(slot(s).entry).connection, code, value, extra1, extra2, sp);
}
