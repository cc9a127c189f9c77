// The online request manager: the game's way to the HTTP client. Requests wait in a submission
// queue (the one structure the login thread shares, under the manager's lock), are started one
// per frame on a request slot of the client context, polled every frame, and their completions
// are handed one per frame to the handler each description names.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/online/online_types.h"
#include "game/shell/app_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace net;

constexpr u32 CONNECTION_BUFFER = 8192;
constexpr u32 CONNECTIONS = 10;
constexpr u32 CONTEXT_TIMEOUT_MS = 40000;
constexpr u32 POLL_BUFFER = 1024;
constexpr u32 GUEST_MUTEX_RECURSIVE = 1;
// The fixed first part of every request's extra header text, and the line of one header field.
constexpr char kHeaderFirstPart[] = "Accept: */*\r\n";
constexpr char kHeaderFieldSeparator[] = ": ";
constexpr char kHeaderLineEnd[] = "\r\n";

RequestManager& mgr(u32 m) { return ref<RequestManager>(m); }

void list_init(ListNode& l) { l.next = l.prev = gaddr(&l); }
bool list_empty(const ListNode& l) { return l.next == gaddr(&l); }
void link_tail(ListNode& sentinel, u32 node) {
    ListNode& n = ref<ListNode>(node);
    n.next = gaddr(&sentinel);
    n.prev = sentinel.prev;
    ref<ListNode>(sentinel.prev).next = node;
    sentinel.prev = node;
}
void unlink(u32 node) {
    ListNode& n = ref<ListNode>(node);
    ref<ListNode>(n.prev).next = n.next;
    ref<ListNode>(n.next).prev = n.prev;
}

u32 node_new(u32 size, u32 sp) {
    const u32 n = lo32(f_0027e7c4(size, 0, 0, 0, sp));
    if (n) std::memset(ptr<void>(n), 0, size);
    return n;
}

void lock(u32 m, u32 sp) {
    imp_pthread_mutex_lock(m + offsetof(RequestManager, submissionLock), 0, 0, 0, sp);
}
void unlock(u32 m, u32 sp) {
    imp_pthread_mutex_unlock(m + offsetof(RequestManager, submissionLock), 0, 0, 0, sp);
}

// The request-head callback answers 0; the response-head callback does nothing (its answer is
// not used): the library's shared "answer 0" operation serves both.
u32 callback_code(u32 sp) { return img(guest_addr_of(f_003a90d8)); }

bool has_line_break(const ByteString& s) {
    return std::memchr(ptr<void>(s.begin), '\r', text_length(s)) ||
           std::memchr(ptr<void>(s.begin), '\n', text_length(s));
}

// Completes a request with a result and no body.
void complete(u32 m, const SharedPtr& request, s32 result, const SharedPtr* body, u32 sp) {
    const u32 e = default_allocate(sizeof(ResponseEvent), sp);
    SharedPtr event{0, 0};
    f_001a7628(gaddr(&event), e, 0, 0, sp);
    if (e) {
        ResponseEvent& ev = ref<ResponseEvent>(e);
        shared_copy(ev.request.ptr, request);
        ev.result = result;
        if (body) shared_copy(ev.body.ptr, *body);
    }
    f_001a862c(m, gaddr(&event), 0, 0, sp);
    f_001a8170(gaddr(&event), 0, 0, 0, sp);
}

void release_pending(u32 node, u32 sp) {
    PendingRequest& p = ref<PendingNode>(node).record;
    f_001a8f40(gaddr(&p.responseBody.ptr), 0, 0, 0, sp);
    f_001a8368(gaddr(&p.request.ptr), 0, 0, 0, sp);
    f_0027e660(node, 0, 0, 0, sp);
}

}  // namespace

// Construct (manager memory).
GUEST_FN(f_001a7ad0) {
    RequestManager& m = mgr(r0);
    std::memset(&m, 0, sizeof m);
    list_init(m.submissions);
    list_init(m.completions);
    list_init(m.pending);
    text_init(m.headerText);
    text_init(m.reservedText);
    u32 attr = 0;
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_settype(gaddr(&attr), GUEST_MUTEX_RECURSIVE, 0, 0, sp);
    imp_pthread_mutex_init(r0 + offsetof(RequestManager, submissionLock), gaddr(&attr), 0, 0, sp);
    const u32 client = lo32(f_003ae40c(CONNECTION_BUFFER, CONNECTIONS, 0, 0, sp));
    mgr(r0).client = client;
    // Without a client context every request completes as not started (see submit).
    if (client) {
        f_003adb9c(client, u32(-1), OPT_TIMEOUT, CONTEXT_TIMEOUT_MS, StackArgs(sp, {0, 0}).sp);
        f_003acf90(client, callback_code(sp), callback_code(sp), 0, sp);
    }
    return ret(r0);
}

// Shutdown (manager): the client context goes.
GUEST_FN(f_001a798c) {
    if (!r0) return 0;
    if (const u32 client = mgr(r0).client) {
        mgr(r0).client = 0;
        f_003ae2f8(client, 0, 0, 0, sp);
    }
    return 0;
}

// Destroy (manager): everything it owns; no handler is called.
GUEST_FN(f_001a8260) {
    f_001a798c(r0, 0, 0, 0, sp);
    RequestManager& m = mgr(r0);
    text_free(m.reservedText, sp);
    text_wipe(m.headerText, sp);
    for (u32 n = mgr(r0).pending.next; n != gaddr(&mgr(r0).pending);) {
        const u32 next = ref<ListNode>(n).next;
        release_pending(n, sp);
        n = next;
    }
    for (u32 n = mgr(r0).completions.next; n != gaddr(&mgr(r0).completions);) {
        const u32 next = ref<ListNode>(n).next;
        f_001a8170(gaddr(&ref<QueueNode>(n).item.ptr), 0, 0, 0, sp);
        f_0027e660(n, 0, 0, 0, sp);
        n = next;
    }
    lock(r0, sp);
    for (u32 n = mgr(r0).submissions.next; n != gaddr(&mgr(r0).submissions);) {
        const u32 next = ref<ListNode>(n).next;
        f_001a80ac(gaddr(&ref<QueueNode>(n).item.ptr), 0, 0, 0, sp);
        f_0027e660(n, 0, 0, 0, sp);
        n = next;
    }
    list_init(mgr(r0).submissions);
    unlock(r0, sp);
    list_init(mgr(r0).pending);
    list_init(mgr(r0).completions);
    imp_pthread_mutex_destroy(r0 + offsetof(RequestManager, submissionLock), 0, 0, 0, sp);
    return ret(r0);
}

// Enqueue (manager, pointer to a request's shared pointer): appended to the submission queue
// under the lock; may be called from another thread.
GUEST_FN(f_001a86b4) {
    const u32 n = node_new(sizeof(QueueNode), sp);
    if (!n) return 0;
    shared_copy(ref<QueueNode>(n).item.ptr, ref<SharedPtr>(r1));
    lock(r0, sp);
    link_tail(mgr(r0).submissions, n);
    unlock(r0, sp);
    return 0;
}

// Push completion (manager, pointer to an event's shared pointer).
GUEST_FN(f_001a862c) {
    const u32 n = node_new(sizeof(QueueNode), sp);
    if (!n) return 0;
    shared_copy(ref<QueueNode>(n).item.ptr, ref<SharedPtr>(r1));
    link_tail(mgr(r0).completions, n);
    return 0;
}

// New pending record (pending-list sentinel): a node at the tail; its record.
GUEST_FN(f_001a8738) {
    const u32 n = node_new(sizeof(PendingNode), sp);
    if (!n) return 0;
    link_tail(ref<ListNode>(r0), n);
    return ret(n + offsetof(PendingNode, record));
}

// Submit (manager, pointer to a request's shared pointer): starts the request on a slot of the
// client, or completes it with -4.
GUEST_FN(f_001a9500) {
    const u32 m = r0;
    const SharedPtr& request = ref<SharedPtr>(r1);
    const u32 client = mgr(m).client;
    const u32 rq = request.obj;
    if (!client || !rq) {
        complete(m, request, RESPONSE_FAILED, nullptr, sp);
        return 0;
    }
    ByteString& head = mgr(m).headerText;
    text_assign(head, kHeaderFirstPart, sizeof kHeaderFirstPart - 1, sp);
    if (const u32 map = ref<OnlineRequest>(rq).headerMap.ptr.obj) {
        for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n)) {
            const TextMapNode& e = ref<TextMapNode>(n);
            // A name or value that would break the header line is left out.
            if (has_line_break(e.key) || has_line_break(e.value) || text_length(e.key) == 0) continue;
            text_append(head, text_chars(e.key), text_length(e.key), sp);
            text_append(head, kHeaderFieldSeparator, 2, sp);
            text_append(head, text_chars(e.value), text_length(e.value), sp);
            text_append(head, kHeaderLineEnd, 2, sp);
        }
    }
    f_003adb9c(client, u32(-1), OPT_HEADER_TEXT, 0, StackArgs(sp, {text_length(head), head.begin}).sp);
    const s32 slot = s32(lo32(f_003acf9c(client, 0, 0, 0, sp)));
    if (slot >= 0) {
        const OnlineRequest& r = ref<OnlineRequest>(rq);
        s32 result;
        if (const u32 body = r.body.ptr.obj) {
            const ByteBuffer& b = ref<ByteBuffer>(body);
            result = s32(lo32(f_003aea8c(client, u32(slot), r.url.begin, b.begin,
                                         StackArgs(sp, {b.end - b.begin, r.bodyMethodFlag ? 1u : 0u}).sp)));
        } else {
            result = s32(lo32(f_003aeaa4(client, u32(slot), r.url.begin, 0, sp)));
        }
        if (result >= 0) {
            const u32 p = lo32(f_001a8738(m + offsetof(RequestManager, pending), 0, 0, 0, sp));
            if (p) {
                PendingRequest& pr = ref<PendingRequest>(p);
                pr.slot = slot;
                shared_copy(pr.request.ptr, request);
                SharedPtr buffer{0, 0};
                make_buffer(buffer, sp);
                ref<PendingRequest>(p).responseBody.ptr = buffer;
                return 0;
            }
        }
        // The slot is given back: a request that cannot be added must not hold it.
        f_003ae04c(client, u32(slot), 0, 0, sp);
    }
    complete(m, request, RESPONSE_FAILED, nullptr, sp);
    return 0;
}

// Poll (manager, pending record): 1 when the request finished (completion queued, slot
// released), 0 while it runs.
GUEST_FN(f_001a9030) {
    const u32 m = r0, p = r1;
    const u32 client = mgr(m).client;
    PendingRequest& pr = ref<PendingRequest>(p);
    if (!client) return 0;
    u8 buffer[POLL_BUFFER];
    const s32 n =
        s32(lo32(f_003addb4(client, u32(pr.slot), gaddr(buffer), 0, StackArgs(sp, {POLL_BUFFER}).sp)));
    if (n > 0) {
        const u32 body = ref<PendingRequest>(p).responseBody.ptr.obj;
        const ByteBuffer& b = ref<ByteBuffer>(body);
        if (b.end - b.begin + u32(n) > RESPONSE_BODY_LIMIT) {
            // More than a response may hold: the request fails.
            complete(m, ref<PendingRequest>(p).request.ptr, RESPONSE_FAILED_DETAIL, nullptr, sp);
            f_003ae04c(client, u32(ref<PendingRequest>(p).slot), 0, 0, sp);
            return ret(1);
        }
        buffer_append(body, buffer, u32(n), sp);
        return 0;
    }
    if (n == 0) return 0;
    if (n == READ_END) {
        const s32 status = s32(lo32(f_003ad89c(client, u32(pr.slot), RQ_STATUS, 0, StackArgs(sp, {0}).sp)));
        if (status == 200)
            complete(m, pr.request.ptr, RESPONSE_OK, &ref<PendingRequest>(p).responseBody.ptr, sp);
        else
            complete(m, pr.request.ptr, status == 204 ? RESPONSE_NO_CONTENT : RESPONSE_BAD_STATUS, nullptr,
                     sp);
        f_003ae04c(client, u32(ref<PendingRequest>(p).slot), 0, 0, sp);
        return ret(1);
    }
    if (n == READ_FAILED) {
        const s32 detail =
            s32(lo32(f_003ad89c(client, u32(pr.slot), RQ_FAILURE_CODE, 0, StackArgs(sp, {0}).sp)));
        complete(m, pr.request.ptr, detail ? RESPONSE_FAILED_DETAIL : RESPONSE_FAILED, nullptr, sp);
        f_003ae04c(client, u32(ref<PendingRequest>(p).slot), 0, 0, sp);
        return ret(1);
    }
    return 0;
}

// Update (manager): one frame: drive, poll every pending request, start at most one request and
// dispatch at most one completion.
GUEST_FN(f_001a9a90) {
    const u32 m = r0;
    if (!m) return 0;
    if (const u32 client = mgr(m).client) f_003ae69c(client, 0, 0, 0, sp);
    for (u32 n = mgr(m).pending.next; n != gaddr(&mgr(m).pending);) {
        const u32 next = ref<ListNode>(n).next;
        if (lo32(f_001a9030(m, n + offsetof(PendingNode, record), 0, 0, sp)) == 1) {
            unlink(n);
            release_pending(n, sp);
        }
        n = next;
    }
    lock(m, sp);
    u32 first = 0;
    if (!list_empty(mgr(m).submissions)) {
        first = mgr(m).submissions.next;
        unlink(first);
    }
    unlock(m, sp);
    if (first) {
        SharedPtr request{0, 0};
        shared_copy(request, ref<QueueNode>(first).item.ptr);
        f_001a9500(m, gaddr(&request), 0, 0, sp);
        f_001a80ac(gaddr(&request), 0, 0, 0, sp);
        f_001a80ac(gaddr(&ref<QueueNode>(first).item.ptr), 0, 0, 0, sp);
        f_0027e660(first, 0, 0, 0, sp);
    }
    if (!list_empty(mgr(m).completions)) {
        const u32 node = mgr(m).completions.next;
        SharedPtr event{0, 0};
        shared_copy(event, ref<QueueNode>(node).item.ptr);
        if (event.obj) {
            const u32 request = ref<ResponseEvent>(event.obj).request.ptr.obj;
            const u32 handler = request ? ref<OnlineRequest>(request).handler : 0;
            if (handler) {
                SharedPtr copy{0, 0};
                shared_copy(copy, event);
                vcall(handler, 0, gaddr(&copy), 0, 0, sp);
                f_001a8170(gaddr(&copy), 0, 0, 0, sp);
            }
        }
        f_001a8170(gaddr(&event), 0, 0, 0, sp);
        unlink(node);
        f_001a8170(gaddr(&ref<QueueNode>(node).item.ptr), 0, 0, 0, sp);
        f_0027e660(node, 0, 0, 0, sp);
    }
    return 0;
}
