// One frame of the front-end menu at rest: the game, started in this process on the stand-in
// library with the stand-in pack as on the front-end device, is taken through its splash (the
// frames paced as in a window, one tap on the waiting panel) to the main menu; then each
// iteration is one frame of the game (its update, with the menu's tick, and its draw: the menu's
// scene, title, buttons and labels), with no GL call log behind the device. Beside it, the menu's
// 2D content issued directly through the 2D renderer: the title and its shadow in the title's
// font and each button's rectangle with its label in the label font, each in a state of its own.
// CPU time.
//
// The game cannot be taken down again once started, so both benchmarks run in one child process
// that starts it (child_worker.h): the harness's own process is left as it was.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_guest_util.h"
#include "child_worker.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/front_end_layout.h"
#include "game/shell/app_frame.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "protos.h"
#include "ratios.h"
#include "renderer2d_target.h"
#include "scripted_input.h"
#include "startup.h"
#include "tools/standin_menu.h"

namespace {

using benchguest::bsp;

constexpr int SPLASH_FRAMES = 1000, FRAME_MS = 16;
constexpr s32 MAIN_MENU_PAGE = 7;
constexpr int W = 854, H = 480;

struct FrontEnd {
    bool ready = false;
    std::string why;
    u32 update = 0, draw = 0, renderer = 0;

    // The front-end state at the top of the game's state stack, or 0.
    static u32 menu_state(u32 sp) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        if (!app) return 0;
        const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
        for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
            if (const u32 s = ref<SharedPtr>(a).obj)
                if (ref<u32>(s) == gaddr(vt_FrontEndMenuState)) return s;
        return 0;
    }

    void frame() {
        call_java_native(update, g_activity, "", 0, nullptr, g_sp0);
        call_ind(draw, gaddr(g_env_obj), renderer, 0, 0, g_sp0);
    }

    explicit FrontEnd(const char* dir) {
        if (!*dir) {
            why = "no save folder";
            return;
        }
        for (const char* v : {"CV_GLLOG", "CV_WINDOW", "CV_KEYS", "CV_SHOT", "CV_SHOT_EVERY", "CV_FRAMES"})
            unsetenv(v);
        setenv("CV_STEPS", "create,surface", 1);
        setenv("CV_ASSETS", CV_ASSET_PACK, 1);
        setenv("CV_DATA", dir, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("CV_DEVICE", kFrontEndDevice, 1);
        setenv("CV_CLICKS", "20:400:240", 1);
        // The start-up's report lines and the Java calls' log stay out of the benchmark's report.
        g_log_java = 0;
        std::fflush(stdout);
        const int saved = dup(1), null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        run_after_load();
        update = find_export("Java_com_qx_nimbus_MainActivity_NativeOnUpdate");
        draw = find_export("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame");
        renderer = new_obj(K_OBJECT, "com/qx/nimbus/AndroidRenderer", nullptr, 0);
        if (update && draw) {
            // The splash's panels are timed: frames at a window's pace, the scripted tap on its
            // waiting panel.
            for (int n = 1; n <= SPLASH_FRAMES; n++) {
                usleep(FRAME_MS * 1000);
                script_play_keys_clicks(n);
                frame();
            }
        }
        std::fflush(stdout);
        dup2(saved, 1);
        close(null_fd);
        close(saved);
        if (!update || !draw) {
            why = "the library has no frame entry points";
            return;
        }
        const u32 s = menu_state(g_sp0);
        if (!s || ref<s32>(s + ::FrontEnd::Page) != MAIN_MENU_PAGE) {
            why = "the main menu is not up";
            return;
        }
        ready = true;
    }
};

// The save folder of the child's game, made and removed by the harness's process.
char g_save_dir[] = "/tmp/cv_bench_front_end_XXXXXX";

FrontEnd& front_end() {
    static FrontEnd f(g_save_dir);
    return f;
}

// Runs in the child: the menu's frames, then whether the menu stayed up through them.
std::string menu_frames(benchmark::IterationCount n, benchutil::JobReport&) {
    FrontEnd& f = front_end();
    for (benchmark::IterationCount i = 0; i < n; i++) f.frame();
    const u32 s = FrontEnd::menu_state(g_sp0);
    if (!s || ref<s32>(s + ::FrontEnd::Page) != MAIN_MENU_PAGE) return "the menu left its main page";
    return "";
}

std::string set_up_direct();
std::string direct_quads_and_texts(benchmark::IterationCount n, benchutil::JobReport&);

benchutil::ChildWorker& game_child() {
    static benchutil::ChildWorker worker = [] {
        // Registered before the worker is complete, so run after its destructor ended the child.
        if (!mkdtemp(g_save_dir)) g_save_dir[0] = 0;
        std::atexit([] {
            std::error_code ignored;
            if (g_save_dir[0]) std::filesystem::remove_all(g_save_dir, ignored);
        });
        return benchutil::ChildWorker(
            [] {
                FrontEnd& f = front_end();
                return f.ready ? set_up_direct() : f.why;
            },
            {menu_frames, direct_quads_and_texts}, true);
    }();
    return worker;
}

void BM_FrontEndMenuFrame(benchmark::State& state) { benchutil::time_in_child(state, game_child(), 0); }
BENCHMARK(BM_FrontEndMenuFrame)->Unit(benchmark::kMicrosecond)->UseManualTime();

// A text of the pack as a WString.
WString text(const std::string& t, u32 sp) {
    const std::u16string w(t.begin(), t.end());
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp);
    return s;
}

// The font of one of the UI manager's text styles (loaded by the game with its fonts).
SharedPtr style_font(const char16_t* name, u32 sp) {
    const std::u16string n(name);
    WString key{};
    f_00348210(gaddr(&key.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&key), gaddr(n.data()), gaddr(n.data() + n.size()), 0, sp);
    const u32 style = lo32(f_0031caf4(lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, 0, sp));
    f_00048dc4(gaddr(&key), 0, 0, 0, sp);
    return style ? ref<UiTextStyle>(style).font.ptr : SharedPtr{0, 0};
}

void use_font(u32 r, const SharedPtr& font, u32 sp) {
    auto& top = ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
    if (top.font.obj == font.obj) return;
    SharedPtr old = top.font;
    shared_copy(top.font, font);
    shared_release(old, sp);
}

// The menu's content for the direct drawing, made once in the child.
struct Direct {
    struct Button {
        float x0, y0, x1, y1;
        WString label;
        TextRect box;
    };
    u32 sp = bsp();
    benchui::Renderer2DTarget target{sp};
    SharedPtr title_font = style_font(u"title", sp), label_font = style_font(u"body", sp);
    std::vector<Button> buttons;
    WString title = text(standin_menu::kMenuTitle, sp);
    TextRect title_box{0, s32(standin_menu::kTitleTop* H), W,
                       s32((standin_menu::kTitleBottom - standin_menu::kTitleTop) * H)};
    TextRect shadow_box{title_box.x + 2, title_box.y + 2, title_box.width, title_box.height};

    Direct() {
        // The main menu's content from the pack's page: positions in pixels of the front-end screen.
        const float scale = float(H) / 320.0f;
        for (const standin_menu::Page& p : standin_menu::pages()) {
            if (p.layout != standin_menu::narrow(MenuNames::kMainMenuLayout)) continue;
            for (const standin_menu::Button& b : p.buttons) {
                const float cx = b.ax * W, cy = b.ay * H;
                const float hw = standin_menu::kButtonHalfWidth * scale,
                            hh = standin_menu::kButtonHalfHeight * scale;
                buttons.push_back({cx - hw,
                                   cy - hh,
                                   cx + hw,
                                   cy + hh,
                                   text(b.label, sp),
                                   {s32(cx - hw), s32(cy - hh), s32(2 * hw), s32(2 * hh)}});
            }
        }
    }

    void draw() {
        const u32 r = target.r2d;
        const TextAlignment centred{1, 2};
        const u32 button_colour = uidocw::loaded_colour(standin_menu::kButton), white = 0xFFFFFFFFu,
                  shadow = 0xFF000000u;
        target.begin(sp);
        f_00355924(r, 0, 0, 0, sp);
        use_font(r, title_font, sp);
        f_00353d90(r, shadow, 0, 0, sp);
        f_00356b40(r, gaddr(&title), gaddr(&shadow_box), gaddr(&centred), sp);
        f_00353d90(r, white, 0, 0, sp);
        f_00356b40(r, gaddr(&title), gaddr(&title_box), gaddr(&centred), sp);
        f_00354e68(r, 0, 0, 0, sp);
        for (Button& b : buttons) {
            f_00355924(r, 0, 0, 0, sp);
            f_00353d90(r, button_colour, 0, 0, sp);
            f_003571fc(r, fbits(b.x0), fbits(b.y0), fbits(b.x1), StackArgs(sp, {fbits(b.y1)}).sp);
            f_00354e68(r, 0, 0, 0, sp);
            f_00355924(r, 0, 0, 0, sp);
            use_font(r, label_font, sp);
            f_00353d90(r, white, 0, 0, sp);
            f_00356b40(r, gaddr(&b.label), gaddr(&b.box), gaddr(&centred), sp);
            f_00354e68(r, 0, 0, 0, sp);
        }
        target.end(sp);
    }
};

Direct* g_direct = nullptr;

std::string set_up_direct() {
    g_direct = new Direct;
    if (!g_direct->title_font.obj || !g_direct->label_font.obj) return "the menu's text styles have no fonts";
    return "";
}

std::string direct_quads_and_texts(benchmark::IterationCount n, benchutil::JobReport&) {
    for (benchmark::IterationCount i = 0; i < n; i++) g_direct->draw();
    return "";
}

void BM_FrontEndDirectQuadsAndTexts(benchmark::State& state) {
    benchutil::time_in_child(state, game_child(), 1);
}
BENCHMARK(BM_FrontEndDirectQuadsAndTexts)->Unit(benchmark::kMicrosecond)->UseManualTime();

BENCH_RATIO("front-end menu frame (tick and draw, GL log off) / its title, buttons and labels direct",
            "BM_FrontEndMenuFrame/manual_time", "BM_FrontEndDirectQuadsAndTexts/manual_time", false, 2.0);

}  // namespace
