// Plays a list of clips one after another on the creature and, after the last clip (or when a
// state of a fixed name pops back to it), replaces itself with the state its creator set. A
// clip event of a fixed name makes it uninterruptible. A prepared next state that is never
// handed over (the sequence cleared or replaced before) is destroyed with the sequence.
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_state_support.h"
#include "game/camera/animation/animation_types.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kClipFlags = 0;

ClipSequenceState& Q(u32 state) { return ref<ClipSequenceState>(state); }
u32 clip_count(const ClipSequenceState& s) { return (s.clips.end - s.clips.begin) / sizeof(WString); }
u32 clip_at(const ClipSequenceState& s, u32 i) { return s.clips.begin + i * sizeof(WString); }

void play_index(u32 state, u32 sp) {
    const ClipSequenceState& s = Q(state);
    if (s.index < 0 || u32(s.index) >= clip_count(s)) return;
    cst::play(state, clip_at(s, u32(s.index)), kClipFlags, sp);
}

// The next state is handed over exactly when the pending request names it in a Replace.
bool handing_over(const ClipSequenceState& s) {
    return s.base.pending.kind == TransitionKind::Replace && s.base.pending.state == s.nextState;
}

void destroy(u32 state, u32 sp) {
    ClipSequenceState& s = Q(state);
    for (u32 at = s.clips.begin; at < s.clips.end; at += sizeof(WString)) cu::wstr_free(ref<WString>(at), sp);
    if (s.clips.begin) cu::global_delete(s.clips.begin, sp);
    s.clips.begin = s.clips.end = s.clips.cap = 0;
    if (s.nextState && !handing_over(s)) destroy_state(s.nextState, sp);
    s.nextState = 0;
    f_0015ffc0(state, 0, 0, 0, sp);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine, first clip): the first clip plays at once.
GUEST_FN(f_0014eba8) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, f_0014eda8},
             {StateSlot::Destructor, f_0014e9f8},
             {StateSlot::DeletingDestructor, f_0014ea88},
             {StateSlot::Enter, f_0014e9d8},
             {StateSlot::Covered, f_0014e9b4},
             {StateSlot::Resume, f_0014ec40},
             {StateSlot::Update, f_0014e9b8},
             {StateSlot::GetName, f_0014eaa4},
             {SEQUENCE_INTERRUPTIBLE_SLOT, f_0014e970},
             {EVENT_SLOT, f_0014e980}});
    ClipSequenceState& s = Q(r0);
    s.clips = {};
    s.index = -1;
    s.nextState = 0;
    s.interruptible = 1;
    f_0014eb48(r0, r2, 0, 0, sp);
    Q(r0).index += 1;
    play_index(r0, sp);
    return ret(r0);
}

// AppendClip (state, clip): a copy at the end.
GUEST_FN(f_0014eb48) {
    WStringVector& v = Q(r0).clips;
    if (v.end != v.cap) {
        copy_name(ref<WString>(v.end), ref<WString>(r1), sp);
        v.end += sizeof(WString);
        return ret(0);
    }
    f_00084bcc(gaddr(&v), v.end, r1, 0, sp);
    return ret(0);
}

// SetNextState (state, next).
GUEST_FN(f_0014e978) {
    ClipSequenceState& s = Q(r0);
    if (s.nextState && s.nextState != r1 && !handing_over(s)) destroy_state(s.nextState, sp);
    Q(r0).nextState = r1;
    return ret(0);
}

GUEST_FN(f_0014e9f8) {
    destroy(r0, sp);
    return ret(r0);
}

GUEST_FN(f_0014ea88) {
    destroy(r0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// OnClipFinished (state, player, flag 8, reversed): the next clip, or the hand-over after the
// last. Ends reported with flag 8 never advance.
GUEST_FN(f_0014eda8) {
    if (r2 & 0xFF) return ret(0);
    ClipSequenceState& s = Q(r0);
    if (s.index + 1 < s32(clip_count(s))) {
        s.index += 1;
        play_index(r0, sp);
        return ret(0);
    }
    request(r0, TransitionKind::Replace, s.nextState, cnames::kSequenceDone, sp);
    return ret(0);
}

// The clip-event interface's entry.
GUEST_FN(f_0014e980) { return f_0014e988(r0 - STATE_CLIP_EVENT_INTERFACE, r1, r2, r3, sp); }

// OnClipEvent (state, event, player): the locking event ends the interruptible answer.
GUEST_FN(f_0014e988) {
    const bool locking = cst::name_is(gaddr(&ref<ClipEvent>(r1).name), cnames::kSequenceLocked, sp);
    if (locking) Q(r0).interruptible = 0;
    return ret(locking ? 1 : 0);
}

// Enter (state): listeners; node parameters on.
GUEST_FN(f_0014e9d8) {
    f_0015fef0(r0, 0, 0, 0, sp);
    cst::node_parameters_on(r0, sp);
    return ret(0);
}

// Covered (state, record): nothing stays pending.
GUEST_FN(f_0014e9b4) { return f_001605c4(r0, 0, 0, 0, sp); }

// Resume (state, popped name, kind): the named pop hands over; any other only reactivates.
GUEST_FN(f_0014ec40) {
    f_00160700(r0, 0, 0, 0, sp);
    if (cst::name_is(r1, cnames::kSequenceHandOver, sp))
        request(r0, TransitionKind::Replace, Q(r0).nextState, cnames::kSequenceHandedOver, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): the owner's step; node parameters on.
GUEST_FN(f_0014e9b8) {
    f_0015fc54(r0, r1, r2, 0, sp);
    cst::node_parameters_on(r0, sp);
    return ret(0);
}

GUEST_FN(f_0014eaa4) {
    cu::wstr_literal(ref<WString>(r0), cnames::kClipSequenceState, sp);
    return ret(r0);
}
static const bool k0014eaa4NameRecorded = beh::record_name_literal(f_0014eaa4, cnames::kClipSequenceState);

// The interruptible answer.
GUEST_FN(f_0014e970) { return ret(Q(r0).interruptible); }
