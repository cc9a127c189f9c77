// The type-112 rotating hazard's own operations of this family: its per-tick update (spin,
// animation records, and a hit on the player near its hazard node, then a cooldown), its class
// test and its destructor.
#include "game/entities/entity_support.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

namespace {

constexpr u32 kClassId = 882048;
constexpr u32 kRecords = 372;  // eight 48-byte animation records
constexpr u32 kRecordSize = 48;
constexpr u32 kRecordCount = 8;
constexpr u32 kHazardNode = 756;
constexpr u32 kCooldown = 760;
constexpr u32 kHitRecordSize = 112;
// Tuning: turn per millisecond, hit distance, hit amount, cooldown after a hit.
constexpr u32 kTuningTurn = 2084;
constexpr u32 kTuningReach = 2088;  // float
constexpr u32 kTuningAmount = 2092;
constexpr u32 kTuningCooldown = 2096;

}  // namespace

// The class's vtable group: the entity's operations where the hazard has none of its own; its
// construction, deleting destructor and reset live with the level entities. Slot 28 builds the
// model from the placement name; 62 and 63 hear of contacts (nothing to do).
GUEST_TABLE(vt_SpinningHazard, f_001847dc, f_001848b8, f_00137b98, f_00184650, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001848fc, f_0017fcf8, f_00137b98, f_0017fc70, f_00180874, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0018467c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00178004, f_00178004, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_SpinningHazardMotionState, f_001847d4, f_001848b0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SpinningHazardPointEvents, f_00137bcc);
GUEST_TABLE(vt_SpinningHazardIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

// Class test (object, class id): the hazard's own id and the entity's.
GUEST_FN(f_00184650) { return ret(r1 == kClassId || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Per-tick update (object, dt).
GUEST_FN(f_0018467c) {
    const u32 self = r0, dt = r1;
    f_0017a8d0(self, dt, 0, 0, sp);
    for (u32 i = 0; i < kRecordCount; i++) f_000652f8(self + kRecords + kRecordSize * i, dt, 0, 0, sp);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    f_0017c12c(self, fbits(float(s32(dt)) * ref<float>(tuning + kTuningTurn)), 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    s32& cooldown = ref<s32>(self + kCooldown);
    if (cooldown != 0) cooldown = cooldown - s32(dt) > 0 ? cooldown - s32(dt) : 0;
    const u32 node = load32(self + kHazardNode);
    if (!node || cooldown != 0) return ret(self);
    GuestVector p{};
    f_0005af7c(gaddr(&p), E(self).model.ptr.obj, node, 0, sp);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player || !(lo32(f_0017ca20(player, gaddr(&p), load32(tuning + kTuningReach), 0, sp)) & 0xFF))
        return ret(self);
    alignas(8) u8 hit[kHitRecordSize] = {};
    f_0011de28(gaddr(hit), 0, 0, 0, sp);
    f_0011de9c(gaddr(hit), self, load32(tuning + kTuningAmount), 0, sp);
    vcall(player, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
    ref<s32>(self + kCooldown) = ref<s32>(tuning + kTuningCooldown);
    return ret(self);
}

// Destructor (object): the class owns nothing beyond the entity.
GUEST_FN(f_001847dc) {
    Entity& e = E(r0);
    e.vtable = gaddr(vt_SpinningHazard);
    e.motionStateVtable = gaddr(vt_SpinningHazardMotionState);
    e.pointEventVtable = gaddr(vt_SpinningHazardPointEvents);
    e.intervalEventVtable = gaddr(vt_SpinningHazardIntervalEvents);
    return f_00180648(r0, 0, 0, 0, sp);
}
