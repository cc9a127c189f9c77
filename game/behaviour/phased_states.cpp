// Two states of the phased creature: the clip state, which plays one clip (chaining two of them
// into their follow-ups), pops at the clip's end and turns some hits into sounds or moves; and
// the phased attack, which cycles between waiting and firing phases, firing two projectiles on
// each firing event, and pops after its closing phase.
#include <string>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/clip_cycle.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// ---- clip state ----
constexpr char16_t kChainFrom1[] = u"mode_3", kChainTo1[] = u"mode_3_hold";
constexpr char16_t kChainFrom2[] = u"hold_grab", kChainTo2[] = u"hold_grab_end";
constexpr char16_t kHitSound3[] = u"mode_3_hit";
constexpr char16_t kHitSound4Severe[] = u"mode_4_hit_hard", kHitSound4[] = u"mode_4_hit";
constexpr char16_t kPlayClipDone[] = u"play_clip_done";
constexpr s32 kStagedLowA = 8, kStagedLowB = 9, kHoldLow = 10;

// ---- phased attack ----
constexpr const char16_t* kPhaseClips[] = {u"phase_open", u"phase_wait", u"phase_fire", u"phase_close"};
constexpr char16_t kFireEvent[] = u"fire";
constexpr char16_t kMuzzleA[] = u"muzzle_left", kMuzzleB[] = u"muzzle_right";
constexpr char16_t kFireSound[] = u"phase_fire_sound";
constexpr char16_t kPhasedDone[] = u"phased_attack_done";
constexpr u32 kShotType = 65, kShotEffectType = 82;
enum : u32 { kWaitFirst = 505, kWaitOther = 506, kCyclesFirst = 507, kCyclesOther = 508 };

s32 variant_of(u32 state) { return ref<BehaviourStateBase>(state).variant; }
PhasedAttackState& P(u32 state) { return ref<PhasedAttackState>(state); }

// The phased attack's cycle: its waits and cycle counts depend on the variant.
const CycleConfig kPhasedFirst{
    {kPhaseClips[0], kPhaseClips[1], kPhaseClips[2], kPhaseClips[3]}, kWaitFirst, kCyclesFirst, kPhasedDone};
const CycleConfig kPhasedOther{
    {kPhaseClips[0], kPhaseClips[1], kPhaseClips[2], kPhaseClips[3]}, kWaitOther, kCyclesOther, kPhasedDone};
const CycleConfig& phased_cycle(u32 state) { return variant_of(state) == 1 ? kPhasedFirst : kPhasedOther; }

std::u16string text(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

void request(u32 state, s32 kind, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, 0, name, sp);
}

void sound_at_owner(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    f_0017e1e8(owner_of(state), gaddr(&s.s), 0, 1, sp);
}

Vec4 position(u32 entity, u32 sp) {
    return ref<Vec4>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

ClassTables g_play_clip, g_phased;

}  // namespace

// ---- PlayClipState ----

// Constructor (state, machine, clip, variant): the clip starts at once.
GUEST_FN(f_0013a6d0) {
    f_00137cd4(r0, r1, r3, 0, sp);
    install_over(r0, g_play_clip,
                 {{StateSlot::OnClipFinished, {f_0013aa2c}},
                  {StateSlot::Destructor, {f_0013a68c}},
                  {StateSlot::DeletingDestructor, {f_0013a724}},
                  {StateSlot::Update, {f_0013a6cc}},
                  {StateSlot::GetName, {f_0013a76c}},
                  {StateSlot::DebugDisplay, {f_0013a810}},
                  {StateSlot::React, {f_0013a424}}});
    f_0015fd60(r0, r2, 0, 1, sp);
    return ret(r0);
}
GUEST_FN(f_0013a68c) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013a724) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013a6cc) { return f_0015fc54(r0, r1, r2, 0, sp); }
GUEST_FN(f_0013a76c) { return answer_name(r0, bnames::kPlayClipState, sp); }
static const bool k0013a76cNameRecorded = beh::record_name_literal(f_0013a76c, bnames::kPlayClipState);
GUEST_FN(f_0013a810) { return ret(0); }

// OnClipFinished (state, player, flag 8, reversed): two clips chain into their follow-ups;
// any other ends the state unless the player reports flag 8.
GUEST_FN(f_0013aa2c) {
    const u32 player = r1;
    const std::u16string clip = text(ref<AnimationPlayer>(player).currentClip);
    const char16_t* next = clip == kChainFrom1 ? kChainTo1 : clip == kChainFrom2 ? kChainTo2 : nullptr;
    if (next) {
        cu::LocalText c(next, sp);
        f_00054594(player, gaddr(&c.s), 0, 0, sp);
        return ret(0);
    }
    if (!(r2 & 0xFF)) request(r0, TransitionKind::Pop, kPlayClipDone, sp);
    return ret(0);
}

// React (state, type, low, high; stack: push): hits become sounds or moves by the variant; the
// owner is never asked for a reaction.
GUEST_FN(f_0013a424) {
    const u32 state = r0, type = r1;
    const s32 low = s32(r2);
    switch (variant_of(state)) {
        case 3:
            if (type == 1) {
                if (low == kStagedLowA || low == kStagedLowB) f_001387f0(state, 0, 0, 0, sp);
            } else if (type == 0) {
                sound_at_owner(state, kHitSound3, sp);
            }
            break;
        case 4:
            if (type == 1) {
                cu::LocalText s(kHitSound4Severe, sp);
                const Vec4 at = position(owner_of(state), sp);
                f_001c9ac0(gaddr(&s.s), gaddr(&at), 0, 0, sp);
                if (low == kHoldLow) f_00139670(state, 0, 0, 0, sp);
            } else if (type == 0) {
                sound_at_owner(state, kHitSound4, sp);
            }
            break;
        default:
            break;
    }
    return ret(0);
}

// ---- PhasedAttackState ----

// Constructor (state, machine, variant).
GUEST_FN(f_0013ba44) {
    f_00137cd4(r0, r1, r2, 0, sp);
    PhasedAttackState& p = P(r0);
    p.phase = p.phaseTimer = p.phaseDuration = p.cycles = 0;
    install_over(r0, g_phased,
                 {{StateSlot::OnClipFinished, {f_0013b854}},
                  {StateSlot::Destructor, {f_0013ad40}},
                  {StateSlot::DeletingDestructor, {f_0013ad80}},
                  {StateSlot::Update, {f_0013b9c0}},
                  {StateSlot::GetName, {f_0013adc8}},
                  {StateSlot::DebugDisplay, {f_0013b2dc}},
                  {EVENT_SLOT + ClipEventSlot::OnClipEvent, {f_0013b0c4}}});
    f_0013b4d4(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0013ad40) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013ad80) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013adc8) { return answer_name(r0, bnames::kPhasedAttackState, sp); }
static const bool k0013adc8NameRecorded = beh::record_name_literal(f_0013adc8, bnames::kPhasedAttackState);
GUEST_FN(f_0013b2dc) { return ret(0); }

// SetPhase (state, phase).
GUEST_FN(f_0013b4d4) {
    cycle_set_phase(r0, phased_cycle(r0), s32(r1), sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): the wait ends in another firing phase, or in the closing
// phase once the cycles are used up.
GUEST_FN(f_0013b9c0) {
    cycle_update(r0, phased_cycle(r0), r1, r2, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed).
GUEST_FN(f_0013b854) {
    cycle_clip_finished(r0, phased_cycle(r0), sp);
    return ret(0);
}

// OnClipEvent (clip-event interface, event, player): the shared dispatch, then the firing event.
GUEST_FN(f_0013b0c4) {
    const u32 state = r0 - STATE_CLIP_EVENT_INTERFACE;
    f_00138300(r0, r1, r2, 0, sp);
    if (text(ref<ClipEvent>(r1).name) != kFireEvent) return ret(0);
    cu::LocalText a(kMuzzleA, sp), b(kMuzzleB, sp);
    f_0013ae6c(state, gaddr(&a.s), 0, 0, sp);
    f_0013ae6c(state, gaddr(&b.s), 0, 0, sp);
    return ret(0);
}

// FireFromNode (state, node name): a projectile from the node toward the target, and the muzzle
// effect along the creature's up axis. Without a target nothing is fired.
GUEST_FN(f_0013ae6c) {
    const u32 owner = owner_of(r0);
    sound_at_owner(r0, kFireSound, sp);
    Vec4 at = position(owner, sp);
    if (const u32 holder = ref<Entity>(owner).model.ptr.obj) f_0005c494(gaddr(&at), holder, r1, 0, sp);
    fire_at_target(r0, at, kShotType, kShotEffectType, false, sp);
    return ret(0);
}
