// The stand-in pack's first level played in a window under Xvfb, in-process frame by frame in a
// child, by the front end's keys, look and taps: the player faces down the hall, takes the pistol
// from its card, walks on through the checkpoint zone to the switch (its marker shows) and taps
// it, steps aside and meets the creature the spawner lets out, and opens the door by its panel.
// Then the menu button and the weapon panel's pause button open the pause menu.
// Screenshots of the window are taken at the start, at the switch (before and after its marker
// fades in), in the fight (with the creature and the same view without it), at the checkpoint
// and in the pause menu and kept as artefacts; further runs check them against what the test
// projects through the camera the world holds (the level's floor and walls, the creature's body
// where it stands) and against where the HUD's layout puts its elements (the switch's marker at
// its touch area, the buttons the layout shows).
#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/screenshot.h"
#include "game/camera/animation_layout.h"
#include "game/camera/view/camera_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "protos.h"
#include "tools/standin_hud.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelroad;

// The window, small enough for the software driver to fill quickly.
constexpr int W = 427, H = 240;
// The clear colour behind the level.
constexpr uint32_t CLEAR_RGB = 0x000000;

// ---- in the child ----

// `play_driven` with a window: the start-up opens it (no GL log), then `drive` plays.
cvtest::RunResult play_in_window(const std::string& data, const std::string& display, const Drive& drive) {
    return cvtest::run_in_child(
        [&] {
            set_run_environment("create,surface", data,
                                {{"DISPLAY", display},
                                 {"CV_WINDOW", "1"},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"CV_WIDTH", std::to_string(W)},
                                 {"CV_HEIGHT", std::to_string(H)}});
            unsetenv("CV_GLLOG");
            cvtest::load_standin();
            on_game_stack([&] {
                run_after_load();
                Driver d;
                drive(d);
            });
            std::fflush(stdout);
        },
        CHILD_SECONDS);
}

// Taps in the middle of the window every 500 frames until the level fades in (the start's panels
// and the loading screen each wait for one), then one more (the choice overlay over the fade-in)
// and no further: the tap after it would land on the play screen, and two taps there come as a
// double tap on the fire circle, which sends the player on its directed walk. Then `settle`
// frames of play; false when play did not begin within `limit` frames.
bool into_play_in_window(Driver& d, int limit = 40000, int settle = 200) {
    std::string taps;
    for (int f = 500; f < limit; f += 500)
        taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":" + std::to_string(W / 2) + ":" +
                std::to_string(H / 2);
    setenv("CV_CLICKS", taps.c_str(), 1);
    int fade_from = -1;
    while (d.frame < limit && !(d.world() && d.mode() == PLAYING)) {
        d.step();
        if (fade_from < 0 && d.world() && d.mode() == 1) fade_from = d.frame;
        // The tap after the fade began is over (down, and up two frames later): no more.
        if (fade_from >= 0 && d.frame % 500 == 5 && d.frame > fade_from + 5)
            levelplay::end_script("CV_CLICKS");
    }
    levelplay::end_script("CV_CLICKS");
    if (!(d.world() && d.mode() == PLAYING)) return false;
    d.steps(settle);
    return true;
}

// The points of the level's floor and walls in front of the camera and on the window (a grid of
// unit steps over the floor ahead of the player, within its zone, and over the walls' inner
// sides beside it), as "[tag points] x,y x,y ...". Nothing in the level stands between the
// camera and them but the entities' models, which are not the clear colour either.
void print_level_points(const char* tag, u32 world) {
    std::string out;
    const At at = player_position(world);
    const float door_z = float(sl::DOOR.z);
    auto add = [&](float x, float y, float z) {
        const Pixel p = project(world, x, y, z);
        // A margin of 3 pixels from the window's edges, where the rasteriser decides.
        if (!p.ok || p.x < 3 || p.y < 3 || p.x > W - 4 || p.y > H - 4) return;
        out += " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    };
    const bool in_hall = at.z > door_z;
    const float near = at.z - 2.0f, far = in_hall ? door_z + 1.0f : float(sl::FLOOR.z0) + 1.0f;
    for (float z = near; z > far; z -= 1.0f) {
        for (float x = float(sl::FLOOR.x0) + 0.5f; x < float(sl::FLOOR.x1); x += 1.0f)
            add(x, float(sl::FLOOR.y1), z);
        for (float y = 0.5f; y < float(sl::LEFT_WALL.y1); y += 1.0f) {
            add(float(sl::LEFT_WALL.x1), y, z);
            add(float(sl::RIGHT_WALL.x0), y, z);
        }
    }
    std::printf("[%s points]%s\n", tag, out.c_str());
}

// The points of the open door's leaves (slid a leaf's width aside, over the hall side of the wall
// beside the doorway) and of that wall past them on the window, as "[door leaf points] x,y ..."
// and "[door wall points] x,y ...", a tenth of a unit inside each face's edges.
void print_open_door_points(u32 world) {
    const float z = float(sl::DOOR.z), half = float(sl::DOOR_LEAF.x1 - sl::DOOR_LEAF.x0) / 2;
    const float top = float(sl::DOOR_LEAF.y1), wall_end = float(sl::DOOR_WALL[1].x1);
    std::string leaves, wall;
    auto add = [&](std::string& out, float x, float y) {
        const Pixel p = project(world, x, y, z);
        if (!p.ok || p.x < 3 || p.y < 3 || p.x > W - 4 || p.y > H - 4) return;
        out += " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    };
    for (float y = 0.1f; y < top - 0.05f; y += 0.2f)
        for (float side : {-1.0f, 1.0f}) {
            for (float x = half + 0.1f; x < 2 * half - 0.05f; x += 0.2f)
                add(leaves, float(sl::DOOR.x) + side * x, y);
            for (float x = 2 * half + 0.1f; x < wall_end - 0.05f; x += 0.2f)
                add(wall, float(sl::DOOR.x) + side * x, y);
        }
    std::printf("[door leaf points]%s\n[door wall points]%s\n", leaves.c_str(), wall.c_str());
}

// The screenshot of the frame just drawn, as "[shot] TAG PATH".
void shot(Driver& d, const std::string& dir, const char* tag) {
    front_end_frame(d);
    const std::string path = dir + "/" + tag + ".ppm";
    sdl_shot(path.c_str());
    std::printf("[shot] %s %s\n", tag, path.c_str());
}

// Turns the player by one long look drag until it faces down the hall (-z); false when it does
// not get there.
bool face_down_the_hall(Driver& d) {
    const u32 world = d.world();
    for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
    for (int i = 0; i < 30; i++) front_end_frame(d);
    return heading(world).z < -0.999f;
}

std::string narrow_name(const char16_t* s) {
    std::string out;
    while (*s) out.push_back(char(*s++));
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the player meets the creature: in the hall a couple of units before the open door, beside
// its axis, in the spawner's reach and in the door's, so that the door stays open while the player
// stands there (it closes once nobody is near it). The creature, let out in the yard, comes at the
// player through the doorway, seen through it from behind the player. The player turns by
// FIGHT_TURN radians to the right of the hall's axis there: the creature is seen left of the
// weapon in the player's right hand and the counter beside it.
constexpr sl::Point FIGHT_AT{1.0f, 0, -8.0f};
constexpr float FIGHT_TURN = -0.35f;
static_assert(sl::squared_distance(FIGHT_AT, sl::SPAWNER) <
                  sl::SPAWNER_ACTIVATION_RADIUS * sl::SPAWNER_ACTIVATION_RADIUS,
              "the player at the fight lets the creature out");
// How far up the hall from the door the player steps back after the fight, out of the door's
// reach, for the door to close.
constexpr float BEYOND_THE_DOOR = 4.5f;

// The weapon in the player's hand in its clip group's frame: its body about the group's origin,
// the muzzle ahead of it and the counter's digits beside it (above and behind it), with a margin.
Extent weapon_extent() {
    namespace sp = standin_player;
    constexpr float MARGIN = 0.05f;
    const float counter_side = sp::COUNTER_CENTRE - sp::DIGIT_STEP - sp::DIGIT_WIDTH / 2;
    return {{std::min(counter_side, -sl::WEAPON_BODY_SCALE[0]) - MARGIN,
             std::min(sp::DIGIT_BOTTOM, -sl::WEAPON_BODY_SCALE[1]) - MARGIN,
             std::min(sp::DIGIT_Z, -sl::WEAPON_BODY_SCALE[2]) - MARGIN},
            {sl::WEAPON_BODY_SCALE[0] + MARGIN, std::max(sp::DIGIT_TOP, sl::WEAPON_BODY_SCALE[1]) + MARGIN,
             std::max({sl::MUZZLE_AHEAD, sl::WEAPON_BODY_SCALE[2], sp::DIGIT_Z}) + MARGIN}};
}

// The walk, each step printed; a step that does not come about ends it ("[stopped] WHY").
void walk(Driver& d, const std::string& data, const std::string& shots) {
    if (!into_play_in_window(d)) return (void)std::puts("[stopped] not in play");
    const u32 world = d.world();
    auto stop = [&](const char* why) {
        const Heading h = heading(world);
        const At a = player_position(world);
        std::printf("[stopped] %s (frame %d, state %d, heading %.3f %.3f, at %.2f %.2f)\n", why, d.frame,
                    ref<Player>(ref<GameWorld>(world).target.ptr.obj).state, h.x, h.z, a.x, a.z);
        if (const u32 c = first_of_type(world, sl::TYPE_CREATURE))
            std::printf("[stopped creature] %.2f %.2f door %d\n", position_of(c).x, position_of(c).z,
                        ref<LockableDoor>(entity_named(world, sl::DOOR_NODE)).state);
    };

    // The start: the player faces down the hall.
    if (!face_down_the_hall(d)) return stop("did not face the hall");
    shot(d, shots, "start");
    print_level_points("start", world);

    // The pistol: walked up to, its card's marker tapped.
    const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!item || !step_to(d, sl::WEAPON_PICKUP.x, sl::WEAPON_PICKUP.z, 0.1f))
        return stop("did not reach the pistol");
    for (int i = 0; i < 100; i++) front_end_frame(d);
    const Marker card = marker_of(item);
    if (!card.active) return stop("no card marker");
    finger_tap(d, card.x, card.y, 1, 1);
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    // Half-way through the presentation, whose view looks at the player from in front: the shot,
    // and the corners of the player's body (the low block at its feet) on the window.
    for (int i = 0; i < 150 && p.state == 30; i++) front_end_frame(d);
    if (p.state == 30) {
        shot(d, shots, "presenting");
        std::string corners;
        const u32 body = ref<Entity>(ref<GameWorld>(world).target.ptr.obj).model.ptr.obj;
        for (const Pixel& px :
             corners_of(world, body ? ref<ModelHolder>(body).node : 0, false, player_body_extent()))
            corners += " " + std::to_string(px.x) + " " + std::to_string(px.y);
        std::printf("[presenting body corners]%s\n", corners.c_str());
    }
    for (int i = 0; i < 20000 && p.state == 30; i++) front_end_frame(d);
    std::printf("[armed] slot %d state %d\n", p.currentSlot, p.state);

    // Down the hall into the checkpoint zone, before the switch: the game is stored.
    const std::string before = read_file(data + "/files/slot0.progress.sav");
    if (!walk_until(
            d, [&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000))
        return stop("no checkpoint");
    for (int i = 0; i < 200; i++) front_end_frame(d);
    shot(d, shots, "checkpoint");
    print_level_points("checkpoint", world);
    const At a = player_position(world);
    const std::string after = read_file(data + "/files/slot0.progress.sav");
    std::printf("[checkpoint] %s at %.3f %.3f %.3f anew %d\n", checkpoint_of(world).c_str(), a.x, a.y, a.z,
                after != before && !after.empty());
    // A step back up the hall, out of the switch's reach, so that its marker comes as the player
    // walks up to it.
    if (!step_to(d, a.x, float(sl::CHECKPOINT_ZONE.z1) + 1.5f, 0.1f)) return stop("did not step back");

    // The switch: its marker shows near it.
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return stop("no switch or door");
    if (!walk_until(
            d, [&] { return marker_of(lever).active; }, 100000))
        return stop("no switch marker");
    // The same view before the marker has faded in.
    shot(d, shots, "switch_unlit");
    // The marker fades in over half a second of play once it is active: the shot waits for it.
    const u32 shown = lever + offsetof(HotspotEntity, visibility);
    for (int i = 0; i < 3000 && asf(lo32(f_00064bd4(shown, 0, 0, 0, g_sp0))) < 0.95f; i++) front_end_frame(d);
    for (int i = 0; i < 30; i++) front_end_frame(d);
    shot(d, shots, "switch");
    const Marker ms = marker_of(lever);
    // The marker's sprites are drawn in the tuning's marker colour (0xRRGGBB).
    constexpr u32 TUNING_MARKER_RGB = 807 * 4;
    std::printf("[switch marker] %d %d %d %d %06x\n", ms.active, ms.x, ms.y, ms.half,
                ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, g_sp0)) + TUNING_MARKER_RGB) & 0xFFFFFF);
    finger_tap(d, ms.x, ms.y, 1, 0);
    for (int i = 0; i < 200; i++) front_end_frame(d);
    const LockableDoor& dr = ref<LockableDoor>(door);
    std::printf("[switch tapped] locked %d\n", dr.locked);
    // On to the door, whose panel's marker opens it: the door is the only way between the hall and
    // the yard.
    if (!walk_until(
            d, [&] { return marker_of(door).active; }, 100000))
        return stop("no door marker");
    const Marker opener = marker_of(door);
    finger_tap(d, opener.x, opener.y, 1, 0);
    for (int i = 0; i < 5000 && dr.state != 5; i++) front_end_frame(d);
    std::printf("[door tapped] state %d\n", dr.state);

    // The fight. The camera looks past the player from behind, and a creature coming straight at
    // the player is hidden by the weapon in its hand and the counter beside it. So the player
    // steps up beside the hall's axis into the spawner's reach, waits for the creature to be let
    // out and turns a little to the right: the creature comes through the doorway at the player,
    // seen left of the weapon.
    // The fight's screenshot is taken at the first frame at which the creature's box lies in the
    // window apart from the player's boxes, before its first blow.
    const At at_switch = player_position(world);
    u32 c = 0;
    bool in_view = false;
    // The player's own boxes: its body's (the low block at its feet) and the weapon's in its hand.
    const u32 player_entity = ref<GameWorld>(world).target.ptr.obj;
    auto player_boxes = [&] {
        const u32 weapon = p.currentSlot >= 0 && p.currentSlot < 4 ? p.slots[p.currentSlot] : 0;
        const u32 body = ref<Entity>(player_entity).model.ptr.obj;
        return std::array<Box, 2>{
            box_of_node(world, body ? ref<ModelHolder>(body).node : 0, player_body_extent()),
            box_of_node(world, weapon ? ref<Weapon>(weapon).animNode : 0, weapon_extent())};
    };
    // In view: the creature's box inside the window (its foot may pass the window's bottom edge,
    // under which the floor goes on) and apart from the player's.
    auto creature_in_view = [&] {
        c = first_of_type(world, sl::TYPE_CREATURE);
        if (!c || !alive(c)) return in_view = false;
        const Box b = box_of(world, c);
        bool clear = true;
        for (const Box& me : player_boxes())
            clear = clear && (!me.ok || b.x1 < me.x0 || b.x0 > me.x1 || b.y1 < me.y0 || b.y0 > me.y1);
        return in_view = b.ok && b.y0 > 2 && b.x0 > 2 && b.x1 < W - 3 && b.y1 - b.y0 > 8 && clear;
    };
    auto print_camera = [&](const char* tag) {
        const CameraView& v = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj).view;
        std::printf("[%s camera] %.4f %.4f %.4f %.4f %.4f %.4f\n", tag, v.eye.x, v.eye.y, v.eye.z, v.target.x,
                    v.target.y, v.target.z);
    };
    if (!step_to(d, FIGHT_AT.x, FIGHT_AT.z, 0.1f)) return stop("did not step up to the fight");
    for (int i = 0; i < 2000 && !first_of_type(world, sl::TYPE_CREATURE); i++) front_end_frame(d);
    if (!first_of_type(world, sl::TYPE_CREATURE)) return stop("no creature let out");
    if (!turn_to(d, {FIGHT_AT.x - 10 * std::sin(FIGHT_TURN), 0, FIGHT_AT.z - 10 * std::cos(FIGHT_TURN)},
                 0.03f))
        return stop("did not turn aside");
    // The player comes to rest, and with it the camera; the door stays open.
    for (int i = 0; i < 60; i++) front_end_frame(d);
    const float health = p.health;
    for (int i = 0; i < 20000 && !creature_in_view() && p.health >= health; i++) front_end_frame(d);
    if (!in_view) {
        if (c) {
            const sl::Point at = position_of(c);
            const At a = player_position(world);
            std::printf("[creature] at %.2f %.2f %.2f player %.2f %.2f %.2f\n", at.x, at.y, at.z, a.x, a.y,
                        a.z);
        }
        std::printf("[creature box] none\n");
    }
    shot(d, shots, "fight");
    print_camera("fight");
    if (in_view) {
        const Box b = box_of(world, c);
        std::printf("[creature box] %d %d %d %d\n", int(b.x0), int(b.y0), int(b.x1), int(b.y1));
        // Its corners on the screen, down to the floor and down to half its height (by its foot
        // the floor behind it may show).
        for (const bool upper : {false, true}) {
            std::string corners;
            for (const Pixel& px : corners_of(world, ref<ModelHolder>(ref<Entity>(c).model.ptr.obj).node,
                                              upper, creature_extent()))
                corners += " " + std::to_string(px.x) + " " + std::to_string(px.y);
            std::printf("[creature %s]%s\n", upper ? "upper corners" : "corners", corners.c_str());
        }
    }
    for (const Box& me : player_boxes())
        std::printf("[player box] %d %d %d %d\n", int(me.x0), int(me.y0), int(me.x1), int(me.y1));
    std::printf("[fight] slot %d hp %.1f\n", p.currentSlot, p.health);
    // The creature is taken out of the level and the same view is taken without it (its blows
    // would end the player on the way: the fight has tests of its own); then the player faces
    // down the hall again from where it stood at the switch.
    if (c) vcall(c, EntitySlot::Remove, 0, 0, 0, g_sp0);
    for (int i = 0; i < 30; i++) front_end_frame(d);
    shot(d, shots, "fight_gone");
    print_camera("gone");
    // Back up the hall, out of the door's reach, where the open door closes again.
    if (!turn_to(d, {player_position(world).x, 0, -30}) ||
        !step_to(d, at_switch.x, float(sl::DOOR.z) + BEYOND_THE_DOOR, 0.1f))
        return stop("did not step back from the door");
    for (int i = 0; i < 5000 && dr.state != 2; i++) front_end_frame(d);

    // The door: its panel's marker tapped opens it.
    if (!walk_until(
            d, [&] { return dr.state == 2 && marker_of(door).active; }, 100000))
        return stop("no door panel");
    for (int i = 0; i < 30; i++) front_end_frame(d);
    const Marker md = marker_of(door);
    finger_tap(d, md.x, md.y, 1, 0);
    for (int i = 0; i < 5000 && dr.state != 5; i++) front_end_frame(d);
    std::printf("[door] state %d\n", dr.state);
    // The open door seen from the hall: its leaves, slid aside, stand over the wall beside the
    // doorway. Its shot, and the points of the leaves and of the wall past them on the window.
    for (int i = 0; i < 60; i++) front_end_frame(d);
    shot(d, shots, "door_open");
    print_open_door_points(world);

    // The HUD's menu button opens the weapon panel, whose pause button opens the pause menu: its
    // shot, and which of the HUD's buttons its layout shows ("[hud button NAME] 1|0").
    for (const char16_t* name : {hud::kMenuButton, hud::kWeaponPauseButton}) {
        const standin_hud::Button b = hud_button(name);
        finger_tap(d, int(b.ax * W), int(b.ay * H), 1, 0);
        for (int i = 0; i < 300; i++) front_end_frame(d);
    }
    shot(d, shots, "pause_menu");
    std::printf("[layout] %g %g\n", asf(lo32(f_0021b350(fbits(float(W)), 0, 0, 0, g_sp0))),
                asf(lo32(f_0021b350(fbits(float(H)), 0, 0, 0, g_sp0))));
    const u32 root = ref<InGameController>(play_state() + PLAY_STATE_CONTROLLER).hudRoot.ptr.obj;
    for (const standin_hud::Button& b : standin_hud::hud_buttons()) {
        SharedPtr found{0, 0};
        f_0031b550(gaddr(&found), root, gaddr(b.name), 0, g_sp0);
        std::printf("[hud button %s] %d\n", narrow_name(b.name).c_str(),
                    found.obj ? ref<UiElement>(found.obj).visible : -1);
        shared_release(found, g_sp0);
    }
}

// ---- in the test ----

struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const {
        return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (y * width + x);
    }
};
Shot read_shot(const std::string& path) {
    Shot s;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> s.width >> s.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || s.width <= 0 || s.height <= 0) return {};
    s.rgb.resize(size_t(3 * s.width * s.height));
    in.read(s.rgb.data(), std::streamsize(s.rgb.size()));
    if (in.gcount() != std::streamsize(s.rgb.size())) return {};
    return s;
}
bool near(const uint8_t* p, uint32_t rgb, int tolerance) {
    const int c[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    for (int i = 0; i < 3; i++)
        if (std::abs(int(p[i]) - c[i]) > tolerance) return false;
    return true;
}

// Whether a pixel had the colour added to it: each channel at least the colour's (within the
// tolerance), a channel the sum took past 255 saturated.
bool added(const uint8_t* p, uint32_t rgb, int tolerance) {
    const int c[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    for (int i = 0; i < 3; i++)
        if (int(p[i]) < c[i] - tolerance) return false;
    return true;
}

// A screenshot the child took, kept as an artefact.
Shot kept_shot(const std::string& out, const std::string& tag, const std::string& suffix) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[shot] " + tag + " ", 0) != 0) continue;
        const std::string file = line.substr(8 + tag.size());
        mkdir(CV_ARTEFACT_DIR, 0755);
        std::ofstream(std::string(CV_ARTEFACT_DIR) + "/pack_level_window_" + tag + suffix + ".ppm",
                      std::ios::binary)
            << read_file(file);
        return read_shot(file);
    }
    return {};
}

// The printed points of the floor and walls at which the shot shows the clear colour.
std::string clear_points(const Shot& s, const std::string& points, int* count) {
    std::istringstream in(points);
    std::string out;
    *count = 0;
    for (std::string xy; in >> xy;) {
        int x = 0, y = 0;
        if (std::sscanf(xy.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= s.width || y >= s.height)
            continue;
        (*count)++;
        if (near(s.at(x, y), CLEAR_RGB, 2)) out += " " + xy;
    }
    return out;
}

// The outline of a body on the screen, the convex hull of its corners' projections: how far a
// point lies inside it (from its nearest edge; negative outside).
struct Outline {
    std::vector<std::pair<float, float>> hull;  // counter-clockwise, x right and y down
    float depth(float x, float y) const {
        float least = 1e9f;
        for (size_t i = 0; i < hull.size(); i++) {
            const auto [ax, ay] = hull[i];
            const auto [bx, by] = hull[(i + 1) % hull.size()];
            const float len = std::hypot(bx - ax, by - ay);
            if (len > 0) least = std::min(least, ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / len);
        }
        return least;
    }
};
Outline outline_of(std::vector<std::pair<float, float>> p) {
    std::sort(p.begin(), p.end());
    auto turn = [](const std::pair<float, float>& o, const std::pair<float, float>& a,
                   const std::pair<float, float>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    Outline o;
    std::vector<std::pair<float, float>>& h = o.hull;
    for (int pass = 0; pass < 2; pass++) {
        const size_t start = h.size();
        for (const auto& q : p) {
            while (h.size() >= start + 2 && turn(h[h.size() - 2], h.back(), q) <= 0) h.pop_back();
            h.push_back(q);
        }
        h.pop_back();
        std::reverse(p.begin(), p.end());
    }
    return o;
}

// One walk in a window under Xvfb, its screenshots read back and kept as artefacts.
struct Walk {
    cvtest::RunResult run;
    Shot start, presenting, switch_unlit, at_switch, fight, fight_gone, checkpoint, door_open, pause_menu;
};
Walk walk_in_a_window(const std::string& artefact_suffix) {
    Walk w;
    cvtest::Xvfb xvfb;
    if (!xvfb.start("640x480x24")) {
        ADD_FAILURE() << "Xvfb did not start";
        return w;
    }
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    w.run = play_in_window(data, xvfb.display(), [&](Driver& d) { walk(d, data, dir.path()); });
    w.start = kept_shot(w.run.out, "start", artefact_suffix);
    w.presenting = kept_shot(w.run.out, "presenting", artefact_suffix);
    w.switch_unlit = kept_shot(w.run.out, "switch_unlit", artefact_suffix);
    w.at_switch = kept_shot(w.run.out, "switch", artefact_suffix);
    w.fight = kept_shot(w.run.out, "fight", artefact_suffix);
    w.fight_gone = kept_shot(w.run.out, "fight_gone", artefact_suffix);
    w.checkpoint = kept_shot(w.run.out, "checkpoint", artefact_suffix);
    w.door_open = kept_shot(w.run.out, "door_open", artefact_suffix);
    w.pause_menu = kept_shot(w.run.out, "pause_menu", artefact_suffix);
    return w;
}

// The level played in a window by keys, look and taps from its start past its checkpoint: the
// player faces down the hall, takes the pistol from its card, walks into the checkpoint zone (the
// slot's progress file is written anew), taps the switch's marker (the switch unlocks the door)
// and opens the door by its panel. The screenshots at the start,
// at the switch, in the fight and at the checkpoint are the window's size and are kept.
TEST(PackLevelWindow, TheLevelIsPlayedToTheCheckpointInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;
    for (const Shot* s : {&w.start, &w.at_switch, &w.fight, &w.fight_gone, &w.checkpoint}) {
        EXPECT_EQ(s->width, W);
        EXPECT_EQ(s->height, H);
    }
    EXPECT_EQ(line_of(r.out, "armed"), "slot 0 state 0") << "the pistol in hand after its presentation";
    EXPECT_EQ(line_of(r.out, "switch tapped"), "locked 0") << "the tap on the marker reached the switch";
    EXPECT_EQ(line_of(r.out, "door"), "state 5") << "the door opened";
    char name[32] = {};
    float cx = 0, cy = 0, cz = 0;
    int anew = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "checkpoint").c_str(), "%31s at %f %f %f anew %d", name, &cx, &cy,
                          &cz, &anew),
              5)
        << r.out;
    EXPECT_EQ(std::string(name), sl::CHECKPOINT);
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({cx, cy, cz})) << cx << " " << cy << " " << cz;
    EXPECT_EQ(anew, 1) << "the slot's progress file was not written anew";
}

// The same walk's screenshots against what the world's camera puts where: the floor and the
// walls cover every point of them it projects into the window (none shows the clear colour) at
// the start and at the checkpoint.
TEST(PackLevelWindow, TheScreenshotsShowTheLevelWhereTheCameraPutsIt) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("_checked");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;

    for (const auto& [tag, shot] : {std::pair{"start", &w.start}, std::pair{"checkpoint", &w.checkpoint}}) {
        SCOPED_TRACE(tag);
        ASSERT_EQ(shot->width, W);
        int points = 0;
        EXPECT_EQ(clear_points(*shot, line_of(r.out, std::string(tag) + " points"), &points), "")
            << "floor or wall points showing the clear colour";
        EXPECT_GT(points, 20) << "the camera shows little of the level";
    }

    // The open door: its leaves, slid aside over the wall beside the doorway, show in every pixel
    // of theirs, none of the wall's colour showing through them (the wall behind them in stripes).
    SCOPED_TRACE("door_open");
    ASSERT_EQ(w.door_open.width, W);
    const auto points_of = [&](const std::string& tag) {
        std::vector<std::pair<int, int>> out;
        std::istringstream in(line_of(r.out, tag));
        for (std::string xy; in >> xy;) {
            int x = 0, y = 0;
            if (std::sscanf(xy.c_str(), "%d,%d", &x, &y) == 2) out.push_back({x, y});
        }
        return out;
    };
    const auto leaves = points_of("door leaf points"), wall = points_of("door wall points");
    ASSERT_GT(leaves.size(), 20u) << "the camera shows little of the open leaves\n" << r.out;
    ASSERT_GT(wall.size(), 10u) << "the camera shows little of the wall past them\n" << r.out;
    const uint8_t* wc = w.door_open.at(wall[0].first, wall[0].second);
    const uint32_t wall_rgb = uint32_t(wc[0]) << 16 | uint32_t(wc[1]) << 8 | wc[2];
    int wall_like = 0;
    for (const auto& [x, y] : wall) wall_like += near(w.door_open.at(x, y), wall_rgb, 6);
    EXPECT_EQ(wall_like, int(wall.size())) << "the wall past the leaves is of one colour";
    std::string through;
    for (const auto& [x, y] : leaves)
        if (near(w.door_open.at(x, y), wall_rgb, 6))
            through += " " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(through, "") << "the wall shows through the open leaves at these of their " << leaves.size()
                           << " points";

    // The player's body during the presentation of the pistol, seen from in front: down each
    // column of its outline (two pixels in from its edges) the colour of the floor around it (the
    // commonest just outside the outline; the fog shades the floor by its distance) comes and goes
    // no more than once in each direction, where a face's edge crosses the column; it came and went
    // again and again in stripes where the block's bottom face shared the floor's depth.
    SCOPED_TRACE("presenting");
    ASSERT_EQ(w.presenting.width, W);
    float corner[16];
    ASSERT_TRUE(read_line(r.out, "presenting body corners", corner, 16)) << r.out;
    std::vector<std::pair<float, float>> body_points;
    for (int i = 0; i < 8; i++) body_points.push_back({corner[2 * i], corner[2 * i + 1]});
    const Outline body = outline_of(body_points);
    const auto rgb_at = [&](int x, int y) {
        const uint8_t* c = w.presenting.at(x, y);
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    std::map<uint32_t, int> around;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (const float depth = body.depth(float(x) + 0.5f, float(y) + 0.5f); depth < -2 && depth > -6)
                around[rgb_at(x, y)]++;
    ASSERT_FALSE(around.empty());
    const uint32_t floor_rgb =
        std::max_element(around.begin(), around.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    int inside = 0, extra = 0;
    for (int x = 0; x < W; x++) {
        int changes = 0, last = -1;
        for (int y = 0; y < H; y++) {
            if (body.depth(float(x) + 0.5f, float(y) + 0.5f) < 2) continue;
            inside++;
            const int floor_like = near(w.presenting.at(x, y), floor_rgb, 6) ? 1 : 0;
            if (last >= 0 && floor_like != last) changes++;
            last = floor_like;
        }
        extra += std::max(0, changes - 2);
    }
    std::printf("[presenting] floor %06x inside %d extra changes %d\n", floor_rgb, inside, extra);
    ASSERT_GT(inside, 100) << "the body's outline is " << inside << " pixels";
    EXPECT_EQ(extra, 0) << "the floor shows through the body in stripes: " << extra
                        << " changes more than its edges make";
}

// The same walk's screenshots against where the HUD puts its elements: the switch's marker is
// drawn at its touch area once it has faded in (and was not there before), and in the pause menu
// every button of the HUD's layout that the layout shows is drawn in the button colour over its
// rectangle, where the layout places it on the screen, and every button it hides is not.
TEST(PackLevelWindow, TheScreenshotsShowTheHudWhereItsLayoutPutsIt) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("_hud");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;

    int active = 0, mx = 0, my = 0, half = 0;
    unsigned marker_rgb = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "switch marker").c_str(), "%d %d %d %d %x", &active, &mx, &my, &half,
                          &marker_rgb),
              5)
        << r.out;
    ASSERT_EQ(active, 1) << "the switch's marker was not active at its shot";
    ASSERT_TRUE(mx > 4 && mx < W - 5 && my > 4 && my < H - 5) << mx << "," << my;
    ASSERT_EQ(w.at_switch.width, W);
    ASSERT_EQ(w.switch_unlit.width, W);
    // Around the touch area's centre, within half its size: pixels the marker's colour was added
    // to (the markers are blended additively, so no channel is below the marker's), and none in
    // the same view before the marker faded in (the scene there does not pass for the marker).
    const int reach = std::max(2, half / 2);
    int marked = 0, before = 0, around = 0;
    for (int y = std::max(0, my - reach); y < std::min(H, my + reach); y++)
        for (int x = std::max(0, mx - reach); x < std::min(W, mx + reach); x++, around++) {
            if (added(w.at_switch.at(x, y), marker_rgb, 8)) marked++;
            if (added(w.switch_unlit.at(x, y), marker_rgb, 8)) before++;
        }
    EXPECT_GT(double(marked) / std::max(1, around), 0.2)
        << "no marker in " << std::hex << marker_rgb << std::dec << " at " << mx << "," << my << " within "
        << reach;
    EXPECT_LT(double(before) / std::max(1, around), 0.05) << "the scene under the marker passes for it";

    // The HUD's buttons in the pause menu's shot.
    const Shot& s = w.pause_menu;
    ASSERT_EQ(s.width, W);
    float layout_w = 0, layout_h = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "layout").c_str(), "%f %f", &layout_w, &layout_h), 2) << r.out;
    ASSERT_GT(layout_w, 0);
    const float px = float(W) / layout_w;
    const float hw = standin_hud::kButtonHalfWidth * px, hh = standin_hud::kButtonHalfHeight * px;
    // The button colour (ARGB) blended over the pixel the button covers.
    const uint32_t argb = standin_hud::kHudButton;
    const float alpha = float(argb >> 24) / 255.0f;
    auto blended = [&](const uint8_t* under) {
        uint32_t out = 0;
        for (int i = 0; i < 3; i++) {
            const float c = float(argb >> (16 - 8 * i) & 0xFF);
            out |= uint32_t(std::lround(alpha * c + (1 - alpha) * float(under[i]))) << (16 - 8 * i);
        }
        return out;
    };
    int shown = 0;
    for (const standin_hud::Button& b : standin_hud::hud_buttons()) {
        const std::string name = narrow_name(b.name);
        SCOPED_TRACE(name);
        int visible = -1;
        ASSERT_EQ(std::sscanf(line_of(r.out, "hud button " + name).c_str(), "%d", &visible), 1) << r.out;
        ASSERT_NE(visible, -1) << "the layout has no element of the button";
        const float cx = b.ax * float(W), cy = b.ay * float(H);
        // Inside the rectangle near its four corners (clear of the label) and in the middle of its
        // ends, each against what lies just beside it on the same row, under the button (the rows
        // behind the buttons reach that far); an end the layout puts past the screen's edge is
        // left out.
        const int in_left = int(std::floor(cx - hw)) + 3, in_right = int(cx + hw) - 3;
        const int out_left = int(std::floor(cx - hw)) - 2, out_right = int(cx + hw) + 2;
        ASSERT_TRUE(out_left >= 0 || out_right < W);
        // A detail of the scene (the pistol's counter, the health gauge) may lie under one of the
        // places and not beside it: all but one of them must tell.
        int places = 0, coloured = 0;
        std::string where;
        for (const int y : {int(cy - hh) + 2, int(cy), int(cy + hh) - 2}) {
            ASSERT_TRUE(y >= 0 && y < H);
            for (const auto& [inside, beside] :
                 {std::pair{in_left, out_left}, std::pair{in_right, out_right}}) {
                if (beside < 0 || beside >= W) continue;
                places++;
                if (near(s.at(inside, y), blended(s.at(beside, y)), 10))
                    coloured++;
                else
                    where += " " + std::to_string(inside) + "," + std::to_string(y);
            }
        }
        ASSERT_GE(places, 3);
        if (visible)
            EXPECT_GE(coloured, places - 1) << "no button colour at" << where;
        else
            EXPECT_LE(coloured, 1) << "a hidden button drawn: " << coloured << " of " << places;
        shown += visible;
    }
    EXPECT_GT(shown, 0) << "the pause menu shows none of the HUD's buttons";
}

// The same walk's fight screenshots: the creature's body is drawn where the camera puts it. The
// same view once the creature is taken out (the camera where it was) shows what lies behind it;
// inside the creature's box the fight's shot shows something else, neither the clear colour nor
// the floor, and outside the box (and the player's own, where its weapon's clip may move) the two
// shots are alike: the body is drawn nowhere else.
TEST(PackLevelWindow, TheFightScreenshotShowsTheCreatureWhereTheCameraPutsIt) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("_creature");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;
    ASSERT_EQ(w.fight.width, W);
    ASSERT_EQ(w.fight_gone.width, W);

    float seen[6], gone[6];
    ASSERT_TRUE(read_line(r.out, "fight camera", seen, 6) && read_line(r.out, "gone camera", gone, 6))
        << r.out;
    for (int i = 0; i < 6; i++) ASSERT_NEAR(seen[i], gone[i], 1e-3f) << "the camera moved between the shots";
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "creature box").c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4)
        << "the creature was not in view clear of the player: " << line_of(r.out, "creature");
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < W && x1 - x0 > 8 && y1 - y0 > 8)
        << x0 << "," << y0 << " " << x1 << "," << y1;
    // The player's boxes, where the shots may differ as the player's clips play.
    std::vector<std::array<int, 4>> mine;
    for (size_t at = r.out.find("[player box] "); at != std::string::npos;
         at = r.out.find("[player box] ", at + 1)) {
        std::array<int, 4> b{};
        if (std::sscanf(r.out.c_str() + at + 13, "%d %d %d %d", &b[0], &b[1], &b[2], &b[3]) == 4)
            mine.push_back(b);
    }
    ASSERT_EQ(mine.size(), 2u) << r.out;

    // The outlines of the whole body and of its upper half.
    Outline outlines[2];
    for (int k = 0; k < 2; k++) {
        float corner[16];
        ASSERT_TRUE(read_line(r.out, k ? "creature upper corners" : "creature corners", corner, 16)) << r.out;
        std::vector<std::pair<float, float>> points;
        for (int i = 0; i < 8; i++) points.push_back({corner[2 * i], corner[2 * i + 1]});
        outlines[k] = outline_of(points);
        ASSERT_GE(outlines[k].hull.size(), 4u);
    }

    auto differs = [&](int x, int y) {
        const uint8_t *a = w.fight.at(x, y), *b = w.fight_gone.at(x, y);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
    };
    // Within the upper half's outline, two pixels in from its edges (where the rasteriser
    // decides): the body. Outside the whole outline by as much, and outside the player's boxes:
    // the two shots alike.
    int body = 0, inner = 0, elsewhere = 0, outside = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            if (outlines[1].depth(cx, cy) >= 2) {
                inner++;
                if (differs(x, y) && !near(w.fight.at(x, y), CLEAR_RGB, 8) &&
                    !near(w.fight.at(x, y), sl::FLOOR_RGBA >> 8, 8))
                    body++;
                continue;
            }
            bool mine_here = false;
            for (const std::array<int, 4>& m : mine)
                mine_here = mine_here || (x >= m[0] && x <= m[2] && y >= m[1] && y <= m[3]);
            if (outlines[0].depth(cx, cy) > -2 || mine_here) continue;
            outside++;
            if (differs(x, y)) elsewhere++;
        }
    ASSERT_GT(inner, 100) << "the creature's outline is " << inner << " pixels";
    // The skin's face has black eyes and a black mouth, the clear colour, which are not counted.
    EXPECT_GT(double(body) / inner, 0.95)
        << "the creature's outline:" << line_of(r.out, "creature upper corners");
    EXPECT_GT(outside, W * H / 4);
    EXPECT_LT(double(elsewhere) / outside, 0.001)
        << elsewhere << " pixels outside the creature's outline changed";
}

}  // namespace
