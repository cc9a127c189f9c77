// The thread-safe heap driven from several threads at once: plain, aligned, mapped, resized and
// debug blocks with statistics, while one thread now and then holds the heap's lock and checks
// the whole structure. Each thread fills its blocks with its own pattern, so a block handed to two
// threads, or one damaged by another thread's work, shows when it is checked before its free.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bounded_threads.h"
#include "heap_check.h"
#include "threads.h"

using namespace coretest;

namespace {

class HeapThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

// A guest stack of the calling thread's own (the heap's calls lay stack arguments below sp).
struct ThreadStack {
    std::vector<u8> mem = std::vector<u8>(64 * 1024);
    u32 sp() const { return (gaddr(mem.data()) + u32(mem.size()) - 256) & ~7u; }
};

enum Kind : u8 { EMPTY, PLAIN, ALIGNED, DEBUG };
struct Slot {
    u32 block = 0, size = 0;
    Kind kind = EMPTY;
};

u8 pattern(u32 thread, u32 slot) { return u8(0x11 + thread * 61 + slot * 7); }

// The bytes a check looks at: all of a small block, the ends and the middle of a large one.
template <class F>
void each_checked_byte(u32 size, F f) {
    if (size <= 512) {
        for (u32 i = 0; i < size; i++) f(i);
        return;
    }
    for (u32 i = 0; i < 64; i++) f(i), f(size / 2 + i), f(size - 1 - i);
}
void fill(const Slot& s, u8 v) { each_checked_byte(s.size, [&](u32 i) { ptr<u8>(s.block)[i] = v; }); }
bool intact(const Slot& s, u8 v) {
    bool ok = true;
    each_checked_byte(s.size, [&](u32 i) { ok = ok && ptr<u8>(s.block)[i] == v; });
    return ok;
}

struct Rng {
    u32 x;
    u32 next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

TEST_F(HeapThreads, SeveralThreadsShareTheHeapThroughItsLock) {
    constexpr u32 THREADS = 4, SLOTS = 40, STEPS = 20000, CHECK_EVERY = 1000;
    TestHeap t(1u << 20);
    Heap& h = t.h();
    t.option(1, 1);
    ASSERT_NE(h.mutex, 0u);
    h.debug_flags = 0xFFFFFFFFu;
    h.guard_ratio = 0.5f;
    h.guard_min = 8;
    h.guard_max = 64;
    h.stats_enabled = 1;
    const u64 number0 = h.alloc_number;
    const u32 heap = t.addr();

    std::atomic<u32> debug_allocs{0}, damaged{0}, misaligned{0}, failed{0}, guard_broken{0};
    std::atomic<u32> checks{0}, started{0};
    std::string first_check_error;
    s32 nesting_under_check = -1;

    auto worker = [&](u32 id) {
        ThreadStack stack;
        const u32 sp = stack.sp();
        Rng rng{0x9E3779B9u * (id + 1)};
        Slot slots[SLOTS];
        // All threads set off together, so their calls overlap.
        started++;
        while (started.load() < THREADS) std::this_thread::yield();
        auto release = [&](Slot& s, u32 slot) {
            if (!intact(s, pattern(id, slot))) damaged++;
            if (s.kind == DEBUG) {
                if (lo32(f_0029f228(heap, s.block - 8, 0, 1, sp)) != 1) guard_broken++;
                // The statistics of a debug block are taken off under the heap's lock, as the
                // debug layer's free does.
                heap::Locked lk(h, sp);
                f_0029c6a4(heap, s.block - 8, 0, 0, sp);
                f_0029ebb0(heap, s.block, 0, 0, sp);
            } else {
                f_0029ebb0(heap, s.block, 0, 0, sp);
            }
            s = Slot{};
        };
        for (u32 step = 0; step < STEPS; step++) {
            if (id == 0 && step % CHECK_EVERY == 0) {
                // Everyone else waits while the whole heap is walked.
                heap::Locked lk(h, sp);
                std::string err = check_heap(h);
                if (!err.empty() && first_check_error.empty()) first_check_error = err;
                nesting_under_check = h.mutex_rec.nesting;
                checks++;
            }
            const u32 slot = rng.next() % SLOTS;
            Slot& s = slots[slot];
            const u32 r = rng.next() % 100;
            if (s.kind == PLAIN && r < 15) {
                // Resize in place or move: the kept bytes come along.
                const u32 size = 8 + rng.next() % 3000;
                const u32 kept = std::min(size, s.size);
                if (!intact(s, pattern(id, slot))) damaged++;
                const u32 moved = lo32(f_0029eec4(heap, s.block, size, 0, sp));
                if (!moved) {
                    failed++;
                    continue;
                }
                s.block = moved;
                // Every checked block has its first 64 bytes (or all of it) filled.
                s.size = std::min(kept, 64u);
                if (!intact(s, pattern(id, slot))) damaged++;
                s.size = size;
                fill(s, pattern(id, slot));
                continue;
            }
            if (s.kind != EMPTY) {
                release(s, slot);
                continue;
            }
            Slot n;
            if (r < 55) {
                n = {lo32(f_0029e8c0(heap, 8 + rng.next() % 200, 0, 0, sp)), 0, PLAIN};
                n.size = lo32(f_0029c524(heap, n.block, 0, 0, sp));
            } else if (r < 75) {
                const u32 size = 200 + rng.next() % 4000;
                n = {lo32(f_0029e8c0(heap, size, 0, 0, sp)), size, PLAIN};
            } else if (r < 78) {
                const u32 size = 150000 + rng.next() % 50000;  // above the mapping threshold
                n = {lo32(f_0029e8c0(heap, size, 0, 0, sp)), size, PLAIN};
            } else if (r < 88) {
                const u32 align = 16u << (rng.next() % 5), size = 8 + rng.next() % 500;
                n = {lo32(f_0029f860(heap, size, align, 0, StackArgs(sp, {0}).sp)), size, ALIGNED};
                if (n.block % align) misaligned++;
            } else {
                const u32 size = 8 + rng.next() % 400;
                n = {lo32(f_002a1230(heap, size, 0, 0, StackArgs(sp, {0, 0, 0}).sp)), size, DEBUG};
                if (n.block) debug_allocs++;
            }
            if (!n.block) {
                failed++;
                continue;
            }
            s = n;
            fill(s, pattern(id, slot));
        }
        for (u32 slot = 0; slot < SLOTS; slot++)
            if (slots[slot].kind != EMPTY) release(slots[slot], slot);
    };
    std::vector<std::function<void()>> fns;
    for (u32 i = 0; i < THREADS; i++) fns.push_back([&worker, i] { worker(i); });
    cvtest::run_bounded(fns, std::chrono::minutes(5));

    EXPECT_EQ(checks.load(), STEPS / CHECK_EVERY);
    EXPECT_EQ(first_check_error, "");
    EXPECT_EQ(nesting_under_check, 1);
    EXPECT_EQ(damaged.load(), 0u);
    EXPECT_EQ(misaligned.load(), 0u);
    EXPECT_EQ(failed.load(), 0u);
    EXPECT_EQ(guard_broken.load(), 0u);
    // Every block is back: the structure, the mapped blocks and the statistics agree.
    EXPECT_EQ(check_heap(h), "");
    EXPECT_EQ(h.mutex_rec.nesting, 0);
    EXPECT_EQ(h.mapped_count, 0);
    EXPECT_EQ(h.mapped_bytes, 0u);
    ASSERT_GT(debug_allocs.load(), 0u);
    EXPECT_EQ(h.alloc_number - number0, debug_allocs.load());
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_ALLOCS], debug_allocs.load());
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_FREES], debug_allocs.load());
    EXPECT_EQ(h.stats[STAT_CHUNK][STAT_CUR_BLOCKS], 0u);
    for (u32 g = 0; g < 4; g++) {
        EXPECT_EQ(h.stats[g][STAT_CUR_BYTES], 0u) << "group " << g;
        EXPECT_EQ(h.stats[g][STAT_ALLOC_BYTES], h.stats[g][STAT_FREED_BYTES]) << "group " << g;
    }
    EXPECT_LE(h.stats[STAT_CHUNK][STAT_PEAK_BLOCKS], u64(THREADS) * SLOTS);
    // The lock is free: this thread takes it at once.
    ASSERT_EQ(lo32(imp_pthread_mutex_trylock(h.mutex, 0, 0, 0, SP())), 0u);
    imp_pthread_mutex_unlock(h.mutex, 0, 0, 0, SP());
}

}  // namespace
