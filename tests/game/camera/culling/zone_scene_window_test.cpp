// The tagged three-zone scene drawn on a real desktop driver (Mesa's software GL under Xvfb)
// through the game camera and the zone culler, seen from zone A with the B-C portal closed, with
// two lines of the screen text overlay drawn on top (the draw empties its queue). The screenshot
// shows B's crate in its colour where it projects, the background where C's crate would be and
// the overlay's text in its colours inside the overlay's band; a
// second frame with that portal open shows C's crate where the first showed the background. Both
// pictures are kept in the build's artefacts folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../../render/renderer3d_test_util.h"
#include "../../scene/m3g_test_util.h"
#include "../debug/overlay_test_util.h"
#include "culling_test_util.h"
#include "front/screenshot.h"
#include "game/camera/culling/zone_culling.h"
#include "game/camera/debug/text_overlay_state.h"
#include "game/core/kernel_types.h"
#include "game/text/types.h"
#include "tools/zone_scene_writer.h"

namespace {

using namespace culltest;
using scenetest::drop;

// A portrait window: the screen transform of a landscape display is a quarter turn that the screen
// layer applies to what it draws, and this test draws the overlay straight into the 2D renderer.
constexpr int W = 240, H = 320;
constexpr u32 kBackground = 0xFF102030;

// The stand-in fonts' folder's parent, the text provider's base path.
std::string fonts_root() {
    const std::string fonts = CV_STANDIN_FONTS;
    return fonts.substr(0, fonts.rfind('/') + 1);
}

// The text provider and a text engine with its font registry, as the start-up makes them.
struct TextEngineRig {
    ktest::FakeObject provider{"text provider"};
    std::u16string base, dir = u"fonts/", spec = u"standin_sans.ttf";
    alignas(8) u8 block[sizeof(textengine::TextEngine)] = {};
    u32 saved = 0;
    TextEngineRig() {
        const std::string b = fonts_root();
        base = std::u16string(b.begin(), b.end());
        provider.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            switch (slot) {
                case 2:
                    return ret(gaddr(spec.c_str()));
                case 3:
                    return ret(gaddr(dir.c_str()));
                case 4:
                case 5:
                    return ret(fbits(1.0f));
                case 8:
                    return ret(gaddr(base.c_str()));
                default:
                    return ret(0);
            }
        };
        f_003481ec(provider.addr(), 0, 0, 0, sp());
        // The font scaler's raw memory through the game's own hooks, as the engine's start installs them.
        f_003f2134(img(0x0038c390), img(0x0038c378), img(0x0038c354), 0, sp());
        auto& t = ref<textengine::TextEngine>(gaddr(block));
        t.allocator = g_default_allocator;
        f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp());
        f_0038e690(gaddr(&t.registry), 0, 0, 0, sp());
        saved = g_kernel.text_engine;
        g_kernel.text_engine = gaddr(block);
    }
    ~TextEngineRig() {
        f_0038e690(0, 0, 0, 0, sp());
        f_0039dda4(gaddr(&ref<textengine::TextEngine>(gaddr(block)).registry), 0, 0, 0, sp());
        g_kernel.text_engine = saved;
        f_003481ec(0, 0, 0, 0, sp());
    }
};

class ZoneSceneWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("zones", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        scenetest::ensure_environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
        viewport_ = std::make_unique<viewtest::AppViewport>(W, H);
        display_ = std::make_unique<viewtest::DisplayWords>(W, H);
        text_ = std::make_unique<TextEngineRig>();
    }
    void TearDown() override {
        if (overlay_) vcall(overlay_, 1, 0, 0, 0, sp());
        text_.reset();
        if (world_ && cam_) f_00362528(world_, cam_->node(), 0, 0, sp());
        cam_.reset();
        culler_.reset();
        m3gtest::drop_all(roots_);
        if (renderer_) scene::release(renderer_, sp());
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
        display_.reset();
        viewport_.reset();
    }

    std::vector<u8> shot(const char* name) {
        mkdir(CV_ARTEFACT_DIR, 0755);
        const std::string path = std::string(CV_ARTEFACT_DIR) + "/" + name;
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(rgb.data(), W, H, row.data());
        ppm_write(path.c_str(), W, H, rgb.data());
        return rgb;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
    std::unique_ptr<viewtest::AppViewport> viewport_;
    std::unique_ptr<viewtest::DisplayWords> display_;
    std::unique_ptr<TextEngineRig> text_;
    m3gtest::Loader loader_;
    std::vector<u32> roots_;
    u32 world_ = 0, overlay_ = 0;
    std::unique_ptr<Culler> culler_;
    std::unique_ptr<viewtest::TestCamera> cam_;
};

using overlaytest::queue;

TEST_F(ZoneSceneWindow, SeenFromZoneABsCrateShowsAndCsOnlyOnceItsPortalOpens) {
    // The scene, scanned and built, with the game camera in zone A looking along -z.
    roots_ = m3gtest::read_bytes(loader_, zonescene::three_zones().bytes());
    for (u32 r : roots_)
        if (scene::class_id(r, sp()) == 22) world_ = r;
    ASSERT_NE(world_, 0u);
    culler_ = std::make_unique<Culler>();
    const auto& g = ref<Group>(world_);
    for (u32 at = g.children_begin; at < g.children_end; at += 4) {
        const u32 node = ref<u32>(at);
        const u32 name = node + offsetof(Object3D, name);
        f_00045ab4(culler_->addr(), name, name, node, sp());
    }
    culler_->build();
    cam_ = std::make_unique<viewtest::TestCamera>(culler_->world.addr());
    f_0003dd14(cam_->addr, fbits(float(W) / H), 0, 0, sp());
    f_0003dd7c(cam_->addr, fbits(0.5f), fbits(200.0f), 0, sp());
    viewtest::FakeRig eye;
    eye.view() = viewtest::view_of({0, 3, 28, 0}, {0, 3, 0, 0}, {0, 1, 0, 0});
    f_0003e378(cam_->addr, eye.addr(), 0, 0, sp());
    f_0036280c(world_, cam_->node(), 0, 0, sp());
    f_0036f224(world_, cam_->node(), 0, 0, sp());
    const u32 bg =
        scenetest::held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
    f_00361794(bg, kBackground, 0, 0, sp());
    f_0036f1f4(world_, bg, 0, 0, sp());
    drop(bg);

    u32 holder = cam_->addr;
    const Vec4 eye_point{0, 3, 25, 1};
    auto walk = [&] {
        cull::list_each(culler_->c.records, [](u32 r) { f_00042f1c(r, 0, 0, 0, sp()); });
        zone_culler_walk(culler_->addr(), gaddr(&holder), eye_point, sp());
    };
    auto draw_world = [&] {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        f_00384a8c(renderer_, world_, 0, 0, sp());
    };
    walk();

    // The overlay with two lines, its 2D camera from a screen transform of the window's size.
    overlay_ = scene::allocate_object(sizeof(TextOverlayState), sp());
    f_00046e38(overlay_, 0, 0, 0, sp());
    queue(overlay_, u"ZONE A", 8, 6, 0xFFFFFFFF);
    queue(overlay_, u"PORTAL B-C CLOSED", 8, 22, 0xFF00FFFF);  // the 2D renderer's colours: red lowest
    SharedPtr screen{};
    f_00352e48(gaddr(&screen), W, H, 0, sp());
    f_003576a4(overlay_, gaddr(&screen), 0, 0, sp());
    shared_release(screen, sp());

    draw_world();
    vcall(renderer_, rslot::SET_CAMERA, ref<TextOverlayState>(overlay_).base.camera, 0, 0, sp());
    const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp()));
    u32 renderer_word = renderer_;
    f_00356370(r2d, gaddr(&renderer_word), 0, 0, sp());
    f_00046b38(overlay_, r2d, 0, 0, sp());
    f_00354ec8(r2d, 0, 0, 0, sp());
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    const auto closed = shot("zone_scene_window.ppm");

    auto pixel = [](const std::vector<u8>& img, std::array<int, 2> at) {
        const u8* p = &img[3 * (at[1] * W + at[0])];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto close = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        for (int i = 0; i < 3; i++)
            if (std::abs(a[i] - b[i]) > 4) return false;
        return true;
    };
    auto show = [](const std::array<int, 3>& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    };
    auto at = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        float s[4];
        f_0003d770(gaddr(s), cam_->addr, gaddr(p), 0, sp());
        return std::array<int, 2>{int(s[0]), int(s[1])};
    };
    const std::array<int, 3> background = {0x10, 0x20, 0x30};
    const std::array<int, 3> green = {0x20, 0xD0, 0x20}, blue = {0x20, 0x20, 0xD0};
    const auto b_centre = at(0, 3, 2);
    const auto c_centre = at(5, 3, -18);
    for (const auto& p : {b_centre, c_centre}) {
        ASSERT_TRUE(p[0] >= 0 && p[0] < W && p[1] >= 40 && p[1] < H) << p[0] << "," << p[1];
    }
    EXPECT_TRUE(close(pixel(closed, b_centre), green))
        << "B's crate at " << b_centre[0] << "," << b_centre[1] << ": " << show(pixel(closed, b_centre));
    EXPECT_TRUE(close(pixel(closed, c_centre), background))
        << "where C's crate would be: " << show(pixel(closed, c_centre));
    EXPECT_EQ(ref<TextOverlayState>(overlay_).entries.end, ref<TextOverlayState>(overlay_).entries.begin);

    // The overlay's text: pixels in each line's colour, all of them in the overlay's band (from
    // the first line's top down to one line height below the second line's top, right of the
    // lines' left edge), those of the first line in its own band of one line height.
    const u32 font = ref<TextOverlayState>(overlay_).font.ptr.obj;
    ASSERT_NE(font, 0u);
    const float line = asf(lo32(vcall(font, 12, 0, 0, 0, sp())));
    ASSERT_GT(line, 4.0f);
    ASSERT_LT(line, 16.0f) << "the two lines' bands do not overlap";
    struct Band {
        int top;
        std::array<int, 3> colour;
        int own = 0, overlay = 0, outside = 0;
    };
    Band bands[2] = {{6, {0xFF, 0xFF, 0xFF}}, {22, {0xFF, 0xFF, 0x00}}};
    auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        for (int i = 0; i < 3; i++)
            if (std::abs(a[i] - b[i]) > 48) return false;
        return true;
    };
    auto in_rows = [](int y, float top, float bottom) { return float(y) >= top && float(y) < bottom; };
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (Band& b : bands) {
                if (!near(pixel(closed, {x, y}), b.colour)) continue;
                if (x < 8 || !in_rows(y, 6, 22 + line))
                    b.outside++;
                else if (in_rows(y, float(b.top), float(b.top) + line))
                    b.own++;
                else
                    b.overlay++;
            }
    for (const Band& b : bands) {
        EXPECT_GT(b.own + b.overlay, 10) << "text pixels of the line at " << b.top;
        EXPECT_EQ(b.outside, 0) << "text-coloured pixels outside the overlay's band, line at " << b.top;
    }
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(bands[i].overlay, 0) << "line " << i << "'s pixels outside its own band";

    // The B-C portal opened: the next frame's walk reaches C, and its crate shows where the
    // background did.
    u32 bc = 0;
    for (u32 p : culler_->portals())
        if (!portal(p).open) bc = p;
    ASSERT_NE(bc, 0u);
    f_0004335c(bc, 1, 0, 0, sp());
    walk();
    draw_world();
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    const auto open = shot("zone_scene_window_open.ppm");
    EXPECT_TRUE(close(pixel(open, c_centre), blue)) << "C's crate: " << show(pixel(open, c_centre));
    EXPECT_TRUE(close(pixel(open, b_centre), green));
}

}  // namespace
