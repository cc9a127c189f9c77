// Clip states of the phased creature: two cycling states (opening, timed loop, interludes,
// closing; one of them fires at the target on its fire event, the other starts with a sound),
// a state that plays one of two clips at random, and a state that plays one clip; each pops
// after its last clip.
#include <string>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/clip_cycle.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;

namespace {

// The two numbers follow the field order of CycleConfig: word 512 holds the loop time and word 511
// the number of interludes. Swapping them would compile and exchange the two meanings.
const CycleConfig kClipCycle{
    {u"cycle_open", u"cycle_loop", u"cycle_interlude", u"cycle_close"}, 512, 511, u"clip_cycle_done"};
const CycleConfig kSoundCycle{
    {u"call_open", u"call_loop", u"call_interlude", u"call_close"}, 510, 509, u"sound_cycle_done"};
constexpr char16_t kCycleFireEvent[] = u"cycle_fire";
constexpr char16_t kCycleMuzzle[] = u"cycle_muzzle";
constexpr char16_t kSoundCycleSound[] = u"call_sound";
constexpr char16_t kRandomClipA[] = u"random_a", kRandomClipB[] = u"random_b";
constexpr char16_t kRandomSound[] = u"random_sound";
constexpr char16_t kRandomDone[] = u"random_clip_done";
constexpr char16_t kOneShotClip[] = u"one_shot";
constexpr char16_t kOneShotDone[] = u"one_shot_done";
// A draw at or below this picks the first random clip.
constexpr float kRandomThreshold = 0.5f;
constexpr u32 kCycleShotType = 66, kCycleEffectType = 81;

// Has to run before the first cycle_set_phase, which resets the phase and its times but only ever
// adds to the interlude count. A count left over from elsewhere would bring the closing clip too
// early or too late.
void clear_cycle(u32 state) {
    PhasedAttackState& p = ref<PhasedAttackState>(state);
    p.phase = p.phaseTimer = p.phaseDuration = p.cycles = 0;
}

void sound_at_owner(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    f_0017e1e8(owner_of(state), gaddr(&s.s), 0, 1, sp);
}

// Starts the clip with the same arguments as cycle_set_phase, but leaves the phase fields alone,
// so the states that use it have no timed part.
void play(u32 state, const char16_t* clip, u32 sp) {
    cu::LocalText c(clip, sp);
    f_0015fd60(state, gaddr(&c.s), 0, 1, sp);
}

// Only records the request in the state's pending field; the state is not destroyed here, so the
// caller may still return through it.
void pop(u32 state, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), TransitionKind::Pop, 0, name, sp);
}

ClassTables g_clip_cycle, g_sound_cycle, g_random, g_one_shot;

}  // namespace

// ---- ClipCycleState ----

GUEST_FN(f_0013db60) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_clip_cycle,
                 {{StateSlot::OnClipFinished, {f_0013d988}},
                  {StateSlot::Destructor, {f_0013d04c}},
                  {StateSlot::DeletingDestructor, {f_0013d08c}},
                  {StateSlot::Update, {f_0013daf4}},
                  {StateSlot::GetName, {f_0013d0d4}},
                  {StateSlot::DebugDisplay, {f_0013d428}},
                  {EVENT_SLOT + ClipEventSlot::OnClipEvent, {f_0013d178}}});
    // The counters are cleared before the phase is set, since the next call already writes the
    // phase and starts the opening clip from within the constructor.
    clear_cycle(r0);
    f_0013d620(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Sets the phase given in r1. The cast to signed matters: a negative value is then caught by the
// range check in cycle_set_phase.
GUEST_FN(f_0013d620) {
    cycle_set_phase(r0, kClipCycle, s32(r1), sp);
    return ret(0);
}
GUEST_FN(f_0013daf4) {
    cycle_update(r0, kClipCycle, r1, r2, sp);
    return ret(0);
}
GUEST_FN(f_0013d988) {
    cycle_clip_finished(r0, kClipCycle, sp);
    return ret(0);
}
GUEST_FN(f_0013d04c) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013d08c) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013d0d4) { return answer_name(r0, bnames::kClipCycleState, sp); }
// The flag is there for its initializer, which pairs the GetName function with its literal during
// static initialization. Both must name the same constant as the function above.
static const bool k0013d0d4NameRecorded = beh::record_name_literal(f_0013d0d4, bnames::kClipCycleState);
GUEST_FN(f_0013d428) { return ret(0); }

// OnClipEvent through the clip-event interface: to the state.
GUEST_FN(f_0013d178) { return f_0013d180(r0 - STATE_CLIP_EVENT_INTERFACE, r1, r2, 0, sp); }

// OnClipEvent (state, event, player): the shared dispatch, then the fire event shoots at the
// target from the muzzle node.
GUEST_FN(f_0013d180) {
    const u32 state = r0;
    // The shared dispatch sees every event, the fire event included, and expects the interface
    // address, so the offset that the entry above took off is added back.
    f_00138300(state + STATE_CLIP_EVENT_INTERFACE, r1, r2, 0, sp);
    const WString& name = ref<ClipEvent>(r1).name;
    // The whole name must match exactly, including case; any other event ends here with 0, the
    // same answer as after a shot.
    if (std::u16string(ptr<char16_t>(name.begin), wstring_length(name)) != kCycleFireEvent) return ret(0);
    const u32 owner = owner_of(state);
    // The owner's position is the fallback firing point. It stays in use when the owner has no
    // model or the model has no muzzle node; otherwise the node's call below receives it to fill
    // in.
    Vec4 at = ref<Vec4>(lo32(vcall(owner, EntitySlot::GetPosition, 0, 0, 0, sp)));
    if (const u32 holder = ref<Entity>(owner).model.ptr.obj) {
        cu::LocalText muzzle(kCycleMuzzle, sp);
        if (const u32 node = lo32(f_0005984c(holder, gaddr(&muzzle.s), 0, 0, sp)))
            f_0005af7c(gaddr(&at), holder, node, 0, sp);
    }
    // The true selects the up-vector variant of the effect call. Without a target, or with the
    // target exactly at the muzzle, neither shot nor effect is made.
    fire_at_target(state, at, kCycleShotType, kCycleEffectType, true, sp);
    return ret(0);
}

// ---- SoundClipCycleState ----

GUEST_FN(f_0013e414) {
    f_00137cd4(r0, r1, r2, 0, sp);
    // Unlike the clip cycle's list, this one has no OnClipEvent entry, so the fire event does not
    // lead to fire_at_target through this class's own slots.
    install_over(r0, g_sound_cycle,
                 {{StateSlot::OnClipFinished, {f_0013e23c}},
                  {StateSlot::Destructor, {f_0013dbb0}},
                  {StateSlot::DeletingDestructor, {f_0013dbf0}},
                  {StateSlot::Update, {f_0013e3a8}},
                  {StateSlot::GetName, {f_0013dc38}},
                  {StateSlot::DebugDisplay, {f_0013dcdc}}});
    clear_cycle(r0);
    f_0013ded4(r0, 0, 0, 0, sp);
    // Played once per state, as it belongs to the constructor; later loops and interludes do not
    // repeat it.
    sound_at_owner(r0, kSoundCycleSound, sp);
    return ret(r0);
}
GUEST_FN(f_0013ded4) {
    cycle_set_phase(r0, kSoundCycle, s32(r1), sp);
    return ret(0);
}
GUEST_FN(f_0013e3a8) {
    cycle_update(r0, kSoundCycle, r1, r2, sp);
    return ret(0);
}
GUEST_FN(f_0013e23c) {
    cycle_clip_finished(r0, kSoundCycle, sp);
    return ret(0);
}
GUEST_FN(f_0013dbb0) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013dbf0) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013dc38) { return answer_name(r0, bnames::kSoundClipCycleState, sp); }
static const bool k0013dc38NameRecorded = beh::record_name_literal(f_0013dc38, bnames::kSoundClipCycleState);
GUEST_FN(f_0013dcdc) { return ret(0); }

// ---- RandomClipState ----

GUEST_FN(f_0013e760) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_random,
                 {{StateSlot::OnClipFinished, {f_0013e964}},
                  {StateSlot::Destructor, {f_0013e54c}},
                  {StateSlot::DeletingDestructor, {f_0013e590}},
                  {StateSlot::Update, {f_0013e58c}},
                  {StateSlot::GetName, {f_0013e6bc}},
                  {StateSlot::DebugDisplay, {f_0013e5d8}}});
    // The draw comes back as raw float bits in the low word, so it is reinterpreted with asf and
    // not converted as an integer.
    const float draw = asf(lo32(f_00230c80(0, 0, 0, 0, sp)));
    // The choice is made once, for the life of the state. A draw of exactly 0.5 gives the first
    // clip, 0.51 the second.
    play(r0, draw <= kRandomThreshold ? kRandomClipA : kRandomClipB, sp);
    sound_at_owner(r0, kRandomSound, sp);
    return ret(r0);
}
// Asks for the pop on any finish report, without looking at the flags passed along; only one clip
// is started by this state, so no phase needs checking.
GUEST_FN(f_0013e964) {
    pop(r0, kRandomDone, sp);
    return ret(0);
}
GUEST_FN(f_0013e54c) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013e590) { return destroy_plain_and_delete(r0, sp); }
// Takes the same step that cycle_update begins with, but keeps no timer: the state's end depends
// on the clip finishing.
GUEST_FN(f_0013e58c) { return f_0015fc54(r0, r1, r2, 0, sp); }
GUEST_FN(f_0013e6bc) { return answer_name(r0, bnames::kRandomClipState, sp); }
static const bool k0013e6bcNameRecorded = beh::record_name_literal(f_0013e6bc, bnames::kRandomClipState);
GUEST_FN(f_0013e5d8) { return ret(0); }

// ---- OneShotClipState ----

GUEST_FN(f_0013ecb8) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_one_shot,
                 {{StateSlot::OnClipFinished, {f_0013edc8}},
                  {StateSlot::Destructor, {f_0013eaa4}},
                  {StateSlot::DeletingDestructor, {f_0013eae8}},
                  {StateSlot::Update, {f_0013eae4}},
                  {StateSlot::GetName, {f_0013ec14}},
                  {StateSlot::DebugDisplay, {f_0013eb30}}});
    // Comes after install_over, so this state's own OnClipFinished is already in place when its
    // only clip starts.
    play(r0, kOneShotClip, sp);
    return ret(r0);
}
// The pop carries this state's own name, which lets the state that resumes tell which one ended.
GUEST_FN(f_0013edc8) {
    pop(r0, kOneShotDone, sp);
    return ret(0);
}
GUEST_FN(f_0013eaa4) { return destroy_plain(r0, sp); }
GUEST_FN(f_0013eae8) { return destroy_plain_and_delete(r0, sp); }
GUEST_FN(f_0013eae4) { return f_0015fc54(r0, r1, r2, 0, sp); }
GUEST_FN(f_0013ec14) { return answer_name(r0, bnames::kOneShotClipState, sp); }
static const bool k0013ec14NameRecorded = beh::record_name_literal(f_0013ec14, bnames::kOneShotClipState);
GUEST_FN(f_0013eb30) { return ret(0); }
