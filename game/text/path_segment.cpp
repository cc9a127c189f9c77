// Path segments: the curve parameter at an arc length from the start, and position and tangent
// angle at the current parameter, in 32-bit floats; plus the segment's small accessors.
#include "game/text/path_segment.h"

#include <cmath>

#include "protos.h"

using namespace textengine;

namespace {

struct Point {
    float x, y;
};

// B(t) = (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3.
Point curve_at(const PathSegment& s, float t) {
    const float u = 1.0f - t;
    const float c0 = u * u * u, c1 = 3.0f * t * u * u, c2 = 3.0f * t * t * u, c3 = t * t * t;
    const float* p = s.points;
    return {c0 * p[0] + c1 * p[2] + c2 * p[4] + c3 * p[6], c0 * p[1] + c1 * p[3] + c2 * p[5] + c3 * p[7]};
}

// B'(t) = 3(1-t)^2 (P1 - P0) + 6t(1-t) (P2 - P1) + 3t^2 (P3 - P2).
Point tangent_at(const PathSegment& s, float t) {
    const float u = 1.0f - t;
    const float c0 = 3.0f * u * u, c1 = 6.0f * t * u, c2 = 3.0f * t * t;
    const float* p = s.points;
    return {c0 * (p[2] - p[0]) + c1 * (p[4] - p[2]) + c2 * (p[6] - p[4]),
            c0 * (p[3] - p[1]) + c1 * (p[5] - p[3]) + c2 * (p[7] - p[5])};
}

}  // namespace

// Parameter at an arc length from the start (virtual): segment, distance.
GUEST_FN(f_003a03d4) {
    const PathSegment& s = ref<PathSegment>(r0);
    const float d = asf(r1);
    if (s.straight) return vcall(r0, PATH_SET_PARAMETER_SLOT, fbits(d / s.length), 0, 0, sp);
    float t = textlit::PATH_START, sum = 0.0f;
    Point prev = curve_at(s, t);
    u32 count = textlit::PATH_STEPS;
    for (u32 i = 0; i < textlit::PATH_STEPS; i++) {
        t += textlit::PATH_STEP;
        const Point p = curve_at(s, t);
        sum += std::sqrt((p.x - prev.x) * (p.x - prev.x) + (p.y - prev.y) * (p.y - prev.y));
        prev = p;
        if (sum >= d) {
            t -= textlit::PATH_STEP * textlit::PATH_STEP_BACK;
            count = i + 1;
            break;
        }
    }
    return vcall(r0, PATH_SET_PARAMETER_SLOT, fbits(t), count, 0, sp);
}

// Position and tangent angle at the current parameter (virtual): segment, position out, angle out.
GUEST_FN(f_003a20a0) {
    PathSegment& s = ref<PathSegment>(r0);
    if (s.angle == textlit::PATH_ANGLE_UNSET) {
        const Point p = curve_at(s, s.t), d = tangent_at(s, s.t);
        s.x = p.x;
        s.y = p.y;
        s.angle = std::atan2(d.y, d.x);
    }
    ref<float>(r1) = s.x;
    ref<float>(r1 + 4) = s.y;
    ref<float>(r2) = s.angle;
    return retf(s.angle);
}

// Set the parameter (slot 3): segment, t, step count (unused). The next position query evaluates.
GUEST_FN(f_0038cd04) {
    PathSegment& s = ref<PathSegment>(r0);
    s.t = asf(r1);
    s.angle = textlit::PATH_ANGLE_UNSET;
    return ret(r0);
}

GUEST_FN(f_0038ccfc) { return retf(ref<PathSegment>(r0).t); }
GUEST_FN(f_0038cd44) { return retf(ref<PathSegment>(r0).length); }
GUEST_FN(f_0038cd18) { return retf(ref<PathSegment>(r0).base); }

// Relative move: segment, delta, a word passed on to slot 5 with the moved value.
GUEST_FN(f_0038cd20) {
    const PathSegment& s = ref<PathSegment>(r0);
    return vcall(r0, PATH_MOVE_SLOT, fbits(s.base + asf(r1)), r2, 0, StackArgs(sp, {0, 0}).sp);
}
