// The play screen's HUD on a real desktop driver (Mesa's software GL under Xvfb): over a cleared
// scene the 2D pass draws the counter panel in the corner (its two halves each in its own
// colour), the held overlay rectangle in the middle in its tuning colour, and the marker of a
// touch target at the point where the game camera projects the target's position. Every place and
// colour is computed here: the corner square from the view size, the overlay from its image size,
// the marker's pixel from the perspective formula of the camera's field of view. The screenshot is
// kept in the working directory (the build folder under ctest).
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../../camera/view/view_test_util.h"
#include "../../ui_toolkit/ui_element_test_util.h"
#include "front/screenshot.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/world/screen_scale.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

namespace {

using scenetest::sp;

constexpr int W = 320, H = 240;
constexpr int SIDE = 128;                   // the counter panel's corner square
constexpr int OVERLAY_IMAGE = 64;           // the overlay's image, drawn at half its size
constexpr u32 ENTITY_DRAW_MARKER = 36;      // a touch target's marker draw
constexpr u32 MARKER_RGB = 0x20C0FF;        // tuning colours are 0xRRGGBB
constexpr u32 OVERLAY_RGB = 0xE04010;
// Element colours are words in the 2D renderer's byte order (red in the lowest byte), as the UI
// document's loader gives them.
constexpr u32 PANEL_LEFT = 0xFF10E040, PANEL_RIGHT = 0xFFE01080;
using Rgb = std::array<int, 3>;
constexpr Rgb from_rgb(u32 c) { return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}; }
constexpr Rgb from_element(u32 c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }

// A white RGBA image of side n as a HUD texture frame.
struct WhiteFrame {
    u32 image = 0, texture = 0;
    ImageFrame frame{};
    explicit WhiteFrame(s32 n) {
        image = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(image, 100, n, n, sp());
        scene::add_ref(image, sp());
        u8* texels = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
        for (s32 i = 0; i < 4 * n * n; i++) texels[i] = 255;
        texture = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(texture, image, 0, 0, sp());
        scene::add_ref(texture, sp());
        const s32 trim[4] = {0, 0, n, n}, source[4] = {0, 0, n, n};
        f_003847f0(gaddr(&frame), gaddr(&texture), n, n, StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
    }
    ~WhiteFrame() {
        scene::release(frame.texture, sp());
        scene::release(texture, sp());
        scene::release(image, sp());
    }
};

class HudWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("hud", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        uitest::environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
    }
    void TearDown() override {
        f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    static Rgb at(const std::vector<u8>& img, int x, int y) {
        const u8* p = &img[3 * (y * W + x)];
        return {p[0], p[1], p[2]};
    }
    static bool near(const Rgb& p, const Rgb& want) {
        for (int c = 0; c < 3; c++)
            if (std::abs(p[c] - want[c]) > 3) return false;
        return true;
    }
    // Pixels of [x0, x1) x [y0, y1), a pixel in from its edges, that are not `want`.
    static int wrong_in(const std::vector<u8>& img, int x0, int y0, int x1, int y1, const Rgb& want) {
        int bad = 0;
        for (int y = y0 + 1; y < y1 - 1; y++)
            for (int x = x0 + 1; x < x1 - 1; x++) bad += !near(at(img, x, y), want);
        return bad;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
};

TEST_F(HudWindow, PanelsInTheirColoursAndAMarkerAtItsTargetsProjection) {
    if (IsSkipped() || HasFatalFailure()) return;
    g_screen_scale.scale = 1.0f;  // layout units are pixels
    g_screen_scale.aspect = 1.0f;

    // The game camera at the origin looking down -z, in a world whose touch-target list holds
    // one target.
    viewtest::AppViewport viewport(W, H);
    viewtest::DisplayWords display(W, H);
    viewtest::WorldRecord world;
    viewtest::TestCamera camera(world.addr());
    const u32 group = scenetest::new_group();
    f_0036280c(group, camera.node(), 0, 0, sp());
    viewtest::FakeRig rig;
    rig.view() = viewtest::view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
    f_0003e378(camera.addr, rig.addr(), 0, 0, sp());
    f_0003dd7c(camera.addr, fbits(1.0f), fbits(100.0f), 0, sp());
    f_0003dd14(camera.addr, fbits(float(W) / H), 0, 0, sp());

    auto* k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
    alignas(8) static u8 play[5800];
    ref<s32>(gaddr(play) + 4) = W;
    ref<s32>(gaddr(play) + 8) = H;
    ref<s32>(gaddr(play) + 5792) = 2;  // the full HUD
    k->playState = gaddr(play);
    k->world = world.addr();

    // The target draws its marker where the camera projects its position, as the world's
    // objects do.
    const float target[4] = {-2.0f, 1.0f, -8.0f, 1.0f};
    ktest::FakeObject entity("touch target");
    entity.hook = [&](u32 slot, u32 renderer, u32, u32, u32 sp_) -> u64 {
        if (slot != ENTITY_DRAW_MARKER) return 0;
        float s[4];
        f_0003d770(gaddr(s), camera.addr, gaddr(target), 0, sp_);
        f_0006c1d8(gaddr(k), renderer, fbits(s[0]), fbits(s[1]), StackArgs(sp_, {fbits(1.0f), fbits(1.0f)}).sp);
        return 0;
    };
    struct Node {
        u32 next, prev, entity;
    };
    const u32 head = gaddr(world.w.flag8000Entities);
    Node node{head, head, entity.addr()};
    world.w.flag8000Entities[0] = world.w.flag8000Entities[1] = gaddr(&node);

    // The marker and overlay images; the marker at full pulse, the overlay held.
    WhiteFrame marker(16), overlay(OVERLAY_IMAGE);
    k->hudTexture4.ptr.obj = k->hudTexture3.ptr.obj = k->hudTexture2.ptr.obj = gaddr(&marker.frame);
    k->hudTexture0.ptr.obj = gaddr(&overlay.frame);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<u32>(tuning + 807 * 4) = MARKER_RGB;
    ref<float>(tuning + 808 * 4) = 1.0f;
    ref<u32>(tuning + 256 * 4) = OVERLAY_RGB;
    ref<u32>(tuning + 257 * 4) = 255;
    k->markerPulse.previous = k->markerPulse.current = 1.0f;
    k->overlayHold = 1;

    // The counter panel's layout in the UI manager: two rectangles halving its square.
    SharedPtr panel = uitest::new_layout(u"hud_counter");
    for (auto [name, colour, x0, x1] : {std::tuple{u"left", PANEL_LEFT, 0.0f, 0.5f},
                                        std::tuple{u"right", PANEL_RIGHT, 0.5f, 1.0f}}) {
        const u32 e = uitest::add(panel, uitest::Kind::Rect, name);
        uitest::add_point(e, 0, 0, x0, 0);
        uitest::add_point(e, 0, 0, x1, 1);
        ref<UiVisualElement>(e).colour = colour;
    }
    {
        WString key = uitest::text(u"hud_counter");
        const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
        const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&key), 0, 0, sp()));
        ASSERT_NE(slot, 0u);
        SharedPtr old = ref<SharedPtr>(slot);
        shared_copy(ref<SharedPtr>(slot), panel);
        shared_release(old, sp());
        uitest::free_text(key);
    }
    k->counterPanelState = 1;  // shown at full fade

    // The frame: the cleared screen, then the HUD pass.
    SharedPtr none{0, 0};
    f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
    f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
    u32 cam2d = 0;
    f_002311ac(gaddr(&cam2d), W, H, 0, sp());
    k->hudScene = cam2d;  // the pass hands it to the renderer as its camera
    imp_glClearColor(fbits(0.0f), fbits(0.0f), fbits(0.0f), fbits(1.0f), sp());
    imp_glClear(0x4000, 0, 0, 0, sp());
    f_0007942c(gaddr(k), renderer_, 0, 0, sp());
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    std::vector<u8> rgba(W * H * 4), img(W * H * 3), row(W * 3);
    imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
    for (int i = 0; i < W * H; i++)
        for (int c = 0; c < 3; c++) img[3 * i + c] = rgba[4 * i + c];
    ppm_flip_rows(img.data(), W, H, row.data());
    ppm_write("hud_window.ppm", W, H, img.data());

    // The counter panel fills the bottom-right square, its left half and its right half each in
    // its colour.
    const int px = W - SIDE, py = H - SIDE;
    EXPECT_EQ(wrong_in(img, px, py, px + SIDE / 2, H, from_element(PANEL_LEFT)), 0);
    EXPECT_EQ(wrong_in(img, px + SIDE / 2, py, W, H, from_element(PANEL_RIGHT)), 0);
    // The overlay: half its image's size, centred.
    const int ow = OVERLAY_IMAGE / 2, ox = (W - ow) / 2, oy = (H - ow) / 2;
    EXPECT_EQ(wrong_in(img, ox, oy, ox + ow, oy + ow, from_rgb(OVERLAY_RGB)), 0);
    EXPECT_TRUE(near(at(img, ox - 3, oy + ow / 2), {0, 0, 0})) << "nothing beside the overlay";
    // The marker: its 16-pixel image centred on the perspective projection of the target.
    const double f = 1.0 / std::tan(camera.c().fieldOfView * M_PI / 360.0);
    const double mx = W / 2.0 + f / (double(W) / H) * target[0] / -target[2] * W / 2.0;
    const double my = H / 2.0 - f * target[1] / -target[2] * H / 2.0;
    const int cx = int(std::lround(mx)), cy = int(std::lround(my));
    ASSERT_TRUE(cx > 12 && cx < px - 12 && cy > 12 && cy < py - 12) << cx << "," << cy;
    EXPECT_EQ(wrong_in(img, cx - 6, cy - 6, cx + 6, cy + 6, from_rgb(MARKER_RGB)), 0) << cx << "," << cy;
    for (auto [dx, dy] : {std::pair{-12, 0}, std::pair{12, 0}, std::pair{0, -12}, std::pair{0, 12}})
        EXPECT_TRUE(near(at(img, cx + dx, cy + dy), {0, 0, 0})) << "the marker ends within its image";
    // Elsewhere the cleared scene.
    EXPECT_TRUE(near(at(img, 5, 5), {0, 0, 0}));
    EXPECT_TRUE(near(at(img, W - 5, 5), {0, 0, 0}));
    EXPECT_TRUE(near(at(img, 5, H - 5), {0, 0, 0}));

    uitest::release(panel);
    f_00362528(group, camera.node(), 0, 0, sp());
    scenetest::drop(group);
    std::free(k);
}

}  // namespace
