// Numerical steps of the rhythm analysis processor: the reset by sample rate, local-mean removal
// of the onset function, the duple/triple grouping decision, the two moving averages over the
// node's histories, the period consistency test, the phase search and the phase confidence.
#include <cmath>

#include "game/audio/analysis/rhythm_constants.h"
#include "guest.h"
#include "protos.h"

using namespace rhythm;
namespace f = rhythm::field;

namespace {

// Rate record: the sample rate as a float.
constexpr u32 kRecordRate = 252;

// Float to unsigned 32-bit by truncation: NaN and values not above 0 give 0, saturating.
u32 to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

float& fld(u32 node, u32 offset) { return ref<float>(node + offset); }
u32& word(u32 node, u32 offset) { return ref<u32>(node + offset); }

u32 hop_for_rate(float rate) {
    for (const auto& step : kHopSteps)
        if (rate > step.rate) return step.hop;
    return kLeastHop;
}

// The history length in use, kept inside the 25 entries (a length of 0 averages one entry).
u32 history_length(u32 node) {
    const u32 n = word(node, f::kHistoryLength);
    return n == 0 ? 1 : n < kHistoryCapacity ? n : kHistoryCapacity;
}

// Shared body of the two moving averages.
float moving_average(u32 node, u32 history, u32 write_field, float initial, float value, bool reset) {
    float* h = ptr<float>(node + history);
    u32& write = word(node, write_field);
    const u32 n = history_length(node);
    if (reset) {
        for (u32 i = 0; i < kHistoryCapacity; i++) h[i] = initial;
        write = 0;
    } else {
        h[write < n ? write : 0] = value;
        write = write + 1 < n ? write + 1 : 0;
    }
    float sum = 0.0f;
    for (u32 i = 0; i < n; i++) sum += h[i];
    return sum / float(n);
}

}  // namespace

// Reset of the analysis for the sample rate of the record r1 (node r0).
GUEST_FN(f_002aefa4) {
    const u32 node = r0;
    const float rate = ref<float>(r1 + kRecordRate);
    const u32 m = hop_for_rate(rate);
    const u32 n = word(node, f::kFunctionLength);

    fld(node, f::kSampleRate) = rate;
    word(node, f::kHop) = m;
    word(node, f::kWindowLength) = 2 * m;
    word(node, f::kBinsSummed) = m + 1;
    word(node, f::kFramesPerSlot) = m < 256 ? m : 256;
    ref<u8>(node + f::kStepAfterWindow) = m > 256;
    word(node, f::kValuesPerAnalysis) = n / 4;
    word(node, f::kLevelInterval) = 8;
    ref<s32>(node + f::kPhaseWeightLength) = -1;

    const float onset = float(m) / rate;
    fld(node, f::kOnsetDuration) = onset;
    fld(node, f::kCountdownStep) = kFramesPerBlock / rate;
    fld(node, f::kSlotsPerHop) = float(m) * kBlocksPerFrame;
    fld(node, f::kPhaseScale) = kPhaseWeightNumerator / float(n);
    fld(node, f::kSearchSetting) = kSearchSetting;
    fld(node, f::kTableWidth) = kTableWidth;
    fld(node, f::kLocalSumScale) = kLocalSumScale;
    const float highest = float(word(node, f::kHighestRate));
    word(node, f::kShortestPeriod) = to_unsigned(kSecondsPerMinute / (onset * highest));
    const u32 warm_up = to_unsigned(float(n * m) * kBlocksPerFrame);
    word(node, f::kWarmUpBlocks) = warm_up;

    word(node, f::kNextPulse) = word(node, f::kOutputNextPulse);
    word(node, f::kAverageResult) = word(node, f::kOutputAverage);
    fld(node, f::kPulseRate) = fld(node, f::kOutputRate);
    fld(node, f::kPulsePeriod) = kSecondsPerMinute / fld(node, f::kOutputRate);

    fld(node, f::kGroupingAverage) = kInitialGrouping;
    fld(node, f::kHistoryBReset) = kInitialGrouping;
    fld(node, f::kAveragingApplied) = kNotApplied;
    fld(node, f::kSilenceApplied) = kNotApplied;
    fld(node, f::kSilenceLevel) = kSilenceLevel;

    word(node, f::kStep) = 10;
    word(node, f::kInputState) = 2;
    ref<u8>(node + f::kAverageGrouping) = 1;
    ref<u8>(node + f::kTrackingMode) = 1;
    const u32 base = ref<u8>(node + f::kStepAfterWindow) ? 9 : 4;
    word(node, f::kBaseDelay) = base;
    word(node, f::kDelayBlocks) = base + (ref<u8>(node + f::kSearchBackward) ? 0 : warm_up);

    for (u32 o :
         {f::kFillingWindow, f::kWord464, f::kFramesGathered, f::kWord504, f::kRingWrite, f::kWord528,
          f::kPeriod0, f::kPeriod1, f::kPeriod2, f::kWeightedPeriod, f::kValuesSinceAnalysis, f::kWord632})
        word(node, o) = 0;
    ref<u8>(node + f::kGroupRan) = 0;
    ref<u8>(node + f::kByte648) = 0;
    ref<u8>(node + f::kByte651) = 0;
    return ret(r0);
}

// Local-mean removal: r1 the onset function (its length plus 16 values), r2 a work array for
// the local means. x[k] becomes x[offset + k] minus the mean of x[k..k + 16], or the floor.
GUEST_FN(f_002af278) {
    const u32 node = r0;
    float* x = ptr<float>(r1);
    float* local = ptr<float>(r2);
    const u32 n = word(node, f::kFunctionLength);
    const u32 offset = word(node, f::kLocalOffset);
    const float scale = fld(node, f::kLocalSumScale);
    if (n == 0) return ret(r0);
    double sum = 0.0;
    for (u32 i = 0; i < kLocalWindow; i++) sum += x[i];
    local[0] = float(scale * sum);
    for (u32 k = 1; k < n; k++) {
        sum = sum - x[k - 1] + x[k + kLocalWindow - 1];
        local[k] = float(scale * sum);
    }
    for (u32 k = 0; k < n; k++) {
        const float d = x[offset + k] - local[k];
        x[k] = d < 0.0f ? kOnsetFloor : d;
    }
    return ret(r0);
}

// Grouping decision over the function r1 at period r2: 1 for a grouping of three, else 0.
GUEST_FN(f_002af378) {
    const u32 node = r0;
    const float* x = ptr<float>(r1);
    const u64 period = r2;
    const u64 n = word(node, f::kFunctionLength);
    const bool averaging = ref<u8>(node + f::kAverageGrouping) != 0;
    float value[4];
    for (u32 i = 0; i < 4; i++) {
        const u64 e = kGroupingMultiples[i];
        const u64 g = period * e;
        // A window reaching before the first value (a period of 0) lies outside the function too.
        const bool inside = averaging ? g + e - 1 < n && g + 1 >= e : g < n;
        if (inside && averaging) {
            float sum = kSumStart;
            for (u64 k = g + 1 - e; k <= g + e - 1; k++) sum += x[k];
            value[i] = sum / float(2 * e - 1);
        } else if (inside) {
            value[i] = x[g];
        } else {
            value[i] = e > 3 && i > 0 ? value[i - 1] : 0.0f;
        }
    }
    const float two = value[0] + value[1], three = value[2] + value[3];
    return ret(two < three || std::isnan(two) || std::isnan(three) ? 1 : 0);
}

// First moving average (history B): r1 the value (float bits), r2 the reset flag.
GUEST_FN(f_002af49c) {
    const float initial = fld(r0, f::kHistoryBReset);
    return retf(moving_average(r0, f::kHistoryB, f::kHistoryBWrite, initial, asf(r1), r2 != 0));
}

// Second moving average (history A).
GUEST_FN(f_002af7e0) {
    return retf(moving_average(r0, f::kHistoryA, f::kHistoryAWrite, kZero, asf(r1), r2 != 0));
}

// Period consistency: 1 when the three latest estimates lie on a straight line within 3.
GUEST_FN(f_002af54c) {
    const s32 p0 = ref<s32>(r0 + f::kPeriod0), p1 = ref<s32>(r0 + f::kPeriod1),
              p2 = ref<s32>(r0 + f::kPeriod2);
    const s64 d = 2 * s64(p0) - p1 - p2;
    return ret((d < 0 ? -d : d) <= 3 ? 1 : 0);
}

// Phase search over the function r1 at period r2 (mode r3): P minus the offset whose comb of
// whole periods, weighted towards the recent end, collects the most.
GUEST_FN(f_002af580) {
    const u32 node = r0;
    const float* x = ptr<float>(r1);
    const u32 period = r2;
    // A zero period has no offsets to examine.
    if (period == 0) return ret(0);
    const u32 n = word(node, f::kFunctionLength);
    const u32 combs = n / period;
    const bool backward = ref<u8>(node + f::kSearchBackward) != 0;
    const s32 weight_length = ref<s32>(node + f::kPhaseWeightLength);
    const bool weighted = r3 == 2 && weight_length > 0;
    const float* weights = ptr<float>(node + word(node, f::kPhaseWeights));
    const s64 values = word(node, f::kValuesPerAnalysis);
    const float scale = fld(node, f::kPhaseScale);
    float best = kInitialBest;
    u32 best_offset = 1;
    for (u32 t = 1; t <= period; t++) {
        float sum = kSumStart;
        for (u32 j = 0; j < combs; j++) {
            const u32 u = n + t - period - j * period;
            const u32 position = backward ? n - period + t - j * period : period - t + j * period;
            sum += (float(u) * scale) * x[position];
        }
        if (weighted) {
            // The table holds 2 x (values per analysis) weights. A period longer than the values
            // analysed (a low highest rate) reaches past its ends: those offsets weigh nothing.
            const s64 i = values - weight_length + (backward ? t : period - t);
            sum *= i >= 0 && i < 2 * values ? weights[i] : kZero;
        }
        if (sum > best) {
            best = sum;
            best_offset = t;
        }
    }
    return ret(period - best_offset);
}

// Phase confidence: r1 guard, r2 and r3 the two phases. 0, 0.5 or 1.0 as float bits.
GUEST_FN(f_002af750) {
    const u32 node = r0;
    const u8 mode = ref<u8>(node + f::kTrackingMode);
    if (r1 != 0 || mode == 1) return retf(kNotConfident);
    if (mode == 3) return retf(kHalfConfident);
    const s64 drift = s64(ref<s32>(node + f::kAcceptedPeriod)) - ref<s32>(node + f::kPeriod0);
    if ((drift < 0 ? -drift : drift) > kPeriodTolerance) return retf(kNotConfident);
    const s64 d = s64(s32(r2)) - s32(r3);
    const u32 apart = u32(d < 0 ? -d : d);
    const float limit = float(word(node, f::kAcceptedPeriod)) * kPhaseAgreement;
    return retf(float(apart) < limit ? kConfident : kHalfConfident);
}
