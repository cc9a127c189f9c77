// The rhythm analysis processor's process operation: passes its input through (delayed by whole
// blocks), cuts the mono mix into windows, reduces each window's spectrum to one onset value and,
// once per analysis hop, estimates the pulse period, its grouping and the time to the next pulse
// over several blocks, one group of steps per block. The results are the node's first five
// parameter values.
#include "game/audio/analysis/rhythm_constants.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace rhythm;
namespace f = rhythm::field;

namespace {

// Input states.
constexpr u32 kSilent = 0;
// Still holds as silence does, but loud blocks count it down to tracking.
constexpr u32 kWarmingUp = 1;
constexpr u32 kTracking = 2;
// Frames of one block.
constexpr u32 kBlockFrames = 256;

// The negated comparison sends NaN to 0 along with zero and negative values. The upper test
// saturates, since converting 2^32 or more to u32 is undefined in C++.
u32 to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

float& fld(u32 node, u32 offset) { return ref<float>(node + offset); }
u32& word(u32 node, u32 offset) { return ref<u32>(node + offset); }
s32& sword(u32 node, u32 offset) { return ref<s32>(node + offset); }
u8& byte(u32 node, u32 offset) { return ref<u8>(node + offset); }
// These fields hold offsets from the node, whereas the windows, the ring and the search buffer are
// stored as addresses and used directly.
u32 table(u32 node, u32 offset_field) { return node + word(node, offset_field); }

void apply_parameters(u32 node) {
    const float averaging = fld(node, f::kAveragingTime);
    if (averaging != fld(node, f::kAveragingApplied)) {
        // One history entry spans the time between two analyses. With 128 values of 256 frames at
        // 48000 Hz that is about 0.683 s, so an averaging time of 10 s gives 14.65, truncated to
        // 14 entries.
        const float per_entry =
            float(word(node, f::kValuesPerAnalysis)) * fld(node, f::kOnsetDuration) * kHistoryStep;
        // The histories hold 25 entries; at least one is averaged.
        u32 length = to_unsigned(averaging / per_entry);
        length = length == 0 ? 1 : length < kHistoryCapacity ? length : kHistoryCapacity;
        word(node, f::kHistoryLength) = length;
        fld(node, f::kAveragingApplied) = averaging;
        float* a = ptr<float>(node + f::kHistoryA);
        u32* b = ptr<u32>(node + f::kHistoryB);
        for (u32 i = 0; i < kHistoryCapacity; i++) {
            a[i] = kZero;
            b[i] = word(node, f::kHistoryBReset);
        }
        word(node, f::kHistoryAWrite) = 0;
        word(node, f::kHistoryBWrite) = 0;
    }
    const float silence = fld(node, f::kSilenceTime);
    if (silence != fld(node, f::kSilenceApplied)) {
        word(node, f::kSilenceFrames) = to_unsigned(silence * fld(node, f::kSampleRate));
        fld(node, f::kSilenceApplied) = silence;
        word(node, f::kWarmUpLeft) = 0;
        word(node, f::kSilentCounted) = 0;
        // A changed silence time ends a hold at once, without a warm-up.
        word(node, f::kInputState) = kTracking;
        byte(node, f::kHolding) = 0;
    }
}

// One analysed window: windowing, transform and the onset value, pushed into the ring. When a
// hop's worth of values has gathered, they are laid out in time order for the analysis.
void analyse_window(u32 node, u32 sp) {
    const u32 which = word(node, f::kFillingWindow) & 1;
    float* window = ptr<float>(word(node, f::kWindow0 + 4 * which));
    const float* shape = ptr<float>(word(node, f::kWindowFunction));
    const u32 length = word(node, f::kWindowLength);
    for (u32 i = 0; i < length; i++) window[i] *= shape[i];
    // The spectrum comes back in the same buffer as re/im pairs. With length / 2 + 1 bins it takes
    // length + 2 floats, so each window buffer needs that much room.
    window[length] = kZero;
    window[length + 1] = kZero;
    f_002bda4c(word(node, f::kTransformSetup), gaddr(window), 0, 0, sp);
    word(node, f::kFramesGathered) = 0;

    const u32 bins = word(node, f::kBinsSummed);
    float sum = kZero;
    for (u32 k = 0; k < bins; k++) {
        const float re = window[2 * k], im = window[2 * k + 1];
        sum += (re * re + im * im) * float(k + 1);
    }
    float* ring = ptr<float>(word(node, f::kOnsetRing));
    const u32 ring_length = word(node, f::kRingLength);
    u32& write = word(node, f::kRingWrite);
    // The windows swap ahead of the early returns, so gathering moves on to the other one even
    // when no analysis is due.
    word(node, f::kFillingWindow) = which ^ 1;
    if (ring_length == 0) return;
    if (write >= ring_length) write = 0;
    ring[write] = sum / float(bins);
    write = write + 1 < ring_length ? write + 1 : 0;
    if (++word(node, f::kValuesSinceAnalysis) < word(node, f::kValuesPerAnalysis)) return;

    float* ordered = ptr<float>(word(node, f::kOnsetOrdered));
    // After the push, write points at the oldest value. With a ring of 4 and write at 1 the slots
    // are read 1, 2, 3, 0, oldest to newest.
    for (u32 i = 0; i < ring_length; i++) ordered[i] = ring[(write + i) % ring_length];
    for (u32 i = 0; i < 8 && i < ring_length; i++) ordered[ring_length + i] = ring[ring_length - 1 - i];
    word(node, f::kValuesSinceAnalysis) = 0;
    // The set flag keeps run_step out of this block. A later call advances step 0 to 1 and clears
    // it, and steps left over from the previous analysis are dropped.
    byte(node, f::kGroupRan) = 1;
    word(node, f::kStep) = 0;
}

// Silence watch over the block's input level; returns true when the block holds.
bool watch_silence(u32 node) {
    u32& state = word(node, f::kInputState);
    if (fld(node, f::kSilenceLevel) > fld(node, f::kInputLevel)) {
        // Quiet blocks count whether or not they are consecutive.
        word(node, f::kSilentCounted) += kBlockFrames;
        if (word(node, f::kSilentCounted) >= word(node, f::kSilenceFrames)) state = kSilent;
    } else if (state == kSilent) {
        state = kWarmingUp;
        word(node, f::kWarmUpLeft) = word(node, f::kWarmUpBlocks);
        word(node, f::kSilentCounted) = 0;
    } else if (state == kWarmingUp) {
        // Signed, so that a warm-up of 0 blocks goes to -1 and ends instead of wrapping. From 10,
        // the ninth further loud block reaches 1 and tracks again; quiet blocks in between do not
        // count down.
        s32& left = sword(node, f::kWarmUpLeft);
        if (--left <= 1) {
            state = kTracking;
            byte(node, f::kHolding) = 0;
            word(node, f::kSilentCounted) = 0;
        }
    }
    if (state == kTracking) return false;
    byte(node, f::kHolding) = 1;
    return true;
}

s32 distance(s32 a, s32 b) { return a > b ? a - b : b - a; }
bool estimates_agree(u32 node, u32 sp) { return f_002af54c(node, 0, 0, 0, sp) != 0; }

// Step 6: which period to accept.
void track_period(u32 node, bool holding, u32 sp) {
    const u32 function = word(node, f::kSearchBuffer);
    u8& mode = byte(node, f::kTrackingMode);
    const s32 estimate = sword(node, f::kPeriod0);
    s32 period = estimate;
    bool search = true;
    if (mode == 1) {
        if (!(estimates_agree(node, sp) && !holding)) {
            search = false;
        } else {
            sword(node, f::kHeldPeriod) = estimate;
            // Builds the three-weights table around the held period, which must therefore be
            // stored first. The search below reads that table.
            f_002b8700(node, 0, 0, 0, sp);
            mode = 2;
        }
    } else if (mode == 3) {
        f_002b8700(node, 0, 0, 0, sp);
        mode = 2;
    }
    if (search) {
        const u32 harmonics = word(node, f::kGrouping) == 2 ? 4 : 3;
        const s32 o = s32(lo32(f_002bb508(node, function, harmonics, table(node, f::kWeightsThree), sp)));
        const s32 spread = 2 * sword(node, f::kPeriod0) - sword(node, f::kPeriod1) - sword(node, f::kPeriod2);
        // The weighted result wins if it lies near the raw estimate, or if the last three
        // estimates are too unsteady to justify a change. Estimates 100, 101, 100 give a spread of
        // -1, so a result of 88, 12 away, is rejected.
        if (distance(o, estimate) <= kPeriodTolerance || (spread < 0 ? -spread : spread) > 3) {
            if (o != sword(node, f::kWeightedPeriod)) {
                // Recentres the phase weights for the later phase search; skipped while the period
                // is unchanged.
                f_002b8640(node, u32(o), 0, 0, sp);
                sword(node, f::kWeightedPeriod) = o;
            }
            period = o;
        } else {
            // A steady estimate far from the held period replaces it. It is accepted now, and the
            // next pass rebuilds the table around it.
            mode = 3;
            sword(node, f::kHeldPeriod) = estimate;
        }
    }
    sword(node, f::kAcceptedPeriod) = period;
    const float seconds = float(period) * fld(node, f::kOnsetDuration);
    fld(node, f::kPulsePeriod) = seconds;
    fld(node, f::kPulseRate) = kSecondsPerMinute / seconds;
}

// The step group of the current analysis step.
void run_step(u32 node, u32 reset, bool holding, u32 sp) {
    const u32 onsets = word(node, f::kOnsetOrdered), function = word(node, f::kSearchBuffer);
    u32& step = word(node, f::kStep);
    switch (step) {
        case 1:
            // Rewrites the onsets in place, using the search buffer as scratch. Step 2 then
            // overwrites that scratch, so the order matters.
            f_002af278(node, onsets, function, 0, sp);
            break;
        case 2: {
            const float* from = ptr<float>(onsets);
            float* to = ptr<float>(function);
            const u32 n = word(node, f::kFunctionLength), total = word(node, f::kSearchLength);
            for (u32 i = 0; i < total; i++) to[i] = i < n ? from[i] : kZero;
            f_002bdb5c(node, function, 0, 0, sp);
            break;
        }
        case 3:
        case 4:
        case 5: {
            // Shifts the oldest first, so that no estimate is lost before the new one is stored.
            word(node, f::kPeriod2) = word(node, f::kPeriod1);
            word(node, f::kPeriod1) = word(node, f::kPeriod0);
            word(node, f::kPeriod0) = lo32(f_002bb508(node, function, 4, table(node, f::kWeightsFour), sp));
            const bool three = f_002af378(node, function, word(node, f::kPeriod0), 0, sp) != 0;
            word(node, f::kGrouping) = three ? 3 : 2;
            word(node, f::kGroupingAverage) =
                lo32(f_002af49c(node, fbits(three ? 3.0f : 2.0f), reset, 0, sp));
            // Steps 3 to 5 run as one group, so the next advance leads to 6.
            step = 5;
            break;
        }
        case 6:
            track_period(node, holding, sp);
            break;
        case 7:
        case 8:
        case 9: {
            const u32 period = word(node, f::kAcceptedPeriod);
            // Must precede the alignment call, which overwrites the phase weight length at offset
            // 640. This search thus uses the value left by the previous analysis, or the reset's
            // -1, which turns weighting off.
            word(node, f::kPhaseAccepted) =
                lo32(f_002af580(node, onsets, period, byte(node, f::kTrackingMode), sp));
            word(node, f::kNextPulse) = lo32(f_002b8f58(node, period, word(node, f::kPhaseAccepted), 0, sp));
            // Mode 1 leaves this search unweighted, giving an independent phase to compare with
            // the accepted one.
            word(node, f::kPhaseEstimate) = lo32(f_002af580(node, onsets, word(node, f::kPeriod0), 1, sp));
            word(node, f::kLastResult) = lo32(
                f_002af750(node, reset, word(node, f::kPhaseAccepted), word(node, f::kPhaseEstimate), sp));
            word(node, f::kAverageResult) = lo32(f_002af7e0(node, word(node, f::kLastResult), reset, 0, sp));
            step = 9;
            break;
        }
        default:
            return;  // 0 and 10: nothing to do
    }
    // Lets a later block advance the step. Idle steps return before this, so step 10 stays until a
    // new analysis starts.
    byte(node, f::kGroupRan) = 1;
}

void publish(u32 node) {
    word(node, f::kOutputAverage) = word(node, f::kAverageResult);
    const float grouping = fld(node, f::kGroupingAverage);
    // Adding a signed half before truncation rounds to nearest, halves away from zero.
    const s32 rounded = arm_f2iz(grouping + (grouping < 0.0f ? -kRoundHalf : kRoundHalf));
    sword(node, f::kOutputGrouping) = rounded;
    fld(node, f::kOutputRate) = fld(node, f::kPulseRate);
    word(node, f::kOutputNextPulse) = word(node, f::kNextPulse);
    const float off = grouping - float(rounded);
    // Scales the distance from a whole grouping to 0..1: 2.0 gives 1, 2.25 gives 0.5 and 2.5 gives
    // 0.
    fld(node, f::kOutputCloseness) = (kCloseness - (off < 0.0f ? -off : off)) * 2.0f;
}

}  // namespace

// Process: r0 the node, r1 the mixing context (256 frames). Returns 1.
GUEST_FN(f_002e7d60) {
    const u32 node = r0, ctx = r1;
    apply_parameters(node);

    float& countdown = fld(node, f::kNextPulse);
    countdown -= fld(node, f::kCountdownStep);
    if (countdown <= 0.0f) countdown += fld(node, f::kPulsePeriod);

    // Advances only after a group has run. When kStepAfterWindow is set, it also waits for a block
    // that starts with an empty window.
    if (byte(node, f::kGroupRan) &&
        (!byte(node, f::kStepAfterWindow) || word(node, f::kFramesGathered) == 0)) {
        if (word(node, f::kStep) <= 9) word(node, f::kStep)++;
        byte(node, f::kGroupRan) = 0;
    }
    fld(node, f::kInputLevel) = kZero;

    word(node, f::kFramesGathered) += lo32(f_002b65c4(node, ctx, node + f::kWindow0, 0, sp));
    if (word(node, f::kFramesGathered) >= word(node, f::kHop)) analyse_window(node, sp);

    const bool holding = watch_silence(node);
    // While holding, the reset flag refills both histories with their initial values, so old
    // results do not linger in the averages.
    if (!byte(node, f::kGroupRan)) run_step(node, holding ? 1 : 0, holding, sp);

    publish(node);
    f_002b67b4(node, ctx, 0, 0, sp);
    return ret(1);
}
