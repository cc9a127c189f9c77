// Guest layouts of the core runtime's synchronisation layer: time values, mutexes, semaphores,
// native thread records, the recursive lock and turn gate, lock and gate holders, the thread
// owner and worker call channel, the clock object and the message and event queues. Also the
// small helpers every unit of the layer uses to call imports and allocators.
#pragma once

#include <cstddef>

#include "guest.h"
#include "protos.h"
#include "threads.h"

// ---- time ----

struct TimeValue {
    s32 sec;
    s32 nsec;
};
static_assert(sizeof(TimeValue) == 8);

inline bool same_time(const TimeValue& a, const TimeValue& b) { return a.sec == b.sec && a.nsec == b.nsec; }
// True when `now` is at or past `limit` (seconds first, nanoseconds on equal seconds).
inline bool time_reached(const TimeValue& now, const TimeValue& limit) {
    return now.sec > limit.sec || (now.sec == limit.sec && now.nsec >= limit.nsec);
}

constexpr s32 TIME_INFINITE_WORD = 0x7FFFFFFF;

// The copies of the time constants a unit keeps: zero, infinite, a second zero.
struct TimeConstants {
    TimeValue zero;
    TimeValue infinite;
    TimeValue zero2;
};
static_assert(sizeof(TimeConstants) == 24);
constexpr TimeConstants TIME_CONSTANTS_INIT = {{0, 0}, {TIME_INFINITE_WORD, TIME_INFINITE_WORD}, {0, 0}};

// The synchronisation module's own constants (set again by its static initialiser).
extern TimeValue g_time_infinite;
extern TimeValue g_time_zero;

// ---- primitives ----

struct Mutex {
    u32 mutex;    // the C library's mutex word
    s32 nesting;  // maintained by lock and unlock; only the owner touches it
};
static_assert(sizeof(Mutex) == 8);

struct MutexParams {
    u8 process_private;
};

struct CountingSemaphore {
    u32 sem;    // the C library's semaphore word
    s32 count;  // mirrors the semaphore's value (atomic imports only)
    s32 max;
    u8 flag;
};
static_assert(sizeof(CountingSemaphore) == 16);
static_assert(offsetof(CountingSemaphore, max) == 8 && offsetof(CountingSemaphore, flag) == 12);

struct SemaphoreParams {
    s32 initial;
    s32 max;
    u8 flag;
};
static_assert(offsetof(SemaphoreParams, flag) == 8);

constexpr s32 SEM_UNLIMITED = 0x7FFFFFFF;

// Results of the synchronisation operations.
constexpr s32 SYNC_ERROR = -1;
constexpr s32 SYNC_BUSY = -2;

// Guest errno values and C library constants the layer tests for.
constexpr s32 G_EINTR = 4;
constexpr s32 G_EAGAIN = 11;
constexpr s32 G_EBUSY = 16;
constexpr s32 G_ETIMEDOUT = 110;
constexpr u32 G_PTHREAD_MUTEX_RECURSIVE = 1;
constexpr u32 G_PTHREAD_CREATE_DETACHED = 1;
constexpr u32 G_PR_SET_NAME = 15;
constexpr u32 G_CLOCK_REALTIME = 0;

// ---- native threads ----

constexpr u32 THREAD_NAME_SIZE = 64;

struct Thread {
    u32 handle;      // written by pthread_create; cleared by every join
    s32 state;       // THREAD_CREATED, THREAD_RUNNING, THREAD_FINISHED
    u32 exit_value;  // returned by the entry
    u32 entry;       // function address, or object address for object threads
    u32 argument;
    u32 wrapper;     // wrapper(entry, argument) runs in place of the entry when set
    s32 references;  // atomic imports only
    char name[THREAD_NAME_SIZE];
    Mutex run_mutex;  // held by the thread from its start until its entry has returned
    CountingSemaphore start_sem;
};
static_assert(offsetof(Thread, references) == 24 && offsetof(Thread, name) == 28);
static_assert(offsetof(Thread, run_mutex) == 92 && offsetof(Thread, start_sem) == 100);
static_assert(sizeof(Thread) == 116);

constexpr s32 THREAD_CREATED = 0;
constexpr s32 THREAD_RUNNING = 1;
constexpr s32 THREAD_FINISHED = 2;
constexpr u32 THREAD_POOL_SIZE = 32;

struct ThreadAttributes {
    u32 stack_base;
    u32 stack_size;
    s32 priority;
    s32 word3;  // carried for the caller (default -1)
    u8 flag;    // carried for the caller (default 0)
    u32 name;   // NUL-terminated 8-bit name, or 0
};
static_assert(offsetof(ThreadAttributes, flag) == 16 && sizeof(ThreadAttributes) == 24);

// The thread module's statics that the rest of the game (and tests) may install.
struct ThreadModule {
    u32 allocator;  // Allocator override for records and handle cells, or 0
    u32 start_observer;
    u32 exit_observer;
    u32 function_wrapper;  // default wrapper for function threads
    u32 object_wrapper;    // default wrapper for object threads
    u32 java_vm;
    Thread pool[THREAD_POOL_SIZE];
    u32 in_use[THREAD_POOL_SIZE];
};
extern ThreadModule g_thread_module;

// ---- recursive lock and turn gate ----

struct RecursiveLock {
    s32 count;  // lock calls not yet matched by unlocks, plus waiters (atomic imports only)
    s32 recursion;
    u32 owner;  // pthread_self() of the owner, 0 when free
    u32 sem;    // the C library's semaphore word
};
static_assert(sizeof(RecursiveLock) == 16);

struct TurnGate {
    RecursiveLock lock;
    s32 turn;
    u8 taken;
};
static_assert(offsetof(TurnGate, turn) == 16 && offsetof(TurnGate, taken) == 20 && sizeof(TurnGate) == 24);

// ---- thread owner, worker call channel, clock ----

struct ThreadOwner {
    u32 vtable;
    u32 thread;  // ThreadHandle cell, or 0
};
static_assert(sizeof(ThreadOwner) == 8);

// A type-erased callable: manager word (0 empty; bit 0 set: plain copy; with bit 0 cleared it
// points to {manager function, invoke function}) and three words of storage.
struct CallbackHolder {
    u32 manager;
    u32 storage[3];
};
static_assert(sizeof(CallbackHolder) == 16);

struct WorkerCallChannel {
    u32 vtable;
    u32 thread;  // ThreadHandle cell
    u32 gate;    // gate holder: turn 0 idle, 1 request posted, 2 running or being filled
    u32 word3;
    CallbackHolder pending;
    u32 lock;  // lock holder
    u32 value;
    s32 interval_ms;
    s32 interval_frac;
};
static_assert(offsetof(WorkerCallChannel, pending) == 16 && offsetof(WorkerCallChannel, lock) == 32);
static_assert(offsetof(WorkerCallChannel, interval_frac) == 44 && sizeof(WorkerCallChannel) == 48);

constexpr s32 CHANNEL_IDLE = 0;
constexpr s32 CHANNEL_POSTED = 1;
constexpr s32 CHANNEL_BUSY = 2;
constexpr u32 CALLBACK_DESTROY = 2;

struct ClockObject {
    u32 vtable;
    u32 next;  // static-object list link
    u32 prev;
    u32 word3;
    u32 shared_obj;  // SharedPtr {object, control block}
    u32 shared_ctrl;
};
static_assert(sizeof(ClockObject) == 24);

// ---- message and event queues ----

struct DequePos {
    u32 cur;
    u32 first;
    u32 last;
    u32 node;  // map slot that holds the block
};

struct BlockDeque {
    u32 map;
    u32 map_size;
    DequePos front;
    DequePos back;
};
static_assert(sizeof(BlockDeque) == 40);

struct SharedPtr {
    u32 obj;
    u32 ctrl;
};

// The release's steps once a count has reached zero (shared_ptr.cpp): the object disposed of and
// the weak count dropped; the control block destroyed and freed.
void shared_release_last_use(const SharedPtr& p, u32 ctrl, bool block_disposes, u32 sp);
void shared_release_last_weak(u32 ctrl, bool block_disposes, u32 sp);

// A shared pointer kept as a member of a game object or as an entry of a list: the pair and one
// word that is never read (some appends write 0 there). Lists of them step by 12 bytes.
struct SharedSlot {
    SharedPtr ptr;
    u32 unused;
};
static_assert(sizeof(SharedSlot) == 12);

// The 16-byte dynamic array of the game objects: begin, end, capacity end, allocator word.
struct ObjectVector {
    u32 begin;
    u32 end;
    u32 cap_end;
    u32 alloc;
};
static_assert(sizeof(ObjectVector) == 16);

struct MessageEntry {
    SharedPtr msg;
    u32 spare;
};
static_assert(sizeof(MessageEntry) == 12);

struct MessageQueue {
    u32 vtable;
    u32 listener;
    BlockDeque fifo;
    u32 word12;
    u32 lock;  // lock holder
};
static_assert(offsetof(MessageQueue, fifo) == 8 && offsetof(MessageQueue, lock) == 52);
static_assert(sizeof(MessageQueue) == 56);

struct EventQueue {
    u32 vtable;
    u32 listener;
    BlockDeque fifo;
    u32 word12;
    u8 queued;
    u32 lock;  // lock holder
};
static_assert(offsetof(EventQueue, queued) == 52 && offsetof(EventQueue, lock) == 56);
static_assert(sizeof(EventQueue) == 60);

constexpr u32 MESSAGES_PER_BLOCK = 16;
constexpr u32 KINDS_PER_BLOCK = 64;

// ---- vtables (host-resident tables) ----

// Thread owner family: 0 run operation (the derived class's), 1 destructor, 2 deleting destructor.
extern u32 vt_thread_owner[3];
extern u32 vt_worker_call_channel[3];
extern u32 vt_worker_call_channel2[3];
extern u32 vt_message_queue[3];
// The event queue's slots are the listener's: a notification arrives in the slot it would have
// reached on the listener.
extern u32 vt_event_queue[14];

// ---- calling helpers ----

// r0 of a call result as a signed value.
inline s32 sres(uint64_t v) { return s32(lo32(v)); }

// The atomic and thread-id imports, done in line (same operation, same trace line): the lock
// fast paths run on them.
inline u32 atomic_inc(u32 addr) { return guest_atomic_inc(addr); }
inline u32 atomic_dec(u32 addr) { return guest_atomic_dec(addr); }
inline u32 atomic_swap(u32 value, u32 addr) { return guest_atomic_swap(value, addr); }
// 0 when the word held `expected` and now holds `desired`.
inline u32 atomic_cmpxchg(u32 expected, u32 desired, u32 addr) {
    return guest_atomic_cmpxchg(expected, desired, addr);
}
inline u32 pthread_self_id() { return guest_thread_self(); }

// Drops one use and one weak count; the last use disposes of the object (through the control
// block when its dispose bit is set, else the object's deleting destructor), the last weak count
// destroys and frees the control block. A pair without a control block is left alone. In line:
// counted copies come and go in every frame, and mostly neither count reaches zero.
inline void shared_release(SharedPtr& p, u32 sp) {
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    const bool block_disposes = ref<u8>(ctrl + 13) & 0x80;
    if (atomic_dec(ctrl + 4) == 1) return shared_release_last_use(p, ctrl, block_disposes, sp);
    if (atomic_dec(ctrl + 8) == 1) shared_release_last_weak(ctrl, block_disposes, sp);
}
// dst := src, with one more use and weak count (dst's old pair is not released).
inline void shared_copy(SharedPtr& dst, const SharedPtr& src) {
    dst = src;
    if (src.ctrl) {
        atomic_inc(src.ctrl + 4);
        atomic_inc(src.ctrl + 8);
    }
}
inline s32 guest_errno() { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, 0))); }

// Allocator slots: 2 allocate (size, name, flags), 3 aligned allocate (size, name, flags;
// stack: alignment, offset), 4 free (block, size).
inline u32 gallocator_allocate(u32 alloc, u32 size, u32 name, u32 flags, u32 sp) {
    return lo32(vcall(alloc, 2, size, name, flags, sp));
}
inline u32 gallocator_aligned(u32 alloc, u32 size, u32 name, u32 flags, u32 align, u32 offset, u32 sp) {
    StackArgs st(sp, {align, offset});
    return lo32(vcall(alloc, 3, size, name, flags, st.sp));
}
inline void gallocator_free(u32 alloc, u32 block, u32 size, u32 sp) { vcall(alloc, 4, block, size, 0, sp); }

// Float to integer conversions as the ARM code does them: toward zero, NaN gives 0, values out
// of range saturate.
inline s32 arm_f2iz(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x <= -2147483648.0f) return s32(0x80000000u);
    return s32(x);
}
inline s32 arm_d2iz(double x) {
    if (x != x) return 0;
    if (x >= 2147483648.0) return 0x7FFFFFFF;
    if (x <= -2147483648.0) return s32(0x80000000u);
    return s32(x);
}
inline s64 arm_f2lz(float x) {
    if (x != x) return 0;
    if (x >= 9223372036854775808.0f) return 0x7FFFFFFFFFFFFFFFll;
    if (x <= -9223372036854775808.0f) return s64(0x8000000000000000ull);
    return s64(x);
}
