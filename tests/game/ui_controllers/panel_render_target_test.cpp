// The entity panel render target: its capture states under attach, detach and reset, steps that
// leave detached and current targets alone, and the panel drawing as far as the entity's panel
// code (nothing is drawn without an owner).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../shell/child_stop.h"
#include "game/camera/resources/render_texture.h"
#include "game/scene/scene_types.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

struct Target {
    RenderTexture base;
    u32 owner;
    s32 state;
};

class PanelTarget : public testing::Test {
protected:
    void SetUp() override {
        environment();
        f_001ceba4(addr(), 0, 0, 0, sp());
    }
    void TearDown() override { vcall(addr(), 0, 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&t); }
    void attach(u32 e) { f_001cea2c(addr(), e, 0, 0, sp()); }
    void detach() { f_001cea44(addr(), 0, 0, 0, sp()); }
    Target t{};
};

TEST_F(PanelTarget, AttachDetachAndResetMoveTheCaptureState) {
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.owner, 0u);
    // A new target stays new when its owner attaches: the first step still makes the texture.
    attach(0x1000);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.owner, 0x1000u);
    struct Case {
        s32 from;
        bool attach;  // else detach
        s32 to;
    };
    const Case cases[] = {{3, true, 1},  {1, true, 1},  {2, true, 1},
                          {3, false, 2}, {1, false, 2}, {0, false, 2}};
    for (const Case& c : cases) {
        t.state = c.from;
        if (c.attach)
            attach(0x2000);
        else
            detach();
        EXPECT_EQ(t.state, c.to) << c.from << (c.attach ? " attach" : " detach");
        EXPECT_EQ(t.owner, c.attach ? 0x2000u : 0u);
    }
    t.state = 3;
    attach(0x3000);
    vcall(addr(), 5, 0, 0, 0, sp());  // reset through the table
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.owner, 0u);
    EXPECT_EQ(t.base.target.ptr.obj, 0u);
}

TEST_F(PanelTarget, DetachedAndCurrentTargetsAreNotDrawn) {
    for (s32 state : {2, 3}) {
        t.state = state;
        f_001ceb14(addr(), 0, 7, 8, sp());  // no renderer: drawing would need one
        EXPECT_EQ(t.state, state);
        EXPECT_EQ(t.base.width, 0);
    }
}

TEST_F(PanelTarget, ContentIsTheOwnersPanelAtTheTargetsSize) {
    f_001cea58(addr(), 0x1234, 0, 0, sp());  // no owner: nothing to draw
    // The owner is a pickup item of a kind whose panel layout the UI manager does not hold: its
    // panel is asked for and draws nothing.
    auto r = childstop::run([this] {
        const u32 item = gaddr(std::calloc(1, 616));
        attach(item);
        t.base.width = t.base.height = 256;
        vcall(addr(), RENDER_TEXTURE_SLOT_DRAW_2D, 0x1234, 0, 0, sp());
        std::printf("drawn\n");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("drawn"), std::string::npos) << r.err;
}

// The content rendered while the target is bound: the render object (through the reference the
// capture passes) clears the picture with a background that clears colour and depth, then a
// camera mapped to the target's pixels is set for the 2D pass, and the renderer's own camera is
// set back afterwards.
TEST_F(PanelTarget, TheRenderPassClearsThePictureThenDrawsUnderAPixelCamera) {
    constexpr u32 CLEAR_BACKGROUND = 13, SET_CAMERA = 18;
    ktest::FakeObject scene{"render object"};
    std::vector<u32> order;
    std::vector<std::array<u32, 2>> cameras;
    int clears_both = 0;
    scene.hook = [&](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        order.push_back(slot);
        if (slot == CLEAR_BACKGROUND && a) clears_both += ref<Background>(a).colour_clear && ref<Background>(a).depth_clear;
        if (slot == SET_CAMERA) cameras.push_back({a, b});
        return 0;
    };
    u32 holder = scene.addr();
    t.base.width = t.base.height = 256;
    vcall(addr(), RENDER_TEXTURE_SLOT_RENDER, gaddr(&holder), 0, 0, sp());
    EXPECT_EQ(clears_both, 1);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_NE(cameras[0][0], 0u) << "the pixel camera";
    EXPECT_NE(cameras[0][1], 0u) << "with its transform";
    EXPECT_EQ(cameras[1], (std::array<u32, 2>{0, 0})) << "the renderer's camera (none) back";
    const auto clear_at = std::find(order.begin(), order.end(), CLEAR_BACKGROUND);
    const auto camera_at = std::find(order.begin(), order.end(), SET_CAMERA);
    EXPECT_LT(clear_at, camera_at) << "cleared before the 2D pass";
}

}  // namespace
