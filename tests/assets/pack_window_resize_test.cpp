// The stand-in pack's menu in a window that a person resizes, under Xvfb: the game keeps the
// screen it was given when the window opened, and the window shows that picture scaled to its new
// size, where clicks land on what they show. In-process frame by frame in a child; every frame
// ends as the frame loop's does, with the picture presented and the buffers swapped.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "front/window_view.h"
#include "game/shell/app_frame.h"
#include "level_road.h"
#include "person_input.h"

namespace {

using namespace personinput;
using levelplay::read_line;

constexpr s32 PAGE_EXTRAS = 21;

// A menu frame of the frame loop in a window: events, device input, the draw, the picture
// presented in the window and the buffers swapped.
void window_frame(Driver& d) {
    menu_frame(d);
    view_present();
    SDL_GL_SwapWindow(g_win);
}
void window_frames(Driver& d, int n) {
    for (int i = 0; i < n; i++) window_frame(d);
}

// The window's own pixels as the person sees them (rows from the top, RGB).
std::vector<uint8_t> window_pixels(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3), flipped(rgb.size());
    GLint read = 0;
    dgl_glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
    dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    dgl_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
    for (int y = 0; y < h; y++)
        std::copy_n(rgb.begin() + 3 * w * (h - 1 - y), 3 * w, flipped.begin() + 3 * w * y);
    return flipped;
}

// The window's picture kept as the artefact "pack_window_resize_TAG.ppm".
void keep_window(const std::string& tag, const std::vector<uint8_t>& rgb, const Size& size) {
    mkdir(CV_ARTEFACT_DIR, 0755);
    std::ofstream out(std::string(CV_ARTEFACT_DIR) + "/pack_window_resize_" + tag + ".ppm", std::ios::binary);
    out << "P6\n" << size.w << " " << size.h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

// "[NAME] R G B" for the pixel at shares (ax, ay) of a w x h picture.
void print_pixel(const char* name, const std::vector<uint8_t>& rgb, int w, int h, float ax, float ay) {
    const size_t at = 3 * (size_t(ay * float(h)) * size_t(w) + size_t(ax * float(w)));
    std::printf("[%s] %d %d %d\n", name, rgb[at], rgb[at + 1], rgb[at + 2]);
}

// Where the main menu's button fills and the margin beside them lie, as shares of the screen: a
// point inside each button's left end, clear of its label.
struct Probe {
    std::string name;
    float ax, ay;
};
std::vector<Probe> probes(const Size& screen) {
    std::vector<Probe> out = {{"margin", 0.05f, 0.5f}};
    const float scale = float(std::min(screen.w, screen.h)) / 320.0f;
    for (const standin_menu::Page& p : standin_menu::pages()) {
        if (p.layout != standin_assets::narrow(MenuNames::kMainMenuLayout)) continue;
        for (const standin_menu::Button& b : p.buttons)
            out.push_back({standin_assets::narrow(b.name),
                           b.ax - 0.85f * standin_menu::kButtonHalfWidth * scale / float(screen.w), b.ay});
    }
    return out;
}

// "[TAG NAME] R G B" for every probe of the window's picture.
void print_probes(const char* tag, const Size& window, const Size& screen) {
    const std::vector<uint8_t> rgb = window_pixels(window.w, window.h);
    for (const Probe& p : probes(screen))
        print_pixel((std::string(tag) + " " + p.name).c_str(), rgb, window.w, window.h, p.ax, p.ay);
}

int colour_gap(const float* a, const float* b) {
    int gap = 0;
    for (int i = 0; i < 3; i++) gap = std::max(gap, int(std::abs(a[i] - b[i])));
    return gap;
}

}  // namespace

// The main menu at 1280 x 720, the window then resized to 960 x 540 (the same shape) and to
// 1100 x 540 (wider, so the picture sits between bars): each time the window shows the menu as
// before, each button where its share of the picture puts it, and a click on the visible "Extras"
// opens the extras.
TEST(PackWindowResize, TheResizedWindowShowsTheMenuScaledAndItsButtonsAnswerWhereTheyShow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const Size first{1280, 720};
    const Size sizes[] = {{960, 540}, {1100, 540}};
    const cvtest::RunResult r = play_in_window(
        dir.file("userdata"), xvfb.display(), first,
        [&](Driver& d) {
            using namespace MenuNames;
            const bool main = menu_click_until(
                d, 0.25f, 0.25f, [] { return levelroad::menu_page() == levelroad::PAGE_MAIN; }, 200);
            window_frames(d, 200);
            if (!main) return (void)std::puts("[stopped] no main menu");
            print_probes("first", first, first);
            for (const Size& size : sizes) {
                const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h);
                SDL_SetWindowSize(g_win, size.w, size.h);
                int dw = 0, dh = 0;
                for (int i = 0; i < 400 && (dw != size.w || dh != size.h); i++) {
                    window_frame(d);
                    SDL_GL_GetDrawableSize(g_win, &dw, &dh);
                }
                window_frames(d, 30);
                const ViewRect v = view_rect();
                std::printf("[%s view] %d %d %d %d surface %dx%d\n", tag.c_str(), v.x, v.y, v.w, v.h, g_w,
                            g_h);
                // The probes' shares are of the picture, which lies in the middle of the window.
                const std::vector<uint8_t> rgb = window_pixels(size.w, size.h);
                keep_window(tag, rgb, size);
                for (const Probe& p : probes(first)) {
                    const float ax = (float(v.x) + p.ax * float(v.w)) / float(size.w);
                    const float ay = (float(size.h - v.y - v.h) + p.ay * float(v.h)) / float(size.h);
                    print_pixel((tag + " " + p.name).c_str(), rgb, size.w, size.h, ax, ay);
                }
                // A click on "Extras" where the window shows it, then back to the main menu.
                const Share extras = menu_share(kMainMenuLayout, kMainExtras);
                const int x = int(float(v.x) + extras.ax * float(v.w)),
                          y = int(float(size.h - v.y - v.h) + extras.ay * float(v.h));
                button(x, y, true);
                window_frames(d, 2);
                button(x, y, false);
                for (int i = 0; i < 300 && levelroad::menu_page() == levelroad::PAGE_MAIN; i++)
                    window_frame(d);
                std::printf("[%s page] %d\n", tag.c_str(), levelroad::menu_page());
                // The back key leads back to the main menu.
                for (int i = 0; i < 10 && levelroad::menu_page() != levelroad::PAGE_MAIN; i++) {
                    key(SDL_SCANCODE_ESCAPE, true);
                    window_frames(d, 2);
                    key(SDL_SCANCODE_ESCAPE, false);
                    window_frames(d, 120);
                }
                window_frames(d, 120);
            }
        },
        {{"CV_DEVICE", kFrontEndDevice}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    auto colour = [&](const std::string& name, float* rgb) {
        return std::sscanf(r.out.c_str() + r.out.find("[" + name + "] "), ("[" + name + "] %f %f %f").c_str(),
                           &rgb[0], &rgb[1], &rgb[2]) == 3 &&
               r.out.find("[" + name + "] ") != std::string::npos;
    };
    for (const Size& size : sizes) {
        const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(tag);
        float view[4] = {};
        ASSERT_TRUE(read_line(r.out, tag + " view", view, 4)) << r.out;
        EXPECT_EQ(view[2] * 720, view[3] * 1280) << "the picture keeps the menu's shape\n" << r.out;
        EXPECT_EQ(view[3], float(size.h)) << r.out;
        for (const Probe& p : probes(first)) {
            float before[3] = {}, after[3] = {};
            ASSERT_TRUE(colour("first " + p.name, before)) << r.out;
            ASSERT_TRUE(colour(tag + " " + p.name, after)) << r.out;
            EXPECT_LE(colour_gap(before, after), 24) << p.name << " shows elsewhere in the resized window\n"
                                                     << r.out;
            if (p.name != "margin")
                EXPECT_GT(before[0] + before[1] + before[2], 60) << p.name << "\n" << r.out;
        }
        float page = -1;
        ASSERT_TRUE(read_line(r.out, tag + " page", &page, 1)) << r.out;
        EXPECT_EQ(page, float(PAGE_EXTRAS)) << "a click on the shown Extras\n" << r.out;
    }
}
