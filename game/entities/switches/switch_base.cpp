// The switch base: a hotspot that is either armed or activated, counts the time in its state,
// enters a state through its own arm (97) and activate (96) operations, and shows the activated
// state (95) when its persistent record says it was activated.
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/gamedata/level_helpers.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The switch base's own group: the hotspot's operations with the switch's class test, build,
// load and update; its three state operations do nothing here.
GUEST_TABLE(vt_SwitchBase, f_00134280, f_00134548, f_00125a78, f_00134184, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98, f_00137b98,
            f_00048c18, f_00134228, f_00134344, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_0017cbe0, f_0017dfdc, f_00134208, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004, f_00178008,
            f_001341c0, f_001341c0, f_001341c0);
GUEST_TABLE(vt_SwitchBaseMotionState, f_00134278, f_00134540, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SwitchBasePointEvents, f_00137bcc);
GUEST_TABLE(vt_SwitchBaseIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_SwitchBase) / 4 == SWITCH_PRIMARY_SLOTS);

namespace {

// Tuning: the marker range.
constexpr u32 kTuningRange = 3372;
constexpr s32 kCollisionGroup = 16, kCollisionMask = 0xFEE0;
// The subclass's operation that shows the activated state without side effects.
constexpr u32 kShowActivatedSlot = 95;

SwitchBase& S(u32 e) { return ref<SwitchBase>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_SwitchBase, vt_SwitchBaseMotionState, vt_SwitchBasePointEvents,
                        vt_SwitchBaseIntervalEvents);
}

}  // namespace

// Constructor, base-object form (object, world, type id, word) -> object.
GUEST_FN(f_001342f8) {
    const u32 self = r0;
    f_00126384(self, r1, r2, r3, sp);
    S(self).stateTime = 0;
    store_vtables(self);
    S(self).state = SWITCH_ARMED;
    return ret(self);
}

// Destructors (complete-object, base-object, deleting) and the adjusting entries.
GUEST_FN(f_001342bc) {
    store_vtables(r0);
    return f_001270c4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00134280) { return f_001342bc(r0, 0, 0, 0, sp); }
GUEST_FN(f_00134548) { return ent::destroy_and_free(f_00134280, r0, sp); }
GUEST_FN(f_00134278) { return f_00134280(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00134540) { return f_00134548(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the hotspot's and the entity's ids.
GUEST_FN(f_00134184) {
    const u32 id = r1;
    return ret(id == SWITCH_BASE_CLASS_ID || id == SWITCH_BASE_CLASS_ID - 12 || id == ENTITY_CLASS_ID ? 1
                                                                                                      : 0);
}

// Set state (object, state): the counter restarts; arm and activate run their operations.
GUEST_FN(f_001341c4) {
    const u32 self = r0;
    const s32 state = s32(r1);
    S(self).stateTime = 0;
    S(self).state = state;
    if (state == SWITCH_ARMED) vcall(self, HotspotSlot::Arm, 0, 0, 0, sp);
    if (state == SWITCH_ACTIVATED) vcall(self, HotspotSlot::Activate, 1, 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt): the hotspot's, then the time in the state.
GUEST_FN(f_00134208) {
    const u32 self = r0;
    f_001261e8(self, r1, r2, r3, sp);
    S(self).stateTime = s32(u32(S(self).stateTime) + r1);
    return ret(self);
}

// Build (object, placement object): the hotspot's, the switch collision, updates only near the
// player, markers that need a line of sight and the tuning's range.
GUEST_FN(f_00134228) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    E(self).collisionGroup = kCollisionGroup;
    E(self).collisionMask = kCollisionMask;
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
    S(self).hotspot.needsSight = 1;
    S(self).hotspot.range = ent::tuning(kTuningRange, sp);
    return ret(self);
}

// Load (object): the entity's, then a stored activation shows the activated state.
GUEST_FN(f_00134344) {
    const u32 self = r0;
    f_0017fcf8(self, r1, r2, r3, sp);
    if (ent::saved_flag(self, SWITCH_ACTIVATED_KEY, false, sp)) vcall(self, kShowActivatedSlot, 0, 0, 0, sp);
    return ret(self);
}

// The empty operation: its arguments back.
GUEST_FN(f_001341c0) { return ret(r0, r1); }
