// Audio I/O devices: a priority queue of operation records per device served by a worker
// thread of its own, the open, read and close operations with their steps (reads cut into
// steps no larger than a limit, optionally ordered by physical position), waiting for,
// cancelling and re-prioritising operations.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "guest_data.h"
#include "protos.h"

using namespace audiofs;

namespace {
TimeConstants g_times = TIME_CONSTANTS_INIT;

IoDevice& D(u32 d) { return ref<IoDevice>(d); }
IoOperation& O(u32 p) { return ref<IoOperation>(p); }

// A device without a worker of its own hands its work to the default device.
u32 serving_device(u32 device) {
    if (device && D(device).no_worker && g_context.default_device) return g_context.default_device;
    return device;
}

bool queued(u32 p) { return O(p).next != 0; }

u64 physical(u32 p, u32 sp) {
    const auto& op = O(p);
    const auto& f = ref<AudioFile>(op.file);
    return vcall(f.backend, slot::kPhysical, f.handle, 0, 0, sp) + op.position;
}

void stamp(u32 device, u32 sp) {
    TimeValue now{};
    f_00294458(gaddr(&now), 0, 0, 0, sp);
    D(device).activity_sec = u32(now.sec);
    D(device).activity_nsec = u32(now.nsec);
}

bool ordering_on() { return g_context.position_ordering == 1; }

// Inserts behind equal priorities (rule 3 of the queue), queue lock held.
void insert_back_of_class(u32 device, u32 p, u32 sp) {
    const u32 sentinel = device + offsetof(IoDevice, queue_first);
    const s32 prio = O(p).priority;
    const bool positioned = ordering_on() && O(p).has_position;
    const u64 mine = positioned ? physical(p, sp) : 0;
    u32 at = D(device).queue_first;
    if (at == sentinel || prio > O(at).priority) {
        list_insert_before(at, p);
        return;
    }
    for (; at != sentinel; at = O(at).next) {
        const auto& q = O(at);
        if (q.priority < prio) break;
        if (q.priority == prio && positioned && q.has_position && physical(at, sp) > mine) break;
    }
    list_insert_before(at, p);
}

u32 code_of_worker();
u32 code_of_step(int k);
}  // namespace

GUEST_TABLE(vt_audio_io_code, f_003041c0, f_003036a8, f_00303a7c, f_00303dd0, f_00303654);

namespace {
u32 code_of_worker() { return vt_audio_io_code[0]; }
u32 code_of_step(int k) { return vt_audio_io_code[1 + k]; }
enum { kOpenStep, kReadStep, kPendingStep, kCloseStep };

u32 default_completion(u32 c) { return c ? c : code_no_effect(); }

void clear_links(IoOperation& op) { op.next = op.prev = 0; }
}  // namespace

// Static initialisers of the layer's units that only write their time-limit record.
static TimeConstants g_unit_times[9];
GUEST_FN(f_00301c10) {
    g_unit_times[0] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00301c10);
GUEST_FN(f_003034dc) {
    g_unit_times[1] = TIME_CONSTANTS_INIT;
    g_times = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_003034dc);
GUEST_FN(f_00303fd0) {
    g_unit_times[2] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00303fd0);
GUEST_FN(f_00304ea4) {
    g_unit_times[3] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00304ea4);
GUEST_FN(f_00305258) {
    g_unit_times[4] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00305258);
GUEST_FN(f_00305e04) {
    g_unit_times[5] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00305e04);
GUEST_FN(f_00305e34) {
    g_unit_times[6] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00305e34);
GUEST_FN(f_00307498) {
    g_unit_times[7] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_00307498);
GUEST_FN(f_003074c8) {
    g_unit_times[8] = TIME_CONSTANTS_INIT;
    return ret(0);
}
GUEST_INIT(f_003074c8);

// Queue (device, record, front flag).
GUEST_FN(f_0030489c) {
    const u32 device = r0, p = r1;
    auto& op = O(p);
    if (op.status == kCancelled) return ret(0);
    lock(device + offsetof(IoDevice, queue_lock), g_times, sp);
    if (!D(device).running) f_00304744(device, 0, 0, 0, sp);
    if (op.stamp_activity) stamp(device, sp);
    const u32 sentinel = device + offsetof(IoDevice, queue_first);
    if (r2) {
        u32 at = D(device).queue_first;
        if (at != sentinel && op.priority <= O(at).priority)
            while (at != sentinel && O(at).priority > op.priority) at = O(at).next;
        list_insert_before(at, p);
    } else {
        insert_back_of_class(device, p, sp);
    }
    unlock(device + offsetof(IoDevice, queue_lock), sp);
    f_0029442c(device + offsetof(IoDevice, queue_cond), 0, 0, 0, sp);
    return ret(0);
}

// Re-prioritise (device, record, priority).
GUEST_FN(f_00304b30) {
    const u32 device = r0, p = r1;
    lock(device + offsetof(IoDevice, queue_lock), g_times, sp);
    if (queued(p)) {
        list_unlink(p);
        O(p).priority = s32(r2);
        if (O(p).status != kCancelled) insert_back_of_class(device, p, sp);
    }
    unlock(device + offsetof(IoDevice, queue_lock), sp);
    f_0029442c(device + offsetof(IoDevice, queue_cond), 0, 0, 0, sp);
    return ret(0);
}

// Pick (device, first record) -> the record to run; queue lock held, first already unlinked.
GUEST_FN(f_00304000) {
    const u32 device = r0;
    u32 p = r1;
    if (!ordering_on() || !O(p).has_position) return ret(p);
    u64 pos = physical(p, sp);
    const u64 last = D(device).last_position;
    if (last != 0 && last > pos) {
        const u32 sentinel = device + offsetof(IoDevice, queue_first);
        for (u32 q = D(device).queue_first; q != sentinel; q = O(q).next) {
            if (!O(q).has_position || O(q).priority != O(p).priority) continue;
            const u64 qp = physical(q, sp);
            if (qp >= last) {
                list_insert_before(D(device).queue_first, p);
                list_unlink(q);
                p = q;
                pos = qp;
                break;
            }
        }
    }
    D(device).last_position = pos;
    return ret(p);
}

// Device cancel (device, record). A record still queued is taken out and completed at once; the
// completion runs after the queue lock is let go, so that a completion that queues again (or
// takes its owner's lock) cannot meet a thread that holds that lock and waits for the queue.
GUEST_FN(f_00304140) {
    const u32 device = r0, p = r1;
    O(p).status = kCancelled;
    lock(device + offsetof(IoDevice, queue_lock), g_times, sp);
    const bool was_queued = queued(p);
    if (was_queued) list_unlink(p);
    unlock(device + offsetof(IoDevice, queue_lock), sp);
    if (was_queued) {
        call_ind(O(p).completion, p, 0, 0, 0, sp);
        // Waiters see the new status.
        lock(device + offsetof(IoDevice, completion_lock), g_times, sp);
        f_0029442c(device + offsetof(IoDevice, completion_cond), 1, 0, 0, sp);
        unlock(device + offsetof(IoDevice, completion_lock), sp);
    }
    return ret(0);
}

// Worker (device): the start routine of the device's thread.
GUEST_FN(f_003041c0) {
    const u32 device = r0;
    auto& d = D(device);
    d.running = 1;
    const u32 qlock = device + offsetof(IoDevice, queue_lock);
    const u32 sentinel = device + offsetof(IoDevice, queue_first);
    lock(qlock, g_times, sp);
    for (;;) {
        if (d.queue_first == sentinel || d.queue_first == 0) {
            if (s32(lo32(f_00294814(device + offsetof(IoDevice, queue_cond), qlock, no_limit(g_times), 0,
                                    sp))) != 0)
                break;
            continue;
        }
        u32 p = d.queue_first;
        list_unlink(p);
        p = lo32(f_00304000(device, p, 0, 0, sp));
        unlock(qlock, sp);
        s32 result = O(p).status == kCancelled ? kCancelled : s32(lo32(call_ind(O(p).step, p, 0, 0, 0, sp)));
        if (O(p).status == kCancelled) result = kCancelled;
        if (result != 0) {
            // The operation's device is read before the operation is finished: once its status is
            // set, its owner may stop waiting and end it.
            const u32 other = O(p).device;
            const u32 clock = device + offsetof(IoDevice, completion_lock);
            lock(clock, g_times, sp);
            O(p).status = result;
            stamp(device, sp);
            call_ind(O(p).completion, p, 0, 0, 0, sp);
            f_0029442c(device + offsetof(IoDevice, completion_cond), 1, 0, 0, sp);
            unlock(clock, sp);
            if (other && other != device) {
                lock(other + offsetof(IoDevice, completion_lock), g_times, sp);
                f_0029442c(other + offsetof(IoDevice, completion_cond), 1, 0, 0, sp);
                unlock(other + offsetof(IoDevice, completion_lock), sp);
            }
        }
        lock(qlock, g_times, sp);
        if (d.unavailable) break;
    }
    unlock(qlock, sp);
    d.running = 0;
    return ret(0);
}

// Device start (device).
GUEST_FN(f_00304744) {
    const u32 device = r0;
    auto& d = D(device);
    if (d.backend) vcall(d.backend, slot::kStart, 0, 0, 0, sp);
    if (d.no_worker) {
        d.running = 1;
        return ret(0);
    }
    ThreadAttributes params = g_context.thread;
    if (!params.name || !ref<char>(params.name)) params.name = first_mount_name(device);
    const u32 wrapper = lo32(f_00293f14(0, 0, 0, 0, sp));
    f_0029535c(device + offsetof(IoDevice, thread), code_of_worker(), device, gaddr(&params),
               StackArgs(sp, {wrapper}).sp);
    TimeValue start{};
    f_00294458(gaddr(&start), 0, 0, 0, sp);
    const TimeValue limit{start.sec + 5, start.nsec};
    const TimeValue tick{0, 1000000};
    while (!__atomic_load_n(&d.running, __ATOMIC_ACQUIRE)) {
        TimeValue now{};
        f_00294458(gaddr(&now), 0, 0, 0, sp);
        if (time_reached(now, limit)) break;
        f_0029447c(gaddr(&tick), 0, 0, 0, sp);
    }
    return ret(0);
}

// Wait (device, record, time limit).
GUEST_FN(f_00304370) {
    const u32 device = r0, p = r1;
    const u32 clock = device + offsetof(IoDevice, completion_lock);
    lock(clock, g_times, sp);
    while (__atomic_load_n(&O(p).status, __ATOMIC_ACQUIRE) == kPending) {
        if (s32(lo32(f_00294814(device + offsetof(IoDevice, completion_cond), clock, r2, 0, sp))) == -2)
            break;
    }
    unlock(clock, sp);
    return ret(0);
}

namespace {
// The device that answers for a record's results and control, or 0 when it is unavailable.
u32 control_device(u32 p) {
    const u32 device = serving_device(O(p).device);
    if (!device || D(device).unavailable) return 0;
    return device;
}
void wait_for(u32 p, u32 sp) {
    if (const u32 device = control_device(p)) f_00304370(device, p, no_limit(g_times), 0, sp);
}
}  // namespace

// Read result (record) -> the bytes transferred.
GUEST_FN(f_0030350c) {
    wait_for(r0, sp);
    return ret64(O(r0).transferred);
}

// Open result (record) -> the opened file or 0.
GUEST_FN(f_00303560) {
    wait_for(r0, sp);
    return ret(O(r0).file);
}

// Cancel (record).
GUEST_FN(f_003035b0) {
    const u32 device = control_device(r0);
    if (device && O(r0).status == kPending) f_00304140(device, r0, 0, 0, sp);
    return ret(0);
}

// Change priority (record, priority).
GUEST_FN(f_00303604) {
    const u32 device = control_device(r0);
    if (device && O(r0).priority != s32(r1)) f_00304b30(device, r0, r1, 0, sp);
    return ret(0);
}

// Start read (record, file, buffer; stack: 64-bit position, 64-bit length, completion, owner,
// priority) -> 1 when queued.
GUEST_FN(f_00303740) {
    auto& op = O(r0);
    const u64 position = pair64(stack_arg(sp, 0), stack_arg(sp, 1));
    const u64 length = pair64(stack_arg(sp, 2), stack_arg(sp, 3));
    clear_links(op);
    op.file = r1;
    op.position = position;
    op.remaining = length;
    op.buffer = r2;
    f_003054e0(r0, 0, 0, 0, sp);
    op.has_position = 1;
    op.device = r1 ? ref<AudioFile>(r1).device : 0;
    op.priority = s32(stack_arg(sp, 6));
    op.transferred = 0;
    op.owner = stack_arg(sp, 5);
    op.completion = default_completion(stack_arg(sp, 4));
    op.step = code_of_step(kReadStep);
    op.token = op.wait_device = 0;
    if (!op.device || D(op.device).unavailable) {
        op.status = kFailed;
        return ret(0);
    }
    op.status = kPending;
    f_0030489c(serving_device(op.device), r0, 0, 0, sp);
    return ret(1);
}

// Start open (record, name, mode, completion; stack: owner, priority) -> 1 when queued.
GUEST_FN(f_00303934) {
    auto& op = O(r0);
    clear_links(op);
    op.status = kPending;
    op.mode = r2;
    op.has_position = 0;
    op.file = 0;
    op.priority = s32(stack_arg(sp, 1));
    op.owner = stack_arg(sp, 0);
    op.transferred = op.remaining = 0;
    u32 device = lo32(f_00304424(r1, 0, 0, 0, sp));
    copy_text(op.name, ptr<char>(r1), sizeof op.name);
    op.completion = default_completion(r3);
    op.step = code_of_step(kOpenStep);
    if (g_context.open_hook) call_ind(g_context.open_hook, r0, gaddr(op.name), gaddr(&op.mode), 0, sp);
    f_0030536c(0, first_mount_name(device), gaddr(op.name), 0, sp);
    op.device = device;
    // A name whose prefix no device serves fails like an unavailable device.
    if (!device || D(device).unavailable) {
        op.status = kFailed;
        return ret(0);
    }
    f_0030489c(serving_device(device), r0, 0, 0, sp);
    return ret(1);
}

// Start close (record, file, completion, owner; stack: priority) -> 1 when queued.
GUEST_FN(f_00303828) {
    auto& op = O(r0);
    clear_links(op);
    f_00305418(r1, 0, 0, 0, sp);
    op.has_position = 0;
    op.owner = r3;
    op.priority = s32(stack_arg(sp, 0));
    op.file = r1;
    op.completion = default_completion(r2);
    op.transferred = op.position = op.remaining = 0;
    op.buffer = 0;
    op.step = code_of_step(kCloseStep);
    op.device = r1 ? ref<AudioFile>(r1).device : 0;
    const bool unavailable = !op.device || D(op.device).unavailable;
    if (unavailable) {
        op.status = kFailed;
    } else {
        op.status = kPending;
        f_0030489c(serving_device(op.device), r0, 0, 0, sp);
    }
    if (unavailable || op.status == kFailed) {
        if (op.file) {
            f_00304e60(op.file, 0, 0, 0, sp);
            fs_free(op.file, sp);
        }
        op.file = 0;
        return ret(0);
    }
    return ret(1);
}

// ---- steps ----

// Open step (record).
GUEST_FN(f_003036a8) {
    auto& op = O(r0);
    const u32 file = fs_alloc(sizeof(AudioFile), sp);
    if (file) {
        ref<AudioFile>(file) = AudioFile{};
        f_00304f30(file, gaddr(op.name), op.mode, op.device, sp);
        if (ref<AudioFile>(file).handle) {
            op.file = file;
            f_003053c0(root_prefix(file), file, gaddr(op.name), ref<AudioFile>(file).handle, sp);
            return ret(1);
        }
        f_00304e60(file, 0, 0, 0, sp);
        fs_free(file, sp);
    }
    op.file = 0;
    f_003053c0(first_mount_name(op.device), 0, gaddr(op.name), 0, sp);
    return ret(u32(kFailed));
}

namespace {
// Bytes one step may transfer: the least of the bytes left, the backend's and the layer's limits.
u64 step_size(const IoOperation& op, u32 backend, u32 sp) {
    u64 n = op.remaining;
    const u64 limit = lo32(vcall(backend, slot::kTransferLimit, 0, 0, 0, sp));
    if (limit < n) n = limit;
    if (g_context.step_limit < n) n = g_context.step_limit;
    return n;
}

void advance(IoOperation& op, u64 got) {
    op.position += got;
    op.transferred += got;
    op.buffer += u32(got);
    op.remaining -= got;
}
}  // namespace

// Read step (record).
GUEST_FN(f_00303a7c) {
    const u32 p = r0;
    auto& op = O(p);
    auto& file = ref<AudioFile>(op.file);
    auto& root = ref<AudioFile>(file.root ? file.root : op.file);
    f_003055b0(13, p, lo32(root.position), hi32(root.position), sp);
    root.position = vcall(file.backend, slot::kSeek, file.handle, lo32(op.position), hi32(op.position), sp);
    f_003055b0(14, p, lo32(root.position), hi32(root.position), sp);
    // A backend that cannot reach the position (a stream that only rewinds) reads nothing
    // rather than bytes from elsewhere.
    if (root.position != op.position) {
        f_00305544(p, 0, 0, 0, sp);
        return ret(u32(kFailed));
    }
    s64 got = 0;
    bool full = true;
    const u32 device = op.device;
    if (D(device).unavailable) {
        const u64 phys = vcall(file.backend, slot::kPhysical, file.handle, 0, 0, sp);
        f_003055b0(9, p, 0, 0, StackArgs(sp, {lo32(phys), hi32(phys)}).sp);
        f_003055b0(10, p, 0, 0, StackArgs(sp, {lo32(phys), hi32(phys)}).sp);
    } else {
        const u64 size = step_size(op, file.backend, sp);
        const u64 phys = vcall(file.backend, slot::kPhysical, file.handle, 0, 0, sp);
        f_003055b0(9, p, 0, 0, StackArgs(sp, {lo32(phys), hi32(phys)}).sp);
        if (size != 0) {
            got = s32(lo32(vcall(file.backend, slot::kRead, file.handle, op.buffer, u32(size), sp)));
            f_003055b0(10, p, 0, 0, StackArgs(sp, {lo32(phys), hi32(phys)}).sp);
            if (got == -1) {
                const u32 wait_on = lo32(vcall(file.backend, slot::kPendingDevice, 0, 0, 0, sp));
                if (!wait_on) {
                    // A backend without pending reads reports a failed read.
                    f_00305544(p, 0, 0, 0, sp);
                    return ret(u32(kFailed));
                }
                op.step = code_of_step(kPendingStep);
                op.token = lo32(vcall(file.backend, slot::kStartPending, 0, 0, 0, sp));
                op.wait_device = wait_on;
                f_0030489c(wait_on, p, 0, 0, sp);
                return ret(0);
            }
            if (got < 0) got = 0;
            full = u64(got) == size;
        }
    }
    advance(op, u64(got));
    if (full && op.remaining != 0) {
        f_0030489c(serving_device(device), p, 1, 0, sp);
        return ret(0);
    }
    f_00305544(p, 0, 0, 0, sp);
    return ret(1);
}

// Pending-read step (record).
GUEST_FN(f_00303dd0) {
    const u32 p = r0;
    auto& op = O(p);
    auto& file = ref<AudioFile>(op.file);
    const u64 asked = step_size(op, file.backend, sp);
    u32 count = 0;
    vcall(file.backend, slot::kCollectPending, op.token, gaddr(&count), 0, sp);
    advance(op, count);
    const bool available = !D(op.device).unavailable;
    if (op.remaining != 0 && ((available && count == asked) || (!available && count == 0))) {
        op.step = code_of_step(kReadStep);
        op.token = op.wait_device = 0;
        if (!available) return ret(u32(kFailed));
        f_0030489c(serving_device(op.device), p, 1, 0, sp);
        return ret(0);
    }
    f_00305544(p, 0, 0, 0, sp);
    return ret(1);
}

// Close step (record).
GUEST_FN(f_00303654) {
    auto& op = O(r0);
    f_0030547c(op.file, 0, 0, 0, sp);
    if (op.file) {
        f_00304e60(op.file, 0, 0, 0, sp);
        fs_free(op.file, sp);
    }
    op.file = 0;
    std::memset(op.name, 0, sizeof op.name);
    return ret(1);
}
