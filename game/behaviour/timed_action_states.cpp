// Timed and staged action states of the phased creature: a clip held for a time (not restarted
// when it already plays), a staged call (opening clip, a timed middle stage, a closing clip with
// the creature's call; a type-14 event ends it early), and a clip played with a sound.
#include <string>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

constexpr char16_t kTimedDone[] = u"timed_clip_done";
// Indexed by the stage number, so the order is the play order: 0 opens, 1 holds, 2 closes.
constexpr const char16_t* kStageClips[] = {u"call_start", u"call_hold", u"call_end"};
constexpr char16_t kStageSoundStart[] = u"call_start_sound", kStageSoundEnd[] = u"call_end_sound";
constexpr char16_t kStagedDone[] = u"staged_call_done", kStagedCut[] = u"staged_call_cut";
constexpr char16_t kSoundClip[] = u"sound_clip";
constexpr char16_t kSoundClipSound[] = u"sound_clip_sound";
constexpr char16_t kSoundClipDone[] = u"sound_clip_done";
constexpr u32 kTimedClipFlags = 24;
// A word index. staged_update multiplies it by 4, so the tuning read gets 4 * 513 = 2052.
constexpr u32 kStageHoldWord = 513;
constexpr s32 kEndEventType = 14;

TimedClipState& T(u32 state) { return ref<TimedClipState>(state); }
StagedCallState& G(u32 state) { return ref<StagedCallState>(state); }

// Only fills the state's pending record, with 0 as the next state because a pop brings none. The
// state stays alive until the machine applies the record, so a handler may still touch its fields
// after calling this.
void pop(u32 state, s32 kind, const char16_t* name, u32 sp) {
    set_request(gaddr(&S(state).pending), kind, 0, name, sp);
}
void play(u32 state, const char16_t* clip, u32 sp) {
    cu::LocalText c(clip, sp);
    f_0015fd60(state, gaddr(&c.s), 0, 1, sp);
}
void sound_at_position(u32 state, const char16_t* sound, u32 sp) {
    cu::LocalText s(sound, sp);
    // The virtual call answers with the address of the position; the value is copied out before
    // the sound call gets its own pointer to it.
    const Vec4 at = ref<Vec4>(lo32(vcall(owner_of(state), EntitySlot::GetPosition, 0, 0, 0, sp)));
    f_001c9ac0(gaddr(&s.s), gaddr(&at), 0, 0, sp);
}
uint64_t destroy(u32 state, u32, u32, u32, u32 sp) { return destroy_plain(state, sp); }
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) { return destroy_plain_and_delete(state, sp); }
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

// ---- timed clip ----
uint64_t timed_update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    T(state).elapsed += elapsed;
    // The comparison is strict: with a duration of 100 and steps of 33 the sums run 33, 66, 99,
    // 132, and the pop is requested on the fourth update. A sum of exactly 100 still holds.
    if (T(state).elapsed > T(state).duration) pop(state, TransitionKind::Pop, kTimedDone, sp);
    return ret(0);
}
uint64_t timed_name(u32 result, u32, u32, u32, u32 sp) {
    return answer_name(result, bnames::kTimedClipState, sp);
}

// ---- staged call ----
void set_stage(u32 state, s32 stage, u32 sp) {
    // Each change of stage goes through here so that the time restarts with it; the middle stage
    // would otherwise inherit the time spent in the opening clip.
    G(state).stage = stage;
    G(state).stageTime = 0;
    if (stage == 0) sound_at_position(state, kStageSoundStart, sp);
    if (stage == 2) {
        sound_at_position(state, kStageSoundEnd, sp);
        f_00162018(owner_of(state), 0, 0, 0, sp);
    }
    // The range check guards the three-entry clip table.
    if (stage >= 0 && stage <= 2) play(state, kStageClips[stage], sp);
}
uint64_t staged_clip_finished(u32 state, u32, u32, u32, u32 sp) {
    // The end of a clip moves stage 0 to 1 and finishes the call in stage 2. In stage 1 it is
    // ignored, as only the time in staged_update ends the hold.
    if (G(state).stage == 0)
        set_stage(state, 1, sp);
    else if (G(state).stage == 2)
        pop(state, TransitionKind::Pop, kStagedDone, sp);
    return ret(0);
}
uint64_t staged_update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    // Added as unsigned, since signed overflow would be undefined. The time grows in every stage,
    // but only stage 1 compares it with the tuning value.
    G(state).stageTime = s32(u32(G(state).stageTime) + elapsed);
    if (G(state).stage == 1 && G(state).stageTime > world::tuning_int(4 * kStageHoldWord, sp))
        set_stage(state, 2, sp);
    return ret(0);
}
uint64_t staged_event(u32 state, u32 event, u32, u32, u32 sp) {
    f_0015fc74(state, event, 0, 0, sp);
    // Accepted in any stage. The different pop kind reaches the uncovered state's Resume, which
    // can thus tell a cut call from a completed one.
    if (ref<BehaviourEvent>(event).type == kEndEventType)
        pop(state, TransitionKind::PopAlternate, kStagedCut, sp);
    return ret(0);
}

// ---- sound clip ----
uint64_t sound_clip_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    // The clip waits for Enter, while the sound already started in the constructor.
    play(state, kSoundClip, sp);
    return ret(0);
}
uint64_t sound_clip_finished(u32 state, u32, u32, u32, u32 sp) {
    pop(state, TransitionKind::Pop, kSoundClipDone, sp);
    return ret(0);
}
uint64_t sound_clip_name(u32 result, u32, u32, u32, u32 sp) {
    return answer_name(result, bnames::kSoundClipState, sp);
}

ClassTables g_timed, g_staged, g_sound_clip;

}  // namespace

// TimedClipState constructor (state, machine, clip, duration ms; stack: variant).
GUEST_FN(f_0013f8e8) {
    // The variant comes from the stack because the four registers are taken. The base constructor
    // runs first, as owner_of is needed further down.
    f_00137cd4(r0, r1, stack_arg(sp, 0), 0, sp);
    install_over(r0, g_timed,
                 {{StateSlot::Destructor, {destroy, "timed_clip_destroy"}},
                  {StateSlot::DeletingDestructor, {destroy_and_delete, "timed_clip_delete"}},
                  {StateSlot::Update, {timed_update, "timed_clip_update"}},
                  {StateSlot::GetName, {timed_name, "timed_clip_name"}}});
    T(r0).elapsed = 0;
    T(r0).duration = r3;
    const u32 player = lo32(f_0015fd2c(r0, 0, 0, 0, sp));
    // A nonzero low byte means the current clip differs from the requested one. Without a player
    // there is nothing to compare, and the play call is made regardless.
    if (!player || (lo32(f_000c8500(gaddr(&ref<AnimationPlayer>(player).currentClip), r2, 0, 0, sp)) & 0xFF))
        f_0015fd60(r0, r2, kTimedClipFlags, 1, sp);
    // Done at construction, so the creature stops before the machine covers the previous state.
    vcall(owner_of(r0), BehaviourEntitySlot::StopMotion, 0, 0, 0, sp);
    f_00178094(owner_of(r0), 1, 0, 0, sp);
    return ret(r0);
}

// StagedCallState constructor (state, machine, variant).
GUEST_FN(f_0013f860) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_staged,
                 {{StateSlot::OnClipFinished, {staged_clip_finished, "staged_call_clip_end"}},
                  {StateSlot::Destructor, {f_0013ef08}},
                  {StateSlot::DeletingDestructor, {f_0013ef48}},
                  {StateSlot::Update, {staged_update, "staged_call_update"}},
                  {StateSlot::HandleEvent, {staged_event, "staged_call_event"}},
                  {StateSlot::GetName, {f_0013f074}},
                  {StateSlot::DebugDisplay, {f_0013ef90}}});
    G(r0).stage = 0;
    G(r0).stageTime = 0;
    // Starts the opening sound and clip during construction. When this state replaces another, the
    // old state's Exit therefore runs after they have begun.
    set_stage(r0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0013ef08) { return destroy(r0, 0, 0, 0, sp); }
GUEST_FN(f_0013ef48) { return destroy_and_delete(r0, 0, 0, 0, sp); }
GUEST_FN(f_0013ef90) { return nothing(r0, 0, 0, 0, sp); }
GUEST_FN(f_0013f074) { return answer_name(r0, bnames::kStagedCallState, sp); }
// The variable exists only so that its initializer records the name at static initialization.
static const bool k0013f074NameRecorded = beh::record_name_literal(f_0013f074, bnames::kStagedCallState);

// SoundClipState constructor (state, machine, variant).
GUEST_FN(f_001400d0) {
    f_00137cd4(r0, r1, r2, 0, sp);
    install_over(r0, g_sound_clip,
                 {{StateSlot::OnClipFinished, {sound_clip_finished, "sound_clip_end"}},
                  {StateSlot::Destructor, {destroy, "sound_clip_destroy"}},
                  {StateSlot::DeletingDestructor, {destroy_and_delete, "sound_clip_delete"}},
                  {StateSlot::Enter, {sound_clip_enter, "sound_clip_enter"}},
                  {StateSlot::GetName, {sound_clip_name, "sound_clip_name"}}});
    cu::LocalText s(kSoundClipSound, sp);
    f_0017e1e8(owner_of(r0), gaddr(&s.s), 0, 1, sp);
    return ret(r0);
}
