// The image fade overlay: its timeline (which transition fires when, the zoom's first ticker from
// its start value, the end time strictly passed before it leaves the play state's list) and its
// drawing (fitted, zoomed and centred, at the brightness of its transition) on a real 2D renderer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../render/render2d_test_util.h"
#include "../../screens/screen_test_util.h"
#include "../../world/world_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/screens/play_state_layout.h"

namespace {

using worldtest::sp;

struct Overlay {
    u32 vtable;
    SharedSlot image;
    float fitScale;
    float elapsed;
    SharedSlot zoomTicker;
    SharedSlot brightnessTicker;
    u32 spare;
};
static_assert(sizeof(Overlay) == 52);

u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
void word(u32 n, float v) { ref<float>(tuning() + 4 * n) = v; }

class ImageFade : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        // The timeline, in seconds: zoom B at 1 (from 2 to 3 over 1), zoom A at 3 (to 5 over 1),
        // brightness A at 0.5 (from 0.25 to 1 over 1), brightness B at 4 (to 0 over 1), end 6.
        const float values[][2] = {{958, 6},     {959, 1}, {960, 1}, {961, 2},    {962, 3},
                                   {963, 3},     {964, 1}, {965, 5}, {966, 0.5f}, {967, 1},
                                   {968, 0.25f}, {969, 1}, {970, 4}, {971, 1},    {972, 0}};
        for (const auto& v : values) word(u32(v[0]), v[1]);
        cu::wstr_literal(name, u"no_such_file.m3g", sp());
        cu::wstr_literal(texture_name, u"fade_image", sp());
        std::memset(&o, 0, sizeof o);
        f_0006771c(gaddr(&o), gaddr(&name), gaddr(&texture_name), 0, sp());
    }
    void TearDown() override {
        f_000676a4(gaddr(&o), 0, 0, 0, sp());
        cu::wstr_free(name, sp());
        cu::wstr_free(texture_name, sp());
        r2dtest::Renderer2DTest::TearDown();
    }
    void update(s32 dt) { f_00067a00(gaddr(&o), u32(dt), 0, 0, sp()); }
    float zoom_target() {
        return o.zoomTicker.ptr.obj ? ref<FixedStepTicker>(o.zoomTicker.ptr.obj).input : -1.0f;
    }
    float brightness_target() {
        return o.brightnessTicker.ptr.obj ? ref<FixedStepTicker>(o.brightnessTicker.ptr.obj).input : -1.0f;
    }

    screentest::FakeApp app{800, 480};
    WString name{}, texture_name{};
    Overlay o{};
};

TEST_F(ImageFade, AMissingResourceLeavesTheOverlayWithoutAnImageAndDrawingNothing) {
    EXPECT_EQ(o.image.ptr.obj, 0u);
    EXPECT_EQ(o.zoomTicker.ptr.obj, 0u);
    EXPECT_EQ(o.brightnessTicker.ptr.obj, 0u);
    begin();
    f_000673b4(gaddr(&o), r, 0, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0);
    end();
    EXPECT_EQ(lo32(vcall(gaddr(&o), 6, 0, 0, 0, sp())), 1u) << "it covers the scene";
    EXPECT_EQ(lo32(vcall(gaddr(&o), 5, 0, 0, 0, sp())), 0u);
}

TEST_F(ImageFade, TransitionsFireInOrderAndTheOverlayLeavesOnlyAfterItsEndTime) {
    std::vector<u8> play(PLAY_STATE_SIZE, 0);
    app.app.playState.ptr = {gaddr(play.data()), 0};
    auto& list = ref<ObjectVector>(gaddr(play.data()) + PlayStateField::Overlays);
    SharedSlot entry{{gaddr(&o), 0}, 0};
    list = {gaddr(&entry), gaddr(&entry) + 12, gaddr(&entry) + 12, 0};

    update(400);  // 0.4: nothing yet
    EXPECT_EQ(zoom_target(), -1.0f);
    EXPECT_EQ(brightness_target(), -1.0f);
    update(600);  // 1.0: brightness A (0.5) and zoom B (1) fire; without a zoom ticker A is not asked
    EXPECT_FLOAT_EQ(zoom_target(), 3.0f);
    EXPECT_FLOAT_EQ(brightness_target(), 1.0f);
    update(0);  // 1.0 again: a start equal to the timeline fires on both updates
    EXPECT_FLOAT_EQ(zoom_target(), 3.0f);
    update(2500);  // 3.5: zoom A, now that a ticker exists
    EXPECT_FLOAT_EQ(zoom_target(), 5.0f);
    update(1000);  // 4.5: brightness B
    EXPECT_FLOAT_EQ(brightness_target(), 0.0f);
    update(1500);  // 6.0: the end time itself keeps it listed
    EXPECT_EQ(list.end - list.begin, 12u);
    update(1);
    EXPECT_EQ(list.end, list.begin) << "past the end it leaves the list";
    app.app.playState.ptr = {0, 0};
}

TEST_F(ImageFade, BeforeAnyTransitionItDrawsAtTheStartValuesCentredOverTheEdges) {
    const u32 image = scene::allocate_object(sizeof(Image2D), sp());
    f_00363888(image, 100 | 0x8000, 64, 32, sp());
    scene::add_ref(image, sp());
    u32 texture = scene::allocate_object(sizeof(Texture2D), sp());
    f_0036b2e0(texture, image, 0, 0, sp());
    scene::add_ref(texture, sp());
    ImageFrame frame{};
    const s32 trim[4] = {0, 0, 1600, 480}, source[4] = {0, 0, 64, 32};
    f_003847f0(gaddr(&frame), gaddr(&texture), 1600, 480,
               StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
    o.image.ptr = {gaddr(&frame), 0};
    o.fitScale = 0.5f;  // an image twice as wide as the display
    begin();
    f_000673b4(gaddr(&o), r, 0, 0, sp());
    const auto v = pending();
    ASSERT_GE(v.size(), 4u);
    float x0 = v[0].x, x1 = v[0].x;
    for (int i = 1; i < 4; i++) x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x);
    // zoom start value B = 2: 1600 x 0.5 x 2 = 1600 wide on an 800 display, from -400.
    EXPECT_FLOAT_EQ(x0, -400.0f);
    EXPECT_FLOAT_EQ(x1, 1200.0f);
    const u32 g = u32(s32(0.25f * 255.0f)) & 0xFF;
    EXPECT_EQ(v[0].colour, g * 0x01010101u) << "brightness start value A in all four bytes";
    EXPECT_EQ(state().blend_mode, 69);
    end();
    o.image.ptr = {0, 0};
    scene::release(frame.texture, sp());
    scene::release(texture, sp());
    scene::release(image, sp());
}

}  // namespace
