// The first level's way on as a player finds it, headless in-process frame by frame in a child:
// from the start the three pick-ups lie on the screen clear of the player's own body; the player
// turns to the pistol, walks up to it, sees its card clear of the body and takes the pistol by a
// tap on the card; then, the switch not used, the player walks into the shut door and into the
// wall beside it on either side and stays in the hall. The child reads the world only to know
// where to tap and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/entities/mechanisms/mechanism_layout.h"
#include "level_road.h"

namespace {

using namespace levelroad;

constexpr int DISPLAY_W = 854, DISPLAY_H = 480;
// The player's states the road waits on: ready, the presentation of a weapon taken.
constexpr s32 READY = 0, PRESENTING = 30;
// How long the player must stay put with the key held before it counts as held back (on the
// world's clock).
constexpr s32 STILL_MS = 3000;

// Whether a point of the screen lies within the box.
bool inside(const Box& b, float x, float y) {
    return b.ok && x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
}

// The player's body on the screen: the box of its body where the pack's model stands it.
Box body_box(u32 world) {
    const u32 self = ref<GameWorld>(world).target.ptr.obj;
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    return box_of_node(world, holder ? ref<ModelHolder>(holder).node : 0, player_body_extent());
}

// "[seen TAG] ON_SCREEN HIDDEN": a point of the floor on the screen, and whether the body's box
// covers it.
void print_seen(u32 world, const std::string& tag, const sl::Point& p) {
    const Pixel px = project(world, p.x, p.y + 0.05f, p.z);
    const bool on = px.ok && px.x >= 0 && px.x < DISPLAY_W && px.y >= 0 && px.y < DISPLAY_H;
    std::printf("[seen %s] %d %d\n", tag.c_str(), on ? 1 : 0, inside(body_box(world), px.x, px.y) ? 1 : 0);
}

// The creature the spawner lets out: whether it came out, and the greatest z it reached (the hall
// lies on the door's +z side).
struct CreatureWatch {
    bool out = false;
    float most_z = -1e9f;
    void look(u32 world) {
        const u32 c = first_of_type(world, sl::TYPE_CREATURE);
        if (!c || !alive(c)) return;
        out = true;
        most_z = std::max(most_z, position_of(c).z);
    }
};

// Whether the world is still the one played, its player alive.
bool still_played(Driver& d, u32 world) {
    constexpr s32 KILLED = 25, ON_THE_GROUND = 26;
    if (d.world() != world || !ref<GameWorld>(world).target.ptr.obj) return false;
    const s32 state = player_of(world).state;
    return state != KILLED && state != ON_THE_GROUND;
}

// Turned to `to` and walked toward it with W held until the player has not moved on for STILL_MS:
// "[held TAG] X Z LEAST_Z LOCKED", with the least z the player reached on the way; "[held TAG]
// lost" when the player was lost on the way.
void walk_into(Driver& d, const std::string& tag, const sl::Point& to, u32 door, CreatureWatch& creature) {
    const u32 world = d.world();
    const GameWorld& g = ref<GameWorld>(world);
    turn_to(d, to, 0.05f);
    At last = player_position(world);
    float least = last.z;
    s32 moved_at = g.elapsedTime;
    pc_key_event(SDL_SCANCODE_W, true);
    for (int i = 0; i < 60000 && g.elapsedTime - moved_at < STILL_MS; i++) {
        front_end_frame(d);
        if (!still_played(d, world)) break;
        creature.look(world);
        const At a = player_position(world);
        if (std::hypot(a.x - last.x, a.z - last.z) > 1e-3f) moved_at = g.elapsedTime, last = a;
        least = std::min(least, a.z);
    }
    pc_key_event(SDL_SCANCODE_W, false);
    for (int i = 0; i < 30 && still_played(d, world); i++) front_end_frame(d), creature.look(world);
    if (!still_played(d, world)) return (void)std::printf("[held %s] lost\n", tag.c_str());
    const At a = player_position(world);
    std::printf("[held %s] %.3f %.3f %.3f %d\n", tag.c_str(), a.x, a.z, std::min(least, a.z),
                ref<LockableDoor>(door).locked);
}

void way_on(Driver& d) {
    if (!d.into_play()) return (void)std::printf("[not in play]\n");
    const u32 world = d.world();
    front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
    const u32 pistol = entity_named(world, sl::WEAPON_PICKUP_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!pistol || !door) return (void)std::printf("[no pistol or door]\n");
    for (int i = 0; i < 30; i++) front_end_frame(d);

    // 1. At the start, facing down the hall: the pick-ups on the screen.
    print_seen(world, "relic", sl::PICKUP);
    print_seen(world, "pistol", sl::WEAPON_PICKUP);
    print_seen(world, "rounds", sl::AMMO_PICKUP);

    // 2. Up to the pistol: its card shows where the player stands; a tap on it takes the pistol.
    if (!turn_to(d, sl::WEAPON_PICKUP)) return (void)std::printf("[not turned to the pistol]\n");
    print_seen(world, "pistol turned", sl::WEAPON_PICKUP);
    walk_until(
        d, [&] { return marker_shown(pistol) || distance_to(world, sl::WEAPON_PICKUP) <= 0.25f; }, 20000);
    for (int i = 0; i < 600 && !marker_shown(pistol); i++) front_end_frame(d);
    const Marker m = marker_of(pistol);
    std::printf("[card] %d %d %.2f\n", marker_shown(pistol) ? 1 : 0,
                inside(body_box(world), float(m.x), float(m.y)) ? 1 : 0,
                distance_to(world, sl::WEAPON_PICKUP));
    if (!marker_shown(pistol)) return;
    tap_marker(d, pistol);
    const Player& p = player_of(world);
    for (int i = 0; i < 200 && p.state != PRESENTING; i++) front_end_frame(d);
    for (int i = 0; i < 20000 && p.state == PRESENTING; i++) front_end_frame(d);
    for (int i = 0; i < 60; i++) front_end_frame(d);
    std::printf("[pistol] slot %d state %d\n", p.currentSlot, p.state);

    // 3. The switch left alone: into the shut door, then into the wall beside it on its right and
    // on its left, and into the corners where that wall meets the side walls. The creature the
    // spawner lets out meanwhile stays in the yard behind the wall.
    CreatureWatch creature;
    for (const auto& [tag, to] :
         {std::pair{"door", sl::Point{float(sl::DOOR.x), 0, -30}}, std::pair{"right", sl::Point{4, 0, -14}},
          std::pair{"right corner", sl::Point{7, 0, -12}}, std::pair{"left", sl::Point{-4, 0, -14}},
          std::pair{"left corner", sl::Point{-7, 0, -12}}}) {
        walk_into(d, tag, to, door, creature);
        if (!still_played(d, world)) return;
    }
    // A while longer at the wall: the creature roams the yard.
    for (int i = 0; i < 3000 && still_played(d, world); i++) front_end_frame(d), creature.look(world);
    std::printf("[creature] out %d most z %.3f\n", creature.out ? 1 : 0, creature.most_z);
}

struct Held {
    bool found = false;
    float x = 0, z = 0, least = 0;
    int locked = -1;
};
Held held_of(const std::string& out, const std::string& tag) {
    Held h;
    const std::string key = "[held " + tag + "] ";
    const size_t at = out.find(key);
    if (at != std::string::npos)
        h.found =
            std::sscanf(out.c_str() + at + key.size(), "%f %f %f %d", &h.x, &h.z, &h.least, &h.locked) == 4;
    return h;
}

// From the start the pick-ups lie on the screen, none behind the player's body; walked up to, the
// pistol's card shows clear of the body and a tap on it takes the pistol into the first hand
// slot. With the switch not used the door is shut and locked, and walking into it, into the wall
// beside it and into that wall's corners with the side walls, the player stays in the hall.
TEST(PackLevelWay, ThePistolIsTakenFromTheStartAndTheShutDoorIsTheOnlyWayOn) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), way_on);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;

    for (const char* tag : {"relic", "pistol", "rounds", "pistol turned"})
        EXPECT_NE(r.out.find(std::string("[seen ") + tag + "] 1 0\n"), std::string::npos)
            << tag << " not on the screen, or behind the player's body\n"
            << r.out;
    EXPECT_NE(r.out.find("[card] 1 0 "), std::string::npos) << "the pistol's card is not seen\n" << r.out;
    ASSERT_NE(r.out.find("[pistol] slot 0 state 0\n"), std::string::npos) << r.out;

    for (const char* tag : {"door", "right", "right corner", "left", "left corner"}) {
        SCOPED_TRACE(tag);
        const Held h = held_of(r.out, tag);
        ASSERT_TRUE(h.found) << r.out;
        EXPECT_GT(h.least, float(sl::DOOR.z)) << "the player got past the door's line\n" << r.out;
        EXPECT_GT(h.z, float(sl::DOOR.z)) << r.out;
        // Held back close to the wall, not short of it.
        EXPECT_LT(h.z, float(sl::DOOR.z) + 1.0f) << r.out;
        EXPECT_EQ(h.locked, 1) << "the door is unlocked without the switch";
    }
    // The creature let out in the yard while the player stood at the wall stayed in the yard.
    float most_z = 0;
    const size_t at = r.out.find("[creature] out 1 most z ");
    ASSERT_NE(at, std::string::npos) << "no creature came out\n" << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 24, "%f", &most_z), 1);
    EXPECT_LT(most_z, float(sl::DOOR.z)) << "the creature came into the hall\n" << r.out;
}

}  // namespace
