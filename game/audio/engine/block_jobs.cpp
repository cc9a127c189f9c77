// Parallel block processing: the engine's graph order is split into job records (levels below a
// threshold merged into one serial job, larger levels spread over the workers), a task graph is
// built over them with one barrier per level, and the mixer side waits on its end.
#include <vector>

#include "game/audio/output/output_device.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kJobSize = 56;
constexpr u32 kStatsSize = 16;
constexpr u32 kJobScratchWords = 64;

// Job record fields.
constexpr u32 kJobTime = 0;
constexpr u32 kJobOrder = 8;
constexpr u32 kJobStats = 12;
constexpr u32 kJobContext = 16;
constexpr u32 kJobWork = 20;
constexpr u32 kJobBufferBytes = 24;
constexpr u32 kJobRecordBytes = 28;
constexpr u32 kJobRate = 32;
constexpr u32 kJobChannelCapacity = 36;
constexpr u32 kJobCount = 40;  // u16
constexpr u32 kJobFirst = 42;  // u16
constexpr u32 kJobLevel = 44;  // u16
constexpr u32 kJobIndex = 46;  // u16
constexpr u32 kJobFlagA = 48;
constexpr u32 kJobFlagB = 49;

const char kRenderTaskName[] = "AudioRender";
const char kThreadName[] = "AudioWorker";

// Task descriptions of the block's tasks: the start and level barriers do nothing; a job task
// renders its job record.
struct Descriptions {
    alignas(8) u8 start[32], level[32], job[32];
};
Descriptions& descriptions(u32 sp) {
    static Descriptions d = [&] {
        Descriptions x{};
        f_003a6d38(gaddr(x.start), 0, img(0x002ae1f8), 0, sp);
        f_003a6d38(gaddr(x.level), 0, img(0x002ae1f8), 0, sp);
        f_003a6d38(gaddr(x.job), 0, img(0x002c8b98), 0, sp);
        f_003a6d74(gaddr(x.job), gaddr(kRenderTaskName), 0, 0, sp);
        return x;
    }();
    return d;
}

// Static thread parameters of the hand-over submission.
alignas(8) u8 g_thread_params[32];
alignas(8) u8 g_thread_stack_area[32];

u32 node_of(u32 engine, u32 k) { return load32(load32(engine + kEngActive) + 8 * k); }
u32 node_level(u32 node) { return load32(node + kGraphStage); }

// Makes task `later` wait for task `first`.
void succeed(u32 later, u32 first, u32 sp) {
    u32 dependency[8] = {};
    f_003a7068(gaddr(dependency), later, 0, 0, sp);
    f_003a70ac(first, gaddr(dependency), 1, 0, sp);
}

// Rebuilds the engine's graph order when it changed; answers whether it did.
bool rebuild_order(u32 dev, u32 sp) {
    const u32 e = load32(dev + kInstEngine);
    if (load16(e + kEngOrderChanged) == 0) return false;
    const u32 array = load32(e + kEngActive), count = load16(e + kEngActiveCount);
    f_002ce9dc(e, array, count, 0, sp);
    for (u32 g = load32(e + kEngStartChain); g != 0; g = load32(g + kGraphStartNext))
        f_002ceea0(e, g, 0, 0, sp);
    f_002cebb8(e, 0, 0, 0, sp);
    const u32 deepest = load16(e + kEngDeepestLevel);
    u32 k = 0;
    for (u32 g = load32(e + kEngOrderHead); g != 0 && k < count; g = load32(g + kGraphOrderNext), k++) {
        store32(g + kGraphStage, deepest - load16(g + kGraphLevel));
        store32(array + 8 * k, g);
        store32(array + 8 * k + 4, load32(g + kGraphSize));
    }
    store32(dev + kDevLevels, deepest + 1);
    const u32 needed = ref<u8>(dev + kDevUseJobs) ? deepest + 1 : 1;
    if (needed > load16(dev + kDevJobCapacity)) f_002b43f0(dev, needed > 4 ? needed - 4 : 0, 0, 0, sp);
    store16(e + kEngOrderChanged, 0);
    return true;
}

// Fills the per-submission fields of every job record.
void complete_jobs(u32 dev, u32 sp) {
    const u32 e = load32(dev + kInstEngine);
    u8 any_flag = 0;
    for (u32 k = 0; k < load16(e + kEngActiveCount); k++)
        any_flag |= ref<u8>(node_of(e, k) + kGraphFlag94) != 0;
    for (u32 j = 0; j < load16(dev + kDevJobCount); j++) {
        const u32 job = load32(dev + kDevOwned) + kJobSize * j;
        store16(job + kJobIndex, u16(j));
        ref<double>(job + kJobTime) = ref<double>(e + kEngTime);
        ref<u8>(job + kJobFlagA) = ref<u8>(e + 341) != 0;
        ref<u8>(job + kJobFlagB) = any_flag;
    }
}

// Builds the block's task graph (parallel or serial) into the two handles.
void build(u32 dev, bool changed, u32 start, u32 end, u32 sp) {
    const u32 e = load32(dev + kInstEngine);
    f_003a6ed0(start, 0, 0, 0, sp);
    f_003a6ed0(end, 0, 0, 0, sp);
    StackArgs st(sp, {start, end});
    if (ref<u8>(dev + kDevUseJobs))
        f_002e86e0(dev, load16(e + kEngActiveCount), changed ? 1 : 0, load32(e + 72), st.sp);
    else
        f_002d7c94(dev, load16(e + kEngActiveCount), changed ? 1 : 0, load32(e + 72), st.sp);
}

}  // namespace

// Partitions the graph order into job records (when it changed) and builds the task graph of
// device r0: r1 nodes, r2 changed, r3 job-system context; stack: start and end handles to fill.
GUEST_FN(f_002e86e0) {
    const u32 dev = r0, count = r1, changed = r2, jobs_system = r3;
    const u32 start = stack_arg(sp, 0), end = stack_arg(sp, 1);
    const u32 e = load32(dev + kInstEngine);
    const u32 levels = load32(dev + kDevLevels);
    if (changed && s32(levels) > 0) {
        const u32 workers = load32(dev + kDevContexts), threshold = load32(dev + kDevParallelMin);
        const u32 capacity = load16(dev + kDevJobCapacity);
        u32 jobs = 0;
        auto make = [&](u32 first, u32 n, u32 level) {
            if (n == 0 || jobs >= capacity) return;
            const u32 job = load32(dev + kDevOwned) + kJobSize * jobs;
            const u32 w = workers ? jobs % workers : 0;
            store32(job + kJobOrder, load32(e + kEngActive));
            store32(job + kJobStats, load32(dev + kDevStats) + kStatsSize * jobs);
            store32(job + kJobContext, w * load32(dev + kDevContextSize) + load32(dev + kDevArena));
            store32(job + kJobWork, w * load32(dev + kDevJobBytes) + load32(dev + kDevWorkAreas));
            store32(job + kJobBufferBytes, load32(dev + kDevBufferBytes));
            store32(job + kJobRecordBytes, load32(dev + kDevRecordBytes));
            ref<float>(job + kJobRate) = ref<float>(e + kEngRate);
            store32(job + kJobChannelCapacity, load32(e + kEngChannelCapacity));
            store16(job + kJobCount, u16(n));
            store16(job + kJobFirst, u16(first));
            store16(job + kJobLevel, u16(level));
            jobs++;
        };
        u32 pos = 0, group_first = 0, group_count = 0, group_level = 0;
        for (u32 level = 0; level < levels && pos < count; level++) {
            u32 run = 0;
            while (pos + run < count && node_level(node_of(e, pos + run)) == level) run++;
            if (run == 0) continue;
            if (threshold != 0 && run < threshold) {
                if (group_count == 0) {
                    group_first = pos;
                    group_level = level;
                }
                group_count += run;
            } else {
                make(group_first, group_count, group_level);
                group_count = 0;
                if (workers != 0) {
                    const u32 base = run / workers, extra = run % workers;
                    u32 at = pos;
                    for (u32 k = 0; k < workers; k++) {
                        const u32 n = base + (k < extra ? 1 : 0);
                        make(at, n, level);
                        at += n;
                    }
                }
            }
            pos += run;
        }
        make(group_first, group_count, group_level);
        store16(dev + kDevJobCount, u16(jobs));
    }
    const u32 jobs = load16(dev + kDevJobCount);
    if (jobs == 0) return ret(0);
    auto& d = descriptions(sp);
    f_003a7350(start, jobs_system, gaddr(d.start), 0, StackArgs(sp, {0, 0, 0}).sp);
    u32 barrier[3], predecessor[3];
    std::memcpy(barrier, ptr<void>(start), 12);
    std::memcpy(predecessor, barrier, 12);
    u32 previous_level = 0;
    // Task handles of the job tasks live as long as the task graph: one per job.
    static thread_local std::vector<u32> job_handles;
    job_handles.assign(3 * jobs, 0);
    for (u32 j = 0; j < jobs; j++) {
        const u32 job = load32(dev + kDevOwned) + kJobSize * j;
        const u32 level = load16(job + kJobLevel);
        if (j == 0 || level != previous_level) {
            std::memcpy(predecessor, barrier, 12);
            f_003a7350(gaddr(barrier), jobs_system, gaddr(d.level), 0, StackArgs(sp, {0, 0, 0}).sp);
            previous_level = level;
        }
        u32 args[4] = {e, job, kJobScratchWords, 0};
        const u32 handle = gaddr(&job_handles[3 * j]);
        f_003a7318(handle, jobs_system, gaddr(d.job), gaddr(args), sp);
        succeed(handle, gaddr(predecessor), sp);
        succeed(gaddr(barrier), handle, sp);
    }
    std::memcpy(ptr<void>(end), barrier, 12);
    return ret(0);
}

// Submits the block's processing of device r0; the mixer waits on the device's handle (+364).
GUEST_FN(f_002e9140) {
    const u32 dev = r0;
    const bool changed = rebuild_order(dev, sp);
    u32 start[3], end[3];
    build(dev, changed, gaddr(start), gaddr(end), sp);
    std::memcpy(ptr<void>(load32(dev + kDevLastTask)), end, 12);
    complete_jobs(dev, sp);
    if (lo32(f_003a6f20(gaddr(start), 0, 0, 0, sp))) f_003a7020(gaddr(start), 0, 0, 0, sp);
    return ret(0);
}

// Submits the block's processing of device r0 between the hand-over handles of the timer tick.
GUEST_FN(f_002e8d94) {
    const u32 dev = r0;
    const u32 e = load32(dev + kInstEngine);
    if (ref<u8>(e + 88) && load32(e + 80)) std::memcpy(g_thread_params, ptr<void>(load32(e + 80)), 32);
    f_003a6d74(gaddr(g_thread_params), gaddr(kThreadName), 0, 0, sp);
    f_003a6d68(gaddr(g_thread_params), 0, gaddr(g_thread_stack_area), 0, sp);
    const bool changed = rebuild_order(dev, sp);
    u32 start[3], end[3];
    build(dev, changed, gaddr(start), gaddr(end), sp);
    complete_jobs(dev, sp);
    if (!lo32(f_003a6f20(gaddr(start), 0, 0, 0, sp))) return ret(0);
    const u32 index = load32(load32(dev + kDevCompleteIndex)) & 63;
    u32 hold[8] = {};
    f_003a7068(gaddr(hold), gaddr(start), 0, 0, sp);
    const u32 before = load32(dev + kDevRingA) + 12 * index;
    if (lo32(f_003a6f20(before, 0, 0, 0, sp))) succeed(gaddr(start), before, sp);
    const u32 after = load32(dev + kDevRingB) + 12 * index;
    if (lo32(f_003a6f20(after, 0, 0, 0, sp))) succeed(after, gaddr(end), sp);
    f_003a6e10(gaddr(hold), 0, 0, 0, sp);
    return ret(0);
}
