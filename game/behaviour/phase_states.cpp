// The phases of the type-24 creature: a root state that pushes the phase state of the
// creature's stored phase and moves on to the next phase when one ends, and four phase states
// that push their action states one after another, each choosing the next from the action that
// ended.
//
// A stored phase outside 1-4 (a damaged save) is clamped to the nearest phase, so that the
// creature still fights.
#include <cstdio>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

constexpr char16_t kPhasePush[] = u"phase_next", kPhaseEnd[] = u"phase_end";
// Indexed by the phase that ended, counted from 0: entry 0 goes out when phase one ends and phase
// two is about to be pushed.
constexpr const char16_t* kPhaseEvents[] = {u"phase_two_begins", u"phase_three_begins", u"phase_four_begins"};
constexpr char16_t kFinalSound[] = u"phase_four_roar";
// Word indices into the tuning table, not durations. The Open words time the wait after an ended
// play clip, the plain ones the wait that restarts a phase's round.
enum : u32 {
    kWaitOneOpen = 515,
    kWaitOne = 518,
    kWaitTwoOpen = 516,
    kWaitTwo = 519,
    kWaitThreeOpen = 517,
    kWaitThree = 520,
    kWaitFour = 514,
};

// Phase two alone carries an extra field. It must follow the base, because the shared helpers
// address the object as a plain behaviour state.
struct PhaseTwoState {
    BehaviourStateBase base;
    // Picks the attack order in two_resume: 1 and 2 have their own orders, and every other value
    // follows the order of 0.
    s32 mode;
};
static_assert(sizeof(PhaseTwoState) == 52);

// The process-wide flag that sends phase one straight to the exposed state.
u8 g_phase_one_shortcut = 0;

bool is(u32 popped, const char16_t* name) { return name_is(popped, name); }

// Only files the request in the state's pending slot; `next` is already constructed by then.
void push(u32 state, u32 next, u32 sp) {
    set_request(gaddr(&S(state).pending), TransitionKind::Push, next, kPhasePush, sp);
}

void end_phase(u32 state, u32 sp) {
    set_request(gaddr(&S(state).pending), TransitionKind::Pop, 0, kPhaseEnd, sp);
}

// The tuning lookup takes a byte offset, hence the factor 4: word 515 is read at offset 2060.
void timed(u32 state, u32 word, u32 sp) { f_0013a198(state, u32(world::tuning_int(4 * word, sp)), 0, 0, sp); }

// `phase` must be 1 to 4, since it indexes the constructor table unchecked; the root constructor
// clamps it and root_resume passes only 2 to 4. The result is 0 when the allocation gives nothing.
u32 make_phase(u32 machine, s32 phase, u32 sp) {
    // Phase two needs the larger block for its mode, so the size has to be chosen before the
    // constructor runs.
    const u32 size = phase == 2 ? sizeof(PhaseTwoState) : sizeof(BehaviourStateBase);
    const u32 next = alloc_state(size, sp);
    if (!next) return 0;
    const fn_t ctors[] = {f_00140e48, f_00141210, f_00141744, f_00141acc};
    ctors[phase - 1](next, machine, 0, 0, sp);
    return next;
}

// ---- root ----
uint64_t root_enter(u32 state, u32, u32, u32, u32 sp) { return f_0015fef0(state, 0, 0, 0, sp); }
// Matches the name of the ended state against phases one to three. Phase four is not in the list,
// so its end, like that of any unlisted state, files no new push here.
uint64_t root_resume(u32 state, u32 popped, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    const char16_t* const ended[] = {bnames::kPhaseOneState, bnames::kPhaseTwoState,
                                     bnames::kPhaseThreeState};
    for (s32 i = 0; i < 3; i++) {
        if (!is(popped, ended[i])) continue;
        cu::LocalText event(kPhaseEvents[i], sp);
        f_0017867c(owner_of(state), gaddr(&event.s), 0, 0, sp);
        // i counts from 0 and phases from 1, so the successor is i + 2: phase one ending gives i =
        // 0 and pushes phase 2.
        push(state, make_phase(S(state).machine, i + 2, sp), sp);
        return ret(0);
    }
    return ret(0);
}
uint64_t root_name(u32 r, u32, u32, u32, u32 sp) { return answer_name(r, bnames::kPhaseRootState, sp); }

// ---- phases ----
uint64_t phase_enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const fn_t openings[] = {f_00138fec, f_001391d8, f_00139b6c, f_00139e20};
    // The variant is the phase number that each constructor hands to f_00137cd4, which lets one
    // Enter serve all four phases.
    const s32 v = ref<BehaviourStateBase>(state).variant;
    if (v >= 1 && v <= 4) openings[v - 1](state, 0, 0, 0, sp);
    return ret(0);
}

// The order of the tests matters: the alternate pop of the exposed state is checked before the
// shortcut flag, otherwise a set flag would restart that state each time and the phase could not
// end. An exposed state that pops in another way, with the flag clear, reaches the last branch and
// begins a new round with wait 518.
uint64_t one_resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (s32(kind) == TransitionKind::PopAlternate && is(popped, bnames::kExposedPartsState))
        end_phase(state, sp);
    else if (g_phase_one_shortcut)
        f_001386cc(state, 0, 0, 0, sp);
    else if (is(popped, bnames::kPlayClipState))
        timed(state, kWaitOneOpen, sp);
    else if (is(popped, bnames::kTimedClipState))
        f_00138914(state, 0, 0, 0, sp);
    else if (is(popped, bnames::kRandomClipState))
        f_00138a38(state, 0, 0, 0, sp);
    else if (is(popped, bnames::kPhasedAttackState))
        f_001386cc(state, 0, 0, 0, sp);
    else
        timed(state, kWaitOne, sp);
    return ret(0);
}

bool type_88_ready(u32 state, u32 sp) { return (lo32(f_00162aac(owner_of(state), 0, 0, 0, sp)) & 0xFF) != 0; }

// Exposed parts ending with an alternate pop finish the phase. Any other end of that state chooses
// the mode for the next round, then falls through the whole table to the final wait, as no branch
// there names it.
uint64_t two_resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    PhaseTwoState& t = ref<PhaseTwoState>(state);
    if (is(popped, bnames::kExposedPartsState)) {
        if (s32(kind) == TransitionKind::PopAlternate) return end_phase(state, sp), ret(0);
        const bool weak_part_lost = (lo32(f_00161a54(owner_of(state), 0, 0, 0, sp)) & 0xFF) != 0;
        // The mode changes only here, between rounds, so one round keeps a single order. Without a
        // lost weak part it returns to 0.
        ref<PhaseTwoState>(state).mode = weak_part_lost ? s32(lo32(f_00230b70(0, 3, 0, 0, sp))) : 0;
    } else if (is(popped, bnames::kPlayClipState)) {
        // Returns before the table because the wait after the opening clip is the same in all
        // modes.
        timed(state, kWaitTwoOpen, sp);
        return ret(0);
    }
    // The mode's table: after the timed clip, the sound clip, the cycle or random clip, the attack.
    const s32 mode = t.mode;
    // True for mode 2 as well as 0; the two part ways only after the cycle clip has ended.
    const bool cycle_mode = mode != 1;
    if (is(popped, bnames::kTimedClipState)) {
        if (type_88_ready(state, sp)) {
            if (cycle_mode)
                f_00138c80(state, 0, 0, 0, sp);
            else
                f_00138914(state, 0, 0, 0, sp);
        } else {
            // Not ready: f_00138ec8 runs instead of the mode's choice. The sound clip branch below
            // makes that same choice once a sound clip ends.
            f_00138ec8(state, 0, 0, 0, sp);
        }
    } else if (is(popped, bnames::kSoundClipState)) {
        if (cycle_mode)
            f_00138c80(state, 0, 0, 0, sp);
        else
            f_00138914(state, 0, 0, 0, sp);
    } else if (mode == 1 && is(popped, bnames::kRandomClipState)) {
        f_00138a38(state, 0, 0, 0, sp);
    } else if (mode == 2 && is(popped, bnames::kSoundClipCycleState)) {
        f_00138914(state, 0, 0, 0, sp);
    } else if (mode == 2 && is(popped, bnames::kRandomClipState)) {
        // Mode 2 goes from the random clip straight to f_001386cc, where mode 1 first goes through
        // f_00138a38.
        f_001386cc(state, 0, 0, 0, sp);
    } else if (mode != 1 && mode != 2 && is(popped, bnames::kSoundClipCycleState)) {
        f_00138a38(state, 0, 0, 0, sp);
    } else if (mode != 2 && is(popped, bnames::kPhasedAttackState)) {
        // Mode 2 is left out because it already reached f_001386cc after its random clip; an
        // attack ending in that mode takes the final wait.
        f_001386cc(state, 0, 0, 0, sp);
    } else {
        timed(state, kWaitTwo, sp);
    }
    return ret(0);
}

// One fixed order without modes: timed clip, f_00138da4, and after a clip cycle f_00138b5c.
// Exposed parts that end without the alternate pop fall to wait 520 and start over.
uint64_t three_resume(u32 state, u32 popped, u32 kind, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (s32(kind) == TransitionKind::PopAlternate && is(popped, bnames::kExposedPartsState))
        end_phase(state, sp);
    else if (is(popped, bnames::kPlayClipState))
        timed(state, kWaitThreeOpen, sp);
    else if (is(popped, bnames::kTimedClipState))
        f_00138da4(state, 0, 0, 0, sp);
    else if (is(popped, bnames::kClipCycleState))
        f_00138b5c(state, 0, 0, 0, sp);
    else
        timed(state, kWaitThree, sp);
    return ret(0);
}

// Unlike the other three, this handler ignores the pop kind and does not call end_phase.
// Everything except an ended play clip is left to f_001398f0.
uint64_t four_resume(u32 state, u32 popped, u32, u32, u32 sp) {
    f_00160700(state, 0, 0, 0, sp);
    if (!is(popped, bnames::kPlayClipState)) return f_001398f0(state, 0, 0, 0, sp);
    cu::LocalText s(kFinalSound, sp);
    f_0017e1e8(owner_of(state), gaddr(&s.s), 0, 1, sp);
    timed(state, kWaitFour, sp);
    return ret(0);
}

// Shared by the root and all four phases; phase two's extra mode is a plain integer and needs no
// teardown of its own.
uint64_t destroy(u32 state, u32, u32, u32, u32 sp) { return destroy_plain(state, sp); }
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) { return destroy_plain_and_delete(state, sp); }
uint64_t one_name(u32 r, u32, u32, u32, u32 sp) { return answer_name(r, bnames::kPhaseOneState, sp); }
uint64_t two_name(u32 r, u32, u32, u32, u32 sp) { return answer_name(r, bnames::kPhaseTwoState, sp); }
uint64_t three_name(u32 r, u32, u32, u32, u32 sp) { return answer_name(r, bnames::kPhaseThreeState, sp); }
uint64_t four_name(u32 r, u32, u32, u32, u32 sp) { return answer_name(r, bnames::kPhaseFourState, sp); }

// One table set per phase, because the Resume and GetName entries differ between them.
ClassTables g_root, g_phase[4];

// Called after f_00137cd4 in each phase constructor, so that these entries are laid over what the
// base set up. `phase` must be 1 to 4, as it picks the table.
void install_phase(u32 state, s32 phase, fn_t resume, fn_t name) {
    install_over(state, g_phase[phase - 1],
                 {{StateSlot::Destructor, {destroy, "phase_destroy"}},
                  {StateSlot::DeletingDestructor, {destroy_and_delete, "phase_delete"}},
                  {StateSlot::Enter, {phase_enter, "phase_enter"}},
                  {StateSlot::Covered, {f_001605c4}},
                  {StateSlot::Resume, {resume, "phase_resume"}},
                  {StateSlot::GetName, {name, "phase_name"}}});
}

}  // namespace

// PhaseRootState constructor (state, machine, phase): the phase's state goes on top.
GUEST_FN(f_00140994) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_root,
            {{StateSlot::Destructor, {destroy, "phase_root_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "phase_root_delete"}},
             {StateSlot::Enter, {root_enter, "phase_root_enter"}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {root_resume, "phase_root_resume"}},
             {StateSlot::GetName, {root_name, "phase_root_name"}}});
    // Read as signed, so a stored 0xFFFFFFFF counts as -1 and becomes phase 1, while 9 becomes
    // phase 4.
    s32 phase = s32(r2);
    if (phase < 1 || phase > 4) {
        std::fprintf(stderr, "[BEHAVIOUR] phase_out_of_range phase=%d\n", phase);
        phase = phase < 1 ? 1 : 4;
    }
    // Must follow the base constructor, which sets up the state whose pending slot is written
    // here. The phase object is built now, but entering it waits until the request is carried out.
    push(r0, make_phase(r1, phase, sp), sp);
    return ret(r0);
}

// The phase states' constructors (state, machine).
GUEST_FN(f_00140e48) {
    f_00137cd4(r0, r1, 1, 0, sp);
    install_phase(r0, 1, one_resume, one_name);
    return ret(r0);
}
GUEST_FN(f_00141210) {
    f_00137cd4(r0, r1, 2, 0, sp);
    // The mode lies beyond the base part, so it is set here; the first round therefore runs in
    // order 0 until an exposed state ends.
    ref<PhaseTwoState>(r0).mode = 0;
    install_phase(r0, 2, two_resume, two_name);
    return ret(r0);
}
GUEST_FN(f_00141744) {
    f_00137cd4(r0, r1, 3, 0, sp);
    install_phase(r0, 3, three_resume, three_name);
    return ret(r0);
}
GUEST_FN(f_00141acc) {
    f_00137cd4(r0, r1, 4, 0, sp);
    install_phase(r0, 4, four_resume, four_name);
    return ret(r0);
}
