// The leap at the target: with a kind-1 engagement slot the creature plays its leap clip and
// flies to a point short of the target at a speed and turn rate that fit the clip; the target is
// told; behaviour events carry it through landing and two recovery clips to its finish, where it
// pops (or, after an ambush, hands over to the root choice state). It gives the slot back on
// exit.
#include <cmath>

#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kMinTurnRateWord = 747, kMinSpeedWord = 748;
// Landing this far short of the target (K1) with this factor (K2); the landing point's w (K3);
// the clip time's scale to seconds (K4); the vertical velocity and step extra (K5); the push-off
// direction's w (K6) and amounts (in special places, elsewhere).
constexpr float kShortOf = 1.0f, kLengthFactor = 0.5f, kPointW = 1.0f, kClipTimeScale = 0.001f;
constexpr float kVertical = 0.0f, kImpulseW = 0.0f, kKickSpecial = 2.0f, kKickNormal = 5.0f;
constexpr u32 kImpulseFlags = 2048;
constexpr u32 kClipFlags = 16;

LeapAttackState& L(u32 state) { return ref<LeapAttackState>(state); }
u32 slots_of(u32 state) { return gaddr(ref<GameWorld>(cst::owner_entity(state).world).pathNetwork); }

void play_named(u32 state, const char16_t* clip, u32 sp) {
    cu::LocalText c(clip, sp);
    f_0015fd60(state, c.addr(), kClipFlags, 0, sp);
}

void sound_at_owner(u32 state, u32 name, u32 sp) {
    const u32 where = lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp));
    f_001c9ac0(name, where, 0, 0, sp);
}

void body_to(u32 state, const Vec4& p) {
    if (const u32 body = cst::owner_entity(state).body.ptr.obj) cst::body_origin_set(body, gaddr(&p));
}

void enter(u32 state, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (!target) {
        cst::fail_without_target(state, sp);
        return;
    }
    const u32 owner = owner_of(state);
    if (!(lo32(f_0011e76c(slots_of(state), LEAP_SLOT_KIND, owner, 0, sp)) & 0xFF)) {
        request(state, TransitionKind::PopAlternate, 0, cnames::kLeapRefused, sp);
        return;
    }
    play_named(state,
               L(state).mode == LeapMode::LeapingFromAmbush ? cnames::kLeapAmbushClip : cnames::kLeapClip,
               sp);
    GuestVector tp{};
    cst::target_position(state, tp, sp);
    GuestVector op = cst::owner_position(state, sp);
    const float d[3] = {tp.v[0] - op.v[0], tp.v[1] - op.v[1], tp.v[2] - op.v[2]};
    const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float heading = asf(lo32(f_0017af44(owner, gaddr(&tp), 0, 0, sp)));
    const float length = (dist - kShortOf) * kLengthFactor;
    // A target at the owner's own place: the leap stays where it is.
    const float f = dist > 0.0f ? kShortOf / dist : 0.0f;
    op = cst::owner_position(state, sp);
    LeapAttackState& s = L(state);
    s.destination = {op.v[0] + 2 * length * f * d[0], op.v[1] + 2 * length * f * d[1],
                     op.v[2] + 2 * length * f * d[2], kPointW};
    const u32 player = cst::player_of(state);
    const float t = (player ? float(s32(lo32(f_000518d0(player, 0, 0, 0, sp)))) : 0.0f) * kClipTimeScale;
    const float min_speed = cst::tuning_float(kMinSpeedWord, sp),
                min_turn = cst::tuning_float(kMinTurnRateWord, sp);
    // A clip without running time: the floors, not a division by zero.
    float speed = t > 0.0f ? length / t : min_speed, turn = t > 0.0f ? heading / t : min_turn;
    if (min_speed > speed) speed = min_speed;
    if (min_turn > turn) turn = min_turn;
    if (!std::isfinite(speed)) speed = min_speed;
    if (!std::isfinite(turn)) turn = min_turn;
    L(state).speed = speed;
    L(state).turnRate = turn;
    // The player's hold spreads its approach and turn over the leap's own running time, as the
    // leap's speed and turn rate do.
    f_00195e50(target, owner, gaddr(&tp), fbits(t), sp);
    L(state).holdsSlot = 1;
    cu::LocalText sound(cnames::kLeapSound, sp);
    sound_at_owner(state, sound.addr(), sp);
}

uint64_t clip_end(u32 state, u32, u32, u32, u32 sp) {
    const s32 mode = L(state).mode;
    if (mode == LeapMode::Leaping || mode == LeapMode::LeapingFromAmbush) {
        const GuestVector at = cst::owner_position(state, sp);
        L(state).savedPosition = {at.v[0], at.v[1], at.v[2], at.v[3]};
        body_to(state, L(state).destination);
    } else if (mode == LeapMode::FirstRecovery || mode == LeapMode::SecondRecovery) {
        f_0015ade8(state, 0, 0, 0, sp);
    }
    return ret(0);
}

uint64_t enter_op(u32 state, u32, u32, u32, u32 sp) {
    enter(state, sp);
    return ret(0);
}

uint64_t exit_op(u32 state, u32, u32, u32, u32 sp) {
    f_0015fee0(state, 0, 0, 0, sp);
    if (L(state).holdsSlot) f_0011e7e8(slots_of(state), LEAP_SLOT_KIND, owner_of(state), 0, sp);
    return ret(0);
}

uint64_t resume(u32 state, u32, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    return f_0015ade8(state, 0, 0, 0, sp);
}

uint64_t update(u32 state, u32 ms, u32 flag, u32, u32 sp) {
    const u32 owner = owner_of(state);
    const s32 mode = L(state).mode;
    if (mode == LeapMode::Leaping || mode == LeapMode::LeapingFromAmbush) {
        const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
        f_0017bca0(owner, ms, fbits(L(state).speed), gaddr(&L(state).destination),
                   StackArgs(sp, {fbits(kVertical)}).sp);
        f_0017c2ec(owner, ms, fbits(L(state).turnRate), target, sp);
        GuestVector v{};
        if (const u32 body = cst::owner_entity(state).body.ptr.obj) cst::body_velocity_get(body, gaddr(&v));
        GuestVector keep{{v.v[0], kVertical, v.v[2], kVertical}};
        vcall(owner, EntitySlot::SetLinearVelocity, gaddr(&keep), 0, 0, sp);
    }
    if (L(state).mode != LeapMode::Landed) f_0015fc54(state, ms, flag, 0, sp);
    return ret(0);
}

uint64_t handle_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    const u32 owner = owner_of(state);
    switch (ref<BehaviourEvent>(event).type) {
        case 0:
        case 1:
        case 2:
            if (target) f_00197934(target, 0, 0, 0, sp);
            break;
        case 3:
            L(state).mode = LeapMode::Landed;
            body_to(state, L(state).destination);
            cst::stop_motion(state, sp);
            f_00178094(owner, 1, 0, 0, sp);
            break;
        case 4:
            body_to(state, L(state).savedPosition);
            f_00178094(owner, 0, 0, 0, sp);
            play_named(state, cnames::kLeapRecoverA, sp);
            L(state).mode = LeapMode::FirstRecovery;
            break;
        case 5:
            play_named(state, cnames::kLeapRecoverB, sp);
            L(state).mode = LeapMode::SecondRecovery;
            break;
        case 6:
            request(state, TransitionKind::Pop, 0, cnames::kLeapCut, sp);
            break;
        case BEHAVIOUR_EVENT_AREA_EFFECT:
            if (target) f_00197934(target, 0, 0, 0, sp);
            f_0015ade8(state, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), cnames::kLeapAttackState, sp);
    return ret(result);
}

uint64_t debug_display(u32 state, u32, u32, u32, u32 sp) {
    const s32 mode = L(state).mode;
    if (mode < LeapMode::Leaping || mode > LeapMode::SecondRecovery) return ret(0);
    cu::LocalText label(cnames::kLeapModeNames[mode], sp);
    const u32 where = lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp));
    f_000471c8(label.addr(), where, 0, 0, sp);
    return ret(0);
}

// Translate (state, offset): both stored points move by the offset; their w stay.
uint64_t translate(u32 state, u32 offset, u32, u32, u32) {
    const float* o = ptr<float>(offset);
    LeapAttackState& s = L(state);
    s.destination.x += o[0], s.destination.y += o[1], s.destination.z += o[2];
    s.savedPosition.x += o[0], s.savedPosition.y += o[1], s.savedPosition.z += o[2];
    return ret(0);
}

// OnClipEvent through the clip-event interface (event, player).
uint64_t clip_event(u32 iface, u32 event, u32, u32, u32 sp) {
    const u32 state = iface - STATE_CLIP_EVENT_INTERFACE;
    const u32 owner = owner_of(state);
    const u32 name = gaddr(&ref<ClipEvent>(event).name);
    if (cst::name_is(name, cnames::kLeapKickEvent, sp) && !(lo32(f_0017055c(owner, 0, 0, 0, sp)) & 0xFF)) {
        cu::LocalText sound(cnames::kLeapKickSound, sp);
        sound_at_owner(state, sound.addr(), sp);
        const float amount = (lo32(f_00178d68(owner, 0, 0, 0, sp)) & 0xFF) ? kKickSpecial : kKickNormal;
        const GuestVector up = cst::owner_axis(state, 1, sp);
        GuestVector dir{{-up.v[0], -up.v[1], -up.v[2], kImpulseW}};
        f_0017acd4(owner, 1, gaddr(&dir), fbits(amount), StackArgs(sp, {kImpulseFlags}).sp);
        return ret(1);
    }
    if (cst::name_is(name, cnames::kLeapSoundEvent, sp)) {
        const u32 text = lo32(vcall(owner, CreatureSlot::GetClipEventSoundName, 0, 0, 0, sp));
        if (text) {
            cu::LocalText sound(ptr<char16_t>(text), sp);
            sound_at_owner(state, sound.addr(), sp);
        }
        return ret(1);
    }
    return ret(0);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, from an ambush).
GUEST_FN(f_0015a774) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, {clip_end, "leap_clip_end"}},
             {StateSlot::Destructor, {cst::plain_destroy, "leap_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "leap_delete"}},
             {StateSlot::Enter, {enter_op, "leap_enter"}},
             {StateSlot::Exit, {exit_op, "leap_exit"}},
             {StateSlot::Resume, {resume, "leap_resume"}},
             {StateSlot::Update, {update, "leap_update"}},
             {StateSlot::HandleEvent, {handle_event, "leap_event"}},
             {StateSlot::GetName, {get_name, "leap_name"}},
             {StateSlot::DebugDisplay, {debug_display, "leap_debug"}},
             {LEAP_TRANSLATE_SLOT, {translate, "leap_translate"}},
             {EVENT_SLOT, {clip_event, "leap_clip_event"}}});
    LeapAttackState& s = L(r0);
    const bool ambush = (r2 & 0xFF) != 0;
    s.mode = ambush ? LeapMode::LeapingFromAmbush : LeapMode::Leaping;
    s.destination = {};
    s.savedPosition = {};
    s.speed = s.turnRate = 0.0f;
    s.fromAmbush = ambush ? 1 : 0;
    s.holdsSlot = 0;
    return ret(r0);
}

// Finish (state): after an ambush the root choice state takes over; otherwise the leap pops,
// as done after the second recovery and as cut short before.
GUEST_FN(f_0015ade8) {
    if (L(r0).fromAmbush) {
        const u32 next = alloc_state(sizeof(AttackChoiceState34), sp);
        if (next) f_00158238(next, S(r0).machine, 0, 0, sp);
        request(r0, TransitionKind::Replace, next, cnames::kLeapToChoice, sp);
        return ret(0);
    }
    request(r0, L(r0).mode == LeapMode::SecondRecovery ? TransitionKind::Pop : TransitionKind::PopAlternate,
            0, cnames::kLeapDone, sp);
    return ret(0);
}
