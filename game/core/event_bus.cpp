// The platform event bus: subscriptions by event id in a hash map of priority-ordered lists,
// delivery at once (send) or through a priority queue (post, then run), two recursive locks.
// No subscriber is ever called while a bus lock is held.
#include "game/core/kernel_types.h"
#include "game/shell/types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 DEFERRED_IN_PLACE = 32;

// Local copy of the records to call after the subscription lock is released.
struct DeferredRecords {
    u32 begin;
    u32 end;
    u32 cap;
    ListenerRecord in_place[DEFERRED_IN_PLACE];
};

EventBus& bus_at(u32 a) { return ref<EventBus>(a); }
bool opt(const EventBus& b, u32 n) { return b.options[n - 1] != 0; }
u32 queue_head(EventBus& b) { return gaddr(&b.queue_next); }

void lock(RecursiveLock& l, u32 sp) { f_00288a54(gaddr(&l), 0, 0, 0, sp); }
void unlock(RecursiveLock& l, u32 sp) { f_00288aa4(gaddr(&l), 0, 0, 0, sp); }
void lock_if(EventBus& b, RecursiveLock& l, u32 sp) {
    if (opt(b, BUS_OPT_LOCKING)) lock(l, sp);
}
void unlock_if(EventBus& b, RecursiveLock& l, u32 sp) {
    if (opt(b, BUS_OPT_LOCKING)) unlock(l, sp);
}

void init_lock(RecursiveLock& l, u32 sp) {
    imp___atomic_swap(0, gaddr(&l.count), 0, 0, sp);
    l.recursion = 0;
    l.owner = 0;
    f_002941a8(gaddr(&l), 0, 0, 0, sp);
}

u32 allocate(u32 allocator, u32 size, u32 sp) {
    return lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, size, 0, 0, sp));
}
void release_block(u32 allocator, u32 block, u32 size, u32 sp) {
    vcall(allocator, ALLOC_SLOT_FREE, block, size, 0, sp);
}

// ---- listener records ----

void deliver(const ListenerRecord& r, u32 id, u32 event, u32 sp) {
    if (r.object)
        vcall(r.object, 2, id, event, 0, sp);
    else if (r.function)
        call_ind(r.function, id, event, r.context, 0, sp);
}
void add_listener_ref(const ListenerRecord& r, u32 sp) {
    if (r.object)
        vcall(r.object, 3, 0, 0, 0, sp);
    else if (r.function)
        call_ind(r.function, 1, 0, r.context, 0, sp);
}
bool holds(const EventBus& b, const ListenerRecord& r) { return opt(b, BUS_OPT_HOLDING) && (r.hold & 0xFF); }

// The listener a record stands for: its object, or its function for a function listener.
u32 listener_of(const ListenerRecord& r) { return r.object ? r.object : r.function; }

// ---- queued events ----

void deliver_queued(EventBus& b, u32 bus, const QueuedEvent& q, u32 sp) {
    const bool holding = opt(b, BUS_OPT_HOLDING);
    if (q.target) {
        vcall(q.target, 2, q.id, q.event, 0, sp);
        if (holding) vcall(q.target, 4, 0, 0, 0, sp);
    } else if (q.function) {
        call_ind(q.function, q.id, q.event, q.context, 0, sp);
        if (holding) call_ind(q.function, 2, 0, q.context, 0, sp);
    } else {
        vcall(bus, BUS_SLOT_SEND, q.id, q.event, 0, sp);
    }
    if (holding && q.event) vcall(q.event, 3, 0, 0, 0, sp);
}

// The references a queued event holds under option 5, given back without delivering it.
void release_queued(const QueuedEvent& q, u32 sp) {
    if (q.event) vcall(q.event, 3, 0, 0, 0, sp);
    if (q.target)
        vcall(q.target, 4, 0, 0, 0, sp);
    else if (q.function)
        call_ind(q.function, 2, 0, q.context, 0, sp);
}

void unlink_node(u32 node) {
    auto& n = ref<QueueNode>(node);
    ref<QueueNode>(n.prev).next = n.next;
    ref<QueueNode>(n.next).prev = n.prev;
}

// ---- subscription map ----

u32 bucket_of(const BusMap& m, s32 id) { return u32(id) % m.bucket_count; }
u32& bucket_word(const BusMap& m, u32 i) { return ref<u32>(m.buckets + 4 * i); }

u32 find_list(const BusMap& m, s32 id) {
    for (u32 n = bucket_word(m, bucket_of(m, id)); n; n = ref<BusMapNode>(n).next)
        if (ref<BusMapNode>(n).id == id) return ref<BusMapNode>(n).list;
    return 0;
}

// The one-bucket array every empty map starts with; never freed, never written.
u32 g_single_bucket[2] = {0, 0xFFFFFFFFu};

void empty_map(BusMap& m, u32 allocator) {
    m.unused = 0;
    m.buckets = gaddr(g_single_bucket);
    m.bucket_count = 1;
    m.element_count = 0;
    m.policy = {1.0f, 2.0f, 0};
    m.allocator = allocator;
}

void free_entries(SubscriptionList& head, u32 sp) {
    u32 h = gaddr(&head);
    for (u32 e = head.next; e != h;) {
        u32 next = ref<SubscriptionEntry>(e).next;
        release_block(head.allocator, e, sizeof(SubscriptionEntry), sp);
        e = next;
    }
    head.next = head.prev = h;
}

void append_record(DeferredRecords& d, const ListenerRecord& r, u32 sp) {
    f_00288b34(gaddr(&d), gaddr(&r), 0, 0, sp);
}
void init_deferred(DeferredRecords& d) {
    d.begin = d.end = gaddr(&d.in_place[0]);
    d.cap = d.begin + sizeof d.in_place;
}
void free_deferred(DeferredRecords& d, u32 sp) {
    if (d.begin != gaddr(&d.in_place[0])) f_0027e644(d.begin, 0, 0, 0, sp);
}
void release_all(DeferredRecords& d, u32 sp) {
    for (u32 a = d.begin; a != d.end; a += sizeof(ListenerRecord)) f_002888c0(a, 0, 0, 0, sp);
}

}  // namespace

// ---- the bus's vtable ----
// Slots: 0 destructor, 1 deleting destructor, 2 start, 3 clear, 4 subscribe function, 5 timed
// run, 6 lock all, 7 send, 8 post, 9 get option, 10 subscribe object, 11 set option,
// 12 unsubscribe, 13 set allocators, 14 run, 18 subscribe record, 19 post to a function.
GUEST_TABLE(vt_EventBus, f_00289dcc, f_00289eb4, f_0028890c, f_00289ad4, f_0028a3fc, f_00289424, f_00288ae8,
            f_002897ec, f_0028a354, f_00288914, f_0028a47c, f_00288974, f_002895fc, f_002888fc, f_002891c0,
            f_0028a67c, f_0028a67c, f_0028a67c, f_00289f3c, f_0028a29c);

// Deferred-storage insertion (storage, record): appends a copy; beyond the in-place room the
// storage doubles on the global heap.
GUEST_FN(f_00288b34) {
    auto& d = ref<DeferredRecords>(r0);
    if (d.end == d.cap) {
        u32 count = (d.end - d.begin) / sizeof(ListenerRecord);
        u32 bytes = 2 * count * sizeof(ListenerRecord);
        u32 grown = lo32(f_0027e7c4(bytes, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
        std::memcpy(ptr<void>(grown), ptr<void>(d.begin), d.end - d.begin);
        if (d.begin != gaddr(&d.in_place[0])) f_0027e644(d.begin, 0, 0, 0, sp);
        d.begin = grown;
        d.end = grown + count * sizeof(ListenerRecord);
        d.cap = grown + bytes;
    }
    ref<ListenerRecord>(d.end) = ref<ListenerRecord>(r1);
    d.end += sizeof(ListenerRecord);
    return ret(r0);
}

// Allocation through an allocator holder (address of an allocator word, size).
GUEST_FN(f_00288e18) { return ret(allocate(ref<u32>(r0), r1, sp)); }

// Release a listener (record): object slot 4, or function(2, 0, context).
GUEST_FN(f_002888c0) {
    auto& r = ref<ListenerRecord>(r0);
    if (r.object)
        vcall(r.object, 4, 0, 0, 0, sp);
    else if (r.function)
        call_ind(r.function, 2, 0, r.context, 0, sp);
    return ret(r0);
}

// Set allocators (bus, allocator).
GUEST_FN(f_002888fc) {
    auto& b = bus_at(r0);
    b.allocator = b.queue_allocator = b.map.allocator = r1;
    return ret(r0);
}

// Get option (bus, option 1 to 6).
GUEST_FN(f_00288914) { return ret(r1 >= 1 && r1 <= 6 ? bus_at(r0).options[r1 - 1] : 0); }

// Set option (bus, option 1 to 6, value).
GUEST_FN(f_00288974) {
    if (r1 >= 1 && r1 <= 6) bus_at(r0).options[r1 - 1] = r2 != 0;
    return ret(r0);
}

// Two forwarding operations: the bus's slot 19 with every argument.
GUEST_FN(f_002889fc) { return vcall(r0, BUS_SLOT_FORWARDED, r1, r2, r3, sp); }
GUEST_FN(f_00288a10) { return vcall(r0, BUS_SLOT_FORWARDED, r1, r2, r3, sp); }

// Lock all / unlock all (bus, flag): subscription lock before queue lock.
GUEST_FN(f_00288ae8) {
    auto& b = bus_at(r0);
    if (!opt(b, BUS_OPT_LOCKING)) return ret(0);
    if (r1) {
        lock(b.sub_lock, sp);
        lock(b.queue_lock, sp);
    } else {
        unlock(b.sub_lock, sp);
        unlock(b.queue_lock, sp);
    }
    return ret(u32(b.queue_lock.recursion));
}

// Map erase by key (map, id): frees every node with that key; the number erased.
GUEST_FN(f_00288e3c) {
    auto& m = ref<BusMap>(r0);
    const s32 id = s32(r1);
    u32 erased = 0;
    u32* link = &bucket_word(m, bucket_of(m, id));
    while (*link) {
        u32 n = *link;
        if (ref<BusMapNode>(n).id == id) {
            *link = ref<BusMapNode>(n).next;
            release_block(m.allocator, n, sizeof(BusMapNode), sp);
            m.element_count--;
            erased++;
        } else {
            link = &ref<BusMapNode>(n).next;
        }
    }
    return ret(erased);
}

// Map clear (map): frees every node, empties the buckets.
GUEST_FN(f_00288f00) {
    auto& m = ref<BusMap>(r0);
    for (u32 i = 0; i < m.bucket_count; i++) {
        for (u32 n = bucket_word(m, i); n;) {
            u32 next = ref<BusMapNode>(n).next;
            release_block(m.allocator, n, sizeof(BusMapNode), sp);
            n = next;
        }
        if (m.bucket_count > 1) bucket_word(m, i) = 0;
    }
    m.element_count = 0;
    return ret(r0);
}

// Map rehash (map, new bucket count): nodes move to bucket id mod count.
GUEST_FN(f_00288fa4) {
    auto& m = ref<BusMap>(r0);
    const u32 n = r1;
    u32 fresh = allocate(m.allocator, 4 * (n + 1), sp);
    for (u32 i = 0; i < n; i++) ref<u32>(fresh + 4 * i) = 0;
    ref<u32>(fresh + 4 * n) = 0xFFFFFFFFu;
    for (u32 i = 0; i < m.bucket_count; i++) {
        u32& head = bucket_word(m, i);
        while (head) {
            u32 node = head;
            head = ref<BusMapNode>(node).next;
            u32& dest = ref<u32>(fresh + 4 * (u32(ref<BusMapNode>(node).id) % n));
            ref<BusMapNode>(node).next = dest;
            dest = node;
        }
    }
    if (m.bucket_count > 1) release_block(m.allocator, m.buckets, 4 * (m.bucket_count + 1), sp);
    m.buckets = fresh;
    m.bucket_count = n;
    return ret(r0);
}

// Map find-or-insert (map, id, list header): the node of id, inserted with the list when absent.
GUEST_FN(f_0028908c) {
    auto& m = ref<BusMap>(r0);
    const s32 id = s32(r1);
    for (u32 n = bucket_word(m, bucket_of(m, id)); n; n = ref<BusMapNode>(n).next)
        if (ref<BusMapNode>(n).id == id) return ret(n);
    struct {
        u8 grow;
        u32 count;
    } policy_answer{};
    f_00293584(gaddr(&policy_answer), gaddr(&m.policy), m.bucket_count, m.element_count,
               StackArgs(sp, {1}).sp);
    u32 node = allocate(m.allocator, sizeof(BusMapNode), sp);
    ref<BusMapNode>(node) = {id, r2, 0};
    if (policy_answer.grow) f_00288fa4(r0, policy_answer.count, 0, 0, sp);
    u32& head = bucket_word(m, bucket_of(m, id));
    ref<BusMapNode>(node).next = head;
    head = node;
    m.element_count++;
    return ret(node);
}

// Run (bus): delivers queued events; the number delivered.
GUEST_FN(f_002891c0) {
    auto& b = bus_at(r0);
    const u32 head = queue_head(b);
    u32 delivered = 0;
    lock_if(b, b.queue_lock, sp);
    u32 queued = 0;
    for (u32 n = b.queue_next; n != head; n = ref<QueueNode>(n).next) queued++;
    const u64 end_mark = b.processed + queued;
    for (;;) {
        if (b.queue_next == head) {
            unlock_if(b, b.queue_lock, sp);
            return ret(delivered);
        }
        u32 node = b.queue_next;
        unlink_node(node);
        QueuedEvent q = ref<QueueNode>(node).ev;
        release_block(b.queue_allocator, node, sizeof(QueueNode), sp);
        b.processed++;
        delivered++;
        unlock_if(b, b.queue_lock, sp);
        deliver_queued(b, r0, q, sp);
        if (!opt(b, BUS_OPT_DRAIN) && b.processed >= end_mark) return ret(delivered);
        lock_if(b, b.queue_lock, sp);
    }
}

// Timed run (bus, minimum runs, maximum runs, budget in milliseconds): total delivered.
GUEST_FN(f_00289424) {
    auto& b = bus_at(r0);
    if (!opt(b, BUS_OPT_TIMED) || r2 == 0) return ret(0);
    auto now_ms = [sp] { return u32(s64(s32(lo32(imp_clock(0, 0, 0, 0, sp)))) * 1000 / 1000000); };
    const u32 start = now_ms();
    u32 total = 0;
    for (u32 i = 0; i < r2; i++) {
        if (b.queue_next == queue_head(b)) break;
        total += lo32(vcall(r0, BUS_SLOT_RUN, 0, 0, 0, sp));
        if (i > r1 && now_ms() >= start + r3) break;
    }
    return ret(total);
}

// Construct (bus, allocator).
GUEST_FN(f_0028950c) {
    auto& b = bus_at(r0);
    b.vtable = gaddr(vt_EventBus);
    b.allocator = b.queue_allocator = r1;
    b.queue_next = b.queue_prev = queue_head(b);
    b.unused20 = 0;
    init_lock(b.queue_lock, sp);
    b.processed = 0;
    empty_map(b.map, r1);
    b.unused80 = 0;
    init_lock(b.sub_lock, sp);
    for (u8& o : b.options) o = 1;
    return ret(r0);
}

// Unsubscribe (bus, listener, id, priority or -9999): 1 when an entry was removed.
GUEST_FN(f_002895fc) {
    auto& b = bus_at(r0);
    const s32 id = s32(r2), priority = s32(r3);
    lock_if(b, b.sub_lock, sp);
    u32 list = find_list(b.map, id);
    ListenerRecord removed{};
    bool found = false;
    if (list) {
        auto& head = ref<SubscriptionList>(list);
        for (u32 e = head.next; e != list; e = ref<SubscriptionEntry>(e).next) {
            auto& entry = ref<SubscriptionEntry>(e);
            if (listener_of(entry.record) != r1) continue;
            if (priority != BUS_ANY_PRIORITY && entry.record.priority != priority) continue;
            removed = entry.record;
            found = true;
            unlink_node(e);
            release_block(head.allocator, e, sizeof(SubscriptionEntry), sp);
            break;
        }
        if (found && head.next == list) {
            release_block(b.allocator, list, 0, sp);
            f_00288e3c(gaddr(&b.map), u32(id), 0, 0, sp);
        }
    }
    unlock_if(b, b.sub_lock, sp);
    // The listener's release runs outside the lock, like every call into a subscriber.
    if (found && holds(b, removed)) f_002888c0(gaddr(&removed), 0, 0, 0, sp);
    return ret(found ? 1 : 0);
}

// Send (bus, id, event, direct target or 0).
GUEST_FN(f_002897ec) {
    if (r3) return vcall(r3, 2, r1, r2, 0, sp);
    auto& b = bus_at(r0);
    const s32 id = s32(r1);
    const bool defer = opt(b, BUS_OPT_LOCKING) || opt(b, BUS_OPT_DEFERRED);
    DeferredRecords d;
    init_deferred(d);
    lock_if(b, b.sub_lock, sp);
    const s32 keys[2] = {-1, id};
    for (int k = 0; k < (id == -1 ? 1 : 2); k++) {
        u32 list = find_list(b.map, keys[k]);
        if (!list) continue;
        for (u32 e = ref<SubscriptionList>(list).next; e != list; e = ref<SubscriptionEntry>(e).next) {
            const ListenerRecord& r = ref<SubscriptionEntry>(e).record;
            if (!defer) {
                deliver(r, r1, r2, sp);
                continue;
            }
            append_record(d, r, sp);
            if (holds(b, r)) add_listener_ref(r, sp);
        }
    }
    unlock_if(b, b.sub_lock, sp);
    for (u32 a = d.begin; a != d.end; a += sizeof(ListenerRecord)) {
        const ListenerRecord r = ref<ListenerRecord>(a);
        deliver(r, r1, r2, sp);
        if (holds(b, r)) f_002888c0(gaddr(&r), 0, 0, 0, sp);
    }
    free_deferred(d, sp);
    return ret(0);
}

// Clear (bus): removes every subscription and queued event; 1.
GUEST_FN(f_00289ad4) {
    auto& b = bus_at(r0);
    DeferredRecords held;
    init_deferred(held);
    lock_if(b, b.sub_lock, sp);
    BusMap& m = b.map;
    for (u32 i = 0; i < m.bucket_count; i++) {
        u32& bucket = bucket_word(m, i);
        while (bucket) {
            u32 node = bucket;
            bucket = ref<BusMapNode>(node).next;
            u32 list = ref<BusMapNode>(node).list;
            release_block(m.allocator, node, sizeof(BusMapNode), sp);
            auto& head = ref<SubscriptionList>(list);
            for (u32 e = head.next; e != list; e = ref<SubscriptionEntry>(e).next)
                if (holds(b, ref<SubscriptionEntry>(e).record))
                    append_record(held, ref<SubscriptionEntry>(e).record, sp);
            free_entries(head, sp);
            release_block(b.allocator, list, 0, sp);
        }
    }
    m.element_count = 0;
    unlock_if(b, b.sub_lock, sp);
    release_all(held, sp);
    free_deferred(held, sp);

    // Queued events: unlinked under the queue lock, their references given back after it.
    lock_if(b, b.queue_lock, sp);
    const u32 head = queue_head(b);
    u32 first = b.queue_next == head ? 0 : b.queue_next;
    if (first) ref<QueueNode>(b.queue_prev).next = 0;
    b.queue_next = b.queue_prev = head;
    unlock_if(b, b.queue_lock, sp);
    const bool holding = opt(b, BUS_OPT_HOLDING);
    for (u32 n = first; n;) {
        u32 next = ref<QueueNode>(n).next;
        QueuedEvent q = ref<QueueNode>(n).ev;
        release_block(b.queue_allocator, n, sizeof(QueueNode), sp);
        if (holding) release_queued(q, sp);
        n = next;
    }
    return ret(1);
}

// Destruction (bus).
GUEST_FN(f_00289dcc) {
    auto& b = bus_at(r0);
    b.vtable = gaddr(vt_EventBus);
    f_00289ad4(r0, 0, 0, 0, sp);
    f_00294254(gaddr(&b.sub_lock), 0, 0, 0, sp);
    f_00288f00(gaddr(&b.map), 0, 0, 0, sp);
    if (b.map.bucket_count > 1)
        release_block(b.map.allocator, b.map.buckets, 4 * (b.map.bucket_count + 1), sp);
    empty_map(b.map, b.map.allocator);
    f_00294254(gaddr(&b.queue_lock), 0, 0, 0, sp);
    const u32 head = queue_head(b);
    while (b.queue_next != head) {
        u32 n = b.queue_next;
        unlink_node(n);
        release_block(b.queue_allocator, n, sizeof(QueueNode), sp);
    }
    return ret(r0);
}

// Deleting destruction (bus).
GUEST_FN(f_00289eb4) {
    f_00289dcc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Subscribe record (bus, record, id): inserts a copy, in descending priority, before existing
// entries of equal priority.
GUEST_FN(f_00289f3c) {
    auto& b = bus_at(r0);
    const auto& rec = ref<ListenerRecord>(r1);
    const s32 id = s32(r2);
    lock_if(b, b.sub_lock, sp);
    u32 list = find_list(b.map, id);
    const bool new_list = !list;
    u32 before;
    if (new_list) {
        list = allocate(b.allocator, sizeof(SubscriptionList), sp);
        ref<SubscriptionList>(list) = {list, list, b.allocator, 0};
        before = list;
    } else {
        before = ref<SubscriptionList>(list).next;
        while (before != list && ref<SubscriptionEntry>(before).record.priority > rec.priority)
            before = ref<SubscriptionEntry>(before).next;
    }
    u32 e = allocate(ref<SubscriptionList>(list).allocator, sizeof(SubscriptionEntry), sp);
    auto& entry = ref<SubscriptionEntry>(e);
    entry.record = rec;
    entry.next = before;
    entry.prev = ref<SubscriptionEntry>(before).prev;
    ref<SubscriptionEntry>(entry.prev).next = e;
    ref<SubscriptionEntry>(before).prev = e;
    if (new_list) f_0028908c(gaddr(&b.map), u32(id), list, 0, sp);
    unlock_if(b, b.sub_lock, sp);
    return ret(1);
}

// Queue node creation and linking (bus, queued event, node to link before): the new node.
GUEST_FN(f_00289e4c) {
    auto& b = bus_at(r0);
    u32 node = allocate(b.queue_allocator, sizeof(QueueNode), sp);
    auto& n = ref<QueueNode>(node);
    n.ev = ref<QueuedEvent>(r1);
    n.next = r2;
    n.prev = ref<QueueNode>(r2).prev;
    ref<QueueNode>(n.prev).next = node;
    ref<QueueNode>(r2).prev = node;
    return ret(node);
}

// Priority-ordered queue insertion (bus, queued event): after every queued event of equal or
// higher priority.
GUEST_FN(f_0028a188) {
    auto& b = bus_at(r0);
    const u32 head = queue_head(b);
    const s32 priority = ref<QueuedEvent>(r1).priority;
    u32 before = head;
    if (b.queue_next != head && priority > ref<QueueNode>(b.queue_prev).ev.priority) {
        before = b.queue_next;
        while (ref<QueueNode>(before).ev.priority >= priority) before = ref<QueueNode>(before).next;
    }
    return f_00289e4c(r0, r1, before, 0, sp);
}

namespace {
u64 post(u32 bus, const QueuedEvent& q, u32 sp) {
    auto& b = bus_at(bus);
    if (opt(b, BUS_OPT_HOLDING)) {
        if (q.event) vcall(q.event, 2, 0, 0, 0, sp);
        if (q.target)
            vcall(q.target, 3, 0, 0, 0, sp);
        else if (q.function)
            call_ind(q.function, 1, 0, q.context, 0, sp);
    }
    lock_if(b, b.queue_lock, sp);
    f_0028a188(bus, gaddr(&q), 0, 0, sp);
    unlock_if(b, b.queue_lock, sp);
    return ret(0);
}
}  // namespace

// Post to a function (bus, id, event, priority; stack: function, context).
GUEST_FN(f_0028a29c) {
    QueuedEvent q{r1, r2, 0, s32(r3), stack_arg(sp, 0), stack_arg(sp, 1)};
    return post(r0, q, sp);
}

// Post (bus, id, event, priority; stack: target object or 0).
GUEST_FN(f_0028a354) {
    QueuedEvent q{r1, r2, stack_arg(sp, 0), s32(r3), 0, 0};
    return post(r0, q, sp);
}

// Subscribe function (bus, function, context, id; stack: hold byte, priority).
GUEST_FN(f_0028a3fc) {
    if (!r1) return ret(0);
    ListenerRecord rec{0, s32(stack_arg(sp, 1)), stack_arg(sp, 0) & 0xFF, r1, r2};
    if (holds(bus_at(r0), rec)) add_listener_ref(rec, sp);
    return vcall(r0, BUS_SLOT_SUBSCRIBE_RECORD, gaddr(&rec), r3, 0, sp);
}

// Subscribe object (bus, object, id, hold flag; stack: priority).
GUEST_FN(f_0028a47c) {
    if (!r1) return ret(0);
    ListenerRecord rec{r1, s32(stack_arg(sp, 0)), r3 & 0xFF, 0, 0};
    if (holds(bus_at(r0), rec)) add_listener_ref(rec, sp);
    return vcall(r0, BUS_SLOT_SUBSCRIBE_RECORD, gaddr(&rec), r2, 0, sp);
}

// Create in the platform singleton (platform object): the system layer's default allocator,
// the bus allocated (alignment 8) and constructed, then started.
GUEST_FN(f_002800e8) {
    auto& platform = ref<PlatformObject>(r0);
    u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    platform.allocator = allocator;
    u32 bus = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, sizeof(EventBus), 0, 0, StackArgs(sp, {8, 0}).sp));
    if (bus) {
        f_0028950c(bus, allocator, 0, 0, sp);
        vcall(bus, BUS_SLOT_START, 0, 0, 0, sp);
    }
    platform.bus = bus;
    return ret(bus);
}
