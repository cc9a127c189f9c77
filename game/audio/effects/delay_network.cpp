// Delay lines and the delay-network effects built on them: the all-pass and damped feedback
// steps, growing a line with its history, the block runner that reads the taps, calls a line's
// step and appends the result, the ring copies, and the echo processor.
#include <cmath>
#include <cstring>

#include "game/audio/audio_constants.h"
#include "game/audio/effects/effects.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace {

const char kDelayTag[] = "AudioDelayLine";

// Ring window of one channel of a line: its storage, end and position in frames.
struct RingWindow {
    u32 start;
    u32 end;
    s32 written;   // frames of history that hold signal
    s32 position;  // index of the next frame to write
};

// Tap record of ReadDelayTaps.
struct TapRecord {
    s32 delay;
    s32 limit;  // frames to read (one more than the step's count)
    u32 flag;
    u32 frames;  // result: the tap's frames in the scratch
};

s32 window_frames(const RingWindow& w) { return s32((w.end - w.start) / 4); }

s32 wrap(s32 i, s32 n) {
    const s32 r = n > 0 ? i % n : 0;
    return r < 0 ? r + n : r;
}

// ---- echo step ----

constexpr u32 kStepGain = 16;
constexpr u32 kStepPreviousGain = 20;

// Echo step: the line takes x + g d, the output is x + d; during the first half of a cross-fade
// the delayed samples blend from the previous tap to the current one and the gain from the
// previous to the current.
uint64_t echo_step(u32 state, u32 n, u32 accumulate, u32, u32 sp) {
    const auto& rec = ref<StepBlock>(stack_arg(sp, 0));
    float* y = ptr<float>(rec.y);
    if (rec.bypass) {
        std::memset(y, 0, 4 * n);
        return ret(state);
    }
    const float* x = ptr<float>(rec.x);
    const float* d = ptr<float>(rec.d);
    const float* old_d = rec.old_d ? ptr<float>(rec.old_d) : nullptr;
    const float* ramp = rec.ramp ? ptr<float>(rec.ramp) : nullptr;
    float* w = ptr<float>(rec.w);
    const float g = ref<float>(state + kStepGain), g0 = ref<float>(state + kStepPreviousGain);
    for (u32 i = 0; i < n; i++) {
        float delayed = d[i], gain = g;
        if (old_d && ramp) {
            delayed = ramp[i] * old_d[i] + (kOne - ramp[i]) * d[i];
            gain = ramp[i] * g0 + (kOne - ramp[i]) * g;
        }
        w[i] = x[i] + gain * delayed;
        const float v = x[i] + delayed;
        y[i] = accumulate ? y[i] + v : v;
    }
    return ret(state);
}

// Echo set-up: (step object, render context, step operation, scratch size); installs the step.
uint64_t echo_setup(u32 state, u32, u32 step, u32, u32) {
    store32(state, step);
    return ret(state);
}

u32 echo_step_address() {
    static const u32 a = make_stub("echo_step", echo_step);
    return a;
}
u32 echo_setup_address() {
    static const u32 a = make_stub("echo_setup", echo_setup);
    return a;
}

// Echo instance fields.
constexpr u32 kEchoDelayTime = 56;
constexpr u32 kEchoFeedback = 64;
constexpr u32 kEchoState = 72;
constexpr u32 kEchoRate = 76;
constexpr u32 kEchoLongest = 80;
constexpr u32 kEchoStep = 84;
constexpr u32 kEchoGain = 100;
constexpr u32 kEchoPreviousGain = 104;
constexpr u32 kEchoLine = 108;

}  // namespace

namespace audio {

// Tail in frames of a feedback loop of delay d and gain g: the frames until it has decayed by
// 60 dB plus the delay. A gain of magnitude 1 or more never decays: the tail is capped.
float feedback_tail(float d, float g, float rate) {
    const float cap = kLongestTailSeconds * rate;
    if (g == kZero) return d;
    const float decades = std::log10(std::fabs(g));
    if (!(decades < kZero)) return cap > d ? cap : d;
    const float tail = kDecayDecades * d / decades + d;
    return tail < cap ? tail : (cap > d ? cap : d);
}

}  // namespace audio

// All-pass step: r0 state, r1 count, r2 accumulate flag; stack: block record.
GUEST_FN(f_002b4c6c) {
    const auto& rec = ref<StepBlock>(stack_arg(sp, 0));
    const u32 n = r1;
    if (rec.bypass) {
        std::memset(ptr<float>(rec.y), 0, 4 * n);
        return ret(r0);
    }
    const float g = ref<float>(r0 + 16), m = ref<float>(r0 + 20);
    if (g_audio_track_bridge.capabilities[0]) {
        const float* x = ptr<float>(rec.x);
        const float* d = ptr<float>(rec.d);
        float* w = ptr<float>(rec.w);
        float* y = ptr<float>(rec.y);
        for (u32 i = 0; i + 8 <= n; i += 8)
            for (u32 k = i; k < i + 8; k++) {
                w[k] = x[k] - g * d[k] - kAllpassOffset;
                const float v = m * (g * w[k] + d[k]);
                y[k] = r2 ? y[k] + v : v;
            }
        return ret(r0);
    }
    StackArgs st(sp, {rec.d, rec.w, rec.y, r2});
    f_002ab944(n, fbits(g), fbits(m), rec.x, st.sp);
    return ret(r0);
}

// Damped feedback step: r0 state, r1 count, r2 accumulate flag; stack: block record.
GUEST_FN(f_002b4bd0) {
    const auto& rec = ref<StepBlock>(stack_arg(sp, 0));
    const u32 n = r1;
    if (rec.bypass) {
        std::memset(ptr<float>(rec.y), 0, 4 * n);
        return ret(r0);
    }
    const u32 kernel[7] = {load32(r0 + 28), load32(r0 + 32), rec.x, rec.d, rec.w, rec.y, r2};
    StackArgs st(sp, {gaddr(kernel)});
    f_002abec0(n, load32(r0 + 16), load32(r0 + 20), load32(r0 + 24), st.sp);
    if (n > 0) store32(r0 + 32, load32(rec.w + 4 * (n - 1)));
    return ret(r0);
}

// Grows line r0 to r1 frames keeping its newest history. Answers 1, or 0 (line unchanged) when
// the storage cannot be allocated.
GUEST_FN(f_002c68c8) {
    auto& line = ref<DelayLine>(r0);
    const s32 n = s32(r1);
    if (line.storage == 0) return f_002ac72c(r0, u32(line.channels), u32(n), u32(line.block), sp);
    const s32 guard = line.guard;
    const s32 g = s32((u32(n + 32) & ~31u)) + guard;
    if (g <= line.capacity) {
        line.length = n;
        return ret(1);
    }
    const u32 allocator = current_engine_allocator();
    const u32 storage =
        gallocator_aligned(allocator, u32(line.channels) * u32(g) * 4, gaddr(kDelayTag), 0, 128, 0, sp);
    if (storage == 0) return ret(0);
    const s32 old_cap = line.capacity;
    s32 keep = line.written;
    if (keep > old_cap) keep = old_cap;
    if (keep > g - guard) keep = g - guard;
    if (keep < 0) keep = 0;
    for (s32 c = 0; c < line.channels; c++) {
        const float* old_line = ptr<float>(line.storage + 4 * u32(old_cap) * u32(c));
        float* new_line = ptr<float>(storage + 4 * u32(g) * u32(c));
        std::memset(new_line, 0, 4 * u32(g));
        const s32 u = wrap(line.position, old_cap);
        // The kept frames end at old index guard + u and at new index g - guard.
        for (s32 k = 0; k < keep; k++) {
            const s32 from = wrap(guard + u - keep + k, old_cap);
            new_line[g - guard - keep + k] = old_line[from];
        }
        for (s32 k = 0; k < guard; k++) new_line[k] = new_line[g - guard + k];
    }
    gallocator_free(allocator, line.storage, 0, sp);
    line.storage = storage;
    line.position = guard;
    line.length = n;
    line.capacity = g;
    line.written = keep;
    if (line.written_a > g) line.written_a = g;
    return ret(1);
}

// Echo length update: the line grows to the longest delay time seen so far.
GUEST_FN(f_002c7020) {
    float& longest = ref<float>(r0 + kEchoLongest);
    const float delay = ref<float>(r0 + kEchoDelayTime);
    float t = longest;
    if (delay > longest) {
        t = delay;
        longest = delay;
    }
    const s32 frames = round_frames(t * ref<float>(r0 + kEchoRate), kRoundHalf);
    if (ref<DelayLine>(r0 + kEchoLine).length < frames) f_002c68c8(r0 + kEchoLine, u32(frames), 0, 0, sp);
    return ret(r0);
}

// WriteRing: r3 frames from r2 into window r1 at its position, wrapping to the window start;
// a count larger than the window is not written.
GUEST_FN(f_002c2908) {
    const auto& w = ref<RingWindow>(r1);
    const s32 size = window_frames(w), count = s32(r3);
    if (count > size || count <= 0) return ret(r0);
    float* ring = ptr<float>(w.start);
    const float* src = ptr<float>(r2);
    const s32 at = wrap(w.position, size);
    const s32 first = count < size - at ? count : size - at;
    std::memcpy(ring + at, src, 4 * u32(first));
    std::memcpy(ring, src + first, 4 * u32(count - first));
    return ret(r0);
}

// ReadRing: up to (stack) the maximum count of r3 frames that end at window r1's position,
// wrapping at the window's end, into r2. Answers the frames copied.
GUEST_FN(f_002c7be8) {
    const auto& w = ref<RingWindow>(r1);
    const s32 size = window_frames(w);
    s32 count = s32(r3);
    const s32 most = s32(stack_arg(sp, 0));
    if (count > most) count = most;
    if (count > size) count = size;
    if (count <= 0) return ret(0);
    const float* ring = ptr<float>(w.start);
    float* dst = ptr<float>(r2);
    const s32 from = wrap(w.position - count, size);
    const s32 first = count < size - from ? count : size - from;
    std::memcpy(dst, ring + from, 4 * u32(first));
    std::memcpy(dst + first, ring, 4 * u32(count - first));
    return ret(u32(count));
}

// ReadDelayTaps: for each of r3 tap records at r2, the frames from `delay` frames before
// window r1's position on, `limit` of them rounded up to whole 32-frame groups, into the line's
// tap scratch one after the other. Frames beyond the history written, or not written yet, are
// silence.
GUEST_FN(f_002c7c7c) {
    const auto& line = ref<DelayLine>(r0);
    const auto& w = ref<RingWindow>(r1);
    u32 out = line.scratch;
    const u32 end = line.scratch + u32(line.scratch_size);
    for (u32 t = 0; t < r3; t++) {
        auto& tap = ref<TapRecord>(r2 + 16 * t);
        const s32 frames = s32((u32(tap.limit) + 31) & ~31u);
        tap.frames = out;
        if (out + 4 * u32(frames) > end) {
            tap.frames = 0;
            continue;
        }
        float* dst = ptr<float>(out);
        for (s32 j = 0; j < frames; j++) dst[j] = kSilence;
        // Frame j lies `delay - j` frames back; frames 1 .. written back hold signal.
        s32 first = tap.delay - w.written;
        if (first < 0) first = 0;
        s32 last = tap.delay - 1;
        if (last > frames - 1) last = frames - 1;
        if (last >= first && line.storage) {
            RingWindow sub = w;
            sub.position = w.position - tap.delay + last + 1;
            StackArgs st(sp, {u32(last - first + 1)});
            f_002c7be8(r0, gaddr(&sub), out + 4 * u32(first), u32(last - first + 1), st.sp);
        }
        out += 4 * u32(frames);
    }
    return ret(r0);
}

// RunDelayLineBlock: line r0, input record r1, output record r2, mode word r3 (passed to the
// step). One 256-frame block of every channel.
GUEST_FN(f_002cc988) {
    auto& line = ref<DelayLine>(r0);
    const u32 scratch = line.scratch;
    if (line.scratch_size < s32(kRunnerScratchBytes) || line.step == 0) return ret(r0);
    const u32 tap_new = scratch, tap_old = tap_new + 4 * kTapFrames;
    const u32 wbuf = tap_old + 4 * kOldTapFrames, ramp = wbuf + 4 * kBlockFrames;
    const bool crossfade = line.crossfade != 0;
    if (crossfade) {
        float* r = ptr<float>(ramp);
        float v = kRampStart;
        for (u32 i = 0; i < kRampFrames; i++, v -= kRampStep) r[i] = v;
    }
    const u32 op = load32(line.step);
    for (s32 c = 0; c < line.channels; c++) {
        RingWindow win{};
        win.start = line.storage + 4 * u32(line.capacity) * u32(c);
        win.end = win.start + 4 * u32(line.capacity);
        win.written = line.written;
        win.position = wrap(line.position, line.capacity) + line.guard;
        TapRecord taps[2] = {{line.delay, s32(kBlockFrames + 1), 0, 0},
                             {line.previous_delay, s32(kBlockFrames / 2 + 1), 1, 0}};
        // The taps land at the start of the scratch: the new one, then the old one.
        f_002c7c7c(r0, gaddr(&win), gaddr(taps), crossfade ? 2 : 1, sp);
        const u32 x = channel_of(r1, u32(c)), y = channel_of(r2, u32(c));
        if (!crossfade) {
            StepBlock rec{x, tap_new, 0, 0, wbuf, y, 0};
            StackArgs st(sp, {gaddr(&rec)});
            call_ind(op, line.step, kBlockFrames, r3, u32(c), st.sp);
        } else {
            const u32 h = kBlockFrames / 2;
            StepBlock first{x, tap_new, 0, tap_old, wbuf, y, ramp};
            StackArgs st1(sp, {gaddr(&first)});
            call_ind(op, line.step, h, r3, u32(c), st1.sp);
            StepBlock second{x + 4 * h, tap_new + 4 * h, 0, 0, wbuf + 4 * h, y + 4 * h, 0};
            StackArgs st2(sp, {gaddr(&second)});
            call_ind(op, line.step, h, r3, u32(c), st2.sp);
        }
        if (line.storage) f_002c2908(r0, gaddr(&win), wbuf, kBlockFrames, sp);
    }
    line.position = wrap(line.position + s32(kBlockFrames), line.capacity);
    line.written_a = line.written_a + 256 < line.capacity ? line.written_a + 256 : line.capacity;
    line.written = line.written + 256 < line.capacity ? line.written + 256 : line.capacity;
    line.crossfade = 0;
    return ret(r0);
}

// Echo process operation: r0 instance, r1 render context. Answers 1.
GUEST_FN(f_002d0b40) {
    const u32 inst = r0, ctx = r1;
    auto& line = ref<DelayLine>(inst + kEchoLine);
    const u32 scratch = scratch_take(ctx, kRunnerScratchBytes);
    line.scratch = scratch;
    line.scratch_size = s32(kRunnerScratchBytes);
    store32(inst + kEchoStep, echo_step_address());
    store32(inst + kEchoStep + 4, echo_setup_address());
    line.step = inst + kEchoStep;
    const float rate = ref<float>(inst + kEchoRate);
    const s32 d = round_frames(rate * ref<float>(inst + kEchoDelayTime), kRoundHalf);
    u32& state = ref<u32>(inst + kEchoState);
    if (d <= 0) {
        state = 0;
    } else {
        auto clamp_feedback = [&] {
            float g = ref<float>(inst + kEchoFeedback);
            if (g > kFeedbackLimit)
                g = kFeedbackLimit;
            else if (g < -kFeedbackLimit)
                g = kFeedbackFloor;
            return g;
        };
        if (state == 0) {
            call_ind(load32(inst + kEchoStep + 4), inst + kEchoStep, ctx, load32(inst + kEchoStep),
                     kRunnerScratchBytes, sp);
            ref<float>(inst + kEchoPreviousGain) = ref<float>(inst + kEchoGain);
            ref<float>(inst + kEchoGain) = clamp_feedback();
            line.position = line.guard;
            line.written_a = line.capacity;
            line.written = 0;
            line.delay = d;
            line.crossfade = 0;
            state = 1;
        } else {
            const s32 room = line.length < line.written_a ? line.length : line.written_a;
            if (d <= room) {
                f_002ac6ec(inst + kEchoStep, fbits(ref<float>(inst + kEchoFeedback)), 0, 0, sp);
                if (d != line.delay) {
                    line.previous_delay = line.delay;
                    line.crossfade = 1;
                    line.delay = d;
                }
                state = 1;
            } else {
                state = 2;
            }
        }
        f_002cc988(inst + kEchoLine, load32(ctx + kCtxInput), load32(ctx + kCtxOutput), 0, sp);
        swap_records(ctx);
    }
    float latency = kNoTail, tail = kNoTail;
    if (state == 1) {
        latency = float(line.delay);
        tail = feedback_tail(latency, ref<float>(inst + kEchoGain), rate);
    }
    ref<float>(inst + kInstLatency) = latency;
    set_tail(inst, tail);
    scratch_restore(ctx, scratch);
    return ret(1);
}
