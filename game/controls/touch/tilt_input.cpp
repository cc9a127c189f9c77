// Tilt input: the process-wide accelerometer state, updated once per frame from the samples the
// kernel object queued since the last frame, and the three handlers that read it on each tick
// (a trigger along a direction, a trigger on a sideways flick, and tilt look as a stick).
#include <cmath>

#include "game/controls/touch/touch_layout.h"
#include "game/controls/touch/touch_support.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_TiltDirectionTrigger, f_00079624, f_00079690, f_00079538, f_0007984c, f_0007984c);
GUEST_TABLE(vt_TiltAngleTrigger, f_00079754, f_000797bc, f_000796c0, f_0007984c, f_0007984c);
// The exit-time destructor, as a code address.
GUEST_TABLE(vt_TiltStateExit, f_00082310);
GUEST_TABLE(vt_TiltLookStick, f_0007984c, f_00079854, f_00079958, f_000798c8, f_00079850);

namespace {

// Constants of the angle functions and the update.
constexpr float kEpsPitch = 1e-6f;  // E1: below this horizontal root the pitch is the fallback
constexpr float kPitchFallback = 0.0f;
constexpr float kEpsSide = 1e-6f;  // E2
constexpr float kSideFallback = 0.0f;
constexpr float kZero = 0.0f;            // K0: reset value of the peak sample and rate
constexpr float kTimeScale = 0.001f;     // Ka: sample time steps (ms) to seconds; also the root epsilon
constexpr float kMinTimeStep = 0.0f;     // Kb: a step must exceed this to give a rate
constexpr float kComponentScale = 1.0f;  // K7
constexpr float kCalibrateScale = 1.0f;  // K8
constexpr float kLookScale = 1.0f;       // K9
constexpr float kNeutralStick = 0.0f;    // N0
constexpr float kNeutralStickInverted = -0.0f;  // N1
// Constructor defaults.
constexpr float kDirectionDefault = 0.0f;  // direction and thresholds: never fires until set up
constexpr float kAngleThresholdDefault = 1.0f;
constexpr float kRateThresholdDefault = 0.01f;
constexpr float kNeutralSideDefault = 0.0f, kNeutralPitchDefault = 0.0f, kLookScaleDefault = 1.0f;
// The kernel object's sample rate and queue length.
constexpr float kSensorRate = 30.0f;
constexpr s32 kSensorQueue = 10;
constexpr u32 TUNING_TILT_FILTER = 412;
constexpr s32 FILTER_LOW_PASS = 1;

u32 g_tilt_guard;
TiltState g_tilt;
// Set by the shutdown, which frees the filters' buffers: the next use builds them again.
bool g_tilt_released;

float root_f(float squares) { return float(std::sqrt(double(squares))); }
float atan2_f(float y, float x) { return float(std::atan2(double(y), double(x))); }
float magnitude(const TiltVector& v) { return root_f(v.x * v.x + v.y * v.y + v.z * v.z); }

float pitch_of(const TiltVector& v) {
    const float h = root_f(v.x * v.x + v.z * v.z);
    return h > kEpsPitch ? atan2_f(v.y, h) : kPitchFallback;
}
float side_of(const TiltVector& v) {
    const float h = root_f(v.y * v.y + v.z * v.z);
    return h > kEpsSide ? atan2_f(v.x, h) : kSideFallback;
}

u32 kernel(u32 sp) { return lo32(f_0036fbb8(0, 0, 0, 0, sp)); }

// The filters and the sensor set-up; the rest of the state is zeroed.
void build_state(u32 sp) {
    TiltState& s = g_tilt;
    s.count = s.time = 0;
    s.last = s.peak = s.smoothed = {kZero, kZero, kZero};
    s.sideAngle = s.peakRate = 0.0f;
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
    const float window = float(ref<s32>(tuning + TUNING_TILT_FILTER));
    for (FixedStepTicker& t : s.filter) f_000650f8(gaddr(&t), FILTER_LOW_PASS, fbits(window), 0, sp);
    const u32 k = kernel(sp);
    vcall(k, KERNEL_SENSOR_RATE, fbits(kSensorRate), 0, 0, sp);
    vcall(k, KERNEL_SENSOR_QUEUE, u32(kSensorQueue), 0, 0, sp);
    g_tilt_released = false;
}

TiltState& state(u32 sp) { return ref<TiltState>(lo32(f_00082338(0, 0, 0, 0, sp))); }

}  // namespace

// The accelerometer state, built on first use (and again after a shutdown released it).
GUEST_FN(f_00082338) {
    if (!(g_tilt_guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g_tilt_guard), 0, 0, 0, sp))) {
        build_state(sp);
        imp___cxa_guard_release(gaddr(&g_tilt_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_tilt), vt_TiltStateExit[0], data_object("__dso_handle"), 0, sp);
    } else if (g_tilt_released) {
        build_state(sp);
    }
    return ret(gaddr(&g_tilt));
}

// Per-frame update (state): reads at most ten queued samples into the peak, the side-angle rate
// and the three filters.
GUEST_FN(f_00082468) {
    TiltState& s = ref<TiltState>(r0);
    TiltSample samples[TILT_MAX_SAMPLES] = {};
    s32 n = s32(lo32(vcall(kernel(sp), KERNEL_SENSOR_READ, u32(TILT_MAX_SAMPLES), gaddr(samples), 0, sp)));
    if (n > TILT_MAX_SAMPLES) n = TILT_MAX_SAMPLES;  // the buffer holds ten
    s.peakRate = kZero;
    s.count = n;
    s.peak = {kZero, kZero, kZero};
    if (n <= 0) return ret(0);
    for (s32 i = 0; i < n; i++) {
        const TiltSample& r = samples[i];
        const float dt = float(r.time) * kTimeScale;
        if (dt > kMinTimeStep) {
            const float h = root_f(r.y * r.y + r.z * r.z);
            const float angle = h > kTimeScale ? atan2_f(r.x, h) : kZero;
            const float rate = (angle - s.sideAngle) / dt;
            s.sideAngle = angle;
            if (std::fabs(rate) > std::fabs(s.peakRate)) s.peakRate = rate;
        }
        const TiltVector v{r.x, r.y, r.z};
        if (magnitude(v) > magnitude(s.peak)) s.peak = v;
        const float in[3] = {r.x, r.y, r.z};
        for (int k = 0; k < 3; k++) f_00064b64(gaddr(&s.filter[k]), fbits(in[k]), 0, 0, sp);
        for (int k = 0; k < 3; k++) f_00064d1c(gaddr(&s.filter[k]), u32(r.time), 0, 0, sp);
        s.time = r.time;
    }
    const TiltSample& last = samples[n - 1];
    s.last = {last.x, last.y, last.z};
    float out[3];
    for (int k = 0; k < 3; k++) out[k] = asf(lo32(f_00064bd4(gaddr(&s.filter[k]), 0, 0, 0, sp)));
    s.smoothed = {out[0], out[1], out[2]};
    return ret(0);
}

// Shutdown (state): frees the filters' buffers and stops the sensor queue.
GUEST_FN(f_000822d8) {
    TiltState& s = ref<TiltState>(r0);
    for (FixedStepTicker& t : s.filter) f_00064d58(gaddr(&t), 0, 0, 0, sp);
    vcall(kernel(sp), KERNEL_SENSOR_QUEUE, 0, 0, 0, sp);
    if (r0 == gaddr(&g_tilt)) g_tilt_released = true;
    return ret(0);
}

// Exit-time destructor (state): the filters, z first.
GUEST_FN(f_00082310) {
    TiltState& s = ref<TiltState>(r0);
    for (int k = 2; k >= 0; k--) f_00064e14(gaddr(&s.filter[k]), 0, 0, 0, sp);
    return ret(r0);
}

// Pitch of a vector: atan2(y, sqrt(x^2 + z^2)).
GUEST_FN(f_00082200) { return retf(pitch_of(ref<TiltVector>(r0))); }
// Side angle of a vector: atan2(x, sqrt(y^2 + z^2)).
GUEST_FN(f_0008226c) { return retf(side_of(ref<TiltVector>(r0))); }

// ---- the direction trigger ----

GUEST_FN(f_0007964c) {
    f_00079434(r0, 0, 0, 0, sp);
    auto& t = ref<TiltDirectionTrigger>(r0);
    t.timer.vtable = gaddr(vt_TiltDirectionTrigger);
    t.dirX = t.dirY = t.dirZ = kDirectionDefault;
    t.unused40 = 0;
    t.componentThreshold = t.magnitudeThreshold = kDirectionDefault;
    return ret(r0);
}

// Handle (trigger, event): on a tick, fires when the frame's peak sample points along the
// direction and is strong enough (both strictly above their thresholds).
GUEST_FN(f_00079538) {
    if (lo32(f_00079474(r0, r1, 0, 0, sp)) & 0xFF) return ret(1);
    if (touch::event_kind(r1) != TOUCH_TICK) return ret(0);
    auto& t = ref<TiltDirectionTrigger>(r0);
    const TiltVector p = state(sp).peak;
    const float m = magnitude(p);
    const float c = (kComponentScale / m) * (p.x * t.dirX + p.y * t.dirY + p.z * t.dirZ);
    if (c > t.componentThreshold && m > t.magnitudeThreshold) f_000794a4(r0, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_00079624) {
    ref<u32>(r0) = gaddr(vt_TiltDirectionTrigger);
    return ret(r0);
}
GUEST_FN(f_00079690) {
    f_00079624(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- the angle trigger ----

GUEST_FN(f_0007977c) {
    f_00079434(r0, 0, 0, 0, sp);
    auto& t = ref<TiltAngleTrigger>(r0);
    t.timer.vtable = gaddr(vt_TiltAngleTrigger);
    t.angleThreshold = kAngleThresholdDefault;
    t.rateThreshold = kRateThresholdDefault;
    return ret(r0);
}

// Handle (trigger, event): on a tick, fires when the device is turned sideways beyond the angle
// and the turn was fast enough (both strictly above their thresholds).
GUEST_FN(f_000796c0) {
    if (lo32(f_00079474(r0, r1, 0, 0, sp)) & 0xFF) return ret(1);
    if (touch::event_kind(r1) != TOUCH_TICK) return ret(0);
    auto& t = ref<TiltAngleTrigger>(r0);
    const TiltState& s = state(sp);
    const float a = std::fabs(side_of(s.last));
    const float r = std::fabs(s.peakRate);
    if (a > t.angleThreshold && r > t.rateThreshold && t.timer.enabled) f_000794a4(r0, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_00079754) {
    ref<u32>(r0) = gaddr(vt_TiltAngleTrigger);
    return ret(r0);
}
GUEST_FN(f_000797bc) {
    f_00079754(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- tilt look ----

GUEST_FN(f_000797ec) {
    auto& s = ref<TiltLookStick>(r0);
    s = {};
    s.vtable = gaddr(vt_TiltLookStick);
    s.enabled = 1;
    s.neutralSide = kNeutralSideDefault;
    s.neutralPitch = kNeutralPitchDefault;
    s.scaleX = s.scaleY = kLookScaleDefault;
    return ret(r0);
}

// Handle (stick, event): on a tick, reports the orientation's offset from neutral as a stick
// event; with the follow byte the neutral moves along, so the next tick reports only the change.
GUEST_FN(f_00079958) {
    auto& k = ref<TiltLookStick>(r0);
    if (touch::event_kind(r1) != TOUCH_TICK || !k.enabled) return ret(0);
    const TiltVector v = state(sp).smoothed;
    const float p = pitch_of(v) * kLookScale;
    const float s = side_of(v) * kLookScale;
    const float x = (s - k.neutralSide) * k.scaleX;
    float y = (p - k.neutralPitch) * k.scaleY;
    if (k.invert) y = -y;
    TouchStickEvent e{touch::event_vtable(TOUCH_STICK), TOUCH_STICK, k.stick, x, y, 0};
    touch::post(k.receiver, k.enabled, gaddr(&e), sp);
    if (k.follow) {
        k.neutralPitch = p;
        k.neutralSide = s;
    }
    return ret(0);
}

// Calibrate (stick): the current orientation becomes neutral.
GUEST_FN(f_0007987c) {
    auto& k = ref<TiltLookStick>(r0);
    const TiltVector v = state(sp).smoothed;
    k.neutralPitch = pitch_of(v) * kCalibrateScale;
    k.neutralSide = side_of(v) * kCalibrateScale;
    return ret(0);
}

// Reset (stick): a neutral stick event.
GUEST_FN(f_000798c8) {
    auto& k = ref<TiltLookStick>(r0);
    TouchStickEvent e{touch::event_vtable(TOUCH_STICK),
                      TOUCH_STICK,
                      k.stick,
                      kNeutralStick,
                      k.invert ? kNeutralStickInverted : kNeutralStick,
                      0};
    touch::post(k.receiver, k.enabled, gaddr(&e), sp);
    return ret(0);
}

// Deleting destructors (nothing to release) and the operations that do nothing.
GUEST_FN(f_00079854) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00079868) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0007984c) { return ret(r0, r1); }
GUEST_FN(f_00079850) { return ret(r0, r1); }
