// The world's engagement slots: a creature about to attack takes a slot of a kind and gives it
// back when the attack ends. A slot is granted only while fewer than two creatures hold one,
// the kind's list has room, and nobody holds a kind-1 slot (a kind-1 holder engages alone).
//
// An entity that leaves the world, or whose behaviour is cleared, gives back every slot it
// holds, of every kind: states that would have given them back on exit never get to.
#include "game/behaviour/behaviour_layout.h"
#include "game/camera/utility_support.h"
#include "game/core/sync_types.h"
#include "protos.h"

namespace {

// The capacities of the five kinds' lists.
constexpr u32 kCapacities[ENGAGEMENT_KINDS] = {2, 1, 2, 2, 2};

EngagementSlots& R(u32 slots) { return ref<EngagementSlots>(slots); }

u32 total(const EngagementSlots& r) {
    u32 n = 0;
    for (u32 c : r.counts) n += c;
    return n;
}

void free_list(EngagementSlots& r, u32 kind, u32 sp) {
    if (r.lists[kind]) gallocator_free(cu::default_allocator(sp), r.lists[kind] - 4, 0, sp);
    r.lists[kind] = 0;
}

// Removes the first entry of the entity from a kind's list; false when the list does not hold it.
bool remove_from(EngagementSlots& r, u32 kind, u32 entity) {
    const u32 list = r.lists[kind];
    for (u32 i = 0; list && i < r.counts[kind]; i++) {
        if (ref<u32>(list + 4 * i) != entity) continue;
        ref<u32>(list + 4 * i) = ref<u32>(list + 4 * (r.counts[kind] - 1));
        r.counts[kind]--;
        return true;
    }
    return false;
}

}  // namespace

// Constructor (slots).
GUEST_FN(f_0011ebe0) {
    EngagementSlots& r = R(r0);
    r.limit = ENGAGEMENT_LIMIT;
    r.world = 0;
    for (u32& l : r.lists) l = 0;
    return f_0011e97c(r0, 0, 0, 0, sp);
}

// Binds the registry to its world (slots, world).
GUEST_FN(f_0011e764) {
    R(r0).world = r1;
    return ret(0);
}

// Reset (slots): capacities from the table, no holders, fresh lists.
GUEST_FN(f_0011e97c) {
    EngagementSlots& r = R(r0);
    for (u32 k = 0; k < ENGAGEMENT_KINDS; k++) {
        r.capacities[k] = kCapacities[k];
        r.counts[k] = 0;
    }
    const u32 alloc = cu::default_allocator(sp);
    for (u32 k = 0; k < ENGAGEMENT_KINDS; k++) {
        free_list(r, k, sp);
        const u32 block = gallocator_allocate(alloc, 4 * r.capacities[k] + 4, 0, 0, sp);
        if (!block) {
            // Without storage the kind grants nothing.
            r.capacities[k] = 0;
            continue;
        }
        ref<u32>(block) = r.capacities[k];
        for (u32 i = 0; i < r.capacities[k]; i++) ref<u32>(block + 4 + 4 * i) = 0;
        r.lists[k] = block + 4;
    }
    return ret(r0);
}

// Destructor (slots).
GUEST_FN(f_0011ec18) {
    for (u32 k = 0; k < ENGAGEMENT_KINDS; k++) free_list(R(r0), k, sp);
    return ret(r0);
}

// Take a slot (slots, kind, entity) -> bool.
GUEST_FN(f_0011e76c) {
    EngagementSlots& r = R(r0);
    if (r1 >= ENGAGEMENT_KINDS) return ret(0);
    if (r.counts[1] != 0 || total(r) >= u32(r.limit) || r.counts[r1] >= r.capacities[r1] || !r.lists[r1])
        return ret(0);
    ref<u32>(r.lists[r1] + 4 * r.counts[r1]) = r2;
    r.counts[r1]++;
    return ret(1);
}

// Give a slot back (slots, kind, entity).
GUEST_FN(f_0011e7e8) {
    if (r1 < ENGAGEMENT_KINDS) remove_from(R(r0), r1, r2);
    return ret(0);
}

// Room in a kind's list (slots, kind) -> bool.
GUEST_FN(f_0011e910) {
    if (r1 >= ENGAGEMENT_KINDS) return ret(0);
    return ret(R(r0).counts[r1] < R(r0).capacities[r1] ? 1 : 0);
}

// Whether anyone may engage (slots): an engaging, attackable entity in the world and a holder
// below the limit.
GUEST_FN(f_0011e930) {
    EngagementSlots& r = R(r0);
    if (!r.world) return ret(0);
    const s32 candidates = s32(lo32(f_0021e4a0(r.world, 1, 0, 0, sp)));
    return ret(candidates > 0 && total(R(r0)) < u32(R(r0).limit) ? 1 : 0);
}

// Release on leaving the world (slots, entity): every slot the entity holds.
GUEST_FN(f_0011e864) {
    EngagementSlots& r = R(r0);
    for (u32 k = 0; k < ENGAGEMENT_KINDS; k++)
        while (remove_from(r, k, r1)) {
        }
    return ret(0);
}
