// The leashed chase: a one-speed chase that gives up when the target stays beyond the fire range
// for longer than the leash, and then hands over to face-and-fire in its place.
#include <cmath>

#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/behaviour_support.h"
#include "game/world/world_support.h"
#include "protos.h"

using namespace beh;

namespace {

// Tuning words of the chase: walk speed, turn rate, stop distance, time limit, cue bounds.
constexpr u32 kWalkWord = 357, kTurnWord = 358, kStopWord = 380, kLimitWord = 376, kCueMinWord = 397,
              kCueMaxWord = 398;

LeashedChaseState& L(u32 state) { return ref<LeashedChaseState>(state); }

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    // The helper hands its float back as bits in the low word, so asf reinterprets them rather
    // than converting the integer.
    const float d2 = asf(lo32(f_0015fe6c(state, 0, 0, 0, sp)));
    const float range = world::tuning_float(4 * TUNING_FIRE_RANGE, sp);
    // An update with a NaN on either side counts as within range, so a bad reading can never run
    // the leash out. The comparison is strict: a value exactly equal to the range already counts
    // as beyond it.
    if (std::isnan(d2) || std::isnan(range) || range > d2) {
        L(state).outOfRangeTime = 0;
        return f_0014b7ec(state, elapsed, flag, 0, sp);
    }
    // Only an unbroken spell out of range adds up, since a single update within range sets the sum
    // back to zero. The current step is added before the test, and a sum equal to LEASH_MS still
    // chases; only a larger one gives up.
    L(state).outOfRangeTime += elapsed;
    if (L(state).outOfRangeTime <= LEASH_MS) return f_0014b7ec(state, elapsed, flag, 0, sp);
    // From here the ordinary chase update is not run for this step. The successor is built on the
    // same machine as this state and handed over through the pending request.
    const u32 next = alloc_state(sizeof(BehaviourState), sp);
    if (next) f_00142558(next, S(state).machine, 0, 0, sp);
    set_request(gaddr(&S(state).pending), TransitionKind::Replace, next, bnames::kLeashSnapped, sp);
    return ret(0);
}

uint64_t get_name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), bnames::kLeashedChaseState, sp);
    return ret(result);
}

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) { return f_0014abf8(state, 0, 0, 0, sp); }
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) {
    // The state is torn down before its memory is freed; the address returned afterwards is only a
    // value and must not be read through.
    f_0014abf8(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

ClassTables g_tables;

}  // namespace

// LeashedChaseState constructor (state, machine).
GUEST_FN(f_00142ee8) {
    // The tuning block is addressed in bytes, hence the factor of four on each word index. The
    // words are passed on as raw bits, with no conversion between integer and float.
    const u32 t = world::tuning(sp);
    f_0014ad94(r0, r1, ref<u32>(t + 4 * kWalkWord), ref<u32>(t + 4 * kTurnWord),
               StackArgs(sp, {ref<u32>(t + 4 * kStopWord), ref<u32>(t + 4 * kLimitWord),
                              ref<u32>(t + 4 * kCueMinWord), ref<u32>(t + 4 * kCueMaxWord)})
                   .sp);
    L(r0).outOfRangeTime = 0;
    // Only the two destructors, Update and GetName are this class's own; the other entries point
    // straight at existing functions. Update adds the leash and otherwise defers to f_0014b7ec.
    install(r0, g_tables,
            {{StateSlot::Destructor, {destroy, "leashed_chase_destroy"}},
             {StateSlot::DeletingDestructor, {destroy_and_delete, "leashed_chase_delete"}},
             {StateSlot::Enter, {f_0014b570}},
             {StateSlot::Covered, {f_001605c4}},
             {StateSlot::Resume, {f_0014ae78}},
             {StateSlot::Update, {update, "leashed_chase_update"}},
             {StateSlot::HandleEvent, {f_0014b300}},
             {StateSlot::GetName, {get_name, "leashed_chase_name"}},
             {StateSlot::DebugDisplay, {f_0014af38}}});
    return ret(r0);
}
