// Sliders: the clamped value with its announcement, step buttons, touch handling on the track
// with children first, the option callbacks writing the profile (a drag's released value read
// back from the saved profile), and the button hit tests with and without the touch margin.
#include <cmath>
#include <fstream>
#include <functional>

#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/shell/app_types.h"
#include "test_support.h"
#include "widget_document.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

constexpr LayoutItem kTopLeft{0, 0, 0, 0, 0, 0};
constexpr LayoutItem kBottomRight{0, 0, 1, 1, 0, 0};

// Value announcements of a slider: its slot 10 and its changed callback.
struct Announced {
    std::vector<float> slot10;   // the requested values
    std::vector<float> changed;  // the stored values
    int ticks = 0;
};
Announced& announced() {
    static Announced a;
    return a;
}
uint64_t slot10(u32 r0, u32 v, u32, u32, u32) {
    announced().slot10.push_back(asf(v));
    return ret(r0);
}
// The changed callback forwards to the look-speed option of the owner held in its storage.
uint64_t changed(u32 storage, u32 v, u32, u32, u32 sp) {
    announced().changed.push_back(asf(v));
    if (const u32 owner = ref<u32>(storage)) return f_000d9a4c(owner, v, 0, 0, sp);
    return 0;
}
uint64_t child_event(u32 r0, u32, u32, u32, u32) { return ret(ref<u32>(r0 + 4)); }
uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }

u32 slider_table() {
    static u32 table[14];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        for (u32& s : table) s = ktest::stub_of("slider_nothing", nothing);
        table[10] = ktest::stub_of("slider_slot10", slot10);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}
u32 child_table() {
    static u32 table[14];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        for (u32& s : table) s = ktest::stub_of("slider_child_nothing", nothing);
        table[2] = ktest::stub_of("slider_child_event", child_event);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

// A slider whose track is (10, 100)-(210, 140), with two children that consume when told.
struct Slider {
    TestWidget w{{}, 10, 100, 200, 40};
    RectElement track;
    u32 children[2][4] = {};
    u32 callback_table[2] = {};
    Slider() {
        w.at<u32>(0) = slider_table();
        w.base().enabled = 1;
        w.at<u32>(112) = anchored(kTopLeft, kBottomRight);
        w.at<u32>(124) = track.addr();
        for (int i = 0; i < 2; ++i) {
            children[i][0] = child_table();
            w.at<u32>(i ? 100 : 88) = gaddr(children[i]);
        }
        callback_table[1] = ktest::stub_of("slider_changed", changed);
    }
    void bind(u32 owner) {
        w.at<u32>(140) = gaddr(callback_table) | 1;
        w.at<u32>(144) = owner;
    }
    float value() { return w.at<float>(136); }
    u32 send(s32 kind, s32 x, s32 y = 120) {
        UiInputEvent e{0, kind, x, y, 0, 0};
        return lo32(f_000df7d4(w.addr(), gaddr(&e), 0, 0, sp()));
    }
};

// Runs checks in a child (the profile store is the process's own); each failed check ends the
// child with its number.
void in_child(const std::function<int()>& checks) {
    const cvtest::RunResult r = cvtest::run_in_child([&] { std::exit(checks()); });
    EXPECT_EQ(r.status, 0) << "check " << r.status << " failed\n" << r.err;
}

class Sliders : public testing::Test {
protected:
    void SetUp() override {
        environment();
        announced() = {};
    }
};

TEST_F(Sliders, ValuesAreClampedAndAnnounced) {
    Slider s;
    s.bind(0);
    const float nan = std::nanf("");
    struct Case {
        float in, stored;
    };
    for (const Case& c : std::vector<Case>{
             {0.5f, 0.5f}, {0.0f, 0.01f}, {-3.0f, 0.01f}, {1.0f, 1.0f}, {7.0f, 1.0f}, {nan, 1.0f}}) {
        announced() = {};
        f_000d7230(s.w.addr(), fbits(c.in), 0, 0, sp());
        EXPECT_EQ(s.value(), c.stored) << c.in;
        ASSERT_EQ(announced().slot10.size(), 1u);
        EXPECT_EQ(fbits(announced().slot10[0]), fbits(c.in)) << "slot 10 sees the request";
        EXPECT_EQ(announced().changed, (std::vector<float>{c.stored}));
    }
    // Without a callback only slot 10 hears of it.
    Slider quiet;
    announced() = {};
    f_000d7230(quiet.w.addr(), fbits(0.3f), 0, 0, sp());
    EXPECT_TRUE(announced().changed.empty());
    EXPECT_EQ(announced().slot10.size(), 1u);
}

TEST_F(Sliders, StepButtonsMoveTheSteppedSlider) {
    Slider s;
    ref<float>(s.w.addr() + 136) = 0.5f;
    TestWidget composite({}, 0, 0, 0, 0);
    composite.at<u32>(188) = s.w.addr();
    // The first steps down, the second up, by a twelve-hundredth per count (a count is a
    // millisecond held: a click of 120 ms moves a tenth).
    f_000d72b4(composite.addr(), 240, 0, 0, sp());
    EXPECT_NEAR(s.value(), 0.3f, 1e-6f);
    f_000d72d8(composite.addr(), 480, 0, 0, sp());
    EXPECT_NEAR(s.value(), 0.7f, 1e-6f);
    f_000d72d8(composite.addr(), u32(-120), 0, 0, sp());
    EXPECT_NEAR(s.value(), 0.6f, 1e-6f);
}

// A touch's events on the track, each with whether the slider keeps it, and the value they leave:
// a drag from the thumb (the fill's end) sets the value along the track and keeps the touch; a tap
// elsewhere on the track sets the value where it lifts; a drag that starts off the thumb, or off
// the track, is left to the list around the slider and sets nothing.
TEST_F(Sliders, TheThumbIsDraggedATapSetsTheValueAndOtherDragsAreLeftToTheList) {
    struct Step {
        s32 kind, x, y;
        u32 consumed;
    };
    struct Case {
        const char* what;
        float start;
        std::vector<Step> steps;
        float value;
    };
    namespace K = UiEventKind;
    const std::vector<Case> cases = {
        {"a drag from the thumb",
         0.5f,
         {{K::Down, 110, 120, 1}, {K::Move, 160, 120, 1}, {K::Up, 170, 120, 1}},
         0.8f},
        {"a drag from near the thumb, past the track's end",
         0.5f,
         {{K::Down, 124, 120, 1}, {K::Move, 300, 120, 1}, {K::Up, 300, 60, 1}},
         1.0f},
        {"a drag from the thumb, past the start",
         0.5f,
         {{K::Down, 96, 130, 1}, {K::Move, -40, 120, 1}},
         0.01f},
        {"a tap off the thumb",
         0.5f,
         {{K::Down, 60, 120, 0}, {K::Move, 64, 126, 0}, {K::Up, 64, 126, 0}},
         0.27f},
        {"a tap on the track's left and top edges",
         0.9f,
         {{K::Down, 10, 100, 0}, {K::Up, 10, 100, 0}},
         0.01f},
        {"a drag across the track off the thumb",
         0.5f,
         {{K::Down, 180, 120, 0}, {K::Move, 120, 120, 0}, {K::Move, 20, 120, 0}, {K::Up, 20, 120, 0}},
         0.5f},
        {"a tap's finger that moved too far", 0.5f, {{K::Down, 60, 120, 0}, {K::Up, 70, 120, 0}}, 0.5f},
        {"a drag that comes onto the track",
         0.5f,
         {{K::Down, 110, 150, 0}, {K::Move, 110, 120, 0}, {K::Move, 160, 120, 0}, {K::Up, 160, 120, 0}},
         0.5f},
        {"the thumb at the right edge is off the track",
         1.0f,
         {{K::Down, 210, 120, 0}, {K::Move, 150, 120, 0}},
         1.0f},
        {"the bottom edge is off the track", 0.5f, {{K::Down, 110, 140, 0}, {K::Up, 110, 140, 0}}, 0.5f},
        {"a thumb's touch that never lifted, then a drag from off the track",
         0.5f,
         {{K::Down, 110, 120, 1}, {K::Down, 110, 150, 0}, {K::Move, 160, 120, 0}, {K::Up, 160, 120, 0}},
         0.5f},
        {"a tick", 0.5f, {{K::Tick, 110, 120, 0}}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slider s;
        ref<float>(s.w.addr() + 136) = c.start;
        for (const Step& st : c.steps)
            EXPECT_EQ(s.send(st.kind, st.x, st.y), st.consumed) << st.kind << " at " << st.x;
        EXPECT_NEAR(s.value(), c.value, 1e-6f);
    }
}

TEST_F(Sliders, ChildrenComeFirstAndADisabledSliderIgnoresEverything) {
    Slider s;
    ref<float>(s.w.addr() + 136) = 0.25f;
    // A child that consumes the event keeps it from the track: neither the down on the thumb nor
    // the tap sets the value.
    for (int child : {0, 1}) {
        s.children[child][1] = 1;
        EXPECT_EQ(s.send(UiEventKind::Down, 60), 1u);
        EXPECT_EQ(s.send(UiEventKind::Move, 150), 1u);
        EXPECT_EQ(s.send(UiEventKind::Up, 150), 1u);
        EXPECT_EQ(s.value(), 0.25f);
        s.children[child][1] = 0;
    }
    s.w.base().enabled = 0;
    s.children[0][1] = 1;
    EXPECT_EQ(s.send(UiEventKind::Down, 60), 0u);
    EXPECT_EQ(s.send(UiEventKind::Up, 60), 0u);
    EXPECT_EQ(s.value(), 0.25f);
}

TEST_F(Sliders, TheSubclassPassesUnconsumedTicksToSlotTen) {
    Slider s;
    UiInputEvent tick{0, UiEventKind::Tick, 16, 0, 0, 0};
    EXPECT_EQ(lo32(f_000df8f0(s.w.addr(), gaddr(&tick), 0, 0, sp())), 0u);
    EXPECT_EQ(announced().slot10.size(), 1u);
    ref<float>(s.w.addr() + 136) = 0.25f;  // the down is on the thumb
    UiInputEvent down{0, UiEventKind::Down, 60, 120, 0, 0};
    EXPECT_EQ(lo32(f_000df8f0(s.w.addr(), gaddr(&down), 0, 0, sp())), 1u);
    EXPECT_EQ(announced().slot10.size(), 2u);  // from the value store only
}

TEST_F(Sliders, HitTestsWithAndWithoutTheTouchMargin) {
    TestWidget b({}, 50, 100, 80, 40);
    RectElement main;
    b.at<u32>(88) = main.addr();
    const s32 m = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 492);
    ASSERT_EQ(m, 7);
    struct Case {
        s32 x, y;
        bool plain, margin;
    };
    for (const Case& c : std::vector<Case>{{50, 100, true, true},
                                           {129, 139, true, true},
                                           {130, 120, false, false},
                                           {49, 120, false, false},
                                           {60, 140, false, true},
                                           {60, 93, false, true},
                                           {60, 92, false, false},
                                           {60, 146, false, true},
                                           {60, 147, false, false}}) {
        EXPECT_EQ(lo32(f_000df940(b.addr(), u32(c.x), u32(c.y), 0, sp())), u32(c.plain)) << c.x << "," << c.y;
        for (fn_t f : {f_000df9cc, f_000dfa7c})
            EXPECT_EQ(lo32(f(b.addr(), u32(c.x), u32(c.y), 0, sp())), u32(c.margin)) << c.x << "," << c.y;
    }
}

TEST_F(Sliders, ADragsReleasedValueIsTheSavedOne) {
    in_child([] {
        Profile p;
        auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
        TestWidget owner({}, 0, 0, 0, 0);  // a settings screen: its clock at +120
        auto tick = [&](s32 ms) {
            UiInputEvent t{0, UiEventKind::Tick, ms, 0, 0, 0};
            f_000d76c8(owner.addr(), gaddr(&t), 0, 0, sp());
        };
        Slider s;
        s.bind(owner.addr());
        ref<float>(s.w.addr() + 136) = 0.25f;  // the drag starts on the thumb
        tick(150);
        s.send(UiEventKind::Down, 60);  // 0.25: saved, the clock restarts
        if (!near(p.look_speed(), 2.0f * 0.25f + 0.5f)) return 1;
        tick(16);
        s.send(UiEventKind::Move, 110);  // 0.5: too soon, held back
        if (!near(p.look_speed(), 2.0f * 0.25f + 0.5f)) return 2;
        tick(16);
        s.send(UiEventKind::Move, 160);  // 0.75: held back
        tick(16);
        s.send(UiEventKind::Up, 170);  // 0.8 at release: written at once
        if (!near(p.look_speed(), 2.0f * 0.8f + 0.5f)) return 3;
        // The profile file was written with it: the store's load reads it back.
        if (!std::ifstream(p.save.file("profile.sav")).good()) return 4;
        p.reload();
        if (!near(p.look_speed(), 2.0f * 0.8f + 0.5f)) return 6;
        // A release off the track after a held-back move still writes the moved value.
        tick(16);
        s.send(UiEventKind::Down, 170);
        tick(16);
        s.send(UiEventKind::Move, 60);
        s.send(UiEventKind::Up, 60, 500);
        if (!near(p.look_speed(), 2.0f * 0.25f + 0.5f)) return 5;
        return 0;
    });
}

TEST_F(Sliders, SwitchCallbacksWriteTheirFlags) {
    in_child([] {
        Profile p;
        TestWidget owner({}, 0, 0, 0, 0);  // outside play: no world at +108
        struct Row {
            fn_t callback;
            fn_t getter;
        };
        int check = 10;
        for (const Row& r :
             std::vector<Row>{{f_000d9a98, f_001b8d0c}, {f_000d9b28, f_001b8f48}, {f_000d9b4c, f_001b81dc}}) {
            for (auto [value, want] : std::vector<std::pair<s32, u32>>{{1, 1}, {2, 0}, {0, 0}}) {
                ++check;
                r.callback(owner.addr(), gaddr(&value), 0, 0, sp());
                if (lo32(r.getter(p.store, 0, 0, 0, sp())) != want) return check;
            }
        }
        s32 scheme = 2;
        if (lo32(f_000d9ae8(owner.addr(), gaddr(&scheme), 0, 0, sp())) != 0) return 1;
        if (s32(lo32(f_001b7240(p.store, 0, 0, 0, sp()))) != 2) return 2;
        f_000d9b94(owner.addr(), fbits(0.4f), 0, 0, sp());
        if (asf(lo32(f_001b6d28(p.store, 0, 0, 0, sp()))) != 0.4f) return 3;
        f_000d9bc8(owner.addr(), fbits(0.6f), 0, 0, sp());
        if (asf(lo32(f_001b6f64(p.store, 0, 0, 0, sp()))) != 0.6f) return 4;
        return 0;
    });
}

TEST_F(Sliders, DuringPlayTheSwitchesReachTheRunningController) {
    // A play state whose in-game controller has a look stick and a sideways-flick trigger. The
    // first switch reaches the controller's touch controls and inverts the look stick; the second
    // turns the trigger on for 0 and off otherwise. Without a play state (between levels) both
    // only save the setting.
    const struct {
        fn_t callback;
        s32 value;
        bool playing;
        const char* out;
    } table[] = {{f_000d9a98, 1, true, "trigger=85 invert=1\n"},
                 {f_000d9ae8, 0, true, "trigger=1 invert=0\n"},
                 {f_000d9ae8, 2, true, "trigger=0 invert=0\n"},
                 {f_000d9a98, 1, false, "trigger=85 invert=0\n"},
                 {f_000d9ae8, 0, false, "trigger=85 invert=0\n"}};
    for (const auto& row : table) {
        const cvtest::RunResult r = cvtest::run_in_child([&row] {
            SharedPtr doc = ps::own_document(ps::new_empty_document(sp()), sp());
            ref<ProfileStore>(lo32(f_001bb50c(0, 0, 0, 0, sp()))).profileDocument.ptr = doc;
            const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
            if (!app) std::exit(5);
            constexpr u32 kController = 608;
            alignas(8) static u8 state[kController + sizeof(InGameController)];
            static u8 trigger[8] = {0, 0, 0, 0, 0x55, 0, 0, 0};
            alignas(8) static u8 look[96] = {};
            const u32 touch = gaddr(state) + kController + offsetof(InGameController, touchLook);
            ref<u32>(touch + 200) = gaddr(trigger);
            ref<u32>(touch + 140) = gaddr(look);
            if (row.playing) ref<GameApplication>(app).playState.ptr.obj = gaddr(state);
            static TestWidget owner({}, 0, 0, 0, 0);
            owner.at<u32>(108) = 0x1000;  // a running game
            s32 value = row.value;
            row.callback(owner.addr(), gaddr(&value), 0, 0, sp());
            std::printf("trigger=%d invert=%d\n", trigger[4], look[80]);
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out) << row.value << (row.playing ? " playing" : "");
    }
}

}  // namespace
