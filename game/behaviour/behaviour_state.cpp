// The root class of the behaviour states: construction and destruction (with the animation
// player's listeners that still point at the state), owner, world and target access, clip
// playing, listener registration, and the base operations the machine calls: entering, covering,
// resuming (an unanswered pop pushes the unhandled-resume state), updating through the owner's
// default step, and the base event handling that turns hits into reactions.
#include <cmath>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;

namespace {

// The playback rate of a clip started without the owner's own rate.
constexpr float kDefaultClipRate = 1.0f;
// The direction to the target: scaled to this length, with this fourth component.
constexpr float kDirectionLength = 1.0f;
constexpr float kDirectionW = 0.0f;

u32 player_of(u32 state) {
    const u32 holder = ref<Entity>(owner_of(state)).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

const float* position_of(u32 entity, u32 sp) {
    return ptr<float>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

void register_listeners(u32 state) {
    const u32 player = player_of(state);
    if (!player) return;
    AnimationPlayer& p = ref<AnimationPlayer>(player);
    p.endListener = state;
    p.eventListener = state + STATE_CLIP_EVENT_INTERFACE;
    p.rangeListener = state + STATE_CLIP_RANGE_INTERFACE;
}

void clear_transition(u32 state, u32 sp) {
    set_request(gaddr(&S(state).pending), TransitionKind::None, 0, bnames::kNoRequest, sp);
}

// The steps every destructor shares: the base tables, the listeners that still point at this
// state cleared, the pending name freed.
void destroy_base(u32 state, u32 sp) {
    install_base_tables(state);
    if (const u32 player = player_of(state)) {
        AnimationPlayer& p = ref<AnimationPlayer>(player);
        if (p.endListener == state) p.endListener = 0;
        if (p.eventListener == state + STATE_CLIP_EVENT_INTERFACE) p.eventListener = 0;
        if (p.rangeListener == state + STATE_CLIP_RANGE_INTERFACE) p.rangeListener = 0;
    }
    cu::wstr_free(S(state).pending.name, sp);
}

}  // namespace

// Constructor (state, machine).
GUEST_FN(f_00160340) {
    install_base_tables(r0);
    BehaviourState& s = S(r0);
    s.machine = r1;
    s.pending.kind = TransitionKind::None;
    s.pending.state = 0;
    cu::wstr_literal(s.pending.name, bnames::kNoRequest, sp);
    return ret(r0);
}

// Destructor that every derived destructor calls.
GUEST_FN(f_0015ffc0) {
    destroy_base(r0, sp);
    return ret(r0);
}

// Complete destructor.
GUEST_FN(f_0015ff1c) {
    destroy_base(r0, sp);
    return ret(r0);
}

// Deleting destructor.
GUEST_FN(f_00160064) {
    destroy_base(r0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// GetOwner (state).
GUEST_FN(f_0015fd44) { return ret(owner_of(r0)); }
GUEST_FN(f_00137c98) { return ret(owner_of(r0)); }

// GetWorld (state).
GUEST_FN(f_0015fd50) { return ret(ref<Entity>(owner_of(r0)).world); }

// GetAnimationPlayer (state): 0 when the owner has no animation component.
GUEST_FN(f_0015fd2c) { return ret(player_of(r0)); }

// GetTarget (state): the world's target entity, or 0.
GUEST_FN(f_0015fdb4) { return f_00177ff8(owner_of(r0), 0, 0, 0, sp); }

// GetDirectionToTarget (result four floats, state): the vector from the owner to the target at a
// fixed length. Without a target, or with the target at the owner's position, the vector is 0.
GUEST_FN(f_0015fdc0) {
    float* out = ptr<float>(r0);
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = kDirectionW;
    const u32 target = lo32(f_0015fdb4(r1, 0, 0, 0, sp));
    if (!target) return ret(r0);
    const float* a = position_of(owner_of(r1), sp);
    const float* b = position_of(target, sp);
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float length = cu::c_sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], sp);
    if (!(length > 0.0f) || !std::isfinite(length)) return ret(r0);
    const float k = kDirectionLength / length;
    out[0] = d[0] * k, out[1] = d[1] * k, out[2] = d[2] * k;
    return ret(r0);
}

// GetSquaredDistanceToTarget (state) -> float. Without a target the distance is infinite, so
// every range test fails.
GUEST_FN(f_0015fe6c) {
    const u32 target = lo32(f_0015fdb4(r0, 0, 0, 0, sp));
    if (!target) return retf(INFINITY);
    const float* a = position_of(owner_of(r0), sp);
    const float* b = position_of(target, sp);
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return retf(dx * dx + dy * dy + dz * dz);
}

// PlayClip (state, clip name, play flags, use the owner's rate): plays the clip on the owner's
// animation player and sets the playback rate.
GUEST_FN(f_0015fd60) {
    const u32 player = player_of(r0);
    if (!player) return ret(0);
    f_00054594(player, r1, r2, r3 & 0xFF, sp);
    const u32 owner = owner_of(r0);
    ref<AnimationPlayer>(player).speed =
        (r3 & 0xFF) ? ref<float>(owner + CREATURE_CLIP_SPEED) : kDefaultClipRate;
    return ret(0);
}

// RegisterListeners (state), also the base Enter: the request made by a constructor stays
// pending for the machine.
GUEST_FN(f_0015fef0) {
    register_listeners(r0);
    return ret(0);
}

// ClearTransition (state), also the base Covered.
GUEST_FN(f_001605c4) {
    clear_transition(r0, sp);
    return ret(0);
}

// Reactivate (state): what an overriding Resume does first.
GUEST_FN(f_00160700) {
    clear_transition(r0, sp);
    register_listeners(r0);
    return ret(0);
}

// ResetOwnerNodeParameters (state).
GUEST_FN(f_0015fee0) {
    f_00178094(owner_of(r0), 0, 0, 0, sp);
    return ret(0);
}

// Base Update (state, elapsed ms, flag): the owner's own step.
GUEST_FN(f_0015fc54) {
    vcall(owner_of(r0), BehaviourEntitySlot::DefaultStateUpdate, r1, r2, 0, sp);
    return ret(0);
}

// Base HandleEvent (state, event): hits become reactions unless the state consumes them; the
// type-2 event gets the owner's response unless the state consumes it.
GUEST_FN(f_0015fc74) {
    const BehaviourEvent& e = ref<BehaviourEvent>(r1);
    if (e.type < 0 || e.type > BEHAVIOUR_EVENT_RESPONSE) return ret(0);
    if (e.type == BEHAVIOUR_EVENT_RESPONSE) {
        if (lo32(vcall(r0, StateSlot::ConsumesEvent, r1, 0, 0, sp)) & 0xFF) return ret(0);
        vcall(r0, StateSlot::RespondToEvent, 0, 0, 0, sp);
        return ret(0);
    }
    if (lo32(vcall(r0, StateSlot::ConsumesHit, u32(e.value), 0, 0, sp)) & 0xFF) return ret(0);
    const u32 type = u32(e.type), low = e.packed & 0xFFFF, high = e.packed >> 16;
    const u32 push = lo32(vcall(r0, StateSlot::PushesReaction, 0, 0, 0, sp)) & 0xFF;
    vcall(r0, StateSlot::React, type, low, high, StackArgs(sp, {push}).sp);
    return ret(0);
}

// Base Resume (state, popped name, kind): when nothing is pending, the unhandled-resume state
// goes on top.
GUEST_FN(f_00160204) {
    if (S(r0).pending.kind != TransitionKind::None) return ret(0);
    u32 next = alloc_state(sizeof(UnhandledResumeState), sp);
    if (next) f_00149d28(next, S(r0).machine, r1, r2, sp);
    set_request(gaddr(&S(r0).pending), TransitionKind::Push, next, bnames::kUnhandledRequest, sp);
    return ret(0);
}

// Base React (state, type, low, high, push): the owner's reaction state, pushed or in place of
// this one, whatever was pending.
GUEST_FN(f_00160450) {
    const bool push = (stack_arg(sp, 0) & 0xFF) != 0;
    const u32 next =
        lo32(vcall(owner_of(r0), CreatureSlot::CreateReactionState, r1 == 1 ? 1 : 0, r2, r3, sp));
    set_request(gaddr(&S(r0).pending), push ? TransitionKind::Push : TransitionKind::Replace, next,
                bnames::kReactRequest, sp);
    return ret(0);
}

// Base RespondToEvent (state): the owner's response state in place of this one.
GUEST_FN(f_00160864) {
    const u32 next = lo32(vcall(owner_of(r0), CreatureSlot::CreateEventResponseState, 0, 0, 0, sp));
    set_request(gaddr(&S(r0).pending), TransitionKind::Replace, next, bnames::kRespondRequest, sp);
    return ret(0);
}

// DebugDisplay (state): the name and the owner's position for the debug text routine.
GUEST_FN(f_00160110) {
    WString name{};
    state_name(r0, name, sp);
    const u32 where = lo32(vcall(owner_of(r0), EntitySlot::GetPosition, 0, 0, 0, sp));
    f_000471c8(gaddr(&name), where, 0, 0, sp);
    cu::wstr_free(name, sp);
    return ret(0);
}
