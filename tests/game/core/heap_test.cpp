// The heap: bin indexes, request sizes, fast lists, top, placement around the boundary, aligned
// allocation, reallocation, mapped blocks, segments, options, hooks and the out-of-memory path.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "heap_check.h"
#include "libc.h"
#include "threads.h"

using namespace coretest;
using heap::C;

namespace {

class HeapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

TEST_F(HeapTest, BinIndexOfChunkSizes) {
    struct Case {
        u32 size, bin;
    } cases[] = {{16, 2},       {504, 63},     {512, 64},     {2104, 88},       {2112, 95},
                 {10744, 111},  {10752, 112},  {45048, 120},  {45056, 120},     {163832, 123},
                 {163840, 124}, {786424, 126}, {786432, 126}, {0x7FFFFFF8, 126}};
    for (const Case& c : cases) EXPECT_EQ(heap::bin_index(c.size), c.bin) << "size " << c.size;
    for (u32 b = 89; b <= 94; b++)
        for (u32 s = 512; s < 0x200000; s += 8) ASSERT_NE(heap::bin_index(s), b) << "size " << s;
}

TEST_F(HeapTest, RequestSizesAndTheirLimits) {
    TestHeap t;
    struct Case {
        u32 request, chunk;
    } cases[] = {{0, 16}, {5, 16}, {12, 16}, {13, 24}, {20, 24}, {21, 32}, {100, 104}, {1000, 1008}};
    for (const Case& c : cases) {
        u32 p = t.alloc(c.request);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(csize(p - 8), c.chunk) << "request " << c.request;
        EXPECT_EQ(t.usable(p), c.chunk - 4);
    }
    EXPECT_EQ(t.alloc(0xFFFFFFF8u), 0u);
    EXPECT_EQ(t.alloc(0xFFFFFFFFu), 0u);
    EXPECT_EQ(t.alloc(0x80000000u), 0u);
    EXPECT_EQ(t.usable(0), 0xFFFFFFFFu);
    t.free(0);  // no-op
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, FastListsAreLastInFirstOutAndServeLowRequestsOnly) {
    TestHeap t;
    u32 a = t.alloc(20), b = t.alloc(20), guard = t.alloc(20);
    t.free(a);
    t.free(b);
    EXPECT_EQ(t.h().fast[24 / 8 - 2], b - 8);
    EXPECT_EQ(C(b - 8).size & CHUNK_FAST, CHUNK_FAST);
    EXPECT_EQ(check_heap(t.h()), "");
    u32 high = t.alloc(20, AF_HIGH);
    EXPECT_NE(high, a);
    EXPECT_NE(high, b);
    EXPECT_EQ(t.alloc(20), b);
    EXPECT_EQ(C(b - 8).size & CHUNK_FAST, 0u);
    EXPECT_EQ(t.alloc(20), a);
    EXPECT_EQ(t.alloc(20), guard + 24);  // the lists are empty: from top again
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, FreeingNextToTopMergesIntoTop) {
    TestHeap t;
    u32 top0 = t.h().top;
    u32 p = t.alloc(1000);
    EXPECT_EQ(p, top0 + 8);
    EXPECT_EQ(t.h().top, top0 + 1008);
    t.free(p);
    EXPECT_EQ(t.h().top, top0);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, LowAndHighRequestsLandOnEitherSideOfTheBoundary) {
    TestHeap t;
    Heap& h = t.h();
    ASSERT_NE(h.boundary, 0u);
    u32 top0 = h.top, end = top0 + csize(top0);
    u32 high = t.alloc(5000, AF_HIGH);
    EXPECT_EQ(high - 8 + csize(high - 8), end);  // the last bytes of top
    EXPECT_FALSE(C(high - 8).size & CHUNK_PREV_INUSE);
    EXPECT_GE(high, h.boundary);
    u32 below = t.alloc(100, AF_HIGH);
    EXPECT_EQ(below - 8 + 104, high - 8);
    u32 low = t.alloc(5000);
    EXPECT_EQ(low, top0 + 8);
    EXPECT_LT(low, h.boundary);
    EXPECT_EQ(check_heap(h), "");
    // A freed high chunk is not used for a low request while top can serve it.
    t.free(high);
    u32 low2 = t.alloc(5000);
    EXPECT_LT(low2, h.boundary);
    EXPECT_NE(low2, high);
    EXPECT_EQ(t.alloc(5000, AF_HIGH), high);
    EXPECT_EQ(check_heap(h), "");
}

TEST_F(HeapTest, RequestThatCannotBeServedLowIsRetriedHigh) {
    TestHeap t(64 * 1024);
    t.option(3, 0);  // no growth
    u32 x = t.alloc(8000, AF_HIGH);
    u32 guard = t.alloc(100, AF_HIGH);
    ASSERT_NE(guard, 0u);
    t.free(x);
    while (csize(t.h().top) > 8000 + 16 + 8192) ASSERT_NE(t.alloc(4000), 0u);
    while (csize(t.h().top) >= 7008 + 16) ASSERT_NE(t.alloc(16), 0u);
    EXPECT_EQ(t.alloc(7000), x);  // low failed, the high retry found the freed chunk
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, AlignedAllocationRules) {
    TestHeap t;
    u32 plain = t.aligned(100, 4, 0);
    EXPECT_EQ(csize(plain - 8), 104u);  // a plain allocation
    for (int i = 0; i < 8; i++) {
        u32 p = t.aligned(40 + i * 7, 24, 0);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % 32, 0u);  // 24 becomes 32
        u32 q = t.aligned(64, 64, 8);
        EXPECT_EQ((q + 8) % 64, 0u);
        u32 r = t.aligned(64, 64, 4);  // the offset is rounded up to 8
        EXPECT_EQ((r + 8) % 64, 0u);
        u32 f = t.aligned(10, 8, 0, AF_FORCE_ALIGNED);
        EXPECT_EQ(f % 16, 0u);
        u32 big = t.aligned(300, 4096, 0);
        EXPECT_EQ(big % 4096, 0u);
        EXPECT_GE(t.usable(big), 300u);
    }
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, AlignedSearchServesAFreedHighChunk) {
    TestHeap t;
    u32 h1 = t.alloc(4096, AF_HIGH);
    u32 h2 = t.alloc(64, AF_HIGH);
    ASSERT_NE(h2, 0u);
    t.free(h1);
    u32 p = t.aligned(1000, 256, 0, AF_HIGH | AF_ALIGNED_SEARCH);
    EXPECT_GE(p, h1);
    EXPECT_LT(p, h1 + 4096);
    EXPECT_EQ(p % 256, 0u);
    EXPECT_EQ(check_heap(t.h()), "");
    // Without a candidate a high request is cut from top's end.
    TestHeap t2;
    u32 top_end = t2.h().top + csize(t2.h().top);
    u32 q = t2.aligned(2000, 512, 0, AF_HIGH | AF_ALIGNED_SEARCH);
    EXPECT_EQ(q % 512, 0u);
    EXPECT_LE(q + 2000, top_end);
    EXPECT_GT(q, top_end - 2008 - 512 - 16);
    EXPECT_EQ(check_heap(t2.h()), "");
}

TEST_F(HeapTest, UsableSizeOfFreeAndMappedChunks) {
    TestHeap t;
    u32 a = t.alloc(1000), guard = t.alloc(1000);
    ASSERT_NE(guard, 0u);
    t.free(a);
    EXPECT_EQ(t.usable(a), 0xFFFFFFFFu);
    u32 m = t.alloc(5000, AF_MAP);
    ASSERT_NE(m, 0u);
    EXPECT_TRUE(C(m - 8).size & CHUNK_MAPPED);
    EXPECT_EQ(t.usable(m), csize(m - 8) - 8);
    EXPECT_EQ(t.h().mapped_count, 1);
    EXPECT_EQ(t.h().mapped_bytes, 8192u);
    EXPECT_EQ(check_heap(t.h()), "");
    t.free(m);
    EXPECT_EQ(t.h().mapped_count, 0);
    EXPECT_EQ(t.h().mapped_bytes, 0u);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, LargeRequestsAreMappedWhenTopCannotServeThem) {
    TestHeap t(64 * 1024);
    u32 p = t.alloc(200000);
    ASSERT_NE(p, 0u);
    EXPECT_TRUE(C(p - 8).size & CHUNK_MAPPED);
    std::memset(ptr<void>(p), 0x5A, 200000);
    u32 q = t.realloc(p, 100);  // mapped and large enough: unchanged
    EXPECT_EQ(q, p);
    u32 r = t.realloc(p, 400000);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(ptr<u8>(r)[199999], 0x5A);
    EXPECT_EQ(t.h().mapped_count, 1);
    t.free(r);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, ReallocationPaths) {
    TestHeap t;
    EXPECT_NE(t.realloc(0, 50), 0u);  // plain allocation
    u32 p = t.alloc(100);
    std::memset(ptr<void>(p), 0x11, 100);
    EXPECT_EQ(t.realloc(p, 40), p);  // shrink in place
    EXPECT_EQ(csize(p - 8), 48u);
    u32 next_to_top = t.alloc(100);
    EXPECT_EQ(t.realloc(next_to_top, 5000), next_to_top);  // grows into top
    EXPECT_EQ(t.h().top, next_to_top - 8 + csize(next_to_top - 8));
    // Growing into a free neighbour.
    u32 a = t.alloc(200), b = t.alloc(2000), c = t.alloc(100), guard = t.alloc(600);
    ASSERT_NE(guard, 0u);
    std::memset(ptr<void>(a), 0x22, 200);
    t.free(b);
    EXPECT_EQ(t.realloc(a, 1500), a);
    EXPECT_EQ(ptr<u8>(a)[199], 0x22);
    // Moving when no neighbour can help.
    std::memset(ptr<void>(c), 0x33, 100);
    u32 moved = t.realloc(c, 3000);
    EXPECT_NE(moved, c);
    EXPECT_EQ(ptr<u8>(moved)[99], 0x33);
    EXPECT_EQ(check_heap(t.h()), "");
    // A failed reallocation keeps the old block.
    t.option(3, 0);
    EXPECT_EQ(t.realloc(moved, 100u << 20), 0u);
    EXPECT_EQ(ptr<u8>(moved)[99], 0x33);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, LargeRequestConsolidatesTheFastLists) {
    TestHeap t;
    std::vector<u32> small;
    for (int i = 0; i < 20; i++) small.push_back(t.alloc(8 + 3 * i));
    for (u32 p : small) t.free(p);
    EXPECT_TRUE(t.h().fast_limit & 1);
    EXPECT_NE(t.alloc(4000), 0u);
    EXPECT_FALSE(t.h().fast_limit & 1);
    for (u32 f : t.h().fast) EXPECT_EQ(f, 0u);
    EXPECT_EQ(t.h().top, small[0] - 8 + 4008);  // everything merged back into top, then split again
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, OptionTable) {
    TestHeap t;
    Heap& h = t.h();
    struct Case {
        u32 value, limit;
    } fast[] = {{0, 0}, {3, 16}, {5, 16}, {6, 16}, {13, 24}, {68, 72}, {80, 88}, {81, 0x58}, {5000, 0x58}};
    for (const Case& c : fast) {
        t.option(6, c.value);
        EXPECT_EQ(h.fast_limit, c.limit) << "value " << c.value;
    }
    t.option(4, 5000);
    EXPECT_EQ(h.core_increment, 8192u);
    t.option(4, 1);
    EXPECT_EQ(h.core_increment, 4096u);
    t.option(5, 9000);
    EXPECT_EQ(h.option5, 4096u);  // limited to the core increment
    t.option(4, 0);
    EXPECT_EQ(h.core_increment, 0x1000000u);
    t.option(5, 0);
    EXPECT_EQ(h.option5, 0x400000u);
    t.option(7, 1234);
    t.option(9, 777);
    t.option(10, 3);
    t.option(14, 9);
    t.option(15, 0);
    t.option(17, 1);  // nothing
    EXPECT_EQ(h.trim_threshold, 1234u);
    EXPECT_EQ(h.map_threshold, 777u);
    EXPECT_EQ(h.max_mapped, 3u);
    EXPECT_EQ(h.oom_retry_limit, 9u);
    EXPECT_EQ(h.free_to_unsorted, 0);
    t.option(1, 0);
    EXPECT_EQ(h.mutex, 0u);
    t.option(1, 1);
    EXPECT_EQ(h.mutex, gaddr(&h.mutex_rec));
}

TEST_F(HeapTest, FastLimitZeroDoesNotReinitialiseALiveHeap) {
    TestHeap t;
    u32 keep = t.alloc(300);
    std::memset(ptr<void>(keep), 0x44, 300);
    t.option(6, 0);
    ASSERT_EQ(t.h().fast_limit, 0u);
    u32 small = t.alloc(20);
    t.free(small);  // not a fast chunk any more
    EXPECT_EQ(t.h().fast[1], 0u);
    t.option(6, 64);  // consolidates first, with a zero fast limit
    EXPECT_EQ(t.h().fast_limit, 72u);
    ASSERT_NE(t.alloc(5000), 0u);
    EXPECT_EQ(ptr<u8>(keep)[299], 0x44);
    EXPECT_EQ(t.usable(keep), 300u);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, FreeToSortedBinsWhenTheUnsortedListIsOff) {
    TestHeap t;
    t.option(15, 0);
    u32 a = t.alloc(3000), g = t.alloc(10);
    ASSERT_NE(g, 0u);
    t.free(a);
    u32 bin = heap::bin_index(3000 + 8);
    EXPECT_EQ(C(bin_hdr(t.h(), bin)).fd, a - 8);
    EXPECT_EQ(check_heap(t.h()), "");
}

// ---- out-of-memory callback ----
u32 g_oom_calls, g_oom_answer, g_oom_nesting;
u32 g_oom_args[4];
uint64_t oom_callback(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    g_oom_calls++;
    g_oom_args[0] = r0, g_oom_args[1] = r1, g_oom_args[2] = r2, g_oom_args[3] = r3;
    Heap& h = ref<Heap>(r0);
    g_oom_nesting = u32(h.mutex_rec.nesting);
    return g_oom_answer;
}

TEST_F(HeapTest, OutOfMemoryCallbackIsCalledWithTheLockReleased) {
    TestHeap t(64 * 1024);
    t.option(3, 0);
    t.h().oom_cb = make_stub("test_oom", oom_callback);
    t.h().oom_user = 0x1234;
    g_oom_calls = 0;
    g_oom_answer = 0;
    EXPECT_EQ(t.alloc(100000), 0u);
    EXPECT_EQ(g_oom_calls, 1u);
    EXPECT_EQ(g_oom_args[0], t.addr());
    EXPECT_EQ(g_oom_args[1], 100000u);
    EXPECT_EQ(g_oom_args[2], 100064u);
    EXPECT_EQ(g_oom_args[3], 0x1234u);
    EXPECT_EQ(g_oom_nesting, 0u);
    EXPECT_EQ(t.h().mutex_rec.nesting, 0);
    g_oom_calls = 0;
    g_oom_answer = 1;  // "try again" forever: bounded by the retry limit
    EXPECT_EQ(t.alloc(100000), 0u);
    EXPECT_EQ(g_oom_calls, 255u);
    EXPECT_EQ(check_heap(t.h()), "");
}

// A callback that ends another guest mutex while the heap's lock is released: the table of
// synchronisation objects changes under the heap's call, which must still release its own lock.
uint64_t oom_ending_a_mutex(u32, u32, u32, u32, u32 sp) {
    u32 other = 0;
    imp_pthread_mutex_init(gaddr(&other), 0, 0, 0, sp);
    imp_pthread_mutex_lock(gaddr(&other), 0, 0, 0, sp);
    imp_pthread_mutex_unlock(gaddr(&other), 0, 0, 0, sp);
    imp_pthread_mutex_destroy(gaddr(&other), 0, 0, 0, sp);
    g_oom_calls++;
    return 0;
}

TEST_F(HeapTest, LockIsFreeAfterACallThatChangedTheMutexTable) {
    TestHeap t(64 * 1024);
    t.option(3, 0);
    t.h().oom_cb = make_stub("test_oom_ending_a_mutex", oom_ending_a_mutex);
    g_oom_calls = 0;
    EXPECT_EQ(t.alloc(100000), 0u);
    EXPECT_EQ(g_oom_calls, 1u);
    EXPECT_EQ(t.h().mutex_rec.nesting, 0);
    // Another thread can take the heap's mutex at once, and the heap still serves it.
    u32 trylock = 1, block = 0;
    std::thread other([&] {
        std::vector<u8> stack(16384);
        const u32 sp = (gaddr(stack.data()) + 16000) & ~7u;
        trylock = lo32(imp_pthread_mutex_trylock(t.h().mutex, 0, 0, 0, sp));
        if (trylock != 0) return;  // a held lock would block the allocation for good
        imp_pthread_mutex_unlock(t.h().mutex, 0, 0, 0, sp);
        block = lo32(f_0029e8c0(t.addr(), 100, 0, 0, sp));
    });
    other.join();
    EXPECT_EQ(trylock, 0u);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(check_heap(t.h()), "");
}

u32 g_release_heap;
s32 g_release_nesting = -1;
uint64_t release_seeing_the_lock(u32, u32, u32, u32, u32) {
    g_release_nesting = ref<Heap>(g_release_heap).mutex_rec.nesting;
    return 0;
}

// What the heap's lock looks like from outside across its entry calls: a caller holding it keeps
// it with its nesting and depth through fast-list calls (another thread cannot take it until the
// caller's one release); a segment's release callback runs under it, the out-of-memory callback
// without it; the trace shows one round trip per call. Threads start only at the end, so that in a
// process that has had no other thread the calls before run as they do there (leaving out the
// round trips that nothing sees).
void entry_calls_show_the_lock_as_a_round_trip_would() {
    TestHeap t;
    t.option(1, 1);
    ASSERT_NE(t.h().mutex, 0u);
    heap::lock(t.h(), SP());
    for (int i = 0; i < 4; i++) {
        const u32 a = t.alloc(20), b = t.alloc(40);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        t.free(b);
        t.free(a);
        EXPECT_EQ(t.h().mutex_rec.nesting, 1) << i;
    }
    const u32 listed = t.h().fast[24 / 8 - 2];
    ASSERT_NE(listed, 0u);
    EXPECT_EQ(t.alloc(20), listed + 8);  // the calls did their work

    FILE* saved = trace_f;
    trace_f = std::tmpfile();
    ASSERT_NE(trace_f, nullptr);
    const u32 c = t.alloc(20);
    t.free(c);
    std::rewind(trace_f);
    std::string lines;
    for (int ch; (ch = std::fgetc(trace_f)) != EOF;) lines += char(ch);
    std::fclose(trace_f);
    trace_f = saved;
    EXPECT_EQ(lines, "pthread_mutex_lock\npthread_mutex_unlock\npthread_mutex_lock\npthread_mutex_unlock\n");

    // A free that gives a segment back calls the segment's callback under the heap's lock, and an
    // allocation that finds nothing asks the out-of-memory callback with the lock dropped.
    {
        TestHeap u(64 * 1024);
        u.option(7, 0x10000);
        alignas(16) static u8 core[256 * 1024];
        g_release_heap = u.addr();
        g_release_nesting = -1;
        const u32 cb = make_stub("test_release_seeing_the_lock", release_seeing_the_lock);
        ASSERT_EQ(lo32(f_0029d4e8(u.addr(), gaddr(core), sizeof core, 1, StackArgs(SP(), {0, cb, 0}).sp)),
                  1u);
        const u32 big = u.alloc(200000);
        ASSERT_GE(big, gaddr(core));
        ASSERT_LT(big, gaddr(core) + sizeof core);
        u.free(big);
        EXPECT_EQ(g_release_nesting, 1);
        EXPECT_EQ(u.h().mutex_rec.nesting, 0);
        u.option(3, 0);
        u.h().oom_cb = make_stub("test_oom_nesting", oom_callback);
        g_oom_calls = 0, g_oom_answer = 0, g_oom_nesting = 99;
        EXPECT_EQ(u.alloc(1u << 24), 0u);
        EXPECT_EQ(g_oom_calls, 1u);
        EXPECT_EQ(g_oom_nesting, 0u);
        EXPECT_EQ(u.h().mutex_rec.nesting, 0);
        u.h().oom_cb = 0;
    }

    auto try_from_another_thread = [&] {
        u32 answer = 1;
        std::thread other([&] {
            std::vector<u8> stack(16384);
            const u32 sp = (gaddr(stack.data()) + 16000) & ~7u;
            answer = lo32(imp_pthread_mutex_trylock(t.h().mutex, 0, 0, 0, sp));
            if (answer == 0) imp_pthread_mutex_unlock(t.h().mutex, 0, 0, 0, sp);
        });
        other.join();
        return answer;
    };
    EXPECT_NE(try_from_another_thread(), 0u);
    heap::unlock(t.h(), SP());
    EXPECT_EQ(t.h().mutex_rec.nesting, 0);
    EXPECT_EQ(try_from_another_thread(), 0u);
    EXPECT_EQ(check_heap(t.h()), "");
}

// Runs `body` in this process, a fresh one that has had no other thread (a death test's child
// started anew, whose test events go nowhere, so that no listener starts a thread): its failures
// are written to standard error, and the process ends with status 0 when there were none.
[[noreturn]] void alone_in_a_fresh_process(void (*body)()) {
    if (!process_single_threaded()) {
        std::fprintf(stderr, "the fresh process has other threads\n");
        std::_Exit(10);
    }
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    for (int i = 0; i < failures.size(); i++) {
        const testing::TestPartResult& f = failures.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", f.file_name() ? f.file_name() : "?", f.line_number(),
                     f.message());
    }
    std::fflush(stderr);
    std::_Exit(failures.size() == 0 ? 0 : 1);
}

// The calls in a fresh process of one thread, then in this one, whose other threads make the heap
// take its lock at every call. (The fresh process runs this test up to its death test: the calls
// that start threads come after it.)
TEST_F(HeapTest, EntryCallsShowTheLockAsARoundTripWould) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(alone_in_a_fresh_process(entry_calls_show_the_lock_as_a_round_trip_would),
                testing::ExitedWithCode(0), "");
    ASSERT_FALSE(process_single_threaded());
    entry_calls_show_the_lock_as_a_round_trip_would();
}

// ---- segments ----

TEST_F(HeapTest, GrowthAddsSegmentsAndFreeSegmentsAreGivenBack) {
    TestHeap t(64 * 1024);
    t.option(4, 64 * 1024);
    t.option(7, 0x10000);
    u32 top0 = t.h().top;
    u32 brk_before = lo32(imp_sbrk(0, 0, 0, 0, SP()));
    u32 big = t.alloc(100000);
    ASSERT_NE(big, 0u);
    EXPECT_FALSE(C(big - 8).size & CHUNK_MAPPED);
    EXPECT_EQ(t.h().several_segments, 1);
    EXPECT_EQ(t.h().boundary, 0u);
    u32 seg = t.h().segments.next;
    EXPECT_EQ(ref<SegmentRecord>(seg).releasable, 1);
    EXPECT_EQ(seg, brk_before);
    EXPECT_EQ(check_heap(t.h()), "");
    t.free(big);  // the whole secondary segment is free again
    EXPECT_EQ(lo32(imp_sbrk(0, 0, 0, 0, SP())), brk_before);
    EXPECT_EQ(t.h().segments.next, t.core());
    EXPECT_EQ(t.h().top, top0);  // the old top, chosen again
    EXPECT_EQ(check_heap(t.h()), "");
    EXPECT_EQ(lo32(f_0029d320(t.addr(), 0, 0, 0, SP())), 0u);  // the first segment stays
}

TEST_F(HeapTest, AddCoreRules) {
    TestHeap t(0, false);
    EXPECT_EQ(t.h().top, bin_hdr(t.h(), 1));
    std::vector<u8> small(63);
    EXPECT_EQ(lo32(f_0029d4e8(t.addr(), gaddr(small.data()), 63, 0, StackArgs(SP(), {0, 0, 0}).sp)), 0u);
    alignas(16) static u8 core1[3 * 4096 + 100], core2[2 * 4096];
    EXPECT_EQ(lo32(f_0029d4e8(t.addr(), gaddr(core1), sizeof core1, 0, StackArgs(SP(), {7, 0, 0}).sp)), 1u);
    SegmentRecord& s1 = ref<SegmentRecord>(gaddr(core1));
    EXPECT_EQ(s1.size, 3u * 4096);  // rounded down to pages
    EXPECT_EQ(s1.caller_value, 7);
    EXPECT_EQ(t.h().top, s1.first_chunk);
    EXPECT_EQ(csize(t.h().top), 3u * 4096 - 32 - 16);
    EXPECT_EQ(lo32(f_0029d4e8(t.addr(), gaddr(core2), sizeof core2, 0, StackArgs(SP(), {0, 0, 0}).sp)), 1u);
    EXPECT_EQ(t.h().several_segments, 0);                // given cores do not count
    EXPECT_EQ(C(bin_hdr(t.h(), 1)).fd, s1.first_chunk);  // the old top went to the unsorted list
    EXPECT_EQ(check_heap(t.h()), "");
    // A core that rounds down to nothing adds nothing; an odd core address still gives 8-byte chunks.
    alignas(16) static u8 core3[4096 + 8];
    EXPECT_EQ(lo32(f_0029d4e8(t.addr(), gaddr(core3), 100, 0, StackArgs(SP(), {0, 0, 0}).sp)), 0u);
    EXPECT_EQ(lo32(f_0029d4e8(t.addr(), gaddr(core3) + 4, 4096, 0, StackArgs(SP(), {0, 0, 0}).sp)), 1u);
    EXPECT_EQ(t.h().top % 8, 0u);
    EXPECT_EQ(csize(t.h().top) % 8, 0u);
    u32 p = t.alloc(3000);
    ASSERT_NE(p, 0u);
    std::memset(ptr<void>(p), 1, 3000);
    EXPECT_EQ(check_heap(t.h()), "");
}

// ---- shutdown and hooks ----
u32 g_hook_calls[2][3];
u32 g_hook_n;
uint64_t hook_fn(u32 r0, u32 r1, u32 r2, u32, u32) {
    if (g_hook_n < 2)
        g_hook_calls[g_hook_n][0] = r0, g_hook_calls[g_hook_n][1] = r1, g_hook_calls[g_hook_n][2] = r2;
    g_hook_n++;
    return 0;
}
u32 g_release_calls, g_release_args[4];
uint64_t release_fn(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    g_release_calls++;
    g_release_args[0] = r0, g_release_args[1] = r1, g_release_args[2] = r2, g_release_args[3] = r3;
    return 0;
}

TEST_F(HeapTest, InitHooksAndShutdownGiveEverythingBack) {
    HeapHook hook = {make_stub("test_hook", hook_fn), 0x77, 0};
    g_heap_init_hooks = gaddr(&hook);
    g_hook_n = 0;
    g_release_calls = 0;
    {
        TestHeap t(0, false);
        EXPECT_EQ(g_hook_n, 1u);
        EXPECT_EQ(g_hook_calls[0][0], t.addr());
        EXPECT_EQ(g_hook_calls[0][1], 1u);
        EXPECT_EQ(g_hook_calls[0][2], 0x77u);
        alignas(16) static u8 core[8192];
        u32 cb = make_stub("test_release", release_fn);
        f_0029d4e8(t.addr(), gaddr(core), sizeof core, 1, StackArgs(SP(), {0, cb, 0x55}).sp);
        EXPECT_NE(t.alloc(100, AF_MAP), 0u);
        f_0029ef3c(t.addr(), 0, 0, 0, SP());
        EXPECT_EQ(g_hook_n, 2u);
        EXPECT_EQ(g_hook_calls[1][1], 0u);
        EXPECT_EQ(g_release_calls, 1u);
        EXPECT_EQ(g_release_args[0], t.addr());
        EXPECT_EQ(g_release_args[1], gaddr(core));
        EXPECT_EQ(g_release_args[2], 8192u);
        EXPECT_EQ(g_release_args[3], 0x55u);
        EXPECT_EQ(t.h().initialised, 0);
        EXPECT_EQ(t.h().mapped_count, 0);
        EXPECT_EQ(t.h().mutex, 0u);
        EXPECT_EQ(t.h().top, bin_hdr(t.h(), 1));
        g_heap_init_hooks = 0;
    }
    EXPECT_EQ(g_hook_n, 2u);  // the second shutdown finds the hooks already told
}

TEST_F(HeapTest, ThreadsShareOneHeapThroughItsMutex) {
    TestHeap t(1u << 20);
    ASSERT_NE(t.h().mutex, 0u);
    std::atomic<int> bad{0};
    auto worker = [&](u32 id) {
        std::vector<u8> stack(16384);  // this thread's guest stack for stack arguments
        u32 sp = (gaddr(stack.data()) + 16000) & ~7u;
        std::vector<std::pair<u32, u32>> mine;
        u32 x = id * 7919 + 1;
        for (int i = 0; i < 4000; i++) {
            x = x * 1103515245 + 12345;
            if (mine.size() < 50 && (x >> 16) % 3) {
                u32 n = 1 + (x >> 8) % 700, p;
                if ((x >> 4) & 1)
                    p = lo32(f_0029e8c0(t.addr(), n, (x >> 5) & 1, 0, sp));
                else
                    p = lo32(f_0029f860(t.addr(), n, 64, 0, StackArgs(sp, {0}).sp));
                if (!p) {
                    bad++;
                    continue;
                }
                std::memset(ptr<void>(p), int(id), n);
                mine.push_back({p, n});
            } else if (!mine.empty()) {
                auto [p, n] = mine[(x >> 10) % mine.size()];
                for (u32 k = 0; k < n; k++)
                    if (ptr<u8>(p)[k] != id) bad++;
                f_0029ebb0(t.addr(), p, 0, 0, sp);
                mine.erase(std::find(mine.begin(), mine.end(), std::make_pair(p, n)));
            }
        }
        for (auto [p, n] : mine) f_0029ebb0(t.addr(), p, 0, 0, sp);
    };
    std::vector<std::thread> ts;
    for (u32 i = 1; i <= 4; i++) ts.emplace_back(worker, i);
    for (auto& th : ts) th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(t.h().mutex_rec.nesting, 0);
    EXPECT_EQ(check_heap(t.h()), "");
}

TEST_F(HeapTest, FailureHandlerStopsTheRun) {
    static const char msg[] = "heap corrupted";
    HeapFailure f = {{0, 0, 0}, gaddr(msg)};
    EXPECT_EXIT(f_0029c188(gaddr(&f), 0, 0, 0, SP()), ::testing::ExitedWithCode(3),
                "unsupported/unreachable site at 0x29c188 \\(bkpt\\)");
}

}  // namespace
