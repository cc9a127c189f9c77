// What a person sees and does in a window under Xvfb with the stand-in pack, where the drawing and
// the input are the program's: a pick-up's card read the right way up, and the options page's
// slider arrows that move their slider. Every input is an SDL event taken by the frame loop's own
// dispatch; the game is only read, to know when to look and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device_names.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "protos.h"
#include "tools/standin_menu.h"
#include "tools/standin_pickups.h"
#include "tools/standin_player.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace personinput;

constexpr Size kWindow{1280, 720};
constexpr char kPrefix[] = "pack_level_hud";
constexpr s32 PAGE_OPTIONS = 20;

// Walks (W held) until the player is within `reach` of the point, then lets the view settle.
void walk_up_to(Driver& d, const sl::Point& p, float reach) {
    const u32 world = d.world();
    key(SDL_SCANCODE_W, true);
    for (int i = 0;
         i < 20000 && std::hypot(player_position(world).x - p.x, player_position(world).z - p.z) > reach; i++)
        frame(d);
    key(SDL_SCANCODE_W, false);
    frames(d, 100);
}

// Turned by mouse look to the pistol and walked up to it, with its card shown: the pistol's
// pick-up, or 0.
u32 at_the_pistol(Driver& d) {
    const u32 item = entity_named(d.world(), sl::WEAPON_PICKUP_NODE);
    if (!item) return 0;
    toggle_mouse_look(d);
    turn_toward(d, sl::WEAPON_PICKUP);
    toggle_mouse_look(d);
    walk_up_to(d, sl::WEAPON_PICKUP, 0.25f);
    const levelroad::Marker m = levelroad::marker_of(item);
    std::printf("[marker] found %d active %d enabled %d at %d %d\n", m.found, m.active,
                ref<HotspotEntity>(item).markersEnabled, m.x, m.y);
    return levelroad::marker_shown(item) ? item : 0;
}

// ---- the card ----

// Whether a pixel of the frame (rows from the bottom up) has the card's edge and icon colour.
bool card_orange(const std::vector<uint8_t>& rgb, int x, int y) {
    if (x < 0 || y < 0 || x >= g_w || y >= g_h) return false;
    const uint8_t* p = rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x));
    const uint32_t c = standin_pickups::kCardIcon;
    return std::abs(p[0] - int(c >> 16 & 0xFF)) < 40 && std::abs(p[1] - int(c >> 8 & 0xFF)) < 40 &&
           std::abs(p[2] - int(c & 0xFF)) < 40;
}

// The card as drawn around its marker (the card's middle): the box of its edge's colour, and
// where in that box (shares of its width and height from its top left) the icon's pixels lie,
// the icon being the edge's colour inside the edge.
struct CardSeen {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1, icon = 0;
    float icon_x = -1, icon_y = -1;
    int gauge_under = 0;
};

// Whether a pixel has the colour of the player's full health gauge.
bool gauge_green(const std::vector<uint8_t>& rgb, int x, int y) {
    if (x < 0 || y < 0 || x >= g_w || y >= g_h) return false;
    const uint8_t* p = rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x));
    const auto& c = standin_player::kGaugeColours[0];
    return std::abs(p[0] - c[0]) < 40 && std::abs(p[1] - c[1]) < 40 && std::abs(p[2] - c[2]) < 40;
}
CardSeen card_seen(int mx, int my) {
    const std::vector<uint8_t> rgb = frame_pixels();
    CardSeen c;
    constexpr int REACH = 160;
    c.x0 = mx + REACH, c.y0 = my + REACH, c.x1 = mx - REACH, c.y1 = my - REACH;
    for (int y = my - REACH; y <= my + REACH; y++)
        for (int x = mx - REACH; x <= mx + REACH; x++)
            if (card_orange(rgb, x, y)) {
                c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y);
                c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
            }
    if (c.x1 <= c.x0 || c.y1 <= c.y0) return c;
    // Inside the edge (6 of the card's 256 units, with a pixel's slack on each side).
    const int ex = (c.x1 - c.x0) * 10 / 256 + 2, ey = (c.y1 - c.y0) * 10 / 256 + 2;
    double sx = 0, sy = 0;
    for (int y = c.y0 + ey; y <= c.y1 - ey; y++)
        for (int x = c.x0 + ex; x <= c.x1 - ex; x++)
            if (card_orange(rgb, x, y)) c.icon++, sx += x, sy += y;
    // The gauge's pixels in the card's columns just under its box (an eighth of its height): the
    // gauge, nearer the camera, drawn over the card's bottom edge and the text along it.
    for (int y = c.y1 + 1; y <= c.y1 + (c.y1 - c.y0) / 8; y++)
        for (int x = c.x0; x <= c.x1; x++) c.gauge_under += gauge_green(rgb, x, y);
    if (c.icon) {
        c.icon_x = float((sx / c.icon - c.x0) / (c.x1 - c.x0));
        c.icon_y = float((sy / c.icon - c.y0) / (c.y1 - c.y0));
    }
    return c;
}

}  // namespace

// The pistol's card as a person walking up to it sees it: its panel is drawn into a render
// target and shown on a quad turned to the camera, and reads as the pack lays it out, with its
// icon in the top left corner (upside down it would be at the bottom, seen from behind on the
// right); the health gauge on the player's model, nearer the camera, is not drawn across its
// bottom edge and the text along it.
TEST(PackLevelHud, APickUpsCardReadsTheRightWayUp) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] play");
        const u32 item = at_the_pistol(d);
        if (!item) return (void)std::puts("[stopped] no card");
        const levelroad::Marker m = levelroad::marker_of(item);
        const CardSeen c = card_seen(m.x, m.y);
        shot(dir.path(), kPrefix, "card", kWindow);
        std::printf("[card] box %d %d %d %d icon %d at %.2f %.2f gauge under %d\n", c.x0, c.y0, c.x1, c.y1,
                    c.icon, c.icon_x, c.icon_y, c.gauge_under);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, icon = 0, gauge_under = -1;
    float ix = -1, iy = -1;
    const size_t at = r.out.find("[card] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::printf("%s", r.out.substr(at, r.out.find('\n', at) + 1 - at).c_str());
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[card] box %d %d %d %d icon %d at %f %f gauge under %d", &x0,
                          &y0, &x1, &y1, &icon, &ix, &iy, &gauge_under),
              8);
    EXPECT_GT(x1 - x0, 40) << "the card is drawn, its edge around its marker";
    EXPECT_GT(y1 - y0, 40);
    EXPECT_GT(icon, 20) << "its icon is drawn";
    EXPECT_LT(ix, 0.5f) << "the icon on the left: the card is seen from its front";
    EXPECT_LT(iy, 0.5f) << "the icon at the top: the card stands the right way up";
    EXPECT_EQ(gauge_under, 0) << "the health gauge is drawn across the card's bottom edge";
}

// ---- the options page ----

namespace {

s32 menu_phase() {
    const u32 s = levelroad::front_end();
    return s ? ref<s32>(s + FrontEnd::Phase) : -1;
}
constexpr s32 PHASE_OPEN = 2;

float music_volume() { return asf(lo32(f_001b76b8(lo32(f_001bb50c(0, 0, 0, 0, g_sp0)), 0, 0, 0, g_sp0))); }

// Presses as long as a person makes them, in menu frames (16 ms of the game's clock each): a click
// (about 120 ms) and a hold of about a second.
constexpr int kClickFrames = 8, kHoldFrames = 60;

// The middle of an arrow of the options page's first row (the music volume), in window pixels of
// a window as large as the front-end device's screen: the row's parts are shares of its width.
struct Point2 {
    int x, y;
};
Point2 music_arrow(float start, float end) {
    namespace sm = standin_menu;
    const float row = (sm::kListBottom - sm::kListTop) / float(sm::option_rows().size());
    const float left = sm::kOptionsScreenWidth / 2 - sm::kListHalfWidth;
    return {int(1.5f * (left + 2 * sm::kListHalfWidth * (start + end) / 2)),
            int(1.5f * (sm::kListTop + row / 2))};
}

// The main menu's Options clicked, and the page waited for until it has opened (slid in and
// still), when it answers; false when the page does not come.
bool open_options(Driver& d) {
    using namespace MenuNames;
    menu_click_until(
        d, 0.25f, 0.25f, [] { return levelroad::menu_page() == levelroad::PAGE_MAIN; }, 200);
    for (int i = 0; i < 1500 && levelroad::menu_page() != levelroad::PAGE_MAIN; i++) menu_frame(d);
    menu_frames(d, 120);
    const Share o = menu_share(kMainMenuLayout, kMainOptions);
    if (!menu_click_until(d, o.ax, o.ay, [] { return levelroad::menu_page() == PAGE_OPTIONS; })) return false;
    for (int i = 0; i < 1500 && menu_phase() != PHASE_OPEN; i++) menu_frame(d);
    std::printf("[phase] %d\n", menu_phase());
    return menu_phase() == PHASE_OPEN;
}

}  // namespace

// The options page's page mark ("1/3") in a window: its pixels lie inside the dark frame behind
// the rows, clear of the frame's top edge and of the first row, so the mark is not drawn over the
// frame's border or a row.
TEST(PackLevelHud, TheOptionsPagesMarkSitsInsideTheFrameClearOfItsEdge) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24"));
    cvtest::TempDir dir;
    constexpr Size win{854, 480};
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), win,
                                               [&](Driver& d) {
                                                   if (!open_options(d))
                                                       return (void)std::puts("[stopped] no options page");
                                                   menu_frames(d, 30);
                                                   shot(dir.path(), kPrefix, "options_open", win);
                                               },
                                               {{"CV_DEVICE", kFrontEndDevice}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const std::string ppm = read_all(dir.path() + "/options_open.ppm");
    int w = 0, h = 0, maxval = 0, at = 0;
    ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &at), 3);
    ASSERT_EQ(w, win.w);
    ASSERT_GE(ppm.size(), size_t(at) + 1 + size_t(3 * w * h));
    const auto px = [&](int x, int y) {
        return reinterpret_cast<const uint8_t*>(ppm.data()) + size_t(at) + 1 + 3 * size_t(y * w + x);
    };
    namespace sm = standin_menu;
    // The frame's colour and its top edge, left of the rows where nothing else is drawn over it.
    const uint32_t f = sm::kOptionsFrame;
    const auto is_frame = [&](const uint8_t* p) {
        // (Drawn half covering a black background: about half its colour.)
        const int r0 = int((f >> 16) & 0xFF) * int(f >> 24) / 255,
                  g0 = int((f >> 8) & 0xFF) * int(f >> 24) / 255, b0 = int(f & 0xFF) * int(f >> 24) / 255;
        return std::abs(p[0] - r0) < 12 && std::abs(p[1] - g0) < 12 && std::abs(p[2] - b0) < 12;
    };
    const int edge_x = w / 16;
    int edge = -1;
    for (int y = 0; y < h && edge < 0; y++)
        if (is_frame(px(edge_x, y))) edge = y;
    ASSERT_GT(edge, 0) << "the frame is drawn, the background above it";
    // The first row's top: where its left arrow (an opaque box of the button colour) begins.
    const int arrow_x =
        int(1.5f * (sm::kOptionsScreenWidth / 2 - sm::kListHalfWidth +
                    2 * sm::kListHalfWidth * (sm::kRowLeftArrowStart + sm::kRowLeftArrowEnd) / 2));
    const auto is_button = [&](const uint8_t* p) {
        return std::abs(p[0] - int((sm::kButton >> 16) & 0xFF)) < 8 &&
               std::abs(p[1] - int((sm::kButton >> 8) & 0xFF)) < 8 &&
               std::abs(p[2] - int(sm::kButton & 0xFF)) < 8;
    };
    int row_top = -1;
    for (int y = edge; y < h && row_top < 0; y++)
        if (is_button(px(arrow_x, y))) row_top = y;
    ASSERT_GT(row_top, edge) << "the first row lies below the frame's edge";
    // The mark's pixels: light text in the middle of the list, from above the frame's edge down to
    // the first row.
    int top = h, bottom = -1, count = 0;
    for (int y = std::max(0, edge - 20); y < row_top; y++)
        for (int x = w / 2 - 40; x < w / 2 + 40; x++) {
            const uint8_t* p = px(x, y);
            if (std::min({p[0], p[1], p[2]}) > 150) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                count++;
            }
        }
    std::printf("[mark] frame edge %d first row %d mark rows %d..%d (%d pixels)\n", edge, row_top, top,
                bottom, count);
    ASSERT_GT(count, 10) << "the page mark is drawn";
    EXPECT_GT(top, edge + 1) << "the mark lies inside the frame, clear of its top edge";
    EXPECT_LT(bottom, row_top - 1) << "the mark lies above the first row, clear of it";
}

// The options page as a person uses it: the main menu's Options opens it, and, once it has slid
// in, a click on the music volume's left arrow (as long as a person's click, about 120 ms) turns
// the music down a visible step, holding the arrow goes on turning it down (by how long it is
// held), and a click on the right arrow turns it up again.
TEST(PackLevelHud, TheSliderArrowsMoveTheirSlider) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24"));
    cvtest::TempDir dir;
    constexpr Size win{854, 480};
    ASSERT_EQ(std::u16string(standin_menu::option_rows()[0].name),
              std::u16string(OptionPanelNames::kMusicVolume))
        << "the music volume is the first row";
    const cvtest::RunResult r = play_in_window(
        dir.file("userdata"), xvfb.display(), win,
        [&](Driver& d) {
            using namespace MenuNames;
            if (!open_options(d)) return (void)std::puts("[stopped] no options page");
            const Point2 left = music_arrow(standin_menu::kRowLeftArrowStart, standin_menu::kRowLeftArrowEnd),
                         right =
                             music_arrow(standin_menu::kRowRightArrowStart, standin_menu::kRowRightArrowEnd);
            const auto press = [&](Point2 p, int n) {
                button(p.x, p.y, true);
                menu_frames(d, n);
                button(p.x, p.y, false);
                menu_frames(d, 30);
                return music_volume();
            };
            const float before = music_volume();
            const float clicked = press(left, kClickFrames);
            shot(dir.path(), kPrefix, "options_music_clicked_down", win);
            const float held = press(left, kHoldFrames);
            const float up = press(right, kClickFrames);
            std::printf("[music] %.3f clicked %.3f held %.3f up %.3f\n", before, clicked, held, up);
        },
        {{"CV_DEVICE", kFrontEndDevice}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    float before = -1, clicked = -1, held = -1, up = -1;
    const size_t at = r.out.find("[music] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::printf("%s", r.out.substr(at, r.out.find('\n', at) + 1 - at).c_str());
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at, "[music] %f clicked %f held %f up %f", &before, &clicked, &held, &up),
        4);
    // A click moves the slider a visible step; a hold of a second further.
    EXPECT_LT(clicked, before - 0.05f) << "a click on the left arrow turns the music down";
    EXPECT_LT(held, clicked - 0.2f) << "held, the left arrow goes on turning it down";
    EXPECT_GT(up, held + 0.05f) << "a click on the right arrow turns it up";
}

// The music volume's left arrow pressed for as long as each row says, from full volume (a long
// press on the right arrow first): the slider moves by the time the arrow is held, a twelve-
// hundredth of its range a millisecond, so that a person's click (about 120 ms) moves it a tenth;
// a press released within the frame it was made in (a touchpad's tap) reaches the game as a finger
// held for a frame and moves it one frame's step; a hold of a second moves it most of the way.
TEST(PackLevelHud, TheSliderArrowsMoveByHowLongTheyAreHeld) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    struct Row {
        const char* what;
        int frames;  // menu frames between the press and the release (0: in the same frame)
        float least, most;
    } rows[] = {
        {"released within the frame", 0, 0.010f, 0.020f},
        {"released after one frame", 1, 0.010f, 0.020f},
        {"a click of about 120 ms", kClickFrames, 0.08f, 0.13f},
        {"a hold of a second", kHoldFrames, 0.70f, 0.90f},
    };
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1280x720x24"));
    cvtest::TempDir dir;
    constexpr Size win{854, 480};
    const cvtest::RunResult r = play_in_window(
        dir.file("userdata"), xvfb.display(), win,
        [&](Driver& d) {
            if (!open_options(d)) return (void)std::puts("[stopped] no options page");
            const Point2 left = music_arrow(standin_menu::kRowLeftArrowStart, standin_menu::kRowLeftArrowEnd),
                         right =
                             music_arrow(standin_menu::kRowRightArrowStart, standin_menu::kRowRightArrowEnd);
            for (size_t i = 0; i < std::size(rows); i++) {
                button(right.x, right.y, true);
                menu_frames(d, 100);
                button(right.x, right.y, false);
                menu_frames(d, 30);
                const float full = music_volume();
                button(left.x, left.y, true);
                menu_frames(d, rows[i].frames);
                button(left.x, left.y, false);
                menu_frames(d, 30);
                std::printf("[row %zu] from %.4f moved %.4f\n", i, full, full - music_volume());
            }
        },
        {{"CV_DEVICE", kFrontEndDevice}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].what);
        float full = -1, moved = -1;
        const std::string tag = "[row " + std::to_string(i) + "] ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size(), "from %f moved %f", &full, &moved), 2);
        std::printf("%s: %.4f\n", rows[i].what, moved);
        EXPECT_FLOAT_EQ(full, 1.0f) << "the long press on the right arrow turns the music full up";
        EXPECT_GE(moved, rows[i].least);
        EXPECT_LE(moved, rows[i].most);
    }
}
