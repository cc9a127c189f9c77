// The stand-in pack's first level played for its weapon: the player, who starts unarmed, walks to
// the pistol lying ahead of the start and takes it by tapping its card. The run plays through
// input only (keys, look, taps) and reads the world's state to print what happened.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/player/player_layout.h"
#include "game/scene/scene_types.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/world/game_world_layout.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "protos.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

constexpr int DISPLAY_W = 854, DISPLAY_H = 480;

// One frame of keyboard and look input as the front end plays it.
void frame(Driver& d, float look_dx = 0) {
    float vx, vy;
    pc_keyboard_vector(pc_w, pc_a, pc_s, pc_d, &vx, &vy);
    pc_frame(vx, vy, look_dx, 0, look_dx != 0);
    d.step();
}

// The signed angle from the player's heading to the point, in radians (positive: counter-clockwise
// seen from above).
float bearing(u32 world, const sl::Point& to) {
    const At a = player_position(world);
    const Heading h = heading(world);
    const float dx = to.x - a.x, dz = to.z - a.z;
    return std::atan2(h.x * dz - h.z * dx, h.x * dx + h.z * dz);
}

// Turns the player by look input until it faces the point (within `tolerance` radians); the look
// input's direction is found from the first frames' effect. False when it does not get there.
bool turn_to(Driver& d, const sl::Point& to, float tolerance = 0.02f) {
    const u32 world = d.world();
    float sign = 1;
    for (int k = 0; k < 4000; k++) {
        const float before = bearing(world, to);
        if (std::fabs(before) < tolerance) {
            for (int i = 0; i < 20; i++) frame(d);
            if (std::fabs(bearing(world, to)) < tolerance) return true;
            continue;
        }
        frame(d, sign * std::clamp(std::fabs(before) * 20, 0.5f, 4.0f));
        if (std::fabs(bearing(world, to)) > std::fabs(before) + 1e-4f) sign = -sign;
    }
    return false;
}

float distance_to(u32 world, const sl::Point& p) {
    const At a = player_position(world);
    return std::hypot(a.x - p.x, a.z - p.z);
}

// The first touch area of a hotspot's markers: active, and its centre on the screen.
struct Marker {
    bool found = false, active = false;
    int x = 0, y = 0;
};
Marker marker_of(u32 hotspot) {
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
        m.x = b.x + b.width / 2, m.y = b.y + b.height / 2;
    } else {
        const CircleTouchArea& c = ref<CircleTouchArea>(area);
        m.x = c.x, m.y = c.y;
    }
    return m;
}

// The pick-up's state, its card and its marker as one line.
void print_pickup(const char* tag, u32 item) {
    const PickupItem& p = ref<PickupItem>(item);
    const u32 binding = p.binding.ptr.obj;
    const Marker m = marker_of(item);
    std::printf("[%s] state=%d kind=%d card=%d binding=%d marker=%d at %d %d\n", tag, p.state, p.value.type,
                p.cardMesh ? ref<Node>(p.cardMesh).rendering_enabled : -1,
                binding ? ref<InfoCardBinding>(binding).state : -1, m.found && m.active && p.base.markersEnabled, m.x,
                m.y);
}

// The player's weapons: the current slot, then each hand slot's weapon as owned (its flag set
// when the player obtained it) and loaded count.
void print_weapons(const char* tag, u32 world) {
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    std::printf("[%s] slot=%d state=%d aim=%d", tag, p.currentSlot, p.state, p.aimMode);
    for (int k = 0; k < 4; k++) {
        const u32 w = p.slots[k];
        std::printf(" w%d=%d/%d", k, w ? ref<Weapon>(w).completedFlag : -1,
                    w ? s32(lo32(vcall(w, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1);
    }
    const u32 pistol = p.slots[0];
    std::printf(" capacity=%d\n", pistol ? s32(lo32(vcall(pistol, WeaponSlot::GetAmmoCapacity, 1, 0, 0, g_sp0))) : -1);
}

// A line of `print_weapons` read back.
struct Armed {
    int slot = -1, state = -1, aim = -1, owned = -1, loaded = -1, capacity = -1;
};
bool read_armed(const std::string& out, const std::string& tag, Armed& a) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return false;
    const char* p = out.c_str() + at + tag.size() + 3;
    if (std::sscanf(p, "slot=%d state=%d aim=%d w0=%d/%d", &a.slot, &a.state, &a.aim, &a.owned, &a.loaded) != 5)
        return false;
    const size_t cap = out.find(" capacity=", at);
    return cap != std::string::npos && std::sscanf(out.c_str() + cap + 10, "%d", &a.capacity) == 1;
}

// The pistol taken in play, then fired: the player starts with no weapon; turned toward the
// pistol lying ahead of the start and walked up to it, its card shows (the panel binding has
// drawn it) and its marker is active on the screen; a tap on the marker hands the pistol over as
// a pick-up does: the first hand slot's weapon becomes the player's, loaded to its capacity, and
// is selected, and the player enters the pick-up presentation (state 30), which ends with its
// clip. Then the fire button on the right of the screen raises the pistol with the first tap and
// fires one round with each further tap.
TEST(PackLevelFight, ThePistolTakenFromItsCardFiresARoundPerTap) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
        if (!item) return;
        print_weapons("start", world);
        print_pickup("far", item);
        std::printf("[turned] %d\n", turn_to(d, sl::WEAPON_PICKUP));
        // The card shows within the show distance of the player's body (its centre, half the
        // player's height above the floor): the player walks right up to the pistol.
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < 20000 && distance_to(world, sl::WEAPON_PICKUP) > 0.25f; i++) frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        for (int i = 0; i < 100; i++) frame(d);
        print_pickup("near", item);
        print_weapons("near", world);
        const Marker m = marker_of(item);
        host_pointer_id(0, 1, m.x, m.y);
        d.steps(2);
        host_pointer_id(2, 1, m.x, m.y);
        for (int i = 0; i < 100; i++) frame(d);
        print_weapons("tapped", world);
        int presented = 0;
        while (presented < 20000 && ref<Player>(ref<GameWorld>(world).target.ptr.obj).state == 30) frame(d), presented++;
        std::printf("[presented] frames=%d\n", presented);
        print_weapons("after", world);
        for (int tap = 0; tap < 3; tap++) {
            host_pointer_id(0, 2, 780, 420);
            d.steps(2);
            host_pointer_id(2, 2, 780, 420);
            d.steps(400);
            print_weapons(("fire " + std::to_string(tap)).c_str(), world);
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    auto line = [&](const std::string& tag) {
        const size_t at = r.out.find("[" + tag + "] ");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    // Unarmed at the start; the pistol's card is hidden while the player is away.
    ASSERT_FALSE(line("start").empty()) << r.out;
    EXPECT_NE(line("start").find("slot=5 "), std::string::npos) << r.out;
    EXPECT_NE(line("start").find(" w0=0/0"), std::string::npos) << r.out;
    EXPECT_NE(line("far").find("kind=0 card=0 binding=-1 marker=0"), std::string::npos) << r.out;
    ASSERT_EQ(line("turned"), "[turned] 1") << r.out;
    // Near: the card shows the drawn panel and its marker is on the screen; nothing taken yet.
    const std::string near = line("near");
    ASSERT_NE(near.find("card=1 binding=" + std::to_string(INFO_CARD_RENDERED) + " marker=1"), std::string::npos)
        << r.out;
    int mx = -1, my = -1;
    ASSERT_EQ(std::sscanf(near.c_str() + near.find(" at ") + 4, "%d %d", &mx, &my), 2) << near;
    EXPECT_GE(mx, 0);
    EXPECT_LT(mx, DISPLAY_W);
    EXPECT_GE(my, 0);
    EXPECT_LT(my, DISPLAY_H);
    EXPECT_NE(r.out.find("[near] slot=5 "), std::string::npos) << r.out;
    // Tapped: the pistol is the player's, loaded and in hand; the presentation runs, then ends.
    Armed tapped, after, fire[3];
    ASSERT_TRUE(read_armed(r.out, "tapped", tapped)) << r.out;
    EXPECT_EQ(tapped.slot, 0) << r.out;
    EXPECT_EQ(tapped.state, 30) << r.out;
    EXPECT_EQ(tapped.owned, 1) << r.out;
    EXPECT_GT(tapped.capacity, 1) << r.out;
    EXPECT_EQ(tapped.loaded, tapped.capacity) << r.out;
    EXPECT_NE(line("tapped").find(" w1=0/"), std::string::npos) << "only the pistol is given\n" << r.out;
    ASSERT_TRUE(read_armed(r.out, "after", after)) << r.out;
    EXPECT_EQ(after.state, 0) << "the presentation ended with its clip\n" << r.out;
    // The fire button: the first tap raises the pistol, each further tap fires one round.
    for (int tap = 0; tap < 3; tap++) ASSERT_TRUE(read_armed(r.out, "fire " + std::to_string(tap), fire[tap])) << r.out;
    EXPECT_EQ(fire[0].aim, 1) << r.out;
    EXPECT_EQ(fire[0].loaded, tapped.capacity) << r.out;
    constexpr int FIRING = 3;
    EXPECT_EQ(fire[1].state, FIRING) << r.out;
    EXPECT_EQ(fire[1].loaded, fire[0].loaded - 1) << r.out;
    EXPECT_EQ(fire[2].loaded, fire[1].loaded - 1) << r.out;
}

}  // namespace
