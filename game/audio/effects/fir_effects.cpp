// Windowed-sinc FIR effects: the raised-cosine window, the band-pass tap design, and the
// low-pass, high-pass and band-pass effects that filter every channel through the block FIR
// with per-channel history. Taps h[-32..0] of a symmetric 65-tap response live at +64..+192.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Window: a[i] *= A cos(i K / n) + B (a raised cosine from the outermost tap to the centre).
constexpr double kWindowA = -0.5;
constexpr double kWindowB = 0.5;
constexpr float kWindowK = 6.28318530717958648f;

constexpr float kPi = 3.14159265358979324f;
constexpr float kOuterIndex = -32.0f;
constexpr float kLowerEdgeFactor = -0.5f;
constexpr float kUpperEdgeFactor = 0.5f;
constexpr float kLowerEdgeFloor = 0.0f;
constexpr float kLowerOuterSine = 0.0f;  // sin(-32 x 0)
constexpr float kUpperOuterSine = 0.0f;  // sin(-32 pi)
constexpr float kRadiansPerHertz = 6.28318530717958648f;
constexpr float kNegativeW = 0.0f;
constexpr double kHighFirstSine = 0.0;  // sin(-32 pi)
constexpr float kCentreDivisor = -3.14159265358979324f;
constexpr float kCentreAddend = 1.0f;
constexpr float kHalfPoint = kPi / 2.0f;

constexpr u32 kTaps = 64;

float* taps(u32 inst) { return ptr<float>(inst + kTaps); }

void window(u32 array, s32 n, u32 sp) { f_002b7d88(0, array, u32(n), 0, sp); }

void clear_history(u32 inst, u32 offset_field) {
    const u32 record = inst + load16(inst + offset_field);
    std::memset(ptr<void>(record + load16(record)), 0, u32(load16(record + 2)) * ref<u8>(record + 6));
}

void filter(u32 inst, u32 ctx, u32 offset_field, u32 sp) {
    f_002b6c7c(inst + load16(inst + offset_field), ctx, inst + kTaps, 0, sp);
}

}  // namespace

// Window of length r2 over the array at r1 (elements 0 .. r2 / 2).
GUEST_FN(f_002b7d88) {
    const s32 n = s32(r2);
    if (n < -1) return ret(0);
    float* a = ptr<float>(r1);
    const float step = n != 0 ? kWindowK / float(n) : 0.0f;
    for (s32 i = 0; i <= n / 2; i++)
        a[i] = a[i] * float(kWindowA * std::cos(double(float(i) * step)) + kWindowB);
    return ret(0);
}

// Band-pass taps into r1: centre w (r2) and bandwidth w (r3), radians per sample. The caller's
// floating-point registers s0 and s1 travel in r2 and r3 here.
GUEST_FN(f_002bac58) {
    const float wc = asf(r2), wb = asf(r3);
    float* h = ptr<float>(r1);
    float wl = wb * kLowerEdgeFactor + wc, sl;
    if (wl < 0.0f) {
        wl = kLowerEdgeFloor;
        sl = kLowerOuterSine;
    } else {
        sl = std::sin(wl * kOuterIndex);
    }
    float wh = wb * kUpperEdgeFactor + wc, sh;
    if (!(wh < kPi)) {
        wh = kPi;
        sh = kUpperOuterSine;
    } else {
        sh = std::sin(wh * kOuterIndex);
    }
    h[0] = (sh - sl) / (kOuterIndex * kPi);
    for (s32 n = -31; n <= -1; n++)
        h[n + 32] = (std::sin(float(n) * wh) - std::sin(float(n) * wl)) / (float(n) * kPi);
    h[32] = (wh - wl) / kPi;
    window(r1, 64, sp);
    return ret(0);
}

// Low-pass FIR effect: cutoff +200, last designed w +208, rate +212, history offset +216.
GUEST_FN(f_002cd14c) {
    const u32 inst = r0, ctx = r1;
    float w = kRadiansPerHertz * ref<float>(inst + 200) / ref<float>(inst + 212);
    auto& last = ref<float>(inst + 208);
    if (!(w < kPi)) {
        if (last < kPi) clear_history(inst, 216);
        last = w;
        return ret(1);
    }
    if (w < 0.0f) w = kNegativeW;
    if (!(w == last)) {
        float* h = taps(inst);
        for (s32 n = -32; n <= -1; n++)
            h[n + 32] = float(std::sin(double(float(n) * w)) / double(kPi * float(n)));
        h[32] = w / kPi;
        window(inst + kTaps, 64, sp);
        last = w;
    }
    filter(inst, ctx, 216, sp);
    return ret(1);
}

// High-pass FIR effect: the same layout as the low-pass.
GUEST_FN(f_002cb540) {
    const u32 inst = r0, ctx = r1;
    float w = kRadiansPerHertz * ref<float>(inst + 200) / ref<float>(inst + 212);
    auto& last = ref<float>(inst + 208);
    if (!(w > 0.0f)) {
        if (last > 0.0f) clear_history(inst, 216);
        last = w;
        return ret(1);
    }
    if (w > kPi) w = kPi;
    if (!(w == last)) {
        float* h = taps(inst);
        for (s32 n = -32; n <= -1; n++) {
            const double s = n == -32 ? kHighFirstSine : std::sin(double(float(n) * kPi));
            h[n + 32] = float((s - std::sin(double(float(n) * w))) / double(kPi * float(n)));
        }
        h[32] = w / kCentreDivisor + kCentreAddend;
        window(inst + kTaps, 64, sp);
        last = w;
    }
    filter(inst, ctx, 216, sp);
    return ret(1);
}

namespace {

bool band_covers(float wc, float wb) {
    const bool lower_half = wc <= kHalfPoint;
    return (lower_half && wb > (kPi - wc) * 2.0f) || (wc > kHalfPoint && wb > wc + wc);
}

}  // namespace

// Band-pass FIR effect: centre +200, bandwidth +208, last designed pair +216/+220, rate +224,
// history offset +228.
GUEST_FN(f_002c9768) {
    const u32 inst = r0, ctx = r1;
    const float rate = ref<float>(inst + 224);
    float wc = kRadiansPerHertz * ref<float>(inst + 200) / rate;
    float wb = (kRadiansPerHertz * ref<float>(inst + 208)) / rate;
    bool lower_half;
    if (wc < 0.0f) {
        wc = kLowerEdgeFloor;
        lower_half = true;
    } else if (wc > kPi) {
        wc = kPi;
        lower_half = false;
    } else {
        lower_half = wc <= kHalfPoint;
    }
    if (wb < 0.0f) wb = kLowerEdgeFloor;
    const bool covering = (lower_half && wb > (kPi - wc) * 2.0f) || (wc > kHalfPoint && wb > wc + wc);
    auto& last_c = ref<float>(inst + 216);
    auto& last_b = ref<float>(inst + 220);
    if (covering) {
        if (!band_covers(last_c, last_b)) clear_history(inst, 228);
        last_c = wc;
        last_b = wb;
        return ret(1);
    }
    if (!(wc == last_c) || !(wb == last_b)) {
        f_002bac58(0, inst + kTaps, fbits(wc), fbits(wb), sp);
        last_c = wc;
        last_b = wb;
    }
    filter(inst, ctx, 228, sp);
    return ret(1);
}
