// What a person sees and does in a window under Xvfb with the stand-in pack, where the drawing and
// the input are the program's: a pick-up's card read the right way up, and the options page's
// slider arrows that move their slider. Every input is an SDL event taken by the frame loop's own
// dispatch; the game is only read, to know when to look and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "device_names.h"
#include "draw_log.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/render/draw_log.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/ui_controllers/timed_panels.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "protos.h"
#include "tools/standin_assets.h"
#include "tools/standin_hud.h"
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

// Turned by mouse look to a pick-up and walked up to it, with its card shown: the pick-up, or 0.
u32 at_the_card(Driver& d, const std::string& node, const sl::Point& at) {
    const u32 item = entity_named(d.world(), node);
    if (!item) return 0;
    toggle_mouse_look(d);
    turn_toward(d, at);
    toggle_mouse_look(d);
    walk_up_to(d, at, 0.25f);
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

// Whether a pixel (RGB) is of a text: light on every channel (the HUD's and the cards' texts are
// white, the level and the panels behind them darker, the card's edge orange).
bool light(const uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 170; }

// The card as drawn around its marker (the card's middle): the box of its edge's colour, and
// where in that box (shares of its width and height from its top left) the icon's pixels lie,
// the icon being the edge's colour inside the edge; and the pixels of a text on its edge (the
// ring of the edge's width inside the box).
struct CardSeen {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1, icon = 0;
    float icon_x = -1, icon_y = -1;
    int gauge_under = 0, text_on_edge = 0;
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
    // Inside the edge (6 of the card's 256 units, with the slack of a card seen a little turned,
    // whose edge slants across a few rows and columns of its box).
    const int ex = (c.x1 - c.x0) * 16 / 256 + 2, ey = (c.y1 - c.y0) * 16 / 256 + 2;
    double sx = 0, sy = 0;
    for (int y = c.y0 + ey; y <= c.y1 - ey; y++)
        for (int x = c.x0 + ex; x <= c.x1 - ex; x++)
            if (card_orange(rgb, x, y)) c.icon++, sx += x, sy += y;
    // The gauge's pixels in the card's columns just under its box (an eighth of its height): the
    // gauge, nearer the camera, drawn over the card's bottom edge and the text along it.
    for (int y = c.y1 + 1; y <= c.y1 + (c.y1 - c.y0) / 8; y++)
        for (int x = c.x0; x <= c.x1; x++) c.gauge_under += gauge_green(rgb, x, y);
    // The edge: 6 of the card's 256 units wide, a pixel more for the filtering.
    const int rx = (c.x1 - c.x0) * 6 / 256 + 1, ry = (c.y1 - c.y0) * 6 / 256 + 1;
    for (int y = c.y0; y <= c.y1; y++)
        for (int x = c.x0; x <= c.x1; x++) {
            const bool ring = x < c.x0 + rx || x > c.x1 - rx || y < c.y0 + ry || y > c.y1 - ry;
            if (ring && light(rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x))))
                c.text_on_edge++;
        }
    if (c.icon) {
        c.icon_x = float((sx / c.icon - c.x0) / (c.x1 - c.x0));
        c.icon_y = float((sy / c.icon - c.y0) / (c.y1 - c.y0));
    }
    return c;
}

}  // namespace

namespace {

// The gauge's leftmost pixel right of the card's middle, in the rows from the card's top to half
// its height below it, and how many of its pixels lie there: the gauge right of the card, or (drawn
// across it) inside it, or (covered) only past its edge.
struct GaugeBeside {
    int x0 = -1, pixels = 0;
};
GaugeBeside gauge_beside(const CardSeen& c) {
    const std::vector<uint8_t> rgb = frame_pixels();
    GaugeBeside g;
    for (int y = c.y0; y <= c.y1 + (c.y1 - c.y0) / 2; y++)
        for (int x = (c.x0 + c.x1) / 2; x < g_w; x++)
            if (gauge_green(rgb, x, y)) {
                g.x0 = g.x0 < 0 ? x : std::min(g.x0, x);
                g.pixels++;
            }
    return g;
}

// A card walked up to: the pick-up, and how far beside it the person walks (to its left, so that
// the item and its card lie a little to the right, the gauge's side), in a window of that size.
struct CardWalk {
    const char* name;
    bool rounds;
    float beside;
    Size window;
};
void PrintTo(const CardWalk& c, std::ostream* os) { *os << c.name; }
class PackLevelHudCards : public ::testing::TestWithParam<CardWalk> {};

// Turned to a point beside the item (`beside` units to its left as the player faces it) and walked
// on until the item is within reach, with its card shown: the item, or 0.
u32 beside_the_card(Driver& d, const std::string& node, const sl::Point& at, float beside) {
    const u32 world = d.world();
    const u32 item = entity_named(world, node);
    if (!item) return 0;
    const At from = player_position(world);
    const float dx = at.x - from.x, dz = at.z - from.z, n = std::hypot(dx, dz);
    // The right of a player facing (dx, dz) is (-dz, dx).
    const sl::Point aim{at.x + dz / n * beside, 0, at.z - dx / n * beside};
    toggle_mouse_look(d);
    turn_toward(d, aim);
    toggle_mouse_look(d);
    walk_up_to(d, at, beside + 0.1f);
    return levelroad::marker_shown(item) ? item : 0;
}

}  // namespace

// A pick-up's card as a person walking up to it sees it: its panel is drawn into a render target
// and shown on a quad turned to the camera, and reads as the pack lays it out, with its icon in the
// top left corner (upside down it would be at the bottom, seen from behind on the right). The
// health gauge on the player's model stands whole right of it, with a gap between them: not drawn
// across the card's bottom edge and the text along it, nor covered by the card, whose quad is
// nearer the camera, at its left end (the gauge shows from where its quad begins on the screen);
// walked up to straight, and with the item a fifth of a unit to the right, where the card shows
// that much further right, at 16:9 and 4:3.
TEST_P(PackLevelHudCards, TheCardReadsTheRightWayUpBesideTheWholeGauge) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const CardWalk walk = GetParam();
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r =
        play_in_window(dir.file("userdata"), xvfb.display(), walk.window, [&](Driver& d) {
            if (!into_play(d)) return (void)std::puts("[stopped] play");
            const std::string node = walk.rounds ? sl::AMMO_PICKUP_NODE : sl::WEAPON_PICKUP_NODE;
            const sl::Point at = walk.rounds ? sl::AMMO_PICKUP : sl::WEAPON_PICKUP;
            const u32 item =
                walk.beside > 0 ? beside_the_card(d, node, at, walk.beside) : at_the_card(d, node, at);
            if (!item) return (void)std::puts("[stopped] no card");
            const levelroad::Marker m = levelroad::marker_of(item);
            const CardSeen c = card_seen(m.x, m.y);
            const GaugeBeside g = gauge_beside(c);
            const levelroad::Box gauge = levelroad::gauge_box(d.world());
            shot(dir.path(), kPrefix, std::string("card_") + walk.name, walk.window);
            std::printf(
                "[card] box %d %d %d %d icon %d at %.2f %.2f gauge under %d beside %d %d left end %.1f\n",
                c.x0, c.y0, c.x1, c.y1, c.icon, c.icon_x, c.icon_y, c.gauge_under, g.x0, g.pixels,
                gauge.ok ? gauge.x0 : -1.0f);
        });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, icon = 0, gauge_under = -1, gauge_x0 = -1, gauge_pixels = 0;
    float ix = -1, iy = -1, left_end = -1;
    const size_t at = r.out.find("[card] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::printf("%s", r.out.substr(at, r.out.find('\n', at) + 1 - at).c_str());
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at,
                    "[card] box %d %d %d %d icon %d at %f %f gauge under %d beside %d %d left end %f", &x0,
                    &y0, &x1, &y1, &icon, &ix, &iy, &gauge_under, &gauge_x0, &gauge_pixels, &left_end),
        11);
    EXPECT_GT(x1 - x0, 40) << "the card is drawn, its edge around its marker";
    EXPECT_GT(y1 - y0, 40);
    EXPECT_GT(icon, 20) << "its icon is drawn";
    EXPECT_LT(ix, 0.5f) << "the icon on the left: the card is seen from its front";
    EXPECT_LT(iy, 0.5f) << "the icon at the top: the card stands the right way up";
    EXPECT_EQ(gauge_under, 0) << "the health gauge is drawn across the card's bottom edge";
    EXPECT_GT(gauge_pixels, 100) << "the gauge is drawn beside the card";
    EXPECT_GE(gauge_x0 - x1, 4) << "the gauge's left end " << gauge_x0
                                << " is not clear of the card's right edge " << x1;
    ASSERT_GT(left_end, 0) << "the gauge's place on the screen";
    EXPECT_LE(float(gauge_x0) - left_end, 2.0f)
        << "the gauge's left " << float(gauge_x0) - left_end << " px are covered: it begins at " << left_end
        << " and shows from " << gauge_x0;
}
INSTANTIATE_TEST_SUITE_P(Walks, PackLevelHudCards,
                         ::testing::Values(CardWalk{"pistol_1280x720", false, 0, kWindow},
                                           CardWalk{"rounds_1280x720", true, 0, kWindow},
                                           CardWalk{"pistol_1024x768", false, 0, Size{1024, 768}},
                                           CardWalk{"rounds_1024x768", true, 0, Size{1024, 768}},
                                           CardWalk{"rounds_beside_1280x720", true, 0.2f, kWindow},
                                           CardWalk{"pistol_beside_1024x768", false, 0.2f, Size{1024, 768}},
                                           CardWalk{"rounds_beside_1024x768", true, 0.2f, Size{1024, 768}}),
                         [](const ::testing::TestParamInfo<CardWalk>& i) {
                             return std::string(i.param.name);
                         });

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
    const standin_menu::UnitPoint p =
        standin_menu::option_row_point(OptionPanelNames::kMusicVolume, start, end, 854 / 1.5f);
    return {int(1.5f * p.x), int(1.5f * p.y)};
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
    const int arrow_x = music_arrow(sm::kRowLeftArrowStart, sm::kRowLeftArrowEnd).x;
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

// ---- the band and the card in every language ----

namespace {

namespace sh = standin_hud;
namespace sk = standin_pickups;

// A language's text by its key ("" when its table lacks it).
std::string text_of(const profilekeys::Language& l, const std::string& key) {
    for (const standin_assets::TextEntry& t : standin_assets::texts(l))
        if (t.key == key) return t.text;
    return "";
}
std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The world message's band in the frame just drawn, in its rows (shares of the window's height, as
// the band's of the layout's 320 units): the leftmost and rightmost columns of its text's pixels,
// and how many there are.
struct BandSeen {
    int x0 = -1, x1 = -1, pixels = 0;
};
BandSeen band_seen() {
    const std::vector<uint8_t> rgb = frame_pixels();
    BandSeen b;
    const int top = int(std::ceil(sh::kMessageTop * float(g_h))),
              bottom = int(sh::kMessageBottom * float(g_h));
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < g_w; x++)
            if (light(rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x)))) {
                b.x0 = b.x0 < 0 ? x : std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.pixels++;
            }
    return b;
}

// The language's index in the options page's list, and the window.
using LanguageInWindow = std::tuple<int, Size>;
class PackLevelHudLanguages : public ::testing::TestWithParam<LanguageInWindow> {};

}  // namespace

// In every language the options page offers, chosen before the start, and at the window sizes the
// window tests use (a 4:3 one, the narrowest; the largest and the smallest 16:9 ones, whose layout
// units the 16:9 sizes between them share): the world message's band shows the level's goal as it
// opens and the checkpoint's message once the player walks into it, each whole inside the window
// (its text's box in the draw log, on the screen, and its pixels clear of the window's sides), on
// the band, which stands under the text in all but the frames the panel's own animation leaves it
// bare; and the cards of the pistol and of its rounds, walked up to, hold their name and their hint
// inside their edge (their boxes in the draw log, in the card's 256 units), clear of the marker in
// its middle third by a few units, and no text's pixel lies on the edge on the screen.
TEST_P(PackLevelHudLanguages, TheBandAndThePickUpsCardHoldTheirTextsInside) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const auto [index, win] = GetParam();
    const profilekeys::Language& l = profilekeys::kLanguages[index];
    const std::string lang = standin_assets::narrow(l.key);
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    ASSERT_TRUE(language_chosen_before(dir.file("userdata"), index));
    const std::string log = dir.file("draw.log");
    const cvtest::RunResult r = play_in_window(
        dir.file("userdata"), xvfb.display(), win,
        [&](Driver& d) {
            if (!into_play(d, 10)) return (void)std::puts("[stopped] not in play");
            const u32 world = d.world();
            const u32 controller = levelroad::controller_of(world);
            if (!controller) return (void)std::puts("[stopped] no HUD");
            const TimedPanelB& band =
                ref<TimedPanelB>(controller + offsetof(InGameController, worldMessageScreen));
            // The band, once it has come in, and a little after.
            const auto look_at_band = [&](const std::string& what) {
                for (int i = 0; i < 3000 && band.state != TimedState::Shown; i++) frame(d);
                frames(d, 20);
                const BandSeen b = band_seen();
                shot(dir.path(), kPrefix, "band_" + what + "_" + lang, win);
                // (The draw log numbers a frame by the frame count before it, which its end adds one to.)
                std::printf("[band %s] frame %d state %d text %d %d pixels %d\n", what.c_str(),
                            int(g_frame_counter) - 1, band.state, b.x0, b.x1, b.pixels);
            };
            look_at_band("goal");
            // The pistol's card, then the card of the box of rounds beside it.
            for (const auto& [what, node, at] :
                 {std::tuple{"pistol", sl::WEAPON_PICKUP_NODE, sl::WEAPON_PICKUP},
                  std::tuple{"rounds", sl::AMMO_PICKUP_NODE, sl::AMMO_PICKUP}}) {
                const u32 item = at_the_card(d, node, at);
                if (!item) return (void)std::printf("[stopped] no card of the %s\n", what);
                const levelroad::Marker m = levelroad::marker_of(item);
                const CardSeen c = card_seen(m.x, m.y);
                shot(dir.path(), kPrefix, std::string("card_") + what + "_" + lang, win);
                std::printf("[card %s] box %d %d %d %d text on edge %d\n", what, c.x0, c.y0, c.x1, c.y1,
                            c.text_on_edge);
            }
            toggle_mouse_look(d);
            turn_toward(d, {0, 0, -30});
            toggle_mouse_look(d);
            key(SDL_SCANCODE_W, true);
            for (int i = 0; i < 20000 && levelroad::checkpoint_of(world) != sl::CHECKPOINT; i++) frame(d);
            key(SDL_SCANCODE_W, false);
            if (levelroad::checkpoint_of(world) != sl::CHECKPOINT)
                return (void)std::puts("[stopped] the checkpoint not reached");
            look_at_band("checkpoint");
            // Until the checkpoint's message has hidden again.
            for (int i = 0; i < 6000 && band.state != TimedState::Idle; i++) frame(d);
            std::printf("[band hidden] state %d\n", band.state);
            drawlog::flush();
        },
        {{"CV_DRAW_LOG", log}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    EXPECT_EQ(levelroad::line_of(r.out, "band hidden"), "state 0") << "the checkpoint's message hides";
    const std::vector<drawlogtest::Drawn> drawn = drawlogtest::read_log(log);
    ASSERT_FALSE(drawn.empty()) << "the draw log is written";

    // The band: its message, whole inside the window and on the band.
    const float screen_w = 320.0f * float(win.w) / float(win.h);
    const float band_top = sh::kMessageTop * 320, band_bottom = sh::kMessageBottom * 320;
    const std::vector<sh::Text> messages = sh::checkpoint_messages();
    const struct {
        const char* what;
        std::string text;
    } bands[] = {{"goal", text_of(l, messages[0].key)}, {"checkpoint", text_of(l, messages[1].key)}};
    for (const auto& b : bands) {
        SCOPED_TRACE(std::string(b.what) + ": " + b.text);
        ASSERT_FALSE(b.text.empty());
        int frame = -1, state = -1, x0 = -1, x1 = -1, pixels = 0;
        const std::string line = levelroad::line_of(r.out, std::string("band ") + b.what);
        ASSERT_EQ(std::sscanf(line.c_str(), "frame %d state %d text %d %d pixels %d", &frame, &state, &x0,
                              &x1, &pixels),
                  5)
            << r.out;
        EXPECT_EQ(state, TimedState::Shown) << "the band is shown";
        int shown = 0;
        for (const drawlogtest::Drawn& t : drawlogtest::of_frame(drawn, frame)) {
            if (t.kind != "text" || t.mid_y() < band_top || t.mid_y() > band_bottom) continue;
            shown++;
            EXPECT_EQ(t.text, b.text) << "the band shows its message, whole";
            EXPECT_GE(t.x0, 0.0f) << "the text begins inside the window";
            EXPECT_LE(t.x1, screen_w) << "the text ends inside the window, " << screen_w << " wide";
            EXPECT_GE(t.y0, band_top - 0.5f) << "on the band";
            EXPECT_LE(t.y1, band_bottom + 0.5f) << "on the band";
        }
        EXPECT_EQ(shown, 1) << "one text on the band at frame " << frame << ":"
                            << drawlogtest::texts(drawlogtest::of_frame(drawn, frame));
        // On the screen: its pixels, clear of both sides.
        EXPECT_GT(pixels, 50) << "the text is drawn";
        EXPECT_GT(x0, 1) << "the text runs off the window's left side";
        EXPECT_LT(x1, win.w - 2) << "the text runs off the window's right side";
        // The band under the text in the frames that draw it: the panel draws its text from the
        // moment it begins to appear until it has hidden, and brings its parts, the band among
        // them, in at the end of the appear and takes them out three tenths of a second into the
        // half second of the hide; only those parts of the two show the text without its band (the
        // goal's message gives way to the checkpoint's before it hides).
        int drawn_in = 0, bare = 0;
        std::set<int> frames_of_text;
        for (const drawlogtest::Drawn& t : drawn)
            if (t.kind == "text" && t.text == b.text) frames_of_text.insert(t.frame);
        for (const int f : frames_of_text) {
            drawn_in++;
            bool under = false;
            for (const drawlogtest::Drawn& r : drawlogtest::of_frame(drawn, f))
                under = under || (r.kind == "fill" && (r.colour >> 24) > 0x20 && r.y0 <= band_top + 0.5f &&
                                  r.y1 >= band_bottom - 0.5f && r.x0 <= 0.5f && r.x1 >= screen_w - 0.5f);
            bare += !under;
        }
        const int most =
            (timed::kAppearMs + timed::kHideMs - timed::kHideHoldMs) / packtest::kScriptedStepMs + 5;
        std::printf("[band %s] drawn %d frames, %d without the band (at most %d)\n", b.what, drawn_in, bare,
                    most);
        EXPECT_GT(drawn_in, 0);
        EXPECT_LE(bare, most) << "the text stands without its band in " << bare << " of its " << drawn_in
                              << " frames";
    }

    // The cards: their texts in their panel's units, from its top left corner (the rounds' card
    // also shows their number, right of the marker).
    const std::string hint = text_of(l, sk::kHintKey);
    ASSERT_FALSE(hint.empty());
    const float inside0 = sk::kCardEdgeWidth, inside1 = sk::kPanelUnits - sk::kCardEdgeWidth;
    const float marker0 = sk::kHalf - sk::kPanelUnits / 6, marker1 = sk::kHalf + sk::kPanelUnits / 6;
    constexpr float kMarkerClear = 6;
    // The rounds' number ("x6"), and the icon's box (its colour's fill smaller than the card).
    const auto number = [](const std::string& t) {
        return t.size() > 1 && t[0] == 'x' &&
               std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto icon = [](const drawlogtest::Drawn& f) {
        return f.kind == "fill" && f.colour == drawlogtest::word(sk::kCardIcon) && f.x1 - f.x0 < sk::kHalf;
    };
    for (const auto& [what, key] : {std::pair{"pistol", inventorykeys::kNameKeys[0]},
                                    std::pair{"rounds", inventorykeys::kNameKeys[7]}}) {
        const std::string name = upper(text_of(l, standin_assets::narrow(key)));
        SCOPED_TRACE(std::string("the card of the ") + what + ": " + name);
        ASSERT_FALSE(name.empty());
        std::vector<int> frames;
        for (const drawlogtest::Drawn& t : drawn)
            if (t.kind == "text" && t.text == name) frames.push_back(t.frame);
        ASSERT_FALSE(frames.empty()) << "the card shows the item's name";
        int hints = 0, numbers = 0, icons = 0;
        for (const int f : frames) {
            const std::vector<drawlogtest::Drawn> card = drawlogtest::of_frame(drawn, f);
            for (const drawlogtest::Drawn& t : card) icons += icon(t);
            for (const drawlogtest::Drawn& t : card) {
                const bool is_name = t.text == name, is_hint = t.text == hint, is_number = number(t.text);
                if (t.kind != "text" || !(is_name || is_hint || is_number)) continue;
                SCOPED_TRACE(t.text);
                hints += is_hint, numbers += is_number;
                EXPECT_GE(t.x0, inside0) << "inside the card's edge";
                EXPECT_LE(t.x1, inside1) << "inside the card's edge";
                EXPECT_GE(t.y0, inside0) << "inside the card's edge";
                EXPECT_LE(t.y1, inside1) << "inside the card's edge";
                // Clear of the marker by a few units, so that a line does not touch it.
                if (is_name) EXPECT_LE(t.y1, marker0 - kMarkerClear) << "above the marker";
                if (is_hint) EXPECT_GE(t.y0, marker1 + kMarkerClear) << "below the marker";
                if (is_number) EXPECT_GE(t.x0, marker1) << "right of the marker";
                // A name of one word on one line (not broken inside the word), of two on two at most.
                if (is_name)
                    EXPECT_LE(t.y1 - t.y0,
                              (name.find(' ') == std::string::npos ? 1.3f : 2.6f) * sk::kNameFontSize)
                        << "the name's lines";
                for (const drawlogtest::Drawn& i : card)
                    if (icon(i))
                        EXPECT_TRUE(t.x1 <= i.x0 || t.x0 >= i.x1 || t.y1 <= i.y0 || t.y0 >= i.y1)
                            << "the text is drawn over the icon";
            }
        }
        EXPECT_GT(icons, 0) << "the card shows its icon";
        EXPECT_GT(hints, 0) << "the card shows its hint";
        EXPECT_EQ(numbers > 0, std::string(what) == "rounds")
            << "the rounds' card shows their number:"
            << drawlogtest::texts(drawlogtest::of_frame(drawn, frames[0]));
        int cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1, on_edge = -1;
        ASSERT_EQ(std::sscanf(levelroad::line_of(r.out, std::string("card ") + what).c_str(),
                              "box %d %d %d %d text on edge %d", &cx0, &cy0, &cx1, &cy1, &on_edge),
                  5)
            << r.out;
        EXPECT_GT(cx1 - cx0, 40) << "the card is drawn";
        EXPECT_EQ(on_edge, 0) << "a text's pixels on the card's edge";
    }
}
INSTANTIATE_TEST_SUITE_P(
    Window, PackLevelHudLanguages,
    ::testing::Combine(::testing::Range(0, int(std::size(profilekeys::kLanguages))),
                       ::testing::Values(Size{1024, 768}, Size{1280, 720}, Size{854, 480})),
    [](const ::testing::TestParamInfo<LanguageInWindow>& i) {
        const Size s = std::get<1>(i.param);
        return standin_assets::narrow(profilekeys::kLanguages[std::get<0>(i.param)].key) + "_" +
               std::to_string(s.w) + "x" + std::to_string(s.h);
    });
