// The 3D renderer on a real desktop driver (Mesa's software GL under Xvfb): a textured, tinted
// quad mesh drawn by a full frame (begin, camera, background clear, scene pass, end). The
// screenshot is checked against the quad's projected bounds computed here, and kept in the
// working directory (the build folder under ctest).
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "front/screenshot.h"
#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

// Draws one textured quad through a whole frame in a real window and compares the pixels read back
// with colours and bounds worked out by hand. SetUp builds a chain in which each part keeps to the
// address of the one before: the context, the GL backend, the state cache, then the renderer.
// TearDown takes it down from the renderer end. The test builds the scene objects, runs the frame
// and reads the result through shot(), whose rows run from the top.
constexpr int W = 64, H = 64;

class RendererWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("renderer", W, H, 16, ctx_);
        // A skip or fatal failure raised inside open_current only returns from that helper, so
        // both are tested for here. renderer_ is then still 0 and TearDown has nothing to release.
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        scenetest::ensure_environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        // The cache is given the address of the interface GL_IFACE_OFFSET bytes into the backend,
        // not the backend's own start.
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        // The list is global while cache_ belongs to the fixture, so TearDown has to empty the
        // list again or it would keep the address of a dead cache.
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
    }
    // The renderer is released first, while its context and cache still exist, and the context is
    // deleted before its window.
    void TearDown() override {
        if (renderer_) scene::release(renderer_, sp());
        f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    std::vector<u8> shot(const char* name) {
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        // The read gives four bytes a pixel and the file takes three, so alpha is dropped: pixel 1
        // goes from bytes 4 to 6 into bytes 3 to 5.
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[3 * i + c] = rgba[4 * i + c];
        // GL returns the bottom row first. The flip makes row 0 the top one, for the file and for
        // the returned pixels alike.
        ppm_flip_rows(rgb.data(), W, H, row.data());
        ppm_write(name, W, H, rgb.data());
        return rgb;
    }

    TestGlWindow window_;
    // As a member this is constructed before SetUp runs, so the variable is set by the time the
    // window is opened.
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
};

TEST_F(RendererWindow, TexturedTintedQuadCoversItsProjectedBounds) {
    FakeProvider provider(false);
    // The quad spans x in [-0.5, 0.75] and y in [-0.25, 0.5] of the identity camera's view.
    const float x0 = -0.5f, x1 = 0.75f, y0 = -0.25f, y1 = 0.5f;
    const u32 positions = float_array(4, 3, {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0});
    const u32 coords = float_array(4, 2, {0, 0, 1, 0, 0, 1, 1, 1});
    const u32 vb = vertex_buffer(positions);
    f_0036ebd8(vb, 0, coords, f(1.0f), StackArgs(sp(), {0u}).sp);
    // A 2 x 2 texture of one colour, tinted by half in green through the appearance's colour.
    const u32 img = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 2, 2, sp()));
    u8* texels = ptr<u8>(lo32(f_0036300c(img, 0, 0, 0, sp())));
    // All four texels are equal, so neither filtering nor the texture coordinates can change the
    // expected colour.
    for (int i = 0; i < 4; i++) texels[3 * i] = 200, texels[3 * i + 1] = 240, texels[3 * i + 2] = 40;
    const u32 tex = held(f_0036b2e0(scene::allocate_object(sizeof(Texture2D), sp()), img, 0, 0, sp()));
    const u32 app = appearance(0);
    f_00360c90(app, 0, tex, 0, sp());
    ref<Appearance>(app).colour[1] = 0.5f;
    const u32 ib = strip(0, 4);
    const u32 m = mesh(vb, ib, app);
    const u32 bg = held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
    f_00361794(bg, 0xFF102030, 0, 0, sp());

    SharedPtr none{0, 0};
    f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
    f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
    // The clear has to come before the mesh or it would wipe the quad.
    vcall(renderer_, rslot::SET_CAMERA, 0, 0, 0, sp());
    vcall(renderer_, rslot::CLEAR_BACKGROUND, bg, 0, 0, sp());
    vcall(renderer_, rslot::RENDER_NODE, m, 0, 0, sp());
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    const auto img_rgb = shot("renderer3d_quad.ppm");

    // Expected: texture x tint inside the projected bounds, the background outside.
    auto pixel = [&](int x, int y) {  // y from the top of the file
        const u8* p = &img_rgb[3 * (y * W + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto to_px = [](float ndc, int size) { return (ndc + 1) * 0.5f * float(size); };
    // For 64 pixels, -0.5 maps to 16 and 0.75 to 56, so columns 16 to 55 are covered. One pixel is
    // taken off each side, which leaves 17 to 54.
    const int left = int(to_px(x0, W)) + 1, right = int(to_px(x1, W)) - 2;
    // GL's y runs upwards and the file's downwards, so the upper edge y1 gives the top: 64 - 48 +
    // 1 = 17. The lower edge gives 64 - 24 - 2 = 38.
    const int top = H - int(to_px(y1, H)) + 1, bottom = H - int(to_px(y0, H)) - 2;
    // Green is 240 x 0.5 = 120, and the background is the clear colour without its high alpha
    // byte.
    const std::array<int, 3> quad = {200, 120, 40}, back = {0x10, 0x20, 0x30};
    auto close = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        for (int i = 0; i < 3; i++)
            if (std::abs(a[i] - b[i]) > 3) return false;
        return true;
    };
    int inside_bad = 0, outside_bad = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const bool in = x >= left && x <= right && y >= top && y <= bottom;
            // Pixels between the two tests belong to neither, for example columns 14 to 16, so the
            // rasterizer's choice at the edges does not matter.
            const bool out = x < left - 3 || x > right + 3 || y < top - 3 || y > bottom + 3;
            if (in && !close(pixel(x, y), quad)) inside_bad++;
            if (out && !close(pixel(x, y), back)) outside_bad++;
        }
    EXPECT_EQ(inside_bad, 0) << "centre pixel " << pixel(W * 5 / 8, H / 2)[0] << ","
                             << pixel(W * 5 / 8, H / 2)[1] << "," << pixel(W * 5 / 8, H / 2)[2];
    EXPECT_EQ(outside_bad, 0) << "corner pixel " << pixel(0, 0)[0] << "," << pixel(0, 0)[1] << ","
                              << pixel(0, 0)[2];

    for (u32 o : {m, ib, app, tex, img, vb, coords, positions, bg}) drop(o);
}

}  // namespace
