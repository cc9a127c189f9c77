// The fade overlay on a real desktop driver (Mesa's software GL under Xvfb): the player walks into
// a type-108 falloff zone, which takes the world's type-110 overlay and drives it with the
// player's depth in the zone; the overlay's camera placement puts its quads just beyond the game
// camera's near plane, and the drawn frame is the background tinted by the overlay's dark shade
// at the blend the test computes from that depth. Outside the zone the overlay is released and
// the frame shows the fully dark shade. The pictures are kept in the build's artefacts folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../camera/view/view_test_util.h"
#include "../render/renderer3d_test_util.h"
#include "entity_fixture.h"
#include "front/screenshot.h"
#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"
#include "game/scene/scene_types.h"

namespace {

using enttest::sp;

constexpr int W = 160, H = 120;
constexpr u32 kBackground = 0xFF204080;       // ARGB
constexpr u32 kDark = 0x90C060;               // RGB of the overlay's dark shade
constexpr float kZoneRadius = 3.0f;

class FadeOverlayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("fade overlay", W, H, 16, ctx_);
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
    }
    void TearDown() override {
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

    // Draws the scene world and answers the frame's mean colour; the picture is kept.
    std::array<double, 3> draw(u32 world, const char* name) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        f_00384a8c(renderer_, world, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        std::array<double, 3> mean{};
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) {
                rgb[3 * i + c] = rgba[4 * i + c];
                mean[size_t(c)] += rgba[4 * i + c];
            }
        for (double& m : mean) m /= W * H;
        mkdir(CV_ARTEFACT_DIR, 0755);
        const std::string path = std::string(CV_ARTEFACT_DIR) + "/" + name;
        ppm_flip_rows(rgb.data(), W, H, row.data());
        ppm_write(path.c_str(), W, H, rgb.data());
        return mean;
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
};

// The background seen through the dark shade of alpha `a` (0..255), channel by channel.
std::array<double, 3> blend(u32 a) {
    const double k = a / 255.0;
    std::array<double, 3> out{};
    for (int c = 0; c < 3; c++) {
        const double bg = (kBackground >> (16 - 8 * c)) & 0xFF, dark = (kDark >> (16 - 8 * c)) & 0xFF;
        out[size_t(c)] = dark * k + bg * (1 - k);
    }
    return out;
}

std::string show(const std::array<double, 3>& c) {
    return std::to_string(int(std::lround(c[0]))) + "," + std::to_string(int(std::lround(c[1]))) + "," +
           std::to_string(int(std::lround(c[2])));
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    for (int c = 0; c < 3; c++)
        if (std::fabs(a[size_t(c)] - b[size_t(c)]) > 3.0) return false;
    return true;
}

TEST_F(FadeOverlayWindow, EnteringTheOverlayZoneTintsTheViewToTheComputedBlend) {
    enttest::TestWorld w;
    GameWorld& g = w.game();
    // The world's overlay, listed so that the zone finds it, with its dark shade.
    const u32 overlay = lo32(f_00179264(w.addr(), 110, 0, 0, sp()));
    ASSERT_NE(overlay, 0u);
    vcall(overlay, EntitySlot::Build, 0, 0, 0, sp());
    w.list(overlay);
    ref<FadeOverlay>(overlay).dark = kDark;
    // A sphere zone at the origin (its body stands there) that the player is near.
    enttest::Placement placement;
    const u32 zone = lo32(f_00179264(w.addr(), 108, 0, 0, sp()));
    std::vector<u32> table(ptr<u32>(ref<Entity>(zone).vtable), ptr<u32>(ref<Entity>(zone).vtable) + TRIGGER_ZONE_PRIMARY_SLOTS);
    table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", enttest::test_get_position);
    ref<Entity>(zone).vtable = gaddr(table.data());
    SharedPtr none = ref<Entity>(zone).placement.ptr;
    ref<Entity>(zone).placement.ptr = {placement.addr(), 0};
    shared_release(none, sp());
    ref<u32>(placement.addr() + ZONE_PLACEMENT_BOX) = 0;
    ref<float>(placement.addr() + ZONE_PLACEMENT_RADIUS) = kZoneRadius;
    vcall(zone, EntitySlot::Build, placement.addr(), 0, 0, sp());
    ASSERT_EQ(ref<FalloffZone>(zone).overlay, overlay);
    ref<Entity>(zone).flags |= EF_NEAR;
    const u32 player = w.built();
    w.test_slots(player);
    g.target.ptr.obj = player;

    // The game camera on the world, looking along -z from z = 10, and a scene world that holds
    // its node, a background and the overlay's model group.
    viewtest::TestCamera cam(w.addr());
    g.gameCamera.ptr.obj = cam.addr;
    f_0003dd14(cam.addr, fbits(float(W) / H), 0, 0, sp());
    f_0003dd7c(cam.addr, fbits(0.5f), fbits(100.0f), 0, sp());
    viewtest::FakeRig eye;
    eye.view() = viewtest::view_of({0, 0, 10, 0}, {0, 0, 0, 0}, {0, 1, 0, 0});
    f_0003e378(cam.addr, eye.addr(), 0, 0, sp());
    const u32 world = scenetest::new_world();
    f_0036280c(world, cam.node(), 0, 0, sp());
    f_0036f224(world, cam.node(), 0, 0, sp());
    const u32 bg = scenetest::held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
    f_00361794(bg, kBackground, 0, 0, sp());
    f_0036f1f4(world, bg, 0, 0, sp());
    scenetest::drop(bg);
    const u32 group = ref<ModelHolder>(ref<Entity>(overlay).model.ptr.obj).node;
    ASSERT_NE(group, 0u);
    f_0036280c(world, group, 0, 0, sp());

    // One frame: the player stands at x, the zone updates, the overlay places itself before the
    // camera, the world is drawn.
    auto frame = [&](float x, const char* name) {
        GuestVector at{{x, 0, 0, 0}};
        body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&at));
        vcall(zone, EntitySlot::Update, 16, 0, 0, sp());
        vcall(overlay, 36, 0, 0, 0, sp());
        return draw(world, name);
    };
    // Inside: the depth m the zone measures gives x = 2m - 1 < 0, the dark shade at alpha -x.
    for (float x : {0.6f, 0.8f}) {
        const float p[4] = {x, 0, 0, 1};
        const float m = asf(lo32(f_0013664c(zone, gaddr(p), 0, 0, sp())));
        ASSERT_GT(m, 0.0f) << x;
        ASSERT_LT(m, 0.5f) << x << ": the dark band";
        const u32 a = u32(-(2 * m - 1) * 255);  // the alpha byte, truncated
        const std::string name = "fade_overlay_window_" + std::to_string(int(x * 100)) + ".ppm";
        const auto mean = frame(x, name.c_str());
        EXPECT_EQ(ref<FadeOverlay>(overlay).owner, zone);
        EXPECT_TRUE(near(mean, blend(a))) << "player at " << x << " (depth " << m << "): the view's mean "
                                          << show(mean) << ", the blend " << show(blend(a));
    }
    // Outside: released, progress 0, the dark shade opaque.
    const auto outside = frame(8.0f, "fade_overlay_window_outside.ppm");
    EXPECT_EQ(ref<FadeOverlay>(overlay).owner, 0u);
    EXPECT_TRUE(near(outside, blend(255))) << show(outside);

    f_00362528(world, group, 0, 0, sp());
    f_00362528(world, cam.node(), 0, 0, sp());
    scenetest::drop(world);
    g.gameCamera.ptr.obj = 0;
    g.target.ptr.obj = 0;
    ref<Entity>(zone).placement.ptr.obj = 0;
    cu::slot_vector_free(g.allEntities, sp());
}

}  // namespace
