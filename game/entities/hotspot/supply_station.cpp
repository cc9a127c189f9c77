// The supply station (type 19): a hotspot the player taps, facing it, to move the player's
// supply mode on.
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

GUEST_TABLE(vt_SupplyStation, f_0012d160, f_0012d1e0, f_00125a78, f_0012d0b0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0012d100, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0012d0fc, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_0012d0ec,
            f_00178008);
GUEST_TABLE(vt_SupplyStationMotionState, f_0012d158, f_0012d1d8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SupplyStationPointEvents, f_00137bcc);
GUEST_TABLE(vt_SupplyStationIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_SupplyStation) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

constexpr u32 kClassId = 882015;
// Tuning: the marker range of a station.
constexpr u32 kTuningRange = 3372;

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_SupplyStation, vt_SupplyStationMotionState, vt_SupplyStationPointEvents,
                        vt_SupplyStationIntervalEvents);
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_0012d19c) {
    f_00126384(r0, r1, r2, r3, sp);
    store_vtables(E(r0));
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_0012d160) {
    store_vtables(E(r0));
    return f_001270c4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0012d158) { return f_0012d160(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0012d1e0) { return ent::destroy_and_free(f_0012d160, r0, sp); }
GUEST_FN(f_0012d1d8) { return f_0012d1e0(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): the station's, the hotspot's and the entity's ids.
GUEST_FN(f_0012d0b0) { return ret(r1 == kClassId || r1 == kClassId - 4 || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Per-frame update: the hotspot's.
GUEST_FN(f_0012d0fc) { return f_001261e8(r0, r1, r2, r3, sp); }

// Build (object, placement object): near-only updates, markers that need the player to face them.
GUEST_FN(f_0012d100) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
    HotspotEntity& h = ref<HotspotEntity>(self);
    h.facingTest = 1;
    h.range = ent::tuning(kTuningRange, sp);
    f_001269fc(self, 0, 0, 0, sp);
    const u32 placement = E(self).placement.ptr.obj;
    f_001278a4(self, placement ? ref<u32>(placement + 8) : 0, 0, 0, sp);
    return ret(self);
}

// Tap reaction (object): the player's supply step, whose answer is the station's.
GUEST_FN(f_0012d0ec) {
    const u32 player = lo32(f_00177ff8(r0, 0, 0, 0, sp));
    if (!player) return ret(0);
    return ret(lo32(f_0018b5d8(player, 0, 0, 0, sp)) & 0xFF);
}
