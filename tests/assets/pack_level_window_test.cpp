// The stand-in pack's first level played in a window under Xvfb, in-process frame by frame in a
// child, by the front end's keys, look and taps: the player faces down the hall, takes the pistol
// from its card, walks to the switch (its marker shows) and taps it, opens the door by its panel,
// walks through the doorway past the creature's spawner and on into the checkpoint zone.
// At the checkpoint the menu button and the weapon panel's pause button open the pause menu.
// Screenshots of the window are taken at the start, at the switch (before and after its marker
// fades in), in the fight, at the checkpoint and in the pause menu and kept as artefacts; further
// runs check them against what the test projects through the camera the world holds (the level's
// floor and walls, the creature's body where it stands) and against where the HUD's layout puts
// its elements (the switch's marker at its touch area, the buttons the layout shows).
#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/screenshot.h"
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
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"
#include "tools/standin_hud.h"
#include "xvfb.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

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
        if (fade_from >= 0 && d.frame % 500 == 5 && d.frame > fade_from + 5) unsetenv("CV_CLICKS");
    }
    unsetenv("CV_CLICKS");
    if (!(d.world() && d.mode() == PLAYING)) return false;
    d.steps(settle);
    return true;
}

// A point of the world on the window, by the camera's own view: its eye, target and up, its
// vertical field of view in degrees and its aspect. `ok` false behind the near plane.
struct Pixel {
    bool ok;
    float x, y;
};
Pixel project(u32 world, float px, float py, float pz) {
    const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
    const float e[3] = {c.view.eye.x, c.view.eye.y, c.view.eye.z};
    float f[3] = {c.view.target.x - e[0], c.view.target.y - e[1], c.view.target.z - e[2]};
    auto normalise = [](float* v) {
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; i++) v[i] /= n;
    };
    normalise(f);
    const float up[3] = {c.view.up.x, c.view.up.y, c.view.up.z};
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    normalise(s);
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const float d[3] = {px - e[0], py - e[1], pz - e[2]};
    const float x = d[0] * s[0] + d[1] * s[1] + d[2] * s[2], y = d[0] * u[0] + d[1] * u[1] + d[2] * u[2],
                depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
    if (depth <= c.nearDistance) return {false, 0, 0};
    const float k = 1.0f / std::tan(c.fieldOfView * float(M_PI) / 360.0f);
    const float aspect = float(g_w) / float(g_h);
    return {true, float(g_w) / 2 * (1 + k / aspect * x / depth), float(g_h) / 2 * (1 - k * y / depth)};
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
        for (float x = float(sl::FLOOR.x0) + 0.5f; x < float(sl::FLOOR.x1); x += 1.0f) add(x, float(sl::FLOOR.y1), z);
        for (float y = 0.5f; y < float(sl::LEFT_WALL.y1); y += 1.0f) {
            add(float(sl::LEFT_WALL.x1), y, z);
            add(float(sl::RIGHT_WALL.x0), y, z);
        }
    }
    std::printf("[%s points]%s\n", tag, out.c_str());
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

// The first touch area of a hotspot's markers: active, and its centre on the screen.
struct Marker {
    bool active = false;
    int x = 0, y = 0, half = 0;
};
Marker marker_of(u32 hotspot) {
    Marker m;
    const u32 group = ref<HotspotEntity>(hotspot).group.ptr.obj;
    if (!group) return m;
    const TouchAreaGroup& g = ref<TouchAreaGroup>(group);
    const u32 area = g.begin < g.end ? ref<SharedPtr>(g.begin).obj : 0;
    if (!area) return m;
    m.active = ref<TouchArea>(area).active;
    if (ref<TouchArea>(area).kind == TOUCH_AREA_BOX) {
        const BoxTouchArea& b = ref<BoxTouchArea>(area);
        m.x = b.x + b.width / 2, m.y = b.y + b.height / 2, m.half = std::min(b.width, b.height) / 2;
    } else {
        const CircleTouchArea& c = ref<CircleTouchArea>(area);
        m.x = c.x, m.y = c.y, m.half = c.size / 2;
    }
    return m;
}

void tap(Driver& d, int id, int x, int y) {
    host_pointer_id(0, id, float(x), float(y));
    front_end_frame(d);
    front_end_frame(d);
    host_pointer_id(2, id, float(x), float(y));
    front_end_frame(d);
}

std::string narrow_name(const char16_t* s) {
    std::string out;
    while (*s) out.push_back(char(*s++));
    return out;
}

standin_hud::Button button_named(const char16_t* name) {
    for (const standin_hud::Button& b : standin_hud::hud_buttons())
        if (std::u16string(b.name) == name) return b;
    return {name, "", "", -1, -1};
}

u32 creature(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == sl::TYPE_CREATURE) return e;
    return 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string checkpoint_of(u32 world) {
    const u32 c = ref<GameWorld>(world).currentCheckpoint;
    return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none");
}

// The walk, each step printed; a step that does not come about ends it ("[stopped] WHY").
void walk(Driver& d, const std::string& data, const std::string& shots) {
    if (!into_play_in_window(d)) return (void)std::puts("[stopped] not in play");
    const u32 world = d.world();
    auto stop = [&](const char* why) {
        const Heading h = heading(world);
        std::printf("[stopped] %s (frame %d, state %d, heading %.3f %.3f)\n", why, d.frame,
                    ref<Player>(ref<GameWorld>(world).target.ptr.obj).state, h.x, h.z);
    };
    auto walk_until = [&](const std::function<bool()>& done, int limit) {
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < limit && !done(); i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        front_end_frame(d);
        return done();
    };

    // The start: the player faces down the hall.
    if (!face_down_the_hall(d)) return stop("did not face the hall");
    shot(d, shots, "start");
    print_level_points("start", world);

    // The pistol: walked up to, its card's marker tapped.
    const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!item || !step_to(d, sl::WEAPON_PICKUP.x, sl::WEAPON_PICKUP.z, 0.1f)) return stop("did not reach the pistol");
    for (int i = 0; i < 100; i++) front_end_frame(d);
    const Marker card = marker_of(item);
    if (!card.active) return stop("no card marker");
    tap(d, 1, card.x, card.y);
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    for (int i = 0; i < 20000 && p.state == 30; i++) front_end_frame(d);
    std::printf("[armed] slot %d state %d\n", p.currentSlot, p.state);

    // The switch: its marker shows near it.
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return stop("no switch or door");
    if (!walk_until([&] { return marker_of(lever).active; }, 100000)) return stop("no switch marker");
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
    tap(d, 0, ms.x, ms.y);
    for (int i = 0; i < 200; i++) front_end_frame(d);
    const LockableDoor& dr = ref<LockableDoor>(door);
    std::printf("[switch tapped] locked %d\n", dr.locked);

    // The door: its panel's marker tapped opens it.
    if (!walk_until([&] { return dr.state == 2 && marker_of(door).active; }, 100000)) return stop("no door panel");
    for (int i = 0; i < 30; i++) front_end_frame(d);
    const Marker md = marker_of(door);
    tap(d, 0, md.x, md.y);
    for (int i = 0; i < 5000 && dr.state != 5; i++) front_end_frame(d);
    std::printf("[door] state %d\n", dr.state);

    // Through the doorway: the creature comes out of its spawner as the player nears it and runs
    // up to the player; the fight's screenshot is taken at the first frame its whole body is in the
    // window, on the way through the doorway or after it.
    u32 c = 0;
    bool in_view = false;
    // A body's box on the screen: the projection of its capsule's axis, widened by a quarter of
    // its height on each side (the stand-in's bodies are cubes as wide as they are tall).
    struct Box {
        bool ok;
        float x0, y0, x1, y1;
    };
    auto box_of = [&](u32 e) {
        const float* at = ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
        const float l = 2 * (at[1] - float(sl::FLOOR.y1));
        const Pixel top = project(world, at[0], at[1] + l / 2, at[2]);
        const Pixel bottom = project(world, at[0], at[1] - l / 2, at[2]);
        const float half = (bottom.y - top.y) / 4;
        return Box{top.ok && bottom.ok, top.x - half, top.y, top.x + half, bottom.y};
    };
    const u32 player_entity = ref<GameWorld>(world).target.ptr.obj;
    // In view: the creature's whole box inside the window and clear of the player's own body,
    // which the camera looks past from behind.
    auto creature_in_view = [&] {
        c = creature(world);
        if (!c) return false;
        const Box b = box_of(c), me = box_of(player_entity);
        const bool clear = !me.ok || b.x1 < me.x0 || b.x0 > me.x1 || b.y1 < me.y0 || b.y0 > me.y1;
        in_view = b.ok && b.y0 > 2 && b.y1 < H - 3 && b.x0 > 2 && b.x1 < W - 3 && clear;
        return in_view;
    };
    const float doorway = float(sl::DOORWAY.z0);
    if (!walk_until([&] { return creature_in_view() || player_position(world).z < doorway - 0.5f; }, 60000))
        return stop("held at the door");
    // The creature's blows land once it is up to the player: the wait ends at the first.
    const float health = p.health;
    for (int i = 0; i < 20000 && !in_view && p.health >= health; i++) {
        front_end_frame(d);
        creature_in_view();
    }
    if (!in_view) {
        if (c) {
            const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
            const At a = player_position(world);
            std::printf("[creature] at %.2f %.2f %.2f player %.2f %.2f %.2f\n", at[0], at[1], at[2], a.x, a.y, a.z);
        }
        std::printf("[creature box] none\n");
    }
    shot(d, shots, "fight");
    if (in_view) {
        const Box b = box_of(c);
        std::printf("[creature box] %d %d %d %d\n", int(b.x0), int(b.y0), int(b.x1), int(b.y1));
    }
    {
        const Box me = box_of(player_entity);
        std::printf("[player box] %d %d %d %d\n", int(me.x0), int(me.y0), int(me.x1), int(me.y1));
    }
    std::printf("[fight] slot %d hp %.1f\n", p.currentSlot, p.health);
    // The creature is taken out of the level before the walk on: its blows would end the player on
    // the way (the fight has tests of its own).
    if (c) vcall(c, EntitySlot::Remove, 0, 0, 0, g_sp0);

    // On into the checkpoint zone: the game is stored.
    const std::string before = read_file(data + "/files/slot0.progress.sav");
    if (!walk_until([&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000)) return stop("no checkpoint");
    for (int i = 0; i < 200; i++) front_end_frame(d);
    shot(d, shots, "checkpoint");
    print_level_points("checkpoint", world);
    const At a = player_position(world);
    const std::string after = read_file(data + "/files/slot0.progress.sav");
    std::printf("[checkpoint] %s at %.3f %.3f %.3f anew %d\n", checkpoint_of(world).c_str(), a.x, a.y, a.z,
                after != before && !after.empty());

    // The HUD's menu button opens the weapon panel, whose pause button opens the pause menu: its
    // shot, and which of the HUD's buttons its layout shows ("[hud button NAME] 1|0").
    for (const char16_t* name : {hud::kMenuButton, hud::kWeaponPauseButton}) {
        const standin_hud::Button b = button_named(name);
        tap(d, 0, int(b.ax * W), int(b.ay * H));
        for (int i = 0; i < 300; i++) front_end_frame(d);
    }
    shot(d, shots, "pause_menu");
    std::printf("[layout] %g %g\n", asf(lo32(f_0021b350(fbits(float(W)), 0, 0, 0, g_sp0))),
                asf(lo32(f_0021b350(fbits(float(H)), 0, 0, 0, g_sp0))));
    const u32 root = ref<InGameController>(play_state() + PLAY_STATE_CONTROLLER).hudRoot.ptr.obj;
    for (const standin_hud::Button& b : standin_hud::hud_buttons()) {
        SharedPtr found{0, 0};
        f_0031b550(gaddr(&found), root, gaddr(b.name), 0, g_sp0);
        std::printf("[hud button %s] %d\n", narrow_name(b.name).c_str(), found.obj ? ref<UiElement>(found.obj).visible : -1);
        shared_release(found, g_sp0);
    }
}

// ---- in the test ----

struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const { return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (y * width + x); }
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

// The line "[tag] ..." the child printed, without its tag ("" when missing).
std::string line_of(const std::string& out, const std::string& tag) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size() + 3;
    return out.substr(from, out.find('\n', from) - from);
}

// A screenshot the child took, kept as an artefact.
Shot kept_shot(const std::string& out, const std::string& tag, const std::string& suffix) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[shot] " + tag + " ", 0) != 0) continue;
        const std::string file = line.substr(8 + tag.size());
        mkdir(CV_ARTEFACT_DIR, 0755);
        std::ofstream(std::string(CV_ARTEFACT_DIR) + "/pack_level_window_" + tag + suffix + ".ppm", std::ios::binary)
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
        if (std::sscanf(xy.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
        (*count)++;
        if (near(s.at(x, y), CLEAR_RGB, 2)) out += " " + xy;
    }
    return out;
}

// One walk in a window under Xvfb, its screenshots read back and kept as artefacts.
struct Walk {
    cvtest::RunResult run;
    Shot start, switch_unlit, at_switch, fight, checkpoint, pause_menu;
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
    w.switch_unlit = kept_shot(w.run.out, "switch_unlit", artefact_suffix);
    w.at_switch = kept_shot(w.run.out, "switch", artefact_suffix);
    w.fight = kept_shot(w.run.out, "fight", artefact_suffix);
    w.checkpoint = kept_shot(w.run.out, "checkpoint", artefact_suffix);
    w.pause_menu = kept_shot(w.run.out, "pause_menu", artefact_suffix);
    return w;
}

// The level played in a window by keys, look and taps from its start to its checkpoint: the
// player faces down the hall, takes the pistol from its card, taps the switch's marker (the
// switch unlocks the door), opens the door by its panel, walks through the doorway into the
// checkpoint zone, and the slot's progress file is written anew. The screenshots at the start,
// at the switch, in the fight and at the checkpoint are the window's size and are kept.
TEST(PackLevelWindow, TheLevelIsPlayedToTheCheckpointInAWindow) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;
    for (const Shot* s : {&w.start, &w.at_switch, &w.fight, &w.checkpoint}) {
        EXPECT_EQ(s->width, W);
        EXPECT_EQ(s->height, H);
    }
    EXPECT_EQ(line_of(r.out, "armed"), "slot 0 state 0") << "the pistol in hand after its presentation";
    EXPECT_EQ(line_of(r.out, "switch tapped"), "locked 0") << "the tap on the marker reached the switch";
    EXPECT_EQ(line_of(r.out, "door"), "state 5") << "the door opened";
    char name[32] = {};
    float cx = 0, cy = 0, cz = 0;
    int anew = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "checkpoint").c_str(), "%31s at %f %f %f anew %d", name, &cx, &cy, &cz, &anew),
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
        << "no marker in " << std::hex << marker_rgb << std::dec << " at " << mx << "," << my << " within " << reach;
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
        for (const int y : {int(cy - hh) + 2, int(cy), int(cy + hh) - 2}) {
            ASSERT_TRUE(y >= 0 && y < H);
            for (const auto& [inside, beside] : {std::pair{in_left, out_left}, std::pair{in_right, out_right}}) {
                if (beside < 0 || beside >= W) continue;
                const uint32_t expected = blended(s.at(beside, y));
                if (visible)
                    EXPECT_TRUE(near(s.at(inside, y), expected, 10))
                        << "no button colour at " << inside << "," << y << ": " << std::hex << expected;
                else
                    EXPECT_FALSE(near(s.at(inside, y), expected, 10))
                        << "a hidden button drawn at " << inside << "," << y;
            }
        }
        shown += visible;
    }
    EXPECT_GT(shown, 0) << "the pause menu shows none of the HUD's buttons";
}

// The same walk's fight screenshot: the creature's body fills the box its capsule projects to.
//
// Not run by default: the camera follows the player from behind, and the creature, which comes
// up the hall straight at the player, is never seen clear of the player's own body before its
// first blow: its box on the screen lies inside the player's (it is hidden behind the player's
// model, a cube as large as its own, which fills the middle of the window), so no frame of the
// fight shows it, and a check inside its box would read the player's pixels. A walk that keeps
// the creature in view (the player standing aside of the hall's axis, or a camera that looks past
// the player) is still to be written; the check should then compare the box with the same view
// once the creature is gone, as the level's tint past the door changes the floor's colour.
TEST(PackLevelWindow, DISABLED_TheFightScreenshotShowsTheCreatureWhereTheCameraPutsIt) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    const Walk w = walk_in_a_window("_creature");
    const cvtest::RunResult& r = w.run;
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.find("[stopped] "), std::string::npos) << line_of(r.out, "stopped") << "\n" << r.out;

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(line_of(r.out, "creature box").c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4)
        << "the creature was not in view clear of the player (" << line_of(r.out, "player box")
        << "): " << line_of(r.out, "creature");
    // The inner half of the box: neither the clear colour nor the floor's.
    const int ix0 = std::max(0, x0 + (x1 - x0) / 4), ix1 = std::min(W, x1 - (x1 - x0) / 4),
              iy0 = std::max(0, y0 + (y1 - y0) / 4), iy1 = std::min(H, y1 - (y1 - y0) / 4);
    int body = 0, all = 0;
    for (int y = iy0; y < iy1; y++)
        for (int x = ix0; x < ix1; x++, all++)
            if (!near(w.fight.at(x, y), CLEAR_RGB, 8) && !near(w.fight.at(x, y), sl::FLOOR_RGBA >> 8, 8)) body++;
    ASSERT_GT(all, 0) << x0 << "," << y0 << " " << x1 << "," << y1;
    EXPECT_GT(double(body) / all, 0.9) << "the creature's box " << x0 << "," << y0 << " " << x1 << "," << y1;
}

}  // namespace
