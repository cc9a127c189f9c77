// The reverb processor: six damped feedback lines in parallel whose sum one to three all-pass
// output lines spread over the channel layout. Its parameters are the decay time, the room size
// (which sets the six line lengths) and a damping scale; a state word sequences parameter
// updates, line preparation and the tail computation.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

// Instance fields.
constexpr u32 kDecay = 56;      // parameter 0: decay time (s); 0 or less silences
// The three parameters lie 8 bytes apart and the process operation steps through them as kDecay +
// 8 * k, while their copies are packed 4 bytes apart, so neither layout can change alone.
constexpr u32 kSize = 64;       // parameter 1: room size
constexpr u32 kDamp = 72;       // parameter 2: damping scale
constexpr u32 kOutSteps = 80;   // + 24 k
constexpr u32 kOutLines = 152;  // + 60 k
constexpr u32 kRegistration = 332;
// These hold the decay, size and damping applied last; a parameter that differs from its copy asks
// for an update.
constexpr u32 kCopies = 360;  // three floats
constexpr u32 kSizeRecord = 372;
constexpr u32 kLengths = 396;    // six integers
constexpr u32 kFilter = 444;     // six floats
constexpr u32 kGains = 468;      // six floats
constexpr u32 kMainSteps = 492;  // + 36 j
constexpr u32 kMainLines = 708;  // + 60 j
constexpr u32 kGroupGain = 1068;
constexpr u32 kGroupDelay = 1080;
constexpr u32 kNormalisation = 1092;
constexpr u32 kOutPrepared = 1096;
constexpr u32 kGroups = 1097;
constexpr u32 kRegistered = 1098;
constexpr u32 kState = 1100;
constexpr u32 kTableWord = 1104;
constexpr u32 kRate = 1108;
constexpr u32 kMemberEnd = 1112;

// The process operation moves to kUpdatePending when a parameter differs from its copy, the
// parameter update answers with kUpdated, the preparation request sets kPrepared once the lines
// are ready, and the next block computes the tail and sets kTailDone. A new change goes back to
// kUpdatePending from any state, and a decay of 0 or less goes back to kSilent.
enum ReverbState : u32 { kSilent = 0, kUpdatePending = 1, kUpdated = 2, kPrepared = 3, kTailDone = 4 };

// Literals.
constexpr float kUnsetCopy = -1.0f;  // initial copies of the decay and the size
constexpr float kUnitCopy = 1.0f;    // initial copy of the damping scale; the LFE channel
constexpr float kNormalisationTop = 1.0f;
constexpr float kShortestDecay = 0.15f;  // seconds
constexpr float kDecayJ = -0.13f;
constexpr float kDecayM = 1.0f;
constexpr float kMainOutputGain = 0.3f;
constexpr float kClearAbove = 0.0f;
constexpr float kDampingFloor = 0.05f;  // added to the largest filter value
constexpr float kStepMemoryReset = 0.0f;
constexpr float kTailK = -3.0f;
constexpr float kLeastGroupGain = 0.0f;
constexpr float kTailDecayFactor = 2.0f;

// Output groups: {gain, time in seconds}.
struct OutputTap {
    float gain, time;
};
constexpr OutputTap kTapA = {0.6f, 0.0127f};
constexpr OutputTap kTapB = {0.5f, 0.0093f};
constexpr OutputTap kTapC = {0.4f, 0.0067f};

// Damping curves: rows of 18 values over line lengths 0, 10, ... 170 ms, for three sample rates;
// lower rates damp more per sample.
constexpr float kRowRates[3] = {22050.0f, 32000.0f, 48000.0f};
constexpr float kAbscissaStep = 10.0f;
struct DampingRows {
    float row[3][18];
};
// The values climb by 0.025 for each 10 ms of line length, from 0.30 to 0.725 in the 22050 Hz row
// and from 0.18 to 0.605 in the 48 kHz row, so with these bases the 0.75 ceiling is not reached.
constexpr DampingRows make_rows() {
    DampingRows t{};
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 18; i++) {
            const float base = r == 0 ? 0.30f : r == 1 ? 0.24f : 0.18f;
            const float v = base + 0.025f * float(i);
            t.row[r][i] = v < 0.75f ? v : 0.75f;
        }
    return t;
}
constexpr DampingRows kRows = make_rows();

// Whole numbers the six line lengths are snapped to: the primes below 14000, enough for the
// longest room at 48 kHz.
struct PrimeTable {
    float value[1652];
};
// The table is built by trial division on the first call and then stays at one address for the
// life of the program, which matters because the instances store an address derived from it.
const PrimeTable& primes() {
    static const PrimeTable t = [] {
        PrimeTable p{};
        u32 n = 0;
        for (u32 v = 2; n < 1652; v++) {
            bool prime = true;
            for (u32 d = 2; d * d <= v; d++)
                if (v % d == 0) {
                    prime = false;
                    break;
                }
            if (prime) p.value[n++] = float(v);
        }
        return p;
    }();
    return t;
}
// The quantisation reads its table at +1104 of the record it is given.
u32 prime_record() { return gaddr(&primes()) - 1104; }

DelayLine& main_line(u32 inst, u32 j) { return ref<DelayLine>(inst + kMainLines + 60 * j); }
DelayLine& out_line(u32 inst, u32 k) { return ref<DelayLine>(inst + kOutLines + 60 * k); }
u32 main_step(u32 inst, u32 j) { return inst + kMainSteps + 36 * j; }
u32 out_step(u32 inst, u32 k) { return inst + kOutSteps + 24 * k; }
s32 length_of(u32 inst, u32 j) { return ref<s32>(inst + kLengths + 4 * j); }
float& param(u32 inst, u32 off) { return ref<float>(inst + off); }
float& copy_of(u32 inst, u32 k) { return ref<float>(inst + kCopies + 4 * k); }
// Written as a negated equality so that NaN counts as different, even from itself.
bool differs(float a, float b) { return !(a == b); }

// Only the first two words of each step object are written, so the coefficients from +16 on
// survive although this runs for every processed block. All three output lines are linked,
// whatever the number of groups in use.
void install_steps(u32 inst) {
    for (u32 j = 0; j < 6; j++) {
        store32(main_step(inst, j), img(0x002b4bd0));
        store32(main_step(inst, j) + 4, img(0x002a721c));
        main_line(inst, j).step = main_step(inst, j);
    }
    for (u32 k = 0; k < 3; k++) {
        store32(out_step(inst, k), img(0x002b4c6c));
        store32(out_step(inst, k) + 4, img(0x002a721c));
        out_line(inst, k).step = out_step(inst, k);
    }
}

void zero_channels(u32 record, u32 channels) {
    for (u32 c = 0; c < channels; c++) std::memset(ptr<float>(channel_of(record, c)), 0, 4 * kBlockFrames);
}

void copy_channel0(u32 record, u32 to) {
    std::memcpy(ptr<float>(channel_of(record, to)), ptr<float>(channel_of(record, 0)), 4 * kBlockFrames);
}

}  // namespace

// Member set-up: the step objects, delay lines and derived values start cleared.
GUEST_FN(f_002c1f28) {
    // Clearing starts at kOutSteps, so the three parameters and the fields below them keep their
    // values.
    std::memset(ptr<u8>(r0 + kOutSteps), 0, kMemberEnd - kOutSteps);
    return ret(r0);
}

// Constructor: r0 instance, r1 creation parameters or 0. Answers 1, or 0 when the callback
// registration cannot be made.
GUEST_FN(f_002cd8a0) {
    const u32 inst = r0;
    if (inst == 0) return ret(1);
    f_002c1f28(inst, 0, 0, 0, sp);
    store32(inst + kInstParams, inst + kDecay);
    copy_runtime_defaults(inst);
    const u32 engine = load32(inst + kInstEngine);
    store32(inst + kTableWord, prime_record());
    store32(inst + kState, kSilent);
    const float rate = ref<float>(engine + kEngRate);
    param(inst, kRate) = rate;
    ref<u8>(inst + kRegistered) = 0;
    const u32 channels = ref<u8>(inst + kInstChannels);
    // f_002c0df4 sets this count again from the channel count, and the two rules must agree.
    ref<u8>(inst + kGroups) = channels == 1 ? 1 : (channels == 2 || channels == 4) ? 2 : 3;
    // A copy of -1 makes any ordinary decay or size look changed on the first block, which starts
    // the first update. The damping copy starts at 1, so a scale of 1 counts as unchanged.
    copy_of(inst, 0) = kUnsetCopy;
    copy_of(inst, 1) = kUnsetCopy;
    copy_of(inst, 2) = kUnitCopy;
    float size = asf(creation_word(inst, r1, 0));
    f_002b0c34(inst, gaddr(&size), inst + kSizeRecord, 0, sp);
    f_002b0d10(prime_record(), inst + kSizeRecord, inst + kLengths, fbits(rate), sp);
    // A line is made for its length plus 3 frames, the same margin that PrepareReverbLines uses
    // when it grows one.
    for (u32 j = 0; j < 6; j++)
        if (!lo32(f_002ac72c(gaddr(&main_line(inst, j)), 1, u32(length_of(inst, j) + 3), kBlockFrames, sp)))
            return ret(0);
    const float c = float(channels);
    // Above four channels one is left out of the average, as the process operation keeps it
    // silent: 2 channels give 0.5, 4 give 0.25 and 6 give 1 / 5 = 0.2.
    const float norm = kNormalisationTop / (channels > 4 ? c - kUnitCopy : c);
    param(inst, kNormalisation) = norm;
    for (u32 k = 0; k < 3; k++) ref<float>(out_step(inst, k) + 20) = norm;
    // This fills the group count, gains and delays that the loop below reads, and it needs the
    // rate stored above.
    f_002c0df4(inst, 0, 0, 0, sp);
    for (u32 k = 0; k < ref<u8>(inst + kGroups); k++) {
        const s32 d = ref<s32>(inst + kGroupDelay + 4 * k);
        if (!lo32(f_002ac72c(gaddr(&out_line(inst, k)), 1, u32(d + 2), kBlockFrames, sp))) return ret(0);
        restart_line(out_line(inst, k), d);
        ref<float>(out_step(inst, k) + 16) = ref<float>(inst + kGroupGain + 4 * k);
    }
    ref<u8>(inst + kOutPrepared) = 1;
    // The preparation request runs once per engine update through callback list B.
    StackArgs st(sp, {img(0x002a721c), 1, 1});
    if (lo32(f_002cd430(engine + kEngCallbackLists, inst + kRegistration, img(0x002c6e94), inst, st.sp)) != 0)
        return ret(0);
    ref<u8>(inst + kRegistered) = 1;
    const u32 n = ref<u8>(inst + kInstRegistrationCount);
    store32(inst + kInstRegistrations + 4 * n, inst + kRegistration);
    ref<u8>(inst + kInstRegistrationCount) = u8(n + 1);
    return ret(1);
}

// SetReverbOutputTaps: the output groups' gain words and delays for the channel count.
GUEST_FN(f_002c0df4) {
    const u32 inst = r0;
    const float rate = param(inst, kRate);
    const u32 channels = ref<u8>(inst + kInstChannels);
    OutputTap taps[3];
    u32 groups;
    if (channels == 1) {
        taps[0] = kTapB, groups = 1;
    } else if (channels == 2 || channels == 4) {
        taps[0] = kTapA, taps[1] = kTapC, groups = 2;
    } else {
        taps[0] = kTapA, taps[1] = kTapB, taps[2] = kTapC, groups = 3;
    }
    for (u32 k = 0; k < groups; k++) {
        ref<float>(inst + kGroupGain + 4 * k) = taps[k].gain;
        // At 48 kHz the times 0.0127, 0.0093 and 0.0067 s come to 609.6, 446.4 and 321.6 frames
        // before rounding.
        ref<s32>(inst + kGroupDelay + 4 * k) = round_frames(rate * taps[k].time, kRoundHalf);
    }
    ref<u8>(inst + kGroups) = u8(groups);
    return ret(inst);
}

// InterpolateReverbFilter: r0 instance, r1 six filter values, r2 sample rate, r3 size record.
GUEST_FN(f_002bbb20) {
    const u32 inst = r0;
    float* out = ptr<float>(r1);
    const float rate = asf(r2);
    const float* size = ptr<float>(r3);
    // lo and w pick two neighbouring rate rows and the blend between them; lo stays at 0 or 1, so
    // lo + 1 is a valid row. At 44100 Hz, w is 12100 / 16000 = 0.756 between the 32 and 48 kHz
    // rows. Rates outside the table use its nearest end row.
    u32 lo = 0;
    float w = kZero;
    if (rate >= kRowRates[2]) {
        lo = 1, w = kOne;
    } else if (rate > kRowRates[1]) {
        lo = 1, w = (rate - kRowRates[1]) / (kRowRates[2] - kRowRates[1]);
    } else if (rate > kRowRates[0]) {
        lo = 0, w = (rate - kRowRates[0]) / (kRowRates[1] - kRowRates[0]);
    }
    float row[18];
    for (u32 i = 0; i < 18; i++) row[i] = kRows.row[lo][i] + w * (kRows.row[lo + 1][i] - kRows.row[lo][i]);
    for (u32 j = 0; j < 6; j++) {
        const float v = size[j];
        // i becomes the first grid point not below v. For v = 47 that is 5 (50 ms), so the result
        // lies 0.7 of the way from row[4] to row[5]. Values of 0 or less take the first entry and
        // values above 170 the last.
        u32 i = 0;
        while (i < 18 && float(i) * kAbscissaStep < v) i++;
        if (i == 0)
            out[j] = row[0];
        else if (i == 18)
            out[j] = row[17];
        else {
            const float x0 = float(i - 1) * kAbscissaStep;
            out[j] = row[i - 1] + (v - x0) / kAbscissaStep * (row[i] - row[i - 1]);
        }
    }
    if (differs(param(inst, kDamp), copy_of(inst, 2))) {
        // The divisor is kept at least 0.05 above out[5], so that value stays below 1 after the
        // division: with out[5] = 0.605 and a scale of 0.5 the divisor is 0.655 and the result
        // about 0.924. The negated test also replaces a NaN scale.
        const float floor = out[5] + kDampingFloor;
        float l = param(inst, kDamp);
        if (!(l >= floor)) l = floor;
        for (u32 j = 0; j < 6; j++) out[j] /= l;
        for (u32 j = 0; j < 6; j++) {
            ref<float>(main_step(inst, j) + 32) = kStepMemoryReset;
            DelayLine& line = main_line(inst, j);
            // The length plus 4 is rounded up to 32 frames, so 1000 becomes 1024, and the guard is
            // added. A line too small for that is left alone here; PrepareReverbLines grows it
            // when its delay does not match.
            const s32 need = line.guard + s32(u32(length_of(inst, j) + 35) & ~31u);
            if (need <= line.capacity) restart_line(line, length_of(inst, j) + 1);
        }
    }
    return ret(inst);
}

// Parameter update: r0 instance. Acts only when an update is pending.
GUEST_FN(f_002d5944) {
    const u32 inst = r0;
    if (load32(inst + kState) != kUpdatePending) return ret(inst);
    const float rate = param(inst, kRate);
    // The result is kept in a local because it is needed again further down, after the lengths and
    // filters have been rebuilt.
    const bool size_changed = differs(param(inst, kSize), copy_of(inst, 1));
    if (size_changed) {
        f_002b0c34(inst, inst + kSize, inst + kSizeRecord, 0, sp);
        f_002b0d10(prime_record(), inst + kSizeRecord, inst + kLengths, fbits(rate), sp);
        f_002bbb20(inst, inst + kFilter, fbits(rate), inst + kSizeRecord, sp);
    } else if (differs(param(inst, kDamp), copy_of(inst, 2))) {
        f_002bbb20(inst, inst + kFilter, fbits(rate), inst + kSizeRecord, sp);
    }
    float t = param(inst, kDecay);
    if (!(t >= kShortestDecay)) t = kShortestDecay;
    // With t held at 0.15 s or more, n stays between about 0.133 and 1 and rises with the decay:
    // 1.3 s gives 0.9. A NaN decay also takes the 0.15 s floor.
    const float n = kDecayJ / t + kDecayM;
    // While a filter value f is below 1, f plus its gain stays below 1 too: f = 0.28 and n = 0.9
    // give a gain of 0.648 and a sum of 0.928.
    for (u32 j = 0; j < 6; j++)
        ref<float>(inst + kGains + 4 * j) = (kDecayM - ref<float>(inst + kFilter + 4 * j)) * n;
    if (size_changed) {
        if (ref<u8>(inst + kOutPrepared)) {
            for (u32 k = 0; k < ref<u8>(inst + kGroups); k++)
                restart_line(out_line(inst, k), ref<s32>(inst + kGroupDelay + 4 * k));
        } else {
            f_002c0df4(inst, 0, 0, 0, sp);
        }
    }
    // The copies are refreshed last, because the comparisons above and the one inside f_002bbb20
    // need the previous values.
    copy_of(inst, 0) = param(inst, kDecay);
    copy_of(inst, 1) = param(inst, kSize);
    copy_of(inst, 2) = param(inst, kDamp);
    store32(inst + kState, kUpdated);
    return ret(inst);
}

// PrepareReverbLines: step coefficients and line lengths after an update. Answers 1, or 0 when a
// line cannot grow.
GUEST_FN(f_002c6b08) {
    const u32 inst = r0;
    for (u32 j = 0; j < 6; j++) {
        const u32 st = main_step(inst, j);
        const float f = ref<float>(inst + kFilter + 4 * j), g = ref<float>(inst + kGains + 4 * j);
        ref<float>(st + 16) = -f;
        ref<float>(st + 20) = -g;
        ref<float>(st + 24) = -f;
        ref<float>(st + 28) = kMainOutputGain;
        DelayLine& line = main_line(inst, j);
        const s32 len = length_of(inst, j);
        // A line already at its length is left running, so a change of decay alone does not
        // restart it. If growing fails, the state stays at kUpdated and the next request tries
        // again, skipping the lines already done.
        if (line.delay != len + 1) {
            if (!lo32(f_002c68c8(gaddr(&line), u32(len + 3), 0, 0, sp))) return ret(0);
            restart_line(line, len + 1);
        }
    }
    if (!ref<u8>(inst + kOutPrepared)) {
        for (u32 k = 0; k < ref<u8>(inst + kGroups); k++) {
            const s32 d = ref<s32>(inst + kGroupDelay + 4 * k);
            ref<float>(out_step(inst, k) + 16) = ref<float>(inst + kGroupGain + 4 * k);
            ref<float>(out_step(inst, k) + 20) = param(inst, kNormalisation);
            if (!lo32(f_002c68c8(gaddr(&out_line(inst, k)), u32(d + 2), 0, 0, sp))) return ret(0);
            restart_line(out_line(inst, k), d);
        }
        ref<u8>(inst + kOutPrepared) = 1;
    }
    return ret(1);
}

// Preparation request: prepares the lines after an update, or clears them once the reverb has
// been silenced.
GUEST_FN(f_002c6e94) {
    const u32 inst = r0;
    const float decay = param(inst, kDecay);
    // NaN counts as sounding here, in step with the process operation, whose silence test of 0 or
    // less is also false for NaN.
    if (decay > kZero || decay != decay) {
        // The state moves on only when every line was prepared.
        if (load32(inst + kState) == kUpdated && lo32(f_002c6b08(inst, 0, 0, 0, sp)))
            store32(inst + kState, kPrepared);
        return ret(inst);
    }
    // The copy is above 0 only if an audible decay was applied at some time; an instance that was
    // never updated still holds -1 and skips the restart.
    if (copy_of(inst, 0) > kClearAbove) {
        for (u32 j = 0; j < 6; j++) {
            DelayLine& line = main_line(inst, j);
            restart_line(line, length_of(inst, j) + 1);
            ref<float>(main_step(inst, j) + 32) = kClearAbove;
        }
        for (u32 k = 0; k < ref<u8>(inst + kGroups); k++) {
            DelayLine& line = out_line(inst, k);
            restart_line(line, ref<s32>(inst + kGroupDelay + 4 * k));
        }
    }
    return ret(inst);
}

// ComputeReverbTail: the frames the reverb rings on after its input stops.
GUEST_FN(f_002b7aa0) {
    const u32 inst = r0;
    const float rate = param(inst, kRate);
    const float a = float(length_of(inst, 5));
    const float t1 = feedback_tail(a, ref<float>(inst + kGains), rate);
    // The largest gain and the longest delay are sought separately and need not come from the same
    // group.
    float big = kLeastGroupGain;
    s32 d = 0;
    for (u32 k = 0; k < ref<u8>(inst + kGroups); k++) {
        const float g = ref<float>(inst + kGroupGain + 4 * k);
        if (g > big) big = g;
        const s32 dk = ref<s32>(inst + kGroupDelay + 4 * k);
        if (dk > d) d = dk;
    }
    const float t2 = feedback_tail(float(d), big, rate);
    float tail = t1 + t2;
    // The tail lasts at least twice the decay time: 1.5 s at 48 kHz gives 144000 frames.
    const float least = kTailDecayFactor * rate * param(inst, kDecay);
    if (tail < least) tail = least;
    set_tail(inst, tail);
    return ret(inst);
}

// Process operation: r0 instance, r1 render context. Answers 1.
GUEST_FN(f_002d5b4c) {
    const u32 inst = r0, ctx = r1;
    const u32 channels = ref<u8>(inst + kInstChannels);
    u32& state = ref<u32>(inst + kState);
    // The tail is computed once for each preparation, on the first block that finds the lines
    // ready.
    if (state == kPrepared) {
        f_002b7aa0(inst, 0, 0, 0, sp);
        state = kTailDone;
    }
    if (param(inst, kDecay) <= kZero) {
        // The input is zeroed in place and the records are not swapped, so the block passed on is
        // silent.
        zero_channels(load32(ctx + kCtxInput), channels);
        state = kSilent;
        return ret(1);
    }
    bool changed = false;
    for (u32 k = 0; k < 3; k++) changed |= differs(param(inst, kDecay + 8 * k), copy_of(inst, k));
    if (changed) {
        // Leaving silence costs one silent block: the update runs at once, but the lines are not
        // run on this block.
        if (state == kSilent) {
            zero_channels(load32(ctx + kCtxInput), channels);
            state = kUpdatePending;
            f_002d5944(inst, ctx, 0, 0, sp);
            return ret(1);
        }
        // A reverb that is already sounding processes this block with its present coefficients,
        // and the pending update is carried out at the end of the function.
        state = kUpdatePending;
    }
    const u32 scratch = scratch_take(ctx, kRunnerScratchBytes);
    install_steps(inst);
    // One scratch area serves all nine lines because they run one after another. Its address is
    // set again for each block, as it comes from the context.
    for (u32 j = 0; j < 6; j++) main_line(inst, j).scratch = scratch;
    for (u32 k = 0; k < 3; k++) out_line(inst, k).scratch = scratch;
    for (u32 j = 0; j < 6; j++) main_line(inst, j).scratch_size = s32(kRunnerScratchBytes);
    for (u32 k = 0; k < 3; k++) out_line(inst, k).scratch_size = s32(kRunnerScratchBytes);
    for (u32 j = 0; j < 6; j++)
        f_002cc988(gaddr(&main_line(inst, j)), load32(ctx + kCtxInput), load32(ctx + kCtxOutput),
                   j == 0 ? 0 : 1, sp);
    // The sum of the feedback lines becomes the input of the output lines, which write over the
    // block's original buffers. The second swap, after the switch, puts their result where the
    // next stage reads its input.
    swap_records(ctx);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    auto run = [&](u32 k) { f_002cc988(gaddr(&out_line(inst, k)), in, out, 0, sp); };
    switch (channels) {
        case 1:
            run(0);
            break;
        case 2:
            // Each output line writes channel 0, so its result is copied away before the next one
            // runs. Group 0 goes last because channel 0 keeps its result.
            run(1), copy_channel0(out, 1);
            run(0);
            break;
        case 4:
            run(1), copy_channel0(out, 1), copy_channel0(out, 3);
            run(0), copy_channel0(out, 2);
            break;
        case 6:
            // With six channels, group 2 feeds channels 2 and 4, group 1 feeds channel 1, and
            // group 0 feeds channels 0 and 3.
            run(2), copy_channel0(out, 2), copy_channel0(out, 4);
            run(1), copy_channel0(out, 1);
            run(0), copy_channel0(out, 3);
            // The last channel gets no reverb, which is why the normalisation leaves one channel
            // out.
            std::memset(ptr<float>(channel_of(out, 5)), 0, 4 * kBlockFrames);
            break;
        case 8:
            run(2), copy_channel0(out, 2), copy_channel0(out, 4), copy_channel0(out, 6);
            run(1), copy_channel0(out, 1);
            run(0), copy_channel0(out, 3), copy_channel0(out, 5);
            std::memset(ptr<float>(channel_of(out, 7)), 0, 4 * kBlockFrames);
            break;
        default:
            break;
    }
    swap_records(ctx);
    scratch_restore(ctx, scratch);
    // This does nothing unless a change was found above. The new coefficients reach the step
    // objects only when the preparation request next runs.
    f_002d5944(inst, ctx, 0, 0, sp);
    return ret(1);
}
