// The damage zone (type 40): a trigger zone that hurts the player at a fixed interval while the
// player stays inside, with the interval and amount of its placement's damage record. A zone
// whose placement has no damage record stays inert (said once on standard error); a disabled
// zone does not hurt.
#include <cstdio>

#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The zone's operations with the damage zone's destructors, class test, build and update.
GUEST_TABLE(vt_DamageZone, f_00136c48, f_00136ce8, f_00137b98, f_00136b54, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00136c28, f_0013786c, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00136b90, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00137524, f_00137344);
GUEST_TABLE(vt_DamageZoneMotionState, f_00136c40, f_00136ce0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_DamageZonePointEvents, f_00137bcc);
GUEST_TABLE(vt_DamageZoneIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

DamageZone& D(u32 e) { return ref<DamageZone>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_DamageZone, vt_DamageZoneMotionState, vt_DamageZonePointEvents,
                        vt_DamageZoneIntervalEvents);
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00136c84) {
    const u32 self = r0;
    f_00137040(self, r1, r2, 0, sp);
    D(self).suppressed = 0;
    D(self).countdown = 0;
    store_vtables(self);
    f_00178014(self, EF_NO_MODEL | EF_BODY_NOT_ADDED, 1, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_00136c48) {
    store_vtables(r0);
    return f_00136fa8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00136ce8) { return ent::destroy_and_free(f_00136c48, r0, sp); }
GUEST_FN(f_00136c40) { return f_00136c48(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00136ce0) { return f_00136ce8(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the trigger zone's and the entity's.
GUEST_FN(f_00136b54) {
    const u32 id = r1;
    return ret(id == DAMAGE_ZONE_CLASS_ID || id == DAMAGE_ZONE_CLASS_ID + 1 || id == ENTITY_CLASS_ID ? 1 : 0);
}

// Build (object, placement object): the zone's, the countdown at 0.
GUEST_FN(f_00136c28) {
    f_00136f40(r0, r1, r2, r3, sp);
    D(r0).countdown = 0;
    return ret(r0);
}

// Per-frame update (object, dt): while the player is inside, a hit every interval.
GUEST_FN(f_00136b90) {
    const u32 self = r0;
    f_00137acc(self, r1, r2, r3, sp);
    DamageZone& z = D(self);
    // A zone that has been switched off hurts no more, even when the player was inside it at
    // that moment (the inside flag keeps its last value while the zone is off).
    if (!z.zone.inside || !z.zone.enabled || z.suppressed) return ret(self);
    const u32 placement = E(self).placement.ptr.obj;
    const u32 record = placement ? load32(placement + ZONE_PLACEMENT_DAMAGE) : 0;
    if (!record) {
        std::fprintf(stderr, "[ZONE] damage zone without a damage record: inert\n");
        z.suppressed = 1;
        return ret(self);
    }
    const s64 left = s64(z.countdown) - s64(s32(r1));
    z.countdown = left < INT32_MIN ? INT32_MIN : s32(left);
    if (z.countdown > 0) return ret(self);
    const u32 amount = load32(record + 4);
    u8 hit[112] = {};
    f_0011de28(gaddr(hit), 0, 0, 0, sp);
    f_0011de9c(gaddr(hit), self, amount, 0, sp);
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp)))
        vcall(player, EntitySlot::TakeHit, gaddr(hit), amount, 0, sp);
    z.countdown = s32(load32(record));
    return ret(self);
}
