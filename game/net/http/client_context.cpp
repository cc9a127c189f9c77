// The client context: a pool of connections (request records) and a table of request slots.
// A request is assigned to a connection entry (kept-alive connections to the same server first,
// then the one idle longest), started singly or pipelined in batches of GET and HEAD requests,
// and driven by a timer callback of the library tick.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace net;

// The drive as a timer callback, and the two hooks installed on every connection.
GUEST_TABLE(vt_client_context_callbacks, f_003ae8fc, f_003acf54, f_003ad744);

constexpr u32 SCHEME_SIZE = 16, HOST_SIZE = 128;

HttpClient& ctx(u32 c) { return ref<HttpClient>(c); }
RequestSlot& slot(u32 s) { return ref<RequestSlot>(s); }
ConnectionEntry& entry(u32 e) { return ref<ConnectionEntry>(e); }
u32 now_ms(u32 sp) { return lo32(f_003b5030(0, 0, 0, 0, sp)); }

u32 set_record_option(u32 record, u32 code, u32 value, u32 sp) {
    return lo32(f_003ab0e4(record, code, value, 0, StackArgs(sp, {0}).sp));
}

void fail_queued(u32 e) {
    ConnectionEntry& x = entry(e);
    for (s32 i = 0; i < x.queued; i++) {
        slot(x.queue[i]).state = SLOT_FAILED;
        slot(x.queue[i]).entry = 0;
    }
}

void note_started(HttpClient& c, RequestSlot& s, u32 sp) {
    if (++c.active > c.peakActive) c.peakActive = c.active;
    s.started = now_ms(sp);
    const u32 wait = s.started - s.added;
    c.totalWait += wait;
    if (wait > c.longestWait) c.longestWait = wait;
    c.requestsStarted++;
}

}  // namespace

// Create (connection buffer size, connection count): the context, or null.
GUEST_FN(f_003ae40c) {
    const AllocPair pair = current_alloc_pair(sp);
    const u32 c = alloc_zeroed(pair, sizeof(HttpClient), sp);
    if (!c) return 0;
    HttpClient& x = ctx(c);
    x.alloc = pair;
    x.bufferSize = r0;
    x.nextHandle = 1;
    x.batchLimit = 4;
    x.copyUrls = x.pipelining = x.resetFlag = x.pipelineBehindWaiting = 1;
    if (s32(lo32(f_003ad9e8(c, r1 < MAX_CONNECTIONS ? r1 : MAX_CONNECTIONS, 0, 0, sp))) < 0) {
        f_003ae2f8(c, 0, 0, 0, sp);
        return 0;
    }
    f_003aa414(vt_client_context_callbacks[0], c, 0, 0, sp);
    return ret(c);
}

// Destroy (context): every queued request fails, the connections go, every slot is released.
GUEST_FN(f_003ae2f8) {
    if (!r0) return 0;
    f_003aa494(vt_client_context_callbacks[0], r0, 0, 0, sp);
    for (u32 i = 0; i < MAX_CONNECTIONS; i++) {
        const u32 e = gaddr(&ctx(r0).entries[i]);
        if (!entry(e).connection) continue;
        fail_queued(e);
        f_003ab324(entry(e).connection, 0, 0, 0, sp);
        std::memset(ptr<void>(e), 0, sizeof(ConnectionEntry));
    }
    for (u32 i = 0; i < MAX_SLOTS; i++)
        if (const u32 h = ctx(r0).slots[i].handle) f_003ae04c(r0, h, 0, 0, sp);
    const AllocPair pair = ctx(r0).alloc;
    free_block(pair, r0, sp);
    return 0;
}

// Set callbacks (context, request-head callback, response-head callback).
GUEST_FN(f_003acf90) {
    ctx(r0).requestHeadCallback = r1;
    ctx(r0).responseHeadCallback = r2;
    return 0;
}

// Open slot (context): a handle, or -1 when all 256 slots are in use.
GUEST_FN(f_003acf9c) {
    HttpClient& c = ctx(r0);
    for (RequestSlot& s : c.slots) {
        if (s.handle) continue;
        s = RequestSlot{};
        s.owner = r0;
        s.handle = c.nextHandle;
        c.nextHandle = (c.nextHandle + 1) & 0x7FFFFFFF;
        // Handle 0 marks a free slot: the count starts again at 1 once it has wrapped.
        if (c.nextHandle == 0) c.nextHandle = 1;
        return ret(s.handle);
    }
    return ret(u32(-1));
}

// Set connection count (context, count): clamped to 1..64; -1 when a connection cannot be made.
GUEST_FN(f_003ad9e8) {
    u32 n = r1 < 1 ? 1 : r1 > MAX_CONNECTIONS ? MAX_CONNECTIONS : r1;
    const u32 have = ctx(r0).connectionCount;
    for (u32 i = have; i < n; i++) {
        const u32 record = lo32(f_003ab390(ctx(r0).bufferSize, 0, 0, 0, sp));
        if (!record) return ret(u32(-1));
        const u32 e = gaddr(&ctx(r0).entries[i]);
        entry(e).connection = record;
        set_record_option(record, CTX_CREATION_OPTION, 1, sp);
        set_record_option(record, OPT_PIPELINING, ctx(r0).pipelining, sp);
        set_record_option(record, CTX_VALUE_OPTION, ctx(r0).connectionValue, sp);
        f_003aa6cc(record, vt_client_context_callbacks[1], vt_client_context_callbacks[2], e, sp);
        entry(e).state = ENTRY_READY;
        entry(e).lastActivity = now_ms(sp);
        ctx(r0).connectionCount = i + 1;
    }
    for (u32 i = have; i > n; i--) {
        const u32 e = gaddr(&ctx(r0).entries[i - 1]);
        fail_queued(e);
        if (entry(e).connection) f_003ab324(entry(e).connection, 0, 0, 0, sp);
        std::memset(ptr<void>(e), 0, sizeof(ConnectionEntry));
    }
    ctx(r0).connectionCount = n;
    return 0;
}

// Compare servers (URL a, URL b): 0 when scheme and host (without case), port and secure mode
// are equal, else 1.
GUEST_FN(f_003ad060) {
    char sa[SCHEME_SIZE], sb[SCHEME_SIZE], ha[HOST_SIZE], hb[HOST_SIZE];
    u32 pa = 0, pb = 0, ea = 0, eb = 0;
    f_003aa844(r0, gaddr(sa), sizeof sa, gaddr(ha), StackArgs(sp, {sizeof ha, gaddr(&pa), gaddr(&ea)}).sp);
    f_003aa844(r1, gaddr(sb), sizeof sb, gaddr(hb), StackArgs(sp, {sizeof hb, gaddr(&pb), gaddr(&eb)}).sp);
    const bool same = lo32(f_003b6c58(gaddr(sa), gaddr(sb), 0, 0, sp)) == 0 &&
                      lo32(f_003b6c58(gaddr(ha), gaddr(hb), 0, 0, sp)) == 0 && pa == pb && ea == eb;
    return ret(same ? 0 : 1);
}

// Assign entry (context, slot): the chosen entry, or null.
GUEST_FN(f_003ad15c) {
    HttpClient& c = ctx(r0);
    RequestSlot& s = slot(r1);
    const u32 now = now_ms(sp);
    u32 chosen = 0;
    bool same = false;
    if (c.pipelining && method_pipelines(s.method)) {
        for (u32 i = 0; i < c.connectionCount && !chosen; i++) {
            ConnectionEntry& e = c.entries[i];
            for (s32 q = 0; q < e.queued; q++) {
                RequestSlot& cand = slot(e.queue[q]);
                if (cand.state != SLOT_WAITING) continue;
                if (!cand.sameServer && !c.pipelineBehindWaiting) continue;
                if (lo32(f_003ad060(cand.url, s.url, 0, 0, sp)) != 0) continue;
                if (q == e.queued - 1 && e.queued <= s32(QUEUE_LENGTH) - 1) {
                    chosen = gaddr(&e);
                    same = true;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        bool marked[MAX_CONNECTIONS] = {};
        for (u32 i = 0; i < c.connectionCount; i++) {
            const ConnectionEntry& e = ctx(r0).entries[i];
            marked[i] = e.state != ENTRY_EMPTY && e.connection &&
                        lo32(f_003aaad8(e.connection, s.url, 0, 0, sp)) == 1;
        }
        for (s32 level = 0; level < s32(QUEUE_LENGTH) && !chosen; level++) {
            u32 idle = 0, idle_for = 0;
            bool any_idle = false;
            for (u32 i = 0; i < ctx(r0).connectionCount; i++) {
                const ConnectionEntry& e = ctx(r0).entries[i];
                if (e.queued != level || e.state == ENTRY_EMPTY) continue;
                if (marked[i]) {
                    chosen = gaddr(&ctx(r0).entries[i]);
                    same = true;
                    break;
                }
                const u32 idle_time = now - e.lastActivity;
                if (!any_idle || idle_time > idle_for) {
                    idle = gaddr(&ctx(r0).entries[i]);
                    idle_for = idle_time;
                    any_idle = true;
                }
            }
            if (!chosen && any_idle) chosen = idle;
        }
    }
    if (!chosen) return 0;
    HttpClient& x = ctx(r0);
    ConnectionEntry& e = entry(chosen);
    if (e.queued > 0 && ++x.pipelinedNow > x.peakPipelined) x.peakPipelined = x.pipelinedNow;
    if (same) x.sameServerAssignments++;
    slot(r1).sameServer = same ? 1 : 0;
    e.queue[e.queued++] = r1;
    slot(r1).entry = chosen;
    e.lastActivity = slot(r1).added;
    return ret(chosen);
}

// Send request (context, slot, body, body length): the connection's method operation.
GUEST_FN(f_003ae4d8) {
    const RequestSlot& s = slot(r1);
    const u32 record = entry(s.entry).connection;
    return f_003aca98(record, s.url, r2, r3, StackArgs(sp, {s.method}).sp);
}

// Start singly (context, slot, body, body length).
GUEST_FN(f_003ae59c) {
    const u32 c = r0, s = r1;
    const u32 e = slot(s).entry;
    const u32 record = entry(e).connection;
    if (!ctx(c).resetFlag) set_record_option(record, CTX_RESET_OPTION, 0, sp);
    if (slot(s).perRequestValue)
        set_record_option(record, CTX_PER_REQUEST_OPTION, slot(s).perRequestValue, sp);
    entry(e).state = ENTRY_BUSY;
    entry(e).current = 0;
    s32 rc = s32(lo32(f_003ae4d8(c, s, r2, r3, sp)));
    if (rc == READ_TOO_SMALL && lo32(f_003ad6bc(c, e, 0, 0, sp)) == 0)
        rc = s32(lo32(f_003ae4d8(c, s, r2, r3, sp)));
    if (rc < 0) {
        slot(s).state = SLOT_FAILED;
        return ret(u32(rc));
    }
    if (ctx(c).pipelining && method_pipelines(slot(s).method))
        f_003aca98(record, 0, 0, 0, StackArgs(sp, {METHOD_GET}).sp);
    note_started(ctx(c), slot(s), sp);
    slot(s).state = SLOT_CURRENT;
    return ret(u32(rc));
}

// Add to batch (context, entry, slot or null: send the batch).
GUEST_FN(f_003ad518) {
    const u32 c = r0, e = r1, s = r2;
    const u32 record = entry(e).connection;
    if (!ctx(c).resetFlag && s) set_record_option(record, CTX_RESET_OPTION, 0, sp);
    const bool was_ready = entry(e).state == ENTRY_READY;
    const u32 index = (was_ready || !s) ? 0 : entry(e).current + 1u;
    if (s && index == 0 && slot(s).perRequestValue)
        set_record_option(record, CTX_PER_REQUEST_OPTION, slot(s).perRequestValue, sp);
    // The request being written is the entry's current one while its head is written: the
    // request-head hook hands that request's user word to the callback.
    entry(e).current = u8(index);
    const s32 rc = s ? s32(lo32(f_003aca98(record, slot(s).url, 0, 0, StackArgs(sp, {slot(s).method}).sp)))
                     : s32(lo32(f_003aca98(record, 0, 0, 0, StackArgs(sp, {METHOD_HEAD}).sp)));
    if (rc < 0) {
        if (entry(e).current > 0) entry(e).current--;
        return ret(u32(rc));
    }
    if (!s) return ret(u32(rc));
    note_started(ctx(c), slot(s), sp);
    if (was_ready) {
        entry(e).state = ENTRY_BUSY;
        slot(s).state = SLOT_CURRENT;
    } else {
        slot(s).state = SLOT_BATCHED;
        ctx(c).batchFollowers++;
    }
    return ret(u32(rc));
}

// Grow buffer (context, entry): the smallest multiple of the size, at least twice it, not below
// what the last request or response needed; 0, or -1 when it cannot be had.
GUEST_FN(f_003ad6bc) {
    const u32 record = entry(r1).connection;
    const u32 size = lo32(f_003aabe0(record, RQ_BUFFER_SIZE, 0, 0, sp));
    const u32 need = lo32(f_003aabe0(record, RQ_BYTES_NEEDED, 0, 0, sp));
    if (size == 0 || size >= need) return 0;
    u32 grown = 2 * size;
    while (grown < need) grown += size;
    return ret(set_record_option(record, OPT_RESIZE_BUFFER, grown, sp) == 0 ? 0 : u32(-1));
}

// Add request (context, handle, URL, body or null; stack: body length, method).
GUEST_FN(f_003ae900) {
    const u32 c = r0, url = r2, body = r3;
    const u32 length = stack_arg(sp, 0), method = stack_arg(sp, 1);
    u32 s = 0;
    for (RequestSlot& x : ctx(c).slots)
        if (x.handle && x.handle == r1) s = gaddr(&x);
    if (!s) return ret(u32(-1));
    slot(s).added = now_ms(sp);
    slot(s).method = u8(method);
    if (ctx(c).copyUrls) {
        const u32 len = lo32(imp_strlen(url, 0, 0, 0, sp));
        const u32 copy = alloc_zeroed(ctx(c).alloc, len + 1, sp);
        if (!copy) return ret(u32(-1));
        std::memcpy(ptr<void>(copy), ptr<void>(url), len);
        slot(s).url = copy;
        slot(s).urlOwned = 1;
    } else {
        slot(s).url = url;
    }
    slot(s).body = body;
    slot(s).bodyLength = length;
    const u32 e = lo32(f_003ad15c(c, s, 0, 0, sp));
    if (!e) return 0;
    // A request joins the requests before it on its connection (a request with a body too: it
    // is never written over one in flight); a lone GET or HEAD waits for the drive to batch it.
    if (entry(e).queued > 1 || (ctx(c).pipelining && method_pipelines(method))) {
        slot(s).state = SLOT_WAITING;
        return 0;
    }
    return f_003ae59c(c, s, body, length, sp);
}

// Add request with body (context, handle, URL, body; stack: body length, variant flag).
GUEST_FN(f_003aea8c) {
    const u32 method = stack_arg(sp, 1) ? METHOD_PUT : METHOD_POST;
    return f_003ae900(r0, r1, r2, r3, StackArgs(sp, {stack_arg(sp, 0), method}).sp);
}

// Add request without body (context, handle, URL, HEAD flag).
GUEST_FN(f_003aeaa4) {
    return f_003ae900(r0, r1, r2, 0, StackArgs(sp, {0, r3 ? METHOD_HEAD : METHOD_GET}).sp);
}

// Drive (context): assigns waiting slots, starts requests on ready entries (batches of GET and
// HEAD to one server), runs the busy connections.
GUEST_FN(f_003ae69c) {
    const u32 c = r0;
    // The table does not move while the context lives: one pointer serves the whole scan.
    RequestSlot* const slots = ctx(c).slots;
    for (u32 i = 0; i < MAX_SLOTS; i++) {
        RequestSlot& s = slots[i];
        if (!s.url || s.state != SLOT_NEW || s.entry) continue;
        if (!lo32(f_003ad15c(c, gaddr(&s), 0, 0, sp))) break;
        s.state = SLOT_WAITING;
    }
    for (u32 i = 0; i < ctx(c).connectionCount; i++) {
        const u32 e = gaddr(&ctx(c).entries[i]);
        if (entry(e).state == ENTRY_READY && entry(e).queued > 0) {
            const u32 first = entry(e).queue[0];
            // A request already sent, ended or failed is not sent again from here.
            if (slot(first).state != SLOT_WAITING) continue;
            const u32 record = entry(e).connection;
            const bool pipeline =
                ctx(c).pipelining && method_pipelines(slot(first).method) &&
                (ctx(c).pipelineBehindWaiting || lo32(f_003aaad8(record, slot(first).url, 0, 0, sp)) == 1);
            if (!pipeline) {
                f_003ae59c(c, first, slot(first).body, slot(first).bodyLength, sp);
                continue;
            }
            const s32 rc = s32(lo32(f_003ad518(c, e, first, 0, sp)));
            if (rc == READ_TOO_SMALL) {
                if (lo32(f_003ad6bc(c, e, 0, 0, sp)) == 0) f_003ae59c(c, first, 0, 0, sp);
                continue;
            }
            if (rc < 0) {
                entry(e).state = ENTRY_BUSY;
                entry(e).current = 0;
                slot(first).state = SLOT_FAILED;
                continue;
            }
            u32 batch = 1;
            if (entry(e).queued > 1 && ctx(c).batchLimit > 1 &&
                method_pipelines(slot(entry(e).queue[1]).method)) {
                for (s32 q = 1; q < entry(e).queued && batch < ctx(c).batchLimit; q++) {
                    const u32 next = entry(e).queue[q];
                    if (!method_pipelines(slot(next).method)) break;
                    if (lo32(f_003ad060(slot(entry(e).queue[q - 1]).url, slot(next).url, 0, 0, sp)) != 0)
                        break;
                    if (s32(lo32(f_003ad518(c, e, next, 0, sp))) < 0) break;
                    batch++;
                }
            }
            f_003ad518(c, e, 0, 0, sp);
        } else if (entry(e).state == ENTRY_BUSY) {
            f_003abbf4(entry(e).connection, 0, 0, 0, sp);
            entry(e).lastActivity = now_ms(sp);
        }
    }
    return 0;
}

// Drive timer (context, clock value).
GUEST_FN(f_003ae8fc) { return f_003ae69c(r0, 0, 0, 0, sp); }

// Request-head hook (record, head, room, body; stack: body length, entry): the context's
// callback with the current request's user word.
GUEST_FN(f_003acf54) {
    const u32 e = stack_arg(sp, 1);
    const ConnectionEntry& x = entry(e);
    const u32 current = x.queued > x.current ? x.queue[x.current] : 0;
    const u32 owner = current ? slot(current).owner : 0;
    if (!owner || !ctx(owner).requestHeadCallback) return 0;
    return call_ind(ctx(owner).requestHeadCallback, r0, r1, r2, r3,
                    StackArgs(sp, {stack_arg(sp, 0), slot(current).userWord}).sp);
}

// Response-head hook (record, head, head length, entry): re-sends the pipelined requests the
// response shows lost, then calls the context's callback.
GUEST_FN(f_003ad744) {
    const u32 record = r0, e = r3;
    ConnectionEntry& x = entry(e);
    const u32 current = x.queued > x.current ? x.queue[x.current] : 0;
    if (!current) return 0;
    const u32 c = slot(current).owner;
    const s32 status = s32(lo32(f_003aabe0(record, RQ_STATUS, 0, 0, sp)));
    const s32 cls = status / 100 * 100;
    const bool closing = lo32(f_003aabe0(record, RQ_CLOSE_WHILE_PIPELINING, 0, 0, sp)) != 0;
    auto resend_from = [&](s32 first) {
        for (s32 q = first; q < x.queued; q++) {
            RequestSlot& s = slot(x.queue[q]);
            if (s.state != SLOT_BATCHED && s.state != SLOT_CURRENT) break;
            s.sameServer = 0;
            s.state = SLOT_WAITING;
        }
    };
    if (cls == 300 || closing) {
        resend_from(1);
        if (closing) ctx(c).pipelineBehindWaiting = 0;
    } else if (status == 408) {
        resend_from(0);
    }
    if (status == 408) {
        x.state = ENTRY_READY;
        return 0;
    }
    if (ctx(c).responseHeadCallback)
        call_ind(ctx(c).responseHeadCallback, record, r1, r2, slot(current).userWord, sp);
    return 0;
}
