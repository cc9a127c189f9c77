// The play screen's 2D pass: the draw target's begin call, and which capture-layer drawing the
// state word and capture mode choose (the captured object, the player, or the markers of the
// world's touch targets), then the in-game controller's HUD drawing: each case runs in a child,
// which stops at the first drawing operation not translated yet, if any.
#include <cstdio>

#include "touch_test_util.h"

using namespace touchtest;

namespace {

struct Case {
    const char* name;
    s32 state, mode;
    bool captured;
    const char* stops_at;  // null: the pass runs to its end
    bool captured_drawn, marker_drawn;
};

void run_pass(const Case& c) {
    ensure_environment();
    alignas(8) static u8 controller[6000] = {};
    alignas(8) static u8 world[256] = {};
    alignas(8) static u8 screen[5800] = {};
    static FakeObject view{"view"}, captured{"captured"}, target{"target"};
    view.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
        if (slot == 18) std::printf("view 18 %u\n", a);
        std::fflush(stdout);
        return 0;
    };
    captured.hook = [](u32 slot, u32, u32 b, u32, u32) -> u64 {
        std::printf("captured %u %u\n", slot, b);
        std::fflush(stdout);
        return 0;
    };
    target.hook = [](u32 slot, u32, u32, u32, u32) -> u64 {
        std::printf("target %u\n", slot);
        std::fflush(stdout);
        return 0;
    };
    // The world's list of touch targets holds one entity.
    static u32 node[3];
    const u32 head = gaddr(world) + 184;
    node[0] = node[1] = head;
    node[2] = target.addr();
    ref<u32>(head) = ref<u32>(head + 4) = gaddr(node);
    const u32 ctl = gaddr(controller);
    ref<u32>(ctl + 4) = gaddr(world);
    ref<u32>(ctl + 8) = gaddr(screen);
    ref<u32>(ctl + 12) = 77;
    ref<s32>(ctl + 664) = c.state;
    ref<s32>(ctl + 676) = c.mode;
    ref<u32>(ctl + 684) = c.captured ? captured.addr() : 0;
    f_0007942c(ctl, view.addr(), 0, 0, sp());
}

}  // namespace

TEST(HudPass, CaptureLayerByStateAndMode) {
    const Case cases[] = {
        {"captured object", 0, 2, true, nullptr, true, false},
        {"no captured object", 1, 2, false, nullptr, false, false},
        {"player draws (this world has none)", 0, 1, false, nullptr, false, false},
        {"entity overlays", 3, 0, false, nullptr, false, true},
        {"nothing in mode 3", 1, 3, false, nullptr, false, false},
        {"menus: no capture layer", 4, 2, true, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] { run_pass(c); });
        if (c.stops_at) {
            EXPECT_NE(r.status, 0) << c.name;
            EXPECT_NE(r.err.find(c.stops_at), std::string::npos) << c.name << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << c.name << ": the whole pass runs\n" << r.err;
        }
        EXPECT_NE(r.out.find("view 18 77"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("captured 37 1") != std::string::npos, c.captured_drawn)
            << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("target 36") != std::string::npos, c.marker_drawn) << c.name << ": " << r.out;
    }
}
