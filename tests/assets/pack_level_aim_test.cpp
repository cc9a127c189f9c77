// The pistol raised and fired, and the mouse look, as a person plays the stand-in level in a window
// under Xvfb: every input is an SDL event (keys held, mouse buttons, captured mouse motion) taken
// by the frame loop's own dispatch. The player walks to the pistol with the movement keys and
// clicks its card, then raises and fires it, by a click on the fire area or with the mouse buttons
// while the mouse look is on; a click on the reload marker's ring, where the touch button over it
// stands, reloads it. The game's state is only read: the camera's view, the weapon's rounds, the
// player's heading, where the touch button stands.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "front/pc_input.h"
#include "game/camera/utility_support.h"
#include "game/camera/view/camera_layout.h"
#include "game/camera/view/rig_node_names.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/controls/touch/touch_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "person_input.h"
#include "protos.h"
#include "tools/standin_menu.h"
#include "tools/standin_player.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace personinput;

constexpr Size kWindow{1280, 720};
constexpr char kPrefix[] = "pack_level_aim";

using levelroad::player_of;
s32 rounds(u32 world) { return levelroad::rounds_in_hand(world); }

// The play camera's view as read from the game: finite, how upright its up vector stands (the
// cosine with the world's up) and how far it looks down (the vertical share of its look).
struct ViewWatch {
    bool finite = true;
    float upright = 1, down = 0;
    void look(u32 world) {
        const CameraView& v = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj).view;
        const float n = std::sqrt(v.up.x * v.up.x + v.up.y * v.up.y + v.up.z * v.up.z);
        const float lx = v.target.x - v.eye.x, ly = v.target.y - v.eye.y, lz = v.target.z - v.eye.z;
        const float l = std::sqrt(lx * lx + ly * ly + lz * lz);
        const bool ok = std::isfinite(v.eye.x + v.eye.y + v.eye.z + v.target.x + v.target.y + v.target.z +
                                      v.up.x + v.up.y + v.up.z) &&
                        n > 1e-6f && l > 1e-6f;
        finite = finite && ok;
        if (!ok) return;
        upright = std::min(upright, v.up.y / n);
        down = std::max(down, -ly / l);
    }
    void print(const char* tag) const {
        std::printf("[view %s] finite %d upright %.3f down %.3f\n", tag, finite ? 1 : 0, upright, down);
    }
};

// Frames played while the view is watched.
void watched(Driver& d, int n, ViewWatch& w) {
    for (int i = 0; i < n; i++) {
        frame(d);
        w.look(d.world());
    }
}

// The player's heading as an angle about the vertical (radians).
float yaw(u32 world) {
    const Heading h = heading(world);
    return std::atan2(h.x, h.z);
}
float wrapped(float a) { return std::remainder(a, 2.0f * float(M_PI)); }

// A point of the fire area: the right of the screen, clear of the fire circle low on it.
int fire_x() { return kWindow.w * 780 / 854; }
int fire_y() { return kWindow.h * 420 / 480; }

// The pistol taken as a person takes it: walked up to, its card clicked, the presentation
// waited out. False when any step does not come about.
bool take_the_pistol(Driver& d) {
    const u32 world = d.world();
    const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!item) return false;
    toggle_mouse_look(d);
    const bool turned = turn_toward(d, sl::WEAPON_PICKUP);
    toggle_mouse_look(d);
    std::printf("[turned] %d\n", turned ? 1 : 0);
    key(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20000 && std::hypot(player_position(world).x - sl::WEAPON_PICKUP.x,
                                            player_position(world).z - sl::WEAPON_PICKUP.z) > 0.25f;
         i++)
        frame(d);
    key(SDL_SCANCODE_W, false);
    frames(d, 100);
    const levelroad::Marker m = levelroad::marker_of(item);
    const bool active = m.active && ref<HotspotEntity>(item).markersEnabled;
    std::printf("[marker] active %d at %d %d\n", active ? 1 : 0, m.x, m.y);
    if (!active) return false;
    click(d, int(float(m.x) / g_sx), int(float(m.y) / g_sy));
    frames(d, 100);
    for (int i = 0; i < 20000 && player_of(world).state == 30; i++) frame(d);
    const Player& p = player_of(world);
    std::printf("[taken] slot %d state %d rounds %d\n", p.currentSlot, p.state, rounds(world));
    return p.currentSlot == 0 && p.state == 0;
}

// The view, the aim and the rounds a run printed.
struct Seen {
    int finite = 0, aim = -1, loaded = -1, left = -1;
    float upright = 0, down = 1, share = -1;
};
Seen seen(const std::string& out, const std::string& tag) {
    Seen s;
    const size_t v = out.find("[view " + tag + "] ");
    if (v != std::string::npos)
        std::sscanf(out.c_str() + v, ("[view " + tag + "] finite %d upright %f down %f").c_str(), &s.finite,
                    &s.upright, &s.down);
    const size_t r = out.find("[" + tag + "] ");
    if (r != std::string::npos)
        std::sscanf(out.c_str() + r, ("[" + tag + "] aim %d rounds %d of %d").c_str(), &s.aim, &s.left,
                    &s.loaded);
    read_line(out, "shot " + tag, &s.share, 1);
    return s;
}
// A level view of the hall, drawn: no roll, not looking at the floor, not black.
void expect_level_view(const std::string& out, const std::string& tag) {
    const Seen s = seen(out, tag);
    EXPECT_EQ(s.finite, 1) << tag << "\n" << out;
    EXPECT_GT(s.upright, 0.95f) << tag << ": the view does not roll\n" << out;
    EXPECT_LT(s.down, 0.4f) << tag << ": the view looks along the hall, not at the floor\n" << out;
    EXPECT_GT(s.share, 0.5f) << tag << ": the view is drawn\n" << out;
}

// The raise and the shot: `raise` and `fire` are what the person does for each; the view is
// watched from the raise on, screenshots of the raised view and of the frames after the shot.
void raise_and_fire(Driver& d, const std::string& dir, const std::string& how,
                    const std::function<void()>& raise, const std::function<void()>& fire) {
    const u32 world = d.world();
    raise();
    ViewWatch raised;
    watched(d, 600, raised);
    raised.print(("raised_" + how).c_str());
    shot(dir, kPrefix, "raised_" + how, kWindow);
    const s32 loaded = rounds(world);
    std::printf("[raised_%s] aim %d rounds %d of %d\n", how.c_str(), player_of(world).aimMode, loaded,
                loaded);
    fire();
    ViewWatch fired;
    watched(d, 2, fired);
    shot(dir, kPrefix, "fired_" + how, kWindow);
    watched(d, 300, fired);
    fired.print(("fired_" + how).c_str());
    std::printf("[fired_%s] aim %d rounds %d of %d\n", how.c_str(), player_of(world).aimMode, rounds(world),
                loaded);
}

void expect_raised_and_fired(const cvtest::RunResult& r, const std::string& how) {
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const Seen raised = seen(r.out, "raised_" + how), fired = seen(r.out, "fired_" + how);
    EXPECT_EQ(raised.aim, 1) << "the pistol is raised\n" << r.out;
    EXPECT_GT(raised.loaded, 1) << r.out;
    EXPECT_EQ(fired.left, raised.loaded - 1) << "a round is fired\n" << r.out;
    expect_level_view(r.out, "raised_" + how);
    expect_level_view(r.out, "fired_" + how);
}

}  // namespace

// Raised and fired by clicks on the fire area (the mouse as a finger): the first click raises the
// pistol, and the view it blends to stays a level view of the hall, not a rolled view of the
// floor; the next click fires a round, and the view after the shot is as level.
TEST(PackLevelAim, ClicksOnTheFireAreaRaiseAndFireThePistolWithALevelView) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped]");
        raise_and_fire(
            d, dir.path(), "by_taps", [&] { click(d, fire_x(), fire_y()); },
            [&] { click(d, fire_x(), fire_y()); });
    });
    expect_raised_and_fired(r, "by_taps");
}

namespace {

// A tap on the fire area as a person makes it: a click of the free mouse, or a scripted tap
// (CV_CLICKS, set for the next frame while the game runs), each with a movement key (S) held or
// not.
struct FireTap {
    const char* name;
    bool scripted, walking;
};
void PrintTo(const FireTap& t, std::ostream* os) { *os << t.name; }
void tap_fire(Driver& d, bool scripted) {
    if (!scripted) return click(d, fire_x(), fire_y());
    const std::string tap =
        std::to_string(d.frame + 1) + ":" + std::to_string(fire_x()) + ":" + std::to_string(fire_y());
    setenv("CV_CLICKS", tap.c_str(), 1);
    frames(d, 3);
    end_script("CV_CLICKS");
    frame(d);
}

}  // namespace

class PackLevelAimTaps : public ::testing::TestWithParam<FireTap> {};

// Taps on the fire area fire a round each, also while a movement key is held: the mouse's finger
// and the scripted tap are a second finger beside the movement finger, as on a touch screen, so
// each tap is a tap of the fire button and the pistol stays raised (were the tap the movement
// finger's, it would jump there and lift, and the walk would lower the pistol).
TEST_P(PackLevelAimTaps, EachTapOnTheFireAreaFiresARound) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const FireTap t = GetParam();
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    constexpr int kTaps = 3;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped]");
        const u32 world = d.world();
        tap_fire(d, t.scripted);
        frames(d, 600);
        const s32 loaded = rounds(world);
        if (t.walking) key(SDL_SCANCODE_S, true);
        frames(d, 30);
        for (int i = 0; i < kTaps; i++) {
            tap_fire(d, t.scripted);
            frames(d, 300);
        }
        shot(dir.path(), kPrefix, std::string("fired_") + t.name, kWindow);
        if (t.walking) key(SDL_SCANCODE_S, false);
        std::printf("[tapped] aim %d rounds %d of %d\n", player_of(world).aimMode, rounds(world), loaded);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const size_t at = r.out.find("[tapped] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int aim = -1, left = -1, loaded = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[tapped] aim %d rounds %d of %d", &aim, &left, &loaded), 3)
        << r.out;
    EXPECT_EQ(aim, 1) << "the pistol stays raised\n" << r.out;
    EXPECT_EQ(left, loaded - kTaps) << "a round for each tap\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Taps, PackLevelAimTaps,
    ::testing::Values(FireTap{"Clicks", false, false}, FireTap{"ClicksWalking", false, true},
                      FireTap{"ScriptedTaps", true, false}, FireTap{"ScriptedTapsWalking", true, true}),
    [](const ::testing::TestParamInfo<FireTap>& i) { return std::string(i.param.name); });

// With the mouse look on (F1), the right button raises the pistol and the left button fires it,
// with the same level view.
TEST(PackLevelAim, WithTheMouseLookTheButtonsRaiseAndFireThePistolWithALevelView) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped]");
        press(d, SDL_SCANCODE_F1);
        std::printf("[capture] %d\n", pc_capture);
        raise_and_fire(
            d, dir.path(), "by_buttons", [&] { click(d, 0, 0, SDL_BUTTON_RIGHT); },
            [&] { click(d, 0, 0, SDL_BUTTON_LEFT); });
    });
    ASSERT_NE(r.out.find("[capture] 1\n"), std::string::npos) << r.out << r.err;
    expect_raised_and_fired(r, "by_buttons");
}

// The mouse look turns the player as far as the mouse moves: a hundred motions of one pixel, one
// a frame, turn it as far as one motion of a hundred pixels (compared as headings, since a turn
// may go round more than once).
TEST(PackLevelAim, TheMouseLookTurnsAsFarInManySmallMotionsAsInOneLarge) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped]");
        const u32 world = d.world();
        press(d, SDL_SCANCODE_F1);
        frames(d, 30);
        float small = 0;
        for (int i = 0; i < 100; i++) {
            const float before = yaw(world);
            motion(1, 0);
            frame(d);
            small += wrapped(yaw(world) - before);
        }
        frames(d, 30);
        const float before = yaw(world);
        motion(100, 0);
        frames(d, 30);
        const float large = wrapped(yaw(world) - before);
        std::printf("[turns] capture %d small %.4f large %.4f\n", pc_capture, small, large);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    int capture = 0;
    float small = 0, large = 0;
    const size_t at = r.out.find("[turns] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at, "[turns] capture %d small %f large %f", &capture, &small, &large), 3);
    ASSERT_EQ(capture, 1) << r.out;
    EXPECT_GT(std::fabs(small), 0.01f) << "the motion turns the player\n" << r.out;
    const float tolerance = 0.04f * std::min(std::fabs(small), float(M_PI));
    EXPECT_LT(std::fabs(wrapped(small - large)), tolerance) << r.out;
}

// The mouse look turns as far as a person expects: with the mouse captured, a motion of one pixel
// turns the player a fraction of a degree, a sweep of the window's width (in motions of 16 pixels
// a frame, as a hand makes it) turns it about a turn or less, and a motion of a hundred pixels
// down tilts the view a few degrees, within its limits.
TEST(PackLevelAim, TheMouseLookTurnsAPersonsAmountForThePixelsMoved) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped]");
        const u32 world = d.world();
        press(d, SDL_SCANCODE_F1);
        frames(d, 30);
        // Turns summed frame by frame, so that a turn of more than half a turn still counts.
        auto turned_by = [&](int px, int step) {
            float sum = 0;
            for (int left = px; left != 0;) {
                const int m = std::min(left, step);
                const float before = yaw(world);
                motion(m, 0);
                frame(d);
                sum += wrapped(yaw(world) - before);
                left -= m;
            }
            for (int i = 0; i < 10; i++) {
                const float before = yaw(world);
                frame(d);
                sum += wrapped(yaw(world) - before);
            }
            return std::fabs(sum) * 180.0f / float(M_PI);
        };
        const float one = turned_by(1, 1);
        const float sweep = turned_by(kWindow.w, 16);
        const float pitch_before = player_of(world).viewPitch;
        for (int i = 0; i < 10; i++) {
            motion(0, 10);
            frame(d);
        }
        frames(d, 10);
        const float tilt = std::fabs(player_of(world).viewPitch - pitch_before);
        std::printf("[look degrees] capture %d one %.4f sweep %.2f tilt %.3f\n", pc_capture, one, sweep,
                    tilt);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const size_t at = r.out.find("[look degrees] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int capture = 0;
    float one = 0, sweep = 0, tilt = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[look degrees] capture %d one %f sweep %f tilt %f", &capture,
                          &one, &sweep, &tilt),
              4)
        << r.out;
    ASSERT_EQ(capture, 1) << r.out;
    EXPECT_GT(one, 0.01f) << "a pixel turns the player\n" << r.out;
    EXPECT_LT(one, 1.0f) << "a pixel turns a fraction of a degree\n" << r.out;
    EXPECT_GT(sweep, 90.0f) << "a sweep of the window turns the player well round\n" << r.out;
    EXPECT_LT(sweep, 400.0f) << "a sweep of the window turns about a turn or less\n" << r.out;
    EXPECT_GT(tilt, 1.0f) << r.out;
    EXPECT_LT(tilt, 45.0f) << r.out;
}

// Every follow view of the play camera finds its locator in the player's model, as in the game's
// own model: each rig of the modes 2 to 9 and 12 looks its node up below the player's model by
// name.
TEST(PackLevelAim, ThePlayersModelHoldsTheLocatorOfEveryFollowView) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play(40000, 20)) return (void)std::puts("[stopped]");
        const u32 holder = ref<Entity>(ref<GameWorld>(d.world()).target.ptr.obj).model.ptr.obj;
        for (const char16_t* name :
             {rignames::kMode2, rignames::kMode3, rignames::kMode4, rignames::kMode5, rignames::kMode6,
              rignames::kMode7, rignames::kMode8, rignames::kMode9, rignames::kMode12}) {
            cu::LocalText n(name, g_sp0);
            std::printf("[locator] %s %d\n", sl::narrow(name).c_str(),
                        holder && lo32(f_0005984c(holder, n.addr(), 1, 0, g_sp0)) ? 1 : 0);
        }
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    for (const char16_t* name :
         {rignames::kMode2, rignames::kMode3, rignames::kMode4, rignames::kMode5, rignames::kMode6,
          rignames::kMode7, rignames::kMode8, rignames::kMode9, rignames::kMode12})
        EXPECT_NE(r.out.find("[locator] " + sl::narrow(name) + " 1\n"), std::string::npos) << r.out;
}

// ---- the gauge and the counter while the pistol is raised ----

namespace {

// The full gauge's colour (the band above half the health) and the edge it has above and below,
// each with the slack that the fog and the texture's filtering leave, and the counter's digits:
// their flat cyan while the pistol is loaded (the aiming beam's cyan fades into white, never without
// red).
bool gauge_green(const uint8_t* p) { return p[1] >= 120 && p[1] > p[0] + 70 && p[1] > p[2] + 70; }
bool gauge_edge(const uint8_t* p) { return p[0] >= 170 && p[1] >= 170 && p[2] >= 170; }
bool digit_cyan(const uint8_t* p) { return p[0] <= 2 && p[1] >= 200 && std::abs(p[1] - p[2]) <= 6; }

// What a frame shows of the gauge and the counter (rows from the bottom up): the box of the gauge,
// the largest patch of its colour (the pistol's many-coloured body has a green corner of its own),
// how many of its pixels touch an edge of the frame, in how many of its middle columns its white
// edge shows above and below it (a bar cut by the frame's bottom or top loses one), and the
// counter's digits as runs of columns of its colour apart from each other, how many of its pixels
// touch an edge of the frame.
struct HudSeen {
    int gx0 = 1 << 30, gy0 = 1 << 30, gx1 = -1, gy1 = -1, green = 0;
    int gauge_at_edge = 0, edge_above = 0, edge_below = 0;
    int digits = 0, digit_at_edge = 0;
};
HudSeen hud_seen() {
    const std::vector<uint8_t> rgb = frame_pixels();
    auto at = [&](int x, int y) { return rgb.data() + 3 * (size_t(y) * size_t(g_w) + size_t(x)); };
    auto frame_edge = [](int x, int y) { return x == 0 || y == 0 || x == g_w - 1 || y == g_h - 1; };
    HudSeen s;
    // The gauge: the patches of its colour, four-connected, the largest kept.
    std::vector<int> patch(size_t(g_w) * size_t(g_h), 0);
    std::vector<int> sizes = {0};
    for (int y = 0; y < g_h; y++)
        for (int x = 0; x < g_w; x++) {
            if (patch[size_t(y) * size_t(g_w) + size_t(x)] || !gauge_green(at(x, y))) continue;
            const int id = int(sizes.size());
            int n = 0;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            patch[size_t(y) * size_t(g_w) + size_t(x)] = id;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                n++;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qy < 0 || qx >= g_w || qy >= g_h) continue;
                    int& q = patch[size_t(qy) * size_t(g_w) + size_t(qx)];
                    if (q || !gauge_green(at(qx, qy))) continue;
                    q = id;
                    todo.push_back({qx, qy});
                }
            }
            sizes.push_back(n);
        }
    const int bar = int(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    auto in_bar = [&](int x, int y) { return bar && patch[size_t(y) * size_t(g_w) + size_t(x)] == bar; };
    std::vector<int> cyan_in_column(size_t(g_w), 0);
    for (int y = 0; y < g_h; y++)
        for (int x = 0; x < g_w; x++) {
            if (in_bar(x, y)) {
                s.green++;
                s.gx0 = std::min(s.gx0, x), s.gy0 = std::min(s.gy0, y);
                s.gx1 = std::max(s.gx1, x), s.gy1 = std::max(s.gy1, y);
                s.gauge_at_edge += frame_edge(x, y);
            }
            if (digit_cyan(at(x, y))) {
                cyan_in_column[size_t(x)]++;
                s.digit_at_edge += frame_edge(x, y);
            }
        }
    // The white edge in the bar's middle columns, within half its height above and below it.
    if (s.green) {
        const int reach = std::max(3, (s.gy1 - s.gy0) / 2);
        for (int x = s.gx0 + (s.gx1 - s.gx0) / 4; x <= s.gx1 - (s.gx1 - s.gx0) / 4; x++) {
            int lowest = -1, highest = -1;
            for (int y = s.gy0; y <= s.gy1; y++)
                if (in_bar(x, y)) {
                    if (lowest < 0) lowest = y;
                    highest = y;
                }
            if (lowest < 0) continue;
            for (int y = lowest - 1; y >= std::max(0, lowest - reach); y--)
                if (gauge_edge(at(x, y))) {
                    s.edge_below++;
                    break;
                }
            for (int y = highest + 1; y <= std::min(g_h - 1, highest + reach); y++)
                if (gauge_edge(at(x, y))) {
                    s.edge_above++;
                    break;
                }
        }
    }
    // The digits: runs of columns with the counter's colour, a gap of a few clear columns apart;
    // runs of a handful of pixels are specks, not digits.
    for (int x = 0; x < g_w;) {
        if (!cyan_in_column[size_t(x)]) {
            x++;
            continue;
        }
        int pixels = 0, end = x, clear = 0;
        for (int c = x; c < g_w && clear < 3; c++) {
            if (cyan_in_column[size_t(c)])
                pixels += cyan_in_column[size_t(c)], end = c, clear = 0;
            else
                clear++;
        }
        s.digits += pixels >= 6;
        x = end + 1;
    }
    return s;
}
void print_hud(const char* tag, const HudSeen& s) {
    std::printf("[hud %s] gauge %d %d %d %d green %d at_edge %d above %d below %d digits %d at_edge %d\n",
                tag, s.gx0, s.gy0, s.gx1, s.gy1, s.green, s.gauge_at_edge, s.edge_above, s.edge_below,
                s.digits, s.digit_at_edge);
}
bool read_hud(const std::string& out, const std::string& tag, HudSeen& s) {
    const size_t at = out.find("[hud " + tag + "] ");
    if (at == std::string::npos) return false;
    std::printf("%s", out.substr(at, out.find('\n', at) + 1 - at).c_str());
    return std::sscanf(out.c_str() + at + tag.size() + 7,
                       "gauge %d %d %d %d green %d at_edge %d above %d below %d digits %d at_edge %d", &s.gx0,
                       &s.gy0, &s.gx1, &s.gy1, &s.green, &s.gauge_at_edge, &s.edge_above, &s.edge_below,
                       &s.digits, &s.digit_at_edge) == 10;
}

class PackLevelAimHud : public ::testing::TestWithParam<Size> {};

}  // namespace

// The pistol raised (by the right button with the mouse look on): the camera comes in close behind
// the player's shoulder, and the gauge on the player's model and the three digits of the pistol's
// counter are still drawn whole inside the window, at each window size of the same shape; so they
// are while the player backs away with the pistol raised, which brings the camera in a little
// nearer still, and once the pistol has been held raised as long as a close fight holds it, when
// the view has zoomed in all the way to the aim's field of view.
TEST_P(PackLevelAimHud, TheGaugeAndTheCounterAreWholeOnScreenWhileAiming) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Size win = GetParam();
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), win, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped]");
        const u32 world = d.world();
        frames(d, 100);
        shot(dir.path(), kPrefix, "hud_lowered", win);
        print_hud("lowered", hud_seen());
        press(d, SDL_SCANCODE_F1);
        click(d, 0, 0, SDL_BUTTON_RIGHT);
        frames(d, 600);
        std::printf("[raised] aim %d frame %d %d\n", player_of(world).aimMode, g_w, g_h);
        shot(dir.path(), kPrefix, "hud_raised", win);
        print_hud("raised", hud_seen());
        key(SDL_SCANCODE_S, true);
        frames(d, 300);
        std::printf("[backing] aim %d\n", player_of(world).aimMode);
        shot(dir.path(), kPrefix, "hud_backing", win);
        print_hud("backing", hud_seen());
        key(SDL_SCANCODE_S, false);
        // Held raised as long as a close fight holds it, a round fired every two seconds (a
        // raised pistol left alone is lowered): the view zooms in slowly, at the aim's rate, over
        // some thirteen seconds, until its field of view is the pistol's aim's.
        const GameCamera& camera = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
        const float from = camera.fieldOfView;
        const auto zoomed = [&] {
            return player_of(world).aimMode && camera.fieldOfView == camera.targetFieldOfView;
        };
        for (int i = 0; i < 20000 && !zoomed(); i++) {
            if (i % 1000 == 999) click(d, 0, 0, SDL_BUTTON_LEFT);
            frame(d);
        }
        std::printf("[held] aim %d zoomed %d fov %.2f to %.2f\n", player_of(world).aimMode, zoomed() ? 1 : 0,
                    from, camera.fieldOfView);
        shot(dir.path(), kPrefix, "hud_held", win);
        print_hud("held", hud_seen());
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    int aim = -1, w = 0, h = 0;
    const size_t ra = r.out.find("[raised] ");
    ASSERT_NE(ra, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + ra, "[raised] aim %d frame %d %d", &aim, &w, &h), 3) << r.out;
    ASSERT_EQ(aim, 1) << "the pistol is raised\n" << r.out;
    ASSERT_NE(r.out.find("[backing] aim 1\n"), std::string::npos) << "the pistol stays raised\n" << r.out;
    ASSERT_NE(r.out.find("[held] aim 1 zoomed 1 "), std::string::npos)
        << "the pistol stays raised until the view has zoomed in\n"
        << r.out;
    ASSERT_EQ(w, win.w) << r.out;
    ASSERT_EQ(h, win.h) << r.out;
    for (const std::string tag : {"raised", "backing", "held"}) {
        HudSeen s;
        ASSERT_TRUE(read_hud(r.out, tag, s)) << tag << "\n" << r.out;
        // The gauge: drawn, a long bar, clear of every edge of the frame, its white edge over and
        // under it along its middle half.
        ASSERT_GT(s.green, 100) << tag << ": the gauge is drawn\n" << r.out;
        EXPECT_EQ(s.gauge_at_edge, 0) << tag << ": the gauge runs off the frame\n" << r.out;
        EXPECT_GT(s.gx1 - s.gx0, 4 * (s.gy1 - s.gy0)) << tag << ": the gauge is seen as a long bar\n"
                                                      << r.out;
        const int middle = (s.gx1 - s.gx0) / 2;
        EXPECT_GT(s.edge_above, middle * 3 / 4) << tag << ": the gauge's top edge is drawn\n" << r.out;
        EXPECT_GT(s.edge_below, middle * 3 / 4) << tag << ": the gauge's bottom edge is drawn\n" << r.out;
        // The counter: three digits, no pixel of them at an edge of the frame.
        EXPECT_EQ(s.digits, 3) << tag << ": the counter's three digits are drawn\n" << r.out;
        EXPECT_EQ(s.digit_at_edge, 0) << tag << ": a digit runs off the frame\n" << r.out;
    }
}
INSTANTIATE_TEST_SUITE_P(WindowSizes, PackLevelAimHud,
                         ::testing::Values(Size{1280, 720}, Size{854, 480}, Size{1024, 768}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

namespace {

// The touch controls' third button, which the controls place over the reload marker (member slot
// 92 of the touch controls): whether it is shown and its middle, in the game's screen pixels.
struct Button {
    bool shown;
    int x, y, radius;
};
Button reload_button(u32 world) {
    const u32 touch = levelroad::controller_of(world) + offsetof(InGameController, touchLook);
    const u32 region = ref<u32>(touch + 92);
    if (!region) return {false, 0, 0, 0};
    const CircleRegion& c = ref<CircleRegion>(region);
    return {ref<u8>(region + 8) != 0, c.cx, c.cy, c.radius};
}

// The reload marker's ring as drawn: the largest patch of touching pixels of the marker's colour
// (green over the level, its texture white) outside the health gauge's box, and the middle of its
// box, in window pixels from the top.
struct Ring {
    int pixels = 0;
    float x = -1, y = -1;
};
Ring ring_seen(const levelroad::Box& gauge) {
    const std::vector<uint8_t> rgb = frame_pixels();
    const auto ring_colour = [&](int x, int y) {
        if (gauge.ok && x >= gauge.x0 - 4 && x <= gauge.x1 + 4 && y >= gauge.y0 - 4 && y <= gauge.y1 + 4)
            return false;
        const uint8_t* p = rgb.data() + 3 * (size_t(g_h - 1 - y) * size_t(g_w) + size_t(x));
        return p[1] > 150 && p[1] > p[0] + 90 && p[1] > p[2] + 90;
    };
    std::vector<uint8_t> seen(size_t(g_w) * size_t(g_h));
    Ring best;
    for (int sy = 0; sy < g_h; sy++)
        for (int sx = 0; sx < g_w; sx++) {
            if (seen[size_t(sy) * size_t(g_w) + size_t(sx)] || !ring_colour(sx, sy)) continue;
            int n = 0, x0 = sx, y0 = sy, x1 = sx, y1 = sy;
            std::vector<std::pair<int, int>> todo{{sx, sy}};
            seen[size_t(sy) * size_t(g_w) + size_t(sx)] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                n++;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= g_w || ny >= g_h) continue;
                        uint8_t& s = seen[size_t(ny) * size_t(g_w) + size_t(nx)];
                        if (!s && ring_colour(nx, ny)) s = 1, todo.push_back({nx, ny});
                    }
            }
            if (n > best.pixels) best = {n, float(x0 + x1) / 2, float(y0 + y1) / 2};
        }
    return best;
}

}  // namespace

// The reload marker's button stands on its ring wherever the player is: armed from the pistol's card,
// the rounds taken from theirs (a unit and a half from the start) and the player turned down the
// hall, the pistol raised and one round fired. The ring shows above the pistol (a round short, rounds
// in stock), and the touch button the controls place over its point of the level stands on the
// ring's middle; a click there, where a person sees the ring, reloads the pistol.
TEST(PackLevelAim, TheReloadMarkersButtonStandsOnItsRingAwayFromTheStart) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped] not armed");
        const u32 world = d.world();
        const u32 box = entity_named(world, sl::AMMO_PICKUP_NODE);
        toggle_mouse_look(d);
        const bool turned = box && turn_toward(d, sl::AMMO_PICKUP);
        toggle_mouse_look(d);
        if (!turned) return (void)std::puts("[stopped] not turned to the rounds");
        key(SDL_SCANCODE_W, true);
        for (int i = 0; i < 20000 && levelroad::distance_to(world, sl::AMMO_PICKUP) > 0.25f; i++) frame(d);
        key(SDL_SCANCODE_W, false);
        const Player& p = player_of(world);
        if (!click_marker(d, box)) return (void)std::puts("[stopped] no card for the rounds");
        for (int i = 0; i < 20000 && p.state != 0; i++) frame(d);
        toggle_mouse_look(d);
        const At at = player_position(world);
        const bool down = turn_toward(d, {at.x - 2, 0, float(sl::DOOR.z)});
        toggle_mouse_look(d);
        if (!down) return (void)std::puts("[stopped] not turned down the hall");
        click(d, fire_x(), fire_y());
        for (int i = 0; i < 400 && !p.aimMode; i++) frame(d);
        frames(d, 100);
        click(d, fire_x(), fire_y());
        for (int i = 0; i < 20000 && p.state != 0; i++) frame(d);
        frames(d, 60);
        const Button b = reload_button(world);
        const Ring ring = ring_seen(levelroad::gauge_box(world));
        const At now = player_position(world);
        shot(dir.path(), kPrefix, "reload_marker", kWindow);
        std::printf(
            "[reload marker] player %.2f %.2f aim %d rounds %d button %d %d %d %d ring %d %.1f %.1f\n", now.x,
            now.z, p.aimMode, rounds(world), b.shown, int(float(b.x) / g_sx), int(float(b.y) / g_sy),
            b.radius, ring.pixels, ring.x, ring.y);
        const s32 before = rounds(world);
        int reloading = 0;
        click(d, int(std::lround(ring.x)), int(std::lround(ring.y)));
        for (int i = 0; i < 400 || (p.state != 0 && i < 20000); i++, frame(d)) reloading |= p.state == 6;
        std::printf("[reloaded] state %d rounds %d then %d\n", reloading ? 6 : int(p.state), before,
                    rounds(world));
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    for (const char* tag : {"[reload marker] ", "[reloaded] "})
        if (const size_t line = r.out.find(tag); line != std::string::npos)
            std::printf("%s", r.out.substr(line, r.out.find('\n', line) + 1 - line).c_str());
    float m[12] = {};
    const size_t at = r.out.find("[reload marker] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "[reload marker] player %f %f aim %f rounds %f button %f %f %f %f ring %f %f %f",
                          &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10]),
              11)
        << r.out;
    EXPECT_GT(std::hypot(m[0], m[1]), 1.0f) << "the player away from the start\n" << r.out;
    EXPECT_EQ(m[2], 1) << "the pistol raised\n" << r.out;
    EXPECT_EQ(m[4], 1) << "the reload marker's button is shown\n" << r.out;
    EXPECT_GT(m[8], 20) << "the reload marker's ring is drawn\n" << r.out;
    EXPECT_LE(std::fabs(m[5] - m[9]), 6.0f) << "the button stands off the ring's middle\n" << r.out;
    EXPECT_LE(std::fabs(m[6] - m[10]), 6.0f) << "the button stands off the ring's middle\n" << r.out;
    int state = -1, before = -1, after = -1;
    const size_t re = r.out.find("[reloaded] ");
    ASSERT_NE(re, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + re, "[reloaded] state %d rounds %d then %d", &state, &before, &after), 3);
    EXPECT_EQ(state, 6) << "a click on the ring reloads the pistol\n" << r.out;
    EXPECT_GT(after, before) << r.out;
}

namespace {

// The view turned and the player moved, as a person looking at the screen does, until the
// hotspot's marker lies on the middle of the view: the mouse turns the view toward it (left or
// right, down or up), and where the view is turned down as far as it goes the player steps back,
// or forward where it is turned up as far. False when the marker hides or does not come there.
bool marker_to_the_middle(Driver& d, u32 hotspot) {
    const u32 world = d.world();
    const int cx = g_w / 2, cy = g_h / 2;
    const auto log = [&](const char* tag) {
        const levelroad::Marker m = levelroad::marker_of(hotspot);
        std::printf("[%s] shown %d at %d %d half %d pitch %.2f\n", tag,
                    levelroad::marker_shown(hotspot) ? 1 : 0, m.x, m.y, m.half, player_of(world).viewPitch);
    };
    const auto on_it = [&] {
        const levelroad::Marker m = levelroad::marker_of(hotspot);
        return levelroad::marker_shown(hotspot) && std::abs(m.x - cx) < m.half / 2 &&
               std::abs(m.y - cy) < m.half / 2;
    };
    for (int step = 0; step < 600 && levelroad::marker_shown(hotspot) && !on_it(); step++) {
        const levelroad::Marker m = levelroad::marker_of(hotspot);
        if (step % 20 == 0) log("aiming");
        const int dx = m.x - cx, dy = m.y - cy;
        if (std::abs(dx) > m.half / 4) motion(std::clamp(dx / 16, -8, 8) + (dx < 0 ? -1 : 1), 0);
        const float pitch = player_of(world).viewPitch;
        if (std::abs(dy) > m.half / 4) {
            if (dy > 0 ? pitch < 44.0f : pitch > -44.0f)
                motion(0, std::clamp(dy / 16, -8, 8) + (dy < 0 ? -1 : 1));
            else
                key(dy > 0 ? SDL_SCANCODE_S : SDL_SCANCODE_W, true);
        }
        frames(d, 6);
        key(SDL_SCANCODE_S, false);
        key(SDL_SCANCODE_W, false);
        frames(d, 6);
    }
    log("aimed");
    return on_it();
}

}  // namespace

// With the mouse look on, a marker is taken with the select key as a person takes it: the switch
// by the door walked up to until its marker shows, the view turned with the mouse until the marker
// lies on the middle of the view, then E pressed. The key taps the middle of the view, on the
// marker: the switch unlocks the door. (A pick-up's card cannot be brought there: it shows only
// within about half a unit of the item on the floor, and from there, with the view turned down as
// far as it goes, it stays below the middle by more than its marker's half size.)
TEST(PackLevelAim, WithTheMouseLookTheSelectKeyTakesTheMarkerAtTheMiddleOfTheView) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        const u32 world = d.world();
        const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
        if (!lever || !door) return (void)std::puts("[stopped] no switch or door");
        press(d, SDL_SCANCODE_F1);
        if (!turn_toward(d, {float(sl::DOOR.x), 0, -30})) return (void)std::puts("[stopped] not turned");
        key(SDL_SCANCODE_W, true);
        for (int i = 0; i < 60000 && !levelroad::marker_shown(lever); i++) frame(d);
        key(SDL_SCANCODE_W, false);
        frames(d, 30);
        if (!turn_toward(d, sl::SWITCH)) return (void)std::puts("[stopped] not turned to the switch");
        if (!marker_to_the_middle(d, lever))
            return (void)std::puts("[stopped] the marker is not at the middle");
        shot(dir.path(), kPrefix, "switch_at_the_middle", kWindow);
        const int locked = ref<LockableDoor>(door).locked;
        press(d, SDL_SCANCODE_E);
        frames(d, 200);
        shot(dir.path(), kPrefix, "switch_selected", kWindow);
        std::printf("[selected] capture %d locked %d then %d\n", pc_capture, locked,
                    int(ref<LockableDoor>(door).locked));
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    int capture = 0, before = -1, after = -1;
    const size_t at = r.out.find("[selected] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at, "[selected] capture %d locked %d then %d", &capture, &before, &after),
        3)
        << r.out;
    EXPECT_EQ(capture, 1) << "the mouse stays captured\n" << r.out;
    EXPECT_EQ(before, 1) << "the door is locked until the switch is taken\n" << r.out;
    EXPECT_EQ(after, 0) << "the select key takes the marker at the middle: the door unlocks\n" << r.out;
    float share = -1;
    read_line(r.out, "shot switch_selected", &share, 1);
    EXPECT_GT(share, 0.5f) << "the view is drawn\n" << r.out;
}

namespace {

// One frame as a person's hand meets it: a frame of the window's frame loop (its events, its device
// input) that runs 16 ms of the game's clock, as a device's frame does, so that a press or a pause
// lasts as long on the game's clock as the person makes it.
void hand_frame(Driver& d) {
    FrameInput in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_dispatch(e, in);
    frame_device_input(in);
    d.device_step();
}
void hand_frames(Driver& d, int n) {
    for (int i = 0; i < n; i++) hand_frame(d);
}
// A key or a mouse button held for `held` frames of 16 ms, then released.
void hand_key(Driver& d, SDL_Scancode code, int held) {
    key(code, true);
    hand_frames(d, held);
    key(code, false);
}
void hand_click(Driver& d, int x, int y, Uint8 which, int held) {
    button(x, y, true, which);
    hand_frames(d, held);
    button(x, y, false, which);
}

constexpr s32 PLAYER_DIRECTED_MOVE = 2;
constexpr s32 RESULT_MENU = 4;

}  // namespace

// With the mouse look on, E pressed twice in quick succession (96 ms each, 96 ms apart, as a
// person presses it again when the first press took nothing) and then the right button: the two
// presses do not make a double tap at the middle of the view, which lies on the fire circle (its
// double tap is the directed move, which walks the player off and refuses the aim while it lasts):
// the right button raises the pistol, the player does not walk off, and the left button fires.
TEST(PackLevelAim, WithTheMouseLookTheRightButtonRaisesThePistolJustAfterTwoPressesOfE) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d) || !take_the_pistol(d)) return (void)std::puts("[stopped]");
        const u32 world = d.world();
        press(d, SDL_SCANCODE_F1);
        const Player& p = player_of(world);
        std::printf("[before] capture %d aim %d\n", pc_capture, p.aimMode);
        bool walked = false;
        d.after_frame = [&] { walked = walked || p.state == PLAYER_DIRECTED_MOVE; };
        hand_key(d, SDL_SCANCODE_E, 6);
        hand_frames(d, 6);
        hand_key(d, SDL_SCANCODE_E, 6);
        hand_frame(d);
        hand_click(d, 0, 0, SDL_BUTTON_RIGHT, 6);
        hand_frames(d, 60);
        const s32 loaded = rounds(world);
        std::printf("[raised] aim %d walked %d\n", p.aimMode, walked ? 1 : 0);
        shot(dir.path(), kPrefix, "raised_after_e", kWindow);
        hand_click(d, 0, 0, SDL_BUTTON_LEFT, 6);
        hand_frames(d, 30);
        d.after_frame = nullptr;
        std::printf("[fired] rounds %d of %d\n", rounds(world), loaded);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    ASSERT_NE(r.out.find("[before] capture 1 aim 0\n"), std::string::npos) << r.out;
    int aim = -1, walked = -1, left = -1, loaded = -1;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + r.out.find("[raised] "), "[raised] aim %d walked %d", &aim, &walked), 2);
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find("[fired] "), "[fired] rounds %d of %d", &left, &loaded),
              2);
    EXPECT_EQ(walked, 0) << "two presses of E are no double tap: the player does not walk off\n" << r.out;
    EXPECT_EQ(aim, 1) << "the right button raises the pistol\n" << r.out;
    EXPECT_EQ(left, loaded - 1) << "the left button fires it\n" << r.out;
}

// With the mouse look on, the player clicks the left button as the level ends in a loss (a fire
// click every third of a second, as a person fires) and goes on clicking through the loss, the
// result screen and two and a half seconds of its menu, the pointer over its Retry: each time a
// page lets the mouse go, the clicks that go on are fire clicks, not taps on the page, so the
// level is not played again. A click after a pause of the clicks (0.64 s) is a click on Retry,
// which plays the level again.
TEST(PackLevelAim, WithTheMouseLookFireClicksGoingOnAsTheResultComesDoNotRetry) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kWindow, [&](Driver& d) {
        if (!into_play(d)) return (void)std::puts("[stopped] not in play");
        press(d, SDL_SCANCODE_F1);
        std::printf("[captured] %d\n", pc_capture);
        int x = 0, y = 0;
        for (const standin_menu::ResultButton& b : standin_menu::result_buttons())
            if (std::string(b.name) == "retry")
                x = int(b.ax * float(g_w) / g_sx), y = int(b.ay * float(g_h) / g_sy);
        const auto fire_click = [&] {
            hand_click(d, x, y, SDL_BUTTON_LEFT, 5);
            hand_frames(d, 15);
        };
        for (int i = 0; i < 3; i++) fire_click();
        // The loss (the shell's end command ends the player), clicked through.
        f_002069f0(lo32(f_00207ee8(0, 0, 0, 0, g_sp0)), 0, 0, 0, g_sp0);
        int clicks = 0, menu_at = -1, left_menu = 0;
        for (; clicks < 400 && (menu_at < 0 || clicks < menu_at + 8); clicks++) {
            fire_click();
            if (menu_at < 0 && d.mode() == RESULT_MENU) menu_at = clicks;
            if (menu_at >= 0 && d.mode() != RESULT_MENU) left_menu = 1;
        }
        std::printf("[clicked through] menu after %d clicks, left it %d, mode %d capture %d\n", menu_at,
                    left_menu, d.mode(), pc_capture);
        shot(dir.path(), kPrefix, "result_clicked_through", kWindow);
        hand_frames(d, 40);
        hand_click(d, x, y, SDL_BUTTON_LEFT, 5);
        bool again = false;
        for (int i = 0; i < 3000 && !again; i++) {
            hand_frame(d);
            again = d.world() && d.mode() == PLAYING && !ref<GameWorld>(d.world()).levelEnded;
        }
        std::printf("[retried] %d\n", again ? 1 : 0);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    ASSERT_NE(r.out.find("[captured] 1\n"), std::string::npos) << r.out;
    int menu_at = -1, left_menu = -1, mode = -1, capture = -1;
    const size_t at = r.out.find("[clicked through] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "[clicked through] menu after %d clicks, left it %d, mode %d capture %d", &menu_at,
                          &left_menu, &mode, &capture),
              4)
        << r.out;
    EXPECT_GT(menu_at, 0) << "the result's menu came while the player clicked\n" << r.out;
    EXPECT_EQ(left_menu, 0) << "no fire click is a tap on its Retry\n" << r.out;
    EXPECT_EQ(mode, RESULT_MENU) << r.out;
    EXPECT_EQ(capture, 0) << "the result lets the mouse go\n" << r.out;
    EXPECT_NE(r.out.find("[retried] 1\n"), std::string::npos) << "a click after a pause takes Retry\n"
                                                              << r.out;
}
