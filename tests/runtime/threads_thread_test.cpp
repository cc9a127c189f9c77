// Guest threads: start routines bound to stubs run through call_ind on their own mapped guest
// stacks; thread attributes, exit, once-controls, the long jump and the platform-call trace.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "test_support.h"
#include "threads_test_util.h"

using namespace thrtest;
using namespace std::chrono_literals;

namespace {

// What a start routine saw, filled in on the guest thread.
struct Seen {
    uint32_t regs[4];
    uint32_t sp;
    uint32_t self, imp_self;
    uintptr_t host_stack_lo, host_stack_hi;
    size_t host_stack_size;
    int detach_state;
    uintptr_t vma_lo, vma_hi;  // the mapping that holds sp
    uintptr_t signal_stack;    // the thread's stack for signal handlers
    size_t signal_stack_size;
    // Set after the plain fields are written, so a waiting test that sees it true may read those
    // fields. It does not mean the thread has ended.
    std::atomic<bool> done{false};
    // Stays false as long as imp_pthread_exit does not come back to its caller.
    bool after_exit = false;
};

// The mapping of /proc/self/maps that holds `a` (0, 0 when none does).
std::pair<uintptr_t, uintptr_t> vma_of(uintptr_t a) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long lo = 0, hi = 0;
        // The upper end is exclusive: an address equal to hi belongs to the next mapping, if there
        // is one.
        if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) == 2 && lo <= a && a < hi) return {lo, hi};
    }
    return {0, 0};
}

// Asks the kernel about the page without touching it, since a read of a released stack would
// fault. mincore needs a page-aligned address, so the low 12 bits are cleared and callers may pass
// any byte of the page, such as the last one of a stack.
bool unmapped(uintptr_t page) {
    unsigned char v;
    return mincore(reinterpret_cast<void*>(page & ~uintptr_t(4095)), 4096, &v) == -1 && errno == ENOMEM;
}

// Must run on the thread under test: the pthread and sigaltstack queries below describe their
// caller. The test thread compares the results later, mostly after a join.
void record(Seen& s, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    s.regs[0] = r0, s.regs[1] = r1, s.regs[2] = r2, s.regs[3] = r3;
    s.sp = sp;
    s.self = uint32_t(pthread_self());
    s.imp_self = lo32(imp_pthread_self(0, 0, 0, 0, 0));
    pthread_attr_t a;
    void* lo = nullptr;
    // Reports the stack the running thread really has rather than the one asked for. The attribute
    // object may own memory, hence the destroy once the fields are copied out.
    pthread_getattr_np(pthread_self(), &a);
    pthread_attr_getstack(&a, &lo, &s.host_stack_size);
    pthread_attr_getdetachstate(&a, &s.detach_state);
    pthread_attr_destroy(&a);
    s.host_stack_lo = reinterpret_cast<uintptr_t>(lo);
    s.host_stack_hi = s.host_stack_lo + s.host_stack_size;
    auto vma = vma_of(sp);
    s.vma_lo = vma.first, s.vma_hi = vma.second;
    stack_t alt{};
    // With a null new stack this just queries the current one.
    sigaltstack(nullptr, &alt);
    // A disabled signal stack is stored as address 0 and size 0, so tests must check one of these
    // before they ask whether the stack was released.
    s.signal_stack = alt.ss_flags & SS_DISABLE ? 0 : reinterpret_cast<uintptr_t>(alt.ss_sp);
    s.signal_stack_size = alt.ss_flags & SS_DISABLE ? 0 : alt.ss_size;
    ref<uint32_t>(sp) = 0x5A5A5A5A;  // the guest stack is writable
}

// r0 carries the guest address of the Seen record. The result joins a fixed upper half with the
// low 16 bits of that address, so each join can be matched to its record: a record at 0x0812A340
// gives 0xC0DEA340.
uint64_t probe_routine(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    Seen& s = ref<Seen>(r0);
    record(s, r0, r1, r2, r3, sp);
    s.done = true;
    return ret(0xC0DE0000u | (r0 & 0xFFFF));
}

uint64_t exit_routine(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    Seen& s = ref<Seen>(r0);
    record(s, r0, r1, r2, r3, sp);
    // Has to come before the exit call, as no later statement is expected to run.
    s.done = true;
    imp_pthread_exit(77, 0, 0, 0, sp);
    s.after_exit = true;
    return ret(1);
}

// A recursion that overflows the thread's stack.
[[gnu::noinline]] int overflow_stack(int depth) {
    // Volatile, so the 512 bytes are really used on each level. A 16 MiB host stack is therefore
    // spent after at most 32768 calls.
    volatile char frame[512];
    frame[0] = char(depth);
    // The depth counts up from 0, so the stack runs out long before this end case could matter.
    if (depth == INT_MIN) return 0;
    // Reading the frame after the call keeps it alive across the recursion, which stops the
    // compiler from turning the tail call into a loop.
    return overflow_stack(depth + 1) + frame[0];
}

uint64_t overflow_routine(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return ret(uint32_t(overflow_stack(0)));
}

// Takes the guest jump buffer in r0 and the value in r1. The jump leaves through the call_ind
// frames below it, back to the test's setjmp; the return is reached only if the jump fails to
// happen.
uint64_t jump_routine(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    imp_longjmp(r0, r1, 0, 0, sp);
    return ret(0);
}

// ---- once-routines ----
std::atomic<int> once_runs{0};
std::atomic<bool> once_done{false};
uint64_t slow_once_routine(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    // Keeps the routine running while the other callers arrive, so they meet a control in progress
    // and not one already done.
    std::this_thread::sleep_for(20ms);
    once_runs++;
    once_done = true;
    return 0;
}

uint32_t inner_ctrl, inner_stub;
std::atomic<int> inner_runs{0};
uint64_t inner_once_routine(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    inner_runs++;
    return 0;
}

// Runs the inner once-control on the same thread.
uint64_t nesting_once_routine(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t sp) {
    // The outer control is still in progress here, so one non-recursive lock held around all
    // once-routines would block this call for ever.
    imp_pthread_once(inner_ctrl, inner_stub, 0, 0, sp);
    once_runs++;
    return 0;
}

// Waits for another thread that runs the inner once-control.
std::thread helper;
std::atomic<bool> helper_finished{false};
bool saw_helper = false;
uint64_t waiting_once_routine(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    // The thread object is global so that the test can join it after the outer once call has
    // returned. It must be joined before this routine runs again, because assigning to a joinable
    // std::thread terminates the program.
    helper = std::thread([] {
        // This host thread has no guest stack to offer and passes 0 as sp, which works because the
        // inner routine ignores it.
        imp_pthread_once(inner_ctrl, inner_stub, 0, 0, 0);
        helper_finished = true;
    });
    // The limit turns a deadlock into a failed check: if the helper is blocked by the outer
    // control, saw_helper becomes false, this routine returns and the helper can go on.
    saw_helper = wait_for([] { return helper_finished.load(); }, 2000);
    once_runs++;
    return 0;
}

uint32_t stub_probe, stub_exit, stub_jump, stub_overflow, stub_slow_once, stub_nesting_once,
    stub_waiting_once;

// Binds the stubs once for the suite and resets the shared counters before each test. Tests that
// start threads must join them or wait for them, since the routines write to globals.
class GuestThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cvtest::load_standin();
        stub_probe = make_stub("test_probe_routine", probe_routine);
        stub_exit = make_stub("test_exit_routine", exit_routine);
        stub_jump = make_stub("test_jump_routine", jump_routine);
        stub_overflow = make_stub("test_overflow_routine", overflow_routine);
        stub_slow_once = make_stub("test_slow_once", slow_once_routine);
        stub_nesting_once = make_stub("test_nesting_once", nesting_once_routine);
        stub_waiting_once = make_stub("test_waiting_once", waiting_once_routine);
        inner_stub = make_stub("test_inner_once", inner_once_routine);
    }
    void SetUp() override {
        once_runs = 0;
        once_done = false;
        inner_runs = 0;
        // A new zero word means a control that has not run. A word reused from an earlier test
        // would hold 1, and the inner routine would be skipped.
        inner_ctrl = fresh(4);
    }
};

uint32_t new_attr() {
    uint32_t a = fresh(sizeof(GuestThreadAttr));
    EXPECT_EQ(r0(imp_pthread_attr_init(a, 0, 0, 0, 0)), 0);
    return a;
}

// Creates a thread running `stub` with a fresh Seen record; returns the record's address.
uint32_t start(uint32_t stub, uint32_t attr, uint32_t id_word) {
    // The record lives in guest memory because the routine receives its address as a 32-bit r0. It
    // is built before the create, as the thread may write to it at once, and it is not freed, so a
    // detached thread can still use it.
    uint32_t s = gaddr(new (ptr<void>(fresh(sizeof(Seen)))) Seen);
    EXPECT_EQ(r0(imp_pthread_create(id_word, attr, stub, s, g_sp0)), 0);
    return s;
}

// Waits for the thread's real end, after which its stacks can be checked for release. The id word
// must name a joinable thread that has not been joined yet.
void* join(uint32_t id_word) {
    void* value = nullptr;
    EXPECT_EQ(pthread_join(pthread_t(ref<uint32_t>(id_word)), &value), 0);
    return value;
}

}  // namespace

// ---- thread attributes ----

TEST(GuestThreadAttrs, InitAndSetters) {
    uint32_t a = fresh(sizeof(GuestThreadAttr));
    // Fills all six words with a pattern, so a field that init leaves alone shows up in the checks
    // below.
    for (int i = 0; i < 6; i++) ref<uint32_t>(a + 4 * i) = 0xEEEEEEEE;
    EXPECT_EQ(r0(imp_pthread_attr_init(a, 0, 0, 0, 0)), 0);
    const GuestThreadAttr& at = ref<GuestThreadAttr>(a);
    EXPECT_EQ(at.flags, 0u);
    EXPECT_EQ(at.w1, 0u);
    EXPECT_EQ(at.stack_size, 1048576u);
    EXPECT_EQ(at.w3 | at.w4 | at.w5, 0u);

    EXPECT_EQ(r0(imp_pthread_attr_setstacksize(a, 2097152, 0, 0, 0)), 0);
    EXPECT_EQ(at.stack_size, 2097152u);
    // Sets two neighbouring bits to prove that the detach setter changes bit 0 alone: 6 becomes 7,
    // then 6 again.
    ref<GuestThreadAttr>(a).flags = 0x6;
    EXPECT_EQ(r0(imp_pthread_attr_setdetachstate(a, 1, 0, 0, 0)), 0);
    EXPECT_EQ(at.flags, 0x7u);
    EXPECT_EQ(r0(imp_pthread_attr_setdetachstate(a, 0, 0, 0, 0)), 0);
    EXPECT_EQ(at.flags, 0x6u);
    EXPECT_EQ(r0(imp_pthread_attr_setschedparam(a, fresh(4), 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_setschedparam(0, 0, 0, 0, 0)), 0);
    EXPECT_EQ(r0(imp_pthread_attr_destroy(a, 0, 0, 0, 0)), 0);
}

// ---- creation ----

TEST_F(GuestThreads, StartRoutineRunsOnItsOwnGuestStack) {
    struct Case {
        const char* what;
        int64_t requested;  // -1: no attribute
        uint32_t size;
    } cases[] = {
        {"no attribute", -1, 1u << 20},
        {"32 KiB asked", 32768, 1u << 20},
        {"2 MiB asked", 2097152, 2u << 20},
    };
    // Sizes below 1 MiB are raised to it, so 32 KiB gives the same mapping as no attribute, while
    // 2 MiB is taken as asked.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        uint32_t attr = 0;
        if (k.requested >= 0) {
            attr = new_attr();
            imp_pthread_attr_setstacksize(attr, uint32_t(k.requested), 0, 0, 0);
        }
        uint32_t id = fresh(4);
        uint32_t s = start(stub_probe, attr, id);
        // The join comes first because the checks at the end of the loop need the thread to be
        // gone.
        void* value = join(id);
        const Seen& seen = ref<Seen>(s);
        ASSERT_TRUE(seen.done);

        EXPECT_EQ(gaddr(value), 0xC0DE0000u | (s & 0xFFFF));  // the routine's r0 is the exit value
        EXPECT_EQ(seen.regs[0], s);
        EXPECT_EQ(seen.regs[1] | seen.regs[2] | seen.regs[3], 0u);
        EXPECT_EQ(seen.self, ref<uint32_t>(id));
        EXPECT_EQ(seen.imp_self, seen.self);
        EXPECT_EQ(seen.detach_state, PTHREAD_CREATE_JOINABLE);
        EXPECT_EQ(seen.host_stack_size, size_t(16u << 20));

        // sp = top of a fresh mapping of the requested size - 512, and not on the host stack
        EXPECT_EQ(seen.sp % 8, 0u);
        EXPECT_NE(seen.sp, g_sp0);
        EXPECT_FALSE(seen.sp >= seen.host_stack_lo && seen.sp < seen.host_stack_hi);
        // Works back from sp to the mapping: for a 1 MiB stack with sp 0x500FFE00, top is
        // 0x50100000 and bottom 0x50000000.
        uint32_t top = seen.sp + 512, bottom = top - k.size;
        EXPECT_EQ(top % 4096, 0u);
        // The bounds are inequalities because the kernel may merge neighbouring mappings into one
        // entry of the maps file.
        EXPECT_LE(seen.vma_lo, bottom);
        EXPECT_GE(seen.vma_hi, top);
        // and the mapping is gone once the thread has ended
        EXPECT_TRUE(unmapped(bottom));
        EXPECT_TRUE(unmapped(top - 1));
        // It had a stack of its own for signal handlers, released with it.
        EXPECT_GE(seen.signal_stack_size, size_t(256u << 10));
        // Tells something only together with the size check before it, as a missing signal stack
        // is recorded as address 0.
        EXPECT_TRUE(unmapped(seen.signal_stack));
    }
}

TEST_F(GuestThreads, DetachedFlagMakesTheHostThreadDetached) {
    struct Case {
        uint32_t detach;
        int state;
    } cases[] = {{1, PTHREAD_CREATE_DETACHED}, {0, PTHREAD_CREATE_JOINABLE}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.detach);
        uint32_t attr = new_attr();
        // Sets the flag first in both cases, so the joinable case proves that it can be cleared
        // again.
        imp_pthread_attr_setdetachstate(attr, 1, 0, 0, 0);
        imp_pthread_attr_setdetachstate(attr, k.detach, 0, 0, 0);
        uint32_t id = fresh(4);
        uint32_t s = start(stub_probe, attr, id);
        const Seen& seen = ref<Seen>(s);
        // A detached thread cannot be joined, so both cases wait for the record instead.
        ASSERT_TRUE(wait_for([&] { return seen.done.load(); }));
        EXPECT_EQ(seen.detach_state, k.state);
        if (k.state == PTHREAD_CREATE_JOINABLE) join(id);
    }
}

TEST_F(GuestThreads, ExitEndsTheThreadAndReleasesItsStack) {
    uint32_t id = fresh(4);
    uint32_t s = start(stub_exit, 0, id);
    EXPECT_EQ(gaddr(join(id)), 77u);
    const Seen& seen = ref<Seen>(s);
    EXPECT_TRUE(seen.done);
    EXPECT_FALSE(seen.after_exit);
    EXPECT_TRUE(unmapped(seen.sp));
    EXPECT_NE(seen.signal_stack, 0u);
    EXPECT_TRUE(unmapped(seen.signal_stack));
}

// A guest thread whose stack overflows (the level loader's, say): the fatal signal's handler
// runs on the thread's signal stack, says what happened and ends the run with its last line.
TEST_F(GuestThreads, AStackOverflowIsReportedAndEndedByTheFatalEnd) {
    // Runs in a child because the fatal handler ends the whole process.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        install_fatal_handlers();
        uint32_t id = fresh(4);
        start(stub_overflow, 0, id);
        join(id);
        std::printf("[no end]\n");
    });
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("\n!! signal 11 at pc=0x[0-9a-f]+, fault address 0x[0-9a-f]+ "
                                            "\\(the thread's stack overflowed\\)\n")))
        << r.err;
    const std::string last = "\n!! the stores handed to the storing thread: 0 finished, 0 dropped\n";
    // Compares just the tail of the output. Shorter output is compared whole, since the
    // subtraction would wrap and substr would throw.
    EXPECT_EQ(r.err.size() > last.size() ? r.err.substr(r.err.size() - last.size()) : r.err, last) << r.err;
    // 128 + 11, the usual status for an end by SIGSEGV.
    EXPECT_EQ(r.status, 139);
}

TEST_F(GuestThreads, UnmappableStackFailsTheCreate) {
    uint32_t attr = new_attr();
    // Nearly the whole 32-bit address space, which no mapping can satisfy.
    imp_pthread_attr_setstacksize(attr, 0xFFFFF000u, 0, 0, 0);
    uint32_t id = fresh(4);
    // A marker that shows a failed create leaves the id word untouched.
    ref<uint32_t>(id) = 0xDEADBEEF;
    uint32_t s = gaddr(new (ptr<void>(fresh(sizeof(Seen)))) Seen);
    EXPECT_EQ(r0(imp_pthread_create(id, attr, stub_probe, s, g_sp0)), EAGAIN);
    EXPECT_EQ(ref<uint32_t>(id), 0xDEADBEEFu);
    // Gives a thread started by mistake the time to set done.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ref<Seen>(s).done);
}

// ---- once-controls ----

TEST_F(GuestThreads, OnceRunsItsRoutineOnceForAllCallers) {
    uint32_t ctrl = fresh(4);
    std::atomic<int> saw_done{0};
    auto caller = [&] {
        EXPECT_EQ(r0(imp_pthread_once(ctrl, stub_slow_once, 0, 0, 0)), 0);
        if (once_done) saw_done++;  // nobody returns before the routine has finished
    };
    run_bounded({caller, caller, caller, caller, caller, caller, caller, caller});
    EXPECT_EQ(once_runs, 1);
    EXPECT_EQ(saw_done, 8);
    EXPECT_EQ(ref<uint32_t>(ctrl), 1u);

    uint32_t set = fresh(4);
    // The value a finished control holds, so the run count must stay at 1.
    ref<uint32_t>(set) = 1;  // already done
    EXPECT_EQ(r0(imp_pthread_once(set, stub_slow_once, 0, 0, 0)), 0);
    EXPECT_EQ(once_runs, 1);
}

TEST_F(GuestThreads, OnceRoutineMayRunAnotherControlOnItsThread) {
    uint32_t ctrl = fresh(4);
    EXPECT_EQ(r0(imp_pthread_once(ctrl, stub_nesting_once, 0, 0, g_sp0)), 0);
    EXPECT_EQ(once_runs, 1);
    EXPECT_EQ(inner_runs, 1);
    EXPECT_EQ(ref<uint32_t>(inner_ctrl), 1u);
}

// A once-routine that waits for another thread's once-control must not deadlock.
TEST_F(GuestThreads, OnceRoutineMayWaitForAnotherThreadsControl) {
    uint32_t ctrl = fresh(4);
    helper_finished = false;
    saw_helper = false;
    EXPECT_EQ(r0(imp_pthread_once(ctrl, stub_waiting_once, 0, 0, g_sp0)), 0);
    // Safe to wait here even after a failed check, because the outer control has finished and no
    // longer holds the helper back.
    helper.join();
    EXPECT_TRUE(saw_helper) << "the other thread's once-control waited for this routine";
    EXPECT_EQ(once_runs, 1);
    EXPECT_EQ(inner_runs, 1);
}

// ---- long jump ----

TEST_F(GuestThreads, LongjmpResumesTheArmedFrame) {
    struct Case {
        // A value of 0 must arrive as 1, because setjmp returning 0 means the buffer has just been
        // armed.
        uint32_t value;
        int resumed;
    } cases[] = {{5, 5}, {0, 1}, {10022, 10022}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        uint32_t buf = fresh(256);
        volatile int got = -1;
        // setjmp has to be called in this very frame: a helper function would have returned by the
        // time of the jump, leaving the buffer pointing at a dead frame.
        if (int v = setjmp(guest_jmp_arm(buf))) {
            got = v;
        } else {
            call_ind(stub_jump, buf, k.value, 0, 0, g_sp0);
            ADD_FAILURE() << "longjmp returned";
        }
        EXPECT_EQ(got, k.resumed);
    }
}

TEST(GuestLongjmp, UnarmedBufferEndsTheRun) {
    uint32_t buf = fresh(256);
    EXPECT_EXIT(imp_longjmp(buf, 1, 0, 0, 0), testing::ExitedWithCode(3),
                "^!! longjmp through a jump buffer setjmp never armed");
}

// ---- trace ----

// Every import writes its name to the platform-call trace before it acts.
TEST_F(GuestThreads, EveryImportIsTraced) {
    cvtest::TempDir dir;
    std::string path = dir.file("trace");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    uint32_t m = fresh(4), c = fresh(4), s = fresh(4), w = fresh(4), attr = fresh(24), id = fresh(4),
             once = fresh(4);
    // Marks the control as done, so the traced pthread_once does not call the null routine passed
    // to it.
    ref<uint32_t>(once) = 1;
    // The calls run in table order on shared objects, so order matters. The semaphore starts at 2,
    // goes to 3 with the post, then to 2, 1 and 0 with the three waits, so none blocks. The
    // condition wait has a limit long past and returns at once.
    struct Call {
        const char* name;
        uint64_t (*fn)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
        uint32_t a0, a1, a2;
    } calls[] = {
        {"pthread_mutexattr_init", imp_pthread_mutexattr_init, w, 0, 0},
        {"pthread_mutexattr_settype", imp_pthread_mutexattr_settype, w, 1, 0},
        {"pthread_mutexattr_setpshared", imp_pthread_mutexattr_setpshared, w, 0, 0},
        {"pthread_mutexattr_destroy", imp_pthread_mutexattr_destroy, w, 0, 0},
        {"pthread_mutex_init", imp_pthread_mutex_init, m, w, 0},
        {"pthread_mutex_lock", imp_pthread_mutex_lock, m, 0, 0},
        {"pthread_mutex_trylock", imp_pthread_mutex_trylock, m, 0, 0},
        {"pthread_mutex_unlock", imp_pthread_mutex_unlock, m, 0, 0},
        {"pthread_cond_init", imp_pthread_cond_init, c, 0, 0},
        {"pthread_cond_signal", imp_pthread_cond_signal, c, 0, 0},
        {"pthread_cond_broadcast", imp_pthread_cond_broadcast, c, 0, 0},
        {"pthread_cond_timedwait", imp_pthread_cond_timedwait, c, m, guest_time(0, 0)},
        {"pthread_cond_destroy", imp_pthread_cond_destroy, c, 0, 0},
        {"pthread_mutex_destroy", imp_pthread_mutex_destroy, m, 0, 0},
        {"sem_init", imp_sem_init, s, 0, 2},
        {"sem_post", imp_sem_post, s, 0, 0},
        {"sem_wait", imp_sem_wait, s, 0, 0},
        {"sem_trywait", imp_sem_trywait, s, 0, 0},
        {"sem_timedwait", imp_sem_timedwait, s, guest_time(0, 0), 0},
        {"sem_getvalue", imp_sem_getvalue, s, w, 0},
        {"sem_destroy", imp_sem_destroy, s, 0, 0},
        {"pthread_attr_init", imp_pthread_attr_init, attr, 0, 0},
        {"pthread_attr_setstacksize", imp_pthread_attr_setstacksize, attr, 65536, 0},
        {"pthread_attr_setdetachstate", imp_pthread_attr_setdetachstate, attr, 0, 0},
        {"pthread_attr_setschedparam", imp_pthread_attr_setschedparam, attr, 0, 0},
        {"pthread_setschedparam", imp_pthread_setschedparam, 0, 0, 0},
        {"pthread_attr_destroy", imp_pthread_attr_destroy, attr, 0, 0},
        {"pthread_key_create", imp_pthread_key_create, w, 0, 0},
        {"pthread_self", imp_pthread_self, 0, 0, 0},
        {"sched_yield", imp_sched_yield, 0, 0, 0},
        {"pthread_once", imp_pthread_once, once, 0, 0},
    };
    // The trace file is global, so it is swapped in just for the calls under test and put back
    // afterwards.
    FILE* saved = trace_f;
    trace_f = f;
    for (const Call& k : calls) k.fn(k.a0, k.a1, k.a2, 0, g_sp0);
    // pthread_key_create was the last call in the table to write to w, so it now holds the key.
    // The key calls stand outside the table because their argument is not known until then.
    uint32_t key = ref<uint32_t>(w);
    imp_pthread_setspecific(key, 1, 0, 0, 0);
    imp_pthread_getspecific(key, 0, 0, 0, 0);
    imp_pthread_key_delete(key, 0, 0, 0, 0);
    imp_pthread_create(id, 0, stub_probe, gaddr(new (ptr<void>(fresh(sizeof(Seen)))) Seen), g_sp0);
    // The new thread writes to the trace too, through imp_pthread_self in record, so it must end
    // before the file is put back and closed.
    join(id);
    trace_f = saved;
    std::fclose(f);

    std::istringstream lines(cvtest::read_text(path));
    std::string line;
    for (const Call& k : calls) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, k.name);
    }
    for (const char* name :
         {"pthread_setspecific", "pthread_getspecific", "pthread_key_delete", "pthread_create"}) {
        // The create's line comes before any from the new thread, as the name is written before
        // the thread exists. Later lines are left unread.
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, name);
    }
    // the start routine's own pthread_self may follow, from the new thread
}
