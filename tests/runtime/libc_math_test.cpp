// The maths imports with guest-style arguments: floats as bit patterns in one register, doubles as
// register pairs, results in r0 (float, r1 = 0) or r0:r1 (double).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protos.h"
#include "test_support.h"

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unused second register of a one-argument function gets the bits of 0.0f, so one helper
// serves both kinds.
uint64_t call_f(fn_t fn, float a, float b = 0) { return fn(fbits(a), fbits(b), 0, 0, 0); }
// The low word of each double goes first. 1.0 is 0x3FF0000000000000, so r0 is 0 and r1 is
// 0x3FF00000; the second double fills r2 and r3 in the same way.
uint64_t call_d(fn_t fn, double a, double b = 0) {
    uint64_t x = dbits(a), y = dbits(b);
    return fn(lo32(x), hi32(x), lo32(y), hi32(y), 0);
}

TEST(LibcMath, FloatImports) {
    struct Case {
        const char* name;
        fn_t fn;
        float a, b, want;
    } cases[] = {
        {"sinf", imp_sinf, 0.0f, 0, 0.0f},
        {"cosf", imp_cosf, 0.0f, 0, 1.0f},
        {"tanf", imp_tanf, 0.0f, 0, 0.0f},
        {"asinf", imp_asinf, 1.0f, 0, float(M_PI / 2)},
        {"acosf", imp_acosf, -1.0f, 0, float(M_PI)},
        {"expf", imp_expf, 0.0f, 0, 1.0f},
        {"logf", imp_logf, 1.0f, 0, 0.0f},
        {"log10f", imp_log10f, 1000.0f, 0, 3.0f},
        {"sqrtf", imp_sqrtf, 2.25f, 0, 1.5f},
        {"floorf", imp_floorf, -1.5f, 0, -2.0f},
        {"ceilf", imp_ceilf, -1.5f, 0, -1.0f},
        {"atan2f y=1 x=0", imp_atan2f, 1.0f, 0.0f, float(M_PI / 2)},  // y first, then x
        {"atan2f y=0 x=-1", imp_atan2f, 0.0f, -1.0f, float(M_PI)},
        {"powf 2^10", imp_powf, 2.0f, 10.0f, 1024.0f},  // base first, then exponent
        {"powf 10^-1", imp_powf, 10.0f, -1.0f, 0.1f},
        {"fmodf", imp_fmodf, 7.5f, 2.0f, 1.5f},
        {"fmodf negative", imp_fmodf, -7.5f, 2.0f, -1.5f},
    };
    for (const auto& c : cases) {
        uint64_t r = call_f(c.fn, c.a, c.b);
        // A float result must leave the upper half clear, so leftovers of a wider computation
        // would fail here.
        EXPECT_EQ(hi32(r), 0u) << c.name;
        EXPECT_NEAR(asf(lo32(r)), c.want, 1e-6f) << c.name;
    }
    // NaN compares unequal to everything, itself included, so this case cannot go in the table.
    EXPECT_TRUE(std::isnan(asf(lo32(call_f(imp_sqrtf, -1.0f)))));
}

TEST(LibcMath, DoubleImports) {
    struct Case {
        const char* name;
        fn_t fn;
        double a, b, want;
    } cases[] = {
        {"sin", imp_sin, M_PI / 2, 0, 1.0},
        {"cos", imp_cos, M_PI, 0, -1.0},
        {"tan", imp_tan, M_PI / 4, 0, 1.0},
        {"acos", imp_acos, 0.0, 0, M_PI / 2},
        {"atan", imp_atan, 1.0, 0, M_PI / 4},
        {"exp", imp_exp, 1.0, 0, M_E},
        {"log", imp_log, M_E, 0, 1.0},
        {"log10", imp_log10, 1e-3, 0, -3.0},
        {"sqrt", imp_sqrt, 1e10, 0, 1e5},
        {"floor", imp_floor, -0.5, 0, -1.0},
        {"ceil", imp_ceil, 2.000001, 0, 3.0},
        {"atan2 y=-1 x=0", imp_atan2, -1.0, 0.0, -M_PI / 2},  // y in r0:r1, x in r2:r3
        {"atan2 y=1 x=1", imp_atan2, 1.0, 1.0, M_PI / 4},
        {"pow 2^0.5", imp_pow, 2.0, 0.5, M_SQRT2},  // base in r0:r1, exponent in r2:r3
        {"pow 3^-2", imp_pow, 3.0, -2.0, 1.0 / 9},
    };
    for (const auto& c : cases) {
        // The two-argument cases would fail with swapped operands: atan2 of y = -1 and x = 0 is
        // -pi/2, but the other way round it is pi.
        EXPECT_NEAR(asd(call_d(c.fn, c.a, c.b)), c.want, 1e-12) << c.name;
    }
    // full precision survives the register pair
    EXPECT_EQ(asd(call_d(imp_sqrt, 2.0)), std::sqrt(2.0));
    // Compared as raw bits, so a change in either register of the pair shows. 1e300 is already
    // whole, and floor must return it unchanged.
    EXPECT_EQ(call_d(imp_floor, 1e300), dbits(1e300));
}

TEST(LibcMath, LdexpTakesASignedExponentInR2) {
    struct Case {
        double x;
        int32_t e;
        double want;
    } cases[] = {{1.5, -1, 0.75}, {1.0, 10, 1024.0}, {-3.0, 0, -3.0}, {1.0, 1024, kInf}, {1.0, -1075, 0.0}};
    for (const auto& c : cases) {
        uint64_t x = dbits(c.x);
        EXPECT_EQ(asd(imp_ldexp(lo32(x), hi32(x), uint32_t(c.e), 0, 0)), c.want) << c.x << " " << c.e;
    }
}

TEST(LibcMath, ModfSplitsIntoTheGuestDouble) {
    struct Case {
        double x, whole, frac;
    } cases[] = {{3.25, 3.0, 0.25}, {-3.25, -3.0, -0.25}, {5.0, 5.0, 0.0}, {kInf, kInf, 0.0}};
    for (const auto& c : cases) {
        // The start value equals no expected result, so a modf that did not store the whole part
        // would be caught.
        alignas(8) double whole = 12345.0;
        uint64_t x = dbits(c.x);
        uint64_t r = imp_modf(lo32(x), hi32(x), gaddr(&whole), 0, 0);
        // Both parts take the sign of the input: -3.25 splits into -3.0 and -0.25. For infinity
        // the whole part is infinite and the fraction is 0.
        EXPECT_EQ(asd(r), c.frac) << c.x;
        EXPECT_EQ(whole, c.whole) << c.x;
    }
}

TEST(LibcMath, IsinfTellsTheSign) {
    struct Case {
        double x;
        uint64_t want;  // r0:r1
    } cases[] = {{kInf, 1}, {-kInf, 0xFFFFFFFFu}, {kNaN, 0}, {-kNaN, 0}, {1e308, 0}, {0.0, 0}};
    for (const auto& c : cases) {
        // The full pair is compared. For minus infinity r0 is -1 as 0xFFFFFFFF while r1 stays 0,
        // so a result sign-extended to 64 bits would fail.
        EXPECT_EQ(call_d(imp___isinf, c.x), c.want) << c.x;
    }
}

}  // namespace
