// The stand-in pack's fight won by a person in a window under Xvfb, at 1280 x 720, on Easy and on
// Normal: a new game on the chosen difficulty from the menu, the pistol and its box of rounds
// taken from their cards, the door opened by its switch, and the creature shot down. Every input
// is an SDL event taken by the frame loop's own dispatch. The person aims as a person does, by
// what the window shows: the creature is found in the frame by its skin, the pistol's aiming beam
// shows where a round goes, and the captured mouse turns the view until the beam crosses the
// middle of the creature; then the left button fires, while the person backs down the hall. The
// child reads the world only to walk to the things it takes (as the person road does), to know
// how far it has backed, when to stop, and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/behaviour/ragdoll_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "level_road.h"
#include "person_input.h"
#include "png_file.h"
#include "tools/standin_player.h"

namespace {

using namespace levelroad;
using namespace personinput;
namespace sp = standin_player;

const char kPrefix[] = "pack_person_fight";
constexpr Size kSize{1280, 720};
// The player's states the road waits on: ready, and its end.
constexpr s32 READY = 0, KILLED = 25, ON_THE_GROUND = 26;

// ---- what the frame shows ----

// The frame just drawn, rows from the top.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(w) + size_t(x))]; }
};
Frame grab() {
    Frame f{g_w, g_h, {}};
    const std::vector<uint8_t> bottom_up = frame_pixels();
    f.rgb.resize(bottom_up.size());
    const size_t row = size_t(f.w) * 3;
    for (int y = 0; y < f.h; y++)
        std::copy_n(&bottom_up[size_t(f.h - 1 - y) * row], row, &f.rgb[size_t(y) * row]);
    return f;
}
bool near(const uint8_t* p, const std::array<uint8_t, 3>& c, int tolerance) {
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance &&
           std::abs(p[2] - c[2]) <= tolerance;
}

// Where something is on the screen: its box and its middle.
struct Seen {
    bool found = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, pixels = 0;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The two colours of the creature's skin by their hues, as the level's light shades them: a purple
// (blue over red over green) and a yellow (red and green well over blue).
bool skin_dark(const uint8_t* p) { return p[2] > p[0] + 15 && p[0] > p[1] + 40 && p[2] > 70; }
bool skin_light(const uint8_t* p) {
    return p[0] > p[2] + 70 && p[1] > p[2] + 60 && std::abs(p[0] - p[1]) < 60;
}

// The crosshair the play screen shows in its middle while the pistol could be raised: a ring of
// light added over the view, brighter than what lies just inside and outside it.
bool crosshair_in(const Frame& f) {
    const float cx = float(f.w) / 2, cy = float(f.h) / 2, scale = float(f.w) / 854.0f;
    float ring = 0, beside = 0;
    int rn = 0, bn = 0;
    for (int y = int(cy - 40 * scale); y <= int(cy + 40 * scale); y++)
        for (int x = int(cx - 40 * scale); x <= int(cx + 40 * scale); x++) {
            const float r = std::hypot(float(x) - cx, float(y) - cy) / scale;
            const uint8_t* p = f.at(x, y);
            const float lum = float(p[0] + p[1] + p[2]) / 3;
            if (r >= 31.0f && r <= 32.4f) ring += lum, rn++;
            if ((r >= 26 && r <= 28) || (r >= 35 && r <= 37)) beside += lum, bn++;
        }
    return rn && bn && ring / float(rn) > beside / float(bn) + 20;
}

// The creature: the tiles of the frame that hold both colours of its checkered skin (nothing else
// of the level shows the two side by side), above the player's own model at the bottom of the
// view, when there are enough of them to be a body and not a stray edge.
Seen creature_in(const Frame& f) {
    constexpr int TILE = 12, LEAST = 2, TILES = 4;
    Seen s{false, f.w, f.h, -1, -1, 0};
    int tiles = 0;
    for (int ty = 0; ty + TILE <= f.h * 3 / 4; ty += TILE)
        for (int tx = 0; tx + TILE <= f.w; tx += TILE) {
            int dark = 0, light = 0;
            for (int y = ty; y < ty + TILE; y += 2)
                for (int x = tx; x < tx + TILE; x += 2) {
                    dark += skin_dark(f.at(x, y));
                    light += skin_light(f.at(x, y));
                }
            if (dark < LEAST || light < LEAST) continue;
            tiles++;
            s.pixels += dark + light;
            s.x0 = std::min(s.x0, tx), s.y0 = std::min(s.y0, ty);
            s.x1 = std::max(s.x1, tx + TILE - 1), s.y1 = std::max(s.y1, ty + TILE - 1);
        }
    s.found = tiles >= TILES;
    return s;
}

// A pixel of the aiming beam: its cyan light added over the level (the counter's digits are a pure
// cyan, brighter in green and without red).
bool beam_pixel(const uint8_t* p) {
    return p[1] > 110 && p[2] > 110 && p[1] < 235 && p[0] + 50 < p[1] && p[0] + 50 < p[2] &&
           std::abs(p[1] - p[2]) < 40 && p[0] > 12;
}
// The beam as the window shows it, a straight line from the pistol toward where the round goes:
// the line through its pixels between the rows `top` and `bottom` (x = slope * y + at), when
// enough of them show.
struct Line {
    bool found = false;
    float slope = 0, at = 0;
    int pixels = 0;
    int x(int y) const { return int(std::lround(slope * float(y) + at)); }
};
Line beam_in(const Frame& f, int top, int bottom) {
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, f.h); y++)
        for (int x = f.w / 5; x < 4 * f.w / 5; x++)
            if (beam_pixel(f.at(x, y))) n++, sy += y, sx += x, syy += double(y) * y, sxy += double(x) * y;
    Line l;
    l.pixels = int(n);
    const double var = n * syy - sy * sy;
    if (n < 8 || var <= 0) return l;
    l.found = true;
    l.slope = float((n * sxy - sx * sy) / var);
    l.at = float((sx - double(l.slope) * sy) / n);
    return l;
}

// The share of the pixels in a box that pass `is`.
template <class Is>
float share_in(const Frame& f, int x0, int y0, int x1, int y1, Is is) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, f.w - 1), y1 = std::min(y1, f.h - 1);
    int n = 0, all = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++, all++) n += is(f.at(x, y));
    return all ? float(n) / float(all) : 0;
}
// The health gauge's full part (any of its bands) and the counter's digits.
bool gauge_pixel(const uint8_t* p) {
    for (const auto& c : sp::kGaugeColours)
        if (near(p, c, 40)) return true;
    return false;
}
bool digit_pixel(const uint8_t* p) { return p[0] < 60 && p[1] > 200 && p[2] > 200; }

// ---- in the child ----

// How far back toward the start of the hall the person steps while fighting.
constexpr float kBackTo = -1.5f;

// The creature's health, printed after each round.
float creature_health(u32 c) {
    const u32 rig = c ? ref<Entity>(c).ragdoll : 0;
    return rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1;
}

struct Fight : Steps {
    std::string dir;

    void shot(const std::string& tag) const { personinput::shot(dir, kPrefix, tag, kSize); }
    bool turn(const sl::Point& to) {
        toggle_mouse_look(d);
        const bool ok = turn_toward(d, to);
        toggle_mouse_look(d);
        return ok;
    }
    // A pick-up taken as a person takes one: turned to, walked onto, its card clicked, the
    // player back at the ready.
    bool take(const std::string& node, const sl::Point& at) {
        const u32 world = d.world();
        const u32 card = entity_named(world, node);
        if (!card || !turn(at) || !walk([&] { return distance_to(world, at) <= 0.15f; })) return false;
        if (!click_marker(d, card)) return false;
        const Player& p = player_of(world);
        frames(d, 200);
        return wait([&] { return p.state == READY; }, 20000);
    }
    // The switch's marker and then the door's, down the hall.
    bool open_the_door() {
        const u32 world = d.world();
        const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
        if (!lever || !door) return false;
        if (!turn({0, 0, -30}) || !walk([&] { return marker_shown(lever); }) || !click_marker(d, lever))
            return false;
        frames(d, 200);
        if (!turn({0, 0, -30}) || !walk([&] { return marker_shown(door); }) || !click_marker(d, door))
            return false;
        // The leaves slide aside.
        frames(d, 600);
        std::printf("[door] state %d\n", ref<LockableDoor>(door).state);
        return true;
    }
};

// The gauge's empty part (its dark grey over the level).
bool gauge_empty_pixel(const uint8_t* p) {
    return p[0] < 90 && p[1] < 90 && p[2] < 100 && std::abs(p[0] - p[1]) < 12 && p[2] >= p[0];
}
// How full the health gauge shows: along the row of the lower half with the most of its full
// colour, its full pixels against its full and empty ones from where it begins to where it ends.
float gauge_fill(const Frame& f) {
    int best_row = -1, best = 0;
    for (int y = f.h / 2; y < f.h; y++) {
        int n = 0;
        for (int x = 0; x < f.w; x++) n += gauge_pixel(f.at(x, y));
        if (n > best) best = n, best_row = y;
    }
    if (best_row < 0) return 0;
    int first = -1, last = -1;
    for (int x = 0; x < f.w; x++)
        if (gauge_pixel(f.at(x, best_row)) || gauge_empty_pixel(f.at(x, best_row))) {
            if (first < 0 && gauge_pixel(f.at(x, best_row))) first = x;
            if (first >= 0) last = x;
        }
    int full = 0, all = 0;
    for (int x = first; first >= 0 && x <= last; x++) {
        const bool is_full = gauge_pixel(f.at(x, best_row)), is_empty = gauge_empty_pixel(f.at(x, best_row));
        full += is_full, all += is_full || is_empty;
    }
    return all ? float(full) / float(all) : 0;
}

// "[TAG] GAUGE DIGITS FILL": the shares of the gauge's and the counter's colours in the lower part
// of the frame, where the player's model and the pistol in its hand are, and how full the gauge
// shows.
void print_hud(const char* tag) {
    const Frame f = grab();
    std::printf("[%s] %.4f %.4f %.3f\n", tag, share_in(f, 0, f.h / 2, f.w - 1, f.h - 1, gauge_pixel),
                share_in(f, 0, f.h / 3, f.w - 1, f.h - 1, digit_pixel), gauge_fill(f));
}

// The fight as a person fights: the pistol raised with the right button and the view kept on the
// doorway the creature comes through; once it is in view, frame after frame, the view turned by
// the mouse until the aiming beam crosses the middle of the creature as the window shows it, and a
// round fired with the left button, the pistol's cadence waited out between rounds (its trigger
// only clicks in between); meanwhile the person backs down the hall, so that the creature stays a
// few steps in front of the pistol. Lost from view, the person turns the way it went. It ends when
// the creature is down or the player is.
bool fight(Fight& f) {
    Driver& d = f.d;
    const u32 world = d.world();
    const Player& p = player_of(world);
    // How far the scene moves on the screen for a pixel of mouse motion while the pistol is raised,
    // as the person has learnt it: a pixel of motion turns the view about a tenth of a degree, and a
    // degree is some thirteen pixels across the middle of a 1280-pixel view.
    constexpr float kGain = 1.3f;
    int rounds = 0, aimed_frames = 0, kept = 0, last_x = -1;
    bool backing = false;
    u32 c = 0;
    // The person looks at every other frame (a glance takes its time), for at most a minute and a
    // half of the game's clock.
    constexpr int LOOK_EVERY = 2;
    const int until = d.frame + 90000 / packtest::kScriptedStepMs;
    while (d.frame < until && p.state != KILLED && p.state != ON_THE_GROUND) {
        if (!c) c = first_of_type(world, sl::TYPE_CREATURE);
        if (c && !alive(c)) break;
        frames(d, LOOK_EVERY - 1);
        const Frame now = grab();
        // The crosshair: the pistol is down (it is lowered when it has been held up long without a
        // round); the right button raises it again.
        if (crosshair_in(now)) {
            click(d, 0, 0, SDL_BUTTON_RIGHT);
            continue;
        }
        const Seen target = creature_in(now);
        if (!target.found) {
            // Not in view yet: the person waits; lost from view: turns the way it went.
            if (last_x < 0)
                frame(d);
            else
                look(d, last_x < now.w / 2 ? -12 : 12);
            continue;
        }
        if (last_x < 0) f.shot("seen");
        last_x = target.cx();
        // Once it is seen the person backs down the hall, keeping it at a distance in front of the
        // pistol, until the hall's start is close behind.
        const bool back = player_position(world).z < kBackTo;
        if (back != backing) key(SDL_SCANCODE_S, backing = back);
        // The round flies level at the pistol's height: where the beam crosses the creature's
        // body at about two thirds of its height is where it meets it.
        const int row = target.y1 - (target.y1 - target.y0) * 2 / 3;
        const Line beam = beam_in(now, target.y0, now.h * 7 / 10);
        const int aim_x = beam.found ? beam.x(row) : now.w / 2;
        const int off = target.cx() - aim_x, half = std::max(3, (target.x1 - target.x0) / 12);
        if (std::abs(off) > half) {
            look(d, std::clamp(int(std::lround(float(off) / kGain * 0.7f)), -40, 40));
            continue;
        }
        aimed_frames++;
        if ((p.state != READY && p.state != 3) || p.weaponCountdown != 0) {
            frame(d);
            continue;
        }
        if (kept < 3) f.shot("aimed_" + std::to_string(kept));
        button(0, 0, true, SDL_BUTTON_LEFT);
        frame(d);
        button(0, 0, false, SDL_BUTTON_LEFT);
        rounds++;
        frames(d, 6);
        std::printf("[round %d] target %d-%d beam %d (%d px) state %d health %.1f creature health %.3f\n",
                    rounds, target.x0, target.x1, beam.found ? beam.x(row) : -1, beam.pixels, p.state,
                    p.health, creature_health(c));
        if (kept < 3) f.shot("fired_" + std::to_string(kept++));
    }
    key(SDL_SCANCODE_S, false);
    frames(d, 120);
    f.shot("after");
    print_hud("hud after");
    toggle_mouse_look(d);
    std::printf("[fight] rounds %d aimed frames %d creature alive %d player health %.1f state %d\n", rounds,
                aimed_frames, c ? alive(c) : -1, p.health, p.state);
    return c && !alive(c);
}

// The choices of a new game as a person makes one: the choice clicked until the window shows it
// selected (in the selected entry's colour), then start; the page it leads to.
s32 start_new_game(Driver& d, const char16_t* choice) {
    using namespace MenuNames;
    menu_frames(d, 120);
    const Share at = menu_share(kChoicesLayout, choice), start = menu_share(kChoicesLayout, kChoiceStart);
    const auto selected = [&] {
        const Frame f = grab();
        const int x = int(at.ax * float(f.w)), y = int(at.ay * float(f.h));
        const uint32_t c = standin_menu::kButtonSelected;
        const std::array<uint8_t, 3> rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        // A band across the button's left end, clear of its label.
        return share_in(f, x - f.w / 9, y - 3, x - f.w / 12, y + 3,
                        [&](const uint8_t* p) { return near(p, rgb, 30); }) > 0.5f;
    };
    menu_click_until(d, at.ax, at.ay, selected, 120, 2000);
    std::printf("[chosen] %d\n", selected());
    menu_frames(d, 60);
    menu_click_until(d, start.ax, start.ay, [] { return menu_page() != PAGE_CHOICES; });
    return menu_page();
}

// The whole road in the child: the menu to a new game of the choice, the pistol and its rounds,
// the door opened, and the fight at the doorway, a few steps back from it.
void play_the_fight(Driver& d, const std::string& dir, const char16_t* choice) {
    Fight f{d, dir};
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    std::printf("[start] page %d\n", start_new_game(d, choice));
    if (!into_play(d)) return (void)f.stop("not in play");
    const u32 world = d.world();
    {
        const u32 entry = lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, g_sp0)), 0, 0, 0, g_sp0));
        std::printf("[mode] %d\n", entry ? s32(lo32(f_001afbcc(ref<u32>(entry), 0, 0, 0, g_sp0))) : -9);
    }
    if (!f.take(sl::WEAPON_PICKUP_NODE, sl::WEAPON_PICKUP)) return (void)f.stop("no pistol");
    if (!f.take(sl::AMMO_PICKUP_NODE, sl::AMMO_PICKUP)) return (void)f.stop("no rounds");
    f.shot("armed");
    print_hud("hud armed");
    std::printf("[armed] rounds %d stock %s\n", rounds_in_hand(world), inventory_of(world).c_str());
    // The door opened by its switch; then, with the mouse captured to look and fire, the pistol
    // raised and the person backing down the hall away from the doorway the creature comes through,
    // until it is seen; then the fight where the person stands.
    if (!f.open_the_door()) return (void)f.stop("door not opened");
    toggle_mouse_look(d);
    const Player& armed = player_of(world);
    click(d, 0, 0, SDL_BUTTON_RIGHT);
    f.wait([&] { return armed.aimMode != 0; }, 400);
    f.shot("raised");
    print_hud("hud raised");
    // On toward the doorway until the creature shows in the window (it wakes as the player
    // comes near and walks out of the yard).
    key(SDL_SCANCODE_W, true);
    bool seen = false;
    for (int i = 0; i < 10000 && !seen; i++) {
        frame(d);
        seen = i % 8 == 0 && creature_in(grab()).found;
    }
    key(SDL_SCANCODE_W, false);
    std::printf("[met] seen %d at %.2f\n", seen, player_position(world).z);
    const Player& p = player_of(world);
    const float health = p.health;
    const bool won = fight(f);
    std::printf("[won] %d health %.1f of %.1f\n", won, p.health, health);
}

// ---- in the test ----

std::string line_of(const std::string& out, const std::string& tag) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size() + 3;
    return out.substr(from, out.find('\n', from) - from);
}
std::string told(const std::string& out) {
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos && line.rfind("[PC_", 0) != 0)
            lines += line + "\n";
    return lines;
}

struct Difficulty {
    const char* name;
    const char16_t* choice;
    int mode;  // the mode the game keeps for it
};

struct PackPersonFight : ::testing::TestWithParam<Difficulty> {
    cvtest::Xvfb xvfb;
    cvtest::TempDir dir;
    void SetUp() override {
        if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(xvfb.start("1920x1080x24"));
    }
};

// A person wins the fight: the creature falls to the rounds aimed at it by what the window shows.
// Before the fight the window shows the player's health gauge, full, and the pistol's counter
// under the view; the creature, found by its skin, comes into view; the rounds fired with the beam
// on it bring it down while the player still stands. After it, the gauge shows the health left.
TEST_P(PackPersonFight, APersonAimingByTheWindowWinsTheFight) {
    const Difficulty diff = GetParam();
    const cvtest::RunResult r = play_in_window(dir.file("userdata"), xvfb.display(), kSize,
                                               [&](Driver& d) { play_the_fight(d, dir.path(), diff.choice); },
                                               {{"CV_DEVICE", kFrontEndDevice}});
    const std::string lines = told(r.out);
    std::printf("%s", lines.c_str());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
    EXPECT_EQ(line_of(r.out, "chosen"), "1") << "the difficulty shows chosen\n" << lines;
    EXPECT_EQ(line_of(r.out, "start"), "page " + std::to_string(PAGE_NEW_GAME)) << lines;
    EXPECT_EQ(line_of(r.out, "mode"), std::to_string(diff.mode)) << "the game takes the mode chosen\n"
                                                                 << lines;
    float gauge = 0, digits = 0, fill = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "hud armed").c_str(), "%f %f %f", &gauge, &digits, &fill), 3)
        << lines;
    EXPECT_GT(gauge, 0.002f) << "the health gauge is drawn\n" << lines;
    EXPECT_GT(fill, 0.95f) << "full\n" << lines;
    EXPECT_GT(digits, 0.0005f) << "the pistol's counter is drawn\n" << lines;
    ASSERT_EQ(std::sscanf(line_of(r.out, "hud raised").c_str(), "%f %f %f", &gauge, &digits, &fill), 3)
        << lines;
    EXPECT_GT(gauge, 0.002f) << lines;
    EXPECT_GT(digits, 0.0005f) << lines;
    int won = 0;
    float health = 0, start = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "won").c_str(), "%d health %f of %f", &won, &health, &start), 3)
        << lines;
    EXPECT_EQ(won, 1) << "the creature is down\n" << lines;
    EXPECT_GT(health, 0.0f) << "and the player stands\n" << lines;
    float after_fill = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "hud after").c_str(), "%f %f %f", &gauge, &digits, &after_fill), 3)
        << lines;
    EXPECT_GT(gauge, 0.002f) << lines;
    // The gauge shows what health is left, within a twentieth of the bar.
    EXPECT_NEAR(after_fill, health / start, 0.05f) << "the gauge after the fight\n" << lines;
    // The README's picture of the level in play (docs/level.png is this file): a round of the
    // fight on Normal, the gauge and the counter in view.
    if (diff.mode == 0) {
        const std::string shots = std::string(CV_ARTEFACT_DIR) + "/" + kPrefix;
        std::string ppm = cvtest::read_text(shots + "_fired_1_1280x720.ppm");
        if (ppm.empty()) ppm = cvtest::read_text(shots + "_fired_0_1280x720.ppm");
        const std::string png = pngfile::of_ppm(ppm);
        EXPECT_FALSE(png.empty()) << "no screenshot of a round fired";
        std::ofstream(std::string(CV_ARTEFACT_DIR) + "/level.png", std::ios::binary) << png;
    }
}

INSTANTIATE_TEST_SUITE_P(Window, PackPersonFight,
                         ::testing::Values(Difficulty{"Easy", MenuNames::kChoice2, 2},
                                           Difficulty{"Normal", MenuNames::kChoice0, 0}),
                         [](const ::testing::TestParamInfo<Difficulty>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
