// Widgets on a real desktop driver (Mesa's software GL under Xvfb), drawn through the 2D renderer
// and the GL renderer: a radio group of three buttons, each bound to a container holding its on
// art and its off art, shows each button's look in the rectangle computed here and, after a
// scripted tap, the tapped button's on art; a slider shows its track and its fill up to the value
// a scripted drag set; a scrolling panel of rows shows the rows moved by a scripted drag and
// clipped to its window. The screenshots are kept in the working directory (the build folder
// under ctest).
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <functional>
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
// Element colours are words in the 2D renderer's byte order (red in the lowest byte), as the UI
// document's loader gives them.
constexpr u32 ON_COLOUR = 0xFF1020E0, OFF_COLOUR = 0xFFC04010, BACK_COLOUR = 0xFF000000;
using Rgb = std::array<int, 3>;
constexpr Rgb rgb(u32 c) { return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)}; }

// A rectangle element of one colour over (x0, y0)-(x1, y1) of its parent, or over all of it.
u32 rect_at(const SharedPtr& layout, const std::u16string& name, u32 colour, float x0, float y0, float x1,
            float y1, float anchor = 0) {
    const u32 e = uitest::add(layout, uitest::Kind::Rect, name);
    uitest::add_point(e, x0, y0);
    uitest::add_point(e, x1, y1, anchor, anchor);
    ref<UiVisualElement>(e).colour = colour;
    return e;
}
// Over (0, 0)-(kRowW, kRowH) of its parent.
u32 rect(const SharedPtr& layout, const std::u16string& name, u32 colour) {
    return rect_at(layout, name, colour, 0, 0, kRowW, kRowH);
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
        window_.open_current("widgets", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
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
        return frame_of([&] { draw_at_origin(f_000dc848, group); }, name);
    }
    // Draws with a widget's draw operation at (0, 0) in the window's size.
    void draw_at_origin(fn_t draw, u32 widget) {
        draw(widget, r2d_, 0, fbits(0.0f),
             StackArgs(sp(), {fbits(0.0f), fbits(float(W)), fbits(float(H))}).sp);
    }
    std::vector<u8> frame_of(const std::function<void()>& draw, const char* name) {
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
        draw();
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
    static bool near(const Rgb& p, const Rgb& want) {
        for (int c = 0; c < 3; c++)
            if (std::abs(p[c] - want[c]) > 3) return false;
        return true;
    }
    // Pixels of the rectangle [x0, x1) x [y0, y1), a pixel in from its edges, that are not `want`.
    static int wrong_in(const std::vector<u8>& img, int x0, int y0, int x1, int y1, const Rgb& want) {
        int bad = 0;
        for (int y = y0 + 1; y < y1 - 1; y++)
            for (int x = x0 + 1; x < x1 - 1; x++) bad += !near(at(img, x, y), want);
        return bad;
    }
    // Pixels of the row's rectangle (a pixel in from its edges) that are not `want`.
    static int wrong_in_row(const std::vector<u8>& img, int row, const Rgb& want) {
        return wrong_in(img, 0, row * kRowH, kRowW, (row + 1) * kRowH, want);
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

// The slider's parts: a track and, in a bar over the track, a fill whose right edge follows the
// value (the fill operation is the slider's reaction to a stored value).
constexpr u32 TRACK_COLOUR = 0xFF606060, FILL_COLOUR = 0xFF20C020;
constexpr int kTrackX = 8, kTrackY = 40, kTrackW = 80, kTrackH = 16;

TEST_F(WidgetWindow, ASliderShowsItsTrackAndItsFillUpToTheDraggedValue) {
    static u32 table[14];
    std::copy(screens::vt_SliderWidget, screens::vt_SliderWidget + 14, table);
    table[10] = ktest::stub_of("slider_fill", f_000db344);

    SharedPtr parts = uitest::new_layout(), bar_parts = uitest::new_layout();
    rect_at(parts, u"track", TRACK_COLOUR, kTrackX, kTrackY, kTrackX + kTrackW, kTrackY + kTrackH);
    const u32 fill = rect_at(bar_parts, u"fill", FILL_COLOUR, 0, 0, 0, 0, 1);  // all of the bar
    SharedPtr bar = uitest::container(bar_parts, u"bar");
    uitest::add_point(bar.obj, kTrackX, kTrackY);
    uitest::add_point(bar.obj, kTrackX + kTrackW, kTrackY + kTrackH);
    uitest::append(parts, bar);
    SharedPtr box = uitest::container(parts);
    uitest::add_point(box.obj, 0, 0);
    uitest::add_point(box.obj, W, H);
    // The touch track: the whole parent as the extra link, then the track's own rectangle.
    const u32 whole = uitest::construct(uitest::Kind::Plain);
    uitest::add_point(whole, 0, 0);
    uitest::add_point(whole, 0, 0, 1, 1);
    const u32 touch_track = uitest::construct(uitest::Kind::Plain);
    uitest::add_point(touch_track, kTrackX, kTrackY);
    uitest::add_point(touch_track, kTrackX + kTrackW, kTrackY + kTrackH);

    TestWidget slider({}, 0, 0, W, H);
    slider.at<u32>(0) = gaddr(table);
    slider.base().enabled = 1;
    slider.base().container.ptr.obj = box.obj;
    slider.at<u32>(112) = whole;
    slider.at<u32>(124) = touch_track;
    slider.at<u32>(156) = fill;
    f_000d7230(slider.addr(), fbits(0.5f), 0, 0, sp());

    // Where the fill ends for a value, and what the picture must show there.
    auto check = [&](const std::vector<u8>& img, float value, const char* when) {
        const int end = kTrackX + int(value * kTrackW);
        EXPECT_EQ(wrong_in(img, kTrackX, kTrackY, end, kTrackY + kTrackH, rgb(FILL_COLOUR)), 0) << when;
        EXPECT_EQ(wrong_in(img, end, kTrackY, kTrackX + kTrackW, kTrackY + kTrackH, rgb(TRACK_COLOUR)), 0)
            << when;
        EXPECT_EQ(wrong_in(img, 0, 0, W, kTrackY, rgb(BACK_COLOUR)), 0) << when << ": above the track";
        EXPECT_EQ(wrong_in(img, 0, kTrackY + kTrackH, W, H, rgb(BACK_COLOUR)), 0) << when << ": below it";
        EXPECT_EQ(at(img, kTrackX + kTrackW + 2, kTrackY + 8), rgb(BACK_COLOUR)) << when << ": right of it";
    };
    const auto half = frame_of([&] { draw_at_origin(f_000d773c, slider.addr()); }, "widget_slider_half.ppm");
    check(half, 0.5f, "at a half");

    // A drag of the thumb from the half to three quarters of the track.
    const int y = kTrackY + kTrackH / 2;
    for (const auto& [kind, x] : {std::pair{UiEventKind::Down, kTrackX + kTrackW / 2},
                                  std::pair{UiEventKind::Move, kTrackX + kTrackW * 5 / 8},
                                  std::pair{UiEventKind::Move, kTrackX + kTrackW * 3 / 4},
                                  std::pair{UiEventKind::Up, kTrackX + kTrackW * 3 / 4}}) {
        UiInputEvent e{0, kind, x, y, 0, 0};
        f_000df7d4(slider.addr(), gaddr(&e), 0, 0, sp());
    }
    EXPECT_FLOAT_EQ(ref<float>(slider.addr() + 136), 0.75f);
    const auto dragged =
        frame_of([&] { draw_at_origin(f_000d773c, slider.addr()); }, "widget_slider_dragged.ppm");
    check(dragged, 0.75f, "after the drag");

    for (SharedPtr* p : {&box, &bar, &bar_parts, &parts}) uitest::release(*p);
}

// A scrolling panel over a column of rows in two colours, seen through a window shorter than
// the column.
constexpr u32 ROW_A = 0xFF2080F0, ROW_B = 0xFFF0A020;
constexpr int kPanelRows = 6, kWindowH = 72;

uint64_t column_width(u32, u32, u32, u32, u32) { return ret(u32(kRowW)); }
uint64_t column_height(u32 column, u32, u32, u32, u32 sp) {
    return ret(u32(kPanelRows) * lo32(f_000d74c8(ref<u32>(ref<u32>(column + 92)), 0, 0, 0, sp)));
}

TEST_F(WidgetWindow, APanelsRowsMoveByTheDragAndStayInsideItsWindow) {
    SharedPtr rows_layout = uitest::new_layout();
    std::vector<TestWidget> rows;
    rows.reserve(kPanelRows);
    std::vector<ElementRef> refs;
    for (int i = 0; i < kPanelRows; i++) {
        const u32 e = rect(rows_layout, u"row", i % 2 ? ROW_B : ROW_A);
        rows.emplace_back(std::vector<u32>{}, 0, 0, W, H);
        TestWidget& r = rows.back();
        r.at<u32>(0) = gaddr(screens::vt_WidgetBase);
        r.base().enabled = 1;
        r.base().container.ptr.obj = e;  // drawn
        r.at<u32>(192) = e;              // measured by the column
        refs.push_back({{r.addr(), 0}, 0});
    }
    static u32 column_table[14];
    std::copy(screens::vt_WidgetBase, screens::vt_WidgetBase + 14, column_table);
    column_table[WidgetSlot::HandleEvent] = ktest::stub_of("column_events", f_000e0480);
    column_table[WidgetSlot::Draw] = ktest::stub_of("column_draw", f_000dc848);
    column_table[WidgetSlot::ContentWidth] = ktest::stub_of("column_width", column_width);
    column_table[WidgetSlot::ContentHeight] = ktest::stub_of("column_height", column_height);
    TestWidget column({}, 0, 0, W, H);
    column.at<u32>(0) = gaddr(column_table);
    column.base().enabled = 1;
    column.at<u32>(92) = gaddr(refs.data());
    column.at<u32>(96) = gaddr(refs.data() + refs.size());

    const u32 window = uitest::construct(uitest::Kind::Plain);
    uitest::add_point(window, 0, 0);
    uitest::add_point(window, kRowW, kWindowH);
    TestWidget panel({}, 0, 0, 0, 0);
    panel.at<u32>(0) = gaddr(screens::vt_ScreenWidget);
    panel.base().enabled = 1;
    panel.at<u32>(88) = window;
    panel.at<SharedPtr>(124) = {column.addr(), 0};
    panel.at<s32>(148) = panel.at<s32>(152) = -1;
    panel.at<u8>(174) = 255;
    vcall(panel.addr(), WidgetSlot::SetRect, fbits(0.0f), fbits(0.0f), fbits(float(W)),
          StackArgs(sp(), {fbits(float(H))}).sp);

    // The picture with the column moved up by `shift`: each window pixel shows the row under it,
    // below and right of the window nothing is drawn.
    auto check = [&](const std::vector<u8>& img, int shift, const char* when) {
        int bad = 0;
        for (int y = 0; y < kWindowH; y++) {
            const int c = y + shift;
            if (c % kRowH == 0 || c % kRowH == kRowH - 1 || y == kWindowH - 1) continue;  // row edges
            const Rgb want = rgb(c / kRowH % 2 ? ROW_B : ROW_A);
            for (int x = 1; x < kRowW - 1; x++) bad += !near(at(img, x, y), want);
        }
        EXPECT_EQ(bad, 0) << when;
        EXPECT_EQ(wrong_in(img, 0, kWindowH, W, H, rgb(BACK_COLOUR)), 0) << when << ": below the window";
        EXPECT_EQ(wrong_in(img, kRowW, 0, W, kWindowH, rgb(BACK_COLOUR)), 0) << when << ": right of it";
    };
    auto draw = [&] { draw_at_origin(f_000dbac4, panel.addr()); };
    check(frame_of(draw, "widget_panel_idle.ppm"), 0, "before the drag");

    // A finger drags the rows up by 30 pixels in two moves and lifts.
    for (const auto& [kind, y] : {std::pair{UiEventKind::Down, 60}, std::pair{UiEventKind::Move, 45},
                                  std::pair{UiEventKind::Move, 30}, std::pair{UiEventKind::Up, 30}}) {
        UiInputEvent e{0, kind, 40, y, 0, 0};
        vcall(panel.addr(), WidgetSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    }
    EXPECT_EQ(panel.at<s32>(160), -30);
    check(frame_of(draw, "widget_panel_dragged.ppm"), 30, "after the drag");
    uitest::release(rows_layout);
}

}  // namespace
