// Walks the creature to a point, along a path to the navigation node nearest the point or
// straight at it when it is in sight, with a second clip either before the walk or after the
// arrival (then with the creature's collisions off), and finally ends the creature's course.
// The state never asks for a transition itself.
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;

namespace {

constexpr u32 kSightMask = 23;
constexpr u32 kNodeMask = 2;
constexpr u32 kClipFlags = 0;
// Clip motion per millisecond scaled to per second; the value motion words are reset to (also
// the facing limit of the steps); the follower's arrival radius.
constexpr float kMotionTimeScale = 0.001f, kZero = 0.0f, kFollowArrival = 0.5f;

GoToPointState& G(u32 state) { return ref<GoToPointState>(state); }

bool point_in_sight(u32 state, u32 sp) {
    return (lo32(f_0017e8d0(owner_of(state), gaddr(&G(state).point), 0, 0, StackArgs(sp, {kSightMask}).sp)) &
            0xFF) != 0;
}

void set_mode(u32 state, s32 mode, u32 sp) {
    GoToPointState& s = G(state);
    s.mode = mode;
    const u32 owner = owner_of(state);
    switch (mode) {
        case GoToMode::Walking: {
            cst::play(state, gaddr(&s.walkClip), kClipFlags, sp);
            // In sight: straight at the point, no path asked for.
            if (point_in_sight(state, sp)) {
                G(state).usePath = 0;
                break;
            }
            G(state).usePath = 1;
            const u32 f = G(state).pathFollower;
            if (!f) {
                G(state).usePath = 0;
                break;
            }
            const u32 graph = gaddr(ref<GameWorld>(ref<Entity>(owner).world).navGraph);
            const u32 node = lo32(f_001a13d8(graph, gaddr(&G(state).point), kNodeMask, 0, sp));
            f_0011f2d0(f, node, 0, 0, sp);
            if (!ref<PathFollower>(f).pathValid && point_in_sight(state, sp)) G(state).usePath = 0;
            break;
        }
        case GoToMode::ClipAfter:
            f_00178450(owner, 0, 0, 0, sp);
            cst::play(state, gaddr(&G(state).otherClip), kClipFlags, sp);
            break;
        case GoToMode::Finished:
            vcall(owner, BehaviourEntitySlot::EndCourse, 0, 0, 0, sp);
            break;
        default:
            cst::play(state, gaddr(&s.otherClip), kClipFlags, sp);
            break;
    }
}

s32 arrival_mode(u32 state) { return G(state).clipFirst ? GoToMode::Finished : GoToMode::ClipAfter; }

void destroy(u32 state, u32 sp) {
    cu::wstr_free(G(state).walkClip, sp);
    cu::wstr_free(G(state).otherClip, sp);
    f_0015ffc0(state, 0, 0, 0, sp);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, walk clip, other clip; on the stack: speed factor, turn rate,
// arrival radius, point x, y, z, w, clip first).
GUEST_FN(f_0014e124) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, f_0014e7a0},
             {StateSlot::Destructor, f_0014e2bc},
             {StateSlot::DeletingDestructor, f_0014e348},
             {StateSlot::Enter, f_0014e93c},
             {StateSlot::Update, f_0014e7e0},
             {StateSlot::GetName, f_0014e218},
             {StateSlot::DebugDisplay, f_0014e3dc},
             {GOTO_YES_SLOT, f_0014e960},
             {GOTO_NO_SLOT, f_0014e968}});
    GoToPointState& s = G(r0);
    s.pathFollower = ref<Entity>(owner_of(r0)).pathFollower;
    copy_name(s.walkClip, ref<WString>(r2), sp);
    copy_name(G(r0).otherClip, ref<WString>(r3), sp);
    GoToPointState& t = G(r0);
    t.speedFactor = asf(stack_arg(sp, 0));
    t.turnRate = asf(stack_arg(sp, 1));
    t.arrivalRadius = asf(stack_arg(sp, 2));
    t.point = {asf(stack_arg(sp, 3)), asf(stack_arg(sp, 4)), asf(stack_arg(sp, 5)), asf(stack_arg(sp, 6))};
    t.usePath = 0;
    t.mode = GoToMode::Walking;
    t.clipFirst = u8(stack_arg(sp, 7) & 0xFF);
    return ret(r0);
}

GUEST_FN(f_0014e2bc) {
    destroy(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0014e348) {
    destroy(r0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// SetMode (state, mode).
GUEST_FN(f_0014e660) {
    set_mode(r0, s32(r1), sp);
    return ret(0);
}

// Enter (state): listeners; the walk, or the other clip first.
GUEST_FN(f_0014e93c) {
    f_0015fef0(r0, 0, 0, 0, sp);
    set_mode(r0, G(r0).clipFirst == 0 ? GoToMode::Walking : GoToMode::ClipBefore, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed): the clip after the arrival ends the course;
// the clip before the walk starts it.
GUEST_FN(f_0014e7a0) {
    if (G(r0).mode == GoToMode::ClipAfter) set_mode(r0, GoToMode::Finished, sp);
    if (G(r0).mode == GoToMode::ClipBefore) set_mode(r0, GoToMode::Walking, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): the owner's step without root motion; while walking, the
// arrival test, then a step at the clip's speed along the path or straight at the point. A
// frame without elapsed time takes no step.
GUEST_FN(f_0014e7e0) {
    const u32 owner = owner_of(r0);
    f_00178014(owner, STRAFE_STEP_FLAG, 1, 0, sp);
    f_0015fc54(r0, r1, 1, 0, sp);
    f_00178014(owner, STRAFE_STEP_FLAG, 0, 0, sp);
    if (G(r0).mode != GoToMode::Walking) return ret(0);
    if (lo32(f_0017ca20(owner, gaddr(&G(r0).point), fbits(G(r0).arrivalRadius), 1, sp)) & 0xFF) {
        set_mode(r0, arrival_mode(r0), sp);
        return ret(0);
    }
    const s32 ms = s32(r1);
    float motion = 0.0f;
    if (const u32 player = cst::player_of(r0)) {
        AnimationPlayer& p = ref<AnimationPlayer>(player);
        motion = p.motionDelta[2];
        for (float& v : p.motionDelta) v = kZero;
    }
    if (ms == 0) return ret(0);
    const GoToPointState& s = G(r0);
    const float speed = motion / (float(ms) * kMotionTimeScale) * s.speedFactor;
    if (s.usePath) {
        const bool done = lo32(f_0011f790(s.pathFollower, r1, fbits(speed), fbits(s.turnRate),
                                          StackArgs(sp, {fbits(kFollowArrival), fbits(kZero)}).sp)) &
                          0xFF;
        if (done) G(r0).usePath = 0;
        return ret(0);
    }
    const bool arrived =
        lo32(f_0017ca88(owner, r1, fbits(speed), fbits(s.turnRate),
                        StackArgs(sp, {gaddr(&G(r0).point), fbits(s.arrivalRadius), fbits(kZero)}).sp)) &
        0xFF;
    if (arrived) set_mode(r0, arrival_mode(r0), sp);
    return ret(0);
}

GUEST_FN(f_0014e218) {
    cu::wstr_literal(ref<WString>(r0), cnames::kGoToPointState, sp);
    return ret(r0);
}
static const bool k0014e218NameRecorded = beh::record_name_literal(f_0014e218, cnames::kGoToPointState);

GUEST_FN(f_0014e3dc) { return ret(0); }
GUEST_FN(f_0014e960) { return ret(1); }
GUEST_FN(f_0014e968) { return ret(0); }
