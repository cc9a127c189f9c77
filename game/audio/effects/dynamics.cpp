// Dynamics processors: the detector record and its settings, the per-channel gain computer
// (envelope follower and static curve above a threshold), the block routine that smooths the
// gains with attack and release, optionally from a side-chain input, and applies them; and the
// three processor types' detector updates and process operations (fixed curve, ratio up and down).
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

struct DynamicsDetector {
    float coefficient;  // envelope coefficient a
    float envelope[8];
    float smoothed[8];
    float threshold;
    float exponent;
    s32 attack;
    s32 release;
    float exponent_per_attack;
    float exponent_per_release;
    u8 linked;
    u8 pad[3];
};
static_assert(sizeof(DynamicsDetector) == 96 && offsetof(DynamicsDetector, threshold) == 68 &&
              offsetof(DynamicsDetector, linked) == 92);

constexpr float kUnity = 1.0f;
constexpr float kDenormalGuard = 1.0e-25f;  // keeps envelopes and gains out of denormals
constexpr float kBelowThreshold = 0.0f;
constexpr float kMsPerSecond = 1000.0f;
constexpr float kLongestAttackMs = 50.0f;
constexpr float kLongAttackSeconds = 0.05f;
constexpr float kAttackSpan = 1.0f;
constexpr float kNoSmoothing = 0.0f;
constexpr double kDecayBase = 0.1;  // a time constant falls to this share
constexpr double kDecayPower = 1.0;
// The side chain's pending tail values fade into its first 16 samples.
constexpr float kTailFade[16] = {1.0f, 0.9375f, 0.875f, 0.8125f, 0.75f, 0.6875f, 0.625f, 0.5625f,
                                 0.5f, 0.4375f, 0.375f, 0.3125f, 0.25f, 0.1875f, 0.125f, 0.0625f};

DynamicsDetector& detector(u32 addr) { return ref<DynamicsDetector>(addr); }

float decay(double samples) { return float(std::pow(kDecayBase, kDecayPower / samples)); }

// One-pole smoothing of a gain buffer with attack a1 (falling gain) and release a2.
void smooth(float* g, float& state, float a1, float a2) {
    float y = state;
    for (u32 i = 0; i < 256; i++) {
        const float x = g[i];
        const float a = x < y ? a1 : a2;
        y = (kUnity - a) * x + kDenormalGuard - y * ((kUnity - a) - kUnity);
        g[i] = y;
    }
    state = y;
}

}  // namespace

// Zeroes the eight envelopes of detector r0.
GUEST_FN(f_002b4ba0) {
    for (float& e : detector(r0).envelope) e = 0.0f;
    return ret(r0);
}

// Sets detector r0: threshold r1 (linear, float bits), exponent r2, attack samples r3; stack:
// release samples, linked flag, sample rate.
GUEST_FN(f_002b8900) {
    auto& d = detector(r0);
    const s32 attack = s32(r3), release = s32(stack_arg(sp, 0));
    const float rate = asf(stack_arg(sp, 2));
    d.exponent = asf(r2);
    d.threshold = asf(r1);
    d.linked = u8(stack_arg(sp, 1));
    d.exponent_per_attack = d.exponent / float(attack);
    d.exponent_per_release = d.exponent / float(release);
    d.attack = attack;
    d.release = release;
    const float c = float(attack) / rate * kMsPerSecond;
    const float t = c > kLongestAttackMs ? kLongAttackSeconds * rate : kAttackSpan * float(attack);
    d.coefficient = t > 0.0f ? decay(double(t)) : kNoSmoothing;
    return ret(r0);
}

// Gains of one channel: detector r0, 256 detector samples r1, gain buffer r2, linked buffer r3 or
// 0; stack: envelope address, channel index, link mode (0 smallest, 1 largest).
GUEST_FN(f_002b89d4) {
    const auto& d = detector(r0);
    const float* x = ptr<float>(r1);
    float* gains = ptr<float>(r2);
    float* linked = r3 ? ptr<float>(r3) : nullptr;
    float& envelope = ref<float>(stack_arg(sp, 0));
    const u32 channel = stack_arg(sp, 1), mode = stack_arg(sp, 2);
    const float a = d.coefficient, threshold = d.threshold;
    float e = envelope;
    for (u32 i = 0; i < 256; i += 4) {
        float env[4], g[4];
        float test = 0.0f;
        for (u32 k = 0; k < 4; k++) {
            e = std::fabs(x[i + k]) * (kUnity - a) + e * a + kDenormalGuard;
            env[k] = e;
            test += env[k] > threshold ? d.exponent : kBelowThreshold;
        }
        envelope = e;
        for (u32 k = 0; k < 4; k++) {
            if (test == 0.0f || env[k] < threshold)
                g[k] = kUnity;
            else
                g[k] = float(std::pow(double(env[k] * (kUnity / threshold)), double(d.exponent)));
        }
        for (u32 k = 0; k < 4; k++) {
            if (!linked)
                gains[i + k] = g[k];
            else if (channel == 0)
                linked[i + k] = g[k];
            else if (mode == 0 ? g[k] < linked[i + k] : g[k] > linked[i + k])
                linked[i + k] = g[k];
        }
    }
    return ret(0);
}

// One block of a dynamics processor: detector r0, render context r1, r2 channels, side-chain
// input port r3 or 0; stack: engine (not read), link mode.
GUEST_FN(f_002cf290) {
    auto& d = detector(r0);
    const u32 ctx = r1, port = r3;
    const u32 n = r2 > 8 ? 8 : r2;
    const u32 mode = stack_arg(sp, 1);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    u32 buffer = 0, lock = 0, side_channels = 0;
    if (port) {
        buffer = load32(port + kPortBuffer);
        side_channels = ref<u8>(port + kPortChannels);
        if (buffer == 0) {
            side_channels = 0;
        } else {
            lock = buffer + ((((side_channels * 257 + 1) * 4) + 15) & ~15u);
            f_00288a54(lock, 0, 0, 0, sp);
            ref<u8>(port + kPortByte21) = 1;
            const u32 status = buffer + 1024 * side_channels;
            if (load32(port + kPortList) == 0 && (load32(status) & 0x80000000u)) {
                for (u32 c = 0; c < side_channels; c++) {
                    const float tail = ref<float>(status + 4 + 4 * c);
                    for (u32 j = 0; j < 16; j++) ref<float>(buffer + 1024 * c + 4 * j) += tail * kTailFade[j];
                }
                u32 record[2] = {buffer, side_channels};
                f_002ae928(gaddr(record), 0, 0, 0, sp);
            }
        }
    }
    const float a1 = decay(double(d.attack)), a2 = decay(double(d.release));
    const bool linked = d.linked != 0;
    for (u32 i = 0; i < n; i++) {
        // A connection with fewer channels than the processor is read as silence past its end.
        const u32 source = port ? (i < side_channels ? buffer + 1024 * i : 0) : channel_of(in, i);
        float silence[256];
        if (source == 0) std::fill(std::begin(silence), std::end(silence), 0.0f);
        const u32 src = source ? source : gaddr(silence);
        const u32 gains = channel_of(out, i);
        StackArgs st(sp, {gaddr(&d.envelope[i]), i, mode});
        f_002b89d4(gaddr(&d), src, gains, linked ? channel_of(out, 0) : 0, st.sp);
        if (!linked) smooth(ptr<float>(gains), d.smoothed[i], a1, a2);
    }
    if (linked && n > 0) smooth(ptr<float>(channel_of(out, 0)), d.smoothed[n - 1], a1, a2);
    if (lock) {
        std::memset(ptr<void>(buffer), 0, 1024 * side_channels);
        const u32 status = buffer + 1024 * side_channels;
        store32(status, load32(status) & 0x80000000u);
        f_00288aa4(lock, 0, 0, 0, sp);
        ref<u8>(port + kPortByte21) = 0;
    }
    if (!linked) {
        for (u32 i = 0; i < n; i++) {
            float* g = ptr<float>(channel_of(out, i));
            const float* x = ptr<float>(channel_of(in, i));
            for (u32 k = 0; k < 256; k++) g[k] *= x[k];
        }
    } else {
        const float* shared = ptr<float>(channel_of(out, 0));
        for (u32 i = n; i-- > 0;) {
            float* o = ptr<float>(channel_of(out, i));
            const float* x = ptr<float>(channel_of(in, i));
            for (u32 k = 0; k < 256; k++) o[k] = x[k] * shared[k];
        }
    }
    swap_records(ctx);
    return ret(1);
}

// ---- the three processor types: detector updates and process operations ----

namespace {

// Bypass limits: a threshold at or above 0 dB, or a ratio at or below 1, leaves the signal as it is.
constexpr float kBypassThresholdDb = 0.0f;
constexpr float kBypassRatio = 1.0f;
constexpr float kDecibelDivisor = 20.0f;
constexpr float kRounding = 0.5f;
constexpr float kShortestTime = 0.0f;
// Fixed curve: a limiter (gain e^-1 above the threshold) with a 1 ms attack and at most 10 s release.
constexpr float kFixedAttackSeconds = 0.001f;
constexpr float kFixedLongestRelease = 10.0f;
constexpr float kFixedExponent = -1.0f;
// Ratio types: attack up to 1 s, release up to 10 s, threshold no lower than -96 dB.
constexpr float kRatioLongestAttack = 1.0f;
constexpr float kRatioLongestRelease = 10.0f;
constexpr float kRatioThresholdFloorDb = -96.0f;
constexpr float kRatioUnity = 1.0f;

struct DynamicsLayout {
    u32 detector, port, copies, parameters, rate, active;
    u32 link;  // parameter index of the link switch (compared as an integer)
};
constexpr DynamicsLayout kFixedCurve = {124, 88, 220, 3, 232, 236, 2};
constexpr DynamicsLayout kRatio = {140, 104, 236, 5, 256, 260, 4};

float parameter(u32 inst, u32 k) { return ref<float>(inst + 56 + 8 * k); }

// A time in seconds as a sample count: rounded half away from zero, saturating, NaN giving 0.
s32 samples(float seconds, float rate) {
    const float v = rate * seconds;
    return arm_f2iz(v < 0.0f ? v - kRounding : v + kRounding);
}

float linear_threshold(float db) { return float(std::pow(10.0, double(db / kDecibelDivisor))); }

void set_detector(u32 inst, const DynamicsLayout& l, float threshold, float exponent, s32 attack, s32 release,
                  bool linked, float rate, u32 sp) {
    StackArgs st(sp, {u32(release), linked ? 1u : 0u, fbits(rate)});
    f_002b8900(inst + l.detector, fbits(threshold), fbits(exponent), u32(attack), st.sp);
}

// Clamps a time: below 0 the shortest time, above `longest` that (NaN stays NaN).
float clamp_time(float t, float longest) {
    if (t < 0.0f) return kShortestTime;
    if (t > longest) return longest;
    return t;
}

// The ratio types' update; the exponent is computed from the ratio.
void update_ratio(u32 inst, float rate, float (*exponent)(float ratio), u32 sp) {
    const float attack = clamp_time(parameter(inst, 2), kRatioLongestAttack);
    const float release = clamp_time(parameter(inst, 3), kRatioLongestRelease);
    if (parameter(inst, 0) < kRatioThresholdFloorDb) ref<float>(inst + 56) = kRatioThresholdFloorDb;
    const float threshold = linear_threshold(parameter(inst, 0));
    s32 a = samples(attack, rate), r = samples(release, rate);
    if (a == 0) a = 1;
    if (r == 0) r = 1;
    const bool linked = load32(inst + 56 + 8 * kRatio.link) == 1;
    set_detector(inst, kRatio, threshold, exponent(parameter(inst, 1)), a, r, linked, rate, sp);
}

// The process operation shared by the three types: bypass, detector refresh, block.
uint64_t process(u32 inst, u32 ctx, const DynamicsLayout& l, bool ratio_type, float threshold_limit,
                 fn_t update, u32 link_mode, u32 sp) {
    const float threshold = parameter(inst, 0);
    bool active = threshold < threshold_limit || std::isnan(threshold);
    if (ratio_type) {
        const float ratio = parameter(inst, 1);
        active = active && (ratio > kBypassRatio || std::isnan(ratio));
    }
    auto& flag = ref<s32>(inst + l.active);
    if (!active) {
        if (flag == 1) {
            f_002b4ba0(inst + l.detector, 0, 0, 0, sp);
            flag = 0;
        }
        ref<float>(inst + l.copies) = threshold;
        if (ratio_type) ref<float>(inst + l.copies + 4) = parameter(inst, 1);
        return ret(1);
    }
    if (flag == 0) flag = 1;
    bool changed = false;
    for (u32 k = 0; k < l.parameters; k++) {
        if (k == l.link)
            changed |= load32(inst + l.copies + 4 * k) != load32(inst + 56 + 8 * k);
        else
            changed |= !(ref<float>(inst + l.copies + 4 * k) == parameter(inst, k));
    }
    if (changed) {
        update(inst, fbits(ref<float>(inst + l.rate)), 0, 0, sp);
        for (u32 k = 0; k < l.parameters; k++) store32(inst + l.copies + 4 * k, load32(inst + 56 + 8 * k));
    }
    const bool side_chain = ref<u8>(inst + 56 + 8 * l.parameters) != 0;
    StackArgs st(sp, {load32(inst + kInstEngine), link_mode});
    f_002cf290(inst + l.detector, ctx, ref<u8>(inst + kInstChannels), side_chain ? inst + l.port : 0, st.sp);
    return ret(1);
}

}  // namespace

// Detector update of the fixed-curve processor (instance r0, sample rate r1).
GUEST_FN(f_002c07d8) {
    const u32 inst = r0;
    const float rate = asf(r1);
    const float release = clamp_time(parameter(inst, 1), kFixedLongestRelease);
    const float threshold = linear_threshold(parameter(inst, 0));
    const s32 attack = samples(kFixedAttackSeconds, rate);
    s32 r = samples(release, rate);
    if (r == 0) r = 1;
    const bool linked = load32(inst + 56 + 8 * kFixedCurve.link) == 1;
    set_detector(inst, kFixedCurve, threshold, kFixedExponent, attack, r, linked, rate, sp);
    return ret(0);
}

// Detector update of the upward ratio processor: exponent ratio - 1.
GUEST_FN(f_002c0a44) {
    update_ratio(
        r0, asf(r1), [](float ratio) { return ratio - kRatioUnity; }, sp);
    return ret(0);
}

// Detector update of the downward ratio processor: exponent 1 / ratio - 1.
GUEST_FN(f_002c0ba0) {
    update_ratio(
        r0, asf(r1), [](float ratio) { return kRatioUnity / ratio - kRatioUnity; }, sp);
    return ret(0);
}

// Process operations (instance r0, render context r1): the fixed curve and the two ratio types.
GUEST_FN(f_002cf884) { return process(r0, r1, kFixedCurve, false, kBypassThresholdDb, f_002c07d8, 0, sp); }
GUEST_FN(f_002cf97c) { return process(r0, r1, kRatio, true, kBypassThresholdDb, f_002c0a44, 1, sp); }
GUEST_FN(f_002cfac8) { return process(r0, r1, kRatio, true, kBypassThresholdDb, f_002c0ba0, 0, sp); }
