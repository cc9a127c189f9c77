// Pointer trackers (records, slots, the events their listener receives) and the timed sampler
// of the type-100 module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/core/heap.h"
#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// A record as the tilt input reads it: a signed time step in milliseconds and the three floats.
struct TiltRecord {
    s32 time;
    float x, y, z;
    u32 unused;
};
// The reader fills TiltRecord arrays with SampleRecords, so both need the same 20-byte stride; a
// difference would shift every record after the first.
static_assert(sizeof(TiltRecord) == sizeof(SampleRecord));

// The field order matters to the braced lists in the tests: kind, x, y, slot, id. The kinds seen
// here are 1 for a down, 2 for a move, 3 for an up and 4 for a cancel.
struct Seen {
    u32 kind;
    s32 x, y, slot;
    u32 id;
    bool operator==(const Seen&) const = default;
};

class KernelPointerTracker : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The default allocator is global and outlives a test, so it is set up just once for the
        // process.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00371098(0, 0, 0, 0, sp());
        ktest::clear_calls();
        // Events arrive at entry 2 as an address. The fields are copied during the call, so the
        // checks don't depend on how long the event itself lives.
        listener.hook = [this](u32 slot, u32 event, u32, u32, u32) -> u64 {
            if (slot == 2) {
                const auto& e = ref<PointerEvent>(event);
                seen.push_back({e.kind, e.x, e.y, e.slot, e.id});
            }
            return 0;
        };
        // Binds the listener to the tracker. TearDown undoes this before the fixture's members are
        // destroyed, so the listener outlives its use.
        f_00374890(t(), listener.addr(), 0, 0, sp());
    }
    void TearDown() override { f_0037484c(t(), 0, 0, 0, sp()); }
    static u32 sp() { return ktest::gsp(); }
    u32 t() { return gaddr(&tracker); }
    // Coordinates travel as the bit patterns of floats. The tracker, the 0, the id and x fill the
    // four register arguments, which leaves y for the stack.
    void down(u32 id, float x = 0, float y = 0) {
        f_0037475c(t(), 0, id, fbits(x), StackArgs(sp(), {fbits(y)}).sp);
    }
    void move(u32 id, float x = 0, float y = 0) {
        f_003746b0(t(), 0, id, fbits(x), StackArgs(sp(), {fbits(y)}).sp);
    }
    // An up or a cancel brings no coordinates; its event repeats the last ones kept in the
    // pointer's record.
    void up(u32 id) { f_003748d8(t(), 0, id, 0, sp()); }
    void cancel(u32 id) { f_003742dc(t(), 0, id, 0, sp()); }
    // Lists slots in the order of the records, which is not slot order once a freed slot has been
    // reused.
    std::vector<s32> slots() {
        std::vector<s32> out;
        for (u32 a = tracker.records.begin; a != tracker.records.end; a += sizeof(PointerRecord))
            out.push_back(ref<PointerRecord>(a).slot);
        return out;
    }

    PointerTracker tracker{};
    FakeObject listener{"listener"};
    std::vector<Seen> seen;
};

TEST_F(KernelPointerTracker, EachPointerTakesTheLowestFreeSlot) {
    down(7);
    down(9);
    down(4);
    EXPECT_EQ(slots(), (std::vector<s32>{0, 1, 2}));
    up(9);
    down(5);
    // Removing pointer 9 closes the gap in the records but leaves pointer 4 in slot 2. Pointer 5
    // goes to the end of the records and takes slot 1, the lowest one free.
    EXPECT_EQ(slots(), (std::vector<s32>{0, 2, 1}));
    EXPECT_EQ(seen.back(), (Seen{1, 0, 0, 1, 5}));
}

TEST_F(KernelPointerTracker, AMoveWithoutARecordAddsOneAndReportsAMove) {
    move(3, 10.75f, -4.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{2, 10, -4, 0, 3})) << "coordinates truncated toward zero";
    // The second move finds the record the first one added, so it updates that record and keeps
    // slot 0.
    move(3, 11, 12);
    EXPECT_EQ(seen[1], (Seen{2, 11, 12, 0, 3}));
    EXPECT_EQ(slots().size(), 1u);
}

TEST_F(KernelPointerTracker, CoordinatesOutsideTheIntegerRangeSaturate) {
    // NaN becomes 0, and 3e10 is above the range and becomes the largest s32.
    move(1, NAN, 3e10f);
    // 2147483648 is 2^31, one more than an s32 can hold, so the upper limit is tested at its edge.
    move(2, -3e10f, 2147483648.0f);
    EXPECT_EQ(seen[0], (Seen{2, 0, 0x7FFFFFFF, 0, 1}));
    EXPECT_EQ(seen[1], (Seen{2, s32(0x80000000u), 0x7FFFFFFF, 1, 2}));
}

TEST_F(KernelPointerTracker, UpAndCancelForUnknownPointers) {
    down(1, 1, 1);
    down(2, 2, 2);
    up(99);
    EXPECT_EQ(seen.size(), 2u) << "an up without a record does nothing";
    // Pointer 99 has no record, so the first one, pointer 1 at (1, 1) in slot 0, is cancelled in
    // its place.
    cancel(99);
    EXPECT_EQ(seen.back(), (Seen{4, 1, 1, 0, 1})) << "a cancel without a record takes the first";
    EXPECT_EQ(slots(), (std::vector<s32>{1}));
    cancel(2);
    // The call before removed the last record, so there is no first record to fall back on. The
    // total stays at two downs and two cancels.
    cancel(2);
    EXPECT_EQ(seen.size(), 4u) << "nothing left to cancel";
}

TEST_F(KernelPointerTracker, CancelAllReportsEveryRecordInOrder) {
    down(5, 1, 2);
    down(6, 3, 4);
    down(7, 5, 6);
    // Drops the three down events so that the comparison covers just the cancels.
    seen.clear();
    f_003741fc(t(), 0, 0, 0, sp());
    EXPECT_EQ(seen, (std::vector<Seen>{{4, 1, 2, 0, 5}, {4, 3, 4, 1, 6}, {4, 5, 6, 2, 7}}));
    EXPECT_TRUE(slots().empty());
}

TEST_F(KernelPointerTracker, WithoutAListenerNothingIsSent) {
    // Cleared after SetUp has bound it: the tracker must still keep its record when there is
    // nobody to tell.
    tracker.listener = 0;
    down(1);
    EXPECT_TRUE(ktest::calls_of(listener.addr()).empty());
    EXPECT_EQ(slots().size(), 1u);
}

// ---- timed sampler ----

class KernelTimedSampler : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00371098(0, 0, 0, 0, sp());
        ktest::clear_calls();
        // The sampler finds the module it registers with through g_kernel.module and this
        // registry, whose answer 3 is the accel object. All the calls checked below are recorded
        // there.
        module.base.registry = registry.addr();
        registry.answers[3] = accel.addr();
        g_kernel.module = gaddr(&module);
        // The sampler is not constructed; zeroed fields and a table are enough for it to start
        // unregistered and without a history.
        sampler.vtable = gaddr(vt_TimedSampler);
    }
    // The module is a member of the fixture, so the global must not keep pointing to it after the
    // test.
    void TearDown() override { g_kernel.module = 0; }
    static u32 sp() { return ktest::gsp(); }
    u32 s() { return gaddr(&sampler); }
    void set_rate(float r) { f_0036fa0c(s(), fbits(r), 0, 0, sp()); }
    // Reads the clock through the program's own functions, so the result can be compared with the
    // sampler's previous_ms.
    u64 now_ms() { return f_003732a8(lo32(f_00373780(0, 0, 0, 0, sp())), 0, 0, 0, sp()); }
    // A notification as the type-100 module sends one: (source interface, a, b; value on the stack).
    void notify(u32 value) { f_0036f878(s(), accel.addr(), 0xA, 0xB, StackArgs(sp(), {value}).sp); }
    // Builds a history by hand in the layout the sampler uses: one word, then records of 20 bytes.
    // A capacity of 3 takes 4 + 60 = 64 bytes, and history points past the first word.
    void give_history(u32 capacity) {
        const u32 block =
            lo32(vcall(g_default_allocator, ALLOC_SLOT_ALLOCATE, 4 + capacity * 20, 0, 0, sp()));
        sampler.history = block + 4;
        sampler.capacity = capacity;
        sampler.count = 0;
    }
    SampleRecord& rec(u32 i) { return ref<SampleRecord>(sampler.history + 20 * i); }

    KernelModule module{};
    FakeObject registry{"registry"}, accel{"accel"};
    alignas(8) TimedSampler sampler{};
};

TEST_F(KernelTimedSampler, RegisteredExactlyWhileTheRateIsNotZero) {
    set_rate(2.5f);
    EXPECT_EQ(sampler.registered, 1);
    // Entry 12 of the module receives the rate, entry 8 adds a listener and entry 9 removes one.
    auto rate = ktest::calls_of(accel.addr(), 12);
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_EQ(asf(rate[0].a), 2.5f);
    auto added = ktest::calls_of(accel.addr(), 8);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].a, s() + 4) << "the listener interface";
    // A change from one nonzero rate to another must not add the listener a second time.
    set_rate(5.0f);
    EXPECT_EQ(ktest::calls_of(accel.addr(), 8).size(), 1u);
    set_rate(0.0f);
    set_rate(0.0f);
    EXPECT_EQ(ktest::calls_of(accel.addr(), 9).size(), 1u) << "removed once";
    EXPECT_EQ(sampler.registered, 0);
    set_rate(NAN);
    EXPECT_EQ(sampler.registered, 1) << "NaN is not zero";
}

TEST_F(KernelTimedSampler, TheHistoryKeepsTheLatestRecordsAndTheirIntervals) {
    give_history(3);
    // Sets the last time 16 ms back, so the interval is at least 16; the upper bound leaves room
    // for a slow run.
    sampler.previous_ms = now_ms() - 16;
    notify(1);
    EXPECT_GE(rec(0).interval, 16u);
    EXPECT_LT(rec(0).interval, 1000u);
    EXPECT_EQ(rec(0).a, 0xAu) << "the source interface is not recorded";
    EXPECT_EQ(rec(0).b, 0xBu);
    EXPECT_EQ(rec(0).value, 1u);
    sampler.previous_ms = now_ms() + 1000;  // not positive: recorded as 1
    notify(2);
    EXPECT_EQ(rec(1).interval, 1u);
    notify(3);
    // The history holds three, so the fourth record pushes out the first and the rest move down:
    // record 0 is the oldest kept.
    notify(4);
    EXPECT_EQ(sampler.count, 3u);
    EXPECT_EQ(rec(0).value, 2u);
    EXPECT_EQ(rec(1).value, 3u);
    EXPECT_EQ(rec(2).value, 4u);
    const u64 before = now_ms();
    sampler.history = 0;
    notify(5);
    EXPECT_GE(sampler.previous_ms, before) << "the time is kept without a history too";
}

// The queue: a fresh history of the asked length; the reader hands out the oldest records, at most
// its count, and drops them, so each record is handed out once; length 0 (or less) keeps none.
TEST_F(KernelTimedSampler, TheQueueHandsOutEachRecordOnceOldestFirst) {
    sampler_set_queue(s(), 3, sp());
    ASSERT_NE(sampler.history, 0u);
    EXPECT_EQ(sampler.capacity, 3u);
    EXPECT_EQ(ref<u32>(sampler.history - 4), 3u) << "the word before the records";
    // Four notifications for three places: value 1 is dropped, and 2, 3 and 4 remain.
    for (u32 v = 1; v <= 4; v++) notify(v);
    SampleRecord out[4];
    // A fill pattern that no record here contains makes any write past the returned count visible.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(sampler_read_queue(s(), 2, gaddr(out)), 2u);
    EXPECT_EQ(out[0].value, 2u) << "the oldest kept record first";
    EXPECT_EQ(out[1].value, 3u);
    EXPECT_EQ(out[2].value, 0xEEEEEEEEu) << "nothing written past the count";
    // Asks for more than out can hold, but the queue's length of 3 limits what can be written.
    // After the read of two, value 4 is the one left.
    EXPECT_EQ(sampler_read_queue(s(), 10, gaddr(out)), 1u);
    EXPECT_EQ(out[0].value, 4u);
    EXPECT_EQ(out[0].a, 0xAu);
    EXPECT_EQ(sampler_read_queue(s(), 10, gaddr(out)), 0u) << "each record once";
    notify(5);
    EXPECT_EQ(sampler_read_queue(s(), 0, gaddr(out)), 0u);
    EXPECT_EQ(sampler_read_queue(s(), -1, gaddr(out)), 0u);
    EXPECT_EQ(sampler.count, 1u) << "a read of none drops none";
    // A new length starts an empty queue; 0 and a negative length keep none.
    sampler_set_queue(s(), 2, sp());
    EXPECT_EQ(sampler.count, 0u);
    for (s32 none : {0, -5}) {
        sampler_set_queue(s(), none, sp());
        EXPECT_EQ(sampler.history, 0u);
        EXPECT_EQ(sampler.capacity, 0u);
        // A notification without a queue must leave nothing for the next read.
        notify(6);
        EXPECT_EQ(sampler_read_queue(s(), 10, gaddr(out)), 0u);
    }
}

// The kernel object is the process's accelerometer client: its rate operation (4) registers its
// listener interface with the type-100 module, switching the sensor on; its queue operation (6)
// and its reader (7) hand out what the module sent, each record {interval, x, y, z}.
TEST_F(KernelTimedSampler, TheKernelObjectQueuesTheModulesSamples) {
    const u32 kernel = lo32(f_0036fbb8(0, 0, 0, 0, sp()));
    vcall(kernel, 4, fbits(30.0f), 0, 0, sp());
    // The listener interface lies 4 bytes into the kernel object and has a table of its own.
    const u32 iface = kernel + 4;
    auto added = ktest::calls_of(accel.addr(), 8);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].a, iface);
    auto wanted = ktest::calls_of(accel.addr(), 15);
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(wanted[0].a, 1u) << "the sensor is wanted";
    ASSERT_EQ(ktest::calls_of(accel.addr(), 12).size(), 1u);
    EXPECT_EQ(asf(ktest::calls_of(accel.addr(), 12)[0].a), 30.0f);
    // Entry 6 sets the queue's length, here 10, before the samples are sent; without a queue they
    // would not be kept.
    vcall(kernel, 6, 10, 0, 0, sp());
    // Samples as the module hands them to a listener: entry 2 of the listener interface.
    const float samples[3][3] = {{0.5f, -1.0f, 9.8f}, {1.5f, 2.0f, -3.0f}, {0, 0, 0}};
    // Tables hold 4-byte entries, so entry 2 is at byte 8 of the interface's table.
    const u32 entry = ref<u32>(ref<u32>(iface) + 8);
    for (const auto& v : samples)
        call_ind(entry, iface, accel.addr() + 4, fbits(v[0]), fbits(v[1]), StackArgs(sp(), {fbits(v[2])}).sp);
    TiltRecord out[10] = {};
    EXPECT_EQ(lo32(vcall(kernel, 7, 10, gaddr(out), 0, sp())), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Samples sent within the same millisecond still have a time of 1, since an interval that
        // is not positive is recorded as 1.
        EXPECT_GE(out[i].time, 1);
        // Exact comparison is right here: the floats pass through as bit patterns and no
        // arithmetic touches them.
        EXPECT_EQ(out[i].x, samples[i][0]);
        EXPECT_EQ(out[i].y, samples[i][1]);
        EXPECT_EQ(out[i].z, samples[i][2]);
    }
    EXPECT_EQ(lo32(vcall(kernel, 7, 10, gaddr(out), 0, sp())), 0u);
    vcall(kernel, 6, 0, 0, 0, sp());
    call_ind(entry, iface, accel.addr() + 4, fbits(1.0f), fbits(1.0f), StackArgs(sp(), {fbits(1.0f)}).sp);
    EXPECT_EQ(lo32(vcall(kernel, 7, 10, gaddr(out), 0, sp())), 0u) << "no queue, no samples";
    // The kernel object comes from the program and not from the fixture, so it is unregistered
    // before accel is destroyed.
    vcall(kernel, 4, fbits(0.0f), 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(accel.addr(), 9).size(), 1u) << "rate 0 unregisters";
}

TEST_F(KernelTimedSampler, ForwardingAndDestruction) {
    // The same call is made before and after registration: entry 11 of the module is reached only
    // the second time.
    f_0036f9e0(s(), 1, 2, 0, sp());
    EXPECT_TRUE(ktest::calls_of(accel.addr(), 11).empty()) << "nothing while unregistered";
    set_rate(1.0f);
    f_0036f9e0(s(), 1, 2, 0, sp());
    EXPECT_EQ(ktest::calls_of(accel.addr(), 11).size(), 1u);
    give_history(2);
    // Destruction has two effects to check: the history is given up, and a sampler that is still
    // registered removes itself from the module.
    f_0036fbc4(s(), 0, 0, 0, sp());
    EXPECT_EQ(sampler.history, 0u);
    EXPECT_EQ(ktest::calls_of(accel.addr(), 9).size(), 1u);
}

}  // namespace

// A tracker that reports into a message queue (as the display setup does into the state
// stack's): each event is queued as its own copy and reaches the queue's listener, in order and
// with its values, only when the queue is drained.
TEST(KernelPointerTrackerQueue, EventsReachTheQueuesListenerAtTheDrain) {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, ktest::gsp());
    f_00371098(0, 0, 0, 0, ktest::gsp());
    std::vector<Seen> seen;
    std::vector<u32> addresses;
    FakeObject stack{"stack"};
    stack.hook = [&](u32 slot, u32 event, u32, u32, u32) -> u64 {
        if (slot == 2) {
            const auto& e = ref<PointerEvent>(event);
            seen.push_back({e.kind, e.x, e.y, e.slot, e.id});
            // The addresses are kept to show that the queue stores separate events and does not
            // pass on one reused buffer.
            addresses.push_back(event);
        }
        return 0;
    };
    alignas(8) MessageQueue queue{};
    f_00381aac(gaddr(&queue), stack.addr(), 0, 0, ktest::gsp());
    PointerTracker tracker{};
    // The tracker's listener is the queue, and the queue's listener is the stack object, so an
    // event takes two steps to reach the hook.
    f_00374890(gaddr(&tracker), gaddr(&queue), 0, 0, ktest::gsp());
    f_0037475c(gaddr(&tracker), 0, 7, fbits(3.5f), StackArgs(ktest::gsp(), {fbits(4.0f)}).sp);
    f_003746b0(gaddr(&tracker), 0, 7, fbits(8.0f), StackArgs(ktest::gsp(), {fbits(9.0f)}).sp);
    f_003748d8(gaddr(&tracker), 0, 7, 0, ktest::gsp());
    EXPECT_TRUE(seen.empty()) << "nothing is delivered before the drain";
    f_00381510(gaddr(&queue), 0, 0, 0, ktest::gsp());
    // 3.5 is truncated to 3, and the up carries the move's position, 8 and 9. The first event
    // still reads (3, 4), so the later move did not change the queued copy.
    EXPECT_EQ(seen, (std::vector<Seen>{{1, 3, 4, 0, 7}, {2, 8, 9, 0, 7}, {3, 8, 9, 0, 7}}));
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_NE(addresses[0], addresses[1]) << "each event is a copy of its own";
    f_00381510(gaddr(&queue), 0, 0, 0, ktest::gsp());
    EXPECT_EQ(seen.size(), 3u) << "a drained queue delivers nothing again";
    // The tracker goes before the queue, because it holds the queue as its listener.
    f_0037484c(gaddr(&tracker), 0, 0, 0, ktest::gsp());
    f_00381734(gaddr(&queue), 0, 0, 0, ktest::gsp());
}
