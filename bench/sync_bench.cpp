// Uncontended guest locks (the mutex imports, the game's mutex and recursive lock, the semaphore
// imports) against the host's, the guest mutex against the host's with 2 and 4 threads contending,
// and the job system with two workers: submit-to-run latency and throughput.
#include <benchmark/benchmark.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "bench_guest_util.h"
#include "game/core/job_types.h"
#include "host.h"
#include "ratios.h"

namespace {

using benchguest::bsp;
// ---- uncontended locks against their host counterparts ----
// Guest mutex pair against BM_HostMutexPair; the recursive lock against BM_HostRecursiveMutexPair;
// the semaphore imports against BM_HostSemaphorePair.

void BM_RecursiveLockUncontended(benchmark::State& state) {
    alignas(16) static RecursiveLock lock{};
    f_002941a8(gaddr(&lock), 0, 0, 0, bsp());
    const u32 l = gaddr(&lock), sp = bsp();
    for (auto _ : state) {
        f_00288a54(l, 0, 0, 0, sp);
        f_00288aa4(l, 0, 0, 0, sp);
    }
    f_00294254(l, 0, 0, 0, sp);
}
BENCHMARK(BM_RecursiveLockUncontended);

void BM_HostRecursiveMutexPair(benchmark::State& state) {
    static std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostRecursiveMutexPair);

void BM_HostMutexPair(benchmark::State& state) {
    static std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostMutexPair);

// A guest mutex through the imports, on one thread: lookup in the thread's memory, lock, unlock.
void BM_GuestMutexImportUncontended(benchmark::State& state) {
    alignas(16) static u32 mutex = 0;
    const u32 m = gaddr(&mutex);
    for (auto _ : state) {
        imp_pthread_mutex_lock(m, 0, 0, 0, 0);
        imp_pthread_mutex_unlock(m, 0, 0, 0, 0);
    }
}
BENCHMARK(BM_GuestMutexImportUncontended);
BENCH_RATIO("guest mutex / host mutex: uncontended pair", "BM_GuestMutexImportUncontended",
            "BM_HostMutexPair", false, 1.3);
BENCH_RATIO("recursive lock / host recursive mutex: uncontended pair", "BM_RecursiveLockUncontended",
            "BM_HostRecursiveMutexPair", false, 1.3);

// ---- contended locks: every thread of the benchmark takes the same lock in turn ----
// A short critical section (a counter bumped under the lock); the time per pair is the wall time
// of all threads' pairs, so spinning, futex sleeps and wake-ups all count.
u32 g_contended_counter = 0;

void BM_GuestMutexImportContended(benchmark::State& state) {
    alignas(16) static u32 mutex = 0;
    const u32 m = gaddr(&mutex);
    for (auto _ : state) {
        imp_pthread_mutex_lock(m, 0, 0, 0, 0);
        g_contended_counter = g_contended_counter + 1;
        imp_pthread_mutex_unlock(m, 0, 0, 0, 0);
    }
}
BENCHMARK(BM_GuestMutexImportContended)->Threads(2)->Threads(4)->UseRealTime();

void BM_HostMutexContended(benchmark::State& state) {
    static std::mutex m;
    for (auto _ : state) {
        m.lock();
        g_contended_counter = g_contended_counter + 1;
        m.unlock();
    }
}
BENCHMARK(BM_HostMutexContended)->Threads(2)->Threads(4)->UseRealTime();
BENCH_RATIO("guest mutex / host mutex: 2 threads contending",
            "BM_GuestMutexImportContended/real_time/threads:2", "BM_HostMutexContended/real_time/threads:2",
            false, 1.3);
BENCH_RATIO("guest mutex / host mutex: 4 threads contending",
            "BM_GuestMutexImportContended/real_time/threads:4", "BM_HostMutexContended/real_time/threads:4",
            false, 1.3);

// The game's mutex (lock without a time limit, unlock) over the guest mutex.
void BM_GameMutexUncontended(benchmark::State& state) {
    alignas(16) static Mutex mutex{};
    const u32 m = gaddr(&mutex), sp = bsp();
    f_0029552c(m, 0, 1, 0, sp);
    const u32 infinite = gaddr(&g_time_infinite);
    for (auto _ : state) {
        f_0029453c(m, infinite, 0, 0, sp);
        f_0029425c(m, 0, 0, 0, sp);
    }
    f_00294418(m, 0, 0, 0, sp);
}
BENCHMARK(BM_GameMutexUncontended);

// A post and a wait on a guest semaphore through the imports.
void BM_GuestSemaphoreImportPair(benchmark::State& state) {
    alignas(16) static u32 sem = 0;
    const u32 s = gaddr(&sem);
    imp_sem_init(s, 0, 0, 0, 0);
    for (auto _ : state) {
        imp_sem_post(s, 0, 0, 0, 0);
        imp_sem_wait(s, 0, 0, 0, 0);
    }
    imp_sem_destroy(s, 0, 0, 0, 0);
}
BENCHMARK(BM_GuestSemaphoreImportPair);

void BM_HostSemaphorePair(benchmark::State& state) {
    static sem_t s;
    sem_init(&s, 0, 0);
    for (auto _ : state) {
        sem_post(&s);
        sem_wait(&s);
    }
    sem_destroy(&s);
}
BENCHMARK(BM_HostSemaphorePair);

// ---- job system ----

uint64_t bench_allocate(u32, u32 size, u32, u32, u32) {
    return ret(gaddr(std::aligned_alloc(16, (size + 15) & ~15u)));
}
uint64_t bench_aligned(u32, u32 size, u32, u32, u32 sp) {
    u32 align = stack_arg(sp, 0) < 16 ? 16 : stack_arg(sp, 0);
    return ret(gaddr(std::aligned_alloc(align, (size + align - 1) / align * align)));
}
uint64_t bench_free(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return 0;
}

std::atomic<u32> g_ran{0};
uint64_t bench_task(u32, u32, u32, u32, u32) {
    g_ran.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// One manager with two workers, made on first use and kept for the run.
struct JobBench {
    u32 vtable[5] = {};
    u32 allocator = 0;
    alignas(8) JobSystem system{};
    alignas(8) JobDescription desc{};

    JobBench() {
        const u32 sp = bsp();
        vtable[2] = make_stub("bench_allocate", bench_allocate);
        vtable[3] = make_stub("bench_aligned", bench_aligned);
        vtable[4] = make_stub("bench_free", bench_free);
        allocator = gaddr(vtable);
        f_003a6d24(gaddr(&allocator), 0, 0, 0, sp);
        alignas(8) JobConfig cfg;
        f_003a8d58(gaddr(&cfg), 0, 0, 0, sp);
        f_003a7218(gaddr(&system), 0, 0, 0, sp);
        f_003a7388(gaddr(&system), gaddr(&cfg), 0, 0, sp);
        for (int i = 0; i < 2; i++) {
            alignas(8) WorkerParams p;
            f_003a74d4(gaddr(&p), 0, 0, 0, sp);
            alignas(8) WorkerHandle h;
            f_003a72c8(gaddr(&h), gaddr(&system), gaddr(&p), 0, sp);
        }
        f_003a6d38(gaddr(&desc), 0, make_stub("bench_task", bench_task), 0, sp);
    }
    void submit(u32 handle, u32 sp) {
        StackArgs st(sp, {0, 0, 0});
        f_003a72e0(handle, gaddr(&system), gaddr(&desc), 0, st.sp);
    }
    static JobBench& get() {
        static JobBench b;
        return b;
    }
};

// Submit one task and wait until a worker has run it.
void BM_JobSubmitToRunLatency(benchmark::State& state) {
    JobBench& b = JobBench::get();
    const u32 sp = bsp();
    alignas(8) JobHandle h;
    for (auto _ : state) {
        b.submit(gaddr(&h), sp);
        f_003a71fc(gaddr(&h), 0, 0, 0, sp);
    }
}
BENCHMARK(BM_JobSubmitToRunLatency)->UseRealTime();

// Submit a batch of tasks and wait for all of them to have run.
void BM_JobThroughput(benchmark::State& state) {
    JobBench& b = JobBench::get();
    const u32 sp = bsp();
    const u32 batch = u32(state.range(0));
    alignas(8) JobHandle h;
    for (auto _ : state) {
        const u32 target = g_ran.load() + batch;
        for (u32 i = 0; i < batch; i++) b.submit(gaddr(&h), sp);
        f_003a71fc(gaddr(&h), 0, 0, 0, sp);
        while (g_ran.load() < target) {
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_JobThroughput)->Arg(1000)->UseRealTime();
}  // namespace
