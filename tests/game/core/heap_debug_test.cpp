// The heap's debug layer: records inside blocks, the new-block fill, the guard area, separate
// record storage, statistics, the delayed-free flush and the text helpers of the block report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game_clock.h"
#include "heap_check.h"

using namespace coretest;
using heap::C;

namespace {

u32 load16(u32 a) { return u32(ptr<u8>(a)[0]) | u32(ptr<u8>(a)[1]) << 8; }

class HeapDebug : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override { t.h().debug_flags = 0xFFFFFFFFu; }

    u32 dalloc(u32 n, u32 flags = 0, const char* name = nullptr, const char* file = nullptr, u32 line = 0) {
        return lo32(f_002a1230(t.addr(), n, flags, 0,
                               StackArgs(SP(), {name ? gaddr(name) : 0, file ? gaddr(file) : 0, line}).sp));
    }
    u32 daligned(u32 n, u32 a, u32 o, u32 flags = 0) {
        return lo32(f_002a0f70(t.addr(), n, a, o, StackArgs(SP(), {flags, 0, 0, 0, 0}).sp));
    }
    // Reads record `id` of a block into `out`; answers the record length (0 when absent).
    u32 record(u32 block, u32 id, void* out = nullptr, u32 max = 0) {
        u32 len = 0xEEEE;
        u32 data = lo32(
            f_0029ca70(t.addr(), block, id, out ? gaddr(out) : 0, StackArgs(SP(), {max, gaddr(&len), 2}).sp));
        EXPECT_EQ(data != 0, len != 0) << "record " << id;
        return len;
    }
    u32 word(u32 block, u32 id) {
        u32 v = 0;
        EXPECT_EQ(record(block, id, &v, 4), 4u) << "record " << id;
        return v;
    }

    TestHeap t;
};

TEST_F(HeapDebug, SmallBlockCarriesTheEnabledRecordsAndTheFill) {
    static const char name[] = "a";
    t.h().record13 = 0x1234;
    u64 number = t.h().alloc_number;
    u32 p = dalloc(10, 0, name);
    ASSERT_NE(p, 0u);
    u32 usable = t.usable(p);
    u32 start = 0;
    u32 area = lo32(f_0029c61c(t.addr(), p, gaddr(&start), 0, SP()));
    EXPECT_EQ(load16(p + usable - 2) + 2, area);
    EXPECT_EQ(start, p + usable - area);
    // records 1, 2, 4, 5 (2 bytes of data), 8, 9 (8 bytes), 10, 12, 13, each with a 4-byte header
    EXPECT_EQ(area, 2u + 8 + 8 + 8 + 6 + 8 + 12 + 8 + 8 + 8);
    for (u32 i = 0; i < start - p; i++) ASSERT_EQ(ptr<u8>(p)[i], 0xCD) << "byte " << i;

    EXPECT_EQ(word(p, DR_HEAP), t.addr());
    EXPECT_EQ(word(p, DR_SIZE), 10u);
    EXPECT_EQ(word(p, DR_ALIGN), 8u);
    char text[8] = {};
    EXPECT_EQ(record(p, DR_NAME, text, sizeof text), 2u);
    EXPECT_STREQ(text, "a");
    EXPECT_EQ(word(p, DR_ZERO), 0u);
    u64 n = 0;
    EXPECT_EQ(record(p, DR_NUMBER, &n, 8), 8u);
    EXPECT_EQ(n, number);
    u32 now = lo32(imp_clock(0, 0, 0, 0, SP())) / 1000000;
    EXPECT_LE(word(p, DR_TIME), now);
    EXPECT_EQ(word(p, DR_SLACK), usable - 10);
    EXPECT_EQ(word(p, DR_VALUE13), 0x1234u);
    for (u32 absent : {u32(DR_FLAGS), u32(DR_PLACE), u32(DR_STACK), u32(DR_GUARD), 14u})
        EXPECT_EQ(record(p, absent), 0u);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapDebug, AllocationNumbersCountUp) {
    u64 a = 0, b = 0;
    u32 p = dalloc(30), q = dalloc(30);
    record(p, DR_NUMBER, &a, 8);
    record(q, DR_NUMBER, &b, 8);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(t.h().alloc_number, b + 1);
}

TEST_F(HeapDebug, FlagsPlaceAndAlignmentRecords) {
    static const char file[] = "game.cpp";
    u32 p = dalloc(50, AF_HIGH | 0x400000, nullptr, file, 77);
    EXPECT_EQ(word(p, DR_FLAGS), AF_HIGH | 0x400000);
    u32 place[2] = {};
    EXPECT_EQ(record(p, DR_PLACE, place, 8), 8u);
    EXPECT_EQ(place[0], gaddr(file));
    EXPECT_EQ(place[1], 77u);
    EXPECT_EQ(record(p, DR_NAME), 0u);  // no name given

    u32 q = daligned(100, 64, 16);
    ASSERT_NE(q, 0u);
    EXPECT_EQ((q + 16) % 64, 0u);
    u32 align[2] = {};
    EXPECT_EQ(record(q, DR_ALIGN, align, 8), 8u);
    EXPECT_EQ(align[0], 64u);
    EXPECT_EQ(align[1], 16u);
    EXPECT_EQ(word(q, DR_SIZE), 100u);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapDebug, GuardAreaIsFilledAndChecked) {
    Heap& h = t.h();
    h.guard_ratio = 0.5f;
    h.guard_min = 8;
    h.guard_max = 64;
    u32 p = dalloc(20);
    u32 len = record(p, DR_GUARD);
    ASSERT_GE(len, 10u);
    u32 start = 0;
    f_0029c61c(t.addr(), p, gaddr(&start), 0, SP());
    // The guard reaches down to the end of the requested bytes.
    EXPECT_EQ(start, p + 20);
    for (u32 i = 20; i < 20 + len; i++) EXPECT_EQ(ptr<u8>(p)[i], 0xAB) << "byte " << i;
    EXPECT_EQ(lo32(f_0029f228(t.addr(), p - 8, 0, 0, SP())), 1u);
    ptr<u8>(p)[21] = 0;
    EXPECT_EQ(lo32(f_0029f228(t.addr(), p - 8, 0, 0, SP())), 0u);
    h.debug_flags &= ~0x800u;
    EXPECT_EQ(lo32(f_0029f228(t.addr(), p - 8, 0, 0, SP())), 1u);  // not checked
    EXPECT_EQ(lo32(f_0029f228(t.addr(), p - 8, 0, 1, SP())), 0u);  // forced
    // Guard sizes: ratio, minimum and maximum.
    struct Case {
        float ratio;
        u32 n, size;
    } cases[] = {{0.5f, 20, 10}, {0.5f, 2, 8},    {0.5f, 1000, 64},
                 {0.0f, 100, 8}, {-1.0f, 100, 8}, {1e30f, 100, 64}};
    for (const Case& c : cases) {
        h.guard_ratio = c.ratio;
        EXPECT_EQ(lo32(f_0029c1ec(t.addr(), c.n, 0, 0, SP())), c.size) << c.ratio << " x " << c.n;
    }
}

// A debug allocation writes its records as the general record writer of a new block (one record
// at a time through the record area) writes them for the same layout: the same bytes over the
// whole usable area, for every mix of names, places, flags, alignment and guard.
TEST_F(HeapDebug, AllocationRecordsMatchTheGeneralRecordWriter) {
    static const char name[] = "vertex_buffer", file[] = "mesh.cpp";
    struct Case {
        u32 n, flags, align, offset;
        const char* name;
        const char* file;
        u32 line;
        float guard;
    } cases[] = {
        {10, 0, 0, 0, nullptr, nullptr, 0, 0.0f},     {1, 0, 0, 0, name, nullptr, 0, 0.0f},
        {50, AF_HIGH, 0, 0, nullptr, file, 12, 0.0f}, {37, 0x400000, 0, 0, name, file, 9, 0.5f},
        {100, 0, 64, 16, nullptr, nullptr, 0, 0.0f},  {24, 0, 32, 0, nullptr, nullptr, 0, 0.25f},
        {300, 0, 16, 4, nullptr, nullptr, 0, 1.0f},   {3, 0, 0, 0, nullptr, nullptr, 0, 2.0f},
    };
    Heap& h = t.h();
    h.guard_min = 4;
    h.guard_max = 40;
    h.record13 = 0xBEEF;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.n << " align " << c.align << " guard " << c.guard);
        h.guard_ratio = c.guard;
        h.debug_flags = c.guard > 0.0f ? 0xFFFFFFFFu : ~0x800u;
        const u32 p = c.align ? daligned(c.n, c.align, c.offset, c.flags)
                              : dalloc(c.n, c.flags, c.name, c.file, c.line);
        ASSERT_NE(p, 0u);
        const u32 usable = t.usable(p);
        const std::string written(ptr<char>(p), usable);
        const u64 number = h.alloc_number;

        // The same block rewritten by the general writer, with the allocation's per-call fields
        // and number back in place. The time record holds processor seconds: a second passing
        // between the two writes changes it, so a mismatch is tried once more.
        std::string general;
        for (int attempt = 0; attempt < 2 && general != written; attempt++) {
            h.cur_name = c.name ? gaddr(c.name) : 0;
            h.cur_file = c.file ? gaddr(c.file) : 0;
            h.cur_line = c.line;
            h.alloc_number = number - 1;
            alignas(8) DebugLayout L{};
            f_0029c28c(t.addr(), gaddr(&L), c.n, c.flags,
                       StackArgs(SP(), {c.align ? c.align : 8, c.offset}).sp);
            ASSERT_EQ(lo32(f_002a0974(t.addr(), p, gaddr(&L), 1, SP())), 1u);
            h.cur_name = h.cur_file = h.cur_line = 0;
            h.alloc_number = number;
            general.assign(ptr<char>(p), usable);
        }
        ASSERT_EQ(written.size(), general.size());
        for (u32 i = 0; i < usable; i++) ASSERT_EQ(u8(written[i]), u8(general[i])) << "byte " << i;
        EXPECT_GT(load16(p + usable - 2), 0u);
    }
    EXPECT_EQ(check_heap(h), "");
}

TEST_F(HeapDebug, RecordAreaSetAndFind) {
    u8 area[40] = {};
    u32 a = gaddr(area);
    u32 v1 = 0x11111111, v2 = 0x22;
    u32 d1 = lo32(f_0029b700(a, 40, 3, gaddr(&v1), StackArgs(SP(), {4}).sp));
    EXPECT_EQ(d1, a + 40 - 2 - 4 - 4);
    EXPECT_EQ(load16(a + 38), 8u);
    EXPECT_EQ(lo32(f_0029b700(a, 40, 3, gaddr(&v2), StackArgs(SP(), {1}).sp)), d1);  // shorter: rest zeroed
    EXPECT_EQ(load32(d1), 0x22u);  // the record data need not be word-aligned
    EXPECT_EQ(lo32(f_0029b700(a, 40, 3, gaddr(&v1), StackArgs(SP(), {8}).sp)), 0u);  // cannot grow
    EXPECT_EQ(load32(d1), 0u);
    EXPECT_EQ(lo32(f_0029b700(a, 40, 5, 0, StackArgs(SP(), {26}).sp)), a);  // fills the area exactly
    EXPECT_EQ(lo32(f_0029b700(a, 40, 6, 0, StackArgs(SP(), {1}).sp)), 0u);  // no room left
    u32 len = 9;
    EXPECT_EQ(lo32(f_0029b88c(a, 40, 5, 0, StackArgs(SP(), {0, gaddr(&len)}).sp)), a);
    EXPECT_EQ(len, 26u);
    EXPECT_EQ(lo32(f_0029b88c(a, 40, 9, 0, StackArgs(SP(), {0, gaddr(&len)}).sp)), 0u);
    EXPECT_EQ(len, 0u);
}

TEST_F(HeapDebug, StatisticsCountBlocksAndBytes) {
    Heap& h = t.h();
    h.stats_enabled = 1;
    u32 p = dalloc(100), q = dalloc(1000);
    u32 area_p = lo32(f_0029c61c(t.addr(), p, 0, 0, SP())),
        area_q = lo32(f_0029c61c(t.addr(), q, 0, 0, SP()));
    u32 chunk_bytes = csize(p - 8) + csize(q - 8);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_CUR_BLOCKS], 2u);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_ALLOCS], 2u);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_PEAK_BLOCKS], 2u);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_CUR_BYTES], chunk_bytes);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_PEAK_BYTES], chunk_bytes);
    EXPECT_EQ(h.stats[STAT_OVERHEAD][STAT_CUR_BYTES], 16u);
    EXPECT_EQ(h.stats[STAT_DEBUG][STAT_ALLOC_BYTES], area_p + area_q);
    EXPECT_EQ(h.stats[STAT_USER][STAT_CUR_BYTES], chunk_bytes - 8 - area_p - area_q);
    // A free through the statistics path.
    f_0029c6a4(t.addr(), p - 8, 0, 0, SP());
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_CUR_BLOCKS], 1u);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_FREES], 1u);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_FREED_BYTES], csize(p - 8));
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_PEAK_BLOCKS], 2u);
    EXPECT_EQ(h.stats[STAT_DEBUG][STAT_FREED_BYTES], area_p);
    // Off: only the allocation number moves.
    h.stats_enabled = 0;
    u64 before = h.stats[STAT_CHUNK][STAT_ALLOCS], number = h.alloc_number;
    dalloc(10);
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_ALLOCS], before);
    EXPECT_EQ(h.alloc_number, number + 1);
}

TEST_F(HeapDebug, DelayedFreeFlush) {
    Heap& h = t.h();
    EXPECT_EQ(lo32(f_0029fad4(t.addr(), 0, 0, 0, SP())), 0u);  // empty list: nothing happens
    EXPECT_EQ(h.flush_depth, 0u);
    // Two blocks put on the list by hand (nothing in the game does this).
    u32 hd = gaddr(&h.delayed);
    u32 blocks[2];
    for (u32& b : blocks) {
        b = t.alloc(200);
        std::memset(ptr<void>(b), 0xDE, 200);
        u32 c = b - 8;
        C(c).fd = hd;
        C(c).bk = C(hd).bk;
        C(C(hd).bk).fd = c;
        C(hd).bk = c;
        h.delayed_count++;
        h.delayed_bytes += csize(c);
    }
    EXPECT_EQ(lo32(f_0029fad4(t.addr(), 1, 1, 0, SP())), 1u);  // down to one entry
    EXPECT_EQ(h.delayed_count, 1u);
    EXPECT_EQ(t.usable(blocks[1]), 0xFFFFFFFFu);  // the last entry went first
    EXPECT_EQ(lo32(f_0029fad4(t.addr(), 0, 0, 0, SP())), 1u);
    EXPECT_EQ(h.delayed_count, 0u);
    EXPECT_EQ(h.delayed_bytes, 0u);
    EXPECT_EQ(C(hd).bk, hd);
    EXPECT_EQ(check_heap(h), "");
}

// On a clock that stands still within a frame (a fixed step, a recording, one played back) a
// block's time record, and the stamp the delayed frees are timed by, are the game's processor
// seconds of the frame, from its first frame over each second it passes: the same in every run.
TEST_F(HeapDebug, OnAFixedClockTheTimeStampIsTheFramesProcessorSeconds) {
    game_clock::set_step_ms(700);
    for (u32 want : {0u, 1u, 2u, 2u, 3u, 4u}) {
        game_clock::frame();
        SCOPED_TRACE(testing::Message() << "at " << game_clock::processor_us() << " us");
        EXPECT_EQ(lo32(f_0029b9d4(0, 0, 0, 0, SP())), want);
        const u32 p = dalloc(10);
        EXPECT_EQ(word(p, DR_TIME), want);
        t.free(p);
    }
    game_clock::set_step_ms(0);
}

TEST_F(HeapDebug, OversizedRequestFails) {
    EXPECT_EQ(dalloc(0xFFFFFFF0u), 0u);
    EXPECT_EQ(daligned(0xFFFFFF00u, 64, 0), 0u);
}

// Separate record storage through a table whose callbacks use the host heap.
uint64_t table_alloc(u32 size, u32, u32, u32, u32) { return ret(gaddr(std::calloc(1, size))); }
uint64_t table_free(u32 block, u32, u32, u32, u32) {
    std::free(ptr<void>(block));
    return 0;
}

TEST_F(HeapDebug, SeparateStorageKeepsRecordsOutsideTheBlock) {
    Heap& h = t.h();
    h.separate = 1;
    h.debug_location = 1;
    h.table.min_buckets = 5;
    h.table.alloc_cb = make_stub("test_table_alloc", table_alloc);
    h.table.free_cb = make_stub("test_table_free", table_free);
    u32 p = dalloc(40);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(load16(p + t.usable(p) - 2), 0u);  // nothing inline
    EXPECT_EQ(word(p, DR_SIZE), 40u);
    EXPECT_EQ(word(p, DR_HEAP), t.addr());
    EXPECT_EQ(h.table.entries, 1u);
    u32 e = lo32(f_0029c5b4(gaddr(&h.table), p, 0, 0, SP()));
    ASSERT_NE(e, 0u);
    u32 buf = ref<DebugTableEntry>(e).buffer;
    EXPECT_TRUE(C(buf - 8).size & CHUNK_DEBUG);
    EXPECT_GT(load16(buf), 8u);  // the buffer's own length
    EXPECT_LE(load16(buf), t.usable(buf));
    for (int i = 0; i < 20; i++) ASSERT_NE(dalloc(10 + i), 0u);  // the table grows
    EXPECT_EQ(h.table.entries, 21u);
    EXPECT_GE(h.table.bucket_count, 21u);
    EXPECT_EQ(word(p, DR_SIZE), 40u);
    EXPECT_EQ(check_heap(h), "");
}

TEST_F(HeapDebug, BlockReportLine) {
    static const char name[] = "texture";
    static const char file[] = "render.cpp";
    u32 p = dalloc(30, AF_HIGH, name, file, 12);
    char buf[600];
    u32 n = lo32(f_0029cbc8(t.addr(), p - 8, gaddr(buf), sizeof buf, SP()));
    std::string line(buf, n);
    char addr[16];
    std::snprintf(addr, sizeof addr, "0x%08x\t", p);
    EXPECT_EQ(line.rfind(addr, 0), 0u) << line;
    EXPECT_NE(line.find("\ttexture\t"), std::string::npos) << line;
    EXPECT_NE(line.find("render.cpp:12\t"), std::string::npos) << line;
    EXPECT_NE(line.find("flags:high "), std::string::npos) << line;
    EXPECT_NE(line.find("cd cd cd"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(std::strlen(buf), n);
    // A small buffer gets only what fits, always terminated.
    char small[24];
    std::memset(small, 'x', sizeof small);
    u32 m = lo32(f_0029cbc8(t.addr(), p - 8, gaddr(small), sizeof small, SP()));
    EXPECT_LT(m, sizeof small);
    EXPECT_EQ(small[m], 0);
}

TEST(HeapDebugText, HexDump) {
    ensure_environment();
    const u8 bytes[] = {0x41, 0x22, 0x7F, 0x00, 0x7E};
    char b8[18];
    u16 b16[18];
    EXPECT_EQ(lo32(f_0029b370(gaddr(bytes), 5, gaddr(b8), gaddr(b16), StackArgs(SP(), {18}).sp)), 4u);
    EXPECT_STREQ(b8, "41 22 7f 00\tA... ");
    std::string wide;
    for (int i = 0; i < 17; i++) wide += char(b16[i]);
    EXPECT_EQ(wide, std::string("41 22 7f 00\tA.\x7f. "));
    EXPECT_EQ(b16[17], 0);
    // No room for any byte: blanks only, and nothing written before the buffer.
    char tiny[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(lo32(f_0029b370(gaddr(bytes), 5, gaddr(tiny) + 1, 0, StackArgs(SP(), {3}).sp)), 0u);
    EXPECT_EQ(std::string(tiny, 4), std::string("x  \0", 4));
}

TEST(HeapDebugText, WordListAndFillCheck) {
    ensure_environment();
    const u32 words[] = {1, 0xDEADBEEF};
    char buf[64];
    EXPECT_EQ(lo32(f_0029b2e8(gaddr(words), 0, gaddr(buf), 64, SP())), 0u);
    EXPECT_EQ(lo32(f_0029b2e8(gaddr(words), 2, gaddr(buf), 19, SP())), 0u);
    EXPECT_EQ(lo32(f_0029b2e8(gaddr(words), 2, gaddr(buf), 64, SP())), 21u);
    EXPECT_STREQ(buf, "0x00000001 0xdeadbeef");
    EXPECT_EQ(lo32(f_0029b2e8(gaddr(words), 2, gaddr(buf), 21, SP())), 10u);
    EXPECT_STREQ(buf, "0x00000001");

    const u8 same[] = {7, 7, 7, 7}, other[] = {7, 7, 8};
    EXPECT_EQ(lo32(f_0029b214(gaddr(same), 4, 7, 0, SP())), 1u);
    EXPECT_EQ(lo32(f_0029b214(gaddr(other), 3, 7, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_0029b214(gaddr(other), 0, 9, 0, SP())), 1u);
}

TEST(HeapDebugGlobal, HeapAllocatorBlocksCarryRecords) {
    ensure_environment();
    u32 a = lo32(f_0036fd50(0, 0, 0, 0, SP()));
    ASSERT_EQ(a, gaddr(&g_static_heap_allocator));
    Heap& h = ref<Heap>(g_global_heap);
    EXPECT_EQ(h.debug_flags, 0xFFFFFFFFu);
    u32 p = lo32(vcall(a, ALLOC_ALIGNED, 24, 0, 0, StackArgs(SP(), {4, 0}).sp));
    ASSERT_NE(p, 0u);
    EXPECT_EQ(p % 8, 0u);
    u32 size = 0, len = 0;
    EXPECT_NE(
        lo32(f_0029ca70(g_global_heap, p, DR_SIZE, gaddr(&size), StackArgs(SP(), {4, gaddr(&len), 2}).sp)),
        0u);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(ptr<u8>(p)[23], 0xCD);
    vcall(a, ALLOC_FREE, p, 0, 0, SP());
    EXPECT_EQ(check_heap(h), "");
}

}  // namespace
