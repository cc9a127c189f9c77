// Creatures that cling to the player (state 10): attaching one to a free holder slot, the
// per-frame step with its damage, the hold modes and the release of all holders; the phases of
// the move to a point (state 11) with the two contact callbacks that end its travel; and the two
// placements other code uses.
#include <cmath>

#include "game/behaviour/behaviour_layout.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kPointW = 1.0f;
// Milliseconds to seconds: the pitch rate and the hold damage are per second.
constexpr float kTimeScale = 0.001f;
// The state-10 pitch returns to rest, faster from above.
constexpr float kPitchDown = -1.0f, kPitchUp = 1.0f;
constexpr float kPitchRest = 0.0f;
// The hold index stays on one slot for this long; the clock's easing curve.
constexpr u32 kHoldClockMs = 1000, kHoldClockCurve = 17;
constexpr s32 kHeldType = 33;
constexpr s32 kNoHold = -1;
// The behaviour event that tells a clinging creature to let go (its position as the value).
constexpr s32 kReleaseEvent = 4;
constexpr char16_t kHoldSound[] = u"player_hold_struggle";
constexpr char16_t kGrabbedSound[] = u"player_grabbed";
constexpr char16_t kGrabbedSting[] = u"player_grabbed_sting";
constexpr char16_t kMoveStartClip[] = u"move_start";
constexpr char16_t kMoveTravelClip[] = u"move_launch";
constexpr char16_t kMoveLandClip[] = u"move_land";
constexpr char16_t kMoveStartSound[] = u"player_move_start";
constexpr char16_t kMoveLandSound[] = u"player_move_land";
constexpr u32 kViewFree = 2, kViewHeld = 5, kViewTravel = 6, kViewLanding = 1;
constexpr u32 kModeFree = 0, kModeTurned = 2, kModeSnap = 6;
constexpr u32 kShortBlendMs = 250, kLongBlendMs = 1000;
// The landing ray: its length along the move direction; the mask leaves out the player's group.
constexpr float kLandingRay = 100.0f;
constexpr float kLandingLift = 1.0f;
constexpr s32 kLandingMask = 0x7FFF & ~PLAYER_GROUP;
// Move block words: the direction of the move.
constexpr u32 kBlockDirection = 11;
// The contacts end the travel when the surface faces the player's up axis closely enough.
constexpr float kContactThresholdA = -0.5f, kContactThresholdB = -0.7f;
constexpr s32 kTravelGroup = 2;
// The contact point's normal (three floats, after its four points).
constexpr u32 CONTACT_NORMAL = 64;
// The placement's collision countdown: group 64 comes back two frames later.
constexpr s32 kPlacementFrames = 2;
// The point at a fixed offset from an entity, in its own coordinates.
constexpr float kOffsetPoint[3] = {0.0f, 1.0f, 0.5f};

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
bool occupied(const SharedSlot& s) { return s.ptr.obj != 0; }
bool alive(u32 e, u32 sp) { return yes(vcall(e, EntitySlot::IsAlive, 0, 0, 0, sp)); }
bool dropped(u32 e) { return (ref<Entity>(e).flags & EF_REMOVED) != 0; }
Vec4 position(u32 e, u32 sp) { return ref<Vec4>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp))); }
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
u32 controller(u32 self, u32 sp) { return lo32(f_0017c790(self, 0, 0, 0, sp)); }
u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }
s32 random_below(s32 n, u32 sp) { return s32(lo32(f_00230b70(0, u32(n), 0, 0, sp))); }
void hold_mode(u32 self, s32 mode, u32 sp) { f_00195000(self, u32(mode), 0, 0, sp); }
void phase_step(u32 self, s32 phase, u32 sp) { f_00194a50(self, u32(phase), 0, 0, sp); }

void camera_mode(const Player& p, u32 mode, u32 ms, u32 sp) {
    if (const u32 c = camera(p)) f_0003ddb4(c, mode, ms, 0, sp);
}
void sound_at_player(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(self, n.addr(), 0, 1, sp);
}
void play_clip(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    vcall(self, EntitySlot::PlayClip, ref<WString>(n.addr()).begin, 0, 0, sp);
}

// A fresh empty reference in the slot; the old one is released.
void empty(SharedSlot& s, u32 sp) { cu::shared_reset(s.ptr, sp); }

// The world's own reference to the entity, when its class test accepts the holder class.
void take_reference(SharedSlot& slot, const Player& p, u32 e, u32 sp) {
    const GameWorld& w = ref<GameWorld>(p.entity.world);
    const s32 index = e ? s32(lo32(f_0021cf6c(p.entity.world, e, 0, 0, sp))) : -1;
    const SharedSlot* entry = index >= 0 ? &cu::slot_at(w.allEntities, u32(index)) : nullptr;
    if (entry && entry->ptr.obj && yes(vcall(entry->ptr.obj, EntitySlot::IsA, HOLDER_CLASS_ID, 0, 0, sp)))
        cu::shared_assign(slot.ptr, entry->ptr, sp);
    else
        empty(slot, sp);
}

// The held creature leaves the scene's collisions and takes part in the player's scene.
void hold_creature(u32 e, u32 scene_arg, u32 sp) {
    f_00178094(e, 1, 0, 0, sp);
    // A class that leaves the slot empty has nothing to do for it.
    if (ref<u32>(ref<Entity>(e).vtable + 4 * PlayerEntityOp::HeldScene))
        vcall(e, PlayerEntityOp::HeldScene, scene_arg, 0, 0, sp);
    f_00178450(e, 0, 0, 0, sp);
}

void world_transform(const Player& p, u32 node, float* m, u32 sp) {
    f_0005c244(gaddr(m), p.entity.model.ptr.obj, node, 0, sp);
}

// The n-th (from 0) slot of the holders that is free (want_free) or occupied.
s32 nth_slot(const Player& p, s32 n, bool want_free) {
    for (s32 i = 0; i < s32(PLAYER_HOLDERS); i++)
        if (occupied(p.holders[i]) != want_free && n-- == 0) return i;
    return -1;
}

void pitch_to_rest(Player& p, s32 elapsed, u32 sp) {
    const float factor = p.viewPitch > 0.0f ? kPitchDown : kPitchUp;
    const float step = float(elapsed) * kTimeScale * pl::tuning_float(TUNING_HOLD10_PITCH_RATE, sp) * factor;
    const float next = p.viewPitch + step;
    if ((step > 0.0f && next > 0.0f) || (step < 0.0f && next < 0.0f))
        p.viewPitch = kPitchRest;
    else
        p.viewPitch = next;
}

void spawn_held(u32 self, Player& p, u32 sp) {
    alignas(16) float m[16] = {};
    m[0] = m[5] = m[10] = m[15] = kPointW;
    if (p.holdNode && p.entity.model.ptr.obj) world_transform(p, p.holdNode, m, sp);
    SharedSlot spawned{};
    f_00226160(gaddr(&spawned), p.entity.world, u32(kHeldType), gaddr(m), StackArgs(sp, {0}).sp);
    const u32 e = spawned.ptr.obj;
    if (e) {
        hold_creature(e, u32(kHeldType), sp);
        f_00172fc4(e, 0, 0, 0, sp);
    }
    take_reference(p.holders[0], p, e, sp);
    cu::shared_reset(spawned.ptr, sp);
}

// The landing point of the third phase: where the move direction meets the level, lifted by the
// player's height; the player's own position when the ray meets nothing.
void landing_point(Player& p, u32 self, u32 sp) {
    const Vec4 v = ref<Vec4>(gaddr(&p.moveBlock[kBlockDirection]));
    const Vec4 from = position(self, sp);
    const Vec4 to{from.x - v.x * kLandingRay, from.y - v.y * kLandingRay, from.z - v.z * kLandingRay,
                  kPointW};
    float fraction = 1.0f;
    const bool clear = yes(f_0021c7d0(p.entity.world, gaddr(&from), gaddr(&to), gaddr(&fraction),
                                      StackArgs(sp, {u32(kLandingMask), 0}).sp));
    if (clear || !std::isfinite(fraction)) {
        p.landingPoint = from;
        return;
    }
    const float lift = pl::tuning_float(TUNING_LANDING_HEIGHT, sp) * kLandingLift;
    p.landingPoint = {from.x + (to.x - from.x) * fraction + v.x * lift,
                      from.y + (to.y - from.y) * fraction + v.y * lift,
                      from.z + (to.z - from.z) * fraction + v.z * lift, kPointW};
}

// The view turns to the move direction while the player's own transform stays as it was.
void turn_view(u32 self, Player& p, u32 sp) {
    const Transform16 saved = p.entity.graphicsTransform;
    const Vec4 v = ref<Vec4>(gaddr(&p.moveBlock[kBlockDirection]));
    f_0017edc0(self, gaddr(&v), 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    if (const u32 c = camera(p)) {
        f_0003ddb4(c, kModeTurned, 0, 0, sp);
        f_0003cd3c(c, 0, 0, 0, sp);
    }
    f_0017edf8(self, gaddr(&saved), 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
}

// The two contact callbacks share this: a contact with a travel surface ends the travel.
void contact_ends_travel(u32 self, u32 contact, u32 other_record, float threshold, u32 sp) {
    const u32 other = other_record ? lo32(f_001a35a0(other_record, 0, 0, 0, sp)) : 0;
    const Player& p = P(self);
    if (!other || p.state != 11 || p.movePhase != 2 || ref<Entity>(other).collisionGroup != kTravelGroup)
        return;
    Vec4 up{};
    f_0017ea40(gaddr(&up), self, 0, 0, sp);
    const Vec4 n = ref<Vec4>(contact + CONTACT_NORMAL);
    if (up.x * n.x + up.y * n.y + up.z * n.z < threshold) phase_step(self, 3, sp);
}

}  // namespace

// Attach (player, creature) -> bool: the creature takes a random free holder slot.
GUEST_FN(f_00195aac) {
    const u32 self = r0, creature = r1;
    Player& p = P(self);
    const s32 s = p.state;
    if (!alive(self, sp) || s == 9 || s == 11 || (s >= 19 && s <= 24) || p.protectionCountdown > 0 ||
        p.holdMode == 2)
        return ret(0);
    s32 n = 0;
    for (const SharedSlot& h : p.holders) n += occupied(h);
    if (n >= s32(PLAYER_HOLDERS)) return ret(0);
    const s32 slot = nth_slot(p, random_below(s32(PLAYER_HOLDERS) - n, sp), true);
    take_reference(p.holders[slot], p, creature, sp);
    hold_creature(creature, 0, sp);
    if (p.holderNodes[slot] && p.entity.model.ptr.obj) {
        alignas(16) float m[16];
        world_transform(p, p.holderNodes[slot], m, sp);
        f_0017edf8(creature, gaddr(m), 0, 0, sp);
    }
    if (p.state != 10) {
        p.savedAimMode = p.aimMode;
        set_state(self, 10, sp);
        hold_mode(self, 0, sp);
    }
    return ret(1);
}

// State-10 step (player, elapsed ms).
GUEST_FN(f_00195280) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    Player& p = P(self);
    pitch_to_rest(p, elapsed, sp);
    s32 present = 0, attacking = 0;
    u32 last = 0;
    for (SharedSlot& h : p.holders) {
        if (!occupied(h)) continue;
        if (dropped(h.ptr.obj)) {
            empty(h, sp);
            continue;
        }
        present++;
        if (alive(h.ptr.obj, sp)) attacking++;
        last = h.ptr.obj;
    }
    f_00054a68(gaddr(&p.holdClock), u32(elapsed), 0, 0, sp);
    if (p.holdIndex == kNoHold || !(p.holdClock.flags & TIMER_RUNNING)) {
        p.holdIndex = kNoHold;
        if (present > 0) {
            p.holdIndex = nth_slot(p, random_below(present, sp), false);
            f_00054a18(gaddr(&p.holdClock), kHoldClockMs, kHoldClockCurve, 0, sp);
        }
    }
    if (p.holdMode == 2) return ret(self);
    if (last) {
        p.holdTimer -= elapsed;
        if (p.holdTimer <= 0) {
            cu::LocalText n(kHoldSound, sp);
            f_0017e1e8(last, n.addr(), 0, 1, sp);
            p.holdTimer = s32(lo32(f_00230b70(u32(pl::tuning_int(TUNING_HOLD_SOUND_MIN, sp)),
                                              u32(pl::tuning_int(TUNING_HOLD_SOUND_MAX, sp)), 0, 0, sp)));
        }
    }
    if (attacking > 0) {
        const float damage = (float(attacking) * pl::tuning_float(TUNING_HOLD_DAMAGE_PER, sp) +
                              pl::tuning_float(TUNING_HOLD_DAMAGE_BASE, sp)) *
                             float(elapsed) * kTimeScale;
        alignas(8) u8 hit[HIT_RECORD_SIZE] = {};
        f_0011de28(gaddr(hit), 0, 0, 0, sp);
        f_0011e2a8(gaddr(hit), last, fbits(damage), 0, sp);
        vcall(self, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
    } else if (present == 0) {
        hold_mode(self, 2, sp);
    }
    return ret(self);
}

// Hold mode change (player, mode).
GUEST_FN(f_00195000) {
    const u32 self = r0;
    const s32 mode = s32(r1);
    Player& p = P(self);
    p.holdMode = mode;
    switch (mode) {
        case 2:
            if (const u32 k = controller(self, sp)) f_000763f0(k, 0, 0, 0, sp);
            spawn_held(self, p, sp);
            break;
        case -1:
            camera_mode(p, kViewFree, kShortBlendMs, sp);
            if (p.savedAimMode) f_00187e54(self, 1, 0, 0, sp);
            set_state(self, 0, sp);
            if (const u32 k = controller(self, sp)) f_000742a4(k, 0, 0, 0, sp);
            break;
        case 0: {
            sound_at_player(self, kGrabbedSound, sp);
            cu::LocalText sting(kGrabbedSting, sp);
            const Vec4 at = position(self, sp);
            f_001c9ac0(sting.addr(), gaddr(&at), 0, 0, sp);
            camera_mode(p, kViewHeld, kShortBlendMs, sp);
            if (const u32 k = controller(self, sp)) f_000741c0(k, 0, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    return ret(self);
}

// Release all (player): every living holder is let go, and the player is free again.
GUEST_FN(f_001957dc) {
    const u32 self = r0;
    Player& p = P(self);
    for (SharedSlot& h : p.holders) {
        const u32 e = h.ptr.obj;
        if (!e || !alive(e, sp) || dropped(e)) continue;
        const Vec4 at = position(e, sp);
        BehaviourEvent event{kReleaseEvent, 0, s32(gaddr(&at))};
        f_0016c7f4(e, gaddr(&event), 0, 0, sp);
        empty(h, sp);
    }
    if (const u32 k = controller(self, sp)) {
        f_00074290(k, 0, 0, 0, sp);
        f_000742a4(k, 0, 0, 0, sp);
    }
    hold_mode(self, kNoHold, sp);
    set_state(self, 0, sp);
    return ret(self);
}

// State-11 phase step (player, phase 1 to 3; another phase ends the move).
GUEST_FN(f_00194a50) {
    const u32 self = r0;
    const s32 phase = s32(r1);
    Player& p = P(self);
    p.movePhase = phase;
    switch (phase) {
        case 1:
            camera_mode(p, kModeFree, 0, sp);
            play_clip(self, kMoveStartClip, sp);
            sound_at_player(self, kMoveStartSound, sp);
            if (const u32 k = controller(self, sp)) ref<InGameController>(k).overlayHold = 0;
            break;
        case 2:
            camera_mode(p, kViewTravel, kLongBlendMs, sp);
            pl::camera_target(p, pl::tuning_float(TUNING_MOVE_FOV, sp),
                              pl::tuning_float(TUNING_MOVE_FOV_RATE, sp), sp);
            play_clip(self, kMoveTravelClip, sp);
            break;
        case 3: {
            float fov = pl::default_fov(p, sp);
            if (const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj)
                fov = asf(lo32(vcall(mode, LEVEL_MODE_FOV_FOR, 3, 0, 0, sp)));
            pl::camera_target(p, fov, pl::tuning_float(TUNING_MOVE_LAND_FOV_RATE, sp), sp);
            landing_point(p, self, sp);
            turn_view(self, p, sp);
            camera_mode(p, kModeSnap, 0, sp);
            camera_mode(p, kModeFree, 0, sp);
            camera_mode(p, kViewLanding, kLongBlendMs, sp);
            play_clip(self, kMoveLandClip, sp);
            sound_at_player(self, kMoveLandSound, sp);
            break;
        }
        default:
            camera_mode(p, kViewFree, kShortBlendMs, sp);
            set_state(self, 0, sp);
            break;
    }
    return ret(self);
}

// Contact callbacks (player, contact, other): the first offers the contact to the entity's event
// handling first; both end the travel of state 11 on a travel surface.
GUEST_FN(f_00194ea8) {
    f_0017d114(r0, r2, 0, 0, sp);
    contact_ends_travel(r0, r1, r2, kContactThresholdA, sp);
    return ret(r0);
}
GUEST_FN(f_00194f54) {
    contact_ends_travel(r0, r1, r2, kContactThresholdB, sp);
    return ret(r0);
}

// Placement (player, point): the player and the camera move there; collisions pause for two
// frames.
GUEST_FN(f_00189378) {
    const u32 self = r0;
    Player& p = P(self);
    const Vec4 old = position(self, sp);
    const Vec4 to = ref<Vec4>(r1);
    float* m = p.entity.graphicsTransform.m;
    m[12] = to.x, m[13] = to.y, m[14] = to.z, m[15] = to.w;
    f_0017802c(self, 0, 0, 0, sp);
    f_0017b4c0(self, 0, 0, 0, sp);
    if (const u32 c = camera(p)) {
        const Vec4 d{to.x - old.x, to.y - old.y, to.z - old.z, 0.0f};
        f_00040118(c, gaddr(&d), 0, 0, sp);
    }
    f_00178450(self, 0, u32(p.entity.collisionMask), 0, sp);
    p.collisionCountdown = kPlacementFrames;
    return ret(self);
}

// Offset point (result, entity): a fixed point in the entity's own coordinates, in the world.
GUEST_FN(f_0018a0e4) {
    const u32 e = r1;
    const Vec4 at = position(e, sp);
    const btTransform t = transform_in(gaddr(&ref<Entity>(e).graphicsTransform));
    const btVector3 o = t.getBasis() * btVector3(kOffsetPoint[0], kOffsetPoint[1], kOffsetPoint[2]);
    ref<Vec4>(r0) = {at.x + o.x(), at.y + o.y(), at.z + o.z(), kPointW};
    return ret(r0);
}
