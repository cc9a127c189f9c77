// The fade overlay state base: the quad colour over the fade, the tick-driven timer and its
// completion callbacks, the callback holder assignment and move, the destructor, and the display
// and draw paths as far as the renderer of the later subsystems.
#include <cmath>
#include <vector>

#include "app_ops_test_util.h"
#include "game/core/heap.h"
#include "game/scene/scene_types.h"
#include "game/shell/fade_types.h"

using namespace apptest;

namespace {

// ---- a recording callback class: {manager, invoker} ----

struct ManagerCall {
    // In the tests below op 0 clones source into destination, op 1 moves it, and op 2 destroys the
    // source content.
    u32 source, destination, op;
    u32 content;  // first storage word of the source when called (its frame may be gone later)
};
// The vector is a function-local static because the stubs are plain functions with no fixture to
// write to. It therefore outlives a single test, and SetUp has to clear it.
std::vector<ManagerCall>& manager_calls() {
    static std::vector<ManagerCall> v;
    return v;
}
std::vector<std::pair<u32, u32>>& invocations() {  // (storage word 0, argument)
    static std::vector<std::pair<u32, u32>> v;
    return v;
}

// Logs the call before copying. Ops 0 and 1 copy the three storage words, while op 2 writes
// nothing, so destroyed content can still be read from its storage afterwards. A null source is
// logged with content 0 instead of being read.
uint64_t test_manager(u32 source, u32 destination, u32 op, u32, u32) {
    manager_calls().push_back({source, destination, op, source ? ref<u32>(source) : 0});
    if (op <= 1)
        for (u32 i = 0; i < 3; i++) ref<u32>(destination + 4 * i) = ref<u32>(source + 4 * i);
    return ret(destination);
}
// Records the holder's tag, which is its first storage word. It returns 0, yet the tick that runs
// it is expected to answer 1, so that answer is not the callback's own result.
uint64_t test_invoker(u32 storage, u32 arg, u32, u32, u32) {
    invocations().push_back({ref<u32>(storage), arg});
    return 0;
}

// Word 0 is the manager and word 1 the invoker. The table is static so that each call yields the
// same address, which the tests compare with a holder's manager field.
u32* callback_class() {
    static u32 table[2];
    table[0] = ktest::stub_of("test_cb_manager", test_manager);
    table[1] = ktest::stub_of("test_cb_invoker", test_invoker);
    return table;
}

// A holder of the recording class (managed, or plain with bit 0 set) with a tag in its storage.
CallbackHolder holder(u32 tag, bool plain = false) {
    // The manager field is the class address with bit 0 as the plain mark, which needs an even
    // table address. Three different words follow, so holder(500) stores 500, 501 and 502, and a
    // copy that misses a word shows up.
    return {gaddr(callback_class()) | (plain ? 1u : 0u), {tag, tag + 1, tag + 2}};
}

class FadeOverlay : public testing::Test {
protected:
    // Also called by hand between the rows of the timer test, so it has to bring the state back to
    // idle and empty both logs. The two callbacks are plain: replacing or destroying them makes no
    // manager call, and a test that counts such calls sees just the managed holders it put in
    // itself.
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        manager_calls().clear();
        invocations().clear();
        s.duration = 12345;
        f_000c3acc(state(), gaddr(kName), 0, 0, sp());
        s.fadeInDone = holder(100, true);
        s.fadeOutDone = holder(200, true);
    }
    u32 state() { return gaddr(&s); }
    // The notification is a member, not a local, so its address is still valid and unchanged when
    // a test compares it with the argument the callback received. The milliseconds travel in the
    // first payload word.
    u64 tick(s32 ms, s32 code = NOTE_TICK) {
        note = {0, code, {u32(ms), 0}};
        return f_000c385c(state(), gaddr(&note), 0, 0, sp());
    }
    // Starts a fade of ms milliseconds: towards clear when in is true, towards opaque otherwise.
    void start(bool in, s32 ms) { f_000c3910(state(), in ? 1 : 0, u32(ms), 0, sp()); }

    static constexpr char16_t kName[] = u"fade";
    FadeOverlayState s{};
    Notification note{};
};

// The alpha is 255 times elapsed over duration, or 255 minus that for a fade-in, truncated and not
// rounded: 500 of 1000 gives 127.5 and so 0x7F both ways, and 999 of 1000 leaves 0.255 and so 0.
// The clamp has to come before the conversion to a byte, since a zero duration yields infinity or
// NaN; NaN counts as clear. The finished modes ignore the elapsed time, which is why they are
// given 0 here.
TEST(FadeColour, AlphaFollowsTheFadeAndIsClampedToAByte) {
    ktest::ensure_loaded();
    struct Case {
        s32 mode, elapsed, duration;
        u32 colour;
    } cases[] = {
        {FADE_IN, 0, 1000, 0xFF000000u},      {FADE_IN, 500, 1000, 0x7F000000u},
        {FADE_IN, 999, 1000, 0x00000000u},    {FADE_IN, 1000, 1000, 0x00000000u},
        {FADE_OUT, 0, 1000, 0x00000000u},     {FADE_OUT, 500, 1000, 0x7F000000u},
        {FADE_OUT, 1000, 1000, 0xFF000000u},  {FADE_OUT, 4000, 1000, 0xFF000000u},  // above 255
        {FADE_IN, 4000, 1000, 0x00000000u},                                         // below 0
        {FADE_OUT, 0, 0, 0x00000000u},                                              // 0/0: NaN
        {FADE_IN, 0, 0, 0x00000000u},                                               // NaN
        {FADE_OUT, 7, 0, 0xFF000000u},                                              // +infinity
        {FADE_IN, 7, 0, 0x00000000u},                                               // -infinity
        {FADE_IN_DONE, 0, 1000, 0x00000000u}, {FADE_OUT_DONE, 0, 1000, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fade_overlay_colour(c.mode, c.elapsed, c.duration), c.colour)
            << "mode " << c.mode << " at " << c.elapsed << "/" << c.duration;
}

TEST_F(FadeOverlay, ConstructorLeavesAnIdleStateWithEmptyCallbacks) {
    FadeOverlayState fresh{};
    // Filling the memory with a non-zero pattern means that each zero expected below must have
    // been written by the constructor, and is not left over from the initialiser.
    std::memset(&fresh, 0xAB, sizeof fresh);
    f_000c3acc(gaddr(&fresh), gaddr(kName), 0, 0, sp());
    EXPECT_EQ(fresh.base.vtable, gaddr(vt_FadeOverlayState));
    EXPECT_EQ(fresh.base.descriptor, gaddr(kName));
    EXPECT_EQ(fresh.base.owner, 0u);
    EXPECT_EQ(fresh.camera, 0u);
    EXPECT_EQ(fresh.mode, FADE_IDLE);
    EXPECT_EQ(fresh.elapsed, 0);
    EXPECT_EQ(fresh.fadeInDone.manager, 0u);
    EXPECT_EQ(fresh.fadeOutDone.manager, 0u);
    // This query answers 0 for an idle state; the timer test sees it answer 1 right after a start.
    EXPECT_EQ(lo32(f_000c3930(gaddr(&fresh), 0, 0, 0, sp())), 0u);
}

// Each step: ticks of `ms`; expected answer, mode and elapsed afterwards.
struct Step {
    // The answer is the low word of what the tick returns: 1 just on the tick that finishes the
    // fade and returns the state to idle, 0 otherwise.
    s32 ms;
    u32 answer;
    s32 mode, elapsed;
};
struct TimerCase {
    const char* what;
    bool fade_in;
    s32 duration;
    std::vector<Step> steps;
    std::vector<u32> callbacks;  // tags of the callbacks run, in order
};

// The fade ends when elapsed is strictly greater than the duration. In the first row 60 + 40 = 100
// is still fading, and one more millisecond gives 101, which is cut back to 100. In the second row
// 80 is cut back to 50. The tick that ends the fade only enters the done mode, so a last frame at
// the final colour can be drawn before the next tick runs the callback.
TEST_F(FadeOverlay, TheTimerEndsAfterTheDurationAndTheCallbackRunsOnTheNextTick) {
    const TimerCase cases[] = {
        {"reaching the duration exactly does not end it",
         true,
         100,
         {{60, 0, FADE_IN, 60}, {40, 0, FADE_IN, 100}, {1, 0, FADE_IN_DONE, 100}, {16, 1, FADE_IDLE, 100}},
         {100}},
        {"passing it ends it with the elapsed time held at the duration",
         false,
         50,
         {{40, 0, FADE_OUT, 40}, {40, 0, FADE_OUT_DONE, 50}, {5, 1, FADE_IDLE, 50}, {5, 0, FADE_IDLE, 50}},
         {200}},
        {"a zero duration ends on the first tick",
         true,
         0,
         {{1, 0, FADE_IN_DONE, 0}, {1, 1, FADE_IDLE, 0}},
         {100}},
    };
    for (const TimerCase& c : cases) {
        // Each row needs an idle state and an empty invocation log; otherwise the tags collected
        // below would include those of the row before.
        SetUp();
        start(c.fade_in, c.duration);
        EXPECT_EQ(lo32(f_000c3930(state(), 0, 0, 0, sp())), 1u) << c.what;
        for (const Step& st : c.steps) {
            EXPECT_EQ(lo32(tick(st.ms)), st.answer) << c.what << ", tick of " << st.ms;
            EXPECT_EQ(s.mode, st.mode) << c.what << ", tick of " << st.ms;
            EXPECT_EQ(s.elapsed, st.elapsed) << c.what << ", tick of " << st.ms;
        }
        // Tag 100 belongs to fadeInDone and 200 to fadeOutDone, so the list shows which callback
        // ran as well as how often.
        std::vector<u32> ran;
        for (const auto& inv : invocations()) {
            ran.push_back(inv.first);
            EXPECT_EQ(inv.second, gaddr(&note)) << c.what << ": the callback gets the notification";
        }
        EXPECT_EQ(ran, c.callbacks) << c.what;
        EXPECT_EQ(lo32(f_000c3930(state(), 0, 0, 0, sp())), 0u) << c.what;
    }
}

// The values are chosen so that a mistaken code would show: 10 + 100 is past the duration of 20
// and would end the running fade, and in the two done modes a tick would run the callback and go
// idle.
TEST_F(FadeOverlay, OtherNotificationsNeverChangeTheFade) {
    for (s32 mode : {FADE_IN, FADE_IN_DONE, FADE_OUT_DONE}) {
        s.mode = mode;
        s.elapsed = 10;
        s.duration = 20;
        for (s32 code : {NOTE_ADDED, NOTE_VIEW_SIZE, 1, NOTE_COMMAND}) {
            EXPECT_EQ(lo32(tick(100, code)), 0u) << "code " << code;
            EXPECT_EQ(s.mode, mode);
            EXPECT_EQ(s.elapsed, 10);
        }
    }
    EXPECT_TRUE(invocations().empty());
}

// The null manager must be tested before the call, because the invoker is found through it.
// Skipping the call changes nothing else: the state still goes idle and the tick still answers 1.
TEST_F(FadeOverlay, AnEmptyCompletionCallbackIsSkipped) {
    s.fadeOutDone.manager = 0;
    s.mode = FADE_OUT_DONE;
    EXPECT_EQ(lo32(tick(16)), 1u);
    EXPECT_EQ(s.mode, FADE_IDLE);
    EXPECT_TRUE(invocations().empty());
}

// Both the elapsed time and the duration must be replaced. If the 70 ms of the first fade were
// kept, 70 + 250 = 320 would pass 300; if the old duration were kept, 250 would pass 100. Either
// way the last check would find the fade finished.
TEST_F(FadeOverlay, StartingAgainRestartsTheTimerWithTheNewDuration) {
    start(true, 100);
    tick(70);
    start(false, 300);
    EXPECT_EQ(s.mode, FADE_OUT);
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_EQ(s.duration, 300);
    tick(250);
    EXPECT_EQ(s.mode, FADE_OUT);  // 250 is within the new duration
}

// ---- callback holders ----

TEST_F(FadeOverlay, AssigningAManagedCallbackClonesItAndDestroysTheOldOne) {
    // Written straight into the member, so the managed content 300 is there to be destroyed
    // without any manager call having been logged yet.
    s.fadeInDone = holder(300);
    CallbackHolder source = holder(400);
    f_000c3dcc(state(), gaddr(&source), 0, 0, sp());
    EXPECT_EQ(s.fadeInDone.manager, source.manager);
    EXPECT_EQ(s.fadeInDone.storage[0], 400u);
    EXPECT_EQ(source.storage[0], 400u);  // the source keeps its callback
    EXPECT_EQ(source.manager, gaddr(callback_class()));
    ASSERT_FALSE(manager_calls().empty());
    // The clone comes before anything happens to the old callback, and it reads the caller's own
    // storage, not a copy of it.
    EXPECT_EQ(manager_calls().front().op, 0u);
    EXPECT_EQ(manager_calls().front().source, gaddr(source.storage));
    // The old content may have been moved to a temporary by the time it is destroyed, so it is
    // recognised by the word logged during the call and not by its address. Moves in between are
    // allowed and not counted.
    int destroyed = 0;
    for (const auto& c : manager_calls())
        if (c.op == 2) {
            destroyed++;
            EXPECT_EQ(c.content, 300u) << "only the old content is destroyed";
        }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(s.fadeOutDone.storage[0], 200u);  // the other holder is untouched
}

TEST_F(FadeOverlay, AssigningAPlainOrEmptyCallbackReplacesTheOldOne) {
    s.fadeOutDone = holder(300);
    CallbackHolder plain = holder(500, true);
    f_000c3dc4(state(), gaddr(&plain), 0, 0, sp());
    // The comparison includes bit 0, so the plain mark must be carried over with the address.
    EXPECT_EQ(s.fadeOutDone.manager, plain.manager);
    EXPECT_EQ(s.fadeOutDone.storage[2], 502u);
    std::vector<u32> ops;  // no clone: the old managed content is moved aside, then destroyed
    for (const auto& c : manager_calls()) ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<u32>{1, 2}));

    manager_calls().clear();
    // The member now holds the plain callback 500. Assigning an empty holder has to clear the
    // manager word without calling through it.
    CallbackHolder empty{};
    f_000c3dc4(state(), gaddr(&empty), 0, 0, sp());
    EXPECT_EQ(s.fadeOutDone.manager, 0u);
    EXPECT_TRUE(manager_calls().empty());  // a plain callback has nothing to destroy

    // Passing the same empty holder as both arguments must leave it empty.
    f_000c3ca0(gaddr(&empty), gaddr(&empty), 0, 0, sp());
    EXPECT_EQ(empty.manager, 0u);
}

// Unlike the assignment, a move destroys the target's content first and then moves the source in,
// hence the order 2, 1. No clone is made, so the source has to be emptied or two holders would own
// the same content.
TEST_F(FadeOverlay, MovingACallbackEmptiesTheSourceAndDestroysTheTargetsOldOne) {
    CallbackHolder target = holder(600), source = holder(700);
    f_000b8a3c(gaddr(&target), gaddr(&source), 0, 0, sp());
    EXPECT_EQ(source.manager, 0u);
    EXPECT_EQ(target.manager, gaddr(callback_class()));
    EXPECT_EQ(target.storage[0], 700u);
    std::vector<u32> ops;
    for (const auto& c : manager_calls()) ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<u32>{2, 1}));

    manager_calls().clear();
    // With an empty source there is nothing to move, so the destroy call is the only one and the
    // target ends up empty.
    CallbackHolder none{};
    f_000b8a3c(gaddr(&target), gaddr(&none), 0, 0, sp());
    EXPECT_EQ(target.manager, 0u);
    ASSERT_EQ(manager_calls().size(), 1u);
    EXPECT_EQ(manager_calls()[0].op, 2u);

    manager_calls().clear();
    // Moving a holder onto itself must do nothing: since the target is destroyed first, content
    // 800 would otherwise be gone before it could be moved.
    CallbackHolder self = holder(800);
    f_000b8a3c(gaddr(&self), gaddr(&self), 0, 0, sp());
    EXPECT_EQ(self.manager, gaddr(callback_class()));
    EXPECT_TRUE(manager_calls().empty());
}

TEST_F(FadeOverlay, DestructorDestroysBothCallbacksAndReleasesTheCamera) {
    FakeObject camera("camera");
    s.camera = camera.addr();
    s.fadeInDone = holder(300);
    s.fadeOutDone = holder(400);
    f_000c3b0c(state(), 0, 0, 0, sp());
    ASSERT_EQ(manager_calls().size(), 2u);
    // The storage can still be read here because the test manager writes nothing on op 2. The two
    // tags tell the members apart and so fix the order of destruction.
    EXPECT_EQ(ref<u32>(manager_calls()[0].source), 400u) << "fadeOutDone first";
    EXPECT_EQ(ref<u32>(manager_calls()[1].source), 300u);
    EXPECT_EQ(s.fadeInDone.manager, 0u);
    EXPECT_EQ(s.fadeOutDone.manager, 0u);
    EXPECT_EQ(ktest::calls_of(camera.addr(), 2).size(), 1u);  // release test of the counted camera
    EXPECT_EQ(s.camera, 0u);
}

// ---- display size and drawing ----

TEST_F(FadeOverlay, DisplaySizeStoresTheSizeAndMakesTheCamera) {
    StateContextView view{};
    view.width = 800;
    view.height = 480;
    // The control word is 0 because the view lives on this stack frame and has no shared owner.
    SharedPtr display{gaddr(&view), 0};
    // The checks run in the child and come back as printed text, since what the child changes in
    // the state is not looked at here.
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        // Making the camera needs an allocator, so one is set up first if none exists.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_000c3940(state(), gaddr(&display), 0, 0, sp());
        // The null test lets a missing camera be reported as camera=0 instead of ending the child.
        // The first projection element maps a width of 800 onto the range from -1 to 1, hence 2 /
        // 800.
        const float* m = s.camera ? ref<Camera>(s.camera).projection.m : nullptr;
        std::printf("size=%d idle=%d camera=%d width=%d\n", s.base.width == 800 && s.base.height == 480,
                    s.mode == FADE_IDLE, s.camera != 0, m && m[0] == 2.0f / 800);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("size=1 idle=1 camera=1 width=1"), std::string::npos) << r.out << r.err;
}

// Not even the camera is selected: the mode is checked before the first call on the context.
TEST_F(FadeOverlay, AnIdleStateDrawsNothing) {
    FakeObject context("context");
    const u32 held = context.addr();  // states draw through the address of the context word
    f_000c39c0(state(), gaddr(&held), 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(context.addr()).empty());
}

TEST_F(FadeOverlay, AFadeSelectsTheCameraBeforeDrawing) {
    FakeObject context("context"), camera("camera");
    s.camera = camera.addr();
    // No tick follows, so the fade-out is at 0 of 100 and its colour is fully clear. Drawing is
    // still expected: the mode decides whether the quad is drawn, not the alpha.
    start(false, 100);
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());  // the 2D renderer is made on first use
        const u32 held = context.addr();  // states draw through the address of the context word
        f_000c39c0(state(), gaddr(&held), 0, 0, sp());
        // The recorded calls are read inside the child, where the draw made them. Slot 18 takes
        // the camera as its first argument and must come before the other calls, of which at least
        // one is needed to show that something was drawn.
        const auto all = ktest::calls_of(context.addr());
        const auto selected = ktest::calls_of(context.addr(), 18);
        std::printf("selected=%d first=%d drawn=%d\n", selected.size() == 1 && selected[0].a == camera.addr(),
                    !all.empty() && all[0].slot == 18, all.size() > 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "selected=1 first=1 drawn=1\n") << r.err;
}

}  // namespace
