// The exposed-parts state of the phased creature: it opens and exposes its parts (slowed), and
// then either closes again, flinches after a hit, or, once no exposed part is left, falls and
// lies open for a time with its weak parts switched on; hits while it lies open end it or make it
// lose a weak part.
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// Runs a phase machine in which set_phase does the leave work of the old phase and the entry work
// of the new one. Finished clips, the timer in Update and the hits in React drive it. Phase 0
// leads to 1, to 2 after a counted hit, or through 3 to 4. Phase 4 leads to 5 by time or, for
// variant 2, to 6 or 7 by a hit. The end of each closing clip writes a pop request into the
// state's pending field.
constexpr char16_t kOpenClip[] = u"exposed_open", kCloseClip[] = u"exposed_close",
                   kFlinchClip[] = u"exposed_flinch";
// Formats of the variant clips of phases 3 to 7.
constexpr const char16_t* kVariantClips[] = {u"exposed_fall_%d", u"exposed_down_%d", u"exposed_rise_%d",
                                             u"exposed_lose_a_%d", u"exposed_lose_b_%d"};
constexpr char16_t kStartSound[] = u"exposed_start", kDownSound[] = u"exposed_down";
constexpr char16_t kExposedHitSound[] = u"exposed_hit", kExposedGlance[] = u"exposed_glance";
constexpr char16_t kDownHitSound1[] = u"down_hit", kDownGlance1[] = u"down_glance";
constexpr char16_t kDownHitSound2[] = u"down_hit_weak", kLoseSoundA[] = u"down_lose_a",
                   kLoseSoundB[] = u"down_lose_b", kDownGlance2[] = u"down_glance_weak";
constexpr char16_t kAttachedA[] = u"weak_part_a", kAttachedB[] = u"weak_part_b";
constexpr char16_t kClosed[] = u"exposed_closed", kFlinched[] = u"exposed_flinched",
                   kLost[] = u"exposed_lost", kDownHit[] = u"exposed_down_hit",
                   kNothingLeft[] = u"exposed_nothing_left";
constexpr float kNormalRate = 1.0f;
constexpr s32 kLoseALow = 6;
enum : u32 { kRateFirst = 501, kRateSecond = 502, kDownFirst = 503, kDownSecond = 504 };

// The game's part flag: while set, a hit never counts as a hit on an exposed part.
u8 g_part_flag = 0;

ExposedPartsState& X(u32 state) { return ref<ExposedPartsState>(state); }
s32 variant_of(u32 state) { return X(state).base.variant; }
// Only the low byte of a returned register holds the answer, so 0x100 reads as false and 0x101 as
// true.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 player_of(u32 state, u32 sp) { return lo32(f_0015fd2c(state, 0, 0, 0, sp)); }

void pop(u32 state, s32 kind, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, 0, name, sp);
}
void play(u32 state, const char16_t* clip, u32 sp) {
    cu::LocalText c(clip, sp);
    f_0015fd60(state, gaddr(&c.s), 0, 1, sp);
}
void sound_on_owner(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    f_0017e1e8(owner_of(state), gaddr(&s.s), 0, 1, sp);
}
void sound_at_owner(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    const Vec4 at = ref<Vec4>(lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp)));
    f_001c9ac0(gaddr(&s.s), gaddr(&at), 0, 0, sp);
}
// Set_phase calls this with 1 on entering phase 4 and with 0 on leaving it, so the two calls must
// stay paired. Variants 1 and 2 each have their own switch; other variants switch nothing.
void weak_parts(u32 state, u32 on, u32 sp) {
    if (variant_of(state) == 1) f_001620dc(owner_of(state), on, 0, 0, sp);
    if (variant_of(state) == 2) f_00162070(owner_of(state), on, 0, 0, sp);
}
void activate_attached(u32 state, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    SharedPtr handle{0, 0};
    f_0017d5f0(owner_of(state), gaddr(&n.s), gaddr(&handle), 0, sp);
    // The lookup may hand back a counted reference that nothing here needs, so it is given up at
    // once; without the release it would stay held.
    if (handle.ctrl) shared_release(handle, sp);
}

// The old phase must still be stored when the leave work runs, because that work is chosen by it.
// Leaving 0 undoes the owner switch and the slowed clip rate, and leaving 4 turns the weak parts
// off. Changing the phase field directly would skip both.
void set_phase(u32 state, s32 phase, u32 sp) {
    const u32 owner = owner_of(state);
    if (X(state).phase == 0) {
        f_001620e8(owner, 0, 0, 0, sp);
        if (const u32 player = player_of(state, sp)) ref<AnimationPlayer>(player).speed = kNormalRate;
    } else if (X(state).phase == 4) {
        weak_parts(state, 0, sp);
    }
    // Each phase counts from zero, so time spent falling in phase 3 does not shorten phase 4.
    X(state).phaseTimer = 0;
    X(state).phase = phase;
    switch (phase) {
        case 0:
            f_001620e8(owner, 1, 0, 0, sp);
            play(state, kOpenClip, sp);
            // The rate is set after the clip is started, and a null player is skipped. The tuning
            // argument is the word index times 4: variant 1 passes 4 * 501 = 2004, any other
            // variant 4 * 502 = 2008.
            if (const u32 player = player_of(state, sp))
                ref<AnimationPlayer>(player).speed =
                    world::tuning_float(4 * (variant_of(state) == 1 ? kRateFirst : kRateSecond), sp);
            return;
        case 1:
            return play(state, kCloseClip, sp);
        case 2:
            return play(state, kFlinchClip, sp);
        case 4:
            f_00162268(owner, 0, 0, 0, sp);
            sound_at_owner(state, kDownSound, sp);
            weak_parts(state, 1, sp);
            X(state).phaseDuration =
                world::tuning_int(4 * (variant_of(state) == 1 ? kDownFirst : kDownSecond), sp);
            // Phase 4 also needs its clip, which the shared branch below starts.
            [[fallthrough]];
        case 3:
        case 5:
        case 6:
        case 7:
            // The table starts at phase 3, so phase 4 takes entry 1 (exposed_down_%d) and phase 7
            // the last, entry 4. The order of the formats must follow the phase numbers.
            f_0013a0ec(state, gaddr(kVariantClips[phase - 3]), 0, 0, sp);
            return;
        default:
            return;
    }
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, variant).
GUEST_FN(f_0013cf14) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_tables,
                 {{StateSlot::OnClipFinished, {f_0013cb00}},
                  {StateSlot::Destructor, {f_0013baac}},
                  {StateSlot::DeletingDestructor, {f_0013bb74}},
                  {StateSlot::Update, {f_0013cecc}},
                  {StateSlot::GetName, {f_0013bbbc}},
                  {StateSlot::DebugDisplay, {f_0013bc60}},
                  {StateSlot::AnswersQuery, {f_0013ba94}},
                  {StateSlot::React, {f_0013c468}}});
    ExposedPartsState& x = X(r0);
    // These must be cleared before set_phase, which reads the phase to pick its leave work. With 0
    // stored, the call first runs the leave work of phase 0 and then its entry work, so the slowed
    // rate is what remains.
    x.phase = x.phaseTimer = x.phaseDuration = 0;
    x.hitWhileExposed = 0;
    set_phase(r0, 0, sp);
    sound_on_owner(r0, kStartSound, sp);
    return ret(r0);
}
GUEST_FN(f_0013baac) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013bb74) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013bbbc) { return answer_name(r0, bnames::kExposedPartsState, sp); }
static const bool k0013bbbcNameRecorded = beh::record_name_literal(f_0013bbbc, bnames::kExposedPartsState);
GUEST_FN(f_0013bc60) { return ret(0); }

// The query (state, int): true while the state is neither opening nor lying open.
GUEST_FN(f_0013ba94) { return ret(X(r0).phase != 0 && X(r0).phase != 4 ? 1 : 0); }

// SetPhase (state, phase).
GUEST_FN(f_0013bf44) {
    set_phase(r0, s32(r1), sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): lying open ends by time.
GUEST_FN(f_0013cecc) {
    f_0015fc54(r0, r1, r2, 0, sp);
    ExposedPartsState& x = X(r0);
    // The timer runs in every phase but is compared only in phase 4. With a duration of 100 and
    // updates of 40 ms it reads 40, 80, 120, and the third update starts phase 5. The unsigned
    // addition wraps instead of overflowing a signed value.
    x.phaseTimer = s32(u32(x.phaseTimer) + r1);
    if (x.phase == 4 && x.phaseTimer >= x.phaseDuration) set_phase(r0, 5, sp);
    return ret(0);
}

// OnClipFinished (state, player, flag 8, reversed).
GUEST_FN(f_0013cb00) {
    switch (X(r0).phase) {
        case 0:
            // The hit was only noted during the opening, so that the clip could play out; the note
            // now chooses flinching over closing.
            set_phase(r0, X(r0).hitWhileExposed ? 2 : 1, sp);
            break;
        case 1:
        case 5:
            pop(r0, TransitionKind::Pop, kClosed, sp);
            break;
        case 2:
            pop(r0, TransitionKind::Pop, kFlinched, sp);
            break;
        case 3:
            set_phase(r0, 4, sp);
            break;
        case 6:
        case 7:
            pop(r0, TransitionKind::Pop, kLost, sp);
            break;
        // Phase 4 lands here: the end of its clip changes nothing, and only the timer or a hit
        // moves it on.
        default:
            break;
    }
    return ret(0);
}

// React (state, type, low, high; stack: push): no reaction state in any phase.
GUEST_FN(f_0013c468) {
    const u32 state = r0, type = r1;
    const s32 low = s32(r2);
    const s32 phase = X(state).phase;
    if (phase == 0) {
        if (type != 1) {
            sound_on_owner(state, kExposedGlance, sp);
        } else if (!g_part_flag && !yes(f_00161984(owner_of(state), 0, 0, 0, sp))) {
            sound_at_owner(state, kExposedHitSound, sp);
            X(state).hitWhileExposed = 1;
        } else {
            // A type 1 hit with the part flag set, or with the owner's query answering yes,
            // abandons the opening clip at once. Set_phase then restores the normal rate before
            // the fall clip plays.
            set_phase(state, 3, sp);
        }
        return ret(0);
    }
    if (phase != 4) return ret(0);
    if (variant_of(state) == 1) {
        if (type != 1) return sound_on_owner(state, kDownGlance1, sp), ret(0);
        sound_at_owner(state, kDownHitSound1, sp);
        pop(state, TransitionKind::PopAlternate, kDownHit, sp);
        return ret(0);
    }
    if (variant_of(state) != 2) return ret(0);
    if (type != 1) return sound_on_owner(state, kDownGlance2, sp), ret(0);
    sound_at_owner(state, kDownHitSound2, sp);
    // Either condition ends the state through the alternate pop, before a weak part is chosen.
    if (yes(f_00161a08(owner_of(state), 0, 0, 0, sp)) || g_part_flag) {
        pop(state, TransitionKind::PopAlternate, kNothingLeft, sp);
        return ret(0);
    }
    // A low value of 6 gives sound A, attachment A and phase 6; 5 or 7 gives the B set and phase
    // 7. Phase and names must agree, since the phase picks the matching lose clip.
    const bool a = low == kLoseALow;
    sound_on_owner(state, a ? kLoseSoundA : kLoseSoundB, sp);
    activate_attached(state, a ? kAttachedA : kAttachedB, sp);
    set_phase(state, a ? 6 : 7, sp);
    return ret(0);
}
