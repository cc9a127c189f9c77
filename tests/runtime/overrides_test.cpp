// Native replacements of the ARM run-time routines, and the untranslated interworking entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protos.h"
#include "test_support.h"

namespace {

uint32_t d_lo(double d) { return lo32(dbits(d)); }
uint32_t d_hi(double d) { return hi32(dbits(d)); }
uint64_t u64(int64_t v) { return uint64_t(v); }

struct Case {
    const char* what;
    fn_t fn;
    uint32_t r0, r1, r2, r3;
    uint64_t expected;
};

TEST(Overrides, IntegerAndConversionResults) {
    const Case cases[] = {
        {"7 / 2", f_00035f28, 7, 2, 0, 0, 3},
        {"7 / 0", f_00035f28, 7, 0, 0, 0, 0},
        {"0xFFFFFFFF / 2", f_00035f28, 0xFFFFFFFFu, 2, 0, 0, 0x7FFFFFFF},
        {"7 % 3", f_000360e0, 7, 3, 0, 0, 1},
        {"7 % 0", f_000360e0, 7, 0, 0, 0, 0},
        {"-7 % 2 signed", f_00036190, uint32_t(-7), 2, 0, 0, uint32_t(-1)},
        {"INT_MIN % -1", f_00036190, 0x80000000u, uint32_t(-1), 0, 0, 0},
        {"5 % 0 signed", f_00036190, 5, 0, 0, 0, 0},
        {"-7 / 2 signed", f_00035fec, uint32_t(-7), 2, 0, 0, uint32_t(-3)},
        {"5 / 0 signed", f_00035fec, 5, 0, 0, 0, 0},
        {"INT_MIN / -1", f_00035fec, 0x80000000u, uint32_t(-1), 0, 0, 0x80000000u},
        {"-7 divmod 2", f_000360c8, uint32_t(-7), 2, 0, 0, pair64(uint32_t(-3), uint32_t(-1))},
        {"INT_MIN divmod -1", f_000360c8, 0x80000000u, uint32_t(-1), 0, 0, 0x80000000u},
        {"7 divmod 0", f_000360c8, 7, 0, 0, 0, 0},
        {"0xFFFFFFFF udivmod 16", f_00035fd4, 0xFFFFFFFFu, 16, 0, 0, pair64(0x0FFFFFFF, 15)},
        {"7 udivmod 0", f_00035fd4, 7, 0, 0, 0, 0},
        {"u32 to double", f_00036920, 0xFFFFFFFFu, 0, 0, 0, dbits(4294967295.0)},
        {"s32 to double", f_00036944, uint32_t(-3), 0, 0, 0, dbits(-3.0)},
        {"float to double", f_0003696c, fbits(1.5f), 0, 0, 0, dbits(1.5)},
        {"u64 to double", f_000369ac, 0, 1, 0, 0, dbits(4294967296.0)},
        {"s64 to double", f_000369c0, 0xFFFFFFFEu, 0xFFFFFFFFu, 0, 0, dbits(-2.0)},
        {"double mul", f_00036a20, d_lo(1.5), d_hi(1.5), d_lo(-4.0), d_hi(-4.0), dbits(-6.0)},
        {"double div", f_00036c8c, d_lo(1.0), d_hi(1.0), d_lo(8.0), d_hi(8.0), dbits(0.125)},
        {"double ==", f_00036f58, d_lo(2.0), d_hi(2.0), d_lo(2.0), d_hi(2.0), 1},
        {"double <", f_00036f6c, d_lo(1.0), d_hi(1.0), d_lo(2.0), d_hi(2.0), 1},
        {"double < false", f_00036f6c, d_lo(2.0), d_hi(2.0), d_lo(2.0), d_hi(2.0), 0},
        {"double <=", f_00036f80, d_lo(2.0), d_hi(2.0), d_lo(2.0), d_hi(2.0), 1},
        {"double >=", f_00036f94, d_lo(1.0), d_hi(1.0), d_lo(2.0), d_hi(2.0), 0},
        {"double >", f_00036fa8, d_lo(3.0), d_hi(3.0), d_lo(2.0), d_hi(2.0), 1},
        {"u32 to float", f_000372e8, 0xFFFFFFFFu, 0, 0, 0, fbits(4294967296.0f)},
        {"u32 to float small", f_000372e8, 65537, 0, 0, 0, fbits(65537.0f)},
        {"s32 to float", f_000372f0, uint32_t(-16), 0, 0, 0, fbits(-16.0f)},
        {"float div", f_00037534, fbits(3.0f), fbits(2.0f), 0, 0, fbits(1.5f)},
        {"float ==", f_0003772c, fbits(0.0f), fbits(-0.0f), 0, 0, 1},
        {"float <", f_00037740, fbits(-1.0f), fbits(0.0f), 0, 0, 1},
        {"float <=", f_00037754, fbits(1.0f), fbits(0.0f), 0, 0, 0},
        {"float >=", f_00037768, fbits(1.0f), fbits(1.0f), 0, 0, 1},
        {"float >", f_0003777c, fbits(1.0f), fbits(2.0f), 0, 0, 0},
        {"-9 / 2 64-bit", f_000378ec, uint32_t(-9), 0xFFFFFFFFu, 2, 0, u64(-4)},
        {"x / 0 64-bit", f_000378ec, 5, 0, 0, 0, 0},
        {"INT64_MIN / -1", f_000378ec, 0, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x8000000000000000ull},
        {"2^40 / 3 unsigned", f_00037908, 0, 0x100, 3, 0, (1ull << 40) / 3},
        {"unsigned / 0", f_00037908, 5, 5, 0, 0, 0},
        {"no operation", f_000379ac, 1, 2, 3, 4, 0},
        {"abs", f_000379c8, uint32_t(-5), 0, 0, 0, 5},
        {"mul", f_00037b68, uint32_t(-3), 7, 0, 0, uint32_t(-21)},
        {"neg", f_00037cf8, 9, 0, 0, 0, uint32_t(-9)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.r0, c.r1, c.r2, c.r3, 0), c.expected) << c.what;
}

TEST(Overrides, ComparisonsWithNaNAreFalse) {
    const double dn = std::numeric_limits<double>::quiet_NaN();
    const float fn = std::numeric_limits<float>::quiet_NaN();
    for (fn_t cmp : {f_00036f58, f_00036f6c, f_00036f80, f_00036f94, f_00036fa8}) {
        EXPECT_EQ(cmp(d_lo(dn), d_hi(dn), d_lo(1.0), d_hi(1.0), 0), 0u);
        EXPECT_EQ(cmp(d_lo(1.0), d_hi(1.0), d_lo(dn), d_hi(dn), 0), 0u);
    }
    for (fn_t cmp : {f_0003772c, f_00037740, f_00037754, f_00037768, f_0003777c}) {
        EXPECT_EQ(cmp(fbits(fn), fbits(1.0f), 0, 0, 0), 0u);
        EXPECT_EQ(cmp(fbits(1.0f), fbits(fn), 0, 0, 0), 0u);
    }
}

// Each comparison with its first operand below, equal to and above the second: a swapped or
// loosened comparison answers differently in at least one of the three (NaN orders nothing, above).
TEST(Overrides, ComparisonsAnswerForLessEqualAndGreater) {
    const struct {
        const char* what;
        fn_t single, dbl;
        bool less, equal, greater;
    } cmps[] = {
        {"==", f_0003772c, f_00036f58, false, true, false}, {"<", f_00037740, f_00036f6c, true, false, false},
        {"<=", f_00037754, f_00036f80, true, true, false},  {">=", f_00037768, f_00036f94, false, true, true},
        {">", f_0003777c, f_00036fa8, false, false, true},
    };
    const float first[3] = {-1.5f, 2.0f, 3.0f};  // each against 2
    for (const auto& c : cmps) {
        const bool want[3] = {c.less, c.equal, c.greater};
        for (int k = 0; k < 3; k++) {
            const double d = first[k];
            EXPECT_EQ(c.single(fbits(first[k]), fbits(2.0f), 0, 0, 0), uint64_t(want[k]))
                << "float " << first[k] << " " << c.what << " 2";
            EXPECT_EQ(c.dbl(d_lo(d), d_hi(d), d_lo(2.0), d_hi(2.0), 0), uint64_t(want[k]))
                << "double " << d << " " << c.what << " 2";
        }
    }
}

TEST(Overrides, OverflowTrapsStopTheRun) {
    struct {
        fn_t fn;
        uint32_t a, b;
        const char* text;
    } cases[] = {
        {f_000379c8, 0x80000000u, 0, "__absvsi2 overflow"},
        {f_00037b68, 65536, 65536, "__mulvsi3 overflow"},
        {f_00037b68, 0x80000000u, uint32_t(-1), "__mulvsi3 overflow"},
        {f_00037cf8, 0x80000000u, 0, "__negvsi2 overflow"},
        {f_00039a08, 0, 0, "__eprintf (assertion failure)"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_in_child([&] { c.fn(c.a, c.b, 0, 0, 0); });
        EXPECT_EQ(r.status, 3) << c.text;
        EXPECT_EQ(r.err, std::string("!! translated code hit an unsupported/unreachable site at 0 (") +
                             c.text + ")\n");
    }
    // The largest products that fit do not trap.
    EXPECT_EQ(f_00037b68(46341, 46340, 0, 0, 0), 46341u * 46340u);
}

TEST(Overrides, InterworkingStubsAreUntranslated) {
    cvtest::RunResult direct = cvtest::run_in_child([] { f_000362ac(0, 0, 0, 0, 0); });
    EXPECT_EQ(direct.status, 3);
    EXPECT_EQ(direct.err, "!! call into untranslated function 0x362ac (_interwork_call_via_r0)\n");

    cvtest::RunResult last = cvtest::run_in_child([] { f_000365e0(0, 0, 0, 0, 0); });
    EXPECT_EQ(last.err, "!! call into untranslated function 0x365e0 (_interwork_r11_call_via_sp)\n");

    cvtest::RunResult indirect = cvtest::run_in_child([] {
        cvtest::load_standin();
        call_ind(g_base + 0x36290);
    });
    EXPECT_EQ(indirect.status, 3);
    EXPECT_NE(indirect.err.find("!! call into untranslated function 0x36290 (_call_via_lr)\n"),
              std::string::npos);

    // Reached from translated code (a holder deleting its object through the object's table):
    // a test's report names the stub and the function that called it.
    cvtest::RunResult reached = cvtest::run_in_child([] {
        cvtest::load_standin();
        static uint32_t table[2] = {0, g_base + 0x362ac};
        static uint32_t object[1] = {gaddr(table)};
        static uint32_t holder[4] = {0, 0, 0, gaddr(object)};
        f_0035ca04(gaddr(holder), 0, 0, 0, g_sp0);
    });
    EXPECT_EQ(cvtest::untranslated_stop(reached),
              "stopped at the interworking stub 0x362ac (_interwork_call_via_r0), called from f_0035ca04");
    EXPECT_EQ(cvtest::untranslated_stop(direct),
              "stopped at the interworking stub 0x362ac (_interwork_call_via_r0)");
}

}  // namespace
