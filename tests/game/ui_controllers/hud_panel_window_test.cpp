// The banner and the hint panel opening on a real desktop driver (Mesa's software GL under Xvfb):
// each is shown through its layout in the UI manager's table, stepped by a test clock and drawn
// through the 2D renderer over black at the start, the middle and the end of its opening. Every
// picture is checked against the rectangles and the fade the test computes from the clock (the
// banner's fade over 200 ms; the hint's slide elements coming in from both sides and its fade
// elements fading in over the second half of its 400 ms), and kept in the build's artefacts folder.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../render/renderer3d_test_util.h"
#include "front/screenshot.h"
#include "game/gldevice/gl_device.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_controllers/hint_panel.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;
using uitest::Kind;

namespace {

constexpr int W = 320, H = 240;
// The 2D pass blends with (one, one minus source alpha): a colour's alpha shows as the share of
// the background it covers, so black elements over a white ground show their opacity as ink.
constexpr u32 kGround = 0xFFFFFFFFu, kInk = 0xFF000000u;

// A rectangle in window pixels, rows from the top.
struct Rect {
    float x0, y0, x1, y1;
    Rect moved(float dx) const { return {x0 + dx, y0, x1 + dx, y1}; }
};

class HudPanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        environment();
        gl_reset_for_tests();
        window_.open_current("hud panels", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
    }
    void TearDown() override {
        for (auto& [name, l] : registered_) {
            register_layout(name, SharedPtr{0, 0});
            uitest::release(l);
        }
        if (renderer_) scene::release(renderer_, sp());
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (window_.win) SDL_DestroyWindow(window_.win);
        SDL_Quit();
    }

    static u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }
    // Stores `layout` under `name` in the UI manager's table.
    static void register_layout(const std::u16string& name, const SharedPtr& layout) {
        WString w = uitest::text(name);
        const u32 slot = lo32(f_0031de10(manager() + offsetof(UiManager, layouts), gaddr(&w), 0, 0, sp()));
        uielem::assign_shared(ref<SharedPtr>(slot), layout, sp());
        uitest::free_text(w);
    }
    SharedPtr new_registered(const std::u16string& name) {
        SharedPtr l = uitest::new_layout(name);
        register_layout(name, l);
        registered_.push_back({name, l});
        return l;
    }

    // One frame: the white ground, then `draw`(2D renderer), read back as RGB rows from the top and kept.
    template <class Draw>
    std::vector<u8> frame(const char* name, Draw draw) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), W, H, 0, sp());
        vcall(renderer_, rslot::SET_CAMERA, camera, 0, 0, sp());
        const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp()));
        u32 word = renderer_;
        f_00356370(r2d, gaddr(&word), 0, 0, sp());
        f_00353d90(r2d, kGround, 0, 0, sp());
        f_003571fc(r2d, fbits(0.0f), fbits(0.0f), fbits(float(W)), StackArgs(sp(), {fbits(float(H))}).sp);
        draw(r2d);
        f_00354ec8(r2d, 0, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(rgb.data(), W, H, row.data());
        mkdir(CV_ARTEFACT_DIR, 0755);
        ppm_write((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), W, H, rgb.data());
        return rgb;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
    std::vector<std::pair<std::u16string, SharedPtr>> registered_;
};

// A black rectangle element over `r` in `layout`; its address.
u32 add_ink(const SharedPtr& layout, const std::u16string& name, const Rect& r) {
    const u32 e = uitest::add(layout, Kind::Rect, name);
    uitest::add_point(e, r.x0, r.y0);
    uitest::add_point(e, r.x1, r.y1);
    uielem::vis(e).colour = kInk;
    return e;
}

// How far a pixel is below the white ground.
int ink(const std::vector<u8>& pic, int x, int y) {
    const u8* p = &pic[3 * (y * W + x)];
    return 255 - std::max({int(p[0]), int(p[1]), int(p[2])});
}
// Pixels inside `r` (shrunk by 2 px, cut to the window) whose ink is off `expected` by more
// than the blend's rounding.
int off_inside(const std::vector<u8>& pic, const Rect& r, int expected) {
    int n = 0;
    for (int y = std::max(0, int(r.y0) + 2); y < std::min(H, int(r.y1) - 2); y++)
        for (int x = std::max(0, int(r.x0) + 2); x < std::min(W, int(r.x1) - 2); x++)
            n += std::abs(ink(pic, x, y) - expected) > 4;
    return n;
}
// Inked pixels in the 2 px bands just left and right of `r` (cut to the window): the rectangle ends
// where it should.
int inked_beside(const std::vector<u8>& pic, const Rect& r) {
    int n = 0;
    for (int y = std::max(0, int(r.y0) + 2); y < std::min(H, int(r.y1) - 2); y++)
        for (int x : {int(r.x0) - 3, int(r.x0) - 2, int(r.x1) + 1, int(r.x1) + 2})
            if (x >= 0 && x < W) n += ink(pic, x, y) > 4;
    return n;
}
int inked_total(const std::vector<u8>& pic) {
    int n = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) n += ink(pic, x, y) > 4;
    return n;
}
// The pixel count of a rectangle cut to the window.
int area_within(const Rect& r) {
    const float w = std::min(r.x1, float(W)) - std::max(r.x0, 0.0f), h = r.y1 - r.y0;
    return w > 0 ? int(w * h) : 0;
}

TEST_F(HudPanelWindow, BannerFadesItsRectangleInOverItsOpening) {
    if (IsSkipped() || HasFatalFailure()) return;
    const Rect box{40, 30, 200, 90};
    SharedPtr layout = new_registered(banner::kLayout);
    add_ink(layout, u"band", box);
    alignas(8) static BannerScreen b;
    f_001d71cc(gaddr(&b), 0, 0, 0, sp());
    f_001ed328(gaddr(&b), W, H, 0, sp());
    f_001d7314(gaddr(&b), 0, 0, 0, sp());
    ASSERT_EQ(b.root.ptr.obj, layout.obj);

    struct Shot {
        const char* name;
        s32 step;
    };
    const Shot shots[] = {{"banner_start.ppm", 0}, {"banner_middle.ppm", 100}, {"banner_end.ppm", 100}};
    s32 clock = 0;
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        f_001d7870(gaddr(&b), u32(s.step), 0, 0, sp());
        clock += s.step;
        const float fade = banner::kInFrom + (banner::kInTo - banner::kInFrom) *
                                                 float(std::min(clock, banner::kInMs)) / banner::kInMs;
        const auto pic = frame(s.name, [&](u32 r2d) { f_001d7150(gaddr(&b), r2d, 0, 0, sp()); });
        const int expected = int(255.0f * fade + 0.5f);
        EXPECT_EQ(off_inside(pic, box, expected), 0) << "fade " << fade;
        EXPECT_EQ(inked_beside(pic, box), 0);
        if (expected > 4) {
            EXPECT_NEAR(inked_total(pic), area_within(box), 2 * (box.x1 - box.x0 + box.y1 - box.y0));
        } else {
            EXPECT_EQ(inked_total(pic), 0);
        }
    }
    EXPECT_EQ(b.state, BannerState::Shown);
    f_001d7154(gaddr(&b), 0, 0, 0, sp());
}

TEST_F(HudPanelWindow, HintSlidesAndFadesItsElementsInOverItsOpening) {
    if (IsSkipped() || HasFatalFailure()) return;
    // Slide 1 comes in from the right, slide 2 from the left; the fade elements fade in place. Each
    // sits in a box over the whole window.
    const Rect items[4] = {{20, 20, 100, 60}, {200, 80, 280, 120}, {40, 150, 100, 200}, {200, 150, 260, 200}};
    SharedPtr root = new_registered(hint::kFullLayout);
    std::vector<SharedPtr> lists;
    for (int i = 0; i < 4; i++) {
        SharedPtr inner = uitest::new_layout(std::u16string(hint::kCommonBoxes[i]) + u"_list");
        add_ink(inner, hint::kCommonItems[i], items[i]);
        SharedPtr box = uitest::container(inner, hint::kCommonBoxes[i]);
        uitest::add_point(box.obj, 0, 0);
        uitest::add_point(box.obj, W, H);
        uitest::append(root, box);
        uitest::release(box);
        lists.push_back(inner);
    }
    alignas(8) static HintPanel h;
    f_001db1bc(gaddr(&h), 0, 0, 0, sp());
    f_001ed328(gaddr(&h), W, H, 0, sp());
    {
        WString mode = uitest::text(u"plain"), name = uitest::text(hint::kFullLayout),
                k1 = uitest::text(u"k1"), k2 = uitest::text(u"k2");
        StackArgs st(sp(), {gaddr(&k1), 5000});
        f_001de344(gaddr(&h), gaddr(&mode), gaddr(&name), gaddr(&k2), st.sp);
        for (WString* w : {&mode, &name, &k1, &k2}) uitest::free_text(*w);
    }
    ASSERT_EQ(h.root.ptr.obj, root.obj);
    ASSERT_EQ(h.phase, HintPhase::Opening);

    // The default mode's clock: the fade moves by the step, the common tracks by twice the step.
    // A track is keyed (0, from), (400, from), (800, to) and steps as keyed tweens do: a step
    // that passes a key's time enters the next key with the whole step counted in it.
    struct Track {
        float from, to;
        s32 keys[3] = {0, 400, 400};  // each key's time from the previous one
        float values[3];
        int index = 0;
        s32 in_key = 0, elapsed = 0, duration = 0;
        float start, end;
        Track(float a, float b) : from(a), to(b), values{a, a, b}, start(a), end(a) {}
        float value() const {
            if (duration == 0 || elapsed == duration) return end;
            const float t = float(elapsed) / float(duration);
            return start * (1.0f - t) + end * t;
        }
        void step(s32 dt) {
            in_key += dt;
            if (in_key > keys[index] && index < 2) {
                index++;
                in_key = 0;
                if (values[index] != end) {
                    start = value();
                    end = values[index];
                    elapsed = 0;
                    duration = keys[index];
                }
            }
            elapsed = std::min(elapsed + dt, duration);
        }
        bool done() const { return index == 2 && in_key > keys[2]; }
    };
    Track tracks[4] = {
        {hint::kSlideA, hint::kZ}, {-hint::kSlideA, hint::kZ}, {hint::kZ, hint::kS}, {hint::kZ, hint::kS}};
    struct Shot {
        const char* name;
        int frames;  // of 50 ms before the picture
    };
    const Shot shots[] = {{"hint_start.ppm", 0}, {"hint_middle.ppm", 7}, {"hint_end.ppm", 5}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        if (s.frames == 0) f_001e26fc(gaddr(&h), 0, 0, 0, sp());  // a first update lets the panel draw
        for (int i = 0; i < s.frames; i++) {
            f_001e26fc(gaddr(&h), 50, 0, 0, sp());
            for (Track& t : tracks) t.step(100);
        }
        const float shift[4] = {tracks[0].value(), tracks[1].value(), 0, 0};
        const auto pic = frame(s.name, [&](u32 r2d) { f_001d80a0(gaddr(&h), r2d, 0, 0, sp()); });
        int area = 0;
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const float fade = tracks[i < 2 ? 2 : 3].value();
            const int expected = int(255.0f * fade + 0.5f);
            const Rect r = items[i].moved(shift[i] * W);  // shifts are in widths of the box
            EXPECT_EQ(off_inside(pic, r, expected), 0) << "shift " << shift[i] << " fade " << fade;
            if (expected > 4) {
                EXPECT_EQ(inked_beside(pic, r), 0);
                area += area_within(r);
            }
        }
        EXPECT_NEAR(inked_total(pic), area, 600);  // the rectangles and nothing else
    }
    for (const Track& t : tracks) EXPECT_TRUE(t.done());
    EXPECT_EQ(h.phase, HintPhase::Shown);
    f_001dacfc(gaddr(&h), 0, 0, 0, sp());
    for (SharedPtr& l : lists) uitest::release(l);
}

}  // namespace
