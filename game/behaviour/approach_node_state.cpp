// The approach of creature types 29 and 30 to a navigation node near the target: a path walk
// that may turn into a lunge when a draw at its start allowed it, and that jumps to the next
// node of its path when the creature reports the jump event. The jump turns toward a point found
// by a probe, crouches, flies there with the up axis turning toward the surface, lands and
// settles on it.
#include <cmath>

#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// Tuning words: lunge chances (first and second variant) and reach; the walk speed and turn
// rate; the jump's flight speed, probe lengths (normal and in special places), probe radius and
// the settling probe's mode byte.
constexpr u32 kLungeChanceWord = 351, kLungeChanceSecondWord = 352, kLungeReachWord = 353;
constexpr u32 kWalkSpeedWord = 323, kTurnRateWord = 326, kFlightSpeedWord = 325;
constexpr u32 kProbeLengthWord = 328, kProbeLengthSpecialWord = 329, kProbeRadiusWord = 336;
constexpr u32 kSettleModeWord = 338;
constexpr u32 kSightMask = 23;
// The direction's length and fourth component; the up axis's turn rate factor in flight; the
// flight's arrival distance (0: steps that land exactly on the point).
constexpr float kJumpDirectionLength = 1.0f, kJumpDirectionW = 0.0f, kFlightTurnFactor = 1.0f;
constexpr float kFlightArrive = 0.0f;
constexpr u32 kClipFlags = 16, kRecoverFlags = 24;

ApproachNodeState& A(u32 state) { return ref<ApproachNodeState>(state); }
NodeJumpState& J(u32 state) { return ref<NodeJumpState>(state); }

bool lunge_conditions(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (!target) return false;
    if (!(lo32(f_0017df54(owner, target, fbits(cst::tuning_float(kLungeReachWord, sp)), 0, sp)) & 0xFF))
        return false;
    if (!(lo32(f_0018e6c4(target, 0, 0, 0, sp)) & 0xFF)) return false;
    if (!(lo32(vcall(owner, CreatureSlot::IsPounceAllowed, 0, 0, 0, sp)) & 0xFF)) return false;
    return (lo32(f_0017ea00(owner, target, 0, 0, StackArgs(sp, {kSightMask}).sp)) & 0xFF) != 0;
}

uint64_t approach_destroy(u32 state, u32, u32, u32, u32 sp) { return f_0014ce1c(state, 0, 0, 0, sp); }
uint64_t approach_delete(u32 state, u32, u32, u32, u32 sp) {
    f_0014ce1c(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

// HandleEvent (state, event): the walk's handling; the jump event pushes a node jump.
uint64_t approach_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0014cd9c(state, event, 0, 0, sp);
    if (ref<BehaviourEvent>(event).type != BEHAVIOUR_EVENT_NODE_JUMP) return ret(0);
    const u32 jump = alloc_state(sizeof(NodeJumpState), sp);
    if (jump) f_00154f0c(jump, S(state).machine, A(state).base.pathFollower, 0, sp);
    request(state, TransitionKind::Push, jump, cnames::kApproachJump, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): a lunge when armed and its conditions hold, else the walk.
uint64_t approach_update(u32 state, u32 ms, u32 flag, u32, u32 sp) {
    if (A(state).lungeArmed && lunge_conditions(state, sp)) {
        const u32 lunge = alloc_state(LUNGE_STATE_SIZE, sp);
        if (lunge) f_001536d8(lunge, S(state).machine, 0, 0, sp);
        request(state, TransitionKind::Push, lunge, cnames::kApproachLunge, sp);
        return ret(0);
    }
    return f_0014d304(state, ms, flag, 0, sp);
}

// The node jump's operations.
void set_mask_bit(u32 owner, bool on, u32 sp) {
    const Entity& e = ref<Entity>(owner);
    const s32 mask = on ? (e.collisionMask | JUMP_MASK_BIT) : (e.collisionMask & ~JUMP_MASK_BIT);
    f_00178450(owner, u32(e.collisionGroup), u32(mask), 0, sp);
}

// Enter (state): listeners; a probe toward the path's second waypoint for the place to jump to;
// without such a waypoint or place the jump fails at once.
uint64_t jump_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 f = J(state).pathFollower;
    const u32 head = f ? gaddr(&ref<PathFollower>(f).waypoints) : 0;
    const u32 first = head ? ref<ListEntry>(head).next : 0;
    const u32 second = first && first != head ? ref<ListEntry>(first).next : 0;
    if (!second || second == head) {
        request(state, TransitionKind::PopAlternate, 0, cnames::kJumpNoProbe, sp);
        return ret(0);
    }
    const Vec4 n = ref<NavNode>(ref<ListEntry>(second).item).position;
    const GuestVector at = cst::owner_position(state, sp);
    const float d[3] = {n.x - at.v[0], n.y - at.v[1], n.z - at.v[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        request(state, TransitionKind::PopAlternate, 0, cnames::kJumpNoProbe, sp);
        return ret(0);
    }
    const float k = kJumpDirectionLength / length;
    const GuestVector dir{{d[0] * k, d[1] * k, d[2] * k, kJumpDirectionW}};
    const u32 owner = owner_of(state);
    const float radius = cst::tuning_float(kProbeRadiusWord, sp);
    const bool special = lo32(f_00178d68(owner, 0, 0, 0, sp)) & 0xFF;
    const float reach = cst::tuning_float(special ? kProbeLengthSpecialWord : kProbeLengthWord, sp);
    const bool found =
        lo32(f_0017f2ac(owner, gaddr(&J(state).probe), gaddr(&dir), fbits(radius),
                        StackArgs(sp, {fbits(radius), fbits(2.0f * radius), fbits(reach)}).sp)) &
        0xFF;
    if (!found) {
        request(state, TransitionKind::PopAlternate, 0, cnames::kJumpNoProbe, sp);
        return ret(0);
    }
    J(state).mode = NodeJumpMode::Turning;
    cst::stop_motion(state, sp);
    return ret(0);
}

GuestVector probe_point(u32 state) {
    const Vec4& p = J(state).probe.surfacePoint;
    return {{p.x, p.y, p.z, 0.0f}};
}

// Update (state, elapsed ms, flag): the phases of the jump.
uint64_t jump_update(u32 state, u32 ms, u32 flag, u32, u32 sp) {
    f_0015fc54(state, ms, flag, 0, sp);
    const u32 owner = owner_of(state);
    const float rate = cst::tuning_float(kTurnRateWord, sp);
    switch (J(state).mode) {
        case NodeJumpMode::Turning:
            if (!cst::turn_toward(state, s32(ms), rate, probe_point(state), sp)) break;
            set_mask_bit(owner, false, sp);
            cst::play_named(state, cnames::kJumpCrouchClip, kClipFlags, sp);
            J(state).mode = NodeJumpMode::Crouching;
            break;
        case NodeJumpMode::Flying: {
            f_00178014(owner, JUMP_GROUND_FLAG, 0, 0, sp);
            const Vec4 v = J(state).probe.hitNormal;
            f_0017f268(owner, ms, fbits(rate * kFlightTurnFactor), gaddr(&v), sp);
            if (!cst::move_toward(state, s32(ms), cst::tuning_float(kFlightSpeedWord, sp), probe_point(state),
                                  kFlightArrive, sp))
                break;
            set_mask_bit(owner, true, sp);
            cst::stop_motion(state, sp);
            cst::play_named(state, cnames::kJumpLandClip, kClipFlags, sp);
            J(state).mode = NodeJumpMode::Landing;
            break;
        }
        case NodeJumpMode::Done: {
            f_00178014(owner, JUMP_GROUND_FLAG, 1, 0, sp);
            ref<Entity>(owner).groundNormal = J(state).probe.hitNormal;
            f_0017f08c(owner, ms, 0, 0, sp);
            const float radius = cst::tuning_float(kProbeRadiusWord, sp);
            const u32 mode = u32(ref<u8>(cst::tuning_record(sp) + tuning_at(kSettleModeWord)) != 0);
            f_0017ff84(owner, fbits(2.0f * radius), fbits(radius), mode, sp);
            cst::stop_motion(state, sp);
            request(state, TransitionKind::Pop, 0, cnames::kJumpDone, sp);
            break;
        }
        default:
            break;  // waiting for a clip's end
    }
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed): by the current clip, whatever the phase.
uint64_t jump_clip_end(u32 state, u32 player, u32, u32, u32 sp) {
    if (!player) return ret(0);
    const u32 current = gaddr(&ref<AnimationPlayer>(player).currentClip);
    auto play_on_player = [&](const char16_t* clip, u32 flags) {
        cu::LocalText c(clip, sp);
        f_00054594(player, c.addr(), flags, 0, sp);
    };
    if (cst::name_is(current, cnames::kJumpCrouchEnd, sp)) {
        play_on_player(cnames::kJumpFlightClip, kClipFlags);
        J(state).mode = NodeJumpMode::Flying;
    } else if (cst::name_is(current, cnames::kJumpRecoverClip, sp)) {
        play_on_player(cnames::kJumpRecoverNext, kRecoverFlags);
    } else if (cst::name_is(current, cnames::kJumpLandEnd, sp)) {
        J(state).mode = NodeJumpMode::Done;
    }
    return ret(0);
}

uint64_t jump_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), cnames::kNodeJumpState, sp);
    return ret(result);
}

ClassTables g_approach, g_jump;

}  // namespace

// ApproachNodeState constructor (state, machine, node): a walk at the tuning's speed and turn
// rate; a draw decides once whether it may turn into a lunge.
GUEST_FN(f_001557e8) {
    f_0014cfa4(r0, r1, r2, fbits(cst::tuning_float(kWalkSpeedWord, sp)),
               StackArgs(sp, {fbits(cst::tuning_float(kTurnRateWord, sp))}).sp);
    install(r0, g_approach,
            {{StateSlot::Destructor, {approach_destroy, "approach_node_destroy"}},
             {StateSlot::DeletingDestructor, {approach_delete, "approach_node_delete"}},
             {StateSlot::Enter, f_0014cdcc},
             {StateSlot::Resume, f_00155c7c},
             {StateSlot::Update, {approach_update, "approach_node_update"}},
             {StateSlot::HandleEvent, {approach_event, "approach_node_event"}},
             {StateSlot::GetName, f_0014cf00},
             {StateSlot::DebugDisplay, f_0014cd84}});
    const bool second = lo32(vcall(owner_of(r0), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp)) & 0xFF;
    const float chance = cst::tuning_float(second ? kLungeChanceSecondWord : kLungeChanceWord, sp);
    const float draw = asf(lo32(f_00230c80(0, 0, 0, 0, sp)));
    A(r0).lungeArmed = draw < chance ? 1 : 0;
    return ret(r0);
}

// ApproachNodeState Resume (state, popped name, kind): a failed jump fails the approach;
// anything else goes on with the approach clip.
GUEST_FN(f_00155c7c) {
    f_0014ce8c(r0, r1, r2, 0, sp);
    if (s32(r2) == TransitionKind::PopAlternate && cst::name_is(r1, cnames::kNodeJumpState, sp)) {
        request(r0, TransitionKind::PopAlternate, 0, cnames::kApproachJumpFailed, sp);
        return ret(0);
    }
    cu::LocalText clip(cnames::kApproachResumeClip, sp);
    cst::play(r0, clip.addr(), kClipFlags, sp);
    return ret(0);
}

// NodeJumpState constructor (state, machine, path follower).
GUEST_FN(f_00154f0c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_jump,
            {{StateSlot::OnClipFinished, {jump_clip_end, "node_jump_clip_end"}},
             {StateSlot::Destructor, {cst::plain_destroy, "node_jump_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "node_jump_delete"}},
             {StateSlot::Enter, {jump_enter, "node_jump_enter"}},
             {StateSlot::Update, {jump_update, "node_jump_update"}},
             {StateSlot::GetName, {jump_name, "node_jump_name"}}});
    J(r0).mode = NodeJumpMode::Turning;
    J(r0).probe = {};
    J(r0).pathFollower = r2;
    return ret(r0);
}
