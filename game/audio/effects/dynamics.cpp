// Dynamics processors' shared parts: the detector record and its settings, the per-channel gain
// computer (envelope follower and static curve above a threshold) and the block routine that
// smooths the gains with attack and release, optionally from a side-chain input, and applies them.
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
