// The trigger zone (types 38, 39 and 41 to 50): an invisible entity that watches whether the
// player stands inside the box or sphere of its placement. Entering runs the action of its type
// id and fires the placement's enter links; leaving runs the exit action and fires the exit
// links. A zone can be switched off and on and keeps being off in its persistent record. The
// unit also holds the point-in-volume test of the zero-gravity check, the nearest-marker search
// of the creatures and a few small shared operations that other classes' tables name.
#include <cmath>
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/zones/zone_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Vtable group: the entity's operations with the zone's destructors, class test, build, load,
// update and its enter (90) and exit (91) actions.
GUEST_TABLE(vt_TriggerZone, f_00136f6c, f_001370a4, f_00137b98, f_00136d2c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00136f40, f_0013786c, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_00137acc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00137524, f_00137344);
GUEST_TABLE(vt_TriggerZoneMotionState, f_00136f64, f_0013709c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_TriggerZonePointEvents, f_00137bcc);
GUEST_TABLE(vt_TriggerZoneIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The behaviour state whose destructor lives in this unit: its primary table and its two
// clip-listener tables.
GUEST_TABLE(vt_ZoneBehaviourState, f_00137bf0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0);
GUEST_TABLE(vt_ZoneBehaviourStateClipEvents, 0, 0, 0);
GUEST_TABLE(vt_ZoneBehaviourStateRangeEvents, 0, 0, 0);

static_assert(sizeof(vt_TriggerZone) / 4 == TRIGGER_ZONE_PRIMARY_SLOTS);

namespace {

constexpr u32 kZoneFlags = EF_NO_MODEL | EF_BODY_NOT_ADDED;
// The saved boolean: the zone was switched off.
constexpr char16_t kStateKey[] = u"disabled";
constexpr char16_t kEnterLink[] = u"on_enter";
constexpr char16_t kExitLink[] = u"on_exit";
// The environment zone's level names: the first picks the third pair of tuning values on
// platforms with option bit 8, the second is the one level that keeps the default pair on
// platforms with option bit 4.
constexpr char16_t kEnvironmentLevelA[] = u"level_caves";
constexpr char16_t kEnvironmentLevelB[] = u"level_surface";
constexpr u32 kOptionThirdPair = 8, kOptionSecondPair = 4;
constexpr u32 kTuningPair[3][2] = {{904, 916}, {908, 920}, {912, 924}};
// State-mask bits of the world.
constexpr u32 kMaskType39 = 2, kMaskType48 = 128, kMaskZeroGravity = 1;
// The nearest-marker search: the best squared distance starts below 0 (none), and markers
// farther than the limit (squared) are never taken.
constexpr float kNoneYet = -1.0f;
constexpr float kMarkerLimit = 10000.0f;
constexpr u32 kMarkerEntryBytes = 12;

TriggerZone& Z(u32 e) { return ref<TriggerZone>(e); }
u32 placement(u32 e) { return E(e).placement.ptr.obj; }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_TriggerZone, vt_TriggerZoneMotionState, vt_TriggerZonePointEvents,
                        vt_TriggerZoneIntervalEvents);
}

uint64_t construct(u32 r0, u32 r1, u32 r2, u32 sp) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, 0, sp);
    Z(self).enabled = 1;
    store_vtables(self);
    Z(self).inside = 0;
    f_00178014(self, kZoneFlags, 1, 0, sp);
    return ret(self);
}

// Whether a point lies in the placement's volume: the box when there is one, else the sphere
// of a radius above 0; never without a placement.
bool contains(u32 self, u32 point, u32 sp) {
    const u32 p = placement(self);
    if (!p) return false;
    if (const u32 box = load32(p + ZONE_PLACEMENT_BOX))
        return (lo32(f_0017810c(point, box, box + 16, 0, sp)) & 0xFF) != 0;
    const float radius = ref<float>(p + ZONE_PLACEMENT_RADIUS);
    if (!(radius > 0.0f)) return false;
    return (lo32(f_0017ca20(self, point, fbits(radius), 0, sp)) & 0xFF) != 0;
}

u32 world_of(u32 self) { return E(self).world; }

bool level_is(u32 self, const char16_t* name) {
    const u32 w = world_of(self);
    return w && gd::equals(ref<GameWorld>(w).levelName, name);
}

// The environment zone's pair of tuning values by the platform's option word.
const u32* environment_pair(u32 self, u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 options = app ? lo32(f_002054c4(app, 0, 0, 0, sp)) : 0;
    if ((options & kOptionThirdPair) && level_is(self, kEnvironmentLevelA)) return kTuningPair[2];
    if ((options & kOptionSecondPair) && !level_is(self, kEnvironmentLevelB)) return kTuningPair[1];
    return kTuningPair[0];
}

// The message zones' common end: the entity is gone for good and leaves the world.
void message_and_remove(u32 self, fn_t show, bool full, u32 sp) {
    const u32 p = placement(self);
    if (const u32 record = p ? load32(p + ZONE_PLACEMENT_MESSAGE) : 0) {
        const u32 controller = lo32(f_0017c790(0, 0, 0, 0, sp));
        if (full)
            show(controller, record, record + 20, record + 40,
                 StackArgs(sp, {record + 60, load32(record + 80)}).sp);
        else
            show(controller, record, record + 20, record + 40, sp);
    }
    f_0017fb08(self, 0, 0, 0, sp);
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
}

}  // namespace

// Constructors, complete and base-object forms (object, world, type id, 0) -> object.
GUEST_FN(f_00136fe4) { return construct(r0, r1, r2, sp); }
GUEST_FN(f_00137040) { return construct(r0, r1, r2, sp); }

// Destructors with their adjusting entries.
GUEST_FN(f_00136fa8) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00136f6c) { return f_00136fa8(r0, 0, 0, 0, sp); }
GUEST_FN(f_001370a4) { return ent::destroy_and_free(f_00136f6c, r0, sp); }
GUEST_FN(f_00136f64) { return f_00136f6c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0013709c) { return f_001370a4(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): the zone's and the entity's ids.
GUEST_FN(f_00136d2c) { return ret(r1 == TRIGGER_ZONE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): the entity's; a placement with an event text starts the
// zone disabled.
GUEST_FN(f_00136f40) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 p = placement(self);
    if (p && load32(p + ZONE_PLACEMENT_EVENT)) Z(self).enabled = 0;
    return ret(self);
}

// Per-frame update (object, dt): the entity's advance, then the player's crossing of the
// boundary runs the enter or exit action once.
GUEST_FN(f_00137acc) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    TriggerZone& z = Z(self);
    if (!z.enabled) return ret(self);
    const bool was = z.inside != 0;
    bool now = false;
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp))) {
        const u32 where = lo32(vcall(player, EntitySlot::GetPosition, 0, 0, 0, sp));
        now = contains(self, where, sp);
    }
    Z(self).inside = now ? 1 : 0;
    if (!was && now) vcall(self, ZoneSlot::Enter, 0, 0, 0, sp);
    if (was && !now) vcall(self, ZoneSlot::Exit, 0, 0, 0, sp);
    return ret(self);
}

// Enter action (object): the type's own action, then the enter links.
GUEST_FN(f_00137524) {
    const u32 self = r0;
    const u32 world = world_of(self);
    const u32 p = placement(self);
    switch (E(self).typeId) {
        case 38:
            if (const u32 track = p ? load32(p + ZONE_PLACEMENT_TRACK) : 0)
                f_001c671c(lo32(f_001c67dc(0, 0, 0, 0, sp)), track, 0, 0, sp);
            break;
        case 39:
            f_0021b798(world, kMaskType39, 0, 0, sp);
            break;
        case 41:
            f_0021b3ac(world, 0, 0, 0, sp);
            break;
        case 42: {
            const u32* pair = environment_pair(self, sp);
            f_0021c930(world, fbits(ent::tuning(pair[0], sp)), fbits(ent::tuning(pair[1], sp)), 0, sp);
            break;
        }
        case 45:
            f_0017863c(self, 0, 0, 0, sp);
            break;
        case 46:
            message_and_remove(self, f_0006d698, true, sp);
            break;
        case 47:
            message_and_remove(self, f_0006d53c, false, sp);
            break;
        case 48:
            f_0021b798(world, kMaskType48, 0, 0, sp);
            break;
        case 49:
            f_0021b774(world, kMaskType48, 0, 0, sp);
            break;
        case 50:
            f_001c6a20(0, 0, 0, 0, sp);
            f_0021b798(world, kMaskZeroGravity, 0, 0, sp);
            break;
        default:
            break;
    }
    scripted::register_links(self, kEnterLink, sp);
    return ret(self);
}

// Exit action (object): the type's own action, then the exit links.
GUEST_FN(f_00137344) {
    const u32 self = r0;
    const u32 world = world_of(self);
    switch (E(self).typeId) {
        case 38:
            f_001c67d8(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
            break;
        case 39:
            f_0021b774(world, kMaskType39, 0, 0, sp);
            break;
        case 42:
            f_0021c90c(world, 0, 0, 0, sp);
            break;
        case 50:
            f_001c67d4(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
            f_0021b774(world, kMaskZeroGravity, 0, 0, sp);
            break;
        default:
            break;
    }
    scripted::register_links(self, kExitLink, sp);
    return ret(self);
}

// Disable and enable (object): the flag, and the saved state.
GUEST_FN(f_001370e8) {
    Z(r0).enabled = 0;
    ent::save_flag(r0, kStateKey, true, sp);
    return ret(r0);
}
GUEST_FN(f_00137214) {
    Z(r0).enabled = 1;
    ent::save_flag(r0, kStateKey, false, sp);
    return ret(r0);
}

// Load (object): the entity's, then a saved state switches the zone; a member that is not a
// boolean leaves it enabled.
GUEST_FN(f_0013786c) {
    const u32 self = r0;
    f_0017fcf8(self, r1, r2, r3, sp);
    bool disabled = false;
    if (ent::saved_member(self, kStateKey, disabled, sp)) Z(self).enabled = disabled ? 0 : 1;
    return ret(self);
}

// Point-in-volume test (object, point) -> bool.
GUEST_FN(f_00136ef4) { return ret(contains(r0, r1, sp) ? 1 : 0); }

// Nearest marker (out record of 16 words, entity, mask): the entity's body transform, replaced
// by the transform of the nearest world marker of the mask within the limit.
GUEST_FN(f_00136d58) {
    const u32 out = r0, self = r1, mask = r2;
    const u32 body = E(self).body.ptr.obj;
    if (body) body_transform(body, out);
    const u32 world = world_of(self);
    if (!world) return ret(out);
    const ObjectVector& markers = ref<GameWorld>(world).levelPoints;
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    const GuestVector at = ref<GuestVector>(where);
    float best = kNoneYet;
    for (u32 entry = markers.begin; entry + kMarkerEntryBytes <= markers.end; entry += kMarkerEntryBytes) {
        const u32 marker = load32(entry);
        if (!marker || !(load32(marker) & mask)) continue;
        const float dx = at.v[0] - ref<float>(marker + 52), dy = at.v[1] - ref<float>(marker + 56),
                    dz = at.v[2] - ref<float>(marker + 60);
        const float d = dx * dx + dy * dy + dz * dz;
        if (d <= kMarkerLimit && (best < 0.0f || d < best)) {
            std::memcpy(ptr<void>(out), ptr<void>(marker + 4), 64);
            best = d;
        }
    }
    return ret(out);
}

// Small shared operations named by other classes' tables.
GUEST_FN(f_00137b98) { return ret(0, r1); }
GUEST_FN(f_00137bbc) { return ret(0, r1); }
GUEST_FN(f_00137bc4) { return ret(0, r1); }
GUEST_FN(f_00137bd0) { return ret(1); }
GUEST_FN(f_00137bcc) { return ret(r0, r1); }
GUEST_FN(f_00137bec) { return ret(r0); }
GUEST_FN(f_00137ba0) { return ret(lo32(vcall(r0, 17, r1, r2, r3, sp)) & 0xFF); }
GUEST_FN(f_00137bd8) { return ret(s32(load32(r0 + 44)) <= 2 ? 1 : 0); }

// Destructor of the behaviour state (object): its tables, then the behaviour state's own.
GUEST_FN(f_00137bf0) {
    store32(r0, gaddr(vt_ZoneBehaviourState));
    store32(r0 + 4, gaddr(vt_ZoneBehaviourStateClipEvents));
    store32(r0 + 8, gaddr(vt_ZoneBehaviourStateRangeEvents));
    return f_0015ffc0(r0, 0, 0, 0, sp);
}
