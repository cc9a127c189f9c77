// Lock-free building blocks of the job system: JobPool (fixed-size blocks carved from aligned
// chunks, handed out from a tagged free list), waiter lists with exactly-once firing, and two
// small waitable objects, JobEvent (manual-reset event) and JobCountdown.
#include <cstring>

#include "game/core/job_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_job_event, f_003a994c);
GUEST_TABLE(vt_job_countdown, f_003a99cc);

namespace {
// The pools' allocation name and the constant kept in their third word.
const char k_pool_name[] = "JobPool";
constexpr u32 POOL_CONSTANT = 0x4A4F4250;  // "JOBP"
constexpr u32 ALLOC_HIGH = 1;

// 32-bit compare-exchange loop adding `delta`; returns the new value.
s32 add_cas(u32 word, s32 delta) {
    for (;;) {
        s32 old = ref<volatile s32>(word);
        if (atomic_cmpxchg(u32(old), u32(old + delta), word) == 0) return old + delta;
    }
}

void raise_high_water(JobPool& p, s32 count) {
    for (;;) {
        s32 mark = ref<volatile s32>(gaddr(&p.high_water));
        if (mark >= count) return;
        if (atomic_cmpxchg(u32(mark), u32(count), gaddr(&p.high_water)) == 0) return;
    }
}

// The waiter's {next, version} unit.
TaggedHead waiter_word(u32 waiter) { return head_load(waiter); }
}  // namespace

// ---- pool ----

// Create (pool, allocator, initial bytes, growth bytes; stack: element size, alignment, link
// offset, exhaustion hook, hook argument).
GUEST_FN(f_003a9d50) {
    JobPool& p = ref<JobPool>(r0);
    p.free_list = {0, 0};
    p.block_list = {0, 0};
    p.constant = POOL_CONSTANT;
    p.self = r0;
    p.allocator = r1;
    p.element_size = stack_arg(sp, 0);
    p.alignment = stack_arg(sp, 1);
    p.growth = r3;
    p.link_offset = stack_arg(sp, 2);
    p.high_water = 0;
    p.in_use = 0;
    p.hook = stack_arg(sp, 3);
    p.hook_arg = stack_arg(sp, 4);
    p.name = gaddr(k_pool_name);
    p.flag = 0;
    if (r2) f_003a9ae0(r0, r2 / p.element_size, 0, 0, sp);
    return ret(r0);
}

// Grow (pool, n): one chunk of n zero-filled elements, pushed in order, so the last comes out
// first. Returns the number of elements added (0 when the allocator has no chunk to give).
GUEST_FN(f_003a9ae0) {
    JobPool& p = ref<JobPool>(r0);
    const u32 n = r1;
    const u32 bytes = p.element_size * n + p.alignment + CHUNK_HEADER;
    const u32 block = gallocator_aligned(p.allocator, bytes, p.name, ALLOC_HIGH, p.alignment, 0, sp);
    if (!block) return 0;
    const u32 first = block + p.alignment;
    const u32 header = first - CHUNK_HEADER;
    ref<u32>(header) = block;
    ref<u32>(header + 4) = 0;
    push_tagged(gaddr(&p.block_list), header, 4, sp);
    std::memset(ptr<void>(first), 0, p.element_size * n);
    for (u32 i = 0; i < n; i++)
        push_tagged(gaddr(&p.free_list), first + i * p.element_size, p.link_offset, sp);
    return ret(n);
}

// Allocate (pool): an element; the exhaustion hook is tried once before the pool grows. 0 only
// when the pool cannot grow.
GUEST_FN(f_003a9c40) {
    JobPool& p = ref<JobPool>(r0);
    bool hook_tried = false;
    for (;;) {
        TaggedHead h = head_load(gaddr(&p.free_list));
        if (h.ptr) {
            u32 link = ref<volatile u32>(h.ptr + p.link_offset);
            if (!head_cas(gaddr(&p.free_list), h, {link, h.tag + 1}, sp)) continue;
            ref<u32>(h.ptr + p.link_offset) = 0;
            raise_high_water(p, add_cas(gaddr(&p.in_use), 1));
            return ret(h.ptr);
        }
        if (!hook_tried && p.hook) {
            call_ind(p.hook, p.hook_arg, 0, 0, 0, sp);
            hook_tried = true;
            continue;
        }
        if (!lo32(f_003a9ae0(r0, p.growth / p.element_size, 0, 0, sp))) return 0;
    }
}

// Free (pool, element).
GUEST_FN(f_003a9dec) {
    JobPool& p = ref<JobPool>(r0);
    add_cas(gaddr(&p.in_use), -1);
    push_tagged(gaddr(&p.free_list), r1, p.link_offset, sp);
    return 0;
}

// Release chunks (pool): every chunk goes back to the allocator; elements are not destroyed.
GUEST_FN(f_003a9a40) {
    JobPool& p = ref<JobPool>(r0);
    for (;;) {
        TaggedHead h = head_load(gaddr(&p.block_list));
        if (!h.ptr) return 0;
        if (!head_cas(gaddr(&p.block_list), h, {ref<u32>(h.ptr + 4), h.tag + 1}, sp)) continue;
        gallocator_free(p.allocator, ref<u32>(h.ptr), 0, sp);
    }
}

GUEST_FN(f_003a9acc) { return f_003a9a40(r0, 0, 0, 0, sp); }

// ---- waiter lists ----

// Push (list, waiter): the tag is kept.
GUEST_FN(f_003a7668) {
    for (;;) {
        TaggedHead h = head_load(r0);
        u32 version = ref<volatile u32>(r1 + 4);
        f_00294348(h.ptr, version, r1, 0, sp);
        if (head_cas(r0, h, {r1, h.tag}, sp)) return 0;
    }
}

// Fire one (waiter, value): runs the callback unless the attaching side claimed the waiter,
// then returns it to its pool.
GUEST_FN(f_003a75c8) {
    JobWaiter& w = ref<JobWaiter>(r0);
    TaggedHead old;
    u32 version;
    do {
        old = waiter_word(r0);
        version = (old.tag & ~1u) + 2;
    } while (!head_cas(r0, old, {0, version}, sp));
    if (!(old.tag & 1)) call_ind(w.callback, w.argument, r0, r1, version, sp);
    w.callback = 0;
    if (w.pool) f_003a9dec(w.pool, r0, 0, 0, sp);
    return 0;
}

// Fire all (list, value): detaches the list (tag + 1), then fires each waiter in list order.
GUEST_FN(f_003a76f0) {
    TaggedHead h;
    do {
        h = head_load(r0);
    } while (!head_cas(r0, h, {0, h.tag + 1}, sp));
    for (u32 w = h.ptr; w;) {
        u32 next = ref<volatile u32>(w);
        f_003a75c8(w, r1, 0, 0, sp);
        w = next;
    }
    return 0;
}

// Attach with generation (list, waiter, expected tag, value): the waiter runs exactly once,
// either through a later firing of the list or here. Once this side has claimed the waiter, the
// firing that detached it may at any moment clear it and return it to its pool, where it can be
// handed out again; so the callback runs on a copy taken before the claim, and gets the copy as
// its waiter.
GUEST_FN(f_003a7750) {
    const u32 entry_version = ref<volatile u32>(r1 + 4);
    if (head_load(r0).tag != r2) return f_003a75c8(r1, r3, 0, 0, sp);
    f_003a7668(r0, r1, 0, 0, sp);
    if (head_load(r0).tag == r2) return 0;
    JobWaiter copy;
    TaggedHead w;
    do {
        std::memcpy(&copy, ptr<void>(r1), sizeof copy);
        w = waiter_word(r1);
        if ((w.tag | 1) != (entry_version | 1)) return 0;
    } while (!head_cas(r1, w, {w.ptr, w.tag | 1}, sp));
    call_ind(copy.callback, copy.argument, gaddr(&copy), r3, w.tag | 1, sp);
    return 0;
}

// ---- JobEvent ----

// Construct (event).
GUEST_FN(f_003a9908) {
    JobEvent& e = ref<JobEvent>(r0);
    e.vtable = gaddr(vt_job_event);
    e.signalled = 0;
    e.waiters = {0, 0};
    return ret(r0);
}

// Set (event): the first set fires the waiters with value 1.
GUEST_FN(f_003a9980) {
    JobEvent& e = ref<JobEvent>(r0);
    if (e.signalled) return 0;
    e.signalled = 1;
    return f_003a76f0(gaddr(&e.waiters), 1, 0, 0, sp);
}

// Reset (event).
GUEST_FN(f_003a9938) {
    ref<JobEvent>(r0).signalled = 0;
    return 0;
}

// Attach (event, waiter, mode).
GUEST_FN(f_003a994c) {
    JobEvent& e = ref<JobEvent>(r0);
    f_003a7668(gaddr(&e.waiters), r1, 0, 0, sp);
    if (e.signalled) f_003a76f0(gaddr(&e.waiters), 1, 0, 0, sp);
    return 0;
}

// ---- JobCountdown ----

// Construct (countdown, initial count).
GUEST_FN(f_003a99a0) {
    JobCountdown& c = ref<JobCountdown>(r0);
    c.vtable = gaddr(vt_job_countdown);
    c.count = s32(r1);
    c.waiters = {0, 0};
    return ret(r0);
}

// Add or remove (countdown, add flag): the step from 1 to 0 fires the waiters.
GUEST_FN(f_003a9a00) {
    JobCountdown& c = ref<JobCountdown>(r0);
    if (r1) {
        atomic_inc(gaddr(&c.count));
        return 0;
    }
    if (atomic_dec(gaddr(&c.count)) == 1) f_003a76f0(gaddr(&c.waiters), 0, 0, 0, sp);
    return 0;
}

// Attach (countdown, waiter, mode).
GUEST_FN(f_003a99cc) {
    JobCountdown& c = ref<JobCountdown>(r0);
    f_003a7668(gaddr(&c.waiters), r1, 0, 0, sp);
    if (ref<volatile s32>(gaddr(&c.count)) == 0) f_003a76f0(gaddr(&c.waiters), 0, 0, 0, sp);
    return 0;
}
