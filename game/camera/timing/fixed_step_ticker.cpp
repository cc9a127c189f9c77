// The fixed-step ticker: a small digital filter (windowed moving average, first-order low-pass
// or high-pass) evaluated every 30 time units, whose output is interpolated between its last two
// steps by how far the current step has come, so that smoothing does not depend on the frame
// rate. Owners embed the 13-word record and call these operations directly.
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"

namespace {

constexpr s32 STEP = 30;
constexpr s32 STEP_LAST = STEP - 1;
// A call that has more steps to run than this (a pause of a minute or more) runs no more: the
// ticker jumps to the state further steps would converge to, so that a huge elapsed time cannot
// stall a frame. Every window the game uses (up to 1000 units) has settled long before, so a
// hitch of seconds is still stepped through in full.
constexpr s32 MAX_STEPS_PER_ADVANCE = 2000;

constexpr float K0 = 0.0f;     // start of each step's sum
constexpr float K1 = 30.0f;    // interpolation divisor: one step
constexpr float K2 = 1.0f;     // interpolation weight of the previous output at the step start
constexpr float KONE = 1.0f;   // low-pass gain
constexpr float KLP = -30.0f;  // low-pass: time constant of one window
constexpr float KHP = -30.0f;  // high-pass: likewise
constexpr float KDIV = 30.0f;  // windowed average: one tap per step of the window
constexpr float KS = 0.0f;     // windowed average: start of the tap sum (0: unit gain)
constexpr float KA = 2.0f;     // windowed average: half the taps span u = 0 to 1
constexpr float KB = -2.0f;    // windowed average: cubic term of the smooth step
constexpr float KC = 3.0f;     // windowed average: square term of the smooth step
constexpr float INITIAL = 0.0f;

FixedStepTicker& ticker(u32 a) { return ref<FixedStepTicker>(a); }
float* floats(u32 a) { return ptr<float>(a); }

// e of the first-order filters; a window that is not positive gives no smoothing (e = 0).
float decay(float k, float window, u32 sp) { return window > 0.0f ? cu::c_expf(k / window, sp) : 0.0f; }

void fill(u32 array, s32 n, float v) {
    if (!array) return;
    for (s32 i = 0; i < n; i++) floats(array)[i] = v;
}

// A ticker whose arrays are missing (an unknown kind, or an allocation that failed) has no history
// and its steps change nothing.
bool has_arrays(const FixedStepTicker& t) {
    return t.feedforward && t.inputRing && t.feedback && t.outputRing && t.N > 0 && t.M >= 0;
}

// sum + taps[k] * ring[(pos + k) % n] (or minus, for the feedback) for k = 0 .. n - 1, in that
// order. A position inside the ring, as the steps keep it, wraps once instead of taking a
// division per tap.
template <bool Add>
float ring_sum(float sum, const float* taps, const float* ring, s32 pos, s32 n) {
    auto term = [&](s32 k, s32 j) { sum = Add ? sum + taps[k] * ring[j] : sum - taps[k] * ring[j]; };
    if (pos >= 0 && pos < n) {
        const s32 split = n - pos;  // taps before the index wraps to the ring's start
#pragma GCC unroll 4
        for (s32 k = 0; k < split; k++) term(k, pos + k);
#pragma GCC unroll 4
        for (s32 k = split; k < n; k++) term(k, k - split);
    } else {
        for (s32 k = 0; k < n; k++) term(k, (pos + k) % n);
    }
    return sum;
}

}  // namespace

// setInput (ticker, value)
GUEST_FN(f_00064b64) {
    ticker(r0).input = asf(r1);
    return ret(r0);
}

// getInput (ticker) -> value
GUEST_FN(f_00064b6c) { return retf(ticker(r0).input); }

// reset (ticker, value): both rings, the two outputs and the input take the value.
GUEST_FN(f_00064b74) {
    FixedStepTicker& t = ticker(r0);
    const float v = asf(r1);
    if (t.N > 0) fill(t.inputRing, t.N, v);
    if (t.M > 0) fill(t.outputRing, t.M, v);
    t.previous = v;
    t.input = v;
    t.current = v;
    return ret(r0);
}

// value (ticker): the last two outputs blended by the progress of the step under way.
GUEST_FN(f_00064bd4) {
    const FixedStepTicker& t = ticker(r0);
    const float alpha = float(t.accumulator) / K1;
    return retf(((K2 - alpha) * t.previous) + (t.current * alpha));
}

// step (ticker): one filter step.
GUEST_FN(f_00064c0c) {
    FixedStepTicker& t = ticker(r0);
    if (!has_arrays(t)) return ret(r0);
    t.previous = t.current;
    float current = K0;
    float* in = floats(t.inputRing);
    const float* b = floats(t.feedforward);
    in[t.inputPos] = t.input;
    current = ring_sum<true>(current, b, in, t.inputPos, t.N);
    t.inputPos = t.inputPos - 1 < 0 ? t.N - 1 : t.inputPos - 1;
    if (t.M > 0) {
        float* out = floats(t.outputRing);
        const float* a = floats(t.feedback);
        current = ring_sum<false>(current, a, out, t.outputPos, t.M);
        out[t.outputPos] = current;
        t.outputPos = t.outputPos - 1 < 0 ? t.M - 1 : t.outputPos - 1;
    }
    t.current = current;
    return ret(r0);
}

// advance (ticker, elapsed): whole steps for the time received; the rest stays for later.
GUEST_FN(f_00064d1c) {
    FixedStepTicker& t = ticker(r0);
    t.accumulator = t.accumulator + s32(r1);
    s32 steps = 0;
    while (t.accumulator > STEP_LAST) {
        if (steps == MAX_STEPS_PER_ADVANCE) {
            t.accumulator %= STEP;
            // The averages and the low-pass settle on a constant input; the high-pass keeps
            // the state it reached.
            if (t.kind == 0 || t.kind == 1) f_00064b74(r0, fbits(t.input), 0, 0, sp);
            break;
        }
        f_00064c0c(r0, 0, 0, 0, sp);
        t.accumulator -= STEP;
        steps++;
    }
    return ret(r0);
}

// release (ticker): frees the four arrays (feedback, feedforward, input ring, output ring).
GUEST_FN(f_00064d58) {
    FixedStepTicker& t = ticker(r0);
    for (u32* array : {&t.feedback, &t.feedforward, &t.inputRing, &t.outputRing}) {
        if (!*array) continue;
        cu::free_counted_array(*array, sp);
        *array = 0;
    }
    return ret(r0);
}
GUEST_FN(f_00064e14) {
    f_00064d58(r0, 0, 0, 0, sp);
    return ret(r0);
}

// allocateArrays (ticker): feedforward (N), input ring (N), feedback (M), output ring (M).
GUEST_FN(f_00064e28) {
    FixedStepTicker& t = ticker(r0);
    t.feedforward = cu::counted_array(t.N, sp);
    t.inputRing = cu::counted_array(t.N, sp);
    t.feedback = cu::counted_array(t.M, sp);
    t.outputRing = cu::counted_array(t.M, sp);
    return ret(r0);
}

// high-pass set-up (ticker, window)
GUEST_FN(f_00064ef4) {
    FixedStepTicker& t = ticker(r0);
    t.N = 2;
    t.M = 1;
    f_00064e28(r0, 0, 0, 0, sp);
    if (!has_arrays(t)) return ret(r0);
    const float e = decay(KHP, asf(r1), sp);
    floats(t.feedback)[0] = -e;
    floats(t.feedforward)[0] = e;
    floats(t.feedforward)[1] = -e;
    return ret(r0);
}

// low-pass set-up (ticker, window)
GUEST_FN(f_00064f54) {
    FixedStepTicker& t = ticker(r0);
    t.N = 1;
    t.M = 1;
    f_00064e28(r0, 0, 0, 0, sp);
    if (!has_arrays(t)) return ret(r0);
    const float e = decay(KLP, asf(r1), sp);
    floats(t.feedback)[0] = -e;
    floats(t.feedforward)[0] = floats(t.feedback)[0] + KONE;
    return ret(r0);
}

// windowed-average set-up (ticker, window): an even number of taps, at least 4, weighted by a
// symmetric smooth step and scaled to sum to one.
GUEST_FN(f_00064fb8) {
    FixedStepTicker& t = ticker(r0);
    const s32 c = arm_f2iz(asf(r1) / KDIV);
    t.N = c <= 2 ? 4 : c + (c & 1);
    t.M = 0;
    f_00064e28(r0, 0, 0, 0, sp);
    if (!has_arrays(t)) return ret(r0);
    float* b = floats(t.feedforward);
    float s = KS;
    for (s32 i = 0; i < t.N / 2; i++) {
        const float u = (KA / float(t.N)) * float(i);
        const float w = u * (KB * u * u) + (KC * u) * u;
        b[i] = w;
        b[t.N - 1 - i] = w;
        s = s + 2.0f * b[i];
    }
    // The sum is positive with these constants; a zero sum would weigh every input alike.
    for (s32 k = 0; k < t.N; k++) b[k] = s != 0.0f ? b[k] / s : 1.0f / float(t.N);
    return ret(r0);
}

// initialise (ticker, kind, window, initial)
GUEST_FN(f_000650f8) {
    FixedStepTicker& t = ticker(r0);
    t.M = -1;
    t.accumulator = 0;
    t.input = t.previous = t.current = INITIAL;
    t.kind = s32(r1);
    t.feedback = t.feedforward = t.inputRing = t.outputRing = 0;
    t.N = -1;
    t.inputPos = 0;
    t.outputPos = 0;
    if (t.kind == 0) f_00064fb8(r0, r2, 0, 0, sp);
    if (t.kind == 1) f_00064f54(r0, r2, 0, 0, sp);
    if (t.kind == 2) f_00064ef4(r0, r2, 0, 0, sp);
    const float initial = asf(r3);
    if (t.N > 0) fill(t.inputRing, t.N, initial);
    if (t.M > 0) fill(t.outputRing, t.M, initial);
    t.previous = t.input = t.current = initial;
    return ret(r0);
}
