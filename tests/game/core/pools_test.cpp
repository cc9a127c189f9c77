// FixedPool set-up and the ChunkArena: first chunk, bump allocation, aligned allocation, growth,
// exhaustion of its allocate callback and release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "heap_check.h"

using namespace coretest;

namespace {

u32 pool_setup(FixedPool& p, u32 mem, u32 size, u32 esize, u32 align) {
    return lo32(f_00293380(gaddr(&p), mem, size, esize, StackArgs(SP(), {align}).sp));
}

TEST(FixedPoolSetUp, CasesTable) {
    ensure_environment();
    alignas(16) static u8 area[2048];
    u32 a = gaddr(area);
    struct Case {
        u32 offset, size, esize, align;
        u32 start, count, esize_out;
    } cases[] = {
        {0, 928, 232, 4, 0, 4, 232},  // four elements, ends at start + 928
        {0, 930, 232, 4, 0, 4, 232},  // the rest is unused
        {1, 100, 10, 4, 4, 9, 10},    // start rounded up to the alignment
        {0, 100, 3, 0, 0, 25, 4},     // alignment 0 counts as 1; small elements become 4
        {0, 100, 2, 8, 0, 12, 8},     // small elements become the alignment
        {0, 100, 0, 16, 0, 6, 16},    //
        {3, 10, 4, 16, 16, 0, 4},     // the area ends before the first aligned start
    };
    for (const Case& c : cases) {
        FixedPool p = {0x99, 0, 0, 0};
        u32 end = pool_setup(p, a + c.offset, c.size, c.esize, c.align);
        EXPECT_EQ(p.free_list, 0u);
        EXPECT_EQ(p.start, a + c.start) << c.offset << "/" << c.size;
        EXPECT_EQ(p.element_size, c.esize_out) << c.offset << "/" << c.size;
        EXPECT_EQ(p.end, p.start + c.count * c.esize_out) << c.offset << "/" << c.size;
        EXPECT_EQ(end, p.end);
    }
    FixedPool untouched = {1, 2, 3, 4};
    EXPECT_EQ(pool_setup(untouched, 0, 100, 8, 4), 3u);
    EXPECT_EQ(untouched.start, 2u);
}

// Chunk callbacks over the host heap that record what they were asked; they can be made to fail.
struct Host {
    std::vector<u32> asked, freed;
    u32 fail = 0;
    u32 grant_extra = 0;
} g_host;

uint64_t host_alloc(u32 size, u32 size_ptr, u32 user, u32, u32) {
    g_host.asked.push_back(size);
    if (g_host.fail) return 0;
    u32 n = size + g_host.grant_extra;
    if (size_ptr) ref<u32>(size_ptr) = n;
    return ret(gaddr(std::aligned_alloc(8, (n + 7) & ~7u)));
}
uint64_t host_free(u32 chunk, u32 user, u32, u32, u32) {
    g_host.freed.push_back(chunk);
    std::free(ptr<void>(chunk));
    return ret(user);
}

class Arena : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override {
        g_host = Host{};
        cb_alloc = make_stub("test_arena_alloc", host_alloc);
        cb_free = make_stub("test_arena_free", host_free);
        owner[1] = gaddr(&a);
    }
    void set_up(u32 size) { f_0029b168(gaddr(&a), 0, size, cb_alloc, StackArgs(SP(), {cb_free, 0x31}).sp); }
    u32 alloc(u32 n) { return lo32(f_0029abe4(gaddr(owner), n, 0, 0, SP())); }
    u32 aligned(u32 n, u32 al, u32 off) {
        return lo32(f_0029abd0(gaddr(owner), n, 0, 0, StackArgs(SP(), {al, off}).sp));
    }

    ChunkArena a{};
    u32 owner[2] = {0, 0};
    u32 cb_alloc = 0, cb_free = 0;
};

TEST_F(Arena, NoChunkUntilNeededThenBumpAllocation) {
    set_up(0xFFFFFFFFu);
    EXPECT_EQ(a.current, 0u);
    EXPECT_EQ(a.chunk_size, 8192u);
    EXPECT_TRUE(g_host.asked.empty());
    u32 p = alloc(5);
    ASSERT_NE(p, 0u);
    ASSERT_EQ(g_host.asked.size(), 1u);
    EXPECT_GE(g_host.asked[0], 8192u);
    EXPECT_EQ(p, (a.current + 8 + 7) & ~7u);
    EXPECT_EQ(alloc(9), p + 8);  // rounded up to 8, no header
    EXPECT_EQ(a.object_start, p + 24);
    EXPECT_EQ(a.object_end, a.object_start);
    u32 q = aligned(10, 64, 8);
    EXPECT_EQ((q + 8) % 64, 0u);
    EXPECT_EQ(a.object_start, q + 16);
}

TEST_F(Arena, FirstChunkRulesAndGrowthCopiesTheObject) {
    set_up(100);  // sizes below 12 become 12; this one is kept
    ASSERT_EQ(g_host.asked.size(), 1u);
    EXPECT_EQ(g_host.asked[0], 100u);
    u32 first = a.current;
    EXPECT_EQ(ref<ArenaChunk>(first).prev, 0u);
    EXPECT_EQ(ref<ArenaChunk>(first).end, first + 100);
    EXPECT_EQ(lo32(f_0029b0a0(gaddr(&a), 0, 0, 0, StackArgs(SP(), {0, 0}).sp)), 0u);  // already has one
    // An object under construction moves with a grow.
    a.object_end = a.object_start + 16;
    std::memcpy(ptr<void>(a.object_start), "sixteen bytes!!", 16);
    g_host.grant_extra = 24;  // the callback may hand out more
    EXPECT_EQ(lo32(f_0029b5b0(gaddr(&a), 1000, 0, 0, SP())), 1u);
    EXPECT_EQ(g_host.asked.back(), 8192u);  // 1000 + 16 + 4 + 4104 is below the minimum
    EXPECT_EQ(ref<ArenaChunk>(a.current).prev, first);
    EXPECT_EQ(a.chunk_end, a.current + 8192 + 24);
    EXPECT_STREQ(ptr<char>(a.object_start), "sixteen bytes!!");
    EXPECT_EQ(a.object_end, a.object_start + 16);
    u32 big = 20000;
    EXPECT_EQ(lo32(f_0029b5b0(gaddr(&a), big, 0, 0, SP())), 1u);
    EXPECT_EQ(g_host.asked.back(), big + 16 + 4 + 4104);
}

TEST_F(Arena, ExhaustedCallbackLeavesTheArenaAsItWas) {
    set_up(0xFFFFFFFFu);
    g_host.fail = 1;
    EXPECT_EQ(alloc(10), 0u);
    EXPECT_EQ(aligned(10, 16, 0), 0u);
    EXPECT_EQ(a.current, 0u);
    EXPECT_EQ(a.object_start, 0u);
    g_host.fail = 0;
    u32 p = alloc(8000);
    ASSERT_NE(p, 0u);
    ChunkArena before = a;
    g_host.fail = 1;
    EXPECT_EQ(alloc(4090), 0u);  // the rest of the chunk is too small
    EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
}

TEST_F(Arena, ReleaseAllGivesEveryChunkBackNewestFirst) {
    set_up(0);
    alloc(8000);
    alloc(8000);
    alloc(8000);
    std::vector<u32> chain;
    for (u32 c = a.current; c; c = ref<ArenaChunk>(c).prev) chain.push_back(c);
    ASSERT_EQ(chain.size(), 3u);
    // Cleanup records: two inside the newest chunk, then one elsewhere.
    u32 rec[3][2];
    rec[0][0] = gaddr(rec[1]), rec[0][1] = chain[0] + 16;
    rec[1][0] = gaddr(rec[2]), rec[1][1] = chain[0] + 32;
    rec[2][0] = 0, rec[2][1] = 0x10;
    a.cleanup = gaddr(rec[0]);
    u32 r = lo32(f_0029bf70(gaddr(&a), 0, 0, 0, SP()));
    EXPECT_EQ(r, 0x31u);  // the last callback's answer
    EXPECT_EQ(g_host.freed, chain);
    EXPECT_EQ(a.cleanup, gaddr(rec[2]));
    EXPECT_EQ(a.current, 0u);
    EXPECT_EQ(a.chunk_end, 0u);
    EXPECT_EQ(a.object_start, 0u);
    // Usable again with the stored callbacks.
    EXPECT_NE(lo32(f_0029b0a0(gaddr(&a), 0, 0, 0, StackArgs(SP(), {0, 0}).sp)), 0u);
    EXPECT_EQ(g_host.asked.back(), 8192u);
    EXPECT_EQ(lo32(f_0029bf5c(gaddr(&a), 0, 0, 0, SP())), gaddr(&a));
}

TEST_F(Arena, DefaultCallbacksUseTheGlobalHeap) {
    f_0029b168(gaddr(&a), 0, 0, 0, StackArgs(SP(), {0, 0}).sp);
    EXPECT_EQ(a.alloc_cb, g_base + 0x29e930);
    EXPECT_EQ(a.free_cb, g_base + 0x29f120);
    ASSERT_NE(a.current, 0u);
    EXPECT_EQ(heap::chunk_size(a.current - 8), 8200u);
    u32 p = alloc(100);
    std::memset(ptr<void>(p), 1, 100);
    f_0029beac(gaddr(&a), 0, 0, 0, SP());
    EXPECT_EQ(check_heap(ref<Heap>(g_global_heap)), "");
}

}  // namespace
