// The pounce of the type-33 creature and its hold on the player. The pounce crouches, then
// launches the body at the target (or, unaimed, in a random direction) with its own gravity; a
// contact with level geometry after half a second, a stall or a low speed ends it, a fall far
// below the launch point ends the creature, and a player it catches on an aimed pounce (who
// accepts) turns it into the hold, which plays its holding clips until an event ends the
// creature.
//
// Without a target an aimed pounce launches like an unaimed one.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_support.h"
#include "game/creatures/types_b_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr char16_t kCrouchClip[] = u"pounce_crouch", kFlightClip[] = u"pounce_flight";
constexpr char16_t kGrabClip[] = u"latch_grab", kHoldClip[] = u"latch_hold";
constexpr u32 kCrouchFlags = 16, kFlightFlags = 24, kHoldFlags = 0;
// The launch direction's length, w and the fixed gravity components; the gravity after a
// contact and while latched; the stall distance and minimum speed; the fall depth.
constexpr float kAimLength = 1.0f, kLaunchW = 0.0f, kContactGravity = 0.0f, kHoldGravity = 0.0f;
constexpr float kStallDistance = 0.1f, kFallDepth = 10.0f;
constexpr s32 kContactDelayMs = 500, kStallMs = 250;
constexpr u32 kSlowMotionFlag = EF_SLOW_MOTION;
// Contacts: the player's type id, the level types that end the pounce (2, 3, 4, 12, 14), and
// the highest type id considered.
constexpr u32 kPlayerType = 1, kLevelTypes = 0x501C, kHighestType = 14;
constexpr s32 kContactEventA = 7, kContactEventB = 8, kLatchEndEvent = 4;
// Tuning words.
constexpr u32 kTuningAimHeight = 6, kTuningAimSpread = 7, kTuningGravity = 261, kTuningUnaimedSpeed = 474,
              kTuningAimedSpeed = 475;

PounceState& P(u32 state) { return ref<PounceState>(state); }
u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }
u32 body_of(u32 state) { return cst::owner_entity(state).body.ptr.obj; }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

void set_gravity(u32 state, float x, float y, float z, float w) {
    if (const u32 body = body_of(state)) {
        const float g[4] = {x, y, z, w};
        cst::body_gravity_set(body, gaddr(g));
    }
}

Vec4 position(u32 state, u32 sp) {
    const GuestVector p = cst::owner_position(state, sp);
    return Vec4{p.v[0], p.v[1], p.v[2], p.v[3]};
}

float distance(const Vec4& a, const Vec4& b) {
    const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void launch(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 target = target_of(state, sp);
    float v[4] = {0, 0, 0, kLaunchW};
    if (P(state).aimed && target) {
        const GuestVector tp = ref<GuestVector>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
        GuestVector u{}, r{};
        f_0017ea40(gaddr(&u), target, 0, 0, sp);
        f_002313c8(gaddr(&r), 0, 0, 0, sp);
        const float spread = cst::tuning_float(kTuningAimSpread, sp);
        const float h = cst::tuning_float(kTuningAimHeight, sp) - spread;
        const Vec4 at = position(state, sp);
        const float d[3] = {tp.v[0] + h * u.v[0] + spread * r.v[0] - at.x,
                            tp.v[1] + h * u.v[1] + spread * r.v[1] - at.y,
                            tp.v[2] + h * u.v[2] + spread * r.v[2] - at.z};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float k = length > 0.0f ? kAimLength / length * cst::tuning_float(kTuningAimedSpeed, sp) : 0.0f;
        for (int i = 0; i < 3; i++) v[i] = d[i] * k;
    } else {
        GuestVector r{};
        f_00231558(gaddr(&r), 0, 0, 0, sp);
        // The body's basis turns the direction into world coordinates.
        const GuestVector x = cst::owner_axis(state, 0, sp), y = cst::owner_axis(state, 1, sp),
                          z = cst::owner_axis(state, 2, sp);
        const float speed = cst::tuning_float(kTuningUnaimedSpeed, sp);
        for (int i = 0; i < 3; i++) v[i] = (x.v[i] * r.v[0] + y.v[i] * r.v[1] + z.v[i] * r.v[2]) * speed;
    }
    vcall(owner, EntitySlot::SetLinearVelocity, gaddr(v), 0, 0, sp);
    f_00178094(owner, 0, 0, 0, sp);
    set_gravity(state, kLaunchW, cst::tuning_float(kTuningGravity, sp), kLaunchW, kLaunchW);
    cst::play_named(state, kFlightClip, kFlightFlags, sp);
    P(state).timer = 0;
    P(state).launchPosition = position(state, sp);
}

// ---- the pounce's operations ----

uint64_t clip_finished(u32 state, u32, u32, u32, u32 sp) {
    if (cst::current_clip_is(state, kCrouchClip, sp)) launch(state, sp);
    return ret(0);
}

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    cst::stop_motion(state, sp);
    cst::node_parameters_on(state, sp);
    return ret(0);
}

uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    const BehaviourEvent& e = ref<BehaviourEvent>(event);
    if (!cst::current_clip_is(state, kFlightClip, sp)) return ret(0);
    if ((e.type != kContactEventA && e.type != kContactEventB) || !e.packed) return ret(0);
    const u32 type = ref<Entity>(e.packed).typeId;
    if (type > kHighestType) return ret(0);
    const u32 owner = owner_of(state);
    if ((kLevelTypes >> type) & 1) {
        if (P(state).timer > kContactDelayMs) {
            set_gravity(state, kContactGravity, kContactGravity, kContactGravity, kContactGravity);
            cst::stop_motion(state, sp);
            f_00173564(owner, 0, 0, 0, sp);
            request(state, TransitionKind::Pop, 0, anames::kPounceContact, sp);
        }
    } else if (type == kPlayerType && P(state).aimed) {
        if (!(ref<Entity>(owner).flags & kSlowMotionFlag))
            if (const u32 target = target_of(state, sp))
                if (yes(f_0018e3f0(target, owner, 2, 0, sp))) P(state).caught = 1;
    }
    return ret(0);
}

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    const u32 owner = owner_of(state);
    P(state).timer += s32(elapsed);
    if (P(state).caught) {
        P(state).caught = 0;
        const u32 target = target_of(state, sp);
        if (target && yes(f_00195aac(target, owner, 0, 0, sp))) {
            const u32 next = alloc_state(sizeof(LatchedState), sp);
            if (next) f_0015e854(next, S(state).machine, 0, 0, sp);
            request(state, TransitionKind::Replace, next, anames::kPounceLatch, sp);
            return ret(0);
        }
    }
    const Vec4 at = position(state, sp);
    if (at.y + kFallDepth < P(state).launchPosition.y) {
        f_00173c64(owner, 0, 0, 0, sp);
        return ret(0);
    }
    if (!cst::current_clip_is(state, kFlightClip, sp)) return ret(0);
    const float d = distance(P(state).lastPosition, at);
    if (d > kStallDistance) {
        P(state).lastPosition = at;
        P(state).stuckTimer = 0;
    } else {
        P(state).stuckTimer += s32(elapsed);
        if (P(state).stuckTimer > kStallMs) {
            request(state, TransitionKind::Pop, 0, anames::kPounceStalled, sp);
            return ret(0);
        }
    }
    float v[4] = {};
    if (const u32 body = body_of(state)) cst::body_velocity_get(body, gaddr(v));
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (speed < kStallDistance && P(state).timer > kContactDelayMs)
        request(state, TransitionKind::Pop, 0, anames::kPounceSlow, sp);
    return ret(0);
}

uint64_t translate(u32 state, u32 offset, u32, u32, u32) {
    const float* d = ptr<float>(offset);
    Vec4& p = P(state).lastPosition;
    p.x += d[0], p.y += d[1], p.z += d[2];
    return ret(0);
}

uint64_t pounce_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kPounceState, sp);
    return ret(result);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

// ---- the hold ----

uint64_t latch_clip_finished(u32 state, u32, u32 flag8, u32, u32 sp) {
    if (flag8 & 0xFF) return ret(0);
    if (ref<LatchedState>(state).finishing)
        f_00173c64(owner_of(state), 0, 0, 0, sp);
    else
        cst::play_named(state, kHoldClip, kHoldFlags, sp);
    return ret(0);
}

uint64_t latch_event(u32 state, u32 event, u32, u32, u32 sp) {
    if (ref<BehaviourEvent>(event).type == kLatchEndEvent && !ref<LatchedState>(state).finishing)
        f_00173c64(owner_of(state), event, 0, 0, sp);
    return f_0015fc74(state, event, 0, 0, sp);
}

uint64_t latch_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kLatchedState, sp);
    return ret(result);
}

ClassTables g_pounce, g_latch;

}  // namespace

// PounceState constructor (state, machine, aimed): the crouch clip starts.
GUEST_FN(f_0015ee1c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_pounce,
            {{StateSlot::OnClipFinished, {clip_finished, "pounce_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "pounce_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "pounce_delete"}},
             {StateSlot::Enter, {enter, "pounce_enter"}},
             {StateSlot::Update, {update, "pounce_update"}},
             {StateSlot::HandleEvent, {handle_event, "pounce_event"}},
             {StateSlot::GetName, {pounce_name, "pounce_name"}},
             {StateSlot::DebugDisplay, {nothing, "pounce_debug"}},
             {LEAP_TRANSLATE_SLOT, {translate, "pounce_translate"}}});
    PounceState& s = P(r0);
    s.aimed = u8(r2);
    s.caught = 0;
    s.timer = 0;
    s.lastPosition = position(r0, sp);
    s.stuckTimer = 0;
    s.launchPosition = s.lastPosition;
    cst::play_named(r0, kCrouchClip, kCrouchFlags, sp);
    return ret(r0);
}

// LatchedState constructor (state, machine): the grab clip; no gravity of its own; the
// creature's group is told to unlock nothing at its end.
GUEST_FN(f_0015e854) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_latch,
            {{StateSlot::OnClipFinished, {latch_clip_finished, "latch_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "latch_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "latch_delete"}},
             {StateSlot::HandleEvent, {latch_event, "latch_event"}},
             {StateSlot::GetName, {latch_name, "latch_name"}}});
    ref<LatchedState>(r0).finishing = 0;
    cst::play_named(r0, kGrabClip, kHoldFlags, sp);
    set_gravity(r0, kHoldGravity, kHoldGravity, kHoldGravity, kHoldGravity);
    // A member of a spawner's group that has caught the player: the group's end unlocks nothing.
    if (const u32 group = ref<CreatureType33>(owner_of(r0)).group) ref<GroupCounter>(group).unlockSuppressed = 1;
    return ret(r0);
}
