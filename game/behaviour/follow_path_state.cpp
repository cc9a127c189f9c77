// Walks the creature along its path follower's path to a navigation node with the creature's
// locomotion clip, turning on the spot first whenever the next steer point lies outside the
// facing cone; pops when the path is finished, and as failed when there is no path.
#include <cmath>

#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/navigation_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// The follower's arrival radius and facing tolerance.
constexpr float kArrival = 0.5f;
constexpr u32 kMoveClipFlags = 24;

FollowPathState& W(u32 state) { return ref<FollowPathState>(state); }

void request_path(u32 state, u32 sp) {
    if (const u32 f = W(state).pathFollower) f_0011f2d0(f, W(state).goalNode, 0, 0, sp);
}

bool path_valid(u32 state) {
    const u32 f = W(state).pathFollower;
    return f && ref<PathFollower>(f).pathValid;
}

void play_move_clip(u32 state, bool unless_current, u32 sp) {
    const u32 owner = owner_of(state);
    WString clip{};
    call_ind(ref<u32>(ref<Entity>(owner).vtable + 4 * CreatureSlot::GetMoveClipName), gaddr(&clip), owner, 0,
             0, sp);
    if (unless_current)
        cst::play_unless_current(state, gaddr(&clip), kMoveClipFlags, sp);
    else
        cst::play(state, gaddr(&clip), kMoveClipFlags, sp);
    cu::wstr_free(clip, sp);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, goal node, move speed; turn rate on the stack).
GUEST_FN(f_0014cfa4) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, f_0014cde8},
             {StateSlot::DeletingDestructor, f_0014ce50},
             {StateSlot::Enter, f_0014cdcc},
             {StateSlot::Resume, f_0014ce8c},
             {StateSlot::Update, f_0014d304},
             {StateSlot::HandleEvent, f_0014cd9c},
             {StateSlot::GetName, f_0014cf00},
             {StateSlot::DebugDisplay, f_0014cd84}});
    FollowPathState& s = W(r0);
    s.goalNode = r2;
    s.pathFollower = ref<Entity>(owner_of(r0)).pathFollower;
    s.moveSpeed = asf(r3);
    s.turnRate = asf(stack_arg(sp, 0));
    s.spare = 0;
    play_move_clip(r0, true, sp);
    return ret(r0);
}

GUEST_FN(f_0014cde8) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014ce1c) { return cst::plain_destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0014ce50) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Enter (state): listeners; the path to the goal (its outcome stays in the follower).
GUEST_FN(f_0014cdcc) {
    f_0015fef0(r0, 0, 0, 0, sp);
    request_path(r0, sp);
    return ret(0);
}

// Resume (state, popped name, kind): back to the locomotion clip after a turn.
GUEST_FN(f_0014ce8c) {
    f_00160700(r0, 0, 0, 0, sp);
    play_move_clip(r0, false, sp);
    return ret(0);
}

// HandleEvent (state, event): the base handling; the replanning event asks for the path again.
GUEST_FN(f_0014cd9c) {
    f_0015fc74(r0, r1, 0, 0, sp);
    if (ref<BehaviourEvent>(r1).type == BEHAVIOUR_EVENT_REPLAN) request_path(r0, sp);
    return ret(0);
}

// FaceGoal (state) -> bool: pushes the owner's turn state toward the steer point when it lies
// beyond the facing distance and outside the facing cone.
GUEST_FN(f_0014d0e0) {
    return ret(cst::turn_to_steer_point(r0, W(r0).pathFollower, cnames::kPathTurn, sp) ? 1 : 0);
}

// Update (state, elapsed ms, flag): fails without a path, turns first when needed, otherwise
// follows and pops once nothing is left to follow.
GUEST_FN(f_0014d304) {
    f_0015fc54(r0, r1, r2, 0, sp);
    if (!path_valid(r0)) {
        request(r0, TransitionKind::PopAlternate, 0, cnames::kNoPath, sp);
        return ret(0);
    }
    if (lo32(f_0014d0e0(r0, 0, 0, 0, sp)) & 0xFF) return ret(0);
    const FollowPathState& s = W(r0);
    const bool done = lo32(f_0011f790(s.pathFollower, r1, fbits(s.moveSpeed), fbits(s.turnRate),
                                      StackArgs(sp, {fbits(kArrival), fbits(kArrival)}).sp)) &
                      0xFF;
    if (done) request(r0, TransitionKind::Pop, 0, cnames::kPathFinished, sp);
    return ret(0);
}

GUEST_FN(f_0014cf00) {
    cu::wstr_literal(ref<WString>(r0), cnames::kFollowPathState, sp);
    return ret(r0);
}
static const bool k0014cf00NameRecorded = beh::record_name_literal(f_0014cf00, cnames::kFollowPathState);

GUEST_FN(f_0014cd84) { return ret(0); }
