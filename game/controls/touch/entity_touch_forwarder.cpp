// The entity touch forwarder: offers touch events to the world's entities, smallest sort key
// first, until one entity's own handler consumes the event.
#include <vector>

#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_support.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_EntityTouchForwarder, f_00081d68, f_00082128, f_00082000, f_0007ce24, f_0007ce9c);

namespace {

constexpr u32 FORWARDER_SLOT = 32;
constexpr u32 ENTITY_SLOT_QUERY_A = 18, ENTITY_SLOT_QUERY_B = 19;
constexpr u32 WORLD_TOUCH_LIST = offsetof(GameWorld, flag8000Entities);

// A list node: next, previous, entity.
u32 next_of(u32 node) { return ref<u32>(node); }
u32 prev_of(u32 node) { return ref<u32>(node + 4); }
float key_of(u32 node) { return ref<float>(ref<u32>(node + 8) + HOTSPOT_MARKER_DEPTH); }

void make_empty(u32 head) { ref<u32>(head) = ref<u32>(head + 4) = head; }
bool is_empty(u32 head) { return next_of(head) == head; }

void unlink(u32 node) {
    ref<u32>(prev_of(node)) = next_of(node);
    ref<u32>(next_of(node) + 4) = prev_of(node);
}
void link_back(u32 head, u32 node) {
    const u32 last = prev_of(head);
    ref<u32>(node) = head;
    ref<u32>(node + 4) = last;
    ref<u32>(last) = node;
    ref<u32>(head + 4) = node;
}
// Moves the nodes first..last (in order) to the end of `to`.
void splice_back(u32 to, u32 first, u32 last) {
    for (u32 n = first;;) {
        const u32 following = next_of(n);
        const bool end = n == last;
        unlink(n);
        link_back(to, n);
        if (end) break;
        n = following;
    }
}

bool listed(u32 head, u32 entity) {
    for (u32 n = next_of(head); n != head; n = next_of(n))
        if (ref<u32>(n + 8) == entity) return true;
    return false;
}

}  // namespace

GUEST_FN(f_00082160) {
    f_0007cfe0(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_EntityTouchForwarder);
    cu::shared_empty(ref<SharedPtr>(r0 + FORWARDER_SLOT), sp);
    ref<u32>(r0 + FORWARDER_SLOT + 8) = 0;
    return ret(r0);
}

GUEST_FN(f_00081d68) {
    ref<u32>(r0) = gaddr(vt_EntityTouchForwarder);
    shared_release(ref<SharedPtr>(r0 + FORWARDER_SLOT), sp);
    return f_0007cfb8(r0, 0, 0, 0, sp);
}

GUEST_FN(f_00082128) {
    f_00081d68(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Sort (list head, area for two temporary list heads): a stable merge sort by the entities'
// sort keys, smallest first; only the links change.
GUEST_FN(f_00081d98) {
    const u32 head = r0;
    if (is_empty(head) || next_of(next_of(head)) == head) return ret(0);
    // The middle: one cursor forward from the first node, one backward from the last.
    u32 f = next_of(head), b = prev_of(head);
    while (f != b && next_of(f) != b) {
        f = next_of(f);
        b = prev_of(b);
    }
    const u32 a = r1, c = r1 + 8;
    make_empty(a);
    make_empty(c);
    const u32 first = next_of(head), last = prev_of(head), second = next_of(f);
    splice_back(a, first, f);
    splice_back(c, second, last);
    u32 temp[4];
    f_00081d98(a, gaddr(temp), 0, 0, sp);
    f_00081d98(c, gaddr(temp), 0, 0, sp);
    while (!is_empty(a) && !is_empty(c)) {
        const u32 from = key_of(next_of(c)) < key_of(next_of(a)) ? c : a;
        const u32 n = next_of(from);
        splice_back(head, n, n);
    }
    if (!is_empty(a)) splice_back(head, next_of(a), prev_of(a));
    if (!is_empty(c)) splice_back(head, next_of(c), prev_of(c));
    return ret(0);
}

// Handle (forwarder, event): the entities in key order. The order is taken once: an entity that
// a handler takes out of the list is not asked afterwards.
GUEST_FN(f_00082000) {
    const ChainOwner& o = ref<ChainOwner>(r0);
    if (!o.world) return ret(0);
    const u32 head = o.world + WORLD_TOUCH_LIST;
    u32 temp[4];
    f_00081d98(head, gaddr(temp), 0, 0, sp);
    std::vector<u32> order;
    for (u32 n = next_of(head); n != head; n = next_of(n)) order.push_back(ref<u32>(n + 8));
    for (u32 e : order) {
        if (!listed(head, e)) continue;
        bool wants = (lo32(vcall(e, ENTITY_SLOT_QUERY_B, 0, 0, 0, sp)) & 0xFF) != 0;
        if (o.enabled && !wants) wants = (lo32(vcall(e, ENTITY_SLOT_QUERY_A, 0, 0, 0, sp)) & 0xFF) != 0;
        if (!wants) continue;
        const u32 flags = ref<Entity>(e).flags;
        const u32 handler = ref<u32>(e + HOTSPOT_MARKER_HANDLER);
        if (!(flags & EF_NEAR) || (flags & EF_HIDDEN) || !handler) continue;
        if (lo32(vcall(handler, HANDLER_HANDLE, r1, 0, 0, sp)) & 0xFF) return ret(1);
    }
    return ret(0);
}
