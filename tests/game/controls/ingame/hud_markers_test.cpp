// The HUD's indicator markers on a real 2D renderer: when the context indicator is drawn, where the
// icon lands (centred on the marker point, scaled and turned), its colour and blink alpha, the free
// marker's clamping to the view, and the renderer state left as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "../../render/render2d_test_util.h"
#include "../../world/world_test_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/scene/scene_types.h"

namespace {

using worldtest::sp;

constexpr s32 ICON_W = 40, ICON_H = 20;

struct Bounds {
    float x0, y0, x1, y1;
};

class HudMarkers : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        image = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(image, 100 | 0x8000, 64, 32, sp());
        scene::add_ref(image, sp());
        texture = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(texture, image, 0, 0, sp());
        scene::add_ref(texture, sp());
        const s32 trim[4] = {0, 0, ICON_W, ICON_H}, source[4] = {0, 0, 64, 32};
        f_003847f0(gaddr(&frame), gaddr(&texture), ICON_W, ICON_H,
                   StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
        k->hudTexture1.ptr.obj = gaddr(&frame);
        button.answers[4] = 300;
        button.answers[5] = 200;
        ref<u32>(gaddr(k) + offsetof(InGameController, touchLook) + TOUCH_CONTROLS_FIRST_BUTTON) =
            button.addr();
        k->world = w.addr();
        k->playState = gaddr(play_state);
        play_state[1] = 800;
        play_state[2] = 480;
        tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<u32>(tuning + 811 * 4) = 0x00112233;
        ref<u32>(tuning + 812 * 4) = 0x00445566;
        ref<float>(tuning + 741 * 4) = 24.0f;
        // The blink at three quarters of its fade, on the linear curve.
        k->hudFade = {750, 1000, TIMER_RUNNING, 0};
        // No text engine runs in this process: the label's 12-point font is an empty one, so
        // the label draws nothing and the icon's quad is all the batch holds.
        SharedPtr& label_font =
            ref<SharedPtr>(lo32(f_001ce884(lo32(f_001ce43c(0, 0, 0, 0, sp())), fbits(12.0f), 0, 0, sp())));
        if (label_font.obj) {
            SharedPtr old = label_font;
            cu::shared_empty(label_font, sp());
            shared_release(old, sp());
        }
    }
    // Binds the renderer for the frame; the HUD draws with the alpha blend mode.
    void begin() {
        r2dtest::Renderer2DTest::begin();
        f_00353c14(r, 64, 0, 0, sp());
    }
    void TearDown() override {
        scene::release(frame.texture, sp());
        scene::release(texture, sp());
        scene::release(image, sp());
        std::free(k);
        r2dtest::Renderer2DTest::TearDown();
    }
    u32 c() const { return gaddr(k); }

    // The icon's quad: the first four vertices appended.
    Bounds icon() {
        const auto v = pending();
        EXPECT_GE(v.size(), 4u);
        if (v.size() < 4) return {0, 0, 0, 0};
        Bounds b{v[0].x, v[0].y, v[0].x, v[0].y};
        for (int i = 1; i < 4; i++) {
            b.x0 = std::min(b.x0, v[i].x), b.x1 = std::max(b.x1, v[i].x);
            b.y0 = std::min(b.y0, v[i].y), b.y1 = std::max(b.y1, v[i].y);
        }
        return b;
    }
    u32 icon_colour() {
        const auto v = pending();
        return v.empty() ? 0 : v[0].colour;
    }
    // The colour as the renderer holds it: the blink alpha over the low 24 bits, red and blue
    // exchanged.
    u32 expected_colour(u32 rgb) {
        const float e = asf(lo32(f_00055744(gaddr(&k->hudFade), 0, 0, 0, sp())));
        const u32 alpha = lo32(f_0023092c(fbits(e), 0, 0, 0, sp())) & 0xFF000000u;
        return alpha | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    void expect_state_kept() {
        EXPECT_EQ(matrix_count(), 1u);
        EXPECT_EQ(lo32(f_00353c28(r, 0, 0, 0, sp())), 64u) << "the blend mode is restored";
    }

    InGameController* k = nullptr;
    worldtest::BareWorld w;
    ktest::FakeObject button{"button"};
    s32 play_state[3] = {0, 0, 0};
    u32 image = 0, texture = 0, tuning = 0;
    ImageFrame frame{};
};

TEST_F(HudMarkers, TheContextIndicatorWaitsForAWantedIndicatorOrTheHoldAndItsButton) {
    begin();
    f_00078cfc(c(), r, 1, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0) << "no indicator wanted, no hold";

    k->hudFade2 = {100, 1000, TIMER_RUNNING, 0};
    k->hudFlagD = 1;
    f_00078cfc(c(), r, 1, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0) << "the fire action skipped the running hold";
    EXPECT_EQ(k->hudFlagD, 1) << "the skip lasts while the hold runs";

    k->hudFade2.flags = 0;
    k->hudFlagB = 1;
    ref<u32>(gaddr(k) + offsetof(InGameController, touchLook) + TOUCH_CONTROLS_FIRST_BUTTON) = 0;
    f_00078cfc(c(), r, 1, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0) << "no first button: nowhere to draw";
    EXPECT_EQ(k->hudFlagD, 1);
    expect_state_kept();
    end();
}

TEST_F(HudMarkers, AWantedIndicatorIsCentredOnTheButtonAndForgetsTheSkip) {
    k->hudFlagC = 1;
    k->hudFlagD = 1;
    k->hudFlagA = 1;
    begin();
    f_00078cfc(c(), r, 1, 0, sp());
    EXPECT_EQ(k->hudFlagD, 0) << "the hold is over: the skip is forgotten";
    const Bounds b = icon();
    EXPECT_FLOAT_EQ(b.x0, 300.0f - ICON_W / 2);
    EXPECT_FLOAT_EQ(b.x1, 300.0f + ICON_W / 2);
    EXPECT_FLOAT_EQ(b.y0, 200.0f - ICON_H / 2);
    EXPECT_FLOAT_EQ(b.y1, 200.0f + ICON_H / 2);
    EXPECT_EQ(icon_colour(), expected_colour(0x445566)) << "world signal 4 clear: the second colour";
    expect_state_kept();
    end();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].blend, 65) << "the icon is drawn additively";
}

// The hold grows the icon by its eased progress; the blinking-off indicator turns it and takes
// the first colour whatever the world signals.
TEST_F(HudMarkers, TheHoldGrowsTheIconAndTheColourFollowsTheBlinkAndTheWorldSignal) {
    struct Case {
        u8 flagA;
        u32 worldBits;
        u32 rgb;
        bool turned;
    };
    const Case cases[] = {{1, 4, 0x112233, false}, {1, 8, 0x445566, false}, {0, 0, 0x112233, true}};
    for (const Case& t : cases) {
        k->hudFlagA = t.flagA;
        w.g->stateMask = t.worldBits;
        k->hudFade2 = {500, 1000, TIMER_RUNNING, 0};
        const float grow = asf(lo32(f_00055744(gaddr(&k->hudFade2), 0, 0, 0, sp())));
        begin();
        f_00078cfc(c(), r, 1, 0, sp());
        EXPECT_EQ(icon_colour(), expected_colour(t.rgb)) << int(t.flagA) << " " << t.worldBits;
        const auto v = pending();
        ASSERT_GE(v.size(), 4u);
        // Corner 0 is the icon's (-w/2, -h/2) corner after scale and turn about the point.
        const float s = 1.0f + grow;
        const float dx = v[0].x - 300.0f, dy = v[0].y - 200.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), s * std::sqrt(20.0f * 20.0f + 10.0f * 10.0f), 1e-3f);
        const bool axis_aligned = std::fabs(dx + s * 20.0f) < 1e-3f && std::fabs(dy + s * 10.0f) < 1e-3f;
        EXPECT_EQ(!axis_aligned, t.turned) << int(t.flagA);
        expect_state_kept();
        end();
    }
}

TEST_F(HudMarkers, AClampedFreeMarkerStaysAMarginInsideTheViewInScreenUnits) {
    const auto screen = [](float v) { return asf(lo32(f_0021b350(fbits(v), 0, 0, 0, sp()))); };
    struct Case {
        float x, y;
        float ex, ey;  // before the conversion to screen units
    };
    const Case cases[] = {{0, 100, 24, 100}, {801, 100, 776, 100}, {400, -5, 400, 24}, {400, 481, 400, 456}};
    for (const Case& t : cases) {
        begin();
        f_0006f4e4(c(), r, fbits(t.x), fbits(t.y),
                   StackArgs(sp(), {1u, fbits(1.0f), fbits(0.0f), 0xFF000000u | 0xAABBCC}).sp);
        const Bounds b = icon();
        EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2, screen(t.ex)) << t.x << "," << t.y;
        EXPECT_FLOAT_EQ((b.y0 + b.y1) / 2, screen(t.ey)) << t.x << "," << t.y;
        EXPECT_EQ(icon_colour(), expected_colour(0xAABBCC)) << "the caller's alpha gives way to the blink";
        expect_state_kept();
        end();
    }
    begin();
    f_0006f4e4(c(), r, fbits(-50.0f), fbits(900.0f), StackArgs(sp(), {0u, fbits(2.0f), fbits(0.0f), 0u}).sp);
    const Bounds b = icon();
    EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2, -50.0f) << "unclamped: the point as given";
    EXPECT_FLOAT_EQ((b.y0 + b.y1) / 2, 900.0f);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, 2.0f * ICON_W) << "the caller's scale";
    end();
}

TEST_F(HudMarkers, AMissingIconDrawsNothingAndLeavesTheRendererAsItWas) {
    k->hudTexture1.ptr.obj = 0;
    k->hudFlagB = 1;
    begin();
    f_00078cfc(c(), r, 1, 0, sp());
    f_0006f4e4(c(), r, fbits(10.0f), fbits(10.0f), StackArgs(sp(), {1u, fbits(1.0f), fbits(-1.0f), 0u}).sp);
    EXPECT_EQ(obj().vertex_count, 0);
    expect_state_kept();
    end();
}

}  // namespace
