// Path segments: the parameter at an arc length (straight pieces by proportion, curves by stepping
// along chords), position and tangent angle against a direct evaluation of the cubic, the cached
// evaluation, and the small accessors with the relative move.
#include "game/text/path_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../core/kernel_test_util.h"
#include "guest_data.h"

namespace {

using namespace textengine;

u32 sp() { return ktest::gsp(); }

struct Call {
    u32 slot;
    float value;
    u32 word, r3, stack0, stack1;
};
std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}

// A segment whose slot 3 is the real set-parameter operation (recorded on the way) and whose
// slot 5 only records.
struct Segment {
    PathSegment s{};
    static uint64_t slot3(u32 self, u32 t, u32 count, u32 r3, u32 sp) {
        calls().push_back({3, asf(t), count, r3, 0, 0});
        return f_0038cd04(self, t, count, r3, sp);
    }
    static uint64_t slot5(u32 self, u32 v, u32 word, u32 r3, u32 sp) {
        calls().push_back({5, asf(v), word, r3, stack_arg(sp, 0), stack_arg(sp, 1)});
        return ret(self + 1);
    }
    u32 table[6];
    Segment(std::initializer_list<float> points) {
        ktest::ensure_loaded();
        table[0] = table[1] = table[2] = table[4] = 0;
        table[3] = ktest::stub_of("segment_slot3", slot3);
        table[5] = ktest::stub_of("segment_slot5", slot5);
        s.vtable = gaddr(table);
        std::copy(points.begin(), points.end(), s.points);
        s.angle = textlit::PATH_ANGLE_UNSET;
        calls().clear();
    }
    u32 addr() { return gaddr(&s); }
};

struct Exact {
    double x, y, dx, dy;
};
// B(t) and B'(t) evaluated in double from the Bernstein form.
Exact bezier(const PathSegment& s, double t) {
    const double u = 1 - t;
    const double b[4] = {u * u * u, 3 * t * u * u, 3 * t * t * u, t * t * t};
    const double d[3] = {3 * u * u, 6 * t * u, 3 * t * t};
    Exact e{0, 0, 0, 0};
    for (int i = 0; i < 4; i++) e.x += b[i] * s.points[2 * i], e.y += b[i] * s.points[2 * i + 1];
    for (int i = 0; i < 3; i++) {
        e.dx += d[i] * (s.points[2 * i + 2] - s.points[2 * i]);
        e.dy += d[i] * (s.points[2 * i + 3] - s.points[2 * i + 1]);
    }
    return e;
}
// Arc length from 0 to t by fine subdivision.
double arc_length(const PathSegment& s, double t) {
    const int n = 20000;
    double sum = 0;
    Exact prev = bezier(s, 0);
    for (int i = 1; i <= n; i++) {
        const Exact e = bezier(s, t * i / n);
        sum += std::hypot(e.x - prev.x, e.y - prev.y);
        prev = e;
    }
    return sum;
}

TEST(PathSegments, StraightSegmentsTakeTheParameterByProportion) {
    Segment g({0, 0, 0, 0, 0, 0, 10, 0});
    g.s.straight = 1;
    g.s.length = 10;
    for (auto [d, t] : {std::pair{5.0f, 0.5f}, {0.0f, 0.0f}, {10.0f, 1.0f}, {2.5f, 0.25f}}) {
        calls().clear();
        EXPECT_EQ(lo32(f_003a03d4(g.addr(), fbits(d), 0, 0, sp())), g.addr());
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].value, t);
        EXPECT_EQ(calls()[0].word, 0u);
        EXPECT_EQ(g.s.t, t);
    }
}

TEST(PathSegments, CurvesFindTheParameterWithinOneStepOfTheDistance) {
    Segment g({0, 0, 40, 90, 110, -30, 150, 60});
    const double total = arc_length(g.s, 1.0);
    const float step = textlit::PATH_STEP;
    for (double fraction : {0.05, 0.3, 0.5, 0.77, 0.99}) {
        SCOPED_TRACE(fraction);
        calls().clear();
        const float d = float(total * fraction);
        f_003a03d4(g.addr(), fbits(d), 0, 0, sp());
        ASSERT_EQ(calls().size(), 1u);
        const u32 count = calls()[0].word;
        const float t = calls()[0].value;
        // The answer lies inside the step that first reached the distance.
        EXPECT_NEAR(t, (float(count) - textlit::PATH_STEP_BACK) * step, 1e-4);
        EXPECT_LE(arc_length(g.s, (count - 1) * double(step)), d + 0.05);
        EXPECT_GE(arc_length(g.s, count * double(step)), d - 0.05);
        EXPECT_NEAR(arc_length(g.s, t), d, total * step);
    }
    // A distance beyond the curve ends after every step, at the end of the curve.
    calls().clear();
    f_003a03d4(g.addr(), fbits(float(total * 2)), 0, 0, sp());
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].word, textlit::PATH_STEPS);
    EXPECT_NEAR(calls()[0].value, 1.0f, 1e-4);
}

TEST(PathSegments, PositionAndAngleMatchTheCubicAndAreCachedUntilTheParameterChanges) {
    Segment g({10, 20, 40, 90, 110, -30, 150, 60});
    for (float t : {0.0f, 0.125f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(t);
        f_0038cd04(g.addr(), fbits(t), 7, 0, sp());
        EXPECT_EQ(g.s.angle, textlit::PATH_ANGLE_UNSET);
        float pos[2] = {}, angle = 0;
        const float answered = asf(lo32(f_003a20a0(g.addr(), gaddr(pos), gaddr(&angle), 0, sp())));
        const Exact e = bezier(g.s, t);
        EXPECT_NEAR(pos[0], e.x, 1e-3);
        EXPECT_NEAR(pos[1], e.y, 1e-3);
        EXPECT_NEAR(angle, std::atan2(e.dy, e.dx), 1e-5);
        EXPECT_EQ(answered, angle);
        EXPECT_EQ(asf(lo32(f_0038ccfc(g.addr(), 0, 0, 0, sp()))), t);
    }
    // Moving the control points does not change a cached answer; a new parameter does.
    f_0038cd04(g.addr(), fbits(0.25f), 0, 0, sp());
    float pos[2], angle;
    f_003a20a0(g.addr(), gaddr(pos), gaddr(&angle), 0, sp());
    const float x = pos[0], a = angle;
    g.s.points[2] += 100, g.s.points[3] -= 50;
    f_003a20a0(g.addr(), gaddr(pos), gaddr(&angle), 0, sp());
    EXPECT_EQ(pos[0], x);
    EXPECT_EQ(angle, a);
    f_0038cd04(g.addr(), fbits(0.25f), 0, 0, sp());
    f_003a20a0(g.addr(), gaddr(pos), gaddr(&angle), 0, sp());
    const Exact e = bezier(g.s, 0.25);
    EXPECT_NEAR(pos[0], e.x, 1e-3);
    EXPECT_NEAR(angle, std::atan2(e.dy, e.dx), 1e-5);
}

TEST(PathSegments, AccessorsAndTheRelativeMove) {
    Segment g({0, 0, 1, 1, 2, 2, 3, 3});
    g.s.length = 12.5f;
    g.s.base = 4.25f;
    g.s.t = 0.75f;
    EXPECT_EQ(asf(lo32(f_0038cd44(g.addr(), 0, 0, 0, sp()))), 12.5f);
    EXPECT_EQ(asf(lo32(f_0038cd18(g.addr(), 0, 0, 0, sp()))), 4.25f);
    EXPECT_EQ(asf(lo32(f_0038ccfc(g.addr(), 0, 0, 0, sp()))), 0.75f);
    EXPECT_EQ(lo32(f_0038cd20(g.addr(), fbits(-1.5f), 0xABCD, 0, sp())), g.addr() + 1);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].slot, 5u);
    EXPECT_EQ(calls()[0].value, 2.75f);
    EXPECT_EQ(calls()[0].word, 0xABCDu);
    EXPECT_EQ(calls()[0].stack0, 0u);
    EXPECT_EQ(calls()[0].stack1, 0u);
}

}  // namespace
