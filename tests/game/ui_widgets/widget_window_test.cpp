// Buttons on a real desktop driver (Mesa's software GL under Xvfb): a radio group of three buttons,
// each bound to a container holding its on art and its off art, is drawn through the 2D renderer
// and the GL renderer; the screenshot shows each button's look in the rectangle computed here,
// and after a scripted tap the tapped button shows its on art. The screenshots are kept in the
// working directory (the build folder under ctest).
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "front/screenshot.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "widget_test_util.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

using namespace wtest;

namespace {

constexpr int W = 96, H = 96;
constexpr int kRows = 3, kRowH = 24, kRowW = 80;
// Element colours are words with red in the low byte (alpha, blue, green, red from the top).
constexpr u32 ON_COLOUR = 0xFF1020E0, OFF_COLOUR = 0xFFC04010, BACK_COLOUR = 0xFF000000;
using Rgb = std::array<int, 3>;
constexpr Rgb rgb(u32 c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }

// A rectangle element of one colour over (0, 0)-(kRowW, kRowH) of its parent.
u32 rect(const SharedPtr& layout, const std::u16string& name, u32 colour) {
    const u32 e = uitest::add(layout, uitest::Kind::Rect, name);
    uitest::add_point(e, 0, 0);
    uitest::add_point(e, kRowW, kRowH);
    ref<UiVisualElement>(e).colour = colour;
    return e;
}

// A button of the two-look class: +188 its on art, +200 its off art, drawn through its container.
struct LookButton {
    alignas(8) u8 bytes[256] = {};
    SharedPtr layout, box;
    u32 on = 0, off = 0;
    LookButton() {
        static u32 table[14];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            std::copy(screens::vt_ButtonWidget, screens::vt_ButtonWidget + 14, table);
            table[WidgetSlot::SetVisual] = ktest::stub_of("two_look_visual", f_000d6e14);
            built_for = ktest::load_generation();
        }
        layout = uitest::new_layout();
        on = rect(layout, u"on", ON_COLOUR);
        off = rect(layout, u"off", OFF_COLOUR);
        box = uitest::container(layout);
        uitest::add_point(box.obj, 0, 0);
        uitest::add_point(box.obj, kRowW, kRowH);
        ButtonWidget& b = ref<ButtonWidget>(addr());
        b.base.vtable = gaddr(table);
        b.base.enabled = 1;
        b.base.parent[2] = float(kRowW);
        b.base.parent[3] = float(kRowH);
        b.pointer = -1;
        b.min_press_time = 200;
        b.base.container.ptr.obj = box.obj;
        b.main.ptr.obj = box.obj;
        ref<u32>(addr() + 188) = on;
        ref<u32>(addr() + 192) = box.obj;  // measured by the group
        ref<u32>(addr() + 200) = off;
        f_000d6e14(addr(), 0, 0, 0, sp());  // the off look
    }
    ~LookButton() {
        uitest::release(box);
        uitest::release(layout);
    }
    u32 addr() { return gaddr(bytes); }
};

class WidgetWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open("widgets", W, H, 16);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        ctx_ = SDL_GL_CreateContext(win_);
        ASSERT_TRUE(ctx_) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(win_, ctx_), 0) << SDL_GetError();
        gl_load_entry_points(SDL_GL_GetProcAddress);
        environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
        r2d_ = scene::allocate_object(sizeof(Renderer2D), sp());
        f_003559c8(r2d_, 0, 0, 0, sp());
    }
    void TearDown() override {
        f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    // One frame of the group over a black screen; the picture, rows from the top.
    std::vector<u8> frame(u32 group, const char* name) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), W, H, 0, sp());
        vcall(renderer_, rslot::SET_CAMERA, camera, 0, 0, sp());
        u32 word = renderer_;
        f_00356370(r2d_, gaddr(&word), 0, 0, sp());
        f_00353d90(r2d_, BACK_COLOUR, 0, 0, sp());
        f_003571fc(r2d_, fbits(0.0f), fbits(0.0f), fbits(float(W)), StackArgs(sp(), {fbits(float(H))}).sp);
        f_000dc848(group, r2d_, 0, fbits(0.0f),
                   StackArgs(sp(), {fbits(0.0f), fbits(float(W)), fbits(float(H))}).sp);
        f_00354ec8(r2d_, 0, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), out(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) out[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(out.data(), W, H, row.data());
        ppm_write(name, W, H, out.data());
        return out;
    }
    static Rgb at(const std::vector<u8>& img, int x, int y) {
        const u8* p = &img[3 * (y * W + x)];
        return {p[0], p[1], p[2]};
    }
    // Pixels of the row's rectangle (a pixel in from its edges) that are not `want`.
    static int wrong_in_row(const std::vector<u8>& img, int row, const Rgb& want) {
        int bad = 0;
        for (int y = row * kRowH + 1; y < (row + 1) * kRowH - 1; y++)
            for (int x = 1; x < kRowW - 1; x++) {
                const Rgb p = at(img, x, y);
                for (int c = 0; c < 3; c++)
                    if (std::abs(p[c] - want[c]) > 3) {
                        bad++;
                        break;
                    }
            }
        return bad;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0, r2d_ = 0;
};

TEST_F(WidgetWindow, EachButtonShowsItsLookAndATapShowsThePressedLook) {
    std::vector<std::unique_ptr<LookButton>> buttons;
    std::vector<ElementRef> refs;
    for (int i = 0; i < kRows; i++) buttons.push_back(std::make_unique<LookButton>());
    for (auto& b : buttons) refs.push_back({{b->addr(), 0}, 0});
    alignas(8) u8 group[128] = {};
    ref<u32>(gaddr(group) + 92) = gaddr(refs.data());
    ref<u32>(gaddr(group) + 96) = gaddr(refs.data() + refs.size());

    const auto before = frame(gaddr(group), "widget_buttons_idle.ppm");
    for (int r = 0; r < kRows; r++) EXPECT_EQ(wrong_in_row(before, r, rgb(OFF_COLOUR)), 0) << "row " << r;
    EXPECT_EQ(at(before, W - 2, H - 2), rgb(BACK_COLOUR));

    // A press on the middle button shows its on art while the finger is down.
    UiInputEvent down{0, UiEventKind::Down, 10, kRowH + 5, 0, 0};
    f_000e0480(gaddr(group), gaddr(&down), 0, 0, sp());
    const auto pressed = frame(gaddr(group), "widget_buttons_pressed.ppm");
    EXPECT_EQ(wrong_in_row(pressed, 0, rgb(OFF_COLOUR)), 0);
    EXPECT_EQ(wrong_in_row(pressed, 1, rgb(ON_COLOUR)), 0);
    EXPECT_EQ(wrong_in_row(pressed, 2, rgb(OFF_COLOUR)), 0);
}

}  // namespace
