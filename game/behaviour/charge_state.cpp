// The charge of creature types 34 to 36: an attack that takes no engagement slot and keeps the
// creature running along the direction it faced (a new random horizontal one whenever its clip
// runs out with the player's loop flag), sweeping its limbs against the target while the hit
// range lasts; a hit damages the target and hands over to a facing pause.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_state_support.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr char16_t kAttackClip[] = u"charge_attack", kRunClip[] = u"charge_run", kTurnClip[] = u"charge_turn",
                   kPauseClip[] = u"charge_pause";
constexpr char16_t kChargeSound[] = u"charge_start";
// A random direction's y component and w, and its length; w of the steering point; the facing
// pause's turn rate.
constexpr float kRandomY = 0.0f, kRandomLength = 1.0f, kSteerW = 1.0f, kPauseTurnRate = 2.0f;
constexpr u32 kTurnClipFlags = 24;
constexpr u32 kSetFlags = 0x500000, kClearFlags = 0x40000;
// Tuning words: the damages, the turn step while running, the pause's length.
constexpr u32 kTuningDamage = 302, kTuningDamageOther = 304, kTuningTurnStep = 279, kTuningPause = 319;

ChargeState& C(u32 state) { return ref<ChargeState>(state); }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
bool second_variant(u32 state, u32 sp) {
    return yes(vcall(owner_of(state), BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
}

uint64_t clip_finished(u32 state, u32, u32 flag8, u32, u32 sp) {
    if (flag8 & 0xFF) {
        const float u = asf(lo32(f_00230c08(0, 0, 0, 0, sp))), v = asf(lo32(f_00230c08(0, 0, 0, 0, sp)));
        const float f = kRandomLength / std::sqrt(u * u + kRandomY + v * v);
        C(state).heldDirection = Vec4{u * f, kRandomY * f, v * f, kRandomY};
        return ret(0);
    }
    cst::play_named(state, kTurnClip, kTurnClipFlags, sp);
    f_00178094(owner_of(state), 0, 0, 0, sp);
    return ret(0);
}

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    cst::node_parameters_on(state, sp);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) { return f_0015fee0(state, 0, 0, 0, sp); }

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0014999c(state, elapsed, flag, 0, sp);
    const u32 owner = owner_of(state);
    if (cst::current_clip_is(state, kRunClip, sp)) {
        const GuestVector p = cst::owner_position(state, sp);
        const Vec4& d = C(state).heldDirection;
        const GuestVector point{{p.v[0] + d.x, p.v[1] + d.y, p.v[2] + d.z, kSteerW}};
        cst::turn_toward(state, s32(elapsed), cst::tuning_float(kTuningTurnStep, sp), point, sp);
    }
    f_00178014(owner, kSetFlags, 1, 0, sp);
    f_00178014(owner, kClearFlags, 0, 0, sp);
    return ret(0);
}

// A hit: the damage of the creature's variant, then the facing pause in place of the charge.
uint64_t hit_landed(u32 state, u32, u32, u32, u32 sp) {
    const u32 target = lo32(f_0015fdb4(state, 0, 0, 0, sp));
    if (target) {
        const float amount =
            cst::tuning_float(second_variant(state, sp) ? kTuningDamageOther : kTuningDamage, sp);
        HitRecord record{};
        f_0011de28(gaddr(&record), 0, 0, 0, sp);
        f_0011de9c(gaddr(&record), owner_of(state), fbits(amount), 0, sp);
        vcall(target, EntitySlot::TakeHit, gaddr(&record), 0, 0, sp);
    }
    const u32 next = alloc_state(sizeof(FaceTargetClipState), sp);
    if (next) {
        cu::LocalText clip(kPauseClip, sp);
        f_0014c8b8(next, S(state).machine, clip.addr(), u32(cst::tuning_int(kTuningPause, sp)),
                   StackArgs(sp, {fbits(kPauseTurnRate)}).sp);
    }
    request(state, TransitionKind::Replace, next, anames::kChargeHit, sp);
    return ret(0);
}

uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kChargeState, sp);
    return ret(result);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

// The attack's table with the charge's operations.
struct ChargeTables {
    u32 primary[AttackSlot::Count];
    u32 stubs[AttackSlot::Count];
};
ChargeTables g_tables;

void install_charge(u32 state) {
    const u32* attack = ptr<u32>(S(state).vtable);
    for (u32 i = 0; i < AttackSlot::Count; i++) g_tables.primary[i] = attack[i];
    const std::pair<u32, Slot> own[] = {
        {StateSlot::OnClipFinished, Slot(clip_finished, "charge_clip_finished")},
        {StateSlot::Enter, Slot(enter, "charge_enter")},
        {StateSlot::Exit, Slot(exit_state, "charge_exit")},
        {StateSlot::Update, Slot(update, "charge_update")},
        {StateSlot::GetName, Slot(name, "charge_name")},
        {StateSlot::DebugDisplay, Slot(nothing, "charge_debug")},
        {AttackSlot::OnHitLanded, Slot(hit_landed, "charge_hit")},
    };
    for (const auto& [slot, fn] : own) fill_slot(g_tables.primary[slot], g_tables.stubs[slot], fn);
    S(state).vtable = gaddr(g_tables.primary);
}

}  // namespace

// Constructor (state, machine; two further words unused): the attack clip starts, the charge's
// sound plays and the direction it faces is held.
GUEST_FN(f_0015bef4) {
    const u32 state = r0, machine = r1;
    cu::LocalText clip(kAttackClip, sp);
    const u32 owner = M(machine).owner;
    const bool second = yes(vcall(owner, BehaviourEntitySlot::IsSecondVariant, 0, 0, 0, sp));
    const AttackParams params{0.0f, cst::tuning_float(second ? kTuningDamage : kTuningDamageOther, sp), 0, 1,
                              3};
    f_001485e8(state, machine, clip.addr(), fbits(0.0f), StackArgs(sp, {gaddr(&params)}).sp);
    install_charge(state);
    {
        cu::LocalText sound(kChargeSound, sp);
        const GuestVector at = cst::owner_position(state, sp);
        f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
    }
    const GuestVector forward = cst::owner_axis(state, 2, sp);
    C(state).heldDirection = Vec4{forward.v[0], forward.v[1], forward.v[2], forward.v[3]};
    return ret(state);
}
