// The breakable container (type 9): a physics prop that breaks open when hit. The hit is kept
// and handled on the next update: the container lets out its contents (the pickup its placement
// names, a random pickup, or for the swarm content a few creatures), then is destroyed. While
// intact it tells the world (state bit 8) when the player looks at it from close by.
#include <cstring>

#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

GUEST_TABLE(vt_BreakableContainer, f_00133e0c, f_00134140, f_00125a78, f_00133b48, f_00137b98, f_00133b90,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00133ba0, f_00133dec, f_00133d04, f_00137b98, f_0017fc70, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_0017dfdc, f_00133c0c, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00133bcc, f_00137bcc, f_00137b98, f_00133b90, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_00135ad0, f_001345c8, f_001345dc, f_00133e9c);
GUEST_TABLE(vt_BreakableContainerMotionState, f_00133e04, f_00134138, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_BreakableContainerPointEvents, f_00137bcc);
GUEST_TABLE(vt_BreakableContainerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_BreakableContainer) / 4 == 99);

namespace {

constexpr u32 kClassId = 882022;
constexpr u32 kBreakSlot = 98;
constexpr u32 kUsableSlot = 23;
// Prop fields used.
constexpr u32 kBreakOnImpact = 536, kBroken = 537, kGrabLineClear = 539;
// Container fields.
constexpr u32 kBreakPending = 564, kBreakHandled = 565, kHit = 568, kHitBytes = 112;
constexpr u32 kHitKind = 84;
constexpr s32 kIgnoredKind = 5, kForwardedKind = 6;
constexpr u32 kPlayerBrokeContainer = 0x200;
constexpr u32 kLookHintBit = 8;
constexpr u32 kTuningLookRange = 3300;
constexpr u32 kPlacementContent = 300;
// The swarm: creatures of type 33, three to five of them, set out this far from the container.
constexpr char16_t kSwarmContent[] = u"swarm";
constexpr u32 kSwarmType = 33, kSwarmMin = 3, kSwarmEnd = 6, kSwarmCounter = 436;
constexpr float kSwarmDistance = 1.5f, kSwarmW = 0.0f;
constexpr u32 kCounterBytes = 12;
// The zero-gravity push: weightless, free to turn, mass 10.
constexpr float kK1 = 0.0f, kK2 = 1.0f, kK3 = 1.0f, kPushMass = 10.0f;
constexpr u32 kActiveForever = 4;

template <typename T>
T& F(u32 e, u32 offset) {
    return ref<T>(e + offset);
}

void store_vtables(u32 e) {
    ent::install_tables(e, vt_BreakableContainer, vt_BreakableContainerMotionState,
                        vt_BreakableContainerPointEvents, vt_BreakableContainerIntervalEvents);
}

void spawn_swarm(u32 self, u32 hit, u32 sp) {
    const u32 counter = gallocator_aligned(ent::allocator(sp), kCounterBytes, 0, 0, 4, 0, sp);
    if (!counter) return;
    f_001730b8(counter, 0, 0, 0, sp);
    const u32 n = lo32(f_00230b70(kSwarmMin, kSwarmEnd, 0, 0, sp));
    const GuestVector at = ent::position(self, sp);
    for (u32 i = 0; i < n; i++) {
        GuestVector dir{};
        f_002313c8(gaddr(&dir), 0, 0, 0, sp);
        GuestVector p{{at.v[0] + kSwarmDistance * dir.v[0], at.v[1] + kSwarmDistance * dir.v[1],
                       at.v[2] + kSwarmDistance * dir.v[2], kSwarmW}};
        GuestVector up{};
        f_0017ea40(gaddr(&up), self, 0, 0, sp);
        SharedPtr spawned{};
        f_002262cc(gaddr(&spawned), E(self).world, kSwarmType, gaddr(&p), StackArgs(sp, {gaddr(&up)}).sp);
        if (const u32 c = spawned.obj) {
            GuestVector v{{p.v[0] - at.v[0], p.v[1] - at.v[1], p.v[2] - at.v[2], 0}};
            vcall(c, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
            store32(c + kSwarmCounter, counter);
            f_00172e04(counter, 0, 0, 0, sp);
            if (s32(load32(hit + kHitKind)) == kForwardedKind) vcall(c, EntitySlot::TakeHit, hit, 0, 0, sp);
        }
        shared_release(spawned, sp);
    }
    f_00172ff4(counter, 0, 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, word) -> object.
GUEST_FN(f_00133e48) {
    const u32 self = r0;
    f_00135320(self, r1, 9, 0, sp);
    store_vtables(self);
    F<u8>(self, kBreakHandled) = 0;
    F<u8>(self, kBreakPending) = 0;
    f_0011de28(self + kHit, 0, 0, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_00133e0c) {
    store_vtables(r0);
    return f_001349bc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00134140) { return ent::destroy_and_free(f_00133e0c, r0, sp); }
GUEST_FN(f_00133e04) { return f_00133e0c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00134138) { return f_00134140(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the prop's, the hotspot's and the entity's.
GUEST_FN(f_00133b48) {
    const u32 id = r1;
    return ret(id == kClassId || id == kClassId + 2 || id == kClassId - 11 || id == ENTITY_CLASS_ID ? 1 : 0);
}

// Build (object, placement object): the prop's; always breaks on impact.
GUEST_FN(f_00133dec) {
    f_00135d68(r0, r1, r2, r3, sp);
    F<u8>(r0, kBreakOnImpact) = 1;
    return ret(r0);
}

// Load (object): the entity's only.
GUEST_FN(f_00133d04) { return f_0017fcf8(r0, r1, r2, r3, sp); }

// Intact (object); usable (object): not broken and the grab line clear.
GUEST_FN(f_00133b90) {
    const u8 broken = F<u8>(r0, kBroken);
    return ret(broken < 2 ? 1u - broken : 0u);
}
GUEST_FN(f_00133ba0) { return ret(F<u8>(r0, kBroken) ? 0 : (F<u8>(r0, kGrabLineClear) ? 1 : 0)); }

// Request a break (object).
GUEST_FN(f_00133bc0) {
    F<u8>(r0, kBreakPending) = 1;
    return ret(r0);
}

// Take a hit (object, hit record): kept for the next update; the player gets the credit.
GUEST_FN(f_00133bcc) {
    const u32 self = r0, hit = r1;
    if (!hit || s32(load32(hit + kHitKind)) == kIgnoredKind) return ret(self);
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp)))
        f_00187574(player, kPlayerBrokeContainer, 0, 0, sp);
    F<u8>(self, kBreakPending) = 1;
    std::memcpy(ptr<void>(self + kHit), ptr<void>(hit), kHitBytes);
    return ret(self);
}

// Per-frame update (object, dt): the prop's, the look hint while intact, a pending break.
GUEST_FN(f_00133c0c) {
    const u32 self = r0;
    f_00134a04(self, r1, r2, r3, sp);
    if (!F<u8>(self, kBroken)) {
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        const GuestVector at = ent::position(self, sp);
        if (player && (lo32(f_0017e3d4(player, gaddr(&at), 0, 0, sp)) & 0xFF)) {
            GuestVector front{};
            f_0018a0e4(gaddr(&front), player, 0, 0, sp);
            const bool near =
                lo32(f_0017ca20(self, gaddr(&front), fbits(ent::tuning(kTuningLookRange, sp)), 0, sp)) & 0xFF;
            const bool held = (lo32(vcall(self, kUsableSlot, 0, 0, 0, sp)) & 0xFF) &&
                              lo32(f_00187540(player, 0, 0, 0, sp)) == self;
            if (near && !held) f_0021b798(E(self).world, kLookHintBit, 0, 0, sp);
        }
    }
    if (F<u8>(self, kBreakPending) && !F<u8>(self, kBreakHandled))
        vcall(self, kBreakSlot, self + kHit, 0, 0, sp);
    return ret(self);
}

// Break handler (object, stored hit record): the contents, then destroyed.
GUEST_FN(f_00133e9c) {
    const u32 self = r0, hit = r1;
    const u32 p = E(self).placement.ptr.obj;
    const u32 content = p ? load32(p + kPlacementContent) : 0;
    if (content && gd::equals(ref<WString>(content), kSwarmContent)) {
        spawn_swarm(self, hit, sp);
    } else if (content) {
        f_0017c508(self, lo32(f_000a0798(content, 0, 0, 0, sp)), 1, 0, sp);
    } else {
        f_0017c508(self, lo32(f_00178c14(self, 0, 0, 0, sp)), 1, 0, sp);
    }
    f_00135434(self, 0, 0, 0, sp);
    F<u8>(self, kBreakHandled) = 1;
    return ret(self);
}

// Zero-gravity push (object): weightless, free to turn and sent off in a random direction.
GUEST_FN(f_00133d08) {
    const u32 self = r0;
    if (!(lo32(f_00178d68(self, 0, 0, 0, sp)) & 0xFF)) return ret(self);
    const u32 body = E(self).body.ptr.obj;
    if (!body) return ret(self);
    f_0023cb28(body, kActiveForever, 0, 0, sp);
    const GuestVector angular{{kK2, kK2, kK2, kK1}}, linear{{kK3, kK3, kK3, kK1}};
    body_set_angular_factor(body, gaddr(&angular));
    body_set_linear_factor(body, gaddr(&linear));
    f_0026ab74(body, fbits(kPushMass), gaddr(&linear), 0, sp);
    const GuestVector none{{kK1, kK1, kK1, kK1}};
    f_0026afa8(body, gaddr(&none), 0, 0, sp);
    GuestVector impulse{}, offset{};
    f_002313c8(gaddr(&impulse), 0, 0, 0, sp);
    f_002313c8(gaddr(&offset), 0, 0, 0, sp);
    f_00082a5c(body, gaddr(&impulse), gaddr(&offset), 0, sp);
    return ret(self);
}
