// A stop of a moving platform (types 13 and 15): a landing with a call button the player taps to
// bring the platform, lamps that show whether it can be called, and a gate the platform closes
// behind itself. Type 15 is the horizontal platform's passive stop: no markers, lamps or
// collision of its own, only the gate.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 16 answers true, slot 20 takes the owner, slot 21 answers the gate, slot 38 (the model's
// clip has ended) marks the gate closed; slot 95 is the variant query.
GUEST_TABLE(vt_PlatformStop, f_0012bcd8, f_0012bd80, f_00125a78, f_0012bc18, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0012bc54, f_00137b98, f_00137b98, f_00137bd0, f_0012bc7c, f_0012bcc0,
            f_00137b98, f_00048c18, f_0012c0a4, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_0012c580, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_0012bc70, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_0012bf48,
            f_00178008, f_0012bc5c);
GUEST_TABLE(vt_PlatformStopMotionState, f_0012bcd0, f_0012bd78, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PlatformStopPointEvents, f_00137bcc);
GUEST_TABLE(vt_PlatformStopIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kClassId = 882013;
constexpr u32 kPassiveType = 15;
constexpr u32 kSlots = 96;
static_assert(sizeof(vt_PlatformStop) / 4 == kSlots);

struct PlatformStop {
    HotspotEntity base;
    s32 mode;         // +484 0 after build, 1 current, 2 elsewhere
    s32 modeTime;     // +488
    u8 soundPending;  // +492
    u8 pad[3];
    u32 lampNode;    // +496
    u32 readyNode;   // +500
    u32 lockedNode;  // +504
    u32 owner;       // +508 MovingPlatform
    u8 gateClosed;   // +512
    u8 pad2[3];
};
static_assert(offsetof(PlatformStop, mode) == 484 && offsetof(PlatformStop, lampNode) == 496 &&
              offsetof(PlatformStop, owner) == 508 && offsetof(PlatformStop, gateClosed) == 512 &&
              sizeof(PlatformStop) == 516);

constexpr s32 kCurrent = 1, kElsewhere = 2;
// Owner fields: locked.
constexpr u32 kOwnerLocked = 528;
// Tuning: the marker range, the lamp values (ready, busy).
constexpr u32 kTuningRange = 3372;
constexpr u32 kTuningReady = 3380;
constexpr u32 kTuningBusy = 3384;
constexpr float kMarkerSize = 0.5f;
constexpr u32 kPlacementModel = 8;
constexpr char16_t kLampName[] = u"stop_lamp";
constexpr char16_t kReadyName[] = u"stop_ready";
constexpr char16_t kLockedName[] = u"stop_locked";
constexpr char16_t kCollisionName[] = u"stop_collision";
constexpr char16_t kLinkName[] = u"on_call";
constexpr char16_t kCallSound[] = u"stop_call";
constexpr char16_t kGateSound[] = u"stop_gate";
constexpr char16_t kGateClip[] = u"gate_close";

PlatformStop& S(u32 e) { return ref<PlatformStop>(e); }

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_PlatformStop, vt_PlatformStopMotionState, vt_PlatformStopPointEvents,
                        vt_PlatformStopIntervalEvents);
}

u32 model_of(u32 e) {
    const u32 p = E(e).placement.ptr.obj;
    return p ? ref<u32>(p + kPlacementModel) : 0;
}

u32 find(u32 model, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    return lo32(f_00058e54(n.addr(), model, 0, 0, sp));
}

// The platform can be called: it exists and is neither locked nor barred.
bool owner_barred(u32 o) { return o && (ref<u8>(o + kOwnerLocked) || E(o).nestCount > 0); }

void lamp(u32 node, u32 tuning_offset, u32 sp) {
    if (node) f_00058cf4(node, ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + tuning_offset), 0, 0, sp);
}

void play_sound(u32 e, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(e, n.addr(), 0, 0, sp);
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_0012bd14) {
    f_00126384(r0, r1, r2, r3, sp);
    PlatformStop& s = S(r0);
    s.gateClosed = 0;
    store_vtables(s.base.base);
    s.mode = s.modeTime = 0;
    s.soundPending = 0;
    s.lampNode = s.readyNode = s.lockedNode = s.owner = 0;
    return ret(r0);
}

// Destructor and deleting destructor, with their adjusting entries.
GUEST_FN(f_0012bcd8) {
    store_vtables(E(r0));
    return f_001270c4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0012bcd0) { return f_0012bcd8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0012bd80) { return ent::destroy_and_free(f_0012bcd8, r0, sp); }
GUEST_FN(f_0012bd78) { return f_0012bd80(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): the stop's, the hotspot's and the entity's ids.
GUEST_FN(f_0012bc18) { return ret(r1 == kClassId || r1 == kClassId - 2 || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Variant query: the passive stop of the horizontal platform.
GUEST_FN(f_0012bc5c) { return ret(E(r0).typeId == kPassiveType ? 1 : 0); }
GUEST_FN(f_0012bc54) { return ret(1); }
// The gate's clip has ended: the gate is closed.
GUEST_FN(f_0012bc70) {
    S(r0).gateClosed = 1;
    return ret(r0);
}
// The owner (stop, platform).
GUEST_FN(f_0012bc7c) {
    S(r0).owner = r1;
    return ret(r0);
}
GUEST_FN(f_0012bcc0) { return ret(S(r0).gateClosed); }

// Close the gate (stop): the gate clip, and its sound on the next update; nothing once closed.
GUEST_FN(f_0012bc84) {
    if (S(r0).gateClosed) return ret(r0);
    vcall(r0, EntitySlot::PlayClip, gaddr(kGateClip), 0, 0, sp);
    S(r0).soundPending = 1;
    return ret(r0);
}

// Refresh (stop): markers, lamp and the two signs from the mode and the platform's state.
GUEST_FN(f_0012bdc4) {
    const u32 self = r0;
    PlatformStop& s = S(self);
    const u32 o = s.owner;
    const bool barred = owner_barred(o);
    const bool busy = barred || (o && (lo32(f_00127e8c(o, 0, 0, 0, sp)) & 0xFF));
    if (busy) {
        s.base.markersEnabled = 0;
        lamp(s.lampNode, kTuningBusy, sp);
    } else {
        s.base.markersEnabled = s.mode == kElsewhere ? 1 : 0;
        lamp(s.lampNode, s.mode == kElsewhere ? kTuningReady : kTuningBusy, sp);
    }
    if (s.readyNode) f_003674c0(s.readyNode, s.mode == kElsewhere && !barred ? 1 : 0, 0, 0, sp);
    if (s.lockedNode) f_003674c0(s.lockedNode, barred ? 1 : 0, 0, 0, sp);
    return ret(self);
}

// Set current (stop, current): the mode, a refresh, and the stop's collision while the platform
// stands elsewhere.
GUEST_FN(f_0012bee4) {
    const u32 self = r0;
    const bool current = (r1 & 0xFF) != 0;
    S(self).mode = current ? kCurrent : kElsewhere;
    S(self).modeTime = 0;
    f_0012bdc4(self, 0, 0, 0, sp);
    f_00178450(self, current ? 0 : 8, 0xFEE0, 0, sp);
    return ret(self);
}

// Build (object, placement object).
GUEST_FN(f_0012c0a4) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    PlatformStop& s = S(self);
    const u32 model = model_of(self);
    if (E(self).typeId == kPassiveType) {
        f_00178014(self, EF_UPDATE_NEAR_ONLY | EF_BODY_NOT_ADDED, 1, 0, sp);
        s.base.markersEnabled = 0;
        if (model) {
            vcall(self, EntitySlot::ModelNodeSet, model, 1, 0, sp);
            f_00368574(model, 0, 0, 0, sp);
        }
    } else {
        f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
        s.base.range = ent::tuning(kTuningRange, sp);
        s.base.markerSize = kMarkerSize;
        if (model) {
            s.lampNode = find(model, kLampName, sp);
            s.readyNode = find(model, kReadyName, sp);
            s.lockedNode = find(model, kLockedName, sp);
            struct {
                u32 begin, end, cap;
            } nodes{};
            cu::LocalText name(kCollisionName, sp);
            f_00058ab0(gaddr(&nodes), model, name.addr(), 0, sp);
            for (u32 at = nodes.begin; at != nodes.end; at += 4) {
                const u32 parent = ref<u32>(ref<u32>(at) + offsetof(Node, parent));
                if (parent && scene::is_a(parent, CLASS_GROUP, sp)) f_003674c0(parent, 0, 0, 0, sp);
            }
            // The shape builder wants at least one mesh.
            if (nodes.end != nodes.begin) {
                SharedPtr shape{};
                f_001a5df4(gaddr(&shape), gaddr(&nodes), model, 0, sp);
                f_00178598(self, gaddr(&shape), 0, 0, sp);
                shared_release(shape, sp);
            }
            for (u32 at = nodes.begin; at != nodes.end; at += 4) scene::release(ref<u32>(at), sp);
            if (nodes.begin) f_0027e644(nodes.begin, 0, 0, 0, sp);
        }
        E(self).collisionGroup = 8;
        E(self).collisionMask = 0xFEE0;
        f_001269fc(self, 0, 0, 0, sp);
        f_001278a4(self, model, 0, 0, sp);
    }
    s.modeTime = 0;
    s.mode = 0;
    f_0012bdc4(self, 0, 0, 0, sp);
    return ret(self);
}

// Tap reaction (stop): while the platform is elsewhere, call it here.
GUEST_FN(f_0012bf48) {
    const u32 self = r0;
    PlatformStop& s = S(self);
    if (s.mode != kElsewhere) return ret(self);
    if (s.owner && (lo32(f_001298a0(s.owner, self, 0, 0, sp)) & 0xFF)) {
        cu::LocalText link(kLinkName, sp);
        SharedPtr none{};
        ent::shared_empty(none, sp);
        f_0017d5f0(self, link.addr(), gaddr(&none), 0, sp);
        shared_release(none, sp);
        play_sound(self, kCallSound, sp);
    }
    f_0012bdc4(self, 0, 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt): the hotspot's, the mode time, the class's slot 45, and the gate
// sound once the gate clip was started.
GUEST_FN(f_0012c580) {
    const u32 self = r0;
    f_001261e8(self, r1, r2, r3, sp);
    PlatformStop& s = S(self);
    const s32 t = s.modeTime;
    s.modeTime = t + s32(r1);
    vcall(self, EntitySlot::StationOperation, r1, u32(t), 0, sp);
    if (s.soundPending) {
        play_sound(self, kGateSound, sp);
        s.soundPending = 0;
    }
    return ret(self);
}
