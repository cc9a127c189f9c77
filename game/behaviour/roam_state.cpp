// Keeps a creature moving while it cannot walk straight to its target: the owner's path follower
// takes it to a random navigation node within a radius, then to another one; the state pops as
// soon as the straight-line test toward the target passes, and pops as failed when no node
// within the radius can be reached. The owner remembers its last roam node so that the next
// roam, by this state or another, does not pick it again.
//
// Without a target the state pops as failed: there is nothing to become reachable.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/navigation_layout.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// The follower's arrival radius and facing tolerance; the up-axis agreement the target needs
// after a finished path.
constexpr float kArrival = 0.5f;
constexpr float kUpAgreement = 0.7f;
constexpr u32 kMoveClipFlags = 24;
constexpr u32 kCheckIntervalMs = 1000;
constexpr u32 kCorridorMask = 159;
// Room for the candidate nodes the radius query fills without growing its storage.
constexpr u32 kCandidateRoom = 16;

RoamState& R(u32 state) { return ref<RoamState>(state); }
u32& roam_node(u32 state) { return ref<u32>(owner_of(state) + CREATURE_ROAM_NODE); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }

// The straight-line test between the owner's and the target's bodies.
bool reachable(u32 state, u32 sp) {
    return yes(f_0017e4cc(owner_of(state), target_of(state, sp), kCorridorMask, 0, sp));
}

bool path_to(u32 state, u32 node, u32 sp) {
    const u32 f = R(state).pathFollower;
    if (!f) return false;
    f_0011f2d0(f, node, 0, 0, sp);
    return ref<PathFollower>(f).pathValid != 0;
}

void play_move_clip(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    WString clip{};
    call_ind(ref<u32>(ref<Entity>(owner).vtable + 4 * CreatureSlot::GetMoveClipName), gaddr(&clip), owner, 0,
             0, sp);
    // Played on the player itself: the walk keeps the playback rate it finds.
    if (const u32 player = cst::player_of(state)) f_00054594(player, gaddr(&clip), kMoveClipFlags, 0, sp);
    cu::wstr_free(clip, sp);
}

bool pick(u32 state, u32 sp) { return yes(f_0014f9f0(state, 0, 0, 0, sp)); }

void fail(u32 state, u32 sp) { request(state, TransitionKind::PopAlternate, 0, anames::kRoamNoNode, sp); }

// ---- the state's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    if (!pick(state, sp)) {
        fail(state, sp);
        return ret(0);
    }
    play_move_clip(state, sp);
    cst::signal(state, SIGNAL_TARGET_IN_SIGHT, sp);
    return ret(0);
}

uint64_t resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (cst::fail_without_target(state, sp)) return ret(0);
    if (reachable(state, sp))
        request(state, TransitionKind::Pop, 0, anames::kRoamReachable, sp);
    else
        play_move_clip(state, sp);
    return ret(0);
}

uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    if (ref<BehaviourEvent>(event).type != BEHAVIOUR_EVENT_REPLAN) return ret(0);
    if (path_to(state, roam_node(state), sp)) return ret(0);
    if (!pick(state, sp)) fail(state, sp);
    return ret(0);
}

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    if (cst::fail_without_target(state, sp)) return ret(0);
    RoamState& s = R(state);
    s.checkTimer += elapsed;
    if (s.checkTimer > kCheckIntervalMs) {
        if (reachable(state, sp)) {
            request(state, TransitionKind::Pop, 0, anames::kRoamReachable, sp);
            return ret(0);
        }
        R(state).checkTimer = 0;
    }
    if (yes(f_0014ff80(state, 0, 0, 0, sp))) return ret(0);
    const RoamState& r = R(state);
    if (!r.pathFollower) return fail(state, sp), ret(0);
    const bool finished = yes(f_0011f790(r.pathFollower, elapsed, fbits(r.speed), fbits(r.turnRate),
                                         StackArgs(sp, {fbits(kArrival), fbits(kArrival)}).sp));
    if (!finished) return ret(0);
    if (reachable(state, sp)) {
        const GuestVector up = cst::owner_axis(state, 1, sp);
        GuestVector target_up{};
        f_0017ea40(gaddr(&target_up), target_of(state, sp), 0, 0, sp);
        const float agreement =
            up.v[0] * target_up.v[0] + up.v[1] * target_up.v[1] + up.v[2] * target_up.v[2];
        if (agreement > kUpAgreement) {
            request(state, TransitionKind::Pop, 0, anames::kRoamReachable, sp);
            return ret(0);
        }
    }
    if (pick(state, sp))
        cst::signal(state, SIGNAL_TARGET_IN_SIGHT, sp);
    else
        fail(state, sp);
    return ret(0);
}

uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kRoamState, sp);
    return ret(result);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, speed, turn rate; radius on the stack).
GUEST_FN(f_0014f98c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, {cst::plain_destroy, "roam_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "roam_delete"}},
             {StateSlot::Enter, {enter, "roam_enter"}},
             {StateSlot::Resume, {resume, "roam_resume"}},
             {StateSlot::Update, {update, "roam_update"}},
             {StateSlot::HandleEvent, {handle_event, "roam_event"}},
             {StateSlot::GetName, {name, "roam_name"}}});
    RoamState& s = R(r0);
    s.pathFollower = ref<Entity>(owner_of(r0)).pathFollower;
    s.speed = asf(r2);
    s.turnRate = asf(r3);
    s.radius = asf(stack_arg(sp, 0));
    s.checkTimer = 0;
    return ret(r0);
}

// PickRoamNode (state) -> bool: a random node within the radius, other than the last roam node,
// to which the follower finds a path; it becomes the owner's roam node.
GUEST_FN(f_0014f9f0) {
    const u32 state = r0;
    const u32 owner = owner_of(state);
    WordVector nodes{};
    nodes.begin = nodes.end = cu::global_new(4 * kCandidateRoom, sp);
    nodes.cap = nodes.begin + 4 * kCandidateRoom;
    const GuestVector at = cst::owner_position(state, sp);
    f_001a1df4(gaddr(ref<GameWorld>(ref<Entity>(owner).world).navGraph), gaddr(&nodes), gaddr(&at),
               fbits(R(state).radius), sp);
    bool found = false;
    while (nodes.end != nodes.begin) {
        const u32 count = (nodes.end - nodes.begin) / 4;
        const u32 i = lo32(f_00230b70(0, count, 0, 0, sp));
        const u32 slot = nodes.begin + 4 * (i < count ? i : count - 1);
        const u32 node = ref<u32>(slot);
        if (node != roam_node(state) && path_to(state, node, sp)) {
            roam_node(state) = node;
            found = true;
            break;
        }
        nodes.end -= 4;
        ref<u32>(slot) = ref<u32>(nodes.end);
    }
    if (nodes.begin) cu::global_delete(nodes.begin, sp);
    return ret(found ? 1 : 0);
}

// TurnToSteerPointIfNeeded (state) -> bool: pushes the owner's turn state toward the steer point
// when it lies beyond the facing distance and outside the facing cone.
GUEST_FN(f_0014ff80) {
    return ret(cst::turn_to_steer_point(r0, R(r0).pathFollower, anames::kRoamTurn, sp) ? 1 : 0);
}
