// The played level's road as a player takes it, for tests that drive the game frame by frame
// (levelplay::Driver): turning and walking by the front end's keys and look, taps on the hotspot
// markers the HUD shows, taps on the HUD's buttons and its question where the pack's HUD layout
// puts them, and the front-end menu's pages and buttons where the pack's menu layouts put them.
#pragma once

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/camera/animation_layout.h"
#include "game/camera/view/camera_layout.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/scene/particle_types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_frame.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_controllers/overlay_names.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "host.h"
#include "jvm/audio_track.h"
#include "level_play.h"
#include "protos.h"
#include "tools/standin_hud.h"
#include "tools/standin_menu.h"
#include "tools/standin_player.h"

extern u32 vt_FrontEndMenuState[];

namespace levelroad {

using namespace levelplay;
namespace sl = standin_level;

// ---- turning and walking ----

// The signed angle from the player's heading to the point, in radians (positive: counter-clockwise
// seen from above).
inline float bearing(u32 world, const sl::Point& to) {
    const At a = player_position(world);
    const Heading h = heading(world);
    const float dx = to.x - a.x, dz = to.z - a.z;
    return std::atan2(h.x * dz - h.z * dx, h.x * dx + h.z * dz);
}

// The angle a, brought into (-pi, pi].
inline float wrapped(float a) {
    while (a > float(M_PI)) a -= 2 * float(M_PI);
    while (a <= -float(M_PI)) a += 2 * float(M_PI);
    return a;
}

// The whole number of further pixels k of a drag, from `from` to `to`, that brings the bearing
// `now` nearest 0 when each pixel turns it by `step`; the finger then 1 + k from where it went
// down, at least `slop` away (so that its release is not taken for a tap). The least such k.
inline int further_pixels(float now, float step, int from, int to, int slop) {
    int best = 0;
    float best_left = 10;
    for (int k = from; k <= to; k++) {
        if (std::abs(1 + k) < slop) continue;
        const float left = std::fabs(wrapped(now + float(k) * step));
        if (left < best_left - 1e-4f || (left < best_left + 1e-4f && std::abs(k) < std::abs(best)))
            best = k, best_left = left;
    }
    return best;
}

// Turns the player by look input until it faces the point (within `tolerance` radians). The look
// finger's drag turns the player by a fixed angle per pixel the finger moves (the turn rate times
// the look sensitivity: more than a radian without a raised weapon, half a radian with one), so
// no drag turns it by less. The angle one pixel turns is measured, and the drag is held for the
// number of pixels whose turns add up to the wanted one modulo a full turn. The finger goes at
// least a tap's slop from where it went down before it lets go, so that its release is not taken
// for a tap (the fire command). False when it does not get there.
inline bool turn_to(Driver& d, const sl::Point& to, float tolerance = 0.02f) {
    const u32 world = d.world();
    // The finger's reach from where it goes down (0.55 of the width) to the edges it is held in.
    const int reach_left = int(0.49f * float(g_w)) - 2, reach_right = int(0.39f * float(g_w)) - 2;
    // The tap's slop, with a margin; and the pixels the finger moves in one frame (any number of
    // them turns the player as far as that many single ones; a first move stays short of the
    // stick's jump limit).
    constexpr int TAP_SLOP = 16, DRAG_STEP = 40;
    for (int attempt = 0; attempt < 12; attempt++) {
        const float before = bearing(world, to);
        if (std::fabs(before) < tolerance) {
            for (int i = 0; i < 20; i++) front_end_frame(d);
            if (std::fabs(bearing(world, to)) < tolerance) return true;
            continue;
        }
        // One pixel to the right: the bearing's change it makes.
        front_end_frame(d, 1.0f);
        const float step = wrapped(bearing(world, to) - before);
        if (std::fabs(step) < 1e-4f) {
            for (int i = 0; i < 40; i++) front_end_frame(d);
            continue;
        }
        const int best = further_pixels(bearing(world, to), step, -reach_left - 1, reach_right - 1, TAP_SLOP);
        for (int left = best; left != 0;) {
            const int n = std::clamp(left, -DRAG_STEP, DRAG_STEP);
            front_end_frame(d, float(n));
            left -= n;
        }
        front_end_frame(d);
        for (int i = 0; i < 10; i++) front_end_frame(d);
    }
    return std::fabs(bearing(world, to)) < tolerance;
}

// Where the weapon's muzzle (its first emitter node) is in the world.
inline sl::Point muzzle_at(u32 world, u32 weapon) {
    GuestTransform t{};
    f_0005c330(gaddr(&t), ref<Weapon>(weapon).emitterNodes[0], ref<GameWorld>(world).sceneWorld, 0, g_sp0);
    return {t.origin[0], t.origin[1], t.origin[2]};
}

// A point the player faces when the line from the weapon's muzzle along its heading passes through
// `to`: the muzzle hangs beside the body, so the body faces a little past the point. The heading
// that does it is worked out from the muzzle's offset across the present heading, which turns with
// the body.
inline sl::Point muzzle_aim_point(u32 world, u32 weapon, const sl::Point& to) {
    const At pa = player_position(world);
    const sl::Point m = muzzle_at(world, weapon);
    const Heading h0 = heading(world);
    const float ox = m.x - pa.x, oz = m.z - pa.z, along = ox * h0.x + oz * h0.z;
    const float ux = ox - along * h0.x, uz = oz - along * h0.z;  // the offset across the heading
    const float dx = to.x - pa.x, dz = to.z - pa.z;
    float hx = dx / std::hypot(dx, dz), hz = dz / std::hypot(dx, dz);
    for (int k = 0; k < 8; k++) {
        // The offset turned by the turn from the present heading to h.
        const float c = h0.x * hx + h0.z * hz, s = h0.x * hz - h0.z * hx;
        const float rx = c * ux - s * uz, rz = s * ux + c * uz;
        const float ex = dx - rx, ez = dz - rz, n = std::hypot(ex, ez);
        hx = ex / n, hz = ez / n;
    }
    return {pa.x + 10 * hx, 0, pa.z + 10 * hz};
}

// Turns the player until the line from the weapon's muzzle along its heading passes through the
// point.
inline bool turn_muzzle_to(Driver& d, u32 weapon, const sl::Point& to, float tolerance = 0.02f) {
    return turn_to(d, muzzle_aim_point(d.world(), weapon, to), tolerance);
}

// The routes that meet the creature open the door (the only way between the hall and the yard)
// and face the yard through the doorway from where the door's panel was tapped: the creature let
// out in the yard comes through the doorway at the player.
constexpr sl::Point INTO_THE_YARD{float(sl::DOOR.x), 0, float(sl::SPAWNER.z)};

inline float distance_to(u32 world, const sl::Point& p) {
    const At a = player_position(world);
    return std::hypot(a.x - p.x, a.z - p.z);
}

// Walks forward (W held) until `done`, at most `limit` frames, then lets go; false when it did
// not come.
inline bool walk_until(Driver& d, const std::function<bool()>& done, int limit) {
    pc_key_event(SDL_SCANCODE_W, true);
    for (int i = 0; i < limit && !done(); i++) front_end_frame(d);
    pc_key_event(SDL_SCANCODE_W, false);
    front_end_frame(d);
    return done();
}

// Turned to the point and walked up to it, within `within` units.
inline bool walk_to(Driver& d, const sl::Point& p, float within, int limit = 20000) {
    const u32 world = d.world();
    return turn_to(d, p) && walk_until(
                                d, [&] { return distance_to(world, p) <= within; }, limit);
}

// ---- hotspot markers ----

// The first touch area of a hotspot's markers: active, its centre on the screen and half its
// smaller side (a circle's radius).
struct Marker {
    bool found = false, active = false;
    int x = 0, y = 0, half = 0;
};
inline Marker marker_of(u32 hotspot) {
    Marker m;
    const u32 group = ref<HotspotEntity>(hotspot).group.ptr.obj;
    if (!group) return m;
    const TouchAreaGroup& g = ref<TouchAreaGroup>(group);
    if (g.begin >= g.end) return m;
    const u32 area = ref<SharedPtr>(g.begin).obj;
    if (!area) return m;
    m.found = true;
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
inline bool marker_shown(u32 hotspot) {
    const Marker m = marker_of(hotspot);
    return m.found && m.active && ref<HotspotEntity>(hotspot).markersEnabled;
}

// A finger's tap at the display's pixel: down, two frames, up, then `after` frames.
inline void finger_tap(Driver& d, int x, int y, int after = 100, int finger = 1) {
    host_pointer_id(0, finger, float(x), float(y));
    front_end_frame(d);
    front_end_frame(d);
    host_pointer_id(2, finger, float(x), float(y));
    for (int i = 0; i < after; i++) front_end_frame(d);
}
inline void tap_marker(Driver& d, u32 hotspot, int after = 100) {
    const Marker m = marker_of(hotspot);
    finger_tap(d, m.x, m.y, after);
}

// The door opened as the level asks: down the hall until the switch's marker shows, whose tap
// unlocks the door; on until the door's panel shows, whose tap opens it. False when a step does not
// come about.
inline bool open_the_door(Driver& d) {
    constexpr s32 DOOR_OPEN = 5;
    const u32 world = d.world();
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door || !turn_to(d, {float(sl::DOOR.x), 0, -30})) return false;
    if (!walk_until(
            d, [&] { return marker_shown(lever); }, 60000))
        return false;
    tap_marker(d, lever, 200);
    const LockableDoor& dr = ref<LockableDoor>(door);
    if (dr.locked || !walk_until(
                         d, [&] { return marker_shown(door); }, 60000))
        return false;
    tap_marker(d, door, 10);
    for (int i = 0; i < 5000 && dr.state != DOOR_OPEN; i++) front_end_frame(d);
    return dr.state == DOOR_OPEN;
}

// ---- the world ----

// The name of the world's current checkpoint, or "none".
inline std::string checkpoint_of(u32 world) {
    const u32 c = ref<GameWorld>(world).currentCheckpoint;
    return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none");
}

inline Player& player_of(u32 world) { return ref<Player>(ref<GameWorld>(world).target.ptr.obj); }

// The name of the level the game plays (or last played).
inline std::string level_name() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    return app ? narrow(app + offsetof(GameApplication, levelName)) : std::string();
}

// The first entity of the world of that type, or 0.
inline u32 first_of_type(u32 world, s32 type) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && s32(ref<Entity>(e).typeId) == type) return e;
    return 0;
}
inline bool alive(u32 entity) {
    return (lo32(vcall(entity, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF) != 0;
}
inline sl::Point position_of(u32 entity) {
    const float* at = ptr<float>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
    return {at[0], at[1], at[2]};
}
// The loaded rounds of the weapon in the player's hand, or -1.
inline s32 rounds_in_hand(u32 world) {
    const Player& p = player_of(world);
    const u32 w = p.currentSlot >= 0 && p.currentSlot < 4 ? p.slots[p.currentSlot] : 0;
    return w ? s32(lo32(vcall(w, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1;
}

// ---- the save slot ----

// What one of a save slot's files holds, read by a slot of its own (the game's slot keeps its
// document): its saved level, its play time in milliseconds and its completion flag; `read` false
// when the file does not load.
struct SlotFile {
    bool read = false;
    std::string level;
    s32 play_ms = 0;
    bool completed = false;
};
inline SlotFile slot_file(bool progress, u32 index = 0) {
    SlotFile f;
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
    const u32 slot = ref<SlotEntry>(lo32(f_001b57c8(store, index, 0, 0, g_sp0))).ptr.obj;
    const u32 probe = slot ? ps::alloc_object(sizeof(SaveSlot), g_sp0) : 0;
    if (!probe) return f;
    f_001b52e0(probe, slot + offsetof(SaveSlot, name), 0, 0, g_sp0);
    f.read = lo32((progress ? f_001b41fc : f_001b4324)(probe, 0, 0, 0, g_sp0)) & 0xFF;
    if (f.read) {
        WString level{};
        f_001aeb70(gaddr(&level), probe, 0, 0, g_sp0);
        f.level = narrow(gaddr(&level));
        ps::free_text(level, g_sp0);
        f.play_ms = s32(lo32(f_001ae77c(probe, 0, 0, 0, g_sp0)));
        f.completed = lo32(f_001aea1c(probe, 0, 0, 0, g_sp0)) & 0xFF;
    }
    f_001ae248(probe, 0, 0, 0, g_sp0);
    ps::free_object(probe, g_sp0);
    return f;
}
// The play time the world's slot counts now (its document in memory), in milliseconds.
inline s32 slot_play_ms(u32 world) {
    return s32(lo32(f_001ae77c(ref<GameWorld>(world).saveSlot.ptr.obj, 0, 0, 0, g_sp0)));
}

// ---- the screen ----

// A point of the world on the window, by the camera's own view: its eye, target and up, its
// vertical field of view in degrees and its aspect. `ok` false behind the near plane.
struct Pixel {
    bool ok;
    float x, y;
};
inline Pixel project(u32 world, float px, float py, float pz) {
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

// The extents of a model's box in its node's frame: the stand-in's models are cubes of two units a
// side around their node, the creature's body a box standing on its node.
struct Extent {
    std::array<float, 3> low{-1, -1, -1}, high{1, 1, 1};
};
inline Extent creature_extent() {
    return {standin_player::CREATURE_BOX_LOW, standin_player::CREATURE_BOX_HIGH};
}
// The player's body: the cube scaled down and stood at the feet in the player's model.
inline Extent player_body_extent() {
    Extent e;
    for (size_t i = 0; i < 3; i++) {
        e.low[i] = sl::PLAYER_BODY_AT[i] - sl::PLAYER_BODY_SCALE[i];
        e.high[i] = sl::PLAYER_BODY_AT[i] + sl::PLAYER_BODY_SCALE[i];
    }
    return e;
}

// The corners of a model's box on the screen where the model's node stands in the scene, the part
// under the floor's top left out (the floor hides it); with `upper_half`, down to half the body's
// height only.
inline std::array<Pixel, 8> corners_of(u32 world, u32 node, bool upper_half = false, const Extent& e = {}) {
    std::array<Pixel, 8> out{};
    if (!node) return out;
    GuestTransform t{};
    f_0005c330(gaddr(&t), node, ref<GameWorld>(world).sceneWorld, 0, g_sp0);
    // The body stands upright: its top is the node's height plus the box's top.
    const float floor = float(sl::FLOOR.y1), cut = upper_half ? (floor + t.origin[1] + e.high[1]) / 2 : floor;
    for (int i = 0; i < 8; i++) {
        const float m[3] = {i & 1 ? e.high[0] : e.low[0], i & 2 ? e.high[1] : e.low[1],
                            i & 4 ? e.high[2] : e.low[2]};
        float w[3];
        for (int r = 0; r < 3; r++)
            w[r] = t.rows[r][0] * m[0] + t.rows[r][1] * m[1] + t.rows[r][2] * m[2] + t.origin[r];
        out[size_t(i)] = project(world, w[0], std::max(w[1], cut), w[2]);
    }
    return out;
}
// A body's box on the screen: the bounds of its corners' projections.
struct Box {
    bool ok;
    float x0, y0, x1, y1;
};
inline Box box_of_node(u32 world, u32 node, const Extent& e = {}) {
    Box b{node != 0, 1e9f, 1e9f, -1e9f, -1e9f};
    for (const Pixel& px : corners_of(world, node, false, e)) {
        b.ok = b.ok && px.ok;
        b.x0 = std::min(b.x0, px.x), b.y0 = std::min(b.y0, px.y);
        b.x1 = std::max(b.x1, px.x), b.y1 = std::max(b.y1, px.y);
    }
    return b;
}
inline Box box_of(u32 world, u32 entity) {
    const u32 holder = ref<Entity>(entity).model.ptr.obj;
    return box_of_node(world, holder ? ref<ModelHolder>(holder).node : 0,
                       ref<Entity>(entity).typeId == u32(sl::TYPE_CREATURE) ? creature_extent() : Extent{});
}

// The health gauge's quad on the player's model, on the screen where the camera sees it, covered
// or not (in the model's frame +x is on the player's left: the gauge stands right of the body).
inline Box gauge_box(u32 world) {
    namespace sp = standin_player;
    const u32 holder = ref<Entity>(ref<GameWorld>(world).target.ptr.obj).model.ptr.obj;
    Extent e;
    e.low = {sp::GAUGE_CENTRE - sp::GAUGE_HALF_WIDTH, sp::GAUGE_BOTTOM, sp::GAUGE_Z};
    e.high = {sp::GAUGE_CENTRE + sp::GAUGE_HALF_WIDTH, sp::GAUGE_TOP, sp::GAUGE_Z};
    return box_of_node(world, holder ? ref<ModelHolder>(holder).node : 0, e);
}

// ---- effects ----

// The effect entities (types 76 to 82) of the world now, by address, with their instance.
inline std::vector<std::pair<u32, const EffectEntity*>> effects_of(u32 world) {
    std::vector<std::pair<u32, const EffectEntity*>> out;
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj;
            e && ref<Entity>(e).typeId >= EFFECT_TYPE_FIRST && ref<Entity>(e).typeId <= EFFECT_TYPE_LAST)
            out.push_back({e, &ref<EffectEntity>(e)});
    return out;
}

// The live particles of an effect instance's emitters, the ones its frames draw.
inline s32 particles_alive(u32 instance) {
    if (!instance) return 0;
    const auto& mesh = ref<ParticleEffectMesh>(instance);
    s32 n = 0;
    for (u32 i = 0; i < mesh.emitter_count; i++) {
        const u32 emitter = ref<u32>(mesh.emitters + 4 * i);
        const u32 buffer = emitter ? ref<ParticleEmitter>(emitter).buffer : 0;
        if (!buffer) continue;
        const ParticleBuffer& b = ref<ParticleBuffer>(buffer);
        for (u32 j = 0; j < b.count; j++) n += ref<u8>(b.alive + j) ? 1 : 0;
    }
    return n;
}

// The lowest layer of an effect instance's emitters (their styles' appearances), where the render
// queue puts its particles; INT32_MIN without any.
inline s32 effect_layer(u32 instance) {
    s32 lowest = INT32_MIN;
    if (!instance) return lowest;
    const auto& mesh = ref<ParticleEffectMesh>(instance);
    for (u32 i = 0; i < mesh.emitter_count; i++) {
        const u32 emitter = ref<u32>(mesh.emitters + 4 * i);
        const u32 buffer = emitter ? ref<ParticleEmitter>(emitter).buffer : 0;
        const u32 style = buffer ? ref<ParticleBuffer>(buffer).style : 0;
        const u32 appearance = style ? ref<ParticleStyle>(style).appearance : 0;
        if (!appearance) continue;
        const s32 layer = ref<Appearance>(appearance).base.layer;
        lowest = lowest == INT32_MIN ? layer : std::min(lowest, layer);
    }
    return lowest;
}

// ---- the HUD ----

inline u32 controller_of(u32 world) {
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    return player ? lo32(f_0017c790(player, 0, 0, 0, g_sp0)) : 0;
}
inline s32 controller_mode(u32 world) {
    const u32 c = controller_of(world);
    return c ? ref<InGameController>(c).mode : -1;
}

// The play state's display in pixels, where the scripted taps land.
struct Display {
    int w, h;
};
inline Display display() {
    const u32 play = play_state();
    return {s32(ref<u32>(play + 4)), s32(ref<u32>(play + 8))};
}

// Frames after a click: a button reports its click once it has been held for its minimum press
// time, which the driven frames' clock reaches in a few hundred frames; then the panels it moves.
constexpr int CLICK_FRAMES = 400;

// A click at the pixel (x, y) in the driver's next frame, then the frames it takes.
inline void click_at(Driver& d, int x, int y, int frames = CLICK_FRAMES) {
    setenv("CV_CLICKS",
           (std::to_string(d.frame + 1) + ":" + std::to_string(x) + ":" + std::to_string(y)).c_str(), 1);
    d.steps(frames);
    levelplay::end_script("CV_CLICKS");
}
// A button of the pack's HUD (or of its question), found by name.
inline standin_hud::Button hud_button(const char16_t* name) {
    for (const standin_hud::Button& b : standin_hud::hud_buttons())
        if (std::u16string(b.name) == name) return b;
    for (const standin_hud::Button& b : standin_hud::question_buttons())
        if (std::u16string(b.name) == name) return b;
    return {name, "", "", -1, -1};
}
// A click on a button of the pack's HUD where its layout puts it on the display.
inline void click(Driver& d, const standin_hud::Button& b) {
    const Display s = display();
    click_at(d, int(b.ax * float(s.w)), int(b.ay * float(s.h)));
}

// Frames until the controller's question has come in; false when it did not within `limit`.
inline bool question_shown(Driver& d, u32 controller, int limit = 3000) {
    const u32 prompt = controller + offsetof(InGameController, promptController);
    for (int i = 0; i < limit; i++) {
        if (ref<ScreenController>(prompt).kind != 0 && !(lo32(f_001d3b48(prompt, 0, 0, 0, g_sp0)) & 0xFF))
            return true;
        d.step();
    }
    return false;
}

// A button of the pause menu (opened from the HUD's menu), its question answered yes.
inline void pause_menu_choice(Driver& d, const char16_t* button) {
    const u32 controller = controller_of(d.world());
    click(d, hud_button(hud::kMenuButton));
    click(d, hud_button(hud::kWeaponPauseButton));
    click(d, hud_button(button));
    if (question_shown(d, controller)) click(d, hud_button(overlay::kYesButton));
}
// The pause menu's quit, confirmed: the level fades out to the front-end menu.
inline void quit_level(Driver& d) { pause_menu_choice(d, hud::kQuitButton); }

// ---- the front-end menu ----

// The front-end menu state on the state stack, or 0.
inline u32 front_end() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    if (!app) return 0;
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vt_FrontEndMenuState))
            return state;
    return 0;
}
inline s32 menu_page() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Page) : -1;
}
// What the row of a save slot shows on the slots page (its panel named `slot`): its level line,
// "(empty)", or "(no row)" when the page does not show it.
inline std::string slot_row(const char16_t* slot = MenuNames::kSlot0) {
    constexpr u32 PANEL_LEVEL = 272, PANEL_HAS_SAVE = 392;
    const u32 s = front_end();
    SharedPtr w{0, 0};
    if (s) w = screens::find_screen_widget(s + FrontEnd::Screen, slot, g_sp0);
    std::string text = "(no row)";
    if (w.obj && !ref<u8>(w.obj + PANEL_HAS_SAVE)) text = "(empty)";
    if (w.obj && ref<u8>(w.obj + PANEL_HAS_SAVE))
        if (const u32 level = ref<SharedPtr>(w.obj + PANEL_LEVEL).obj)
            text = narrow(level + offsetof(UiTextElement, text));
    shared_release(w, g_sp0);
    return text;
}
// Pages of the menu state.
constexpr s32 PAGE_MAIN = 7, PAGE_SLOTS = 8, PAGE_DELETE = 9, PAGE_CHOICES = 10, PAGE_NEW_GAME = 15,
              PAGE_PLAY_AGAIN = 16, PAGE_CONTINUE = 17;

// The front-end device's display, where the menu's scripted clicks land.
constexpr int MENU_W = 854, MENU_H = 480;
// A menu frame lasts as long as on a device, so that the menu's timed moves pass (on the game
// clock too: Driver::device_step).
constexpr useconds_t MENU_FRAME_US = 16000;

// A button of the pack's menu in the display's pixels, "x:y".
inline std::string menu_button(const char16_t* layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * MENU_W)) + ":" + std::to_string(int(b.ay * MENU_H));
    return "0:0";
}

// The menu played page by page with clicks on its buttons.
struct Menu {
    Driver& d;
    std::string trail;  // the pages seen, in order, for the failure messages

    void frame() {
        d.device_step();
        usleep(MENU_FRAME_US);
        const std::string tag = " " + std::to_string(menu_page());
        if (trail.size() < tag.size() || trail.compare(trail.size() - tag.size(), tag.size(), tag) != 0)
            trail += tag;
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }
    // A click at "x:y" in the next frame.
    void click(const std::string& at) {
        setenv("CV_CLICKS", (std::to_string(d.frame + 1) + ":" + at).c_str(), 1);
    }
    // Clicks at `at` every `every` frames until `done`; false when it did not come within `limit` frames.
    bool click_until(const std::string& at, const std::function<bool()>& done, int every = 120,
                     int limit = 3000) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            if (i % every == 0) click(at);
            frame();
        }
        return done();
    }
    bool wait(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); i++) frame();
        return done();
    }
    // Up to the main menu at rest: the splash's waiting panel takes a click away from the buttons.
    bool to_main() {
        if (!click_until(
                "200:120", [] { return menu_page() == PAGE_MAIN; }, 200, 4000))
            return false;
        frames(120);
        return true;
    }
    // Main menu -> play -> slot 0 -> play: the page the slot leads to, or a negative step.
    s32 open_slot0() {
        using namespace MenuNames;
        if (!click_until(menu_button(kMainMenuLayout, kMainPlay), [] { return menu_page() == PAGE_SLOTS; }))
            return -1;
        frames(120);
        const u32 s = front_end();
        if (!click_until(menu_button(kSlotsLayout, kSlot0),
                         [&] { return ref<s32>(s + FrontEnd::Slot) == 0; }))
            return -2;
        frames(60);
        if (!click_until(menu_button(kSlotsLayout, kSlotPlay), [] { return menu_page() != PAGE_SLOTS; }))
            return -3;
        return menu_page();
    }
    // The choices of a new game: the first choice, then start; the page it leads to.
    s32 start_new_game() {
        using namespace MenuNames;
        frames(120);
        click(menu_button(kChoicesLayout, kChoice0));
        frames(120);
        click_until(menu_button(kChoicesLayout, kChoiceStart), [] { return menu_page() != PAGE_CHOICES; });
        return menu_page();
    }
    // Loading screen and overlays: clicks in the middle until the level is played, then `settle`
    // frames. `on_world` runs once, on the first frame the level's world holds its player. The
    // clicks are a second or more apart: two closer together in play are the player's double tap.
    bool into_level(const std::function<void(u32 world)>& on_world = nullptr, int limit = 20000,
                    int settle = 200) {
        levelplay::end_script("CV_CLICKS");
        bool seen = false;
        for (int i = 0; i < limit && !(d.world() && d.mode() == PLAYING); i++) {
            if (i % 500 == 50) click(std::to_string(MENU_W / 2) + ":" + std::to_string(MENU_H / 2));
            if (!seen && d.world() && ref<GameWorld>(d.world()).target.ptr.obj) {
                seen = true;
                if (on_world) on_world(d.world());
            }
            d.step();
            usleep(2000);
        }
        levelplay::end_script("CV_CLICKS");
        if (!(d.world() && d.mode() == PLAYING)) return false;
        d.steps(settle);
        return true;
    }
};

// The program's end as the frame loop ends it: the app is paused, then the sound stops.
inline void exit_program() {
    host_lifecycle(0);
    cv_java_audio_shutdown(g_sp0);
}

// The line "[tag] ..." a child printed, without its tag ("" when missing).
inline std::string line_of(const std::string& out, const std::string& tag) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size() + 3;
    return out.substr(from, out.find('\n', from) - from);
}

}  // namespace levelroad
