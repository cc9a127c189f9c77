// The physics prop's life cycle: its construction (the loose object's contact, grab and
// cooldown fields at their starting values, the struck-entity handle empty), its destruction and
// its class test. The prop's build, update and contact steps are its own operations in its table.
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/props/prop_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The hotspot's operations where the prop has none of its own; slot 24 builds the body, slot 33
// is the prop's update, slot 95 breaks it on a pending impact, slot 96 removes it when it is
// destroyed; its model node and group operations (29, 30) keep what they are given and its
// radius (59) is 0.
GUEST_TABLE(vt_PhysicsProp, f_00134974, f_001351bc, f_00125a78, f_0013458c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00135d68, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_0017dfdc, f_00134a04, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008, f_00135ad0, f_001345c8, f_001345dc);
GUEST_TABLE(vt_PhysicsPropMotionState, f_0013496c, f_001351b4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PhysicsPropPointEvents, f_00137bcc);
GUEST_TABLE(vt_PhysicsPropIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kPropSlots = 98;
static_assert(sizeof(vt_PhysicsProp) / 4 == kPropSlots);

constexpr u32 kClassId = 882024;
using namespace prop;
// The starting value of the contact floats and of both grab bounds, and the first impact-sound
// cooldown.
constexpr float kInitialFloat = 0.0f;
constexpr s32 kInitialSoundCooldown = 500;

void store_vtables(u32 e) {
    ent::install_tables(e, vt_PhysicsProp, vt_PhysicsPropMotionState, vt_PhysicsPropPointEvents,
                        vt_PhysicsPropIntervalEvents);
}

uint64_t construct(u32 self, u32 world, u32 type, u32 word, u32 sp) {
    f_00126384(self, world, type, word, sp);
    store_vtables(self);
    ref<u8>(self + kImpactPending) = 0;
    ref<SharedSlot>(self + kStruck) = {};
    ent::shared_empty(ref<SharedPtr>(self + kStruck), sp);
    for (u32 i = 0; i < kContactFloats; i++) ref<float>(self + kContact + 4 * i) = kInitialFloat;
    ref<float>(self + kContactSpeed) = 0;
    ref<u8>(self + kBreakOnImpact) = 1;
    ref<u8>(self + kBroken) = 0;
    ref<u8>(self + kMayDamage) = 1;
    ref<u8>(self + kGrabLineClear) = 0;
    ref<u8>(self + kGrabHint) = 1;
    ref<float>(self + kGrabRangeLow) = kInitialFloat;
    ref<float>(self + kGrabRangeHigh) = kInitialFloat;
    ref<s32>(self + kDamageCooldown) = 0;
    ref<u8>(self + kFlying) = 0;
    ref<s32>(self + kImpactSoundCooldown) = kInitialSoundCooldown;
    return ret(self);
}

}  // namespace

// Constructors, complete-object and base-object (object, world, type id, word) -> object.
GUEST_FN(f_0013520c) { return construct(r0, r1, r2, r3, sp); }
GUEST_FN(f_00135320) { return construct(r0, r1, r2, r3, sp); }

// Destructors (object): the struck-entity handle goes, then the hotspot's own steps.
GUEST_FN(f_001349bc) {
    const u32 self = r0;
    store_vtables(self);
    f_00065634(self + kStruck, 0, 0, 0, sp);
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_00134974) { return f_001349bc(r0, 0, 0, 0, sp); }
GUEST_FN(f_001351bc) { return ent::destroy_and_free(f_00134974, r0, sp); }
GUEST_FN(f_0013496c) { return f_00134974(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001351b4) { return f_001351bc(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): the prop's, the hotspot's and the entity's ids.
GUEST_FN(f_0013458c) {
    return ret(r1 == kClassId || r1 == HOTSPOT_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
