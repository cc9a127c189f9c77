// The dormant root state of the type-35 creature: it lies still with its dormant clip until the
// target comes close in front of it (unless the creature holds it) or until a hit or an area
// effect arrives; waking plays a sound and either leaps at the target at once or plays the wake
// clip and then hands over to the creature's root choice state.
#include <cmath>

#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kWakeDistanceWord = 310, kWakeCosineWord = 311;
// The numerator of the direction's normalisation.
constexpr float kDirectionLength = 1.0f;
constexpr u32 kDormantFlags = 24, kWakeFlags = 16;

AmbushState& A(u32 state) { return ref<AmbushState>(state); }

void wake_sound(u32 state, u32 sp) {
    cu::LocalText s(cnames::kAmbushWakeSound, sp);
    const u32 where = lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp));
    f_001c9ac0(s.addr(), where, 0, 0, sp);
}

void wake_by_clip(u32 state, u32 sp) {
    wake_sound(state, sp);
    cst::play_named(state, cnames::kAmbushWakeClip, kWakeFlags, sp);
    A(state).mode = AmbushMode::Waking;
}

void hand_over(u32 state, const char16_t* name, u32 sp) {
    const u32 next = alloc_state(sizeof(AttackChoiceState34), sp);
    if (next) f_00158238(next, S(state).machine, 0, 0, sp);
    request(state, TransitionKind::Replace, next, name, sp);
}

// OnClipFinished: the wake clip's end hands over to the choice state.
uint64_t clip_end(u32 state, u32, u32, u32, u32 sp) {
    if (A(state).mode == AmbushMode::Waking) hand_over(state, cnames::kAmbushAwake, sp);
    return ret(0);
}

// Enter: listeners, the dormant clip, node parameters on.
uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    cst::play_named(state, cnames::kAmbushDormantClip, kDormantFlags, sp);
    cst::node_parameters_on(state, sp);
    return ret(0);
}

// Resume: whatever popped, the creature is awake now.
uint64_t resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    hand_over(state, cnames::kAmbushResumed, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): the owner's step only while the dormant clip is not playing;
// while watching, a target near enough and in front wakes the creature.
uint64_t update(u32 state, u32 ms, u32 flag, u32, u32 sp) {
    if (!cst::current_clip_is(state, cnames::kAmbushDormantClip, sp)) f_0015fc54(state, ms, flag, 0, sp);
    if (A(state).mode != AmbushMode::Watching) return ret(0);
    GuestVector to{};
    if (!cst::target_position(state, to, sp)) return ret(0);  // nobody to wake for
    const GuestVector at = cst::owner_position(state, sp);
    const float d[3] = {to.v[0] - at.v[0], to.v[1] - at.v[1], to.v[2] - at.v[2]};
    const float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(q < cst::tuning_float(kWakeDistanceWord, sp))) return ret(0);
    const GuestVector a = cst::owner_axis(state, 2, sp);
    const float c = (kDirectionLength / std::sqrt(q)) * (d[0] * a.v[0] + d[1] * a.v[1] + d[2] * a.v[2]);
    if (!(c > cst::tuning_float(kWakeCosineWord, sp))) return ret(0);
    wake_sound(state, sp);
    if (lo32(vcall(owner_of(state), CreatureSlot::IsPounceAllowed, 0, 0, 0, sp)) & 0xFF) {
        const u32 leap = alloc_state(sizeof(LeapAttackState), sp);
        if (leap) f_0015a774(leap, S(state).machine, 1, 0, sp);
        request(state, TransitionKind::Replace, leap, cnames::kAmbushLeap, sp);
        return ret(0);
    }
    cst::play_named(state, cnames::kAmbushWakeClip, kWakeFlags, sp);
    A(state).mode = AmbushMode::Waking;
    return ret(0);
}

// HandleEvent: hits and area effects wake a watching or held creature and never reach the base.
uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    const s32 type = ref<BehaviourEvent>(event).type;
    if (type != BEHAVIOUR_EVENT_HIT && type != BEHAVIOUR_EVENT_AREA_EFFECT)
        return f_0015fc74(state, event, 0, 0, sp);
    if (A(state).mode != AmbushMode::Waking) wake_by_clip(state, sp);
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), cnames::kAmbushState, sp);
    return ret(result);
}

uint64_t debug_display(u32 state, u32, u32, u32, u32 sp) {
    static const char16_t* const kModes[] = {cnames::kAmbushModeWatching, cnames::kAmbushModeHeld,
                                             cnames::kAmbushModeWaking};
    const s32 mode = A(state).mode;
    if (mode < 0 || mode > AmbushMode::Waking) return ret(0);
    cu::LocalText label(kModes[mode], sp);
    const u32 where = lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp));
    f_000471c8(label.addr(), where, 0, 0, sp);
    return ret(0);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine): watching.
GUEST_FN(f_0015c484) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, {clip_end, "ambush_clip_end"}},
             {StateSlot::IsModeState, {cst::answer_yes, "ambush_is_mode_state"}},
             {StateSlot::Destructor, {cst::plain_destroy, "ambush_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "ambush_delete"}},
             {StateSlot::Enter, {enter, "ambush_enter"}},
             {StateSlot::Resume, {resume, "ambush_resume"}},
             {StateSlot::Update, {update, "ambush_update"}},
             {StateSlot::HandleEvent, {handle_event, "ambush_event"}},
             {StateSlot::GetName, {get_name, "ambush_name"}},
             {StateSlot::DebugDisplay, {debug_display, "ambush_debug"}},
             {AMBUSH_YES_SLOT, {cst::answer_yes, "ambush_pushes_reaction"}}});
    A(r0).mode = AmbushMode::Watching;
    return ret(r0);
}

// Hold (state): a watching ambush stops looking for the target.
GUEST_FN(f_0015c428) {
    if (A(r0).mode == AmbushMode::Watching) A(r0).mode = AmbushMode::Held;
    return ret(0);
}

// Release (state): a held ambush watches again.
GUEST_FN(f_0015c43c) {
    if (A(r0).mode == AmbushMode::Held) A(r0).mode = AmbushMode::Watching;
    return ret(0);
}
