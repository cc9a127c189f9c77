// The animator base: the phase setter's order of calls, the timer step over a table of steps
// (exact landing, overshoot, negative and zero steps, zero duration), and the small shared
// operations of the animator tables.
#include <cmath>
#include <limits>

#include "game/ui_controllers/animator_data.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

// Each test gets one machine held by value, with duration 275 and timer and state zero. The
// machine uses the recording table, so its virtual calls end up in machine_calls(), a log that
// outlives a single test and is therefore cleared in SetUp.
class StateMachine : public testing::Test {
protected:
    void SetUp() override {
        environment();
        machine_calls().clear();
        m.vtable = recording_machine_table();
        m.duration = 275;
    }
    u32 addr() { return gaddr(&m); }
    // The step travels as raw u32 bits, so a negative one such as -80 arrives with its sign
    // intact.
    void step(s32 ms) { f_001e2ab4(addr(), u32(ms), 0, 0, sp()); }
    bool finished() { return lo32(f_001e2a54(addr(), 0, 0, 0, sp())) != 0; }
    s32 running() { return s32(lo32(f_001e2a6c(addr(), 0, 0, 0, sp()))); }

    ScreenStateMachine m{};
};

TEST_F(StateMachine, SetStateRestartsThePhaseThenEntersAndAppliesTheFirstFrame) {
    // A nonzero timer makes the reset visible, and starting in state 1 shows that asking for the
    // current state is not skipped.
    m.timer = 120;
    m.state = 1;
    f_001e2a74(addr(), 1, 0, 0, sp());  // the same state: still entered and stepped
    ASSERT_EQ(machine_calls().size(), 2u);
    EXPECT_EQ(machine_calls()[0].slot, ScreenStateMachineSlot::EnterState);
    EXPECT_EQ(machine_calls()[0].arg, 1);
    EXPECT_EQ(machine_calls()[0].timer_at_call, 0);  // reset before Enter
    EXPECT_EQ(machine_calls()[1].slot, ScreenStateMachineSlot::Update);
    // The first update has a step of 0, so the opening frame is applied while the timer stays at
    // 0.
    EXPECT_EQ(machine_calls()[1].arg, 0);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.timer, 0);
    EXPECT_EQ(running(), 1);
    EXPECT_FALSE(finished());
}

// A step adds to the timer; only a sum above the duration is clamped and clears the running flag,
// while finished needs just timer >= duration. So 175 + 100 = 275 is finished yet running, but 100
// + 200 = 300 becomes 275 with running cleared. There is no lower clamp: 50 - 80 stays -30. 100 +
// 0x7FFFFFFF wraps to a negative number, which counts as below the end.
TEST_F(StateMachine, TimerStepsOverATableOfCases) {
    struct Case {
        const char* what;
        s32 duration;
        std::vector<s32> steps;
        s32 timer;
        bool running, finished;
    };
    const Case cases[] = {
        {"two steps past the end", 275, {100, 200}, 275, false, true},
        {"landing exactly keeps running", 275, {175, 100}, 275, true, true},
        {"a positive step after landing clears", 275, {275, 1}, 275, false, true},
        {"a zero step after landing keeps running", 275, {275, 0}, 275, true, true},
        {"half way", 275, {137}, 137, true, false},
        {"negative step moves back below zero", 275, {50, -80}, -30, true, false},
        {"zero duration is finished at once", 0, {0}, 0, true, true},
        {"zero duration clears on a positive step", 0, {0, 5}, 0, false, true},
        {"a wrapping step stays below the end", 275, {100, 0x7FFFFFFF}, s32(0x80000063u), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.duration = c.duration;
        // One machine serves all rows; setting the state zeroes the timer and raises the running
        // flag again, so no row inherits the last one's result.
        f_001e2a74(addr(), 0, 0, 0, sp());
        for (s32 s : c.steps) step(s);
        EXPECT_EQ(m.timer, c.timer);
        EXPECT_EQ(running(), c.running ? 1 : 0);
        EXPECT_EQ(finished(), c.finished);
    }
}

TEST_F(StateMachine, RunningFlagIsSignExtended) {
    // The flag is read as a signed byte, so 0x80 comes back as -128 and not 128.
    m.running = 0x80;
    EXPECT_EQ(running(), -128);
}

TEST(AnimatorOperations, EmptyOperationsAndVectorCount) {
    environment();
    // An empty operation hands back its first two arguments unchanged as the result pair.
    EXPECT_EQ(f_001e2a50(7, 9, 1, 2, sp()), ret(7, 9));
    EXPECT_EQ(f_001e2b94(7, 9, 1, 2, sp()), ret(7, 9));
    EXPECT_EQ(f_001e2b98(7, 9, 1, 2, sp()), ret(7, 9));
    EXPECT_EQ(lo32(f_001e2ad8(7, 9, 1, 2, sp())), 9u);
    SharedSlot slots[3]{};
    ElementListView v{gaddr(&slots[0]), gaddr(&slots[3]), gaddr(&slots[3])};
    EXPECT_EQ(lo32(f_001e2b6c(gaddr(&v), 0, 0, 0, sp())), 3u);
    // The third member still points past the last slot, so a count of 0 shows that only begin and
    // end matter.
    v.end = v.begin;
    EXPECT_EQ(lo32(f_001e2b6c(gaddr(&v), 0, 0, 0, sp())), 0u);
}

TEST(AnimatorOperations, EasingFollowsItsWindow) {
    environment();
    using namespace animdata;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[] = {kEaseLow, kEaseHigh, (kEaseLow + kEaseHigh) / 2, kEaseLow - 1, kEaseHigh + 1};
    for (float x : xs) {
        // Both bounds are exclusive: an x equal to kEaseLow or kEaseHigh takes the outside factor.
        const bool inside = x > kEaseLow && x < kEaseHigh;
        EXPECT_FLOAT_EQ(asf(lo32(f_001e2ae0(0, fbits(x), 0, 0, sp()))),
                        x * (inside ? kEaseInside : kEaseOutside))
            << x;
    }
    // NaN never compares equal, so it needs its own check apart from the loop.
    EXPECT_TRUE(std::isnan(asf(lo32(f_001e2ae0(0, fbits(nan), 0, 0, sp())))));
}

// A list animator: the base members, then its element list.
struct ListAnimator {
    ScreenStateMachine base;
    ElementListView list;
};

TEST(AnimatorOperations, ListEnterShowsTheFirstElementOnlyWhenEntering) {
    environment();
    for (auto enter : {f_001e2b34, f_001e2b50}) {
        SharedPtr a = uitest::make(uitest::Kind::Element);
        SharedPtr b = uitest::make(uitest::Kind::Element);
        ref<UiElement>(a.obj).visible = 0;
        ref<UiElement>(b.obj).visible = 0;
        // The slots copy the pointers without taking a count; a and b keep the only references
        // until they are released below.
        SharedSlot slots[2] = {{a, 0}, {b, 0}};
        ListAnimator anim{};
        anim.list = {gaddr(&slots[0]), gaddr(&slots[2]), gaddr(&slots[2])};
        enter(gaddr(&anim), 1, 0, 0, sp());
        EXPECT_EQ(ref<UiElement>(a.obj).visible, 0);
        enter(gaddr(&anim), 0, 0, 0, sp());
        EXPECT_EQ(ref<UiElement>(a.obj).visible, 1);
        EXPECT_EQ(ref<UiElement>(b.obj).visible, 0);
        // An empty list and an empty first slot are left alone.
        anim.list.end = anim.list.begin;
        // This call and the next have no result to compare: they pass by returning without
        // touching a missing element.
        enter(gaddr(&anim), 0, 0, 0, sp());
        SharedSlot none[1] = {};
        anim.list = {gaddr(&none[0]), gaddr(&none[1]), gaddr(&none[1])};
        enter(gaddr(&anim), 0, 0, 0, sp());
        uitest::release(a);
        uitest::release(b);
    }
}

TEST(AnimatorOperations, HeldCallableIsDestroyedOnce) {
    environment();
    for (auto destroy : {f_001e2b9c, f_001e2bcc}) {
        ktest::clear_calls();
        ktest::FakeObject callable;
        // The held callable's address sits in the fifth word; the four before it are filler.
        u32 holder[5] = {1, 2, 3, 4, callable.addr()};
        destroy(gaddr(holder), 0, 0, 0, sp());
        // The cleared word is what turns the second destroy into a no-op.
        EXPECT_EQ(holder[4], 0u);
        EXPECT_EQ(ktest::calls_of(callable.addr(), 1).size(), 1u);
        destroy(gaddr(holder), 0, 0, 0, sp());  // nothing held: nothing called
        // Without a slot argument the calls to all slots are counted, so nothing besides the
        // single slot 1 call was made.
        EXPECT_EQ(ktest::calls_of(callable.addr()).size(), 1u);
    }
}

TEST(AnimatorOperations, SharedAssignmentSharesANewObjectAndKeepsTheSame) {
    environment();
    SharedPtr a = uitest::make(uitest::Kind::Element);
    SharedPtr b = uitest::make(uitest::Kind::Element);
    SharedPtr dst{};
    shared_copy(dst, a);
    // The assignment moves dst's share: b goes from 1 use to 2, and a drops from 2 back to 1.
    f_001e2c24(gaddr(&dst), gaddr(&b), 0, 0, sp());
    EXPECT_EQ(dst.obj, b.obj);
    EXPECT_EQ(uitest::uses(b), 2);
    EXPECT_EQ(uitest::uses(a), 1);
    f_001e2c24(gaddr(&dst), gaddr(&b), 0, 0, sp());  // same object: nothing changes
    EXPECT_EQ(uitest::uses(b), 2);
    uitest::release(dst);
    uitest::release(a);
    uitest::release(b);
}

}  // namespace
