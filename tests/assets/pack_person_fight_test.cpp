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
#include <functional>
#include <memory>
#include <random>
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

// The person plays at a window's pace: the game's clock is fixed (CV_FIXED_STEP_MS) so that every
// frame of play is a sixtieth of a second of it, whatever the machine's load, and the person's
// times (their reaction, their pace on the trigger) are frames of that clock.
constexpr int kFrameMs = 16;
constexpr int frames_of(int ms) { return ms / kFrameMs; }
// How far back toward the start of the hall the person steps while fighting.
constexpr float kBackTo = -1.5f;

// What varies from one person to the next, drawn from the try's seed: how soon they answer what
// the window shows, how well they aim, their pace on the trigger, the distance they keep and how
// far they walk on while the door opens.
struct Person {
    int reaction;      // frames from a sight to the hand's answer
    float aim_bias;    // where they aim beside the creature's middle, a share of its width
    float aim_jitter;  // the further error of each aim, a share of its width
    float gain_error;  // how far they misjudge the turn a pixel of motion makes
    int max_motion;    // the largest mouse motion of a frame, pixels
    int cadence;       // frames between two pulls of the trigger
    float near_share;  // the creature's width, a share of the view's, at which they back off
    int walk;          // frames they walk on toward the door as it opens
    int raise;         // frames from the door's click to the pistol's raise
};
Person person_of(unsigned seed) {
    std::mt19937 g(seed);
    auto between = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(g); };
    auto frames_between = [&](int a, int b) { return frames_of(int(between(float(a), float(b)))); };
    Person p;
    p.reaction = frames_between(220, 420);
    p.aim_bias = between(-0.15f, 0.15f);
    p.aim_jitter = between(0.02f, 0.12f);
    p.gain_error = between(0.8f, 1.25f);
    p.max_motion = int(between(14, 30));
    p.cadence = frames_between(650, 900);
    p.near_share = between(0.1f, 0.16f);
    p.walk = frames_between(0, 900);
    p.raise = frames_between(300, 900);
    return p;
}
void print_person(const Person& p) {
    std::printf(
        "[person] reaction %d ms aim %+.2f +-%.2f gain %.2f motion %d cadence %d ms near %.2f walk %d ms "
        "raise %d ms\n",
        p.reaction * kFrameMs, p.aim_bias, p.aim_jitter, p.gain_error, p.max_motion, p.cadence * kFrameMs,
        p.near_share, p.walk * kFrameMs, p.raise * kFrameMs);
}

// The creature's health, printed after each round.
float creature_health(u32 c) {
    const u32 rig = c ? ref<Entity>(c).ragdoll : 0;
    return rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1;
}

struct Fight : Steps {
    std::string dir, prefix;  // the try's folder, and the names its screenshots are kept under

    void shot(const std::string& tag) const { personinput::shot(dir, prefix, tag, kSize); }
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
        frames(d, frames_of(1000));
        return wait([&] { return p.state == READY; }, frames_of(20000));
    }
    // The switch's marker, and down the hall until the door's marker shows: the door, or 0.
    u32 up_to_the_door() {
        const u32 world = d.world();
        const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
        if (!lever || !door) return 0;
        if (!turn({0, 0, -30}) || !walk([&] { return marker_shown(lever); }) || !click_marker(d, lever))
            return 0;
        frames(d, frames_of(800));
        if (!turn({0, 0, -30}) || !walk([&] { return marker_shown(door); })) return 0;
        return door;
    }
};

// One blow after another as the player's health shows them (read to print what happened).
struct Blows {
    float last = -1;
    int count = 0, first = -1;
    void note(const Player& p, int frame) {
        if (last >= 0 && p.health < last - 0.5f) {
            count++;
            if (first < 0) first = frame;
        }
        last = p.health;
    }
};

// The fight as a person fights, frame by frame at the window's pace: with the mouse captured and
// the pistol raised, the person watches the doorway. Once the creature shows, and the person has
// taken it in, the view is turned by the mouse, at a hand's speed, until the aiming beam crosses
// the creature where the person aims (beside its middle by their own error); then the left button
// pulls the trigger, at the person's pace (they cannot tell from the window when the pistol is
// ready: an early pull only clicks). When the creature looms large the person holds S and backs
// down the hall, firing as they go, and lets go once it is a few steps off. When the crosshair
// shows, the pistol is down (a blow knocks it down, and it is lowered when it has been held up
// long without a round); the right button raises it again. It ends when the creature is down or
// the player is.
bool fight(Fight& f, const Person& who, std::mt19937& g, Blows& blows, int& seen_at, Seen& stood) {
    Driver& d = f.d;
    const u32 world = d.world();
    const Player& p = player_of(world);
    // How far the scene moves on the screen for a pixel of mouse motion while the pistol is raised,
    // as a person learns it: a pixel of motion turns the view about a tenth of a degree, and a
    // degree is some thirteen pixels across the middle of a 1280-pixel view.
    const float gain = 1.3f * who.gain_error;
    std::normal_distribution<float> jitter(0.0f, who.aim_jitter);
    float aim_at = who.aim_bias + jitter(g);
    int rounds = 0, last_x = -1, pulled_at = -1000000, down_since = -1, muzzle_x = kSize.w / 2;
    bool backing = false, release_left = false;
    u32 c = 0;
    const int until = d.frame + frames_of(90000);
    while (d.frame < until && p.state != KILLED && p.state != ON_THE_GROUND) {
        frame(d);
        blows.note(p, d.frame);
        if (release_left) button(0, 0, false, SDL_BUTTON_LEFT), release_left = false;
        if (!c) c = first_of_type(world, sl::TYPE_CREATURE);
        if (c && !alive(c)) break;
        const Frame now = grab();
        // The crosshair: the pistol is down; the person sees it and raises it again.
        if (crosshair_in(now)) {
            if (down_since < 0) down_since = d.frame;
            if (d.frame - down_since >= who.reaction) {
                click(d, 0, 0, SDL_BUTTON_RIGHT);
                down_since = -1;
            }
            continue;
        }
        down_since = -1;
        const Seen target = creature_in(now);
        if (!target.found) {
            // Not in view yet: the person waits; lost from view: turns the way it went.
            if (last_x >= 0) motion(last_x < now.w / 2 ? -who.max_motion / 2 : who.max_motion / 2, 0);
            continue;
        }
        if (seen_at < 0) {
            seen_at = d.frame;
            f.shot("seen");
            const At a = player_position(world);
            const sl::Point q = position_of(c);
            std::printf("[seen] at %.2f, %.2f the creature %.1f away\n", a.x, a.z,
                        std::hypot(q.x - a.x, q.z - a.z));
        }
        last_x = target.cx();
        stood = target;
        // The person takes in what they see before the hand answers.
        if (d.frame - seen_at < who.reaction) continue;
        // Backing off while it looms large, until the hall's start is close behind.
        const float share = float(target.x1 - target.x0) / float(now.w);
        const bool room = player_position(world).z < kBackTo;
        const bool back = room && (backing ? share > who.near_share * 0.75f : share > who.near_share);
        if (back != backing) key(SDL_SCANCODE_S, backing = back);
        // The round flies level at the pistol's height: where the beam crosses the creature's
        // body at about two thirds of its height is where it meets it.
        const int row = target.y1 - (target.y1 - target.y0) * 2 / 3;
        // Where the beam shows, it leads to where the round goes. A step away it is too short to
        // see: the round goes where the pistol points, and the person lays the pistol itself,
        // where the beam leaves it, on the creature.
        const Line beam = beam_in(now, target.y0, now.h * 7 / 10);
        if (beam.found) muzzle_x = beam.x(now.h * 7 / 10);
        const int aim_x = beam.found ? beam.x(row) : muzzle_x;
        const int width = target.x1 - target.x0;
        const int off = target.cx() + int(aim_at * float(width)) - aim_x;
        if (std::abs(off) > std::max(3, width / 10)) {
            motion(std::clamp(int(std::lround(float(off) / gain * 0.7f)), -who.max_motion, who.max_motion),
                   0);
            continue;
        }
        if (d.frame - pulled_at < who.cadence) continue;
        if (rounds < 3) f.shot("aimed_" + std::to_string(rounds));
        button(0, 0, true, SDL_BUTTON_LEFT);
        release_left = true;
        pulled_at = d.frame;
        aim_at = who.aim_bias + jitter(g);
        rounds++;
        const At a = player_position(world);
        const sl::Point q = position_of(c);
        std::printf(
            "[round %d] at %d ms target %d-%d beam %d (%d px) state %d health %.1f creature %.3f %.1f away z "
            "%.2f back %d share %.2f\n",
            rounds, (d.frame - seen_at) * kFrameMs, target.x0, target.x1, beam.found ? beam.x(row) : -1,
            beam.pixels, p.state, p.health, creature_health(c), std::hypot(q.x - a.x, q.z - a.z), a.z,
            backing, share);
        if (rounds <= 3) f.shot("fired_" + std::to_string(rounds - 1));
    }
    if (release_left) button(0, 0, false, SDL_BUTTON_LEFT);
    key(SDL_SCANCODE_S, false);
    std::printf("[fight] rounds %d creature alive %d player health %.1f state %d\n", rounds,
                c ? alive(c) : -1, p.health, p.state);
    return c && !alive(c) && p.state != KILLED && p.state != ON_THE_GROUND;
}

// After the last round: the creature falls as the window shows it. The shape of its box in the view
// as it last stood, height over width, against the flattest shape it shows over the next second
// and a half ("[fall] STOOD LAY"): a body that falls to its side lies wider than it is tall.
float shape_of(const Seen& s) { return float(s.y1 - s.y0 + 1) / float(s.x1 - s.x0 + 1); }
void watch_the_fall(Fight& f, const Seen& stood) {
    float lay = shape_of(stood);
    for (int i = 0; i < frames_of(1500); i++) {
        frame(f.d);
        if (i % 3) continue;
        const Seen s = creature_in(grab());
        if (s.found) lay = std::min(lay, shape_of(s));
    }
    f.shot("fallen");
    std::printf("[fall] %.2f %.2f\n", shape_of(stood), lay);
}

// The gauge's empty part (its dark grey over the level, never as dark as the black of the
// unlit distance beside it).
bool gauge_empty_pixel(const uint8_t* p) {
    return p[0] >= 25 && p[0] < 90 && p[1] < 90 && p[2] < 100 && std::abs(p[0] - p[1]) < 12 && p[2] >= p[0];
}
// How full the health gauge shows: along the row of the lower half with the most of its full
// colour, its full pixels against its full and empty ones from where it begins to where it ends
// (the bar's one run of them: a few pixels of neither, where its parts meet, do not end it).
float gauge_fill(const Frame& f) {
    int best_row = -1, best = 0;
    for (int y = f.h / 2; y < f.h; y++) {
        int n = 0;
        for (int x = 0; x < f.w; x++) n += gauge_pixel(f.at(x, y));
        if (n > best) best = n, best_row = y;
    }
    if (best_row < 0) return 0;
    int first = -1;
    for (int x = 0; x < f.w && first < 0; x++)
        if (gauge_pixel(f.at(x, best_row))) first = x;
    constexpr int kLongestGap = 3;
    int full = 0, all = 0, gap = 0;
    for (int x = first; first >= 0 && x < f.w; x++) {
        const bool is_full = gauge_pixel(f.at(x, best_row)), is_empty = gauge_empty_pixel(f.at(x, best_row));
        if (!is_full && !is_empty) {
            if (++gap > kLongestGap) break;
            continue;
        }
        gap = 0;
        full += is_full, all++;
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

// The pistol's controls with the mouse captured, as the window shows them, after the person has
// stood still for longer than a raised pistol is held without use: the right button raises it
// (the crosshair gives way to the beam) and it stays raised; left alone it is lowered again (the
// crosshair is back); the left button's next click fires no round (whether the view shows the
// pistol raised 0.6 s later is printed).
// "[controls] RAISED KEPT LOWERED RAISED_BY_FIRE ROUNDS_BEFORE ROUNDS_AFTER".
void controls_as_the_window_shows(Fight& f) {
    Driver& d = f.d;
    const u32 world = d.world();
    frames(d, frames_of(5000));
    toggle_mouse_look(d);
    const int before = rounds_in_hand(world);
    click(d, 0, 0, SDL_BUTTON_RIGHT);
    frames(d, frames_of(600));
    const bool raised = !crosshair_in(grab());
    frames(d, frames_of(1500));
    const bool kept = !crosshair_in(grab());
    frames(d, frames_of(3000));
    const bool lowered = crosshair_in(grab());
    click(d, 0, 0, SDL_BUTTON_LEFT);
    frames(d, frames_of(600));
    const bool raised_by_fire = !crosshair_in(grab());
    std::printf("[controls] %d %d %d %d %d %d\n", raised, kept, lowered, raised_by_fire, before,
                rounds_in_hand(world));
    toggle_mouse_look(d);
    frames(d, frames_of(500));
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

// The names a try's screenshots are kept under.
std::string shots_of(unsigned seed) { return std::string(kPrefix) + "_try" + std::to_string(seed); }

// The whole road in the child: the menu to a new game of the choice, the pistol and its rounds,
// the switch, down the hall to the door; its panel clicked, the mouse captured, the pistol raised
// and a few steps on toward the opening door, as far as the person walks; then the fight.
void play_the_fight(Driver& d, const std::string& dir, const char16_t* choice, unsigned seed) {
    Fight f{d, dir, shots_of(seed)};
    const Person who = person_of(seed);
    std::mt19937 g(seed + 1);
    print_person(who);
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    std::printf("[start] page %d\n", start_new_game(d, choice));
    if (!into_play(d, frames_of(3000), frames_of(600000)))
        return (void)(f.shot("stuck"), f.stop("not in play"));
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
    controls_as_the_window_shows(f);
    const u32 door = f.up_to_the_door();
    if (!door || !click_marker(d, door)) return (void)f.stop("door not opened");
    const int opened = d.frame;
    toggle_mouse_look(d);
    frames(d, who.raise);
    click(d, 0, 0, SDL_BUTTON_RIGHT);
    key(SDL_SCANCODE_W, true);
    frames(d, who.walk);
    key(SDL_SCANCODE_W, false);
    const Player& p = player_of(world);
    f.wait([&] { return p.aimMode != 0; }, frames_of(500));
    f.shot("raised");
    print_hud("hud raised");
    // A person who sees nothing come through the open door walks on into the doorway.
    bool seen = false;
    for (int i = 0; i < frames_of(3000) && !seen; i++) {
        frame(d);
        seen = creature_in(grab()).found;
    }
    if (!seen) {
        key(SDL_SCANCODE_W, true);
        for (int i = 0; i < frames_of(20000) && !seen; i++) {
            frame(d);
            seen = creature_in(grab()).found;
        }
        key(SDL_SCANCODE_W, false);
    }
    std::printf("[met] seen %d at %.2f, %d ms after the door's click\n", seen, player_position(world).z,
                (d.frame - opened) * kFrameMs);
    const float health = p.health;
    Blows blows;
    int seen_at = -1;
    Seen stood;
    const bool won = fight(f, who, g, blows, seen_at, stood);
    const int ended = d.frame;
    if (won) watch_the_fall(f, stood);
    // The health the player has left once it has settled (it comes back after a while without
    // blows).
    int steady = 0;
    for (float last = p.health; steady < frames_of(2000) && d.frame - ended < frames_of(30000); frame(d)) {
        steady = p.health == last ? steady + 1 : 0;
        last = p.health;
    }
    // The gauge follows the health at its own pace: the person looks until it shows it (6 s at most).
    for (int i = 0; i < frames_of(6000); i += 10) {
        frames(d, 10);
        if (std::fabs(gauge_fill(grab()) - p.health / health) < 0.02f) break;
    }
    f.shot("after");
    print_hud("hud after");
    toggle_mouse_look(d);
    std::printf("[blows] %d, the first %d ms after the creature showed\n", blows.count,
                blows.first < 0 ? -1 : (blows.first - seen_at) * kFrameMs);
    std::printf("[lasted] %d ms from the creature's showing\n",
                seen_at < 0 ? -1 : (ended - seen_at) * kFrameMs);
    std::printf("[won] %d health %.1f of %.1f\n", won, p.health, health);
}

// The rush as a person tries it: the menu to a new game of the choice, unarmed, the switch, down
// the hall to the door; its panel clicked, and W held through the doorway, past the creature,
// down the yard until the level ends or the player is down ("[rush] BLOWS ENDED STATE").
void play_the_rush(Driver& d, const std::string& dir, const char16_t* choice) {
    Fight f{d, dir, std::string(kPrefix) + "_rush"};
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    std::printf("[start] page %d\n", start_new_game(d, choice));
    if (!into_play(d, frames_of(3000), frames_of(600000)))
        return (void)(f.shot("stuck"), f.stop("not in play"));
    const u32 world = d.world();
    const u32 door = f.up_to_the_door();
    if (!door || !click_marker(d, door)) return (void)f.stop("door not opened");
    const Player& p = player_of(world);
    Blows blows;
    key(SDL_SCANCODE_W, true);
    for (int i = 0; i < frames_of(40000) && !ref<GameWorld>(world).levelEnded && p.state != KILLED &&
                    p.state != ON_THE_GROUND;
         i++) {
        frame(d);
        blows.note(p, d.frame);
        if (i % frames_of(1000) == 0) f.shot("rush_" + std::to_string(i / frames_of(1000)));
    }
    key(SDL_SCANCODE_W, false);
    const At a = player_position(world);
    std::printf("[rush] %d %d %d at %.2f, %.2f health %.1f\n", blows.count,
                ref<GameWorld>(world).levelEnded != 0, p.state, a.x, a.z, p.health);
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

// The tries of one difficulty, each a person of its own seed, each in a window of its own at once.
constexpr int kTries = 5, kWinsWanted = 4;

struct PackPersonFight : ::testing::TestWithParam<Difficulty> {
    void SetUp() override {
        if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    }
};

// What one try shows: its road came through to the fight, the window showed the HUD before it,
// and after it, what the try ended in.
struct Try {
    bool won = false, fell = false;
    float health = 0, start = 0;
    int blows = 0;
    std::string lines;
};
Try check_try(const cvtest::RunResult& r, const Difficulty& diff) {
    Try t;
    t.lines = told(r.out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    // A road that does not come through to the fight is a fault of its own, neither won nor lost.
    EXPECT_EQ(r.out.find("[stopped]"), std::string::npos) << t.lines;
    EXPECT_EQ(line_of(r.out, "chosen"), "1") << "the difficulty shows chosen\n" << t.lines;
    EXPECT_EQ(line_of(r.out, "start"), "page " + std::to_string(PAGE_NEW_GAME)) << t.lines;
    EXPECT_EQ(line_of(r.out, "mode"), std::to_string(diff.mode)) << "the game takes the mode chosen\n"
                                                                 << t.lines;
    float gauge = 0, digits = 0, fill = 0;
    EXPECT_EQ(std::sscanf(line_of(r.out, "hud armed").c_str(), "%f %f %f", &gauge, &digits, &fill), 3)
        << t.lines;
    EXPECT_GT(gauge, 0.002f) << "the health gauge is drawn\n" << t.lines;
    EXPECT_GT(fill, 0.95f) << "full\n" << t.lines;
    EXPECT_GT(digits, 0.0005f) << "the pistol's counter is drawn\n" << t.lines;
    EXPECT_EQ(std::sscanf(line_of(r.out, "hud raised").c_str(), "%f %f %f", &gauge, &digits, &fill), 3)
        << t.lines;
    EXPECT_GT(gauge, 0.002f) << t.lines;
    EXPECT_GT(digits, 0.0005f) << t.lines;
    // The controls as docs/playing.md tells them: the right button raises the pistol also after the
    // person stood still, and it stays raised; a raised pistol left alone is lowered again after a
    // few seconds, and the next left click fires no round.
    EXPECT_EQ(line_of(r.out, "controls").substr(0, 6), "1 1 1 ") << t.lines;
    int before = -1, after = -2;
    std::sscanf(line_of(r.out, "controls").c_str(), "%*d %*d %*d %*d %d %d", &before, &after);
    EXPECT_EQ(before, after) << "the click that raises fires no round\n" << t.lines;
    int won = 0;
    EXPECT_EQ(std::sscanf(line_of(r.out, "won").c_str(), "%d health %f of %f", &won, &t.health, &t.start), 3)
        << t.lines;
    t.won = won == 1;
    std::sscanf(line_of(r.out, "blows").c_str(), "%d", &t.blows);
    if (t.won) {
        EXPECT_GT(t.health, 0.0f) << "the player stands\n" << t.lines;
        float stood = 0, lay = 0;
        EXPECT_EQ(std::sscanf(line_of(r.out, "fall").c_str(), "%f %f", &stood, &lay), 2) << t.lines;
        // The creature is seen to fall: it lies wider than tall, far flatter than it stood (as far
        // as the view shows it: close by, its feet are below the part of the view searched).
        t.fell = lay < 1.0f && lay < stood * 0.6f;
        EXPECT_TRUE(t.fell) << "the creature is seen to fall\n" << t.lines;
        float after_fill = 0;
        EXPECT_EQ(std::sscanf(line_of(r.out, "hud after").c_str(), "%f %f %f", &gauge, &digits, &after_fill),
                  3)
            << t.lines;
        // The gauge shows what health is left, within a twentieth of the bar.
        EXPECT_NEAR(after_fill, t.health / t.start, 0.05f) << "the gauge after the fight\n" << t.lines;
    }
    return t;
}

// A person wins the fight: the creature falls to the rounds aimed at it by what the window shows.
// Five people (seeded tries) play it, each as a person plays: at a window's pace, with a person's
// reaction and aim and a pace of their own on the trigger, backing off as the creature looms
// large; at least four of them win, and each who wins sees the creature fall. The five play at
// once, each in a window and a child of its own. Before the fight the window shows the player's
// health gauge, full, and the pistol's counter under the view, and the pistol answers the mouse
// buttons as docs/playing.md tells; after it, the gauge shows the health left.
TEST_P(PackPersonFight, APersonAimingByTheWindowWinsTheFight) {
    const Difficulty diff = GetParam();
    std::vector<std::unique_ptr<cvtest::Xvfb>> servers;
    std::vector<std::unique_ptr<cvtest::TempDir>> dirs;
    std::vector<std::function<void()>> tries;
    for (int i = 0; i < kTries; i++) {
        servers.push_back(std::make_unique<cvtest::Xvfb>());
        ASSERT_TRUE(servers.back()->start("1920x1080x24"));
        dirs.push_back(std::make_unique<cvtest::TempDir>());
        const std::string dir = dirs.back()->path();
        const unsigned seed = unsigned(100 * diff.mode + i + 1);
        tries.push_back(
            window_road(dirs.back()->file("userdata"), servers.back()->display(), kSize,
                        [dir, diff, seed](Driver& d) { play_the_fight(d, dir, diff.choice, seed); },
                        {{"CV_DEVICE", kFrontEndDevice}, {"CV_FIXED_STEP_MS", std::to_string(kFrameMs)}}));
    }
    const std::vector<cvtest::RunResult> results = cvtest::run_in_children(tries, levelplay::CHILD_SECONDS);
    int wins = 0;
    for (int i = 0; i < int(results.size()); i++) {
        SCOPED_TRACE("try " + std::to_string(i + 1));
        const Try t = check_try(results[size_t(i)], diff);
        wins += t.won;
        std::printf("[try %d] %s: won %d, %d blows, health %.0f of %.0f, fell %d\n%s", i + 1, diff.name,
                    t.won, t.blows, t.health, t.start, t.fell, t.lines.c_str());
    }
    EXPECT_GE(wins, kWinsWanted) << wins << " of " << kTries << " on " << diff.name;
    // The README's picture of the level in play (docs/level.png is this file): plain play on
    // Normal, the pistol and its rounds taken, the gauge, the counter and the crosshair in view.
    if (diff.mode == 0) {
        const std::string shots = std::string(CV_ARTEFACT_DIR) + "/" + shots_of(1);
        const std::string png = pngfile::of_ppm(cvtest::read_text(shots + "_armed_1280x720.ppm"));
        EXPECT_FALSE(png.empty()) << "no screenshot of the armed player";
        std::ofstream(std::string(CV_ARTEFACT_DIR) + "/level.png", std::ios::binary) << png;
    }
}

INSTANTIATE_TEST_SUITE_P(Window, PackPersonFight,
                         ::testing::Values(Difficulty{"Easy", MenuNames::kChoice2, 2},
                                           Difficulty{"Normal", MenuNames::kChoice0, 0}),
                         [](const ::testing::TestParamInfo<Difficulty>& i) {
                             return std::string(i.param.name);
                         });

// Running past is no way through: on Normal a person who opens the door and holds W through the
// doorway, past the creature, is struck at least once before the level ends or the player falls.
TEST(PackPersonRush, ARushPastTheCreatureOnNormalIsStruck) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("1920x1080x24"));
    cvtest::TempDir dir;
    const std::string shots = dir.path();
    const cvtest::RunResult r = cvtest::run_in_child(
        window_road(dir.file("userdata"), xvfb.display(), kSize,
                    [shots](Driver& d) { play_the_rush(d, shots, MenuNames::kChoice0); },
                    {{"CV_DEVICE", kFrontEndDevice}, {"CV_FIXED_STEP_MS", std::to_string(kFrameMs)}}),
        levelplay::CHILD_SECONDS);
    const std::string lines = told(r.out);
    std::printf("%s", lines.c_str());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
    int blows = 0, ended = 0, state = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "rush").c_str(), "%d %d %d", &blows, &ended, &state), 3) << lines;
    EXPECT_GE(blows, 1) << "the creature strikes the player running past it\n" << lines;
}

}  // namespace
