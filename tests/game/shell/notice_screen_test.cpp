// The start-up notice screen state: its notifications (the fade-in start, the frame tick passed
// to its tick, everything else consumed), the fade-in's end and the overlay's alpha, the draw
// giving its camera to the drawing object, the destructor releasing the camera, and the paths
// through the screen controller, which stop at the screen's handler chain.
#include "game/shell/notice_screen.h"

#include <cmath>
#include <string>

#include "app_ops_test_util.h"
#include "game/core/heap.h"
#include "game/shell/state_types.h"

using namespace apptest;

namespace {

uint64_t recording_tick(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    std::lock_guard<std::mutex> g(ktest::calls_lock());
    ktest::calls().push_back({r0, STATE_SLOT_TICK, r1, r2, r3, 0});
    return ret(1);
}

// A notice state as its constructor leaves it, with its own table (the tick entry records).
class NoticeScreen : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        for (u32 i = 0; i < TABLE_SIZE; i++) table[i] = vt_NoticeScreenState[i];
        table[STATE_SLOT_TICK] = ktest::stub_of("notice_tick", recording_tick);
        s.base.base.vtable = gaddr(table);
        s.base.base.width = 320;
        s.base.base.height = 240;
        s.firstDraw = 1;
        exit_report() = nullptr;
        ktest::clear_calls();
    }
    u32 addr() { return gaddr(&s); }
    u8 notify(s32 code, u32 payload = 0) {
        Notification n{0, code, {payload, 0}};
        last = n;
        return u8(lo32(f_000c0570(addr(), gaddr(&last), u32(code), 0, sp())));
    }

    static constexpr u32 TABLE_SIZE = 10;
    u32 table[TABLE_SIZE] = {};
    NoticeScreenState s{};
    Notification last{};
};

TEST_F(NoticeScreen, AddedToTheStackStartsTheFadeInAndPassesOn) {
    s.fadeMode = NOTICE_SHOWN;
    s.elapsed = 1234;
    s.duration = NOTICE_SHOWN_MS;
    EXPECT_EQ(notify(NOTE_ADDED), 0);
    EXPECT_EQ(s.fadeMode, NOTICE_FADING_IN);
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_EQ(s.duration, NOTICE_FADE_IN_MS);
    s.elapsed = 600;  // a second addition restarts from full black
    EXPECT_EQ(notify(NOTE_ADDED), 0);
    EXPECT_EQ(s.elapsed, 0);
}

TEST_F(NoticeScreen, TheFrameTickGoesToTheStatesTickWithThePayloadWord) {
    EXPECT_EQ(notify(NOTE_TICK, 16), 0);
    auto calls = ktest::calls_of(addr(), STATE_SLOT_TICK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, gaddr(&last.payload[0]));
    EXPECT_EQ(ref<u32>(calls[0].a), 16u);
}

TEST_F(NoticeScreen, EveryOtherNotificationIsConsumedAndChangesNothing) {
    s.elapsed = 77;
    s.duration = 1000;
    for (s32 code : {0, 5, 6, 8, 9, 18, 19, 20, 21, 1009, -1}) {
        EXPECT_EQ(notify(code), 1) << code;
        EXPECT_EQ(s.elapsed, 77);
        EXPECT_EQ(s.duration, 1000);
    }
    EXPECT_TRUE(ktest::calls_of(addr()).empty());
}

TEST_F(NoticeScreen, TheFadeInsEndStartsTheShownPeriodOnlyOnce) {
    struct Case {
        s32 mode, elapsed, duration;
        s32 mode_after, elapsed_after, duration_after;
    } cases[] = {
        {0, 999, 1000, 0, 999, 1000},    // still fading in
        {0, 1000, 1000, 1, 0, 5000},     // the fade-in ends
        {0, 2500, 1000, 1, 0, 5000},     // a long frame ends it too
        {0, 50000, 0, 0, 50000, 0},      // before the stack's addition: no duration
        {1, 5000, 5000, 1, 5000, 5000},  // the shown period's end changes nothing
        {1, 90000, 5000, 1, 90000, 5000},
    };
    for (const Case& c : cases) {
        NoticeScreenState t{};
        t.fadeMode = c.mode;
        t.elapsed = c.elapsed;
        t.duration = c.duration;
        notice_fade_step(t);
        EXPECT_EQ(t.fadeMode, c.mode_after) << c.mode << " " << c.elapsed << " " << c.duration;
        EXPECT_EQ(t.elapsed, c.elapsed_after) << c.mode << " " << c.elapsed << " " << c.duration;
        EXPECT_EQ(t.duration, c.duration_after) << c.mode << " " << c.elapsed << " " << c.duration;
    }
}

TEST_F(NoticeScreen, TheOverlayFadesFromFullToNone) {
    struct Case {
        s32 elapsed, duration;
        float alpha;
    } cases[] = {{0, 1000, 1.0f},    {250, 1000, 0.75f}, {1000, 1000, 0.0f},
                 {1500, 1000, 0.0f}, {-200, 1000, 1.0f}, {30, 0, 0.0f}};
    for (const Case& c : cases) {
        NoticeScreenState t{};
        t.elapsed = c.elapsed;
        t.duration = c.duration;
        EXPECT_FLOAT_EQ(notice_fade_alpha(t), c.alpha) << c.elapsed << "/" << c.duration;
    }
    NoticeScreenState unstarted{};  // 0 / 0: no fade-in yet
    EXPECT_TRUE(std::isnan(notice_fade_alpha(unstarted)));
}

TEST_F(NoticeScreen, TheTickAddsTheElapsedTimeBeforeTheControllerUpdate) {
    s.elapsed = 100;
    s32 d = 40;
    f_000c09b0(addr(), gaddr(&d), 0, 0, sp());  // a controller without overlay or page: nothing moves
    EXPECT_EQ(s.elapsed, 140);
}

TEST_F(NoticeScreen, TheDrawGivesItsCameraToTheDrawingObject) {
    FakeObject camera("camera"), drawing("drawing");
    s.camera = camera.addr();
    u32 drawing_member = drawing.addr();
    expect_runs_through([&] {
        exit_report() = [&] {
            auto calls = ktest::calls_of(drawing.addr(), DRAWING_SLOT_CAMERA_2D);
            report_check(calls.size() == 1 && calls[0].a == camera.addr(), "camera given");
            report_check(s.camera == camera.addr(), "camera kept");
        };
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());  // the 2D renderer is made on first use
        f_00060bfc(lo32(f_0006030c(0, 0, 0, 0, sp())), 0, 0, 0, sp());  // the registry's file cache
        f_000c0378(addr(), gaddr(&drawing_member), 0, 0, sp());
    });
}

TEST_F(NoticeScreen, TheDestructorReleasesTheCameraBeforeTheController) {
    FakeObject camera("camera");
    s.camera = camera.addr();
    expect_runs_through([&] {
        exit_report() = [&] {
            report_check(ktest::calls_of(camera.addr(), 2).size() == 1, "camera released once");
            report_check(s.camera == 0, "camera cleared");
        };
        f_000c0304(addr(), 0, 0, 0, sp());
    });
}

TEST_F(NoticeScreen, ConstructionAndDrawingRunThroughTheHandlerChain) {
    expect_runs_through([&] { f_000c049c(addr(), 0, 0, 0, sp()); },
                        "constructor: the screen's handler chain");
    FakeObject gles("gles");
    expect_runs_through(
        [&] {
            if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
            f_00060bfc(lo32(f_0006030c(0, 0, 0, 0, sp())), 0, 0, 0, sp());
            const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
            u32 word = gles.addr();
            f_00356370(renderer, gaddr(&word), 0, 0, sp());
            f_000c05d4(addr(), renderer, 0, 0, sp());
        },
        "screen drawing: the layout bound to the screen clears its handlers");
}

TEST(NoticeSmallOperations, AnswerZeroOrTheirArgumentAndSetTheSignal) {
    ktest::ensure_loaded();
    EXPECT_EQ(f_000c0a18(5, 6, 0, 0, 0), 0u);
    EXPECT_EQ(lo32(f_000c0a20(5, 6, 0, 0, 0)), 5u);
    EXPECT_EQ(lo32(f_000c0a38(7, 6, 0, 0, 0)), 7u);
    // The signal operations set the fade panel's own flag, beside its wait flag.
    FadePanel panel{};
    f_000c0a24(gaddr(&panel), 0x101, 0, 0, 0);  // only the low byte is stored
    EXPECT_EQ(panel.signalled, 1);
    f_000c0a24(gaddr(&panel), 0, 0, 0, 0);
    EXPECT_EQ(panel.signalled, 0);
    f_000c0a2c(gaddr(&panel), 0, 0, 0, 0);
    EXPECT_EQ(panel.signalled, 1);
    EXPECT_EQ(panel.waitForSignal, 0);
    EXPECT_EQ(panel.pad[0], 0);
}

}  // namespace
