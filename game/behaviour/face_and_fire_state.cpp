// Face and fire: the creature turns toward the target and, when the target is then in front of
// it and in sight, fires a projectile attack; it pops as cut short when the attack or the turn
// is over (Pop only for a resumption it did not start).
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// Chains two pushed states, a turn and then an attack, by writing transition requests into its own
// pending field. Enter requests the turn, and each later step is taken in resume, which tells from
// the popped state's name what has just ended. The target is looked up again at each step, so
// losing it between the turn and the shot ends the sequence.
constexpr char16_t kTurnClipA[] = u"fire_turn_left";
constexpr char16_t kTurnClipB[] = u"fire_turn_right";
constexpr u32 kSightMask = 23;

void request(u32 state, s32 kind, u32 next, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, next, name, sp);
}

u32 target_of(u32 state, u32 sp) { return lo32(f_0015fdb4(state, 0, 0, 0, sp)); }

void begin_turn(u32 state, u32 sp) {
    const u32 target = target_of(state, sp);
    if (!target) {
        request(state, TransitionKind::PopAlternate, 0, bnames::kNoTarget, sp);
        return;
    }
    const Vec4 goal = ref<Vec4>(lo32(vcall(target, EntitySlot::GetPosition, 0, 0, 0, sp)));
    const u32 turn = alloc_state(sizeof(TurnToPointState), sp);
    if (turn) {
        // Both texts and the goal are locals passed by address, so they must outlive the
        // constructor call below.
        cu::LocalText a(kTurnClipA, sp), b(kTurnClipB, sp);
        const float threshold = world::tuning_float(4 * TUNING_AIM_LIMIT_COSINE, sp);
        f_0014d808(turn, S(state).machine, gaddr(&a.s), gaddr(&b.s),
                   StackArgs(sp, {gaddr(&goal), fbits(threshold)}).sp);
    }
    request(state, TransitionKind::Push, turn, bnames::kFireTurn, sp);
}

bool target_in_front_and_visible(u32 state, u32 sp) {
    const u32 owner = owner_of(state);
    Vec4 forward{}, toward{};
    f_0017e868(gaddr(&forward), owner, 0, 0, sp);
    f_0015fdc0(gaddr(&toward), state, 0, 0, sp);
    const float d = forward.x * toward.x + forward.y * toward.y + forward.z * toward.z;
    // Only the sign of the dot product matters, so neither vector needs unit length. Forward (0,
    // 0, 1) and toward (3, 0, 4) give 4 and pass; toward (1, 0, -2) gives -2 and fails. Exactly
    // sideways gives 0 and fails, and the negated test also rejects NaN.
    if (!(d > 0.0f)) return false;
    const u32 target = target_of(state, sp);
    // A missing target counts as not visible, and the sight query is skipped for it.
    return target && (lo32(f_0017ea00(owner, target, 0, 0, StackArgs(sp, {kSightMask}).sp)) & 0xFF) != 0;
}

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    begin_turn(state, sp);
    return ret(0);
}

uint64_t resume(u32 state, u32 popped, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    // The names compared here must match what the pushed states report as their own; a mismatch
    // would fall through to the plain Pop at the end.
    if (name_is(popped, bnames::kTurnToPointState)) {
        if (!target_in_front_and_visible(state, sp)) {
            request(state, TransitionKind::PopAlternate, 0, bnames::kFireNotInSight, sp);
            return ret(0);
        }
        const u32 shot = alloc_state(sizeof(AttackState), sp);
        if (shot) f_00142354(shot, S(state).machine, 0, 0, sp);
        request(state, TransitionKind::Push, shot, bnames::kFireShot, sp);
        return ret(0);
    }
    if (name_is(popped, bnames::kProjectileAttackState)) {
        request(state, TransitionKind::PopAlternate, 0, bnames::kFireDone, sp);
        return ret(0);
    }
    request(state, TransitionKind::Pop, 0, bnames::kFireOther, sp);
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kFaceAndFireState, sp);
    return ret(result);
}

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) { return destroy_plain(state, sp); }
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) { return destroy_plain_and_delete(state, sp); }

ClassTables g_tables;

}  // namespace

// FaceAndFireState constructor (state, machine).
GUEST_FN(f_00142558) {
    f_00160340(r0, r1, 0, 0, sp);
    // No Update is listed, so the sequence advances only through enter and resume.
    install(r0, g_tables,
            {{StateSlot::Destructor, {destroy, "face_and_fire_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "face_and_fire_delete"}},
             {StateSlot::Enter, {enter, "face_and_fire_enter"}},
             {StateSlot::Resume, {resume, "face_and_fire_resume"}},
             {StateSlot::GetName, {get_name, "face_and_fire_name"}}});
    return ret(r0);
}
