// Easing curves: two numbered families that shape a progress value. The value family takes the
// progress t itself; the counter family takes a timed counter and uses t = elapsed / duration.
// Numbers 0 to 16 are the same shapes in both; 17 differs, and only the counter family has 18.
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"

namespace {

constexpr float PI = 3.14159265f;

constexpr float U = 1.0f;  // end of the output range of the clamped curves
constexpr float Z = 0.0f;  // value of the clamped curves below 0
// smooth step t.t.c2 + t.t.t.c3
constexpr float C2 = 3.0f, C3 = -2.0f;
// ping-pong: up over [0, M], down over [M, 1], each a smooth step
constexpr float PING_SPLIT = 0.5f, RAMP_A = -2.0f, RAMP_B = 3.0f, PING_C = 2.0f;
// quarter-period sine and cosine: sin(t.K1.K2)
constexpr float QUARTER_K1 = PI, QUARTER_K2 = 0.5f;
// half-period hump: sin(W.t), cos(W.t)
constexpr float HALF_W = PI;
// full-period pulse: C.sin(t.W.2) + C
constexpr float PULSE_C = 0.5f, PULSE_W = PI;
// rise then a growing wobble that settles on 1 (curve 15)
constexpr float WOBBLE_S = 0.5f, WOBBLE_W1 = PI / 2, WOBBLE_A1 = 1.0f;
constexpr float WOBBLE_B1 = 0.2f, WOBBLE_B2 = 0.0f, WOBBLE_W2 = PI, WOBBLE_W3 = 1.5f, WOBBLE_B3 = 1.0f;
// rise then one dip and back (curve 16)
constexpr float DIP_S = 0.5f, DIP_W1 = PI / 2, DIP_A1 = 1.0f, DIP_B1 = 0.0f, DIP_W2 = 4 * PI, DIP_B3 = 0.5f;
// three humps over [0, 1] (value curve 17)
constexpr float SAW_S1 = 1.0f / 3, SAW_S2 = 2.0f / 3, SAW_K1 = PI, SAW_K2 = 3.0f;
// periodic counter curves 17 and 18: a period of a quarter of the duration
constexpr float PERIOD_F = 0.25f, PERIOD_W = PI;
// counter family, curve numbers beyond 18
constexpr float COUNTER_DEFAULT = 0.0f;

float sinf_(float x, u32 sp) { return cu::c_sinf(x, sp); }
float cosf_(float x, u32 sp) { return cu::c_cosf(x, sp); }

// The clamps of the clamped shapes; a NaN passes both tests.
template <typename F>
float clamped(float v, F poly) {
    if (v < 0.0f) return Z;
    if (v >= U) return U;
    return poly(v);
}

float smooth(float t) {
    return clamped(t, [](float v) { return v * v * C2 + v * v * v * C3; });
}
float square(float t) {
    return clamped(t, [](float v) { return v * v; });
}
float inverse_square(float t) {
    return clamped(t, [](float v) { return U - (U - v) * (U - v); });
}
float ramp(float v) {
    return clamped(v, [](float x) { return x * x * x * RAMP_A + x * x * RAMP_B; });
}
float ping_pong(float t) { return t <= PING_SPLIT ? ramp(2.0f * t) : ramp(RAMP_A * t + PING_C); }
float quarter_sine(float t, u32 sp) { return sinf_(t * QUARTER_K1 * QUARTER_K2, sp); }
float quarter_cosine(float t, u32 sp) { return cosf_(t * QUARTER_K1 * QUARTER_K2, sp); }
float pulse_sine(float t, u32 sp) { return PULSE_C * sinf_(t * PULSE_W * 2.0f, sp) + PULSE_C; }
float pulse_cosine(float t, u32 sp) { return PULSE_C * cosf_(t * PULSE_W * 2.0f, sp) + PULSE_C; }
float wobble(float t, u32 sp) {
    if (t < WOBBLE_S) return sinf_(2.0f * t * WOBBLE_W1, sp) * WOBBLE_A1;
    const float g = 2.0f * (t - WOBBLE_S);
    return (WOBBLE_B1 * g + WOBBLE_B2) * cosf_(g * WOBBLE_W2 * WOBBLE_W3, sp) + WOBBLE_B3;
}
float dip(float t, u32 sp) {
    if (t < DIP_S) return sinf_(2.0f * t * DIP_W1, sp) * DIP_A1;
    const float g = 2.0f * (t - DIP_S);
    return (DIP_B1 * g + DIP_S) * cosf_(g * DIP_S * DIP_W2, sp) + DIP_B3;
}
float saw_sine(float t, u32 sp) {
    float v;
    if (t <= SAW_S1)
        v = t;
    else if (t <= SAW_S2)
        v = t - SAW_S1;
    else
        v = t - SAW_S2;  // also NaN
    return sinf_(v * SAW_K1 * SAW_K2, sp);
}

// t of a counter: the floating-point quotient (infinite or NaN for a duration of 0).
float counter_t(u32 counter) {
    const TimeCounter& c = ref<TimeCounter>(counter);
    return float(c.elapsed) / float(c.duration);
}
// The phase of the periodic curves: elapsed modulo a quarter of the duration, over that
// quarter; 0 when the quarter rounds to nothing.
float counter_phase(u32 counter) {
    const TimeCounter& c = ref<TimeCounter>(counter);
    const s32 p = arm_f2iz(float(c.duration) * PERIOD_F);
    if (p == 0) return 0.0f;
    const s32 r = p == -1 ? 0 : c.elapsed % p;
    return float(r) / float(p);
}

u64 value(float v) { return retf(v); }

}  // namespace

// ---- value family shapes (t) ----

GUEST_FN(f_00054b14) { return value(smooth(asf(r0))); }
GUEST_FN(f_00055378) { return value(ping_pong(asf(r0))); }
GUEST_FN(f_00054b70) { return value(square(asf(r0))); }
GUEST_FN(f_00054bb0) { return value(inverse_square(asf(r0))); }
GUEST_FN(f_00054cd0) { return value(quarter_sine(asf(r0), sp)); }
GUEST_FN(f_00054bf0) { return value(pulse_sine(asf(r0), sp)); }
GUEST_FN(f_00054e64) { return value(quarter_cosine(asf(r0), sp)); }
GUEST_FN(f_00054e2c) { return value(pulse_cosine(asf(r0), sp)); }
GUEST_FN(f_00054d88) { return value(wobble(asf(r0), sp)); }
GUEST_FN(f_00054cf4) { return value(dip(asf(r0), sp)); }
GUEST_FN(f_00054c28) { return value(saw_sine(asf(r0), sp)); }

// curve (number, t): numbers above 17 give 0.
GUEST_FN(f_00055430) {
    const u32 t = r1;
    const float x = asf(t);
    switch (r0) {
        case 0:
            return value(x);
        case 1:
            return value(U - x);
        case 2:
            return f_00054b14(t, 0, 0, 0, sp);
        case 3:
            return value(U - asf(lo32(f_00054b14(t, 0, 0, 0, sp))));
        case 4:
            return f_00055378(t, 0, 0, 0, sp);
        case 5:
            return f_00054b70(t, 0, 0, 0, sp);
        case 6:
            return value(U - asf(lo32(f_00054b70(t, 0, 0, 0, sp))));
        case 7:
            return f_00054bb0(t, 0, 0, 0, sp);
        case 8:
            return value(U - asf(lo32(f_00054bb0(t, 0, 0, 0, sp))));
        case 9:
            return f_00054cd0(t, 0, 0, 0, sp);
        case 10:
            return value(sinf_(HALF_W * x, sp));
        case 11:
            return f_00054bf0(t, 0, 0, 0, sp);
        case 12:
            return f_00054e64(t, 0, 0, 0, sp);
        case 13:
            return value(cosf_(HALF_W * x, sp));
        case 14:
            return f_00054e2c(t, 0, 0, 0, sp);
        case 15:
            return f_00054d88(t, 0, 0, 0, sp);
        case 16:
            return f_00054cf4(t, 0, 0, 0, sp);
        case 17:
            return f_00054c28(t, 0, 0, 0, sp);
        default:
            return value(0.0f);
    }
}

// ---- counter family shapes (counter) ----

GUEST_FN(f_00054ad0) { return value(counter_t(r0)); }
GUEST_FN(f_00054aec) { return value(U - counter_t(r0)); }
GUEST_FN(f_00055070) { return value(smooth(counter_t(r0))); }
GUEST_FN(f_000550dc) { return value(U - smooth(counter_t(r0))); }
GUEST_FN(f_000552b0) { return value(ping_pong(counter_t(r0))); }
GUEST_FN(f_00054fd0) { return value(square(counter_t(r0))); }
GUEST_FN(f_00055020) { return value(inverse_square(counter_t(r0))); }
GUEST_FN(f_00054ed8) { return value(quarter_sine(counter_t(r0), sp)); }
GUEST_FN(f_00054e88) { return value(sinf_(HALF_W * counter_t(r0), sp)); }
GUEST_FN(f_00054f40) { return value(pulse_sine(counter_t(r0), sp)); }
GUEST_FN(f_00054f0c) { return value(quarter_cosine(counter_t(r0), sp)); }
GUEST_FN(f_00054eb0) { return value(cosf_(HALF_W * counter_t(r0), sp)); }
GUEST_FN(f_00054f88) { return value(pulse_cosine(counter_t(r0), sp)); }
GUEST_FN(f_000551fc) { return value(wobble(counter_t(r0), sp)); }
GUEST_FN(f_00055158) { return value(dip(counter_t(r0), sp)); }
GUEST_FN(f_00054c78) { return value(sinf_(counter_phase(r0) * PERIOD_W, sp)); }
GUEST_FN(f_000555b8) { return value(U - sinf_(counter_phase(r0) * PERIOD_W, sp)); }

// curve (counter, number): numbers above 18 give the family's default.
GUEST_FN(f_00055624) {
    const u32 c = r0;
    switch (r1) {
        case 0:
            return f_00054ad0(c, 0, 0, 0, sp);
        case 1:
            return f_00054aec(c, 0, 0, 0, sp);
        case 2:
            return f_00055070(c, 0, 0, 0, sp);
        case 3:
            return f_000550dc(c, 0, 0, 0, sp);
        case 4:
            return f_000552b0(c, 0, 0, 0, sp);
        case 5:
            return f_00054fd0(c, 0, 0, 0, sp);
        case 6:
            return value(U - asf(lo32(f_00054fd0(c, 0, 0, 0, sp))));
        case 7:
            return f_00055020(c, 0, 0, 0, sp);
        case 8:
            return value(U - asf(lo32(f_00055020(c, 0, 0, 0, sp))));
        case 9:
            return f_00054ed8(c, 0, 0, 0, sp);
        case 10:
            return f_00054e88(c, 0, 0, 0, sp);
        case 11:
            return f_00054f40(c, 0, 0, 0, sp);
        case 12:
            return f_00054f0c(c, 0, 0, 0, sp);
        case 13:
            return f_00054eb0(c, 0, 0, 0, sp);
        case 14:
            return f_00054f88(c, 0, 0, 0, sp);
        case 15:
            return f_000551fc(c, 0, 0, 0, sp);
        case 16:
            return f_00055158(c, 0, 0, 0, sp);
        case 17:
            return f_00054c78(c, 0, 0, 0, sp);
        case 18:
            return f_000555b8(c, 0, 0, 0, sp);
        default:
            return value(COUNTER_DEFAULT);
    }
}
