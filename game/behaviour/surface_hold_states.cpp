// The surface holds of creature types 29 and 30 and their hit reaction. A hold keeps the
// creature on a ceiling or a wall with a gravity of its own until an object of the releasing
// type touches it; then it plays its follow-up clips (the ceiling hold drops the creature) and
// ends the creature's course after the down phase. The reaction picks its clip from the hit's
// code and, for other codes, from whether the part bodies are in the physics world.
#include <cmath>
#include <string>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/hold_physics.h"
#include "protos.h"

using namespace beh;

namespace {

constexpr char16_t kCeilingGrip[] = u"ceiling_grip", kCeilingHold[] = u"ceiling_hold",
                   kCeilingDrop[] = u"ceiling_drop", kCeilingDown[] = u"ceiling_down";
constexpr const char16_t* kWallModes[] = {u"grip", u"hold", u"wait", u"release", u"down"};
constexpr char16_t kWallSide0[] = u"wall_left_", kWallSide1[] = u"wall_right_";
constexpr const char16_t* kReactClips[] = {u"react29_limbs", u"react29_1", u"react29_2", u"react29_3",
                                           u"react29_a",     u"react29_b", u"react29_c"};
constexpr u32 kClipFlags = 16, kLoopFlags = 24;
// The gravity's other components and the side value K2·x + y + K2·z compared with T3.
constexpr float kGravityOther = 0.0f, kSideK = 0.0f, kSideLimit = 0.0f;
// The drop distance after which the fall ends; the fourth component of the push off the wall.
constexpr float kDropDistance = 1.0f, kPushW = 0.0f;
constexpr u32 kUpdateFlag = 0x4000000;
constexpr s32 kHoldGroup = 512, kHoldMask = 48183;
// Tuning words: the hold's gravity, its slow-motion factor, the down phase's length.
constexpr u32 kTuningGravity = 261, kTuningSlowFactor = 65, kTuningDownTime = 266;

CeilingHoldState& C(u32 state) { return ref<CeilingHoldState>(state); }
WallHoldState& W(u32 state) { return ref<WallHoldState>(state); }

void play(u32 state, const char16_t* clip, u32 flags, u32 sp) { cst::play_named(state, clip, flags, sp); }

void end_course(u32 state, u32 sp) { vcall(owner_of(state), BehaviourEntitySlot::EndCourse, 0, 0, 0, sp); }

bool releasing_contact(u32 event) {
    const BehaviourEvent& e = ref<BehaviourEvent>(event);
    // The event's second word is the touching object.
    if (e.type != BEHAVIOUR_EVENT_CONTACT || !e.packed) return false;
    return ref<Entity>(e.packed).typeId == HOLD_RELEASE_OBJECT_TYPE;
}

// The hold's entry: listeners, node parameters off, its own gravity, the hold's collision
// filter, the signal.
void hold_enter(u32 state, float gravity, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    f_00178094(owner, 0, 0, 0, sp);
    if (const u32 body = ref<Entity>(owner).body.ptr.obj) {
        const float g[4] = {kGravityOther, gravity, kGravityOther, kGravityOther};
        hold::body_hold_gravity(body, gaddr(g));
    }
    f_00178450(owner, u32(kHoldGroup), u32(kHoldMask), 0, sp);
    cst::signal(state, SIGNAL_ROOT_ENTERED, sp);
}

// ---- the ceiling hold ----

uint64_t ceiling_enter(u32 state, u32, u32, u32, u32 sp) {
    float g = cst::tuning_float(kTuningGravity, sp);
    if (cst::owner_entity(state).flags & EF_SLOW_MOTION) g *= cst::tuning_float(kTuningSlowFactor, sp);
    hold_enter(state, g, sp);
    return ret(0);
}

uint64_t ceiling_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    if (C(state).mode == 2 || C(state).mode == 3 || !releasing_contact(event)) return ret(0);
    play(state, kCeilingDrop, kClipFlags, sp);
    const GuestVector at = cst::owner_position(state, sp);
    CeilingHoldState& s = C(state);
    s.dropping = s.collisionsPending = 1;
    s.dropHeight = Vec4{at.v[0], at.v[1], at.v[2], at.v[3]};
    s.mode = 2;
    return ret(0);
}

uint64_t ceiling_update(u32 state, u32 elapsed, u32, u32, u32 sp) {
    const u32 owner = owner_of(state);
    f_00178014(owner, kUpdateFlag, 1, 0, sp);
    f_0015fc54(state, elapsed, 1, 0, sp);
    f_00178014(owner, kUpdateFlag, 0, 0, sp);
    if (C(state).mode == 3) {
        C(state).downTimer += s32(elapsed);
        if (C(state).downTimer > cst::tuning_int(kTuningDownTime, sp)) end_course(state, sp);
    }
    if (!C(state).dropping) return ret(0);
    const GuestVector at = cst::owner_position(state, sp);
    if (std::fabs(C(state).dropHeight.y - at.v[1]) > kDropDistance) {
        cst::stop_motion(state, sp);
        vcall(owner, BehaviourEntitySlot::EndFall, 0, 0, 0, sp);
        cst::node_parameters_on(state, sp);
    }
    if (C(state).collisionsPending) {
        f_00178450(owner, 0, 0, 0, sp);
        C(state).collisionsPending = 0;
    }
    return ret(0);
}

uint64_t ceiling_clip_finished(u32 state, u32, u32, u32, u32 sp) {
    if (C(state).mode == 0) {
        play(state, kCeilingHold, kLoopFlags, sp);
        C(state).mode = 1;
    } else if (C(state).mode == 2) {
        play(state, kCeilingDown, kLoopFlags, sp);
        C(state).mode = 3;
    }
    return ret(0);
}

uint64_t ceiling_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kCeilingHoldState, sp);
    return ret(result);
}

// ---- the wall hold ----

std::u16string wall_clip(u32 state) {
    const s32 mode = W(state).mode;
    return std::u16string(W(state).facingSide ? kWallSide1 : kWallSide0) +
           (mode >= 0 && mode <= 4 ? kWallModes[mode] : u"");
}

uint64_t wall_enter(u32 state, u32, u32, u32, u32 sp) {
    const u32 owner = owner_of(state);
    const GuestVector forward = cst::owner_axis(state, 2, sp);
    const float push[4] = {-forward.v[0], -forward.v[1], -forward.v[2], kPushW};
    f_0015fef0(state, 0, 0, 0, sp);
    vcall(owner, EntitySlot::SetLinearVelocity, gaddr(push), 0, 0, sp);
    hold_enter(state, cst::tuning_float(kTuningGravity, sp), sp);
    return ret(0);
}

void wall_play(u32 state, u32 flags, u32 sp) {
    const std::u16string clip = wall_clip(state);
    play(state, clip.c_str(), flags, sp);
}

uint64_t wall_clip_finished(u32 state, u32, u32, u32, u32 sp) {
    const s32 mode = W(state).mode;
    if (mode == 0 || mode == 1 || mode == 3) {
        W(state).mode = mode + 1;
        wall_play(state, mode == 0 ? kClipFlags : kLoopFlags, sp);
    }
    return ret(0);
}

uint64_t wall_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    if (W(state).mode != 2 || !releasing_contact(event)) return ret(0);
    W(state).mode = 3;
    wall_play(state, kClipFlags, sp);
    return ret(0);
}

uint64_t wall_update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    if (W(state).mode != 4) return ret(0);
    W(state).downTimer += s32(elapsed);
    if (W(state).downTimer > cst::tuning_int(kTuningDownTime, sp)) end_course(state, sp);
    return ret(0);
}

uint64_t unchanged(u32 r0, u32, u32, u32, u32) { return ret(r0); }

uint64_t wall_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kWallHoldState, sp);
    return ret(result);
}

// ---- the reaction ----

uint64_t reaction_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0014becc(state, 0, 0, 0, sp);
    const s32 code = ref<CueState>(state).direction;
    const char16_t* clip;
    if (code >= 1 && code <= 3)
        clip = kReactClips[code];
    else if (ref<u8>(owner_of(state) + CREATURE29_PART_BODIES_ACTIVE))
        clip = kReactClips[0];
    else
        clip = kReactClips[4 + (lo32(f_00230b70(0, 3, 0, 0, sp)) % 3)];
    play(state, clip, kClipFlags, sp);
    return ret(0);
}

uint64_t reaction_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kReactionState29, sp);
    return ret(result);
}

ClassTables g_ceiling, g_wall, g_reaction;

}  // namespace

// CeilingHoldState constructor (state, machine).
GUEST_FN(f_00151f58) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_ceiling,
            {{StateSlot::OnClipFinished, {ceiling_clip_finished, "ceiling_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "ceiling_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "ceiling_delete"}},
             {StateSlot::Enter, {ceiling_enter, "ceiling_enter"}},
             {StateSlot::Update, {ceiling_update, "ceiling_update"}},
             {StateSlot::HandleEvent, {ceiling_event, "ceiling_event"}},
             {StateSlot::GetName, {ceiling_name, "ceiling_name"}},
             {CUE_ANSWER_SLOT_A, {cst::answer_yes, "ceiling_yes_a"}},
             {CUE_ANSWER_SLOT_B, {cst::answer_yes, "ceiling_yes_b"}}});
    CeilingHoldState& s = C(r0);
    s.mode = 0;
    s.downTimer = 0;
    s.dropHeight = Vec4{0, 0, 0, 0};
    s.dropping = s.collisionsPending = 0;
    play(r0, kCeilingGrip, kClipFlags, sp);
    return ret(r0);
}

// WallHoldState constructor (state, machine): the side it faces from the owner's side axis.
GUEST_FN(f_00152834) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_wall,
            {{StateSlot::OnClipFinished, {wall_clip_finished, "wall_clip_finished"}},
             {StateSlot::Destructor, {cst::plain_destroy, "wall_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "wall_delete"}},
             {StateSlot::Enter, {wall_enter, "wall_enter"}},
             {StateSlot::Update, {wall_update, "wall_update"}},
             {StateSlot::HandleEvent, {wall_event, "wall_event"}},
             {StateSlot::GetName, {wall_name, "wall_name"}},
             {StateSlot::Open14, {unchanged, "wall_unchanged"}}});
    WallHoldState& s = W(r0);
    s.mode = 0;
    s.downTimer = 0;
    const GuestVector side = cst::owner_axis(r0, 0, sp);
    s.facingSide = kSideK * side.v[0] + side.v[1] + kSideK * side.v[2] > kSideLimit ? 1 : 0;
    const std::u16string clip = wall_clip(r0);
    play(r0, clip.c_str(), kClipFlags, sp);
    return ret(r0);
}

// ClipNameFor (result, state): the current mode's clip with the side's prefix.
GUEST_FN(f_0015246c) {
    const std::u16string clip = wall_clip(r1);
    cu::wstr_literal(ref<WString>(r0), clip.c_str(), sp);
    return ret(r0);
}

// ReactionState29 constructor (state, machine, type is one, code; word on the stack).
GUEST_FN(f_001517c8) {
    f_0014bf24(r0, r1, r2, r3, sp);
    install_over(r0, g_reaction,
                 {{StateSlot::Destructor, {cst::plain_destroy, "reaction29_destroy"}},
                  {StateSlot::DeletingDestructor, {cst::plain_delete, "reaction29_delete"}},
                  {StateSlot::Enter, {reaction_enter, "reaction29_enter"}},
                  {StateSlot::GetName, {reaction_name, "reaction29_name"}},
                  {CUE_ANSWER_SLOT_A, {cst::answer_yes, "reaction29_yes_a"}},
                  {CUE_ANSWER_SLOT_B, {cst::answer_yes, "reaction29_yes_b"}}});
    return ret(r0);
}
