// The lockable door (type 11): a hotspot whose control panel grows as the player comes near; a
// tap on the panel opens the door unless it is barred, and the open door closes again once the
// doorway is clear. It blocks or frees its navigation node and its own collision as it closes and
// opens, shows its lock with lights, keeps the lock in its saved record, and can be broken (its
// leaves are driven in door_leaves.cpp).
#include <cmath>

#include "game/camera/animation/animation_types.h"
#include "game/entities/entity_support.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;
namespace dn = door_names;

// Slot 25 loads the lock, 31 takes the model node, 44 plays a clip, 62 is the leaf contact, 72
// and 73 enter and leave slow motion, 74 finds the navigation node, 82 is the aim point, 86
// hears the barred count cross zero, 88 unlocks on the placement's first event text (a door
// placed with that text is built locked), 90 makes the marker area, 93 is the tap reaction. Slot
// 81 (slow motion changed), which the build calls with the clip listener, is the empty operation:
// no class of this table overrides it.
GUEST_TABLE(vt_LockableDoor, f_001212f0, f_001213d4, f_00125a78, f_00120ea4, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00124824, f_00123220, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_0017cbe0, f_0017dfdc, f_00124034, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_001226e4, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00121450, f_001233b4, f_001210bc, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00121518, f_00137b98, f_00137bcc, f_00137b98,
            f_00123c18, f_0017f9a8, f_00123ee8, f_00137bcc, f_001211e0, f_00127b94, f_00125dc4, f_00123c54,
            f_00178008);
GUEST_TABLE(vt_LockableDoorMotionState, f_001212e8, f_001213cc, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_LockableDoorPointEvents, f_001230d8);
GUEST_TABLE(vt_LockableDoorIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The box touch area: destructors, contains, move (by its centre), the centre.
GUEST_TABLE(vt_BoxTouchArea, f_00125ac0, f_001261ec, f_0007d1e4, f_0007d238, f_0007d260, f_0007d270, 0, 0);

static_assert(sizeof(vt_LockableDoor) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

// Tuning offsets.
constexpr u32 kTuningStayDistance = 3368;
constexpr u32 kTuningRange = 3372;
constexpr u32 kTuningClipSoundDistance = 3376;
constexpr u32 kTuningLightOpen = 3380;
constexpr u32 kTuningLightBarred = 3384;
constexpr u32 kTuningPanelTime = 3388;
constexpr u32 kTuningPanelScale = 3392;
constexpr u32 kTuningLightFadeTime = 3396;
constexpr u32 kTuningNavProbeHeight = 2520;
// Placement: the locked word.
constexpr u32 kPlacementLocked = 248;
// The door's constants.
constexpr float kInitialLight = 1.0f;
constexpr float kLightThreshold = 0.01f;
constexpr float kMarkerSize = 1.5f;
constexpr float kNavProbeSide = 0.0f;
constexpr float kNavProbeDepth = 1.0f;
constexpr float kAimHeight = 1.0f;
constexpr float kPointW = 1.0f;
constexpr float kClipLengthUnit = 1000.0f;
constexpr s32 kPulseTime = 250;
constexpr u32 kPulseCurve = 17;
constexpr u32 kAppearCurve = 15;
constexpr u32 kHideCurve = 1;
constexpr u32 kFadeInCurve = 1;
constexpr u32 kFadeOutCurve = 0;
constexpr s32 kSolidGroup = 16;
constexpr s32 kSolidMask = 0xFEE0;
constexpr s32 kAreaSize = 40;
// Effect records of the animated part's meshes: frames, loop frame, columns and rows, and the
// range of their frame time.
constexpr u32 kEffectFrames = 24, kEffectLoop = 8, kEffectColumns = 8, kEffectRows = 8;
constexpr u32 kEffectTimeLow = 35, kEffectTimeHigh = 45;
constexpr u32 kEffectCount = 4;
constexpr u32 kEffectBytes = 48;
// Literals: named events (clip names for slot 44), sounds, clips and links.
constexpr char16_t kEventClosed[] = u"closed";
constexpr char16_t kEventClosedOpenVariant[] = u"closed_open";
constexpr char16_t kEventOpening[] = u"opening";
constexpr char16_t kEventOpen[] = u"open";
constexpr char16_t kEventClosing[] = u"closing";
constexpr char16_t kEventClosingOpenVariant[] = u"closing_open";
constexpr char16_t kEventBroken[] = u"broken";
constexpr char16_t kEventOpenForGood[] = u"open_for_good";
constexpr char16_t kSoundShut[] = u"door_shut";
constexpr char16_t kSoundOpening[] = u"door_opening";
constexpr char16_t kSoundOpen[] = u"door_open";
constexpr char16_t kSoundClosing[] = u"door_closing";
constexpr char16_t kSoundRefused[] = u"door_refused";
constexpr char16_t kSoundStep[] = u"door_step";
constexpr char16_t kMechanismOpenClip[] = u"open";
constexpr char16_t kMechanismCloseClip[] = u"close";
constexpr char16_t kMechanismBusyClip[] = u"open";
constexpr char16_t kReachClip[] = u"close";
constexpr char16_t kStepEvent[] = u"step";
constexpr char16_t kOpenLink[] = u"on_open";
constexpr char16_t kEffectMeshFormat[] = u"fx%d";

LockableDoor& D(u32 e) { return ref<LockableDoor>(e); }
AnimationPlayer& mechanism(u32 e) { return ref<AnimationPlayer>(gaddr(D(e).animation)); }
u32 mechanism_addr(u32 e) { return gaddr(D(e).animation); }
static_assert(sizeof(AnimationPlayer) == sizeof(LockableDoor::animation));
static_assert(offsetof(AnimationPlayer, currentClip) == ANIM_PLAYER_CURRENT_CLIP &&
              offsetof(AnimationPlayer, clipStart) == ANIM_PLAYER_CLIP_START &&
              offsetof(AnimationPlayer, clipEnd) == ANIM_PLAYER_CLIP_END);

void store_vtables(u32 e) {
    ent::install_tables(e, vt_LockableDoor, vt_LockableDoorMotionState, vt_LockableDoorPointEvents,
                        vt_LockableDoorIntervalEvents);
}

s32 tuning_int(u32 offset, u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

u32 player_of(u32 self) {
    const u32 world = E(self).world;
    return world ? ref<GameWorld>(world).target.ptr.obj : 0;
}

bool barred(u32 self) {
    const LockableDoor& d = D(self);
    return d.locked || E(self).nestCount > 0 || d.secondVariant;
}

// The named event is a clip of the door's model: slot 44 takes the name's units.
void send_event(u32 self, const char16_t* name, u32 sp) {
    vcall(self, EntitySlot::PlayClip, gaddr(name), 0, 0, sp);
}

// A sound at the door's position, once.
void sound(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText t(name, sp);
    f_0017e1e8(self, t.addr(), 0, 0, sp);
}
// A sound attached to the door: it becomes the door's current sound, in place of the one before.
void attached_sound(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText t(name, sp);
    f_0017e1e8(self, t.addr(), 0, 1, sp);
}
// The door has no current sound that still plays.
bool quiet(u32 self, u32 sp) {
    const u32 h = E(self).sound.ptr.obj;
    return !h || !(lo32(f_001c6c68(h, 0, 0, 0, sp)) & 0xFF);
}

void visible(u32 node, bool on, u32 sp) {
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

void show_level(u32 node, float level, u32 sp) {
    if (!node) return;
    visible(node, true, sp);
    f_00058da4(node, fbits(level), 0, 0, sp);
}

void scale(u32 node, float s, u32 sp) {
    if (node) f_0036bb94(node, fbits(s), fbits(s), fbits(s), sp);
}

void apply_light(u32 self, u32 sp) {
    const LockableDoor& d = D(self);
    if (!d.nodeLight) return;
    f_00058d2c(d.nodeLight, fbits(d.lightLevel), 0, 0, sp);
    visible(d.nodeLight, d.lightLevel > kLightThreshold, sp);
}

bool counter_running(const TimeCounter& c) { return c.flags & TIMER_RUNNING; }
float counter_value(TimeCounter& c, u32 sp) { return asf(lo32(f_00055744(gaddr(&c), 0, 0, 0, sp))); }

void tell_path_users(u32 self, u32 sp) {
    if (const u32 world = E(self).world) f_0021cfe0(world, 0, 0, 0, sp);
}

void set_nav_passable(u32 self, bool passable, u32 sp) {
    const u32 node = D(self).navNode;
    if (!node) return;
    ref<u8>(node + 8) = passable ? 1 : 0;
    tell_path_users(self, sp);
}

void element_list(u32 self, u32 a, u32 b, u32 sp) {
    if (const u32 world = E(self).world) f_0021cabc(world, self, a, b, sp);
}

// A node below the model by name, or 0.
u32 find_node(u32 root, const char16_t* name, u32 sp) {
    if (!root) return 0;
    cu::LocalText t(name, sp);
    return lo32(f_00058e54(t.addr(), root, 0, 0, sp));
}

void keep_node(u32& slot, u32 node, u32 sp) {
    if (node) scene::add_ref(node, sp);
    slot = node;
}

void start_effects(u32 self, bool on, u32 sp) {
    for (u32 i = 0; i < kEffectCount; i++) {
        const u32 rec = gaddr(D(self).effects[i]);
        if (on)
            f_000652e0(rec, 0, 0, 0, sp);
        else
            f_000652ec(rec, 0, 0, 0, sp);
    }
}

// Distance between the positions of two entities.
float distance(u32 a, u32 b, u32 sp) {
    const GuestVector pa = ent::position(a, sp), pb = ent::position(b, sp);
    const float dx = pa.v[0] - pb.v[0], dy = pa.v[1] - pb.v[1], dz = pa.v[2] - pb.v[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool player_within(u32 self, float range, u32 sp) {
    return lo32(f_0017df54(self, player_of(self), fbits(range), 0, sp)) & 0xFF;
}

// State 5 stays while another entity of the world is in the doorway: its distance to the door
// under the tuning distance scaled by the length of the reach clip.
bool doorway_occupied(u32 self, u32 sp) {
    const u32 world = E(self).world;
    if (!world) return false;
    ObjectVector found{};
    f_002215fc(world, gaddr(&found), 0, 0, sp);
    float reach = ent::tuning(kTuningStayDistance, sp);
    const u32 holder = E(self).model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (player) {
        cu::LocalText clip(kReachClip, sp);
        reach *= float(s32(lo32(f_000519cc(player, clip.addr(), 0, 0, sp)))) / kClipLengthUnit;
    }
    bool occupied = false;
    for (u32 at = found.begin; at != found.end; at += sizeof(SharedSlot)) {
        const u32 other = ref<u32>(at);
        if (other && other != self && distance(self, other, sp) < reach) occupied = true;
    }
    f_00121010(gaddr(&found), 0, 0, 0, sp);
    return occupied;
}

bool animation_running(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    return player && (ref<AnimationPlayer>(player).flags & PLAYER_PLAYING);
}

}  // namespace

// ---- shared-reference releases ----

// General release (shared pointer): the object's deleting destructor or its block's dispose.
GUEST_FN(f_00065634) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Release of a rigid body's reference (shared pointer): its owning block disposes of the body.
GUEST_FN(f_00120f3c) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Destroys a vector of 12-byte shared entries (vector): every entry released, storage freed.
GUEST_FN(f_00121010) {
    ObjectVector& v = ref<ObjectVector>(r0);
    for (u32 at = v.begin; at != v.end; at += sizeof(SharedSlot)) f_00065634(at, 0, 0, 0, sp);
    if (v.begin) cu::global_delete(v.begin, sp);
    v = ObjectVector{};
    return ret(r0);
}

// Position of a UTF-16 substring in a string (string, substring) -> index in code units or -1.
GUEST_FN(f_001213f0) {
    const WString& needle = ref<WString>(r1);
    return f_0005913c(r0, needle.begin, wstring_length(needle), 0, sp);
}

// ---- life cycle ----

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00121598) {
    const u32 self = r0;
    f_00126384(self, r1, r2, r3, sp);
    store_vtables(self);
    LockableDoor& d = D(self);
    d.state = DoorState::Closed;
    d.stateTime = 0;
    d.locked = 0;
    d.navNode = 0;
    f_00054a00(gaddr(&d.lightFade), 0, 0, 0, sp);
    f_00054a00(gaddr(&d.panelTween), 0, 0, 0, sp);
    f_00054a00(gaddr(&d.panelPulse), 0, 0, 0, sp);
    d.nodeDoor = d.nodeLight = d.nodePanel = d.nodeOpen = d.nodeLocked = d.nodeAnimated = 0;
    f_0005236c(mechanism_addr(self), 0, 0, 0, sp);
    for (auto& rec : d.effects) f_000652b8(gaddr(rec), 0, 0, 0, sp);
    d.secondVariant = 0;
    d.lightLevel = kInitialLight;
    for (auto& s : d.leafBody) s = {}, ent::shared_empty(s.ptr, sp);
    for (auto& s : d.leafShape) s = {}, ent::shared_empty(s.ptr, sp);
    for (int i = 0; i < 2; i++) d.openPoint[i] = d.closedPoint[i] = d.leafVelocity[i] = {0, 0, 0, kPointW};
    d.leavesOpening = d.fatalLeaves = 0;
    d.leafProgress = 0;
    for (float& f : d.breakSpeeds) f = 0;
    return ret(self);
}

// Destructor (object).
GUEST_FN(f_001212f0) {
    const u32 self = r0;
    store_vtables(self);
    LockableDoor& d = D(self);
    door::release_leaves(self, sp);
    f_0011339c(gaddr(&d.leafShape[1].ptr), 0, 0, 0, sp);
    f_0011339c(gaddr(&d.leafShape[0].ptr), 0, 0, 0, sp);
    f_00120f3c(gaddr(&d.leafBody[1].ptr), 0, 0, 0, sp);
    f_00120f3c(gaddr(&d.leafBody[0].ptr), 0, 0, 0, sp);
    f_00052790(mechanism_addr(self), 0, 0, 0, sp);
    for (u32* n : {&d.nodeAnimated, &d.nodeLocked, &d.nodeOpen, &d.nodePanel, &d.nodeLight, &d.nodeDoor}) {
        f_0003da64(*n, 0, 0, 0, sp);
        *n = 0;
    }
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_001212e8) { return f_001212f0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001213d4) { return ent::destroy_and_free(f_001212f0, r0, sp); }
GUEST_FN(f_001213cc) { return f_001213d4(r0 - 4, 0, 0, 0, sp); }

// Marker area (result shared pointer, door): a 40 x 40 box area in a disposing block.
GUEST_FN(f_001211e0) {
    const u32 out = r0;
    const u32 area = ent::alloc_object(sizeof(BoxTouchArea), sp);
    if (area)
        ref<BoxTouchArea>(area) = {
            {gaddr(vt_BoxTouchArea), TOUCH_AREA_BOX, 1, {}}, 0, 0, kAreaSize, kAreaSize};
    ref<SharedPtr>(out) = cu::shared_owning(area, gaddr(vt_HotspotOwningBlock), sp);
    return ret(out);
}

// ---- solidity, navigation and lights ----

// Solid or passable (door, solid).
GUEST_FN(f_00121050) {
    const u32 self = r0;
    const bool solid = (r1 & 0xFF) != 0;
    if (D(self).state == DoorState::Broken) return ret(self);
    if (solid)
        f_00178450(self, kSolidGroup, kSolidMask, 0, sp);
    else
        f_00178450(self, 0, 0, 0, sp);
    set_nav_passable(self, !solid, sp);
    return ret(self);
}

// Finds the navigation node the door covers (door).
GUEST_FN(f_001210bc) {
    const u32 self = r0;
    const u32 world = E(self).world;
    if (!world) return ret(self);
    LockableDoor& d = D(self);
    GuestVector p = ent::position(self, sp);
    const float up = ent::tuning(kTuningNavProbeHeight, sp);
    p.v[0] += kNavProbeSide, p.v[1] += up, p.v[2] += kNavProbeSide;
    if (d.secondVariant) {
        GuestTransform t{};
        door::body_pose(self, gaddr(&t));
        const float local[3] = {kNavProbeSide, up, kNavProbeDepth};
        for (int r = 0; r < 3; r++)
            p.v[r] += t.rows[r][0] * local[0] + t.rows[r][1] * local[1] + t.rows[r][2] * local[2];
    }
    d.navNode = lo32(f_001a1834(world + offsetof(GameWorld, navGraph), gaddr(&p), 0, 0, sp));
    if (d.navNode) ref<u8>(d.navNode + 8) = d.secondVariant;
    return ret(self);
}

// Refreshes the lights (door).
GUEST_FN(f_00121900) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    const bool no = barred(self);
    visible(d.nodeOpen, !no, sp);
    visible(d.nodeLocked, no, sp);
    if (d.nodeLight) {
        f_00058cf4(d.nodeLight, tuning_word(no ? kTuningLightBarred : kTuningLightOpen, sp), 0, 0, sp);
        apply_light(self, sp);
    }
    return ret(self);
}

// Lock (door): stored at once.
GUEST_FN(f_001219f0) {
    const u32 self = r0;
    D(self).locked = 1;
    f_00121900(self, 0, 0, 0, sp);
    ent::save_flag(self, dn::kLockKey, true, sp);
    return ret(self);
}

// Unlock (door): a door open for good closes instead.
GUEST_FN(f_00123ee8) {
    const u32 self = r0;
    if (D(self).state == DoorState::OpenForGood) {
        f_00123404(self, DoorState::Closing, 0, 0, sp);
        return ret(self);
    }
    D(self).locked = 0;
    f_00121900(self, 0, 0, 0, sp);
    ent::save_flag(self, dn::kLockKey, false, sp);
    return ret(self);
}

// Releases the lock without saving it (door).
GUEST_FN(f_001219dc) {
    D(r0).locked = 0;
    return f_00121900(r0, 0, 0, 0, sp);
}

// The barred count crossed zero (door, barred).
GUEST_FN(f_00123c18) {
    const u32 self = r0;
    f_00121900(self, 0, 0, 0, sp);
    const s32 s = D(self).state;
    if ((r1 & 0xFF) && (s == DoorState::Opening || s == DoorState::Open))
        f_00123404(self, DoorState::Closing, 0, 0, sp);
    return ret(self);
}

// Load (door): the entity's, then the saved lock.
GUEST_FN(f_00123220) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    // In place now, and the level's navigation graph built: the door takes the link it covers,
    // so that a shut door keeps the path search from routing through it.
    f_001210bc(self, 0, 0, 0, sp);
    if (!ent::has_record(self, sp)) return ret(self);
    const bool unset = ent::saved_flag(self, dn::kLockKey, false, sp);
    const bool set = ent::saved_flag(self, dn::kLockKey, true, sp);
    // Both reads agree only when the record holds the key.
    if (unset == set) {
        D(self).locked = set ? 1 : 0;
        f_00121900(self, 0, 0, 0, sp);
    }
    return ret(self);
}

// Aim point (result record, door): above the door along its second axis.
GUEST_FN(f_00121518) {
    const u32 out = r0, self = r1;
    const GuestVector p = ent::position(self, sp);
    GuestVector axis{};
    f_0017ea40(gaddr(&axis), self, 0, 0, sp);
    GuestVector& o = ref<GuestVector>(out);
    for (int i = 0; i < 3; i++) o.v[i] = p.v[i] + axis.v[i] * kAimHeight;
    o.v[3] = kPointW;
    return ret(out);
}

// ---- states ----

// Set state (door, state).
GUEST_FN(f_00123404) {
    const u32 self = r0;
    const s32 next = s32(r1);
    LockableDoor& d = D(self);
    const s32 previous = d.state;
    ref<HotspotEntity>(self).markersEnabled = 0;
    d.stateTime = 0;
    d.state = next;
    switch (next) {
        case DoorState::Closed:
            f_00121900(self, 0, 0, 0, sp);
            send_event(self, d.secondVariant ? kEventClosedOpenVariant : kEventClosed, sp);
            visible(d.nodePanel, false, sp);
            if (previous == DoorState::Closing) {
                attached_sound(self, kSoundShut, sp);
                f_00121050(self, 1, 0, 0, sp);
                element_list(self, 0, 1, sp);
                f_00054a18(gaddr(&d.lightFade), u32(tuning_int(kTuningLightFadeTime, sp)), kFadeOutCurve, 0,
                           sp);
            }
            break;
        case DoorState::PanelAppearing:
            show_level(d.nodePanel, 0.0f, sp);
            f_00054a18(gaddr(&d.panelTween), u32(tuning_int(kTuningPanelTime, sp)), kAppearCurve, 0, sp);
            ref<HotspotEntity>(self).markersEnabled = 1;
            break;
        case DoorState::PanelShown:
            show_level(d.nodePanel, 1.0f, sp);
            ref<HotspotEntity>(self).markersEnabled = 1;
            break;
        case DoorState::PanelHiding:
            show_level(d.nodePanel, 1.0f, sp);
            f_00054a18(gaddr(&d.panelTween), u32(tuning_int(kTuningPanelTime, sp)), kHideCurve, 0, sp);
            break;
        case DoorState::Opening: {
            send_event(self, kEventOpening, sp);
            attached_sound(self, kSoundOpening, sp);
            f_00054a18(gaddr(&d.lightFade), u32(tuning_int(kTuningLightFadeTime, sp)), kFadeInCurve, 0, sp);
            element_list(self, 1, 0, sp);
            cu::LocalText clip(kMechanismOpenClip, sp);
            if (d.nodeAnimated) f_00054594(mechanism_addr(self), clip.addr(), 0, 0, sp);
            break;
        }
        case DoorState::Open:
            send_event(self, kEventOpen, sp);
            sound(self, kSoundOpen, sp);
            f_00178450(self, 0, 0, 0, sp);
            set_nav_passable(self, true, sp);
            break;
        case DoorState::Closing: {
            send_event(self, d.secondVariant ? kEventClosingOpenVariant : kEventClosing, sp);
            scale(d.nodePanel, 1.0f, sp);
            f_00178450(self, kSolidGroup, kSolidMask, 0, sp);
            set_nav_passable(self, false, sp);
            cu::LocalText clip(kMechanismCloseClip, sp);
            if (d.nodeAnimated) f_00054594(mechanism_addr(self), clip.addr(), 0, 0, sp);
            break;
        }
        case DoorState::Broken:
            visible(d.nodeLight, false, sp);
            send_event(self, kEventBroken, sp);
            break;
        case DoorState::OpenForGood:
            send_event(self, kEventOpenForGood, sp);
            f_00178450(self, 0, 0, 0, sp);
            set_nav_passable(self, true, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Tap reaction (door): an unbarred door opens; a barred one pulses its panel.
GUEST_FN(f_00123c54) {
    const u32 self = r0;
    const s32 s = D(self).state;
    if (s != DoorState::PanelAppearing && s != DoorState::PanelShown) return ret(self);
    if (!barred(self)) {
        cu::LocalText link(kOpenLink, sp);
        SharedPtr none{};
        ent::shared_empty(none, sp);
        f_0017d5f0(self, link.addr(), gaddr(&none), 0, sp);
        shared_release(none, sp);
        f_0017863c(self, 0, 0, 0, sp);
        f_00123404(self, DoorState::Opening, 0, 0, sp);
        return ret(self);
    }
    attached_sound(self, kSoundRefused, sp);
    f_00054a18(gaddr(&D(self).panelPulse), u32(kPulseTime), kPulseCurve, 0, sp);
    return ret(self);
}

// Clip events of the door's model (listener): a step event near the player plays a sound.
GUEST_FN(f_001230e0) {
    const u32 self = r0, event = r1;
    if (!event || !(lo32(f_000474b4(event, gaddr(kStepEvent), 0, 0, sp)) & 0xFF)) return ret(self);
    if (player_within(self, ent::tuning(kTuningClipSoundDistance, sp), sp)) sound(self, kSoundStep, sp);
    return ret(self);
}
GUEST_FN(f_001230d8) { return f_001230e0(r0 - 8, r1, r2, r3, sp); }

// ---- build and update ----

// Build (door, placement object).
GUEST_FN(f_00124824) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    LockableDoor& d = D(self);
    HotspotEntity& h = d.base;
    h.base.collisionGroup = kSolidGroup;
    h.base.collisionMask = kSolidMask;
    d.locked = 0;
    h.range = ent::tuning(kTuningRange, sp);
    h.markerSize = kMarkerSize;
    const u32 placement = E(self).placement.ptr.obj;
    if (placement && ref<u32>(placement + kPlacementLocked)) d.locked = 1;
    const u32 root = placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0;

    u32 a = find_node(root, dn::kDoorNode, sp);
    if (!a) {
        a = find_node(root, dn::kDoorNodeOpen, sp);
        if (a) d.secondVariant = 1;
    }
    if (!a) return ret(self);
    keep_node(d.nodeDoor, a, sp);
    vcall(self, EntitySlot::ModelNodeSet, a, 1, 0, sp);
    // The door's part now hangs below the holder, which the build left without a player: the
    // holder takes one bound to its node with the level's clip definition (the level scene's
    // holder, as the level object answers it), so the door's clips move the part's leaves.
    f_0017920c(self, a, 0, 0, sp);
    const u32 holder = E(self).model.ptr.obj;
    if (const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0)
        ref<AnimationPlayer>(player).eventListener = self + 8;
    vcall(self, EntitySlot::SlowMotionChanged, 0, self + 8, 0, sp);

    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, root, 0, 0, sp);

    keep_node(d.nodeLight, find_node(root, dn::kLightNode, sp), sp);
    keep_node(d.nodePanel, find_node(root, dn::kPanelNode, sp), sp);
    keep_node(d.nodeOpen, find_node(root, dn::kOpenableNode, sp), sp);
    keep_node(d.nodeLocked, find_node(root, dn::kLockedNode, sp), sp);
    keep_node(d.nodeAnimated, find_node(root, dn::kAnimatedNode, sp), sp);
    apply_light(self, sp);
    scale(d.nodePanel, 1.0f, sp);
    if (const u32 f = d.nodeAnimated) {
        ref<Object3D>(f).animation_enabled = 0;
        visible(f, false, sp);
        u32 reference = f;
        f_00053284(mechanism_addr(self), gaddr(&reference),
                   holder ? holder + offsetof(ModelHolder, definition) : 0, 0, sp);
        f_00053d3c(mechanism_addr(self), 0, 0, 0, sp);
        for (u32 i = 1; i <= kEffectCount; i++) {
            WString name{};
            cu::wstr_empty(name, sp);
            f_0009e314(gaddr(&name), gaddr(kEffectMeshFormat), i, 0, sp);
            const u32 mesh = lo32(f_00059618(gaddr(&name), f, 0, 0, sp));
            cu::wstr_free(name, sp);
            const u32 time = lo32(f_00230b70(kEffectTimeLow, kEffectTimeHigh, 0, 0, sp));
            f_0006541c(gaddr(d.effects[i - 1]), mesh, kEffectFrames, kEffectLoop,
                       StackArgs(sp, {time, kEffectColumns, kEffectRows}).sp);
        }
    }

    struct {
        u32 begin, end, cap;
    } collision{};
    cu::LocalText cname(dn::kCollisionNode, sp);
    f_00058ab0(gaddr(&collision), root, cname.addr(), 0, sp);
    if (collision.begin != collision.end) {
        SharedPtr shape{};
        u32 list[2] = {collision.begin, collision.end};
        f_001a5df4(gaddr(&shape), gaddr(list), root, 0, sp);
        f_00178598(self, gaddr(&shape), 0, 0, sp);
        f_0011339c(gaddr(&shape), 0, 0, 0, sp);
        for (u32 at = collision.begin; at != collision.end; at += 4) {
            const u32 n = ref<u32>(at);
            visible(n, false, sp);
            if (n && scene::is_a(n, CLASS_GROUP, sp)) {
                const Group& g = ref<Group>(n);
                if (g.children_end - g.children_begin == 4) visible(ref<u32>(g.children_begin), false, sp);
            }
        }
    }
    for (u32 at = collision.begin; at != collision.end; at += 4) scene::release(ref<u32>(at), sp);
    if (collision.begin) cu::global_delete(collision.begin, sp);

    f_00123404(self, d.secondVariant ? DoorState::OpenForGood : DoorState::Closed, 0, 0, sp);
    return ret(self);
}

// Per-frame update (door, elapsed ms).
GUEST_FN(f_00124034) {
    const u32 self = r0;
    LockableDoor& d = D(self);
    if (d.state != DoorState::Broken && !(E(self).flags & EF_VISIBLE)) return ret(self);
    f_001261e8(self, r1, r2, r3, sp);
    d.stateTime += s32(r1);

    if (animation_running(self)) {
        const u32 player = ref<ModelHolder>(E(self).model.ptr.obj).player.ptr.obj;
        if (d.state == DoorState::Broken)
            f_00122294(self, r1, 0, 0, sp);
        else
            f_00053d3c(player, r1, 0, 0, sp);
    }

    if (d.nodeAnimated) {
        f_00053d3c(mechanism_addr(self), r1, 0, 0, sp);
        const bool playing = mechanism(self).flags & PLAYER_PLAYING;
        if (!playing) {
            const bool busy =
                lo32(f_000474b4(gaddr(&mechanism(self).currentClip), gaddr(kMechanismBusyClip), 0, 0, sp)) &
                0xFF;
            start_effects(self, busy, sp);
        }
        visible(d.nodeAnimated, playing, sp);
        for (auto& rec : d.effects) f_000652f8(gaddr(rec), r1, 0, 0, sp);
    }

    if (counter_running(d.lightFade)) {
        f_00054a68(gaddr(&d.lightFade), r1, 0, 0, sp);
        d.lightLevel = counter_value(d.lightFade, sp);
        apply_light(self, sp);
    }

    if (counter_running(d.panelTween) || counter_running(d.panelPulse)) {
        const bool pulse = counter_running(d.panelPulse);
        f_00054a68(gaddr(&d.panelTween), r1, 0, 0, sp);
        f_00054a68(gaddr(&d.panelPulse), r1, 0, 0, sp);
        const float unit = ent::tuning(kTuningPanelScale, sp);
        float s = unit != 0.0f ? counter_value(d.panelTween, sp) / unit : 0.0f;
        if (pulse) s += counter_value(d.panelPulse, sp);
        scale(d.nodePanel, s, sp);
        show_level(d.nodePanel, s, sp);
    }

    const float range = d.base.range;
    switch (d.state) {
        case DoorState::Closed:
            if (player_within(self, range, sp)) f_00123404(self, DoorState::PanelAppearing, 0, 0, sp);
            break;
        case DoorState::PanelAppearing:
            if (!counter_running(d.panelTween)) f_00123404(self, DoorState::PanelShown, 0, 0, sp);
            break;
        case DoorState::PanelShown:
            if (!player_within(self, range, sp)) f_00123404(self, DoorState::PanelHiding, 0, 0, sp);
            break;
        case DoorState::PanelHiding:
            if (!counter_running(d.panelTween)) f_00123404(self, DoorState::Closed, 0, 0, sp);
            break;
        case DoorState::Opening:
            if (!animation_running(self)) f_00123404(self, DoorState::Open, 0, 0, sp);
            break;
        case DoorState::Open:
            if (player_within(self, ent::tuning(kTuningStayDistance, sp), sp)) break;
            if (doorway_occupied(self, sp)) break;
            f_00123404(self, DoorState::Closing, 0, 0, sp);
            break;
        case DoorState::Closing:
            // The closing sound is the door's own, started when no sound of the door still plays:
            // as a sound at the door's position it would leave the door without a current sound
            // and start again on every frame of the closing, and behind the opening sound (which
            // stays the door's sound once it has ended) it would never play.
            if (quiet(self, sp)) attached_sound(self, kSoundClosing, sp);
            if (!animation_running(self)) f_00123404(self, DoorState::Closed, 0, 0, sp);
            break;
        case DoorState::Broken:
            door::broken_update(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}
