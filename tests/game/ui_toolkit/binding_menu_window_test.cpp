// The binding menu on a real desktop driver (Mesa's software GL under Xvfb), drawn by its host
// through the GL renderer, the 2D renderer and the text engine: switched on, the host lists the
// registered properties as rows stacked down the menu's page, each row in the rectangle the box
// layout gives it (the page's top, one row height per label line); a scripted click from
// CV_CLICKS, played frame by frame as the front end plays it (down on its frame, up two frames
// later), presses the row under it and, released, flips that boolean: the next frame shows the
// row's value changed while the other rows stay as they were. Eight threads register, replace
// and remove switches while the game thread keeps switching the menu on, drawing it and
// switching it off; afterwards the menu lists what is left. The screenshots are kept in the
// build's artefacts folder.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../text/text_engine_fixture.h"
#include "front/screenshot.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "game/ui_toolkit/widget_default_font.h"
#include "scripted_input.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}
extern u32 vt_UiTouchEvent[];

namespace {

constexpr int W = 320, H = 240;
constexpr u32 BACK_COLOUR = 0xFF000000;
// The font measure operation and the room an item adds below its label line.
constexpr u32 FONT_MEASURE_SLOT = 9;
constexpr int ITEM_EXTRA_HEIGHT = 50;
constexpr u32 PHASE_DOWN = 1, PHASE_UP = 3;

using Rgb = std::array<int, 3>;
u32 sp() { return ktest::gsp(); }

class BindingMenuWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        gl_reset_for_tests();
        window_.open_current("binding menu", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        text_ = std::make_unique<ttest::Engine>();
        // The menu's font: one face; text drawn at the scale of one point per pixel.
        text_->provider.spec = u"standin_sans.ttf";
        auto settings = text_->provider.obj.hook;
        text_->provider.obj.hook = [settings](u32 slot, u32 a, u32 b, u32 c, u32 d) -> u64 {
            return slot == TEXT_POINT_SCALE ? ret(fbits(1.0f)) : settings(slot, a, b, c, d);
        };
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
        f_00307d48(0, 0, 0, 0, sp());
        ASSERT_NE(binding_registry(), 0u);
    }
    void TearDown() override {
        if (binding_registry()) f_00307c94(0, 0, 0, 0, sp());
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        text_.reset();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }

    static void add_switch(const std::u16string& name, u8* flag) {
        WString n;
        wstring_from(n, name, sp());
        f_003144a8(gaddr(&n), gaddr(flag), 0, 0, sp());
        wstring_free(n, sp());
    }
    BindingMenu& menu() { return ref<BindingMenu>(ref<SharedPtr>(host_ + HOST_MENU_OFFSET).obj); }
    std::vector<u32> rows() {
        std::vector<u32> out;
        const auto& c = ref<UiWidget>(menu().current_page.ptr.obj).children;
        for (u32 a = c.begin; a != c.end; a += sizeof(SharedSlot)) out.push_back(ref<SharedSlot>(a).ptr.obj);
        return out;
    }
    // The height of the default font's box around a label.
    static int label_height(const std::u16string& label) {
        const u32 font = default_ui_font(sp());
        WString t;
        wstring_from(t, label, sp());
        float box[4] = {};
        call_ind(ref<u32>(ref<u32>(font) + 4 * FONT_MEASURE_SLOT), gaddr(box), font, gaddr(&t), 0, sp());
        wstring_free(t, sp());
        return int(box[3]);
    }
    void touch(u32 phase, int x, int y) {
        UiTouchEvent e{gaddr(vt_UiTouchEvent), phase, x, y, 0, 0};
        f_003135cc(host_, gaddr(&e), 0, 0, sp());
    }
    // The names of the items on the page shown.
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        for (u32 i : rows()) out.push_back(wstring_text(ref<UiWidget>(i).name));
        return out;
    }
    void make_host() {
        host_ = lo32(f_0027e8e8(BINDING_MENU_HOST_SIZE, 0, 0, 0, sp()));
        f_00313b00(host_, 0, 0, 0, sp());
    }
    // The host switched on, its menu given the window's size.
    void switch_on() {
        f_00313a18(host_, 1, 0, 0, sp());  // what switches the menu on: a call of the shell
        // The host enters the window's screen as the stack enters its states: its camera, which
        // its layer hands the renderer when it draws, is made for the window's size.
        f_00352cc4(gaddr(&view_), W, H, 0, sp());
        u32 view_word = gaddr(&view_);
        f_003576a4(host_, gaddr(&view_word), 0, 0, sp());
        // The window's size reaches the menu as the screen layer passes a size change to its root.
        UiSizeEvent size{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, W, H};
        vcall(ref<SharedPtr>(host_ + HOST_MENU_OFFSET).obj, UiNodeSlot::HandleEvent, gaddr(&size), 0, 0,
              sp());
    }
    // One frame: the host's update and its draw over a black screen through the renderers; the
    // picture, rows from the top, kept under `name`.
    std::vector<u8> frame(const std::string& name) {
        s32 step = 16;
        vcall(host_, 5, gaddr(&step), 0, 0, sp());
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), W, H, 0, sp());
        vcall(renderer_, rslot::SET_CAMERA, camera, 0, 0, sp());
        const u32 r2d = lo32(f_00356124(0, 0, 0, 0, sp()));
        u32 word = renderer_;
        f_00356370(r2d, gaddr(&word), 0, 0, sp());
        f_00353d90(r2d, BACK_COLOUR, 0, 0, sp());
        f_003571fc(r2d, fbits(0.0f), fbits(0.0f), fbits(float(W)), StackArgs(sp(), {fbits(float(H))}).sp);
        f_00354ec8(r2d, 0, 0, 0, sp());
        vcall(host_, 4, gaddr(&word), 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), out(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) out[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(out.data(), W, H, row.data());
        mkdir(CV_ARTEFACT_DIR, 0755);
        ppm_write((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), W, H, out.data());
        return out;
    }
    static Rgb at(const std::vector<u8>& img, int x, int y) {
        const u8* p = &img[3 * (y * W + x)];
        return {p[0], p[1], p[2]};
    }
    // Pixels of [x0, x1) x [y0, y1) that differ between two pictures.
    static int changed(const std::vector<u8>& a, const std::vector<u8>& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, H); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, W); x++) n += at(a, x, y) != at(b, x, y);
        return n;
    }
    // Pixels of the rectangle that are bright (text in the item's light text colour).
    static int bright(const std::vector<u8>& img, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, H); y++)
            for (int x = std::max(x0, 0); x < std::min(x1, W); x++) {
                const Rgb p = at(img, x, y);
                n += p[0] > 0x90 && p[1] > 0x90 && p[2] > 0x90;
            }
        return n;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    std::unique_ptr<ttest::Engine> text_;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0, host_ = 0;
    ScreenTransform view_{};
};

struct Row {
    int x, y, w, h;
};

TEST_F(BindingMenuWindow, ListsTheRegisteredSwitchesAndAScriptedClickFlipsOne) {
    static u8 grid = 0, fog = 1;
    add_switch(u"grid", &grid);
    add_switch(u"fog", &fog);
    make_host();
    switch_on();

    // The box layout: the menu is a row of the title bar and the scroll panel holding the page,
    // both as high as the window; the page's rows, in registration order, are stacked from the
    // page's top, each as wide as the page and one label line plus the item's room high.
    const UiWidget& page = ref<UiWidget>(menu().current_page.ptr.obj);
    const UiWidget& bar = ref<UiWidget>(menu().title_bar.ptr.obj);
    EXPECT_EQ((std::array<int, 3>{bar.x, bar.y, bar.h}), (std::array<int, 3>{0, 0, H}));
    EXPECT_EQ((std::array<int, 3>{page.x, page.y, page.h}), (std::array<int, 3>{bar.x + bar.w, 0, H}))
        << "the page lies right of the title bar";
    const std::vector<std::u16string> labels = {u"grid", u"fog"};
    std::vector<Row> want;
    int y = page.y;
    for (const auto& l : labels) {
        const int h = label_height(l) + ITEM_EXTRA_HEIGHT;
        want.push_back({page.x, y, page.w, h});
        y += h;
    }
    const std::vector<u32> items = rows();
    ASSERT_EQ(items.size(), labels.size());
    for (size_t i = 0; i < items.size(); i++) {
        const UiWidget& w = ref<UiWidget>(items[i]);
        EXPECT_EQ(wstring_text(w.name), labels[i]);
        EXPECT_EQ((std::array<int, 4>{w.x, w.y, w.w, w.h}),
                  (std::array<int, 4>{want[i].x, want[i].y, want[i].w, want[i].h}))
            << "row " << i;
    }
    ASSERT_GT(want[0].w, 40);
    ASSERT_LE(want[0].y + want[0].h, H) << "the first row is on the screen";

    // The click lands in the middle of the first row.
    const Row& target = want[0];
    const int cx = target.x + target.w / 2, cy = target.y + target.h / 2;
    gltest::ScopedEnv clicks("CV_CLICKS", "3:" + std::to_string(cx) + ":" + std::to_string(cy));
    std::vector<std::vector<u8>> shots;
    std::vector<u8> grid_seen;
    for (int n = 1; n <= 7; n++) {
        for (const ScriptClick& c : parse_clicks(std::getenv("CV_CLICKS"))) {
            if (n == c.frame) touch(PHASE_DOWN, c.x, c.y);
            if (n == c.frame + 2) touch(PHASE_UP, c.x, c.y);
        }
        grid_seen.push_back(grid);
        shots.push_back(frame("binding_menu_frame" + std::to_string(n) + ".ppm"));
    }
    const auto& before = shots[0];
    const auto& pressed = shots[3];  // the frame after the finger went down
    const auto& after = shots[6];

    // Before the click: each row's label and value in the light text colour inside its rectangle,
    // the rows' background alike where no text is, black below the last visible row.
    const int vis_bottom = std::min(want.back().y + want.back().h, H);
    for (size_t i = 0; i < want.size(); i++) {
        const Row& r = want[i];
        if (r.y + 4 >= H) continue;
        EXPECT_GT(bright(before, r.x, r.y, r.x + r.w / 3, std::min(r.y + r.h, H)), 10)
            << "label of row " << i;
        EXPECT_NE(at(before, r.x + r.w / 2, std::min(r.y + 2, H - 1)), (Rgb{0, 0, 0})) << "row " << i;
    }
    if (vis_bottom < H - 2) EXPECT_EQ(at(before, W / 2, H - 2), (Rgb{0, 0, 0}));

    // Pressed: the row under the finger changes its look, the other rows do not.
    EXPECT_GT(changed(before, pressed, target.x, target.y, target.x + target.w, target.y + target.h), 100);
    for (size_t i = 1; i < want.size(); i++)
        EXPECT_EQ(changed(before, pressed, 0, want[i].y + 1, W, want[i].y + want[i].h - 1), 0) << "row " << i;

    // Released: the switch flipped in the update of the frame the finger lifted in (the button
    // clicks on its next update), not before, and the row's value column shows it; its label and the other
    // rows are as before.
    EXPECT_EQ(grid_seen, (std::vector<u8>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(fog, 1);
    // The value is centred on a point a few pixels in from the row's right edge.
    const int value_x = target.x + target.w / 2;
    EXPECT_GT(changed(before, after, value_x, target.y, target.x + target.w + 16, target.y + target.h), 10)
        << "the value column shows the new value";
    EXPECT_EQ(
        changed(before, after, target.x, target.y + 1, target.x + target.w / 3, target.y + target.h - 1), 0)
        << "the label stays";
    for (size_t i = 1; i < want.size(); i++)
        EXPECT_EQ(changed(before, after, 0, want[i].y + 1, W, want[i].y + want[i].h - 1), 0) << "row " << i;
}

TEST_F(BindingMenuWindow, RegistrationsFromEightThreadsWhileTheMenuIsOpenedDrawnAndClosed) {
    static u8 flags[8];
    auto name_of = [](int thread, int i) {
        return u"t" + std::u16string(1, char16_t(u'0' + thread)) + u"/s" +
               std::u16string(1, char16_t(u'a' + i));
    };
    add_switch(u"before", &flags[0]);
    make_host();
    constexpr int THREADS = 8, NAMES = 20;
    std::atomic<int> running{THREADS};
    std::vector<std::thread> threads;
    std::vector<std::vector<u8>> stacks(THREADS, std::vector<u8>(256 << 10));
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([t, &stacks, &running, name_of] {
            const u32 tsp = (gaddr(stacks[t].data()) + u32(stacks[t].size()) - 256) & ~15u;
            auto named = [tsp](const std::u16string& n, auto use) {
                WString w;
                wstring_from(w, n, tsp);
                use(gaddr(&w));
                wstring_free(w, tsp);
            };
            for (int i = 0; i < NAMES; i++) {
                named(name_of(t, i), [&](u32 n) { f_003144a8(n, gaddr(&flags[t]), 0, 0, tsp); });
                if (i % 5 == 4)
                    named(name_of(t, i - 4), [&](u32 n) { f_0030830c(binding_registry(), n, 0, 0, tsp); });
            }
            running--;
        });
    // The game thread meanwhile: the menu switched on, drawn for a frame and switched off again.
    int rounds = 0;
    while (running > 0 || rounds < 2) {
        switch_on();
        frame("binding_menu_threads.ppm");
        f_00313a18(host_, 0, 0, 0, sp());
        rounds++;
    }
    for (auto& th : threads) th.join();
    switch_on();
    const auto last = frame("binding_menu_threads.ppm");

    std::vector<std::u16string> root = shown(), want = {u"before"};
    for (int t = 0; t < THREADS; t++) want.push_back(u"t" + std::u16string(1, char16_t(u'0' + t)));
    std::sort(root.begin(), root.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(root, want) << "a folder per thread beside the earlier switch";
    for (int t = 0; t < THREADS; t++) {
        WString path;
        wstring_from(path, u"t" + std::u16string(1, char16_t(u'0' + t)), sp());
        f_003108fc(ref<SharedPtr>(host_ + HOST_MENU_OFFSET).obj, gaddr(&path), 0, 0, sp());
        wstring_free(path, sp());
        std::vector<std::u16string> left;
        for (int i = 0; i < NAMES; i++)
            if (i % 5 != 0) left.push_back(name_of(t, i));
        EXPECT_EQ(shown(), left) << "thread " << t;
    }
    EXPECT_GT(rounds, 0);
    EXPECT_NE(at(last, W / 2 - 100, 10), (Rgb{0, 0, 0})) << "the menu is drawn";
}

}  // namespace
