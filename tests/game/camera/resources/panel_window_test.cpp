// The model display panel on a real desktop driver (Mesa's software GL under Xvfb): a model from
// the model writer turns in the panel's content scene, the panel's render texture captures it
// into its texture (a framebuffer object of the GL renderer, which is the render object the
// capture is given) and reads the pixels back, and the panel's scene shows the texture on its
// quad over the screen. The screenshot of the last frame is kept under the build's artefact
// folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../../render/renderer3d_test_util.h"
#include "front/screenshot.h"
#include "game/camera/resources/render_interface.h"
#include "game/camera/resources/render_texture.h"
#include "game/core/kernel_types.h"
#include "game/render/renderer2d_types.h"
#include "resource_test_util.h"

extern u32 vt_ModelViewerPanel[];
extern u32 vt_CallbackRenderTexture[];

namespace {

using namespace restest;
using r3test::FakeProvider;
using scenetest::held;

constexpr int W = 96, H = 96;    // the window
constexpr int TW = 48, TH = 48;  // the panel's texture
constexpr int QX = 16, QY = 8;   // the quad's centre from the window's centre, in pixels

// Colours: the model's vertex colour (an RGBA word, as model files hold it) and the backgrounds'
// (ARGB words), and the bytes they give.
constexpr u32 MODEL_RGBA = 0xE08020FF, CONTENT_ARGB = 0xFF183050, SCREEN_ARGB = 0xFF404040;
using Rgb = std::array<int, 3>;
constexpr Rgb rgb_of(u32 argb) { return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)}; }
constexpr Rgb MODEL = rgb_of(MODEL_RGBA >> 8);
bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Panel layout (the offsets its constructor uses).
constexpr u32 PANEL_SIZE = 136, PANEL_SCENE = 8, PANEL_TEXTURE = 92, PANEL_QUAD = 132;
constexpr u32 SCENE_SIZE = 84, SCENE_CAMERA = 8, SCENE_BACKGROUND = 12, SCENE_HOLDER = 16;
constexpr u32 SCENE_HOLDER_NODE = SCENE_HOLDER + 8;
constexpr u32 CALLBACK_MANAGER = 24;

// The panel's content callback: the content scene drawn through the interface.
u32 g_content_scene = 0;
u64 content_invoke(u32, u32 interface_ref, u32 value, u32, u32 sp_) {
    return f_000637fc(g_content_scene, interface_ref, value, 0, sp_);
}
u64 content_manager(u32, u32, u32, u32, u32) { return 0; }

class PanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("panel", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        camtest::ensure_environment();
        // The screen's size, which the renderer takes when the screen is bound again.
        saved_display_ = {g_kernel.display_a, g_kernel.display_b};
        g_kernel.display_a = W;
        g_kernel.display_b = H;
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
        f_003759e4(0, 0, 0, 0, sp());
        if (saved_display_) std::tie(g_kernel.display_a, g_kernel.display_b) = *saved_display_;
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    // The window's pixels, bottom row first (GL order).
    std::vector<Rgb> screen() {
        std::vector<u8> rgba(W * H * 4);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        std::vector<Rgb> out(W * H);
        for (int i = 0; i < W * H; i++) out[size_t(i)] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
        return out;
    }
    static void keep_screenshot(const std::vector<Rgb>& pixels, const char* name) {
        std::vector<u8> rgb(W * H * 3), row(W * 3);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[size_t(3 * i + c)] = u8(pixels[size_t(i)][size_t(c)]);
        ppm_flip_rows(rgb.data(), W, H, row.data());
        mkdir(CV_ARTEFACT_DIR, 0755);
        ppm_write((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), W, H, rgb.data());
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
    std::optional<std::pair<u32, u32>> saved_display_;

    void turn_the_model_in_the_panel(bool framebuffers, const char* screenshot);
};

// The panel as its constructor makes it, but for the camera fit: the constructor asks the game
// application for the display size, whose first use is not translated yet, so the fit the
// constructor makes (a parallel camera as tall as the display in pixels, at the origin) is made
// here for the window.
void assemble_panel(u32 p) {
    ref<u32>(p) = gaddr(vt_ModelViewerPanel);
    const u32 scene_at = p + PANEL_SCENE, texture = p + PANEL_TEXTURE;
    f_00063958(scene_at, 0, 0, 0, sp());
    f_00055db4(texture, 0, 0, 0, sp());
    ref<u32>(texture) = gaddr(vt_CallbackRenderTexture);
    f_0005d354(p + PANEL_QUAD, 0, 0, 0, sp());
    const u32 camera = ref<u32>(scene_at + SCENE_CAMERA);
    f_0036193c(camera, f(float(H)), f(float(W) / float(H)), f(-100.0f), StackArgs(sp(), {f(100.0f)}).sp);
    f_0036bc00(camera, f(0), f(0), f(0), sp());
    f_0036280c(ref<u32>(scene_at + SCENE_HOLDER_NODE), ref<u32>(p + PANEL_QUAD), 0, 0, sp());
}

// With framebuffer objects the capture draws straight into the texture; without them it draws
// on the screen, reads the pixels back and has the texture uploaded again from them.
void PanelWindow::turn_the_model_in_the_panel(bool framebuffers, const char* screenshot) {
    FakeProvider provider(framebuffers);
    Registry registry;
    animmodel::Options model;
    model.bones = 3;  // a ribbon one unit wide and two tall, from the origin up
    model.blend_node = false;
    model.colour = MODEL_RGBA;
    registry.model("ribbon.m3g", animmodel::write(model));

    // The content: the model in a viewer scene of its own, seen by a parallel camera five units
    // tall, over a background that clears to its colour.
    alignas(8) static u8 content[SCENE_SIZE];
    const u32 c = gaddr(content);
    f_00063958(c, 0, 0, 0, sp());
    {
        Text name(u"ribbon.m3g");
        f_0005f200(c + SCENE_HOLDER, name.addr(), 0, 0, sp());
    }
    const u32 model_node = ref<u32>(c + SCENE_HOLDER_NODE);
    ASSERT_TRUE(lo32(f_000594d4(c + SCENE_HOLDER, 0, 0, 0, sp()))) << "the model is loaded";
    const u32 content_background = ref<u32>(c + SCENE_BACKGROUND);
    f_00361794(content_background, CONTENT_ARGB, 0, 0, sp());
    f_0036179c(content_background, 1, 0, 0, sp());
    f_003617a4(content_background, 1, 0, 0, sp());
    f_0036193c(ref<u32>(c + SCENE_CAMERA), f(5.0f), f(1.0f), f(-100.0f), StackArgs(sp(), {f(100.0f)}).sp);
    g_content_scene = c;

    // The panel: its texture's content is the callback, its quad placed in pixels.
    alignas(8) static u8 panel[PANEL_SIZE];
    const u32 p = gaddr(panel);
    std::fill(std::begin(panel), std::end(panel), 0);
    assemble_panel(p);
    const u32 texture = p + PANEL_TEXTURE;
    static u32 callback_table[2];
    callback_table[0] = ktest::stub_of("panel_content_manager", content_manager);
    callback_table[1] = ktest::stub_of("panel_content", content_invoke);
    ref<u32>(texture + CALLBACK_MANAGER) = gaddr(callback_table);
    ref<RenderTexture>(texture).width = TW;
    ref<RenderTexture>(texture).height = TH;

    u32 holder = renderer_;  // the reference to the render object the operations take
    f_00056314(texture, gaddr(&holder), 1, 0, sp());  // with a depth buffer; captures once
    const u32 target = ref<RenderTexture>(texture).target.ptr.obj;
    ASSERT_NE(target, 0u);
    ASSERT_EQ(ref<u32>(target), gaddr(vt_RenderTarget)) << "the GL renderer's own render target";
    ASSERT_TRUE(lo32(f_0038b46c(target, 0, 0, 0, sp()))) << "the framebuffer is complete";
    EXPECT_EQ(ref<RenderTarget>(target).framebuffer != 0, framebuffers);
    const u32 colour_texture = lo32(f_00055780(texture, 0, 0, 0, sp()));
    ASSERT_NE(colour_texture, 0u);
    const u32 app = lo32(f_00365b30(ref<u32>(p + PANEL_QUAD), 0, 0, 0, sp()));
    ASSERT_NE(app, 0u);
    f_00360c90(app, 0, colour_texture, 0, sp());
    const u32 quad_node = ref<u32>(p + PANEL_SCENE + SCENE_HOLDER_NODE);
    f_0036bb94(quad_node, f(TW / 2.0f), f(TH / 2.0f), f(1.0f), sp());
    f_0036bc00(quad_node, f(float(QX)), f(float(QY)), f(0), sp());
    const u32 image = lo32(f_0036b0b8(colour_texture, 0, 0, 0, sp()));
    const u8* captured = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));

    // The screen under the panel: cleared to its colour before the panel's scene is drawn.
    const u32 screen_background =
        held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
    f_00361794(screen_background, SCREEN_ARGB, 0, 0, sp());

    // The quad's pixels on the screen (GL order), and the texel each shows: the capture stands
    // upright on the quad, as the content camera saw it, its first row (the bottom row, GL's
    // order) at the bottom.
    const int x0 = W / 2 + QX - TW / 2, y0 = H / 2 + QY - TH / 2;
    auto texel = [&](int i, int j) {
        const u8* t = captured + 4 * (j * TW + i);
        return Rgb{t[0], t[1], t[2]};
    };

    std::vector<std::vector<u8>> captures;
    std::vector<Rgb> last;
    for (const float angle : {0.0f, 35.0f, 70.0f}) {
        f_0036c128(model_node, f(angle), f(0), f(0), StackArgs(sp(), {f(1.0f)}).sp);
        f_000560e8(texture, gaddr(&holder), 0, 0, sp());
        EXPECT_EQ(ref<RenderTexture>(texture).target.ptr.obj, target) << "the target stays valid";
        EXPECT_EQ(ref<GlesRenderer>(renderer_).render_target.obj, 0u) << "the screen is bound again";
        captures.emplace_back(captured, captured + 4 * TW * TH);
        vcall(renderer_, rslot::CLEAR_BACKGROUND, screen_background, 0, 0, sp());
        f_000637fc(p + PANEL_SCENE, gaddr(&holder), 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        last = screen();

        int model_texels = 0, background_texels = 0;
        for (int k = 0; k < TW * TH; k++) {
            const Rgb t{captured[4 * k], captured[4 * k + 1], captured[4 * k + 2]};
            model_texels += near(t, MODEL);
            background_texels += near(t, rgb_of(CONTENT_ARGB));
        }
        EXPECT_GT(model_texels, 100) << "angle " << angle << ": the model is in the capture";
        EXPECT_GT(background_texels, TW * TH / 2) << "angle " << angle;

        // The ribbon stands from the content camera's centre up (turned, a corner dips a little
        // below it): nothing of it in the capture's lowest quarter, and on the screen nothing in
        // the quad's lowest quarter and most of it in the quad's upper half.
        int model_low_texels = 0;
        for (int k = 0; k < TW * TH / 4; k++)
            model_low_texels += near(Rgb{captured[4 * k], captured[4 * k + 1], captured[4 * k + 2]}, MODEL);
        EXPECT_EQ(model_low_texels, 0) << "angle " << angle << ": the capture's lowest quarter";
        int model_low = 0, model_high = 0;
        for (int j = 1; j < TH - 1; j++)
            for (int i = 1; i < TW - 1; i++) {
                const bool m = near(last[size_t((y0 + j) * W + x0 + i)], MODEL);
                if (j < TH / 4) model_low += m;
                if (j >= TH / 2) model_high += m;
            }
        EXPECT_EQ(model_low, 0) << "angle " << angle << ": the quad's lowest quarter holds no model";
        EXPECT_GT(model_high, 100) << "angle " << angle << ": the model stands in the quad's upper half";

        int unequal = 0, model_inside = 0, model_outside = 0, screen_wrong = 0;
        Rgb first_unequal_screen{}, first_unequal_texel{};
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const Rgb s = last[size_t(y * W + x)];
                const int i = x - x0, j = y - y0;
                const bool inside = i >= 0 && i < TW && j >= 0 && j < TH;
                const bool border =
                    i >= -1 && i <= TW && j >= -1 && j <= TH && !(i > 0 && i < TW - 1 && j > 0 && j < TH - 1);
                if (border) continue;  // the quad's edge pixels
                if (inside) {
                    model_inside += near(s, MODEL);
                    if (!near(s, texel(i, j), 1)) {
                        if (!unequal) first_unequal_screen = s, first_unequal_texel = texel(i, j);
                        unequal++;
                    }
                } else {
                    model_outside += near(s, MODEL);
                    screen_wrong += !near(s, rgb_of(SCREEN_ARGB));
                }
            }
        EXPECT_EQ(unequal, 0) << "angle " << angle << ": screen " << first_unequal_screen[0] << ","
                              << first_unequal_screen[1] << "," << first_unequal_screen[2] << " texel "
                              << first_unequal_texel[0] << "," << first_unequal_texel[1] << ","
                              << first_unequal_texel[2];
        EXPECT_GT(model_inside, 100) << "angle " << angle << ": the model's colour in the panel";
        EXPECT_EQ(model_outside, 0) << "angle " << angle;
        EXPECT_EQ(screen_wrong, 0) << "angle " << angle << ": the screen outside the panel";
    }
    keep_screenshot(last, screenshot);
    EXPECT_NE(captures[0], captures[1]) << "the model turns";
    EXPECT_NE(captures[1], captures[2]);

    g_content_scene = 0;
    f_000649b0(p, 0, 0, 0, sp());
    f_000638f0(c, 0, 0, 0, sp());
    drop(screen_background);
}

TEST_F(PanelWindow, AModelTurningInThePanelIsOnTheScreenAsTheCaptureHoldsIt) {
    turn_the_model_in_the_panel(true, "panel_model_turning.ppm");
}

TEST_F(PanelWindow, WithoutFramebufferObjectsTheCaptureIsReadFromTheScreenAndUploaded) {
    turn_the_model_in_the_panel(false, "panel_model_turning_no_fbo.ppm");
}

}  // namespace
