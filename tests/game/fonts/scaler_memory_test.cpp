// The font scaler's memory handler and error exit (guards, slot table, work blocks, release after
// an error, raises outside an operation), its fixed-point arithmetic and the name lookup table.
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "font_test_util.h"
#include "threads.h"

namespace {

using namespace ftest;

// One block of 10 bytes is taken, and the bookkeeping around the returned address is read
// directly. The header lies below the address: the magic at -16, the requested size at -12, the
// slot at -8. The guard bytes follow the last requested byte, here at p + 10 and p + 11.
TEST(ScalerMemory, BlocksCarryGuardsAndSlotsAndFreeGivesThemBack) {
    ensure_environment();
    const size_t before = raw().live.size();
    const u32 h = new_handler(4);
    const u32 p = scaler::tracked_alloc(h, 10, sp());
    EXPECT_EQ(ref<u32>(p - 16), SCALER_BLOCK_MAGIC);
    EXPECT_EQ(ref<u32>(p - 12), 10u);
    EXPECT_EQ(ref<u8>(p + 10), 0x5A);
    EXPECT_EQ(ref<u8>(p + 11), 0xF0);
    EXPECT_EQ(ref<ScalerMemory>(h).liveBlocks, 1);
    f_003f12e8(h, 0, 0, 0, sp());  // null: nothing
    f_003f12e8(h, p, 0, 0, sp());
    // A count of 0 also shows that freeing null left the count alone; otherwise it would be -1
    // here.
    EXPECT_EQ(ref<ScalerMemory>(h).liveBlocks, 0);
    // Reallocating null gives null; it does not act as a fresh allocation of 8 bytes.
    EXPECT_EQ(lo32(f_003f16c0(h, 0, 8, 0, sp())), 0u);
    f_003f1468(h, 0, 0, 0, sp());
    EXPECT_EQ(raw().live.size(), before);
}

// Growing from 4 to 4000 bytes may move the block, so everything after the call goes through q and
// p is dead. The contents and the slot number must come along, and the guard must be written again
// behind byte 4000.
TEST(ScalerMemory, ReallocateKeepsContentsAndSlot) {
    ensure_environment();
    const u32 h = new_handler(4);
    const u32 p = scaler::tracked_alloc(h, 4, sp());
    ref<u32>(p) = 0xCAFEF00D;
    const u32 slot = ref<u32>(p - 8);
    const u32 q = lo32(f_003f16c0(h, p, 4000, 0, sp()));
    EXPECT_EQ(ref<u32>(q), 0xCAFEF00D);
    EXPECT_EQ(ref<u32>(q - 8), slot);
    EXPECT_EQ(ref<u8>(q + 4000), 0x5A);
    f_003f12e8(h, q, 0, 0, sp());
    f_003f1468(h, 0, 0, 0, sp());
}

// Each damage is caught by the operation in progress, which gets the code while the handler and
// everything registered in it go back to the host.
TEST(ScalerMemory, DamageAndExhaustionRaiseTheirCodesAndReleaseEverything) {
    ensure_environment();
    struct Case {
        const char* what;
        s32 code;
        void (*body)(u32 h);
    } cases[] = {
        {"byte past a block", SCALER_BLOCK_DAMAGED,
         [](u32 h) {
             const u32 p = scaler::tracked_alloc(h, 8, sp());
             ref<u8>(p + 8) = 0;
             f_003f12e8(h, p, 0, 0, sp());
         }},
        {"header magic", SCALER_BLOCK_DAMAGED,
         [](u32 h) {
             const u32 p = scaler::tracked_alloc(h, 8, sp());
             ref<u32>(p - 16) = 0;
             f_003f16c0(h, p, 16, 0, sp());
         }},
        {"slot taken by another block", SCALER_BLOCK_UNREGISTERED,
         [](u32 h) {
             const u32 p = scaler::tracked_alloc(h, 8, sp());
             // The magic and the guards stay intact, so it is the comparison with the slot table
             // that has to notice this one.
             ref<u32>(p - 8) = ref<u32>(p - 8) + 1;
             f_003f12e8(h, p, 0, 0, sp());
         }},
        {"slot table full", SCALER_TABLE_FULL,
         [](u32 h) {
             // The loop below makes handlers of 96 slots, so 96 allocations fit and the 97th
             // raises.
             for (int k = 0; k < 97; k++) scaler::tracked_alloc(h, 4, sp());
         }},
        {"no raw memory", SCALER_NO_MEMORY,
         [](u32 h) {
             scaler::tracked_alloc(h, 4, sp());
             raw().fail_after = 0;
             scaler::tracked_alloc(h, 4, sp());
         }},
        // A failed reallocation leaves the old block registered: the release after the error frees it.
        {"reallocation refused", SCALER_REALLOC_FAILED,
         [](u32 h) {
             const u32 p = scaler::tracked_alloc(h, 8, sp());
             raw().fail_after = 0;
             f_003f16c0(h, p, 16, 0, sp());
         }},
        {"reallocation past the address space", SCALER_REALLOC_FAILED,
         [](u32 h) {
             const u32 p = scaler::tracked_alloc(h, 8, sp());
             // The size is chosen so that the sum with the bookkeeping wraps: (0xFFFFFFFF -
             // SCALER_BLOCK_EXTRA + 1) + SCALER_BLOCK_EXTRA is 2^32, which is 0 in 32 bits. An
             // unchecked sum would ask the host for 0 bytes.
             f_003f16c0(h, p, 0xFFFFFFFFu - SCALER_BLOCK_EXTRA + 1, 0, sp());
         }},
        {"allocation without a handler during an operation", SCALER_NO_HANDLER_FOR_ALLOC,
         [](u32) { scaler::tracked_alloc(0, 4, sp()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two of the bodies leave the allowance at 0, so it is lifted before the handler is made
        // and again after the body; otherwise one case's refusal would reach the next.
        raw().fail_after = ~0u;
        // Counted before the handler exists. Equality at the end therefore covers the handler's
        // own memory as well as the blocks, although the test never destroys h itself.
        const size_t before = raw().live.size();
        const u32 h = new_handler(96);
        EXPECT_EQ(guarded(h, [&] { c.body(h); }), c.code);
        raw().fail_after = ~0u;
        EXPECT_EQ(raw().live.size(), before) << "the handler keeps nothing after an error";
        EXPECT_EQ(scaler::active(), 0u);
    }
}

// Creation happens before there is a jump buffer to raise through, so the failure comes back as a
// null handler and a code written through the first argument.
TEST(ScalerMemory, CreateReportsShortMemoryWithoutAJump) {
    ensure_environment();
    raw().fail_after = 1;  // the record, not the slot table
    s32 e = 0;
    EXPECT_EQ(lo32(f_003f11a0(gaddr(&e), 16, 0, 0, sp())), 0u);
    EXPECT_EQ(e, SCALER_NO_MEMORY);
    raw().fail_after = ~0u;
}

// The third argument picks the work block, here number 2. It counts as lent while workAvailable is
// 0, and the borrower gives it back by writing 1, which the test does by hand.
TEST(ScalerMemory, WorkBlocksAreLentOnceAndReusedAfterGivingBack) {
    ensure_environment();
    const u32 h = new_handler(16);
    ScalerMemory& m = ref<ScalerMemory>(h);
    const u32 a = lo32(f_003f164c(h, 100, 2, 0, sp()));
    EXPECT_EQ(m.workBlock[2], a);
    EXPECT_EQ(m.workAvailable[2], 0);
    const u32 b = lo32(f_003f164c(h, 50, 2, 0, sp()));  // lent out: a fresh block
    EXPECT_NE(b, a);
    // The extra block did not replace work block 2, so its borrower frees it like an ordinary
    // block.
    f_003f12e8(h, b, 0, 0, sp());
    m.workAvailable[2] = 1;
    EXPECT_EQ(lo32(f_003f164c(h, 80, 2, 0, sp())), a);  // fits: the same block
    m.workAvailable[2] = 1;
    const u32 c = lo32(f_003f164c(h, 200, 2, 0, sp()));  // grows
    EXPECT_EQ(m.workCapacity[2], 200u);
    EXPECT_EQ(m.workBlock[2], c);
    const size_t before = raw().live.size();
    f_003f13b0(h, 0, 0, 0, sp());
    EXPECT_EQ(m.workBlock[2], 0u);
    EXPECT_EQ(m.liveBlocks, 0);
    // One raw block, the work block, went back. The handler record is still live, which is why m
    // can be read until the destroying call below.
    EXPECT_EQ(raw().live.size(), before - 1);
    f_003f1468(h, 0, 0, 0, sp());
}

// A raise that no operation can receive stops the run with a fatal line instead of returning into
// code that cannot go on (or jumping into a frame that has returned).
TEST(ScalerMemory, RaisesOutsideAnOperationStopTheRun) {
    ensure_environment();
    // The raise ends the process, so it runs in a child, and the parent judges the exit status and
    // the error text.
    const auto r1 = cvtest::run_in_child([] {
        ensure_environment();
        scaler::tracked_alloc(0, 4, sp());
    });
    EXPECT_EQ(r1.status, 3);
    EXPECT_NE(r1.err.find("!! font scaler error 10011"), std::string::npos) << r1.err;
    const auto r2 = cvtest::run_in_child([] {
        ensure_environment();
        const u32 h = new_handler(4);
        guarded(h, [] {});  // armed and disarmed again
        const u32 p = scaler::tracked_alloc(h, 4, sp());
        // Byte 4 of a 4-byte block is its first guard byte. The damage is of the same kind as in
        // the first case of the table above, but here no operation is there to receive the code.
        ref<u8>(p + 4) = 0;
        f_003f12e8(h, p, 0, 0, sp());
    });
    EXPECT_EQ(r2.status, 3);
    EXPECT_NE(r2.err.find("!! font scaler error 10009 raised outside any scaler operation"),
              std::string::npos)
        << r2.err;
}

// A raise through a handler that is not armed (a stream made by another handler) reaches the
// operation in progress, which releases its own handler only.
TEST(ScalerMemory, RaiseThroughAnotherHandlerReachesTheOperationInProgress) {
    ensure_environment();
    const u32 other = new_handler(4);
    const u32 h = new_handler(4);
    EXPECT_EQ(guarded(h, [&] { scaler::raise(other, SCALER_READ_PAST_END, sp()); }), SCALER_READ_PAST_END);
    // The live set is keyed by address, and a handler's address is in it. The other handler
    // survives and must be destroyed by hand; h is already gone and must not be.
    EXPECT_TRUE(raw().live.count(other));
    EXPECT_FALSE(raw().live.count(h));
    f_003f1468(other, 0, 0, 0, sp());
}

// ---- fixed point ----

TEST(ScalerFixedPoint, ProductsQuotientsSineAndLength) {
    // Operands are raw fixed-point values. In 16.16, -1.5 is -0x18000; in 26.6, 64 is 1, so -128
    // by 96 is -2 times 1.5 and gives -192; in 2.14, 0xE000 is -0.5 as a signed 16-bit value. For
    // -1 by 0x8000 the exact result is half a unit below zero and must become 0, where an
    // arithmetic shift would give -1.
    struct Case {
        const char* what;
        u64 (*fn)(u32, u32, u32, u32, u32);
        s32 a, b, want;
    } cases[] = {
        {"1 x 1", f_003f1804, 0x10000, 0x10000, 0x10000},
        {"-1.5 x 2", f_003f1804, -0x18000, 0x20000, -0x30000},
        {"truncates toward zero", f_003f1804, -1, 0x8000, 0},
        {"26.6", f_003f187c, 64, 64, 64},
        {"26.6 negative", f_003f187c, -128, 96, -192},
        {"2.14 by 1.0", f_003f18f8, 0x10000, 0x4000, 0x10000},
        {"2.14 by -0.5", f_003f18f8, 0x10000, 0xE000, -0x8000},
        {"1 / 3", f_003f1968, 0x10000, 0x30000, 0x5555},
        {"-6 / 4", f_003f1968, -0x60000, 0x40000, -0x18000},
        {"by zero", f_003f1968, 0x12345, 0, 0},
        {"length 3,4", f_003f1ebc, 0x30000, 0x40000, 0x50000},
        {"length 0,-5", f_003f1ebc, 0, -5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const s32 got = s32(lo32(c.fn(u32(c.a), u32(c.b), 0, 0, 0)));
        // The length is an approximation and gets a tolerance of 4 units; products and quotients
        // must match to the bit.
        if (c.fn == f_003f1ebc)
            EXPECT_NEAR(got, c.want, 4);
        else
            EXPECT_EQ(got, c.want);
    }
    EXPECT_LE(s32(f_003f1a00(0, 0, 0, 0, 0)), 4);
    EXPECT_EQ(s32(f_003f1a00(0x5A0000, 0, 0, 0, 0)), 0x10000);
    EXPECT_EQ(s32(f_003f1a00(u32(-0x10000), 0, 0, 0, 0)), s32(f_003f1a00(0, 0, 0, 0, 0)));
    // The angle is in degrees as 16.16, so 0x2D0000 is 45. The exact sine would be about 46341,
    // and the expected value pins the routine's own approximation.
    EXPECT_EQ(s32(f_003f1a00(0x2D0000, 0, 0, 0, 0)), 46343);
    // The angle's clamp at both ends: past each end, the end, the value just inside.
    const auto sine = [](s32 a) { return s32(f_003f1a00(u32(a), 0, 0, 0, 0)); };
    EXPECT_EQ(sine(0x5A0001), sine(0x5A0000));
    EXPECT_EQ(sine(0x7FFFFFFF), 0x10000);
    EXPECT_EQ(sine(0xB40000), 0x10000) << "180 degrees count as 90";
    EXPECT_EQ(sine(0x1000000), 0x10000);
    EXPECT_NEAR(sine(0x59FFFF), 0x10000, 40);
    EXPECT_EQ(sine(-1), sine(0));
    EXPECT_EQ(sine(s32(0x80000000u)), sine(0));
    EXPECT_NEAR(sine(0x10000), std::sin(M_PI / 180) * 65536, 40);
    for (int deg = 0; deg <= 90; deg += 5) {
        const double want = std::sin(deg * M_PI / 180) * 65536;
        // 40 units of 1/65536 are about 0.0006.
        EXPECT_NEAR(s32(f_003f1a00(u32(deg << 16), 0, 0, 0, 0)), want, 40) << deg;
    }
}

// ---- name table ----

u64 compare_name(u32 context, u32 name, u32 key, u32, u32) {
    // The context is the address of the name list and the key an index into it. A key outside the
    // list counts as different instead of reading past its end.
    const auto& names = *ptr<std::vector<std::string>>(context);
    return key < names.size() && names[key] == ptr<char>(name) ? 1 : 0;
}

TEST(ScalerNameTable, SlotCountsLookupsAndUpdates) {
    ensure_environment();
    const u32 h = new_handler(16);
    // The slot counts are primes larger than n, and 11 is also what 0 and 1 names get. No
    // comparison function is passed, which is enough because these tables are not searched.
    for (auto [n, slots] : {std::pair{391, 659}, {256, 431}, {10, 23}, {0, 11}, {1, 11}}) {
        const u32 t = lo32(f_003f1d1c(h, u32(n), 0, 0, sp()));
        EXPECT_EQ(ref<s32>(t + 20), slots) << n;
        f_003f1b3c(t, 0, 0, 0, sp());
    }
    // The third name has bytes above 0x7F, so storing and finding it must treat such bytes alike.
    static std::vector<std::string> names = {"space", "A", "\xC3\xA9t\xE9", "zero"};
    const u32 cmp = make_stub("font_test_compare", &compare_name);
    const u32 t = lo32(f_003f1d1c(h, 4, cmp, gaddr(&names), sp()));
    u16 v = 0;
    // A miss returns 0 and still writes 0xFFFF; v starts at 0 so that the write can be seen.
    EXPECT_EQ(lo32(f_003f1ab0(t, 7, gaddr(&v), 0, sp())), 0u);
    EXPECT_EQ(v, 0xFFFF);
    for (u32 k = 0; k < names.size(); k++)
        EXPECT_EQ(lo32(f_003f1cac(t, k, 100 + k, gaddr(names[k].c_str()), sp())), 0u);
    EXPECT_EQ(lo32(f_003f1cac(t, 1, 555, gaddr("A"), sp())), 1u);  // the same name again: updated
    // The count stays at 4, because the second "A" replaced the value 101 with 555 and added no
    // entry.
    EXPECT_EQ(ref<s32>(t + 8), 4);
    EXPECT_EQ(lo32(f_003f1b7c(t, gaddr("A"), gaddr(&v), 0, sp())), 1u);
    EXPECT_EQ(v, 555);
    EXPECT_EQ(lo32(f_003f1b7c(t, gaddr(names[2].c_str()), gaddr(&v), 0, sp())), 1u);
    EXPECT_EQ(v, 102);
    EXPECT_EQ(lo32(f_003f1ab0(t, 3, gaddr(&v), 0, sp())), 1u);
    EXPECT_EQ(v, 103);
    EXPECT_EQ(lo32(f_003f1b7c(t, gaddr("B"), gaddr(&v), 0, sp())), 0u);
    f_003f1b3c(t, 0, 0, 0, sp());
    EXPECT_EQ(ref<ScalerMemory>(h).liveBlocks, 0);
    f_003f1468(h, 0, 0, 0, sp());
}

}  // namespace
