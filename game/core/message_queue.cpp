// The message queue (a thread-safe FIFO of shared pointers to messages, drained into one
// listener) and the event queue (stands in for a listener: each notification is delivered at
// once, or recorded as a kind and replayed at the next drain). Both keep their entries in a
// double-ended queue of fixed blocks behind a block map, allocated with global new.
#include <cstring>

#include "game/core/sync_types.h"
#include "guest_data.h"

// Slot 2 takes a message as a listener's operation 2 takes one: objects that report to a listener
// (the pointer trackers) can report into the queue, to be delivered at its next drain.
GUEST_TABLE(vt_message_queue, f_00381734, f_00381764, f_00381964);
// The event queue's slots mirror the listener's: kind k arrives in the slot the listener
// receives it in.
GUEST_TABLE(vt_event_queue, f_00381da8, f_00381dd8, f_0038208c, f_00381b2c, f_00381b10, f_003823bc,
            f_00381b4c, f_00381b30, f_00382334, f_003822ac, f_00382224, f_0038219c, f_00382114, f_00382444);

namespace {
constexpr u32 MAP_INITIAL_SLOTS = 8;
constexpr u32 MAP_FIRST_SLOT = 3;
constexpr u32 MESSAGE_BLOCK = MESSAGES_PER_BLOCK * sizeof(MessageEntry);
constexpr u32 KIND_BLOCK = KINDS_PER_BLOCK * 4;
constexpr u32 EVENT_KINDS = 9;
constexpr u32 k_listener_slot[EVENT_KINDS] = {2, 3, 5, 6, 8, 9, 10, 11, 12};

u32 global_new(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }
void global_delete(u32 block, u32 sp) { f_0027e660(block, 0, 0, 0, sp); }

// ---- the block deque ----

void deque_create(BlockDeque& d, u32 block_bytes, u32 sp) {
    d = {};
    d.map = global_new(MAP_INITIAL_SLOTS * 4, sp);
    d.map_size = MAP_INITIAL_SLOTS;
    u32 block = global_new(block_bytes, sp);
    u32 node = d.map + 4 * MAP_FIRST_SLOT;
    ref<u32>(node) = block;
    d.front = d.back = {block, block, block + block_bytes, node};
}

bool deque_empty(const BlockDeque& d) { return d.front.cur == d.back.cur; }

// Makes room for one more block after the back's: moves the used slots towards the start when
// there are free slots before the front's, else replaces the map by a larger one.
void deque_reserve_back(BlockDeque& d, u32 sp) {
    if (d.back.node != d.map + 4 * (d.map_size - 1)) return;
    const u32 used_bytes = d.back.node - d.front.node + 4;
    const u32 free_before = (d.front.node - d.map) / 4;
    if (free_before > 0) {
        const u32 shift = 4 * (free_before / 2 > 0 ? free_before / 2 : 1);
        std::memmove(ptr<void>(d.front.node - shift), ptr<void>(d.front.node), used_bytes);
        d.front.node -= shift;
        d.back.node -= shift;
        return;
    }
    const u32 n = d.map_size;
    const u32 new_size = n + (n > 1 ? n : 1) + 2;
    const u32 map = global_new(4 * new_size, sp);
    std::memcpy(ptr<void>(map), ptr<void>(d.map), 4 * n);
    global_delete(d.map, sp);
    d.front.node = map + (d.front.node - d.map);
    d.back.node = map + (d.back.node - d.map);
    d.map = map;
    d.map_size = new_size;
}

// Appends one entry; returns where to write it. Filling the last entry of a block allocates
// the next block at once.
u32 deque_push_back(BlockDeque& d, u32 entry_bytes, u32 block_bytes, u32 sp) {
    const u32 slot = d.back.cur;
    if (slot + entry_bytes != d.back.last) {
        d.back.cur = slot + entry_bytes;
        return slot;
    }
    deque_reserve_back(d, sp);
    const u32 block = global_new(block_bytes, sp);
    const u32 node = d.back.node + 4;
    ref<u32>(node) = block;
    d.back = {block, block, block + block_bytes, node};
    return slot;
}

// Removes the front entry (already released by the caller); frees a block left empty.
void deque_pop_front(BlockDeque& d, u32 entry_bytes, u32 block_bytes, u32 sp) {
    if (d.front.cur + entry_bytes != d.front.last) {
        d.front.cur += entry_bytes;
        return;
    }
    global_delete(d.front.first, sp);
    const u32 node = d.front.node + 4;
    const u32 block = ref<u32>(node);
    d.front = {block, block, block + block_bytes, node};
}

void deque_free(BlockDeque& d, u32 sp) {
    for (u32 node = d.front.node; node <= d.back.node; node += 4) global_delete(ref<u32>(node), sp);
    global_delete(d.map, sp);
}

// ---- shared pointers ----

void lock(u32 holder, u32 sp) { f_00373be0(holder, 0, 0, 0, sp); }
void unlock(u32 holder, u32 sp) { f_00373bd0(holder, 0, 0, 0, sp); }

// An event-queue post: delivered at once in immediate mode, recorded in queued mode.
uint64_t post_kind(u32 queue, u32 kind, u32 sp) {
    EventQueue& q = ref<EventQueue>(queue);
    lock(gaddr(&q.lock), sp);
    if (q.queued) {
        ref<u32>(deque_push_back(q.fifo, 4, KIND_BLOCK, sp)) = kind;
        unlock(gaddr(&q.lock), sp);
        return 0;
    }
    unlock(gaddr(&q.lock), sp);
    f_00381b50(gaddr(&kind), q.listener, 0, 0, sp);
    return 0;
}
}  // namespace

// ---- message queue ----

// Create (queue memory, listener).
GUEST_FN(f_00381aac) {
    MessageQueue& q = ref<MessageQueue>(r0);
    q.vtable = gaddr(vt_message_queue);
    q.listener = r1;
    deque_create(q.fifo, MESSAGE_BLOCK, sp);
    f_00373bf0(gaddr(&q.lock), 0, 0, 0, sp);
    return ret(r0);
}

// Post (queue, message): queues the shared pointer the message's slot 2 gives. Returns 0.
GUEST_FN(f_00381964) {
    MessageQueue& q = ref<MessageQueue>(r0);
    SharedPtr local{0, 0};
    // A method returning a class: the result address in r0, the object in r1.
    call_ind(ref<u32>(ref<u32>(r1) + 8), gaddr(&local), r1, 0, 0, sp);
    lock(gaddr(&q.lock), sp);
    MessageEntry& e = ref<MessageEntry>(deque_push_back(q.fifo, sizeof(MessageEntry), MESSAGE_BLOCK, sp));
    shared_copy(e.msg, local);
    unlock(gaddr(&q.lock), sp);
    shared_release(local, sp);
    return 0;
}

// Drain (queue): delivers every queued message, those posted meanwhile included, with the lock
// released during each delivery.
GUEST_FN(f_00381510) {
    MessageQueue& q = ref<MessageQueue>(r0);
    for (;;) {
        SharedPtr local{0, 0};
        lock(gaddr(&q.lock), sp);
        if (deque_empty(q.fifo)) {
            unlock(gaddr(&q.lock), sp);
            shared_release(local, sp);
            return 0;
        }
        MessageEntry& e = ref<MessageEntry>(q.fifo.front.cur);
        shared_copy(local, e.msg);
        shared_release(e.msg, sp);
        deque_pop_front(q.fifo, sizeof(MessageEntry), MESSAGE_BLOCK, sp);
        unlock(gaddr(&q.lock), sp);
        vcall(q.listener, 2, local.obj, 0, 0, sp);
        shared_release(local, sp);
    }
}

// Destroy (queue): queued messages are released undelivered.
GUEST_FN(f_00381734) {
    MessageQueue& q = ref<MessageQueue>(r0);
    f_00373cb4(gaddr(&q.lock), 0, 0, 0, sp);
    while (!deque_empty(q.fifo)) {
        shared_release(ref<MessageEntry>(q.fifo.front.cur).msg, sp);
        deque_pop_front(q.fifo, sizeof(MessageEntry), MESSAGE_BLOCK, sp);
    }
    deque_free(q.fifo, sp);
    return ret(r0);
}

// Deleting destroy (queue).
GUEST_FN(f_00381764) {
    f_00381734(r0, 0, 0, 0, sp);
    global_delete(r0, sp);
    return ret(r0);
}

// ---- event queue ----

// Create (queue memory, listener): immediate mode.
GUEST_FN(f_00382024) {
    EventQueue& q = ref<EventQueue>(r0);
    q.vtable = gaddr(vt_event_queue);
    q.listener = r1;
    deque_create(q.fifo, KIND_BLOCK, sp);
    q.queued = 0;
    f_00373bf0(gaddr(&q.lock), 0, 0, 0, sp);
    return ret(r0);
}

// Post operations, one per kind.
GUEST_FN(f_0038208c) { return post_kind(r0, 0, sp); }
GUEST_FN(f_003823bc) { return post_kind(r0, 2, sp); }
GUEST_FN(f_00382334) { return post_kind(r0, 4, sp); }
GUEST_FN(f_003822ac) { return post_kind(r0, 5, sp); }
GUEST_FN(f_00382224) { return post_kind(r0, 6, sp); }
GUEST_FN(f_0038219c) { return post_kind(r0, 7, sp); }
GUEST_FN(f_00382114) { return post_kind(r0, 8, sp); }

// Forwarding operations (queue, a, b): the listener's slots 4 and 7, at once, in either mode.
GUEST_FN(f_00381b10) { return vcall(ref<EventQueue>(r0).listener, 4, r1, r2, 0, sp); }
GUEST_FN(f_00381b30) { return vcall(ref<EventQueue>(r0).listener, 7, r1, r2, 0, sp); }

// Operations of the family that do nothing.
GUEST_FN(f_00381b2c) { return 0; }
GUEST_FN(f_00381b4c) { return 0; }
GUEST_FN(f_00382444) { return 0; }

// Deliver (pointer to a kind word, listener): kinds outside 0 to 8 are ignored.
GUEST_FN(f_00381b50) {
    const u32 kind = ref<u32>(r0);
    if (kind < EVENT_KINDS) vcall(r1, k_listener_slot[kind], 0, 0, 0, sp);
    return 0;
}

// Drain (queue): replays the recorded kinds in order, with the lock released during each.
GUEST_FN(f_00381c3c) {
    EventQueue& q = ref<EventQueue>(r0);
    for (;;) {
        lock(gaddr(&q.lock), sp);
        if (deque_empty(q.fifo)) {
            unlock(gaddr(&q.lock), sp);
            return 0;
        }
        u32 kind = ref<u32>(q.fifo.front.cur);
        deque_pop_front(q.fifo, 4, KIND_BLOCK, sp);
        unlock(gaddr(&q.lock), sp);
        f_00381b50(gaddr(&kind), q.listener, 0, 0, sp);
    }
}

// Set mode (queue, queued): switching to immediate mode first flushes what is queued, with the
// queue lock held.
GUEST_FN(f_00381ce8) {
    EventQueue& q = ref<EventQueue>(r0);
    lock(gaddr(&q.lock), sp);
    if (r1 == 0) f_00381c3c(r0, 0, 0, 0, sp);
    q.queued = u8(r1);
    unlock(gaddr(&q.lock), sp);
    return 0;
}

// Destroy (queue): recorded kinds are dropped.
GUEST_FN(f_00381da8) {
    EventQueue& q = ref<EventQueue>(r0);
    f_00373cb4(gaddr(&q.lock), 0, 0, 0, sp);
    deque_free(q.fifo, sp);
    return ret(r0);
}

// Deleting destroy (queue).
GUEST_FN(f_00381dd8) {
    f_00381da8(r0, 0, 0, 0, sp);
    global_delete(r0, sp);
    return ret(r0);
}
