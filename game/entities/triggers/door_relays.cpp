// Two watchers of linked doors. The interlock keeps two doors from being open at once (through
// their nesting counters) and owns world state-mask bits while its first door is open, giving
// them back when both are closed and the player stands on the far side. The break relay breaks
// its door once the level exists and mirrors the door's slow motion into a hotspot's markers.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/entities/triggers/trigger_support.h"
#include "guest_data.h"
#include "protos.h"

// Type 83: build (24), door lookup once the level exists (26), update (33).
GUEST_TABLE(vt_DoorInterlock, f_001c3348, f_001c36f0, f_00137b98, f_001c3020, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c32a8, f_0017fcf8, f_001c33f0, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c31f0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_DoorInterlockMotionState, f_001c3340, f_001c36e8, f_0017ee94, f_0017bf88);
// Type 84.
GUEST_TABLE(vt_DoorBreakRelay, f_001c3aac, f_001c3b54, f_00137b98, f_001c3950, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c3aa0, f_0017fcf8, f_001c39a4, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c3b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_DoorBreakRelayMotionState, f_001c3aa4, f_001c3b4c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_DoorWatcherPointEvents, f_00137bcc);
GUEST_TABLE(vt_DoorWatcherIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_DoorInterlock) / 4 == EntitySlot::Count &&
              sizeof(vt_DoorBreakRelay) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kClassFlags = EF_BODY_NOT_ADDED | EF_NO_MODEL;
// Parameter texts of the interlock and the mask bits they give it.
constexpr const char16_t* kMaskTexts[] = {u"area", u"gravity", u"area_gravity"};
constexpr u32 kMaskBits[] = {128, 1, 129};
// A door's link to the interlock with one of these parameters makes it door A.
constexpr char16_t kDoorA[] = u"first";
constexpr char16_t kDoorAOther[] = u"a";
// The side test: the direction to the player scaled to this length against a mix of the body's
// rotation columns.
constexpr float kUnit = 1.0f;
constexpr float kSideWeight = 0.25f;
// The relay's hotspot: an unlock terminal (a door is a hotspot too, so the door class alone cannot
// tell them apart).
constexpr u32 kRelayHotspotClass = 882019;

DoorInterlock& I(u32 e) { return ref<DoorInterlock>(e); }
DoorBreakRelay& R(u32 e) { return ref<DoorBreakRelay>(e); }

void interlock_tables(u32 e) {
    ent::install_tables(e, vt_DoorInterlock, vt_DoorInterlockMotionState, vt_DoorWatcherPointEvents,
                        vt_DoorWatcherIntervalEvents);
}
void relay_tables(u32 e) {
    ent::install_tables(e, vt_DoorBreakRelay, vt_DoorBreakRelayMotionState, vt_DoorWatcherPointEvents,
                        vt_DoorWatcherIntervalEvents);
}

bool is_a(u32 e, u32 id, u32 sp) { return lo32(vcall(e, EntitySlot::IsA, id, 0, 0, sp)) & 0xFF; }
// A door the watcher may still use: one that has left the world counts as none.
u32 live_door(u32 d) { return ent::live(d); }
bool open(u32 d, u32 sp) { return lo32(f_00120f24(d, 0, 0, 0, sp)) & 0xFF; }

// The player stands on the negative side of the interlock's axis (not on the plane, not NaN).
bool player_behind(u32 self, u32 sp) {
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return false;
    const GuestVector p = ent::position(player, sp), t = ent::position(self, sp);
    float v[3] = {p.v[0] - t.v[0], p.v[1] - t.v[1], p.v[2] - t.v[2]};
    const float scale = kUnit / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const GuestTransform r = trig::body_pose(self);
    float d = 0;
    for (int i = 0; i < 3; i++)
        d += v[i] * scale * (kSideWeight * (r.rows[i][0] + r.rows[i][1]) + r.rows[i][2]);
    return d < 0;
}

void relay_markers(u32 self, u8 on) {
    if (const u32 h = live_door(R(self).hotspot)) ref<HotspotEntity>(h).markersEnabled = on;
}

}  // namespace

// ---- the interlock (type 83) ----

GUEST_FN(f_001c3020) { return ret(r1 == DOOR_INTERLOCK_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// SetState (interlock, state): the doors' counted switches on the edges into and out of states 1
// and 2; state 2 takes the mask bits, state 0 gives them back when the player is behind.
GUEST_FN(f_001c304c) {
    const u32 self = r0;
    DoorInterlock& x = I(self);
    const s32 old = x.state, s = s32(r1);
    x.stateTime = 0.0f;
    x.state = s;
    if (const u32 b = live_door(x.doorB); b && (old == 2) != (s == 2))
        f_001782cc(b, s == 2 ? 1 : 0, 0, 0, sp);
    if (const u32 a = live_door(x.doorA); a && (s == 1) != (old == 1))
        f_001782cc(a, s == 1 ? 1 : 0, 0, 0, sp);
    const u32 world = x.base.world;
    if (s == 2) {
        f_0021b798(world, x.maskBits, 0, 0, sp);
    } else if (s == 0 && (lo32(f_0021b4bc(world, x.maskBits, 0, 0, sp)) & 0xFF)) {
        if (player_behind(self, sp)) f_0021b774(world, x.maskBits, 0, 0, sp);
    }
    return ret(self);
}

// Update (interlock, dt).
GUEST_FN(f_001c31f0) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    DoorInterlock& x = I(self);
    const u32 a = live_door(x.doorA), b = live_door(x.doorB);
    switch (x.state) {
        case 0:
            if (b && open(b, sp))
                f_001c304c(self, 1, 0, 0, sp);
            else if (a && open(a, sp))
                f_001c304c(self, 2, 0, 0, sp);
            break;
        case 1:
            if (b && !open(b, sp)) f_001c304c(self, 0, 0, 0, sp);
            break;
        case 2:
            if (a && !open(a, sp)) f_001c304c(self, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Build (interlock, placement object): the mask bits from the parameter text.
GUEST_FN(f_001c32a8) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 record = trig::record(self);
    if (!record) {
        trig::report_missing(self, "trigger");
        return ret(self);
    }
    for (u32 i = 0; i < 3; i++) {
        if (trig::is(record + offsetof(TriggerRecord, param), kMaskTexts[i], sp)) {
            I(self).maskBits = kMaskBits[i];
            break;
        }
    }
    return ret(self);
}

GUEST_FN(f_001c3348) {
    interlock_tables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c3340) { return f_001c3348(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c36f0) { return ent::destroy_and_free(f_001c3348, r0, sp); }
GUEST_FN(f_001c36e8) { return f_001c36f0(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word): no state until the doors are found.
GUEST_FN(f_001c3384) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    interlock_tables(self);
    DoorInterlock& x = I(self);
    x.state = -1;
    x.stateTime = 0.0f;
    x.maskBits = 0;
    x.doorA = x.doorB = 0;
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// Door lookup (interlock): linked doors become A by their link's parameter, else B; then state 0.
GUEST_FN(f_001c33f0) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    cu::LocalText a1(kDoorA, sp), a2(kDoorAOther, sp);
    trig::each_world_entity(self, [&](u32 e) {
        if (!trig::linked(e, record, sp) || !is_a(e, LOCKABLE_DOOR_CLASS_ID, sp)) return true;
        const bool first = (lo32(f_0017c7a8(e, record, a1.addr(), 0, sp)) & 0xFF) ||
                           (lo32(f_0017c7a8(e, record, a2.addr(), 0, sp)) & 0xFF);
        (first ? I(self).doorA : I(self).doorB) = e;
        return true;
    });
    return f_001c304c(self, 0, 0, 0, sp);
}

// ---- the break relay (type 84) ----

GUEST_FN(f_001c3950) { return ret(r1 == DOOR_BREAK_RELAY_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// SetState (relay, state): the hotspot's markers are off while the door is in slow motion.
GUEST_FN(f_001c397c) {
    const u32 self = r0;
    R(self).stateTime = 0;
    R(self).state = s32(r1);
    relay_markers(self, r1 == 1 ? 0 : 1);
    return ret(self);
}

// Lookup (relay): the linked door and hotspot; the door is broken and given to the world's
// element list. The relay keeps the door in its own word: the hotspot's word there holds its
// marker test flags.
GUEST_FN(f_001c39a4) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!record) return ret(self);
    trig::each_world_entity(self, [&](u32 e) {
        if (!trig::linked(e, record, sp)) return true;
        if (is_a(e, LOCKABLE_DOOR_CLASS_ID, sp)) R(self).door = e;
        if (is_a(e, kRelayHotspotClass, sp)) R(self).hotspot = e;
        return true;
    });
    if (const u32 d = R(self).door) {
        f_00123a0c(d, 0, 0, 0, sp);
        f_0021cabc(R(self).base.world, d, 1, 0, sp);
    }
    return ret(self);
}

GUEST_FN(f_001c3aa0) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    if (!trig::record(r0)) trig::report_missing(r0, "trigger");
    return ret(r0);
}

GUEST_FN(f_001c3aac) {
    relay_tables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c3aa4) { return f_001c3aac(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c3b54) { return ent::destroy_and_free(f_001c3aac, r0, sp); }
GUEST_FN(f_001c3b4c) { return f_001c3b54(r0 - 4, 0, 0, 0, sp); }

GUEST_FN(f_001c3ae8) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    relay_tables(self);
    DoorBreakRelay& x = R(self);
    x.state = x.stateTime = 0;
    x.door = x.hotspot = 0;
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// Update (relay, dt): slow motion of the door switches the hotspot's markers off and back on.
GUEST_FN(f_001c3b98) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    DoorBreakRelay& x = R(self);
    const u32 d = live_door(x.door);
    if (!d) return ret(self);
    const bool slow = ref<Entity>(d).flags & EF_SLOW_MOTION;
    if (x.state == 0 && slow) {
        f_001c397c(self, 1, 0, 0, sp);
    } else if (x.state == 1 && !slow) {
        x.stateTime = 0;
        x.state = 0;
        relay_markers(self, 1);
    }
    return ret(self);
}
