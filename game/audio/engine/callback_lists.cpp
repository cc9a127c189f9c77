// The engine's two callback lists: registration of per-update callbacks, the service that calls
// the active ones, compaction of the node pools and draining at release. Nodes come from pools
// of blocks grown by the node pool kernel.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

struct CallbackList {
    u32 first_block;
    u32 last_block;
    u32 block_count;
    u32 free_head;
    u32 active_head;
    u32 inactive_head;
    u32 in_use;
    u32 allocated;
};
static_assert(sizeof(CallbackList) == 32);

struct Node {
    u32 next;
    u32 prev;
    u32 owner;
    u8 active;
    u8 pad[3];
};
static_assert(sizeof(Node) == 16);

struct Registration {
    u32 node;
    u32 callback;
    u32 user;
    u32 word12;
    u32 elapsed;
    u32 word20;
    u8 list_index;
    u8 byte25;
};
static_assert(offsetof(Registration, list_index) == 24);

u32& head_of(CallbackList& list, const Node& n) { return n.active ? list.active_head : list.inactive_head; }

void unlink(u32& head, u32 node) {
    auto& n = ref<Node>(node);
    if (n.prev)
        ref<Node>(n.prev).next = n.next;
    else if (head == node)
        head = n.next;
    if (n.next) ref<Node>(n.next).prev = n.prev;
    n.next = n.prev = 0;
}

void push(u32& head, u32 node) {
    auto& n = ref<Node>(node);
    n.next = head;
    n.prev = 0;
    if (head) ref<Node>(head).prev = node;
    head = node;
}

// Pops a free node, growing the pool by (nodes in use + 1) when none is free; 0 when it cannot.
u32 pop_free(u32 list_addr, u32 sp) {
    auto& list = ref<CallbackList>(list_addr);
    if (list.free_head == 0 && lo32(f_002abd24(list_addr, list.in_use + 1, 0, 0, sp)) != 0) return 0;
    const u32 node = list.free_head;
    if (node) unlink(list.free_head, node);
    return node;
}

void release_node(CallbackList& list, u32 node) {
    auto& n = ref<Node>(node);
    unlink(head_of(list, n), node);
    n.owner = 0;
    push(list.free_head, node);
    list.in_use--;
}

}  // namespace

namespace audio {

void callback_node_set_active(u32 list_addr, u32 node, bool active) {
    auto& list = ref<CallbackList>(list_addr);
    auto& n = ref<Node>(node);
    unlink(head_of(list, n), node);
    n.active = active ? 1 : 0;
    push(head_of(list, n), node);
}

void callback_node_release(u32 list_addr, u32 node) { release_node(ref<CallbackList>(list_addr), node); }

}  // namespace audio

// Registers callback r2 with user data r3 for registration record r1 on list (stack word 1) of
// the lists at r0; stack word 0 goes to +12, word 2 to +25. 0, or non-zero when no node could be
// obtained (the record is then untouched).
GUEST_FN(f_002cd430) {
    const u32 word12 = stack_arg(sp, 0), index = stack_arg(sp, 1), byte25 = stack_arg(sp, 2);
    const u32 list_addr = r0 + 32 * index;
    auto& list = ref<CallbackList>(list_addr);
    if (list.allocated == 0) {
        const u32 failed = lo32(f_002abd24(list_addr, 74, 0, 0, sp));
        if (failed) return ret(failed);
    }
    const u32 node = pop_free(list_addr, sp);
    if (node == 0) return ret(1);
    auto& n = ref<Node>(node);
    auto& reg = ref<Registration>(r1);
    n.active = 1;
    n.owner = r1;
    reg.node = node;
    push(list.active_head, node);
    list.in_use++;
    reg.callback = r2;
    reg.user = r3;
    reg.list_index = u8(index);
    reg.word12 = word12;
    reg.elapsed = 0;
    reg.byte25 = u8(byte25);
    return ret(0);
}

// Calls every active registration of list r1 of the lists at r0 once.
GUEST_FN(f_002c9040) {
    const u32 e = r0 - kEngCallbackLists;
    auto& list = ref<CallbackList>(r0 + 32 * r1);
    for (u32 node = list.active_head; node != 0;) {
        const u32 next = ref<Node>(node).next;
        const u32 reg = ref<Node>(node).owner;
        const u32 t0 = lo32(f_002b95f4(kClockCallbacks, 0, 0, 0, sp));
        store32(e + kEngRemovalNode, 0);
        store32(e + kEngCallbackCurrent, reg);
        call_ind(ref<Registration>(reg).callback, ref<Registration>(reg).user,
                 load32(e + kEngCallbackDuration), 0, 0, sp);
        store32(e + kEngCallbackCurrent, 0);
        const u32 removed = load32(e + kEngRemovalNode);
        if (removed != 0) {
            release_node(ref<CallbackList>(r0 + 32 * load32(e + kEngRemovalList)), removed);
            store32(e + kEngRemovalNode, 0);
        } else {
            const u32 own = ref<Registration>(reg).node;
            ref<Registration>(reg).elapsed =
                own != 0 && ref<Node>(own).active ? lo32(f_002b95f4(kClockCallbacks, 0, 0, 0, sp)) - t0 : 0;
        }
        node = next;
    }
    return ret(0);
}

// Frees the oldest pool block of list r0 when the free nodes can take its nodes in use; 1 when a
// block was freed.
GUEST_FN(f_002c8dc4) {
    auto& list = ref<CallbackList>(r0);
    if (list.block_count < 2 || list.first_block == 0) return ret(0);
    const u32 block = list.first_block;
    const u32 count = load32(block + 4);
    if (list.allocated - list.in_use < count) return ret(0);
    const u32 nodes = block + 8, nodes_end = nodes + 16 * count;
    for (u32 node = nodes; node < nodes_end; node += 16)
        if (ref<Node>(node).owner == 0) unlink(list.free_head, node);
    for (u32 node = nodes; node < nodes_end; node += 16) {
        auto& old = ref<Node>(node);
        if (old.owner == 0) continue;
        const u32 owner = old.owner;
        const u8 active = old.active;
        unlink(head_of(list, old), node);
        old.owner = 0;
        store32(owner, 0);
        const u32 fresh = pop_free(r0, sp);
        if (fresh == 0) continue;  // cannot happen: the free nodes outnumber the block's
        auto& n = ref<Node>(fresh);
        n.owner = owner;
        n.active = active;
        store32(owner, fresh);
        push(head_of(list, n), fresh);
    }
    list.first_block = load32(block);
    if (list.first_block == 0) list.last_block = 0;
    list.block_count--;
    list.allocated -= count;
    gallocator_free(current_engine_allocator(), block, 0, sp);
    return ret(1);
}

// Detaches every registration of list r0 and returns all nodes to the free list.
GUEST_FN(f_002cb350) {
    auto& list = ref<CallbackList>(r0);
    for (u32* head : {&list.inactive_head, &list.active_head}) {
        while (const u32 node = *head) {
            auto& n = ref<Node>(node);
            if (n.owner) store32(n.owner, 0);
            n.owner = 0;
            unlink(*head, node);
            push(list.free_head, node);
            list.in_use--;
        }
    }
    return ret(0);
}
