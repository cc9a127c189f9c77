// The game's random draws: an integer in a half-open range, bounded floats, a probability draw, a
// symmetric draw, a random direction and a random direction on the unit hemisphere. They sit on
// the platform layer's integer and float generators.
#include "game/world/random_draws.h"

#include <cmath>

#include "game/core/limits_record.h"
#include "game/world/world_constants.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

RandomRecord g_random_record = {};
// Seeded from the clock by the float generator on first use.
u32 g_float_draw_state = 0;

namespace {

double fraction(u32 state_addr, u32 sp) { return asd(f_0028fce0(state_addr, 0, 0, 0, sp)); }

// Limit `r` to [lower, upper]: at or above the upper bound takes the bound, below `below` takes
// `lower`.
double limit(double r, double upper, double below, double lower) {
    if (r >= upper) return upper;
    if (r < below) return lower;
    return r;
}

// A point of the unit hemisphere from a radius draw and an angle given as cosine and sine.
void hemisphere_point(u32 out, float u1, double c, double s) {
    const float rad = std::sqrt(u1);
    const float x = float(c * rad), y = float(s * rad);
    float g = world_k::HEMISPHERE_RADIUS2 - x * x - y * y;
    if (!(g > 0.0f)) g = world_k::HEMISPHERE_FLOOR;
    float* o = ptr<float>(out);
    o[0] = x, o[1] = y, o[2] = std::sqrt(g), o[3] = world_k::VECTOR_W;
}
double turn(float u2) { return double(float(double(u2) * world_k::FULL_TURN)); }

}  // namespace

// Initialiser of the shared random record: the state from the processor clock.
GUEST_FN(f_002309b4) {
    write_default_limits(g_random_record.words);
    g_random_record.state = 0;
    f_0028fcac(gaddr(&g_random_record.state), 0xFFFFFFFFu, 0, 0, sp);
    return ret(r0);
}
GUEST_INIT(f_002309b4);

// (a, b) -> an integer in [a, b); a when b = a.
GUEST_FN(f_00230b70) { return ret(r0 + lo32(f_0028fc70(gaddr(&g_random_record.state), r1 - r0, 0, 0, sp))); }

// (float lo, float hi) -> a float between lo and hi.
GUEST_FN(f_00230b98) {
    const double lo = asf(r0), hi = asf(r1);
    const double o = lo + (hi - lo) * fraction(gaddr(&g_float_draw_state), sp);
    if (o >= hi) return ret(fbits(float(hi)));
    if (o < lo) return ret(fbits(float(lo)));
    return ret(fbits(float(o)));
}

// () -> a probability draw in [0, 1].
GUEST_FN(f_00230c80) {
    using namespace world_k;
    const double r = DRAW_OFFSET + fraction(gaddr(&g_float_draw_state), sp);
    return ret(fbits(float(limit(r, DRAW_UPPER, 0.0, DRAW_OFFSET))));
}

// () -> a symmetric draw in [-1, 1].
GUEST_FN(f_00230c08) {
    using namespace world_k;
    const double r = 2 * fraction(gaddr(&g_float_draw_state), sp) + SYMMETRIC_LOWER;
    return ret(fbits(float(limit(r, DRAW_UPPER, SYMMETRIC_LOWER, SYMMETRIC_LOWER))));
}

// (out float[4]) a random direction of unit length.
GUEST_FN(f_002313c8) {
    using namespace world_k;
    float r[3];
    for (float& c : r) {
        const double d = 2 * fraction(gaddr(&g_random_record.state), sp) - DIRECTION_SPAN;
        c = float(limit(d, DIRECTION_SPAN, DIRECTION_LOWER, DIRECTION_LOWER));
    }
    const float s = DIRECTION_LENGTH / std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    float* o = ptr<float>(r0);
    o[0] = r[0] * s, o[1] = r[1] * s, o[2] = r[2] * s, o[3] = VECTOR_W;
    return ret(r0);
}

// (out float[4], float u1, float u2) a direction on the unit hemisphere from two fractions.
GUEST_FN(f_00230a98) {
    const double phi = turn(asf(r2));
    hemisphere_point(r0, asf(r1), std::cos(phi), std::sin(phi));
    return ret(r0);
}

// (out float[4]) a random direction on the unit hemisphere.
GUEST_FN(f_00231558) {
    using namespace world_k;
    const u32 state = gaddr(&g_random_record.state);
    const float u1 =
        float(limit(HEMISPHERE_OFFSET + fraction(state, sp), HEMISPHERE_UPPER, 0.0, HEMISPHERE_OFFSET));
    const double r2v = HEMISPHERE_OFFSET + fraction(state, sp);
    if (r2v >= HEMISPHERE_UPPER) {
        hemisphere_point(r0, u1, FULL_TURN_COS, FULL_TURN_SIN);
    } else if (r2v < 0.0) {
        hemisphere_point(r0, u1, HEMISPHERE_UPPER, HEMISPHERE_OFFSET);
    } else {
        const double phi = turn(float(r2v));
        hemisphere_point(r0, u1, std::cos(phi), std::sin(phi));
    }
    return ret(r0);
}
