// Turns the creature on the spot until it faces the direction toward a point given at
// construction. One of two turn clips is chosen by the side the point lies on, and the turn rate
// is derived from that clip's length so that the turn lasts about as long as the clip. A point
// already inside the facing cone ends the state at once as not needed.
#include <cmath>

#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

// The aim direction's length and fourth component; the aim point's fourth component.
constexpr float kAimLength = 1.0f, kAimW = 0.0f, kPointW = 1.0f;
// The entity turn's rate scale (per millisecond): a rate of a / (length x this) turns by a in
// the clip's length.
constexpr float kRateScale = 0.001f;
// The shortest clip length the rate is derived from (ms): a clip of no length turns at once.
constexpr float kShortestClip = 1.0f;
constexpr u32 kTurnClipFlags = 16;

TurnToPointState& T(u32 state) { return ref<TurnToPointState>(state); }

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, clip A, clip B; on the stack: goal point, facing threshold).
GUEST_FN(f_0014d808) {
    const u32 state = r0, clip_a = r2, clip_b = r3;
    const u32 goal = stack_arg(sp, 0);
    const float threshold = asf(stack_arg(sp, 1));
    f_00160340(state, r1, 0, 0, sp);
    install(state, g_tables,
            {{StateSlot::Destructor, f_0014d578},
             {StateSlot::DeletingDestructor, f_0014d728},
             {StateSlot::Update, f_0014d5ac},
             {StateSlot::GetName, f_0014d764}});
    T(state).turnRate = 0.0f;
    const GuestVector at = cst::owner_position(state, sp);
    const float* g = ptr<float>(goal);
    const float d[3] = {g[0] - at.v[0], g[1] - at.v[1], g[2] - at.v[2]};
    const float length = std::sqrt(dot3(d, d));
    float n[3] = {0.0f, 0.0f, 0.0f};
    // A goal at the owner's own place has no direction: there is nothing to turn to.
    const bool directed = length > 0.0f && std::isfinite(length);
    if (directed)
        for (int i = 0; i < 3; i++) n[i] = d[i] * (kAimLength / length);
    const GuestVector forward = cst::owner_axis(state, 2, sp);
    if (!directed || dot3(n, forward.v) > threshold) {
        request(state, TransitionKind::PopAlternate, 0, cnames::kTurnNotNeeded, sp);
    } else {
        const float angle = asf(lo32(f_0017af44(owner_of(state), goal, 0, 0, sp)));
        const GuestVector side = cst::owner_axis(state, 0, sp);
        const u32 clip = dot3(n, side.v) > 0.0f ? clip_a : clip_b;
        cst::play(state, clip, kTurnClipFlags, sp);
        const u32 player = cst::player_of(state);
        float span = player ? float(s32(lo32(f_000519cc(player, clip, 0, 0, sp)))) : 0.0f;
        if (!(span >= kShortestClip)) span = kShortestClip;
        T(state).turnRate = std::fabs(angle / (span * kRateScale));
    }
    cst::stop_motion(state, sp);
    cst::node_parameters_on(state, sp);
    TurnToPointState& s = T(state);
    s.aimDirection = {n[0], n[1], n[2], kAimW};
    return ret(state);
}

GUEST_FN(f_0014d578) { return cst::plain_destroy(r0, 0, 0, 0, sp); }

GUEST_FN(f_0014d728) { return cst::plain_delete(r0, 0, 0, 0, sp); }

// Update (state, elapsed ms, flag): turns toward the point one aim length ahead in the stored
// direction (it moves with the owner) and pops once the owner faces it.
GUEST_FN(f_0014d5ac) {
    f_0015fc54(r0, r1, r2, 0, sp);
    f_0017b4c0(owner_of(r0), 0, 0, 0, sp);
    const GuestVector at = cst::owner_position(r0, sp);
    const TurnToPointState& s = T(r0);
    GuestVector p{};
    p.v[0] = at.v[0] + s.aimDirection.x;
    p.v[1] = at.v[1] + s.aimDirection.y;
    p.v[2] = at.v[2] + s.aimDirection.z;
    p.v[3] = kPointW;
    if (cst::turn_toward(r0, s32(r1), s.turnRate, p, sp))
        request(r0, TransitionKind::Pop, 0, cnames::kTurnDone, sp);
    return ret(0);
}

GUEST_FN(f_0014d764) {
    cu::wstr_literal(ref<WString>(r0), cnames::kTurnToPointState, sp);
    return ret(r0);
}
static const bool k0014d764NameRecorded = beh::record_name_literal(f_0014d764, cnames::kTurnToPointState);
