// The chase: moves the owner to the world's target until it is close with a clear way between
// them. Straight at the target when it can be reached directly, otherwise along the owner's path
// follower; a goal outside the owner's facing cone hands over to the owner's turn state first.
// Slow mode and, in the two-speed form, a fast mode with its own clip; a random cue timer, a
// periodic route check and an optional time limit.
//
// A chase without a target pops as failed. A frame of 0 ms under a root-motion clip moves
// nothing (the speed would divide by it).
#include <cmath>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;

namespace {

// Up axes of owner and target must agree beyond this for a direct approach, and the target must
// lie within this height band along the owner's up axis.
constexpr float kAlignment = 0.7f;
constexpr float kHeightBand = 2.0f;
// A goal nearer than this (squared) needs no facing check; beyond it, a goal whose direction
// meets the forward axis below the threshold needs a turn first.
constexpr float kFacingDistanceSq = 0.25f;
constexpr float kDirectionLength = 1.0f;
constexpr float kFacingThreshold = 0.5f;
// Root-motion speed: the clip's forward motion per millisecond times this.
constexpr float kMotionTimeScale = 0.001f;
// The player's motion words after they were read, and the arrival radius and facing tolerance of
// path following.
constexpr float kZero = 0.0f;
// Arrival radius and facing tolerance of the straight approach.
constexpr float kApproachRadius = 1.0f;

ChaseState& C(u32 state) { return ref<ChaseState>(state); }
u32 owner(u32 state) { return owner_of(state); }

u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }

void request(u32 state, s32 kind, u32 next, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, next, name, sp);
}

Vec4 position(u32 entity, u32 sp) {
    return ref<Vec4>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

Vec4 axis(u32 entity, bool up, u32 sp) {
    Vec4 v{};
    if (up)
        f_0017ea40(gaddr(&v), entity, 0, 0, sp);
    else
        f_0017e868(gaddr(&v), entity, 0, 0, sp);
    return v;
}

float dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float distance_sq(u32 state, u32 sp) { return asf(lo32(f_0015fe6c(state, 0, 0, 0, sp))); }

bool corridor_clear(u32 state, u32 target, u32 sp) {
    return (lo32(f_0017e4cc(owner(state), target, CHASE_CORRIDOR_MASK, 0, sp)) & 0xFF) != 0;
}

// Within the stop distance with a clear corridor.
bool close_enough(u32 state, u32 target, u32 sp) {
    return distance_sq(state, sp) <= C(state).stopDistanceSq && corridor_clear(state, target, sp);
}

bool can_move_fast(u32 state, u32 sp) {
    return (lo32(vcall(owner(state), CreatureSlot::CanMoveFast, 0, 0, 0, sp)) & 0xFF) != 0;
}

void play_move_clip(u32 state, bool fast, u32 sp) {
    const u32 o = owner(state);
    const u32 slot = fast ? CreatureSlot::GetFastMoveClipName : CreatureSlot::GetMoveClipName;
    WString clip{};
    call_ind(ref<u32>(ref<u32>(o) + 4 * slot), gaddr(&clip), o, 0, 0, sp);
    f_0015fd60(state, gaddr(&clip), CHASE_CLIP_FLAGS, 1, sp);
    cu::wstr_free(clip, sp);
}

void raise_signal(u32 state, u32 bits, u32 sp) { f_0016c82c(owner(state), bits, 0, 0, sp); }

// Fast mode starts only from slow mode, beyond the run distance, when the owner can run.
bool should_run(u32 state, u32 sp) {
    const ChaseState& c = C(state);
    return c.twoSpeed && can_move_fast(state, sp) && !c.running && distance_sq(state, sp) > c.runDistanceSq;
}

bool can_reach_directly(u32 state, u32 sp) {
    const u32 target = target_of(state, sp);
    if (!target || !corridor_clear(state, target, sp)) return false;
    const Vec4 u = axis(owner(state), true, sp), v = axis(target, true, sp);
    if (!(dot(u, v) > kAlignment)) return false;
    const Vec4 a = position(owner(state), sp), b = position(target, sp);
    const Vec4 d{b.x - a.x, b.y - a.y, b.z - a.z, 0};
    return std::fabs(dot(d, u)) < kHeightBand;
}

bool check_route(u32 state, u32 sp) {
    ChaseState& c = C(state);
    if (can_reach_directly(state, sp)) {
        c.followingPath = 0;
        return true;
    }
    c.followingPath = 1;
    f_0011f32c(c.pathFollower, target_of(state, sp), 0, 0, sp);
    if (ref<PathFollower>(c.pathFollower).pathValid) return true;
    request(state, TransitionKind::PopAlternate, 0, bnames::kChaseNoRoute, sp);
    return false;
}

bool face_goal(u32 state, u32 sp) {
    const ChaseState& c = C(state);
    const Vec4 goal =
        c.followingPath ? ref<PathFollower>(c.pathFollower).steerPoint : position(target_of(state, sp), sp);
    const Vec4 at = position(owner(state), sp);
    const Vec4 d{goal.x - at.x, goal.y - at.y, goal.z - at.z, 0};
    const float length_sq = dot(d, d);
    if (!(length_sq > kFacingDistanceSq)) return false;
    const float k = kDirectionLength / cu::c_sqrtf(length_sq, sp);
    const Vec4 n{d.x * k, d.y * k, d.z * k, 0};
    if (!(dot(n, axis(owner(state), false, sp)) < kFacingThreshold)) return false;
    const u32 o = owner(state);
    const u32 turn = lo32(vcall(o, CreatureSlot::CreateTurnToPointState, gaddr(&goal), 0, 0, sp));
    request(state, TransitionKind::Push, turn, bnames::kChaseTurn, sp);
    return true;
}

// The speed factor of this frame: from the clip's root motion when it carries any. A frame of
// no time has no root-motion speed: it moves nothing and leaves the motion words for the next.
float frame_speed(u32 state, s32 elapsed_ms, u32 sp) {
    const ChaseState& c = C(state);
    const float factor = c.running ? c.runSpeed : c.walkSpeed;
    const u32 player = lo32(f_0015fd2c(state, 0, 0, 0, sp));
    if (!player || !(lo32(f_0005198c(player, 0, 0, 0, sp)) & 0xFF)) return factor;
    if (elapsed_ms <= 0) return kZero;
    AnimationPlayer& p = ref<AnimationPlayer>(player);
    const float speed = p.motionDelta[2] / (float(elapsed_ms) * kMotionTimeScale) * factor;
    for (float& w : p.motionDelta) w = kZero;
    return speed;
}

void move(u32 state, s32 elapsed_ms, float speed, u32 sp) {
    const ChaseState& c = C(state);
    if (c.followingPath) {
        const u32 done = lo32(f_0011f790(c.pathFollower, u32(elapsed_ms), fbits(speed), fbits(c.turnRate),
                                         StackArgs(sp, {fbits(kZero), fbits(kZero)}).sp));
        if (done & 0xFF) request(state, TransitionKind::Pop, 0, bnames::kChasePathDone, sp);
        return;
    }
    const Vec4 goal = position(target_of(state, sp), sp);
    const u32 arrived =
        lo32(f_0017ca88(owner(state), u32(elapsed_ms), fbits(speed), fbits(c.turnRate),
                        StackArgs(sp, {gaddr(&goal), fbits(kApproachRadius), fbits(kApproachRadius)}).sp));
    if (arrived & 0xFF) request(state, TransitionKind::Pop, 0, bnames::kChaseArrived, sp);
}

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 target = target_of(state, sp);
    if (!target) {
        request(state, TransitionKind::PopAlternate, 0, bnames::kNoTarget, sp);
        return ret(0);
    }
    if (close_enough(state, target, sp)) {
        request(state, TransitionKind::Pop, 0, bnames::kChaseReachedAtStart, sp);
        return ret(0);
    }
    if (!check_route(state, sp)) return ret(0);
    ChaseState& c = C(state);
    c.followingPath = 1;
    c.repathTimer = 0;
    if (should_run(state, sp)) {
        raise_signal(state, SIGNAL_FAST_MOVE, sp);
        play_move_clip(state, true, sp);
        C(state).running = 1;
        return ret(0);
    }
    raise_signal(state, SIGNAL_SLOW_MOVE, sp);
    play_move_clip(state, false, sp);
    return ret(0);
}

uint64_t resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    ChaseState& c = C(state);
    c.running = c.running && can_move_fast(state, sp);
    play_move_clip(state, C(state).running, sp);
    return ret(0);
}

uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    if (ref<BehaviourEvent>(event).type != BEHAVIOUR_EVENT_ROUTE) return ret(0);
    if (!target_of(state, sp)) {
        request(state, TransitionKind::PopAlternate, 0, bnames::kNoTarget, sp);
        return ret(0);
    }
    check_route(state, sp);
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kBaseState, sp);
    return ret(result);
}

uint64_t debug_display(u32, u32, u32, u32, u32) { return ret(0); }

ClassTables g_tables;

void install_chase(u32 state) {
    install(state, g_tables,
            {{StateSlot::Destructor, {f_0014abc4}},
             {StateSlot::DeletingDestructor, {f_0014ae3c}},
             {StateSlot::Enter, {f_0014b570}},
             {StateSlot::Covered, Slot(f_001605c4)},
             {StateSlot::Resume, {f_0014ae78}},
             {StateSlot::Update, {f_0014b7ec}},
             {StateSlot::HandleEvent, {f_0014b300}},
             {StateSlot::GetName, {get_name, "chase_name"}},
             {StateSlot::DebugDisplay, {f_0014af38}}});
}

void construct_common(u32 state, u32 machine, float walk, float turn, float stop, s32 limit, s32 cue_min,
                      s32 cue_max, u32 sp) {
    f_00160340(state, machine, 0, 0, sp);
    install_chase(state);
    ChaseState& c = C(state);
    c.pathFollower = ref<Entity>(M(machine).owner).pathFollower;
    c.idleCueCountdown = 0;
    c.idleCueMin = cue_min;
    c.idleCueMax = cue_max;
    c.walkSpeed = walk;
    c.turnRate = turn;
    c.stopDistanceSq = stop * stop;
    c.running = 0;
    c.followingPath = 0;
    c.repathTimer = 0;
    c.elapsed = 0;
    c.timeLimit = limit;
}

}  // namespace

// Constructor, two-speed form (chase, machine, walk speed, run speed; stack: turn rate, stop
// distance, run distance, time limit, cue minimum, cue maximum).
GUEST_FN(f_0014ac2c) {
    const float run_distance = asf(stack_arg(sp, 2));
    construct_common(r0, r1, asf(r2), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1)), s32(stack_arg(sp, 3)),
                     s32(stack_arg(sp, 4)), s32(stack_arg(sp, 5)), sp);
    ChaseState& c = C(r0);
    c.runSpeed = asf(r3);
    c.runDistanceSq = run_distance * run_distance;
    c.twoSpeed = 1;
    c.repathInterval = CHASE_REPATH_TWO_SPEED_MS;
    return ret(r0);
}

// Constructor, one-speed form (chase, machine, walk speed, turn rate; stack: stop distance, time
// limit, cue minimum, cue maximum).
GUEST_FN(f_0014acec) {
    construct_common(r0, r1, asf(r2), asf(r3), asf(stack_arg(sp, 0)), s32(stack_arg(sp, 1)),
                     s32(stack_arg(sp, 2)), s32(stack_arg(sp, 3)), sp);
    ChaseState& c = C(r0);
    c.twoSpeed = 0;
    c.repathInterval = CHASE_REPATH_ONE_SPEED_MS;
    return ret(r0);
}

// The one-speed constructor as a derived class's constructor calls it.
GUEST_FN(f_0014ad94) { return f_0014acec(r0, r1, r2, r3, sp); }

// Destructors: complete, as a derived class's destructor calls it, deleting.
GUEST_FN(f_0014abc4) {
    install_chase(r0);
    return f_0015ffc0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0014abf8) { return f_0014abc4(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014ae3c) {
    f_0014abc4(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Enter (chase).
GUEST_FN(f_0014b570) { return enter(r0, 0, 0, 0, sp); }

// Resume (chase, popped name, kind): the popped state is not examined.
GUEST_FN(f_0014ae78) { return resume(r0, 0, 0, 0, sp); }

// HandleEvent (chase, event): the base handling; the route event checks the route at once.
GUEST_FN(f_0014b300) { return handle_event(r0, r1, 0, 0, sp); }

// Debug display (chase): nothing to show.
GUEST_FN(f_0014af38) { return debug_display(r0, 0, 0, 0, sp); }

// CanReachDirectly (chase) -> bool.
GUEST_FN(f_0014aa88) { return ret(can_reach_directly(r0, sp) ? 1 : 0); }

// CheckRoute (chase) -> bool.
GUEST_FN(f_0014b16c) { return ret(check_route(r0, sp) ? 1 : 0); }

// FaceGoal (chase) -> bool: a turn was requested.
GUEST_FN(f_0014b32c) { return ret(face_goal(r0, sp) ? 1 : 0); }

// Update (chase, elapsed ms).
GUEST_FN(f_0014b7ec) {
    const u32 state = r0;
    const s32 elapsed = s32(r1);
    const u32 o = owner(state);
    f_00178014(o, EF_NO_ROOT_MOTION, 1, 0, sp);
    f_0015fc54(state, u32(elapsed), 1, 0, sp);
    f_00178014(o, EF_NO_ROOT_MOTION, 0, 0, sp);
    if (!target_of(state, sp)) {
        request(state, TransitionKind::PopAlternate, 0, bnames::kNoTarget, sp);
        return ret(0);
    }
    ChaseState& c = C(state);
    // Route check.
    const s32 timer = s32(u32(c.repathTimer) + u32(elapsed));
    if (timer <= c.repathInterval) {
        c.repathTimer = timer;
    } else {
        c.repathTimer = 0;
        if (!check_route(state, sp)) return ret(0);
        if (should_run(state, sp)) {
            C(state).running = 1;
            play_move_clip(state, true, sp);
            raise_signal(state, SIGNAL_FAST_MOVE, sp);
        }
    }
    // Cue timer.
    if (C(state).idleCueMin < C(state).idleCueMax) {
        ChaseState& k = C(state);
        k.idleCueCountdown = s32(u32(k.idleCueCountdown) - u32(elapsed));
        if (k.idleCueCountdown <= 0) {
            raise_signal(state, SIGNAL_IDLE_CUE, sp);
            C(state).idleCueCountdown =
                s32(lo32(f_00230b70(u32(C(state).idleCueMin), u32(C(state).idleCueMax), 0, 0, sp)));
        }
    }
    if (close_enough(state, target_of(state, sp), sp)) {
        request(state, TransitionKind::Pop, 0, bnames::kChaseReached, sp);
    } else {
        const float speed = frame_speed(state, elapsed, sp);
        const bool direct = can_reach_directly(state, sp);
        if (C(state).followingPath == (direct ? 1 : 0)) check_route(state, sp);
        if (face_goal(state, sp)) return ret(0);
        move(state, elapsed, speed, sp);
    }
    // Time limit.
    ChaseState& t = C(state);
    if (t.timeLimit > 0) {
        t.elapsed = s32(u32(t.elapsed) + u32(elapsed));
        if (t.elapsed > t.timeLimit) request(state, TransitionKind::Pop, 0, bnames::kChaseTimeUp, sp);
    }
    return ret(0);
}
