// Native threads: reference-counted Thread records (a pool of 32, then allocated), ThreadHandle
// cells, start operations for functions and objects, the trampolines every game thread starts
// in, and joins and queries with time limits. Threads are created detached; joining waits on the
// record's start semaphore and run mutex.
#include <cstring>

#include "game/core/sync_types.h"
#include "guest_data.h"

ThreadModule g_thread_module;

namespace {
const char k_default_thread_name[] = "GameThread";

// The start routines, as code addresses for pthread_create.
GUEST_TABLE(vt_thread_trampolines, f_00294c9c, f_00294e88);

u32 record_of(u32 handle) { return ref<u32>(handle); }

void free_block(u32 block, u32 sp) {
    if (g_thread_module.allocator)
        gallocator_free(g_thread_module.allocator, block, 0, sp);
    else
        f_0027e660(block, 0, 0, 0, sp);
}

u32 allocate_block(u32 size, u32 sp) {
    if (g_thread_module.allocator) return gallocator_allocate(g_thread_module.allocator, size, 0, 0, sp);
    return lo32(f_0027e8e8(size, 0, 0, 0, sp));
}

// Drops one reference; the last one destroys the record.
void release_record(u32 rec, u32 sp) {
    if (s32(atomic_dec(gaddr(&ref<Thread>(rec).references))) == 1) f_00294b98(rec, 0, 0, 0, sp);
}

// Copies at most 15 characters of the name and applies it to the calling OS thread.
void apply_os_name(const char* name) {
    char buf[16];
    std::strncpy(buf, name, 15);
    buf[15] = 0;
    imp_prctl(G_PR_SET_NAME, gaddr(buf), 0, 0, 0);
}

void copy_name(Thread& t, u32 name) {
    std::strncpy(t.name, ptr<char>(name), THREAD_NAME_SIZE);
    t.name[THREAD_NAME_SIZE - 1] = 0;
}

// Takes a free pool record, or allocates one; 0 when the allocation fails.
u32 take_record(u32 sp) {
    for (u32 i = 0; i < THREAD_POOL_SIZE; i++)
        if (atomic_cmpxchg(0, 1, gaddr(&g_thread_module.in_use[i])) == 0)
            return gaddr(&g_thread_module.pool[i]);
    return allocate_block(sizeof(Thread), sp);
}

// The common part of both trampolines; `run` calls the entry.
template <class Run>
u32 trampoline(u32 rec, u32 sp, Run run) {
    Thread& t = ref<Thread>(rec);
    f_0029453c(gaddr(&t.run_mutex), gaddr(&g_time_infinite), 0, 0, sp);
    f_00293fdc(gaddr(&t.start_sem), 1, 0, 0, sp);
    t.state = THREAD_RUNNING;
    if (t.name[0]) apply_os_name(t.name);
    if (u32 obs = g_thread_module.start_observer) {
        u32 scratch = 0;
        vcall(obs, 4, gaddr(&scratch), 0, 0, sp);
    }
    t.exit_value = t.wrapper ? lo32(call_ind(t.wrapper, t.entry, t.argument, 0, 0, sp)) : run(t);
    if (u32 obs = g_thread_module.exit_observer) vcall(obs, 5, 0, 0, 0, sp);
    t.state = THREAD_FINISHED;
    f_0029425c(gaddr(&t.run_mutex), 0, 0, 0, sp);
    u32 exit_value = t.exit_value;
    release_record(rec, sp);
    return exit_value;
}

// Waits for the record's thread to finish its entry, within the time limit.
void join_record(Thread& t, u32 limit, u32 sp) {
    s32 state = t.state;
    if (state == THREAD_CREATED && sres(f_00294090(gaddr(&t.start_sem), limit, 0, 0, sp)) < 0) return;
    if (state == THREAD_CREATED || state == THREAD_RUNNING) {
        if (sres(f_0029453c(gaddr(&t.run_mutex), limit, 0, 0, sp)) >= 0)
            f_0029425c(gaddr(&t.run_mutex), 0, 0, 0, sp);
    }
}
}  // namespace

// Initialise attributes (attributes): the defaults; returns the attributes.
GUEST_FN(f_00293ee4) {
    ref<ThreadAttributes>(r0) = {0, 0, 0, -1, 0, gaddr(k_default_thread_name)};
    return ret(r0);
}

// Create handle cell (): a one-word cell set to 0, or 0 when it cannot be allocated.
GUEST_FN(f_00293f84) {
    u32 cell = allocate_block(4, sp);
    if (cell) ref<u32>(cell) = 0;
    return ret(cell);
}

// Clear handle (handle).
GUEST_FN(f_00293f3c) {
    ref<u32>(r0) = 0;
    return 0;
}

// Default function-thread and object-thread wrappers.
GUEST_FN(f_00293f14) { return ret(g_thread_module.function_wrapper); }
GUEST_FN(f_00293f28) { return ret(g_thread_module.object_wrapper); }

// Record construction (record).
GUEST_FN(f_00294ae8) {
    Thread& t = ref<Thread>(r0);
    t.handle = 0;
    t.state = THREAD_CREATED;
    t.exit_value = 0;
    t.wrapper = 0;
    atomic_swap(0, gaddr(&t.references));
    t.name[0] = 0;
    MutexParams process_private{1};
    f_0029552c(gaddr(&t.run_mutex), gaddr(&process_private), 0, 0, sp);
    SemaphoreParams p{0, SEM_UNLIMITED, 0};
    f_00295468(gaddr(&t.start_sem), gaddr(&p), 0, 0, sp);
    return ret(r0);
}

// Record destruction (record): on the last reference.
GUEST_FN(f_00294b98) {
    Thread& t = ref<Thread>(r0);
    f_00294230(gaddr(&t.start_sem), 0, 0, 0, sp);
    f_00294418(gaddr(&t.run_mutex), 0, 0, 0, sp);
    u32 pool = gaddr(g_thread_module.pool);
    if (r0 >= pool && r0 < pool + sizeof g_thread_module.pool)
        atomic_swap(0, gaddr(&g_thread_module.in_use[(r0 - pool) / sizeof(Thread)]));
    else
        free_block(r0, sp);
    return 0;
}

// Common start (handle, entry, argument, attributes or 0; stack: wrapper, trampoline): the new
// thread's handle word, or 0 with the handle emptied.
GUEST_FN(f_002950bc) {
    const u32 wrapper = stack_arg(sp, 0), start = stack_arg(sp, 1);
    if (u32 old = record_of(r0)) release_record(old, sp);
    u32 rec = take_record(sp);
    if (!rec) {
        ref<u32>(r0) = 0;
        return 0;
    }
    f_00294ae8(rec, 0, 0, 0, sp);
    Thread& t = ref<Thread>(rec);
    ref<u32>(r0) = rec;
    atomic_inc(gaddr(&t.references));
    atomic_inc(gaddr(&t.references));
    t.state = THREAD_CREATED;
    t.wrapper = wrapper;
    t.entry = r1;
    t.argument = r2;
    t.handle = 0;
    const ThreadAttributes* attrs = r3 ? ptr<ThreadAttributes>(r3) : nullptr;
    if (attrs && attrs->name) copy_name(t, attrs->name);

    u32 attr[6] = {};  // the C library's pthread_attr_t
    imp_pthread_attr_init(gaddr(attr), 0, 0, 0, 0);
    imp_pthread_attr_setdetachstate(gaddr(attr), G_PTHREAD_CREATE_DETACHED, 0, 0, 0);
    if (attrs) {
        if (attrs->stack_base)
            imp_pthread_attr_setstack(gaddr(attr), attrs->stack_base, attrs->stack_size, 0, 0);
        else if (attrs->stack_size)
            imp_pthread_attr_setstacksize(gaddr(attr), attrs->stack_size, 0, 0, 0);
        if (attrs->priority) {
            s32 param = attrs->priority < 0 ? 0 : attrs->priority;  // sched_param
            imp_pthread_attr_setschedparam(gaddr(attr), gaddr(&param), 0, 0, 0);
        }
    }
    s32 rc = sres(imp_pthread_create(gaddr(&t.handle), gaddr(attr), start, rec, 0));
    imp_pthread_attr_destroy(gaddr(attr), 0, 0, 0, 0);
    if (rc != 0) {
        release_record(rec, sp);
        release_record(rec, sp);
        ref<u32>(r0) = 0;
        return 0;
    }
    return ret(t.handle);
}

// Start function thread (handle, entry function, argument, attributes; stack: wrapper).
GUEST_FN(f_0029535c) {
    StackArgs st(sp, {stack_arg(sp, 0), vt_thread_trampolines[0]});
    return f_002950bc(r0, r1, r2, r3, st.sp);
}

// Start object thread (handle, entry object, argument, attributes; stack: wrapper): the thread
// runs slot 2 of the object with (object, argument).
GUEST_FN(f_002952fc) {
    StackArgs st(sp, {stack_arg(sp, 0), vt_thread_trampolines[1]});
    return f_002950bc(r0, r1, r2, r3, st.sp);
}

// Function-thread trampoline (record).
GUEST_FN(f_00294c9c) {
    return ret(
        trampoline(r0, sp, [&](Thread& t) { return lo32(call_ind(t.entry, t.argument, 0, 0, 0, sp)); }));
}

// Object-thread trampoline (record).
GUEST_FN(f_00294e88) {
    return ret(trampoline(r0, sp, [&](Thread& t) { return lo32(vcall(t.entry, 2, t.argument, 0, 0, sp)); }));
}

// Set name (handle, name).
GUEST_FN(f_00294a20) {
    u32 rec = record_of(r0);
    if (!r1 || !rec) return 0;
    Thread& t = ref<Thread>(rec);
    copy_name(t, r1);
    if (pthread_self_id() == t.handle) apply_os_name(t.name);
    return 0;
}

// Join (handle, time limit, exit-value destination or 0): the record's state; 0 when no record
// appeared before the time limit.
GUEST_FN(f_00294894) {
    if (!record_of(r0)) {
        const TimeValue limit = ref<TimeValue>(r1);
        for (;;) {
            TimeValue now{};
            imp_clock_gettime(G_CLOCK_REALTIME, gaddr(&now), 0, 0, 0);
            if (time_reached(now, limit)) {
                if (!record_of(r0)) return 0;
                break;
            }
            TimeValue ms{0, 1000000};
            f_0029447c(gaddr(&ms), 0, 0, 0, sp);
            u32 rec = record_of(r0);
            if (rec && ref<Thread>(rec).handle) break;
        }
    }
    Thread& t = ref<Thread>(record_of(r0));
    join_record(t, r1, sp);
    s32 state = t.state;
    if (state == THREAD_FINISHED && r2) ref<u32>(r2) = t.exit_value;
    t.handle = 0;
    return ret(u32(state));
}

// Join without exit value (handle, time limit).
GUEST_FN(f_002946ac) { return f_00294894(r0, r1, 0, 0, sp); }

// Query (handle, exit-value destination or 0): the state, 0 for an empty handle.
GUEST_FN(f_00293f48) {
    u32 rec = record_of(r0);
    if (!rec) return 0;
    Thread& t = ref<Thread>(rec);
    s32 state = t.state;
    if (state == THREAD_FINISHED && r1) ref<u32>(r1) = t.exit_value;
    return ret(u32(state));
}

// Release (handle): drops the holder's reference; the handle word keeps its value.
GUEST_FN(f_00295080) {
    if (u32 rec = record_of(r0)) release_record(rec, sp);
    return 0;
}

// Destroy handle cell (cell): releases the reference, then frees the cell.
GUEST_FN(f_002953bc) {
    if (!r0) return 0;
    f_00295080(r0, 0, 0, 0, sp);
    free_block(r0, sp);
    return 0;
}

// Record JavaVM (JNI environment): GetJavaVM, function 219 of the environment's table.
GUEST_FN(f_00293ec0) {
    u32 table = ref<u32>(r0);
    return call_ind(ref<u32>(table + 4 * 219), r0, gaddr(&g_thread_module.java_vm), 0, 0, sp);
}
