// The frame clock: construction, the clamped advance over a table of time readings and limits,
// the delta in seconds, and the framework step that ticks the owner's listener with the delta.
#include "game/system/platform/frame_clock.h"

#include "../platform_test_util.h"

using ptest::sp;

namespace {

// The time source of the test clock: slot 3 answers `g_now`, slot 4 answers `g_units`.
u64 g_now;
// Shared by the tests in this file, so a test that changes it has to put 1000 back.
float g_units = 1000.0f;
u32 g_now_args[2];

uint64_t source_now(u32, u32 a, u32 b, u32, u32) {
    g_now_args[0] = a;
    g_now_args[1] = b;
    return g_now;
}
uint64_t source_units(u32, u32, u32, u32, u32) { return retf(g_units); }

// A clock whose time source is scripted. Its vtable pointer refers to the table inside the same
// object, so a copy would still use the table of the clock it was copied from.
struct alignas(8) TestClock {
    FrameClock c{};
    u32 table[5] = {};

    TestClock() {
        ptest::ensure_environment();
        f_0035c8b0(addr(), 0, 0, 0, sp());
        // The real constructor has already run and stored its own table pointer, so the
        // replacement has to come after it. Copying all five entries first keeps the real
        // functions in the slots that are not stubbed.
        for (u32 i = 0; i < 5; i++) table[i] = vt_FrameClock[i];
        table[FRAME_CLOCK_NOW] = ktest::stub_of("test_clock_now", source_now);
        table[FRAME_CLOCK_UNITS_PER_SECOND] = ktest::stub_of("test_clock_units", source_units);
        c.vtable = gaddr(table);
    }
    u32 addr() { return gaddr(&c); }
    s32 advance(u64 now) {
        g_now = now;
        // The result is read as signed, since a negative minimum lets a delta below zero through.
        return s32(lo32(f_0035c8dc(addr(), 0, 0, 0, sp())));
    }
};

TEST(FrameClock, ConstructionSetsTheBaseTableAndTheDefaultRange) {
    TestClock t;
    FrameClock raw{};
    // Values other than the defaults show that the constructor writes these fields itself.
    raw.delta = 99;
    raw.min_delta = 7;
    raw.max_delta = 8;
    EXPECT_EQ(lo32(f_0035c8b0(gaddr(&raw), 0, 0, 0, sp())), gaddr(&raw));
    EXPECT_EQ(raw.vtable, gaddr(vt_FrameClock));
    EXPECT_EQ(raw.delta, 0);
    EXPECT_EQ(raw.min_delta, 0);
    EXPECT_EQ(raw.max_delta, 0x7FFFFFFF);
}

// The delta is the signed 32-bit difference of the low words, raised to the minimum and then
// lowered to the maximum. In the wrap row, 0x10 - 0xFFFFFFF0 gives 0x20. In the last row, 30 is
// raised to 50 and then lowered to 10, so swapping the two steps would give 50.
TEST(FrameClock, AdvanceMeasuresTheLowWordsAndClampsMinimumFirst) {
    constexpr u64 HI = u64(1) << 32;
    const struct {
        const char* what;
        u64 last, now;
        s32 min, max;
        s32 delta;
    } table[] = {
        {"first advance measures from 0", 0, 5 * HI + 1500, 0, 0x7FFFFFFF, 1500},
        {"first advance with a huge low word", 0, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {"a low word with its top bit set reads as negative", 0, 0x90000000u, 0, 0x7FFFFFFF, 0},
        {"ordinary frame", 10000, 10016, 0, 0x7FFFFFFF, 16},
        {"backwards by 5 is raised to the minimum", 10000, 9995, 0, 0x7FFFFFFF, 0},
        {"backwards by 5 with a negative minimum", 10000, 9995, -10, 0x7FFFFFFF, -5},
        {"the low word wraps", 0xFFFFFFF0u, HI + 0x10, 0, 0x7FFFFFFF, 0x20},
        {"high words are ignored", 3 * HI + 100, 9 * HI + 130, 0, 0x7FFFFFFF, 30},
        {"lowered to the maximum", 1000, 1250, 1, 100, 100},
        {"still clock raised to the minimum", 1000, 1000, 1, 100, 1},
        {"minimum above maximum: the maximum wins", 1000, 1030, 50, 10, 10},
    };
    for (const auto& row : table) {
        // A new clock for each row keeps the previous row's time and delta out of the result.
        TestClock t;
        t.c.last_time = row.last;
        t.c.min_delta = row.min;
        t.c.max_delta = row.max;
        EXPECT_EQ(t.advance(row.now), row.delta) << row.what;
        EXPECT_EQ(t.c.delta, row.delta) << row.what;
        EXPECT_EQ(t.c.last_time, row.now) << row.what << ": the full time is kept";
    }
}

TEST(FrameClock, AdvancePassesItsTwoWordsToTheTimeSource) {
    TestClock t;
    g_now = 40;
    f_0035c8dc(t.addr(), 0x11, 0x22, 0, sp());
    EXPECT_EQ(g_now_args[0], 0x11u);
    EXPECT_EQ(g_now_args[1], 0x22u);
}

TEST(FrameClock, SecondsDivideTheLastDeltaByTheUnitsPerSecond) {
    const struct {
        s32 delta;
        float units, seconds;
    } table[] = {{250, 1000.0f, 0.25f}, {-5, 1000.0f, -0.005f}, {0, 1000.0f, 0.0f}, {3, 2.0f, 1.5f}};
    for (const auto& row : table) {
        TestClock t;
        t.c.delta = row.delta;
        g_units = row.units;
        // The float comes back as bits in the low result word. The sign survives: -5 / 1000 is
        // -0.005.
        EXPECT_FLOAT_EQ(asf(lo32(f_0035c924(t.addr(), 0, 0, 0, sp()))), row.seconds) << row.delta;
    }
    g_units = 1000.0f;
}

TEST(FrameClock, TheFrameworkStepTicksTheListenerWithThePointerToTheDelta) {
    // Mirrors the owner's layout: two words and 14 of padding put the listener at 64, and that
    // word plus 11 more put the clock at 112. As 112 is a multiple of 8, the clock's alignment
    // adds no gap.
    struct alignas(8) Owner {
        u32 word0 = 0;
        u32 second = 0xABCD;
        u32 pad[14] = {};
        u32 listener = 0;  // +64
        u32 pad2[11] = {};
        TestClock clock;  // +112
    } owner;
    static_assert(offsetof(Owner, listener) == FRAME_STEP_LISTENER_OFFSET);
    static_assert(offsetof(Owner, clock) == FRAME_STEP_CLOCK_OFFSET);
    ktest::FakeObject listener{"listener"};
    s32 seen = -1;
    listener.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
        // The tick receives the delta's address, so the value is read during the call.
        if (slot == FRAME_LISTENER_TICK) seen = ref<s32>(a);
        return 0;
    };
    owner.listener = listener.addr();
    owner.clock.c.last_time = 5000;
    owner.clock.c.max_delta = 100;
    ktest::clear_calls();
    // 5250 - 5000 is 250, which the maximum of 100 cuts down.
    g_now = 5250;
    f_00350610(gaddr(&owner), 0, 0, 0, sp());
    const auto ticks = ktest::calls_of(listener.addr(), FRAME_LISTENER_TICK);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(seen, 100) << "the clamped delta";
    EXPECT_EQ(ticks[0].b, 0xABCDu) << "the owner's second word";
    EXPECT_EQ(owner.clock.c.last_time, 5250u);
    EXPECT_EQ(ktest::calls_of(listener.addr()).size(), 1u) << "nothing else is asked of the listener";
}

}  // namespace
