// Five entities with box bodies dropped on the fixture world's floor from different heights,
// stepped for two seconds, drawn on a real desktop driver (Mesa's software GL under Xvfb): each
// entity's model (a square the size of its box, front on) follows its body through the entity's
// motion state, and the screenshot shows every box where its rest position on the floor projects
// and the background where it was dropped from. The picture is kept in the build's artefacts
// folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../render/renderer3d_test_util.h"
#include "entity_fixture.h"
#include "front/screenshot.h"
#include "game/camera/animation_layout.h"

namespace {

using enttest::sp;
using scenetest::drop;

constexpr int W = 160, H = 120;
constexpr float HALF = 0.4f;
// World to the identity camera's view: a scale and a shift down, the floor's top at y = -0.7.
constexpr float SCALE = 0.12f, SHIFT_Y = -0.7f;
constexpr u32 kBackground = 0xFF102030, kBoxColour = 0xFFE0A020, kFloorColour = 0xFF208040;

std::array<int, 2> to_pixel(float x, float y) {
    const float nx = x * SCALE, ny = y * SCALE + SHIFT_Y;
    return {int(std::lround((nx + 1) * 0.5f * W)), int(std::lround(H - (ny + 1) * 0.5f * H))};
}

// A square in the xy plane of half size `half` around (cx, cy), of one colour.
struct Square {
    u32 positions, vb, ib, app, mesh;
    Square(float cx, float cy, float hx, float hy, u32 colour) {
        positions = r3test::float_array(
            4, 3, {cx - hx, cy - hy, 0, cx + hx, cy - hy, 0, cx - hx, cy + hy, 0, cx + hx, cy + hy, 0});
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

class EntityBoxesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("entity boxes", W, H, 16, ctx_);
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
        // The view: world units scaled into the identity camera's view and shifted down.
        Transform view{};
        f_0036b780(gaddr(&view), 0, 0, 0, sp());
        f_0036b4d8(gaddr(&view), 0, fbits(SHIFT_Y), 0, sp());
        f_0036b7bc(gaddr(&view), fbits(SCALE), fbits(SCALE), fbits(SCALE), sp());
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

TEST_F(EntityBoxesWindow, FiveDroppedBoxesRestOnTheFloorWhereTheyProject) {
    if (!win_) return;
    enttest::TestWorld w;
    w.floor();
    const float xs[5] = {-6, -3, 0, 3, 6}, heights[5] = {2, 3, 4, 5, 6};
    // The scene: a group holding the floor (its top at y = 0) and the five models.
    const u32 view = scenetest::held(f_003628a4(0, 0, 0, 0, sp()));
    Square floor(0, -1, 40, 1, kFloorColour);
    f_0036280c(view, floor.mesh, 0, 0, sp());
    std::vector<std::unique_ptr<Square>> models;
    std::vector<u32> boxes;
    for (int i = 0; i < 5; i++) {
        const u32 e = w.built();
        w.solid(e, HALF, 1.0f);
        const u32 body = ref<Entity>(e).body.ptr.obj;
        world_add_body(w.physics(), body, 1, -1);
        const GuestTransform start = enttest::at(xs[i], heights[i], 0);
        body_set_transform(body, gaddr(&start));
        models.push_back(std::make_unique<Square>(0, 0, HALF, HALF, kBoxColour));
        const u32 holder = ref<Entity>(e).model.ptr.obj;
        ASSERT_NE(holder, 0u);
        f_00059948(holder, models.back()->mesh, 0, 0, sp());
        f_0036280c(view, ref<ModelHolder>(holder).node, 0, 0, sp());
        vcall(e, EntitySlot::SetMotionTransform, gaddr(&start), 0, 0, sp());
        boxes.push_back(e);
    }
    w.step(120);  // two seconds

    const auto rgb = draw(view, "entity_boxes_rest.ppm");
    auto pixel = [&](std::array<int, 2> p) {
        const u8* c = &rgb[3 * (p[1] * W + p[0])];
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    auto is = [](std::array<int, 3> c, u32 argb) {
        const int want[3] = {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
        for (int i = 0; i < 3; i++)
            if (std::abs(c[i] - want[i]) > 8) return false;
        return true;
    };
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        // The body came to rest on the floor, upright where it fell.
        GuestTransform pose{};
        body_transform(ref<Entity>(boxes[i]).body.ptr.obj, gaddr(&pose));
        EXPECT_NEAR(pose.origin[0], xs[i], 0.05f);
        EXPECT_NEAR(pose.origin[1], HALF, 0.05f);
        // The model where that rest position projects, the background where the box started.
        const auto rest = to_pixel(xs[i], HALF), start = to_pixel(xs[i], heights[i]);
        EXPECT_TRUE(is(pixel(rest), kBoxColour)) << pixel(rest)[0] << "," << pixel(rest)[1] << "," << pixel(rest)[2];
        EXPECT_TRUE(is(pixel(start), kBackground));
        // Just above the box: background; just below the floor's top: the floor.
        EXPECT_TRUE(is(pixel(to_pixel(xs[i], 2 * HALF + 0.4f)), kBackground));
        EXPECT_TRUE(is(pixel(to_pixel(xs[i] + 1.5f, -0.3f)), kFloorColour));
    }
    for (u32 e : boxes) f_00059948(ref<Entity>(e).model.ptr.obj, 0, 0, 0, sp());
    drop(view);
}

}  // namespace
