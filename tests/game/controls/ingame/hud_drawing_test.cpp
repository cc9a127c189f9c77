// The controller's HUD drawing on a real 2D renderer: the dimming rectangle, the marker sprites'
// place, scale, colour and pulse alpha (a zero alpha still draws), the overlay rectangle's colour
// choice and its missing image, the counter panel's hidden state and the banner's threshold.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "../../render/render2d_test_util.h"
#include "../../world/world_test_util.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/scene/scene_types.h"
#include "test_support.h"

namespace {

using worldtest::sp;

constexpr s32 ICON_W = 20, ICON_H = 10;

u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }

struct Bounds {
    float x0, y0, x1, y1;
};

class HudDrawing : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        k->playState = gaddr(play_state);
        image = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(image, 100 | 0x8000, 64, 32, sp());
        scene::add_ref(image, sp());
        texture = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(texture, image, 0, 0, sp());
        scene::add_ref(texture, sp());
        const s32 trim[4] = {0, 0, ICON_W, ICON_H}, source[4] = {0, 0, 64, 32};
        f_003847f0(gaddr(&frame), gaddr(&texture), ICON_W, ICON_H,
                   StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
        for (SharedSlot* s : {&k->hudTexture0, &k->hudTexture2, &k->hudTexture3, &k->hudTexture4})
            s->ptr.obj = gaddr(&frame);
        ref<u32>(tuning() + 807 * 4) = 0x112233;
        ref<float>(tuning() + 808 * 4) = 2.0f;
        ref<float>(tuning() + 809 * 4) = 3.0f;
        set_pulse(0.5f);
        k->markerSpin = {250, 1000, TIMER_RUNNING | TIMER_LOOPING, 0};
    }
    void TearDown() override {
        scene::release(frame.texture, sp());
        scene::release(texture, sp());
        scene::release(image, sp());
        std::free(k);
        r2dtest::Renderer2DTest::TearDown();
    }
    void set_pulse(float v) {
        k->markerPulse.previous = k->markerPulse.current = v;
        k->markerPulse.accumulator = 0;
    }
    void start() {
        begin();
        f_00353c14(r, 64, 0, 0, sp());
    }
    Bounds quad() {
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
    u32 colour() {
        const auto v = pending();
        return v.empty() ? 0 : v[0].colour;
    }

    InGameController* k = nullptr;
    s32 play_state[3] = {0, 800, 480};
    u32 image = 0, texture = 0;
    ImageFrame frame{};
};

TEST_F(HudDrawing, TheDimmingCoversTheViewAndLeavesTheColourWhite) {
    start();
    f_0006c17c(gaddr(k), r, 0, 0, sp());
    const Bounds b = quad();
    EXPECT_FLOAT_EQ(b.x0, 0.0f);
    EXPECT_FLOAT_EQ(b.y0, 0.0f);
    EXPECT_FLOAT_EQ(b.x1, 800.0f);
    EXPECT_FLOAT_EQ(b.y1, 480.0f);
    EXPECT_EQ(colour(), 0x7F000000u);
    EXPECT_EQ(state().colour, 0xFFFFFFFFu);
    end();
}

// A tuning colour 0x112233 reaches the renderer as alpha, blue, green, red from the top byte.
TEST_F(HudDrawing, MarkerSpritesAreCentredScaledAndTakeThePulseAlpha) {
    struct Case {
        const char* name;
        bool scaled;
        fn_t draw;
        float scale;  // expected
    };
    const Case cases[] = {{"first", true, f_0006c1d8, 2.0f * 1.5f},
                          {"second", true, f_0006c2ec, 2.0f * 1.5f},
                          {"rotating", false, f_0006c400, 2.0f}};
    for (const Case& t : cases) {
        for (float factor : {1.0f, 0.0f}) {
            start();
            const u32 args = t.scaled ? StackArgs(sp(), {fbits(factor), fbits(1.5f)}).sp
                                      : StackArgs(sp(), {fbits(factor)}).sp;
            t.draw(gaddr(k), r, fbits(100.0f), fbits(50.0f), args);
            const Bounds b = quad();
            EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2, 100.0f) << t.name;
            EXPECT_FLOAT_EQ((b.y0 + b.y1) / 2, 50.0f) << t.name;
            // Corner 0 lies half a diagonal of the scaled image from the point, turned or not.
            const auto v = pending();
            const float dx = v[0].x - 100.0f, dy = v[0].y - 50.0f;
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), t.scale * std::sqrt(10.0f * 10.0f + 5.0f * 5.0f), 1e-3f)
                << t.name;
            EXPECT_EQ(std::fabs(dx + t.scale * 10.0f) > 1e-3f, !t.scaled)
                << t.name << ": only the third turns";
            const u32 alpha = u32(s32(255.0f * factor * 0.5f)) & 0xFF;
            EXPECT_EQ(colour(), (alpha << 24) | 0x332211u) << t.name << " factor " << factor;
            EXPECT_EQ(matrix_count(), 1u) << t.name;
            end();
        }
    }
}

TEST_F(HudDrawing, TheOverlayRectangleChoosesItsColoursByFadeAndHold) {
    const u32 t = tuning();
    ref<u32>(t + 252 * 4) = 0x010203, ref<u32>(t + 253 * 4) = 0x11;
    ref<u32>(t + 254 * 4) = 0x040506, ref<s32>(t + 255 * 4) = 200;
    ref<u32>(t + 256 * 4) = 0x070809, ref<u32>(t + 257 * 4) = 0x33;
    start();
    f_0006d188(gaddr(k), r, 0, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0) << "no player, no fade, no hold: nothing";
    struct Case {
        bool fading, hold;
        u32 expected;
    };
    k->overlayFade = {500, 1000, 0, 0};
    const float e = asf(lo32(f_00055744(gaddr(&k->overlayFade), 0, 0, 0, sp())));
    const u32 fading_alpha = u32(s32(200.0f * e)) & 0xFF;
    for (const Case& c :
         {Case{true, true, (fading_alpha << 24) | 0x060504u}, Case{false, true, 0x33090807u}}) {
        start();
        k->overlayFade.flags = c.fading ? TIMER_RUNNING : 0;
        k->overlayHold = c.hold ? 1 : 0;
        f_0006d188(gaddr(k), r, 0, 0, sp());
        EXPECT_EQ(colour(), c.expected) << c.fading << c.hold;
        EXPECT_EQ(state().colour, 0xFFFFFFFFu);
        EXPECT_EQ(state().blend_mode, 64) << "the blend mode is restored";
        const Bounds b = quad();
        EXPECT_FLOAT_EQ(b.x1 - b.x0, ICON_W * 0.5f);
        end();
    }
    k->hudTexture0.ptr.obj = 0;
    start();
    f_0006d188(gaddr(k), r, 0, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0) << "a missing image is not drawn";
    end();
}

TEST_F(HudDrawing, AHiddenCounterPanelAndABannerAtItsThresholdDrawNothing) {
    k->counterPanelState = 4;
    start();
    f_0006c5a4(gaddr(k), r, 0, 0, sp());
    k->bannerFade.previous = k->bannerFade.current = 0.01f;
    f_0006d348(gaddr(k), r, 0, 0, sp());
    EXPECT_EQ(obj().vertex_count, 0);
    EXPECT_EQ(state().colour, 0xFFFFFFFFu) << "the banner set no colour";
    end();
}

}  // namespace

// The play screen's HUD pass draws the crosshair overlay (held on here) in play, and not while a
// menu is up: the pause menu and its question lie under the pass's later layers, and the overlay
// would cover them. The overlay is the batch of its image drawn additively.
TEST_F(HudDrawing, TheCrosshairOverlayIsDrawnInPlayAndNotOverAMenu) {
    // The play state as the pass reads it: its width, height and HUD mode word (2: the full HUD).
    static u8 play[5800] = {};
    ref<s32>(gaddr(play) + 4) = 800;
    ref<s32>(gaddr(play) + 8) = 480;
    ref<s32>(gaddr(play) + 5792) = 2;
    k->playState = gaddr(play);
    k->overlayHold = 1;
    k->counterPanelState = 4;  // the counter panel hidden
    const struct {
        s32 mode;
        bool drawn;
    } cases[] = {{ControllerMode::Play, true},
                 {ControllerMode::Pause, false},
                 {ControllerMode::ConfirmPanel, false},
                 {ControllerMode::ConfirmB, false},
                 {ControllerMode::Prompt, false}};
    for (const auto& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            k->mode = c.mode;
            // The pass draws with the shared 2D renderer: the batches it hands the GL ES renderer.
            static int overlay = 0;
            static u32 image_texture = 0;
            overlay = 0;
            image_texture = texture;
            gles.hook = [](u32 slot, u32, u32, u32 appearance, u32) -> u64 {
                if (slot == RENDERER_DRAW_SUBMESH) {
                    const u32 cm = ref<AppearanceBase>(appearance).compositing_mode;
                    overlay += ref<CompositingMode>(cm).blending == 65 &&
                               lo32(f_00360810(appearance, 0, 0, 0, sp())) == image_texture;
                }
                return 0;
            };
            f_000790f4(gaddr(k), gles.addr(), 0, 0, sp());
            std::printf("overlay %d\n", overlay);
        });
        ASSERT_EQ(r.status, 0) << c.mode << r.err;
        EXPECT_EQ(r.out, c.drawn ? "overlay 1\n" : "overlay 0\n") << "mode " << c.mode;
    }
}
