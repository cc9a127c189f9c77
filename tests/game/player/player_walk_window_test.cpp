// The player on the fixture level drawn on a real desktop driver (Mesa's software GL under Xvfb),
// seen from the side: at its reset it stands at its start point on the floor, and after one second
// of the look stick held forward it has walked along its heading. The player's model (a square the
// size of its capsule, in the plane the camera faces) follows the capsule through the player's
// motion state; each screenshot shows the model where the capsule's centre projects and the
// background where the other screenshot has it. The pictures are kept in the build's artefacts
// folder.
#include <SDL.h>
#include <btBulletDynamicsCommon.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../entities/level_world.h"
#include "../render/renderer3d_test_util.h"
#include "front/screenshot.h"
#include "game/camera/animation_layout.h"
#include "player_application.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

using scenetest::drop;

constexpr int W = 160, H = 120;
// The start point, on the open floor away from the block and the wall; the walk goes along +z.
constexpr float kStartX = -6, kStartZ = 6;
// World to the camera's view: turned a quarter about y (world z becomes the view's x), centred on
// z = 8 and on the start's x in depth, scaled and shifted down so that the floor's top is at
// y = -0.5.
constexpr float SCALE = 0.2f, SHIFT_Y = -0.5f, CENTRE_Z = 8;
constexpr u32 kBackground = 0xFF102030, kPlayerColour = 0xFFE0A020, kFloorColour = 0xFF208040;

std::array<int, 2> to_pixel(float z, float y) {
    const float nx = (z - CENTRE_Z) * SCALE, ny = y * SCALE + SHIFT_Y;
    return {int(std::lround((nx + 1) * 0.5f * W)), int(std::lround(H - (ny + 1) * 0.5f * H))};
}

// A square in the zy plane at x of half sizes hz and hy around (cz, cy), of one colour; the quarter
// turn of the view shows it front on.
struct Square {
    u32 positions, vb, ib, app, mesh;
    Square(float x, float cz, float cy, float hz, float hy, u32 colour) {
        positions = r3test::float_array(
            4, 3, {x, cy - hy, cz - hz, x, cy - hy, cz + hz, x, cy + hy, cz - hz, x, cy + hy, cz + hz});
        vb = r3test::vertex_buffer(positions);
        f_0036e290(vb, colour, 0, 0, sp());
        ib = r3test::strip(0, 4);
        app = r3test::appearance(0);
        mesh = r3test::mesh(vb, ib, app);
    }
    ~Square() {
        for (u32 o : {mesh, ib, app, vb, positions}) drop(o);
    }
};

struct Event {
    u32 vtable = 0, id = 0, a = 0, b = 0, c = 0, flags = 0;
};
constexpr u32 kAnalogue = 1006, kLookStick = 1;

class PlayerWalkWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("player walk", W, H, 16, ctx_);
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
    }
    void TearDown() override {
        if (renderer_) scene::release(renderer_, sp());
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    std::vector<u8> draw(u32 root, const char* name) {
        const u32 bg = r3test::held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
        f_00361794(bg, kBackground, 0, 0, sp());
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        vcall(renderer_, rslot::SET_CAMERA, 0, 0, 0, sp());
        vcall(renderer_, rslot::CLEAR_BACKGROUND, bg, 0, 0, sp());
        Transform view{};
        f_0036b780(gaddr(&view), 0, 0, 0, sp());
        f_0036b4d8(gaddr(&view), 0, fbits(SHIFT_Y), 0, sp());
        f_0036b7bc(gaddr(&view), fbits(SCALE), fbits(SCALE), fbits(SCALE), sp());
        f_0036b828(gaddr(&view), fbits(90.0f), 0, fbits(1.0f), StackArgs(sp(), {0}).sp);
        f_0036b4d8(gaddr(&view), fbits(-kStartX), 0, fbits(-CENTRE_Z), sp());
        vcall(renderer_, rslot::RENDER_NODE, root, gaddr(&view), 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        f_0036f3c0(gaddr(&view), 0, 0, 0, sp());
        drop(bg);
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
};

std::array<int, 3> pixel(const std::vector<u8>& rgb, std::array<int, 2> p) {
    const u8* c = &rgb[3 * (p[1] * W + p[0])];
    return {c[0], c[1], c[2]};
}
bool is(std::array<int, 3> c, u32 argb) {
    const int want[3] = {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
    for (int i = 0; i < 3; i++)
        if (std::abs(c[i] - want[i]) > 8) return false;
    return true;
}
std::string text(std::array<int, 3> c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST_F(PlayerWalkWindow, ThePlayerShowsAtItsStartAndWhereOneSecondOfWalkingTookIt) {
    if (!win_) return;
    Application application;
    enttest::LevelWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    Player& p = t.p();
    // The reset, through the table as the entity system builds the player, then the spawn's
    // placement at the start point on the floor's top and into the physics world.
    vcall(t.addr(), EntitySlot::Build, 0, 0, 0, sp());
    float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kStartX, float(fixturelevel::GROUND.y1), kStartZ, 0};
    f_0017edf8(t.addr(), gaddr(start), 0, 0, sp());
    world_add_body(w.physics(), p.entity.body.ptr.obj, p.entity.collisionGroup, p.entity.collisionMask);
    const auto* capsule = static_cast<const btCapsuleShape*>(body_of(p.entity.body.ptr.obj)->getCollisionShape());
    const float radius = capsule->getRadius(), reach = capsule->getHalfHeight() + radius;

    // The scene: the floor (its top at y = 0) and the player's model, a square the size of the
    // capsule around the model's origin (the capsule's centre).
    const u32 view = scenetest::held(f_003628a4(0, 0, 0, 0, sp()));
    Square floor(kStartX, CENTRE_Z, -1, 40, 1, kFloorColour);
    f_0036280c(view, floor.mesh, 0, 0, sp());
    Square model(0, 0, 0, radius, reach, kPlayerColour);
    const u32 holder = p.entity.model.ptr.obj;
    ASSERT_NE(holder, 0u);
    f_00059948(holder, model.mesh, 0, 0, sp());
    f_0036280c(view, ref<ModelHolder>(holder).node, 0, 0, sp());

    auto centre = [&] {
        GuestVector o{};
        body_origin(p.entity.body.ptr.obj, gaddr(&o));
        return std::array<float, 3>{o.v[0], o.v[1], o.v[2]};
    };
    auto frame = [&] {
        vcall(t.addr(), EntitySlot::Update, 16, 0, 0, sp());
        w.step(1);
    };
    for (int i = 0; i < 30; i++) frame();  // settled on the floor
    const auto at_reset = centre();
    const auto reset_rgb = draw(view, "player_walk_reset.ppm");

    // One second of the look stick held forward.
    const Event forward{0, kAnalogue, kLookStick, fbits(0.0f), fbits(-1.0f), 0};
    ASSERT_NE(lo32(f_0019b0b0(t.addr(), gaddr(&forward), 0, 0, sp())) & 0xFF, 0u);
    for (int i = 0; i < 60; i++) frame();
    const auto walked = centre();
    const auto walked_rgb = draw(view, "player_walk_after_1s.ppm");

    // Where the capsule is: on the floor at the start, then well along +z at walking speed and
    // still on the floor, not sideways.
    EXPECT_NEAR(at_reset[0], kStartX, 0.02f);
    EXPECT_NEAR(at_reset[2], kStartZ, 0.02f);
    EXPECT_NEAR(at_reset[1] - reach, float(fixturelevel::GROUND.y1), 0.02f);
    EXPECT_GT(walked[2] - at_reset[2], 2.0f) << "one second of walking";
    EXPECT_LT(walked[2] - at_reset[2], 6.0f);
    EXPECT_NEAR(walked[0], kStartX, 0.05f);
    EXPECT_NEAR(walked[1], at_reset[1], 0.05f);

    // Each picture: the model where the capsule's centre projects, the background where the other
    // picture has it and above the head, the floor below the feet.
    const auto reset_px = to_pixel(at_reset[2], at_reset[1]), walked_px = to_pixel(walked[2], walked[1]);
    ASSERT_GT(std::abs(walked_px[0] - reset_px[0]), 8) << "the two positions lie apart on the screen";
    struct Shot {
        const char* name;
        const std::vector<u8>& rgb;
        std::array<float, 3> at;
        std::array<int, 2> here, other;
    } shots[] = {{"reset", reset_rgb, at_reset, reset_px, walked_px},
                 {"walked", walked_rgb, walked, walked_px, reset_px}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(is(pixel(s.rgb, s.here), kPlayerColour)) << text(pixel(s.rgb, s.here));
        EXPECT_TRUE(is(pixel(s.rgb, s.other), kBackground)) << text(pixel(s.rgb, s.other));
        EXPECT_TRUE(is(pixel(s.rgb, to_pixel(s.at[2], s.at[1] + reach + 0.5f)), kBackground));
        EXPECT_TRUE(is(pixel(s.rgb, to_pixel(s.at[2], -0.3f)), kFloorColour));
    }
    f_00059948(holder, 0, 0, 0, sp());
    drop(view);
}

}  // namespace
