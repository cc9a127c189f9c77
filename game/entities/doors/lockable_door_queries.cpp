// The lockable door's small queries: its class test and the answers read from its state word.
#include "game/entities/hotspot/hotspot_layout.h"
#include "protos.h"

namespace {

constexpr u32 kClassId = 882009;
constexpr u32 kState = 484;
// Door states the queries read.
constexpr s32 kOpening = 4;
constexpr s32 kOpen = 5;
constexpr s32 kClosing = 6;
constexpr s32 kBroken = 7;
constexpr float kTwo = 2.0f;
// The slot the forwarding query asks.
constexpr u32 kForwardedSlot = 18;

s32 state(u32 door) { return ref<s32>(door + kState); }

}  // namespace

// Class test (door, class id): the door's, the hotspot's and the entity's ids.
GUEST_FN(f_00120ea4) {
    return ret(r1 == kClassId || r1 == HOTSPOT_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}

// Broken (door).
GUEST_FN(f_00120ee0) { return ret(state(r0) == kBroken ? 1 : 0); }

// Opening, open or closing (door).
GUEST_FN(f_00120f24) {
    const s32 s = state(r0);
    return ret(s == kOpening || s == kOpen || s == kClosing ? 1 : 0);
}

// Answers 1.
GUEST_FN(f_00120ef4) { return ret(1); }

// Answers 2.0.
GUEST_FN(f_00120efc) { return retf(kTwo); }

// Forwards (door, a, b) to the door's own slot 18, answered as a signed byte.
GUEST_FN(f_00120f04) {
    const s8 answer = s8(lo32(vcall(r0, kForwardedSlot, r1, r2, 0, sp)));
    return ret(u32(s32(answer)));
}

// Empty: the arguments come back unchanged.
GUEST_FN(f_00120f20) { return ret(r0, r1); }
