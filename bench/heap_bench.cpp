// The game's heap against the host allocator: many small objects, a mixed game-like workload and
// reallocation growth. Each workload runs the same precomputed operation sequence on both, each
// call under the same kind of lock.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "game/core/heap.h"
#include "game/core/sync_types.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"

namespace {

struct Op {
    u32 slot;
    u32 size;  // 0: free the slot
};

// Allocation interfaces under test.
struct GameHeap {
    static u32 alloc(u32 n) { return lo32(f_0027e8e8(n, 0, 0, 0, g_sp0)); }
    static void free(u32 p) { f_0027e660(p, 0, 0, 0, g_sp0); }
    static u32 realloc(u32 p, u32 n) {
        if (!g_global_heap) f_0027e67c(0, 0, 0, 0, g_sp0);
        return lo32(f_0029eec4(g_global_heap, p, n, 0, g_sp0));
    }
};
// The game heap is one heap for every thread, each of its calls under its recursive mutex; the
// host allocator serves each thread from caches of its own without taking a lock. Once an earlier
// benchmark of the run has started a thread, the game heap's lock costs two atomic instructions a
// call (the NoLock benchmarks show how much: a third of the mixed workload's time) and the host
// side none. So the host side takes the same lock as the game heap, in the same way, round each
// call: the two sides then differ in their allocators alone, in either thread state.
// The lock as the game heap takes it round a call: left out while no other thread has ever run
// (and the trace is off), else the mutex found once and used for its release while no
// synchronisation object has left the table since.
class HeapLock {
public:
    HeapLock() {
        if (process_single_threaded() && !trace_f) return;
        if (!mutex_) {
            alignas(8) static u32 memory[2];
            u32 attr = 0;
            imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, g_sp0);
            imp_pthread_mutexattr_settype(gaddr(&attr), G_PTHREAD_MUTEX_RECURSIVE, 0, 0, g_sp0);
            imp_pthread_mutex_init(gaddr(memory), gaddr(&attr), 0, 0, g_sp0);
            imp_pthread_mutexattr_destroy(gaddr(&attr), 0, 0, 0, g_sp0);
            mutex_ = gaddr(memory);
        }
        tr("pthread_mutex_lock");
        epoch_ = syncmem::sobj_epoch.load(std::memory_order_acquire);
        g_ = syncmem::mutex_of(mutex_);
        syncmem::mutex_lock(g_);
    }
    ~HeapLock() {
        if (!g_) return;
        tr("pthread_mutex_unlock");
        const bool same = syncmem::sobj_epoch.load(std::memory_order_acquire) == epoch_;
        syncmem::mutex_unlock(same ? g_ : syncmem::mutex_of(mutex_));
    }
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

private:
    static inline u32 mutex_ = 0;
    GuestMutex* g_ = nullptr;
    u32 epoch_ = 0;
};

struct HostHeap {
    static u32 alloc(u32 n) {
        HeapLock held;
        return gaddr(std::malloc(n));
    }
    static void free(u32 p) {
        HeapLock held;
        std::free(ptr<void>(p));
    }
    static u32 realloc(u32 p, u32 n) {
        HeapLock held;
        return gaddr(std::realloc(ptr<void>(p), n));
    }
};

// The host allocator keeps the memory it has while a host side runs, as the game heap does: the
// game heap's break and mappings are the runtime's, which never hand pages back to the system,
// while the host allocator by default trims its top and maps large blocks by thresholds that
// move with what earlier benchmarks of the run freed. Each host side would otherwise pay system
// calls and page faults the other side never sees, more or fewer by the order of the run. The
// thresholds lie above every block and every free top of the workloads; afterwards they return
// to the allocator's starting values. An allocator that takes no thresholds (a sanitizer's) runs
// the host side as it is, and the run says so.
struct HostKeepsItsMemory {
    static constexpr int kStartThreshold = 128 * 1024;
    explicit HostKeepsItsMemory(benchmark::State& state) {
        if (!mallopt(M_MMAP_THRESHOLD, 512 * 1024) || !mallopt(M_TRIM_THRESHOLD, 256 << 20))
            state.SetLabel("the host allocator takes no thresholds here");
    }
    ~HostKeepsItsMemory() {
        mallopt(M_MMAP_THRESHOLD, kStartThreshold);
        mallopt(M_TRIM_THRESHOLD, kStartThreshold);
    }
};

void touch(u32 p, u32 n) {
    if (!p) std::abort();
    ptr<u8>(p)[0] = 1;
    ptr<u8>(p)[n ? n - 1 : 0] = 2;
}

// (a) many small objects: fill 4096 slots with 8-64 byte objects, then free them in a shuffled order.
std::vector<Op> small_objects() {
    std::mt19937 rng(1);
    std::vector<Op> ops;
    std::vector<u32> order(4096);
    for (u32 i = 0; i < 4096; i++) {
        order[i] = i;
        ops.push_back({i, 8 + rng() % 57});
    }
    std::shuffle(order.begin(), order.end(), rng);
    for (u32 i : order) ops.push_back({i, 0});
    return ops;
}

// (b) mixed game-like workload: a working set of 2048 slots, mostly small objects with some
// strings and buffers, a few large assets; each step replaces a random slot.
std::vector<Op> mixed() {
    std::mt19937 rng(2);
    std::vector<Op> ops;
    std::vector<bool> used(2048);
    for (u32 i = 0; i < 40000; i++) {
        u32 slot = rng() % 2048;
        if (used[slot]) ops.push_back({slot, 0});
        u32 r = rng() % 1000;
        u32 size = r < 700   ? 8 + rng() % 120
                   : r < 950 ? 128 + rng() % 1900
                   : r < 995 ? 2048 + rng() % 30000
                             : 65536 + rng() % 200000;
        ops.push_back({slot, size});
        used[slot] = true;
    }
    for (u32 s = 0; s < 2048; s++)
        if (used[s]) ops.push_back({s, 0});
    return ops;
}

template <class A>
void run_ops(benchmark::State& state, const std::vector<Op>& ops, u32 slots) {
    std::vector<u32> live(slots);
    for (auto _ : state) {
        for (const Op& op : ops) {
            if (op.size) {
                live[op.slot] = A::alloc(op.size);
                touch(live[op.slot], op.size);
            } else {
                A::free(live[op.slot]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ops.size()));
}

// (c) reallocation growth: 64 buffers grown by half again from 16 bytes to 64 KB, interleaved.
template <class A>
void realloc_growth(benchmark::State& state) {
    int64_t steps = 0;
    for (auto _ : state) {
        u32 bufs[64] = {}, sizes[64];
        for (u32& s : sizes) s = 16;
        for (bool growing = true; growing;) {
            growing = false;
            for (u32 i = 0; i < 64; i++) {
                if (sizes[i] >= 65536) continue;
                sizes[i] += sizes[i] / 2;
                bufs[i] = A::realloc(bufs[i], sizes[i]);
                touch(bufs[i], sizes[i]);
                steps++;
                growing = true;
            }
        }
        for (u32 b : bufs) A::free(b);
    }
    state.SetItemsProcessed(steps);
}

void BM_SmallObjects_GameHeapNoLock(benchmark::State& s) {
    GameHeap::alloc(1);
    f_0029daa0(g_global_heap, 1, 0, 0, g_sp0);
    run_ops<GameHeap>(s, small_objects(), 4096);
    f_0029daa0(g_global_heap, 1, 1, 0, g_sp0);
}
BENCHMARK(BM_SmallObjects_GameHeapNoLock);
void BM_Mixed_GameHeapNoLock(benchmark::State& s) {
    GameHeap::alloc(1);
    f_0029daa0(g_global_heap, 1, 0, 0, g_sp0);
    run_ops<GameHeap>(s, mixed(), 2048);
    f_0029daa0(g_global_heap, 1, 1, 0, g_sp0);
}
BENCHMARK(BM_Mixed_GameHeapNoLock);
void BM_SmallObjects_GameHeap(benchmark::State& s) { run_ops<GameHeap>(s, small_objects(), 4096); }
void BM_SmallObjects_Host(benchmark::State& s) {
    HostKeepsItsMemory keep(s);
    run_ops<HostHeap>(s, small_objects(), 4096);
}
void BM_Mixed_GameHeap(benchmark::State& s) { run_ops<GameHeap>(s, mixed(), 2048); }
void BM_Mixed_Host(benchmark::State& s) {
    HostKeepsItsMemory keep(s);
    run_ops<HostHeap>(s, mixed(), 2048);
}
void BM_ReallocGrowth_GameHeap(benchmark::State& s) { realloc_growth<GameHeap>(s); }
void BM_ReallocGrowth_Host(benchmark::State& s) {
    HostKeepsItsMemory keep(s);
    realloc_growth<HostHeap>(s);
}

BENCHMARK(BM_SmallObjects_GameHeap);
BENCHMARK(BM_SmallObjects_Host);
BENCHMARK(BM_Mixed_GameHeap);
BENCHMARK(BM_Mixed_Host);
BENCHMARK(BM_ReallocGrowth_GameHeap);
BENCHMARK(BM_ReallocGrowth_Host);

BENCH_RATIO("game heap / host allocator: small objects", "BM_SmallObjects_GameHeap", "BM_SmallObjects_Host",
            false, 1.5);
BENCH_RATIO("game heap / host allocator: mixed workload", "BM_Mixed_GameHeap", "BM_Mixed_Host", false, 1.5);

}  // namespace
