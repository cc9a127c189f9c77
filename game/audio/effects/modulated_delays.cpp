// The modulated multi-voice delay processors: one circular multi-channel line read by up to
// eight voices, each with a base delay swept by a sine LFO, a feedback gain and a wet gain; the
// tap reader, the voice installer, the block engine and the three variants' voice builders and
// process operations.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

struct DelayVoice {
    float wet;
    float feedback;
    u32 base;
    float increment;
    u32 depth;
    float initial_phase;
    float phase;
};
static_assert(sizeof(DelayVoice) == 28);

struct ModulatedDelayState {
    DelayVoice voice[8];
    u32 buffer;
    float dry;
    u32 word232;
    float normalisation;
    s32 voices;
    s32 length;
    u32 bytes;
    s32 write_position;
    s32 channels;
    s32 span;  // W
};
static_assert(offsetof(ModulatedDelayState, buffer) == 224 && offsetof(ModulatedDelayState, voices) == 240 &&
              offsetof(ModulatedDelayState, write_position) == 252 &&
              offsetof(ModulatedDelayState, span) == 260);

struct TapRequest {
    u32 dest;
    u32 offset;
    u32 modulated;
};

// Engine literals.
constexpr float kReadOffset = 1.0f;    // c1
constexpr float kSineOffset = 1.0f;    // c2: the sweep runs from the base to base + 2 depth
constexpr float kBeforeWindow = 0.0f;  // fraction used before the window start
constexpr float kPhaseBlock = 256.0f;  // frames per block
constexpr float kTurn = kTwoPi;        // T
constexpr float kTurnBack = -kTwoPi;
// Tap reader literals.
constexpr float kTapSineOffset = 1.0f;  // m
constexpr float kTapOffset = 1.0f;      // c3
// Installer literals.
constexpr float kLeastFeedback = 0.0f;
constexpr float kTapSpeed = 0.5f;  // largest depth x increment: frames the tap may move per frame
constexpr double kNormalisationTop = 1.0;
constexpr float kNormalisationBase = 1.0f;
// Voice builder literals.
constexpr float kAZero = 0.01f;  // base delay (s), feedback and phases of variant A
constexpr float kAHalfTurn = kPi;
constexpr float kAWet = 1.0f;
constexpr float kANeedTime = 0.01f;
constexpr float kBOn = 0.5f;   // wet and feedback with a base delay
constexpr float kBOff = 0.0f;  // wet, feedback and phases without one
constexpr float kBHalfTurn = kPi;
constexpr float kBDry = 1.0f;
constexpr double kCWetTop = 1.0;
constexpr float kCUnity = 1.0f;
constexpr float kCHalfTurn = kPi;
constexpr float kCZero = 0.0f;

constexpr u32 kWetBlockBytes = 1024;

// Float to integer by truncation; NaN and values not above 0 give 0.
u32 trunc_u32(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}
u32 trunc_u32d(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(x);
}

// The window scratch: W + 17 frames, rounded up to whole 128-byte units.
u32 window_bytes(s32 span) { return (u32(span + 17) * 4 + 127) & ~127u; }

}  // namespace

// Tap reader: r0 state, r1 voice, r2 channel, r3 count; stack: request {destination, offset
// word, modulation flag}. Copies count + 1 frames ending the delay window; answers E0.
GUEST_FN(f_002b96e0) {
    auto& s = ref<ModulatedDelayState>(r0);
    const auto& v = s.voice[r1 & 7];
    auto& req = ref<TapRequest>(stack_arg(sp, 0));
    const float e = req.modulated
                        ? float(v.base) + (std::sin(v.phase) + kTapSineOffset) * float(v.depth) + kTapOffset
                        : float(v.base) + kTapOffset;
    const u32 e0 = trunc_u32d(std::ceil(double(e)));
    req.offset = 0;
    if (s.length <= 0 || s.buffer == 0) {
        std::memset(ptr<float>(req.dest), 0, 4 * (r3 + 1));
        return ret(e0);
    }
    const float* line = ptr<float>(s.buffer + 4 * u32(s.length) * r2);
    float* dst = ptr<float>(req.dest);
    // The window may reach past either end of the line: it is read circularly.
    s32 at = s32(std::floor(float(s.write_position) - e)) % s.length;
    if (at < 0) at += s.length;
    for (u32 j = 0; j <= r3;) {
        const u32 run = std::min<u32>(r3 + 1 - j, u32(s.length - at));
        std::memcpy(dst + j, line + at, 4 * run);
        j += run;
        at = 0;
    }
    return ret(e0);
}

// Voice installer: r0 state, r1 voice count, r2 staged records, r3 dry gain.
GUEST_FN(f_002b87d8) {
    auto& s = ref<ModulatedDelayState>(r0);
    const u32 n = r1 > 8 ? 8 : r1;
    const auto* staged = ptr<DelayVoice>(r2);
    float most = kLeastFeedback;
    for (u32 k = 0; k < n; k++) {
        DelayVoice& v = s.voice[k];
        std::memcpy(&v, &staged[k], 24);
        v.phase = v.initial_phase;
        if (std::fabs(v.feedback) > most) most = std::fabs(v.feedback);
        if (float(v.depth) * v.increment > kTapSpeed) v.depth = trunc_u32(kTapSpeed / v.increment);
    }
    s.dry = asf(r3);
    s.voices = s32(n);
    s.write_position = 0;
    const float m2 = most * most;
    s.normalisation = float(kNormalisationTop / std::sqrt(double(kNormalisationBase - m2)));
    return ret(r0);
}

// Engine: r0 state, r1 render context. One block from the context's current record into its
// second record, then the records swap.
GUEST_FN(f_002b9fe0) {
    auto& s = ref<ModulatedDelayState>(r0);
    const u32 ctx = r1;
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    const u32 channels = u32(s.channels);
    const u32 saved = load32(ctx + kCtxScratch);
    const u32 window = scratch_take(ctx, window_bytes(s.span) + kWetBlockBytes);
    const u32 wet = window + window_bytes(s.span);
    float* x = ptr<float>(window);
    float* w = ptr<float>(wet);
    // Feedback into the input.
    for (s32 k = 0; k < s.voices; k++) {
        const DelayVoice& v = s.voice[k];
        if (!(v.feedback > 0.0f)) continue;
        for (u32 c = 0; c < channels; c++) {
            TapRequest req{window, 0, 0};
            StackArgs st(sp, {gaddr(&req)});
            const u32 e0 = lo32(f_002b96e0(r0, u32(k), c, kBlockFrames, st.sp));
            const s32 l = arm_f2iz(float(v.base) + kReadOffset - float(e0));
            float* io = ptr<float>(channel_of(in, c));
            for (s32 t = 0; t < s32(kBlockFrames); t++)
                if (t - l >= 0 && t - l <= s32(kBlockFrames)) io[t] += x[t - l] * v.feedback;
        }
    }
    // Dry part.
    for (u32 c = 0; c < channels; c++) {
        const float* src = ptr<float>(channel_of(in, c));
        float* dst = ptr<float>(channel_of(out, c));
        for (u32 t = 0; t < kBlockFrames; t++) dst[t] = src[t] * s.dry;
    }
    // Wet voices.
    for (s32 k = 0; k < s.voices; k++) {
        DelayVoice& v = s.voice[k];
        const bool last = k == s.voices - 1;
        for (u32 c = 0; c < channels; c++) {
            TapRequest req{window, 0, 1};
            StackArgs st(sp, {gaddr(&req)});
            const u32 e0 = lo32(f_002b96e0(r0, u32(k), c, u32(s.span + 16), st.sp));
            const s32 most = s.span + 16;
            for (u32 z = 0; z < kBlockFrames; z++) {
                const float phi = v.phase + float(z) * v.increment;
                const float p = float(z + 1) - (float(v.depth) * (std::sin(phi) + kSineOffset) +
                                                float(v.base) + kReadOffset - float(e0));
                s32 n = 0;
                float f = kBeforeWindow;
                if (!(p < 0.0f)) {
                    n = arm_f2iz(p);
                    f = p - float(n);
                }
                if (n > most - 1) n = most - 1, f = kOne;  // the tap never reads past the window
                w[z] = (kSineOffset - f) * x[n] + f * x[n + 1];
            }
            float* dst = ptr<float>(channel_of(out, c));
            for (u32 t = 0; t < kBlockFrames; t++)
                dst[t] = last ? (dst[t] + w[t] * v.wet) * s.normalisation : dst[t] + w[t] * v.wet;
        }
        float phi = v.phase + v.increment * kPhaseBlock;
        if (phi / kTurn > kSineOffset) phi += float(arm_f2iz(phi / kTurn)) * kTurnBack;
        v.phase = phi;
    }
    scratch_restore(ctx, saved);
    // Append the input block to the line.
    if (s.buffer && s.length > 0) {
        for (u32 c = 0; c < channels; c++)
            std::memcpy(ptr<float>(s.buffer + 4 * (u32(s.length) * c + u32(s.write_position))),
                        ptr<float>(channel_of(in, c)), kWetBlockBytes);
        s.write_position += s32(kBlockFrames);
        if (s.write_position >= s.length) s.write_position -= s.length;
    }
    swap_records(ctx);
    return ret(r0);
}

namespace {

struct VariantFields {
    u32 state, run_state, staging, rate, capacity, voices;
};
constexpr VariantFields kA = {72, 340, 372, 404, 416, 424};
constexpr VariantFields kB = {80, 348, 380, 412, 428, 436};
constexpr VariantFields kC = {88, 356, 388, 616, 640, 648};

float fp(u32 inst, u32 off) { return ref<float>(inst + off); }
bool same(float a, float b) { return a == b; }

uint64_t process(u32 inst, u32 ctx, const VariantFields& v, u32 sp) {
    u32& run = ref<u32>(inst + v.run_state);
    const float fs = fp(inst, v.rate);
    if (run == 2) {
        if (&v == &kA) {
            if (!same(fp(inst, 56), fp(inst, 408))) {
                const u32 need = 2 * trunc_u32(fp(inst, 56) * fs) + trunc_u32(fs * kANeedTime) + 1;
                run = need <= load32(inst + v.capacity) ? 1 : 0;
                ref<float>(inst + 408) = fp(inst, 56), ref<float>(inst + 412) = fp(inst, 64);
            } else if (!same(fp(inst, 64), fp(inst, 412))) {
                run = 1;
                ref<float>(inst + 412) = fp(inst, 64);
            }
        } else if (&v == &kB) {
            if (!same(fp(inst, 56), fp(inst, 416)) || !same(fp(inst, 64), fp(inst, 420))) {
                const u32 need = 2 * trunc_u32(fp(inst, 64) * fs) + trunc_u32(fp(inst, 56) * fs) + 1;
                run = need <= load32(inst + v.capacity) ? 1 : 0;
                ref<float>(inst + 416) = fp(inst, 56), ref<float>(inst + 420) = fp(inst, 64);
                ref<float>(inst + 424) = fp(inst, 72);
            } else if (!same(fp(inst, 72), fp(inst, 424))) {
                run = 1;
                ref<float>(inst + 424) = fp(inst, 72);
            }
        } else {
            const float wc = fp(inst, 632);
            if (!same(fp(inst, 64), fp(inst, 620)) || !same(fp(inst, 72), fp(inst, 624))) {
                const u32 need =
                    2 * trunc_u32(wc * fp(inst, 72) * fs) + trunc_u32(fp(inst, 64) * wc * fs) + 1;
                run = need <= load32(inst + v.capacity) ? 1 : 0;
                ref<float>(inst + 620) = fp(inst, 64), ref<float>(inst + 624) = fp(inst, 72);
                ref<float>(inst + 628) = fp(inst, 80), store32(inst + 648, load32(inst + 56));
            } else if (!same(fp(inst, 80), fp(inst, 628)) || load32(inst + 56) != load32(inst + 648)) {
                run = 1;
                ref<float>(inst + 628) = fp(inst, 80), store32(inst + 648, load32(inst + 56));
            }
        }
    }
    if (run == 1) {
        if (&v == &kA)
            f_002ba5c4(inst, 0, 0, 0, sp);
        else if (&v == &kB)
            f_002cf028(inst, 0, 0, 0, sp);
        else {
            StackArgs st(sp, {fbits(fp(inst, 624))});
            f_002b8528(inst, load32(inst + 648), fbits(fp(inst, 620)), fbits(fp(inst, 628)), st.sp);
        }
        run = 2;
    }
    f_002b9fe0(inst + v.state, ctx, 0, 0, sp);
    return ret(1);
}

void install(u32 inst, const VariantFields& v, u32 count, float dry, u32 sp) {
    f_002b87d8(inst + v.state, count, inst + v.staging, fbits(dry), sp);
}

}  // namespace

// Voice builder of variant A: one voice swept around a fixed base delay, no dry signal.
GUEST_FN(f_002ba5c4) {
    const u32 inst = r0;
    const float fs = fp(inst, kA.rate);
    auto& v = ref<DelayVoice>(inst + kA.staging);
    v.base = trunc_u32(fs * kAZero);
    v.depth = trunc_u32(fp(inst, 408) * fs);
    v.increment = 2.0f * (fp(inst, 412) / fs) * kAHalfTurn;
    v.wet = kAWet;
    v.feedback = v.initial_phase = v.phase = kAZero;
    ref<float>(inst + 400) = kAZero;
    install(inst, kA, load32(inst + kA.voices), kZero, sp);
    return ret(inst);
}

// Voice builder of variant B: one voice with base delay, depth and rate; wet and feedback only
// with a base delay.
GUEST_FN(f_002cf028) {
    const u32 inst = r0;
    const float fs = fp(inst, kB.rate);
    const float b = fp(inst, 416);
    auto& v = ref<DelayVoice>(inst + kB.staging);
    v.base = trunc_u32(fs * b);
    v.depth = trunc_u32(fp(inst, 420) * fs);
    v.increment = 2.0f * (fp(inst, 424) / fs) * kBHalfTurn;
    v.initial_phase = v.phase = kBOff;
    v.wet = v.feedback = b <= 0.0f ? kBOff : kBOn;
    ref<float>(inst + 408) = kBOn;
    install(inst, kB, load32(inst + kB.voices), kBDry, sp);
    return ret(inst);
}

// Voice builder of variant C: r1 voices spread around the base delay and rate r2, r3; stack:
// depth.
GUEST_FN(f_002b8528) {
    const u32 inst = r0;
    const u32 n = r1 > 8 ? 8 : r1;
    const float base = asf(r2), rate = asf(r3), depth = asf(stack_arg(sp, 0));
    const float fs = fp(inst, kC.rate), sigma = fp(inst, 636);
    auto* v = ptr<DelayVoice>(inst + kC.staging);
    for (u32 k = 0; k < n; k++) {
        const float phi = float(double(kCUnity) + double(sigma) * double(k) * (k % 2 ? -1.0 : 1.0));
        v[k].base = trunc_u32(phi * base * fs);
        v[k].depth = trunc_u32(phi * depth * fs);
        v[k].increment = (kCUnity / phi) * rate / fs * 2.0f * kCHalfTurn;
        v[k].wet = float(std::sqrt(kCWetTop / double(n)));
        v[k].feedback = v[k].initial_phase = v[k].phase = kCZero;
    }
    ref<float>(inst + 612) = kCUnity;
    install(inst, kC, n, fp(inst, 612), sp);
    return ret(inst);
}

// Process operations of variants A, B and C: r0 instance, r1 render context. Answer 1.
GUEST_FN(f_002ba67c) { return process(r0, r1, kA, sp); }
GUEST_FN(f_002cf0f8) { return process(r0, r1, kB, sp); }
GUEST_FN(f_002d7e78) { return process(r0, r1, kC, sp); }
