// The stand-in pack's first level played for its weapon: the player, who starts unarmed, walks to
// the pistol lying ahead of the start and takes it by tapping its card. The run plays through
// input only (keys, look, taps) and reads the world's state to print what happened.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/ragdoll_layout.h"
#include "game/controls/controls_layout.h"
#include "game/controls/touch/touch_support.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_layout.h"
#include "game/player/player_support.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/scene/particle_types.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "protos.h"
#include "tools/standin_player.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

constexpr int DISPLAY_W = 854, DISPLAY_H = 480;

// Turned by look input to face the point, as the level's road turns.
using levelroad::effects_of;
using levelroad::particles_alive;
using levelroad::turn_to;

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
                binding ? ref<InfoCardBinding>(binding).state : -1,
                m.found && m.active && p.base.markersEnabled, m.x, m.y);
}

// The player's weapons: the current slot, then each hand slot's weapon as owned (its flag set
// when the player obtained it) and loaded count.
void print_weapons(const char* tag, u32 world) {
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    // One write for the whole line: the audio thread's lines go to the same output.
    char line[256];
    int n = std::snprintf(line, sizeof line, "[%s] slot=%d state=%d aim=%d", tag, p.currentSlot, p.state,
                          p.aimMode);
    for (int k = 0; k < 4; k++) {
        const u32 w = p.slots[k];
        n += std::snprintf(line + n, sizeof line - size_t(n), " w%d=%d/%d", k,
                           w ? ref<Weapon>(w).completedFlag : -1,
                           w ? s32(lo32(vcall(w, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1);
    }
    const u32 pistol = p.slots[0];
    std::printf("%s capacity=%d\n", line,
                pistol ? s32(lo32(vcall(pistol, WeaponSlot::GetAmmoCapacity, 1, 0, 0, g_sp0))) : -1);
}

// A line of `print_weapons` read back.
struct Armed {
    int slot = -1, state = -1, aim = -1, owned = -1, loaded = -1, capacity = -1;
};
bool read_armed(const std::string& out, const std::string& tag, Armed& a) {
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return false;
    const char* p = out.c_str() + at + tag.size() + 3;
    if (std::sscanf(p, "slot=%d state=%d aim=%d w0=%d/%d", &a.slot, &a.state, &a.aim, &a.owned, &a.loaded) !=
        5)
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
// fires one round with each further tap, until it is empty: then a tap fires nothing.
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
        for (int i = 0; i < 20000 && distance_to(world, sl::WEAPON_PICKUP) > 0.25f; i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        print_pickup("near", item);
        print_weapons("near", world);
        const Marker m = marker_of(item);
        host_pointer_id(0, 1, m.x, m.y);
        d.steps(2);
        host_pointer_id(2, 1, m.x, m.y);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        print_weapons("tapped", world);
        int presented = 0;
        while (presented < 20000 && ref<Player>(ref<GameWorld>(world).target.ptr.obj).state == 30)
            front_end_frame(d), presented++;
        std::printf("[presented] frames=%d\n", presented);
        print_weapons("after", world);
        for (int tap = 0; tap < 3; tap++) {
            host_pointer_id(0, 2, 780, 420);
            d.steps(2);
            host_pointer_id(2, 2, 780, 420);
            // A round's firing state lasts until its clip ends.
            const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
            int fired = 0;
            for (int i = 0; i < 400 || (fired && p.state != 0 && i < 5000); i++) {
                d.step();
                if (p.state == 3) fired = 1;
            }
            std::printf("[fired %d] %d\n", tap, fired);
            print_weapons(("fire " + std::to_string(tap)).c_str(), world);
        }
        // Taps until the pistol is empty, and two more: an empty pistol fires nothing.
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        const u32 pistol = p.slots[0];
        const auto loaded = [&] { return s32(lo32(vcall(pistol, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))); };
        for (int tap = 0; tap < 12 && loaded() > 0; tap++) {
            host_pointer_id(0, 2, 780, 420);
            d.steps(2);
            host_pointer_id(2, 2, 780, 420);
            for (int i = 0; i < 400 || (p.state != 0 && i < 5000); i++) d.step();
        }
        int fired_empty = 0;
        for (int tap = 0; tap < 2; tap++) {
            host_pointer_id(0, 2, 780, 420);
            d.steps(2);
            host_pointer_id(2, 2, 780, 420);
            for (int i = 0; i < 400; i++, d.step()) fired_empty += p.state == 3;
        }
        std::printf("[empty] loaded %d firing frames %d\n", loaded(), fired_empty);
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
    ASSERT_NE(near.find("card=1 binding=" + std::to_string(INFO_CARD_RENDERED) + " marker=1"),
              std::string::npos)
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
    for (int tap = 0; tap < 3; tap++)
        ASSERT_TRUE(read_armed(r.out, "fire " + std::to_string(tap), fire[tap])) << r.out;
    EXPECT_EQ(fire[0].aim, 1) << r.out;
    EXPECT_EQ(fire[0].loaded, tapped.capacity) << r.out;
    EXPECT_NE(r.out.find("[fired 0] 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[fired 1] 1\n"), std::string::npos)
        << "the round puts the player in its firing state\n"
        << r.out;
    EXPECT_EQ(fire[1].state, 0) << "and the end of its clip back at the ready\n" << r.out;
    EXPECT_EQ(fire[1].loaded, fire[0].loaded - 1) << r.out;
    EXPECT_EQ(fire[2].loaded, fire[1].loaded - 1) << r.out;
    // Emptied, the pistol holds no rounds and its taps put the player in no firing state.
    EXPECT_NE(r.out.find("[empty] loaded 0 firing frames 0\n"), std::string::npos) << r.out;
}

// ---- the fight ----

// The tuning word of the length of the level creature's capsule.
constexpr u32 CREATURE_LENGTH_WORD = 363;

u32 creature(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == sl::TYPE_CREATURE)
            return e;
    return 0;
}

std::string name_of_state(u32 state) {
    WString name{};
    call_ind(ref<u32>(ref<BehaviourState>(state).vtable + 4 * StateSlot::GetName), gaddr(&name), state, 0, 0,
             g_sp0);
    return narrow(gaddr(&name));
}

// The name of the creature's current behaviour state (the top of its machine's stack).
std::string state_name(u32 c) {
    const u32 machine = ref<Creature>(c).behaviour;
    if (!machine) return "none";
    const u32 top = ref<StateMachine>(machine).prev;
    if (!top || top == machine + offsetof(StateMachine, next)) return "empty";
    return name_of_state(ref<StateNode>(top).state);
}

void print_creature(const char* tag, u32 world, u32 c) {
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
    const u32 rig = ref<Entity>(c).ragdoll;
    const float root = rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1;
    const u32 weapon = p.currentSlot >= 0 && p.currentSlot < 4 ? p.slots[p.currentSlot] : 0;
    const At pa = player_position(world);
    std::printf(
        "[%s] player %.2f %.2f %.2f creature %.2f %.2f %.2f flags=%x alive=%d root=%.2f state=%s | player "
        "hp=%.1f st=%d aim=%d ammo=%d\n",
        tag, pa.x, pa.y, pa.z, at[0], at[1], at[2], ref<Entity>(c).flags,
        int(lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF), root, state_name(c).c_str(),
        p.health, p.state, p.aimMode,
        weapon ? s32(lo32(vcall(weapon, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))) : -1);
}

void tap(Driver& d, int id, int x, int y) {
    host_pointer_id(0, id, x, y);
    d.steps(2);
    host_pointer_id(2, id, x, y);
}

// The pistol taken as a player takes it: turned to it, walked up to it, its card tapped, the
// presentation waited out. False when any step does not come about.
bool take_the_pistol(Driver& d) {
    const u32 world = d.world();
    const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!item || !turn_to(d, sl::WEAPON_PICKUP)) return false;
    pc_key_event(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20000 && distance_to(world, sl::WEAPON_PICKUP) > 0.25f; i++) front_end_frame(d);
    pc_key_event(SDL_SCANCODE_W, false);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    const Marker m = marker_of(item);
    if (!m.active) return false;
    tap(d, 1, m.x, m.y);
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    for (int i = 0; i < 20000 && p.state == 30; i++) front_end_frame(d);
    return p.currentSlot == 0 && p.state == 0;
}

float creature_distance(u32 world, u32 c) {
    const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
    const At p = player_position(world);
    return std::hypot(at[0] - p.x, at[2] - p.z);
}

// The creature met: armed with the pistol from its card, the player walks down the hall until the
// spawner's creature comes out, then stands. The creature stands on the floor of the yard (its
// body's centre half its length above the floor, not sunk into it), and its behaviour runs from
// its first facing clip into the chase, which brings it to the player, and then into its attack
// there: the state names are printed as they change.
TEST(PackLevelFight, TheCreatureComesOutChasesThePlayerAndAttacks) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        if (!take_the_pistol(d)) return;
        std::printf("[armed]\n");
        if (!levelroad::open_the_door(d)) return (void)std::printf("[door] not opened\n");
        turn_to(d, levelroad::INTO_THE_YARD);
        pc_key_event(SDL_SCANCODE_W, true);
        u32 c = 0;
        for (int i = 0; i < 150000 && !(c = creature(world)); i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        if (!c) return;
        std::printf("[spawned] distance %.3f length %.3f\n", creature_distance(world, c),
                    pl::tuning_float(CREATURE_LENGTH_WORD * 4, g_sp0));
        std::string last;
        float lowest = 1e9f;
        for (int i = 0; i < 3000 && last != "AttackState"; i++) {
            const std::string now = state_name(c);
            const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
            lowest = std::min(lowest, at[1]);
            if (now != last) {
                std::printf("[behaviour] %s distance %.3f\n", now.c_str(), creature_distance(world, c));
                print_creature("creature", world, c);
            }
            last = now;
            front_end_frame(d);
        }
        std::printf("[lowest] %.3f\n", lowest);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[armed]\n"), std::string::npos) << r.out;
    const size_t spawned = r.out.find("[spawned] ");
    ASSERT_NE(spawned, std::string::npos) << r.out;
    float start = 0, length = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + spawned + 10, "distance %f length %f", &start, &length), 2);
    // The states in the order they came, with the distance to the player at each change.
    std::vector<std::pair<std::string, float>> states;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        char name[64];
        float dist;
        if (std::sscanf(line.c_str(), "[behaviour] %63s distance %f", name, &dist) == 2)
            states.push_back({name, dist});
    }
    // The root's first facing clip lasts 1 ms: a frame that takes longer (the creature's set-up
    // and rig are built in the frame it comes out) can end it before the first look.
    ASSERT_GE(states.size(), 2u) << r.out;
    EXPECT_TRUE(states.front().first == "FaceTargetClipState" ||
                (states.front().first == "BehaviourState" && states.size() == 2))
        << r.out;
    EXPECT_EQ(states.back().first, "AttackState") << "the creature attacks\n" << r.out;
    EXPECT_LT(states.back().second, start - 2.0f) << "the chase brought it to the player\n" << r.out;
    EXPECT_LT(states.back().second, 2.0f) << r.out;
    EXPECT_EQ(r.out.find("UnhandledResumeState"), std::string::npos) << r.out;
    // On the floor, not in it: the body's centre stays half the creature's length above the top.
    float lowest = 0;
    const size_t at = r.out.find("[lowest] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 9, "%f", &lowest), 1);
    EXPECT_GT(length, 1.0f) << r.out;
    EXPECT_LT(length, 3.0f) << "a creature of the level's size\n" << r.out;
    EXPECT_GT(lowest, sl::FLOOR.y1 + 0.4f * length) << r.out;
}

// ---- the shots ----

// The tuning words of the pistol's damage: the base and the step per level of its first upgrade.
constexpr u32 DAMAGE_BASE_WORD = 644, DAMAGE_STEP_WORD = 645, DAMAGE_BONUS_WORD = 648;

float root_health(u32 c) {
    const u32 rig = ref<Entity>(c).ragdoll;
    return rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1;
}

// The creature's rig bodies, the hittable ones (a shot's ray passes the creature's own body by its
// collision filter), as one line of addresses: "[rig bodies] N a b c ...".
void print_rig_bodies(u32 c) {
    std::vector<u32> bodies;
    if (const u32 rig = ref<Entity>(c).ragdoll)
        for (u32 p = 0; p < ref<RagdollRig>(rig).partCount; p++) {
            const RagdollPart& part = ref<RagdollPart>(lo32(f_00112c24(rig, p, 0, 0, g_sp0)));
            for (s32 b = 0; b < part.bodyCount && b < 4; b++)
                if (part.bodies[b]) bodies.push_back(ref<RagdollBody>(part.bodies[b]).rigidBody);
        }
    std::fprintf(stderr, "[rig bodies] %zu", bodies.size());
    for (u32 b : bodies) std::fprintf(stderr, " %08x", b);
    std::fprintf(stderr, "\n");
}

// One tap of the fire button with the shot's trace on, framed by "[round start] MX MY MZ CX CZ"
// (the muzzle's and the creature's positions) and "[round] BEFORE AFTER" (the creature's health).
void fire_round(Driver& d, u32 pistol, u32 c) {
    const u32 world = d.world();
    const float before = root_health(c);
    const sl::Point m = levelroad::muzzle_at(world, pistol);
    const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
    std::fprintf(stderr, "[round start] %.5f %.5f %.5f %.5f %.5f\n", m.x, m.y, m.z, at[0], at[2]);
    setenv("CV_AIM_DIAG", "1", 1);  // set to "0" before the run: a new value, not a new variable
    tap(d, 2, 780, 420);
    d.steps(3);
    setenv("CV_AIM_DIAG", "0", 1);
    std::fprintf(stderr, "[round] %.4f %.4f\n", before, root_health(c));
}

// A round read back from the trace: its fire calls, its rays (start and end) and their hit
// objects, and the muzzle, the creature and its health around it.
struct Round {
    float muzzle[3] = {}, creature[2] = {};
    int fired = 0;
    std::vector<std::array<float, 6>> rays;
    std::vector<unsigned> hits;
    float before = -1, after = -1;
};
std::vector<Round> rounds_of(const std::string& err) {
    std::vector<Round> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        Round r;
        std::array<float, 6> ray{};
        unsigned object = 0, word = 0, n = 0, world = 0;
        if (std::sscanf(line.c_str(), "[round start] %f %f %f %f %f", &r.muzzle[0], &r.muzzle[1],
                        &r.muzzle[2], &r.creature[0], &r.creature[1]) == 5) {
            out.push_back(r);
        } else if (out.empty()) {
            continue;
        } else if (line.rfind("[AIM_FIRE] ", 0) == 0) {
            out.back().fired++;
        } else if (std::sscanf(line.c_str(),
                               "[AIM_SHOT_RAY] shot_ray=%u world=%x start=(%f,%f,%f) end=(%f,%f,%f)", &n,
                               &world, &ray[0], &ray[1], &ray[2], &ray[3], &ray[4], &ray[5]) == 8) {
            out.back().rays.push_back(ray);
        } else if (std::sscanf(line.c_str(), "[AIM_SHOT_RESULT] hit_object=%x callback_result=%x", &object,
                               &word) == 2) {
            out.back().hits.push_back(object);
        } else if (std::sscanf(line.c_str(), "[round] %f %f", &r.before, &r.after) == 2) {
            out.back().before = r.before, out.back().after = r.after;
        }
    }
    return out;
}

// The creature's rig bodies from "[rig bodies] N ...".
std::vector<unsigned> rig_bodies(const std::string& err) {
    std::vector<unsigned> out;
    const size_t at = err.find("[rig bodies] ");
    if (at == std::string::npos) return out;
    std::istringstream in(err.substr(at + 13, err.find('\n', at) - at - 13));
    unsigned n = 0;
    in >> n;
    for (std::string word; in >> word;) out.push_back(unsigned(std::stoul(word, nullptr, 16)));
    return out;
}

// The distance of a point from the line of a ray, across the floor.
float off_the_line(const std::array<float, 6>& ray, float x, float z) {
    const float dx = ray[3] - ray[0], dz = ray[5] - ray[2], n = std::hypot(dx, dz);
    return std::fabs((x - ray[0]) * dz - (z - ray[2]) * dx) / n;
}

// The pistol's rounds reach what they are aimed at. Armed from its card, the player walks down the
// hall until the creature comes out, turns the pistol's muzzle onto it (or, the second run, a
// quarter turn away from it), raises the pistol with the fire button and fires a round with each
// further tap while the creature comes on, until it is dead. The muzzle hangs at the player's
// hand, and each round casts one ray from there along the player's heading. Aimed, the ray's line
// runs through the creature; it strikes one of the creature's rig bodies, and the creature's
// health drops by at most the pistol's damage as the tuning gives it with its bonus for a struck
// part along its beam, at most what is left (the creature's guard takes a share of the rounds at
// its front: a few rounds kill it). Turned away, no ray
// strikes anything of the creature, its health stays and it lives on.
TEST(PackLevelFight, ThePistolsRoundsHitTheCreatureTheyAreAimedAt) {
    bool unstruck = false;
    for (const bool toward : {true, false}) {
        SCOPED_TRACE(toward ? "aimed at the creature" : "turned away from it");
        cvtest::TempDir dir;
        const cvtest::RunResult r = play_driven(
            dir.file("userdata"),
            [toward](Driver& d) {
                if (!d.into_play()) return;
                const u32 world = d.world();
                front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
                if (!take_the_pistol(d)) return;
                const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
                const u32 pistol = p.slots[0];
                if (!levelroad::open_the_door(d)) return (void)std::printf("[door] not opened\n");
                turn_to(d, levelroad::INTO_THE_YARD);
                pc_key_event(SDL_SCANCODE_W, true);
                u32 c = 0;
                for (int i = 0; i < 150000 && !(c = creature(world)); i++) front_end_frame(d);
                pc_key_event(SDL_SCANCODE_W, false);
                if (!c) return;
                std::printf("[met]\n");
                // Turned before the pistol is raised. Away: the creature is ahead and to the left, the
                // side wall close on the right.
                const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
                const At pa = player_position(world);
                const sl::Point to = toward ? sl::Point{at[0], at[1], at[2]} : sl::Point{pa.x + 10, 0, pa.z};
                std::printf("[turned] %d\n", levelroad::turn_muzzle_to(d, pistol, to));
                d.steps(30);
                tap(d, 2, 780, 420);
                for (int i = 0; i < 400 && !p.aimMode; i++) d.step();
                std::printf("[damage] %.4f %.4f\n",
                            pl::tuning_float(DAMAGE_BASE_WORD * 4, g_sp0) +
                                float(u32(ref<Weapon>(pistol).levels[1])) *
                                    pl::tuning_float(DAMAGE_STEP_WORD * 4, g_sp0),
                            pl::tuning_float(DAMAGE_BONUS_WORD * 4, g_sp0));
                std::fprintf(stderr, "[hand] %.5f %.5f\n", player_position(world).x,
                             player_position(world).z);
                print_rig_bodies(c);
                const auto lives = [c] {
                    return (lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF) != 0;
                };
                for (int k = 0; k < 4 && lives() && creature_distance(world, c) > 3.0f; k++) {
                    fire_round(d, pistol, c);
                    d.steps(10);
                    // The pistol's cadence: the next round once its countdown has run out.
                    for (int i = 0; i < 5000 && p.weaponCountdown != 0; i++) d.step();
                }
                std::printf("[alive] %d\n", int(lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF));
                // What the creature does once its health is gone.
                std::string last;
                for (int i = 0; i < 600; i++, front_end_frame(d))
                    if (const std::string now = state_name(c); now != last)
                        std::printf("[after] frame %d %s flags=%x\n", i, (last = now).c_str(),
                                    ref<Entity>(c).flags);
            },
            {{"CV_AIM_DIAG", "0"}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        ASSERT_NE(r.out.find("[met]\n"), std::string::npos) << r.out;
        float damage_and_bonus[2] = {}, hand[2] = {};
        ASSERT_TRUE(read_line(r.out, "damage", damage_and_bonus, 2)) << r.out;
        const float damage = damage_and_bonus[0], bonus = damage_and_bonus[1];
        EXPECT_GT(damage, 0.0f);
        const size_t h = r.err.find("[hand] ");
        ASSERT_NE(h, std::string::npos) << r.err;
        ASSERT_EQ(std::sscanf(r.err.c_str() + h, "[hand] %f %f", &hand[0], &hand[1]), 2);
        const std::vector<Round> rounds = rounds_of(r.err);
        const std::vector<unsigned> bodies = rig_bodies(r.err);
        auto of_creature = [&](unsigned o) {
            return std::find(bodies.begin(), bodies.end(), o) != bodies.end();
        };
        int fired = 0;
        std::vector<float> left;  // the creature's health after each round fired
        for (const Round& round : rounds) {
            if (!round.fired) continue;  // the tap that raised the pistol
            fired++;
            left.push_back(round.after);
            // One ray per round, from the muzzle at the player's hand.
            ASSERT_EQ(round.rays.size(), 1u) << r.err;
            ASSERT_EQ(round.hits.size(), 1u) << r.err;
            const auto& ray = round.rays[0];
            for (int i = 0; i < 3; i++) EXPECT_NEAR(ray[i], round.muzzle[i], 1e-3) << r.err;
            EXPECT_LT(std::hypot(ray[0] - hand[0], ray[2] - hand[1]), 1.0f) << "the muzzle is at the hand\n"
                                                                            << r.err;
            const float off = off_the_line(ray, round.creature[0], round.creature[1]);
            if (toward) {
                EXPECT_LT(off, 0.3f) << "the ray runs through the creature\n" << r.err;
                if (bodies.empty()) continue;
                EXPECT_TRUE(of_creature(round.hits[0])) << "the ray strikes one of the creature's bodies\n"
                                                        << r.err;
                EXPECT_LT(round.after, round.before) << r.err;
                EXPECT_GE(round.after, std::max(0.0f, round.before - damage * bonus) - 1e-3f) << r.err;
            } else {
                EXPECT_GT(off, 2.0f) << r.err;
                EXPECT_FALSE(of_creature(round.hits[0])) << r.err;
                EXPECT_EQ(round.after, round.before) << r.err;
            }
        }
        if (toward && !bodies.empty()) {
            // Rounds until the one that takes the last of its health, none after it.
            ASSERT_GE(fired, 1) << r.err;
            for (size_t i = 0; i + 1 < left.size(); i++) EXPECT_GT(left[i], 0.0f) << r.err;
            EXPECT_EQ(left.back(), 0.0f) << r.err;
            EXPECT_NE(r.out.find("[alive] 0\n"), std::string::npos) << r.out;
        } else if (!toward) {
            EXPECT_GE(fired, 1) << r.err;
            EXPECT_NE(r.out.find("[alive] 1\n"), std::string::npos) << r.out;
        }
        std::printf("%s", r.out.c_str());
        unstruck = unstruck || (toward && bodies.empty());
    }
    // Without rig bodies (a creature model without its rig's nodes) no ray can strike the creature.
    if (unstruck) GTEST_SKIP() << "the creature's model gives its rig no bodies to strike";
}

// ---- what a round shows, and the fight it wins ----

// Rounds fired at the creature show their effects and win the fight. Armed from the pistol's
// card, the player walks down the hall until the creature comes out, aims at it and fires, round
// after round, until it is beaten: each effect a round brings ("[effect] TYPE INSTANCE") shows
// an effect instance from the pack's effect files (none is reported missing at the start-up)
// whose particles are drawn in the frames it lasts, and the rounds the pistol holds are enough
// to take all of the creature's health.
TEST(PackLevelFight, RoundsAtTheCreatureShowTheirEffectsAndBeatIt) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        if (!take_the_pistol(d)) return;
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        const u32 pistol = p.slots[0];
        std::printf("[rounds given] %d\n", levelroad::rounds_in_hand(world));
        if (!levelroad::open_the_door(d)) return (void)std::printf("[door] not opened\n");
        turn_to(d, levelroad::INTO_THE_YARD);
        pc_key_event(SDL_SCANCODE_W, true);
        u32 c = 0;
        for (int i = 0; i < 150000 && !(c = creature(world)); i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        if (!c) return;
        const float* at = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
        levelroad::turn_muzzle_to(d, pistol, {at[0], at[1], at[2]});
        d.steps(30);
        tap(d, 2, 780, 420);
        for (int i = 0; i < 400 && !p.aimMode; i++) d.step();
        std::printf("[health] %.4f\n", root_health(c));
        std::printf("[damage] %.4f\n", pl::tuning_float(DAMAGE_BASE_WORD * 4, g_sp0) +
                                           float(u32(ref<Weapon>(pistol).levels[1])) *
                                               pl::tuning_float(DAMAGE_STEP_WORD * 4, g_sp0));
        std::vector<u32> seen;
        std::vector<std::pair<u32, s32>> drawn;  // per effect seen, the most particles alive at once
        const auto watch = [&] {
            for (const auto& [e, fx] : effects_of(world)) {
                if (std::find(seen.begin(), seen.end(), e) == seen.end()) {
                    seen.push_back(e);
                    drawn.push_back({e, 0});
                    std::printf("[effect] %u %08x layer %d\n", fx->base.typeId, fx->instance,
                                int(levelroad::effect_layer(fx->instance)));
                }
                const s32 now = particles_alive(fx->instance);
                for (auto& [which, most] : drawn)
                    if (which == e) most = std::max(most, now);
            }
        };
        int fired = 0;
        const auto lives = [c] { return (lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF) != 0; };
        for (int k = 0; k < 12 && lives() && levelroad::rounds_in_hand(world) > 0; k++) {
            const float* now = ptr<float>(lo32(vcall(c, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
            levelroad::turn_muzzle_to(d, pistol, {now[0], now[1], now[2]});
            tap(d, 2, 780, 420);
            fired++;
            for (int i = 0; i < 40; i++) {
                d.step();
                watch();
            }
        }
        for (size_t i = 0; i < drawn.size(); i++) std::printf("[effect drawn] %zu %d\n", i, drawn[i].second);
        std::printf("[fired] %d alive %d left %d\n", fired, int(lives()), levelroad::rounds_in_hand(world));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("effect_not_loaded"), std::string::npos) << r.err;
    float given = 0, health = 0, damage = 0;
    ASSERT_TRUE(read_line(r.out, "rounds given", &given, 1)) << r.out;
    ASSERT_TRUE(read_line(r.out, "health", &health, 1)) << r.out;
    ASSERT_TRUE(read_line(r.out, "damage", &damage, 1)) << r.out;
    ASSERT_GT(damage, 0.0f);
    EXPECT_GT(health, 0.0f) << r.out;
    EXPECT_LE(std::ceil(health / damage), given) << "the pistol holds the rounds the creature takes\n"
                                                 << r.out;
    int fired = 0, alive = 1, left = 0;
    const size_t at = r.out.find("[fired] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[fired] %d alive %d left %d", &fired, &alive, &left), 3)
        << r.out;
    EXPECT_EQ(alive, 0) << "the rounds beat the creature\n" << r.out;
    int effects = 0;
    std::vector<unsigned> shown;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        unsigned type = 0, instance = 0;
        int layer = 0;
        if (std::sscanf(line.c_str(), "[effect] %u %x layer %d", &type, &instance, &layer) != 3) continue;
        effects++;
        shown.push_back(type <= EFFECT_TYPE_FIRST + 3 ? instance : 0);
        if (type > EFFECT_TYPE_FIRST + 3) continue;
        EXPECT_NE(instance, 0u) << "effect " << type << " shows nothing\n" << r.out;
        // Drawn after the models (layer 0), not in an order the heap's addresses decide: a burst on
        // the creature painted over by the creature's model was missing from some runs' frames.
        if (instance) EXPECT_GT(layer, 0) << "effect " << type << "\n" << r.out;
    }
    // Every effect with an instance has its particles drawn in the frames while it lasts.
    for (size_t i = 0; i < shown.size(); i++) {
        if (!shown[i]) continue;
        int most = -1;
        const std::string tag = "[effect drawn] " + std::to_string(i) + " ";
        const size_t line = r.out.find(tag);
        ASSERT_NE(line, std::string::npos) << r.out;
        most = std::atoi(r.out.c_str() + line + tag.size());
        EXPECT_GT(most, 0) << "effect " << i << " draws no particles\n" << r.out;
    }
    EXPECT_GT(effects, 0) << "the rounds bring effects\n" << r.out;
}

// ---- going on after the shots ----

// The player goes on after a shot. Armed from the pistol's card, the player raises the pistol with
// a tap of the fire button and fires three rounds with three further taps: each round costs one
// cartridge and puts the player in its firing state (3), and the end of the firing clip brings it
// back to the ready state (0) with the pistol still raised. With the pistol raised, before the
// rounds and after them, look input turns the player's body; after the rounds the keys walk it
// and step it sideways.
TEST(PackLevelFight, AfterEachRoundThePlayerIsBackAtTheReadyAndStillWalksAndTurns) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        if (!take_the_pistol(d)) return;
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        const u32 pistol = p.slots[0];
        const auto ammo = [&] { return s32(lo32(vcall(pistol, WeaponSlot::GetAmmo, 0, 0, 0, g_sp0))); };
        tap(d, 2, 780, 420);
        for (int i = 0; i < 400 && !p.aimMode; i++) front_end_frame(d);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        std::printf("[raised] state %d aim %d\n", p.state, p.aimMode);
        const auto look_turn = [&](const char* tag, float dx) {
            const Heading h0 = heading(world);
            for (int i = 0; i < 100; i++) front_end_frame(d, dx);
            for (int i = 0; i < 20; i++) front_end_frame(d);
            const Heading h1 = heading(world);
            std::printf("[%s] %.4f %d %d\n", tag,
                        std::atan2(h0.x * h1.z - h0.z * h1.x, h0.x * h1.x + h0.z * h1.z), p.state, p.aimMode);
        };
        look_turn("raised turn", 2.0f);
        // Each round: "[round] AMMO_BEFORE AMMO_AFTER FIRING BACK STATE AIM", FIRING 1 when the
        // player was seen in state 3, BACK the frames until it was in state 0 again (-1: never).
        for (int k = 0; k < 3; k++) {
            const int before = ammo();
            // The pistol's cadence: the trigger answers again once its countdown has run out.
            for (int i = 0; i < 5000 && p.weaponCountdown != 0; i++) front_end_frame(d);
            tap(d, 2, 780, 420);
            int firing = 0, back = -1;
            for (int i = 0; i < 5000 && back < 0; i++) {
                front_end_frame(d);
                if (p.state == 3) firing = 1;
                if (firing && p.state == 0) back = i;
            }
            std::printf("[round] %d %d %d %d %d %d\n", before, ammo(), firing, back, p.state, p.aimMode);
            for (int i = 0; i < 50; i++) front_end_frame(d);
        }
        look_turn("look turn", -2.0f);
        const At a0 = player_position(world);
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < 300; i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        const At a1 = player_position(world);
        std::printf("[walked] %.4f %d\n", std::hypot(a1.x - a0.x, a1.z - a0.z), p.state);
        const Heading h0 = heading(world);
        pc_key_event(SDL_SCANCODE_D, true);
        for (int i = 0; i < 300; i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_D, false);
        const At a2 = player_position(world);
        const Heading h1 = heading(world);
        std::printf("[key D] %.4f %.4f %d\n",
                    std::atan2(h0.x * h1.z - h0.z * h1.x, h0.x * h1.x + h0.z * h1.z),
                    std::hypot(a2.x - a1.x, a2.z - a1.z), p.state);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[raised] state 0 aim 1\n"), std::string::npos) << r.out;
    std::istringstream in(r.out);
    int rounds = 0;
    for (std::string line; std::getline(in, line);) {
        int before, after, firing, back, state, aim;
        if (std::sscanf(line.c_str(), "[round] %d %d %d %d %d %d", &before, &after, &firing, &back, &state,
                        &aim) != 6)
            continue;
        SCOPED_TRACE(line);
        rounds++;
        EXPECT_EQ(after, before - 1) << "one cartridge per round";
        EXPECT_EQ(firing, 1) << "the round puts the player in its firing state";
        EXPECT_GE(back, 0) << "the end of the firing clip brings the player back to the ready";
        EXPECT_EQ(state, 0);
        EXPECT_EQ(aim, 1) << "the pistol stays raised";
    }
    EXPECT_EQ(rounds, 3) << r.out;
    // "[TAG] TURN STATE AIM": the look turns the body with the pistol raised, before the rounds and
    // after them, one way and back.
    float raised[3] = {}, turn[3] = {}, walked[2] = {}, sideways[3] = {};
    ASSERT_TRUE(read_line(r.out, "raised turn", raised, 3)) << r.out;
    ASSERT_TRUE(read_line(r.out, "look turn", turn, 3)) << r.out;
    ASSERT_TRUE(read_line(r.out, "walked", walked, 2)) << r.out;
    ASSERT_TRUE(read_line(r.out, "key D", sideways, 3)) << r.out;
    EXPECT_GT(std::fabs(raised[0]), 0.1f) << "look input turns the player with the pistol raised\n" << r.out;
    EXPECT_EQ(raised[2], 1.0f) << r.out;
    EXPECT_GT(std::fabs(turn[0]), 0.1f) << "look input turns the player after the rounds\n" << r.out;
    EXPECT_LT(raised[0] * turn[0], 0.0f) << "the other way for the other direction\n" << r.out;
    EXPECT_EQ(turn[1], 0.0f) << r.out;
    EXPECT_GT(walked[0], 0.1f) << "the keys walk the player after the rounds\n" << r.out;
    EXPECT_EQ(walked[1], 0.0f) << r.out;
    EXPECT_GT(sideways[1], 0.1f) << "and step it sideways\n" << r.out;
    std::printf("%s", r.out.c_str());
}

}  // namespace

namespace {

// The directed action (the touch layout's action 8: a quick touch of the look finger) puts the
// player in its directed state (2), and the end of the directed clip brings it back to the ready
// state (0) near where it was: the player does not go on out of the level. Twice: unarmed at the
// start and with the pistol in hand.
TEST(PackLevelFight, TheDirectedMoveEndsWithItsClip) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        const u32 player = ref<GameWorld>(world).target.ptr.obj;
        const Player& p = ref<Player>(player);
        for (int k = 0; k < 2; k++) {
            if (k == 1 && !take_the_pistol(d)) return;
            for (int i = 0; i < 50; i++) front_end_frame(d);
            const At a0 = player_position(world);
            TouchActionEvent e{touch::event_vtable(TOUCH_ACTION), TOUCH_ACTION, 8, 0};
            vcall(player, EntitySlot::HandleEvent, gaddr(&e), 0, 0, g_sp0);
            const int entered = p.state == 2;
            int back = -1;
            for (int i = 0; i < 5000 && back < 0; i++) {
                front_end_frame(d);
                if (p.state == 0) back = i;
            }
            const At a1 = player_position(world);
            std::printf("[directed] %d %d %d %.4f\n", entered, back, p.state,
                        std::hypot(a1.x - a0.x, a1.z - a0.z));
        }
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    std::istringstream in(r.out);
    int moves = 0;
    for (std::string line; std::getline(in, line);) {
        int entered, back, state;
        float moved;
        if (std::sscanf(line.c_str(), "[directed] %d %d %d %f", &entered, &back, &state, &moved) != 4)
            continue;
        SCOPED_TRACE(line);
        moves++;
        EXPECT_EQ(entered, 1);
        EXPECT_GE(back, 0) << "the end of the directed clip ends the directed state";
        EXPECT_LT(moved, 1.0f) << "the player stays near where it was";
    }
    EXPECT_EQ(moves, 2) << r.out;
    std::printf("%s", r.out.c_str());
}

}  // namespace

namespace {

// The digit a counter texture shows: the cell of the sheet its translation moves it to.
int shown_digit(u32 texture) {
    if (!texture) return -1;
    const float* t = ref<Transformable>(texture).translation;
    const int column = int(std::lround(t[0] / standin_player::CELL_SHARE)),
              row = int(std::lround(t[1] / standin_player::CELL_SHARE));
    for (int d = 0; d <= 9; d++)
        if (standin_player::cell_of(d) == std::array<uint32_t, 2>{uint32_t(column), uint32_t(row)}) return d;
    return -1;
}
// "[TAG] counter DDD loaded L stock S state P aim A beam B".
void print_pistol(const char* tag, u32 world) {
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    const Weapon& w = ref<Weapon>(p.slots[0]);
    std::string digits;
    for (u32 t : w.digitTextures) digits += shown_digit(t) < 0 ? "?" : std::to_string(shown_digit(t));
    const u32 inventory = p.inventory.ptr.obj;
    const s32 stock = inventory ? s32(lo32(f_0009acc4(inventory, 7, 0, 0, g_sp0))) : -1;
    std::printf("[%s] counter %s loaded %d stock %d state %d aim %d beam %d\n", tag, digits.c_str(),
                levelroad::rounds_in_hand(world), stock, p.state, p.aimMode,
                w.beamMesh ? int(ref<Node>(w.beamMesh).rendering_enabled) : -1);
}
struct PistolLine {
    std::string counter;
    int loaded = -1, stock = -1, state = -1, aim = -1, beam = -1;
};
PistolLine pistol_line(const std::string& out, const std::string& tag) {
    PistolLine l;
    const size_t at = out.find("[" + tag + "] ");
    char counter[8] = {};
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at + tag.size() + 3,
                    "counter %7s loaded %d stock %d state %d aim %d beam %d", counter, &l.loaded, &l.stock,
                    &l.state, &l.aim, &l.beam);
    l.counter = counter;
    return l;
}

// The pistol shows what it holds and reloads from the rounds the player took (and the player's
// model shows its health on its gauge). Armed from its card
// and with the box of rounds beside it taken from its own card, the player raises the pistol: its
// counter shows the rounds loaded and its aiming beam is shown while it is raised. Each round
// takes one from the counter; once it is empty, the next pull of the trigger reloads it from the
// stock (the player's reload state, then back at the ready with the pistol raised), and the
// counter shows the rounds loaded again.
TEST(PackLevelFight, ThePistolsCounterShowsItsRoundsAndItReloadsFromTheRoundsTaken) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
        if (!take_the_pistol(d)) return;
        const u32 box = entity_named(world, sl::AMMO_PICKUP_NODE);
        if (!box || !turn_to(d, sl::AMMO_PICKUP)) return;
        pc_key_event(SDL_SCANCODE_W, true);
        for (int i = 0; i < 20000 && distance_to(world, sl::AMMO_PICKUP) > 0.25f; i++) front_end_frame(d);
        pc_key_event(SDL_SCANCODE_W, false);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        const Marker m = marker_of(box);
        if (!m.active) return;
        tap(d, 1, m.x, m.y);
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        for (int i = 0; i < 200; i++) front_end_frame(d);
        for (int i = 0; i < 20000 && p.state != 0; i++) front_end_frame(d);
        print_pistol("stocked", world);
        // The health gauge on the player's model shows the gauge texture the health picks.
        const u32 gauge = p.gaugeAppearance;
        std::printf("[gauge] found %d showing %d\n", gauge != 0,
                    gauge && lo32(f_00360810(gauge, 0, 0, 0, g_sp0)) == p.gaugeTexture);
        tap(d, 2, 780, 420);
        for (int i = 0; i < 400 && !p.aimMode; i++) front_end_frame(d);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        print_pistol("raised", world);
        const auto round = [&] {
            tap(d, 2, 780, 420);
            for (int i = 0; i < 400 || (p.state != 0 && i < 20000); i++) front_end_frame(d);
        };
        round();
        print_pistol("one round", world);
        for (int k = 0; k < 30 && levelroad::rounds_in_hand(world) > 0; k++) round();
        print_pistol("empty", world);
        // The pull on the empty pistol: the reload, until the player is back at the ready.
        tap(d, 2, 780, 420);
        int reloading = 0;
        for (int i = 0; i < 40 || (p.state != 0 && i < 20000); i++, front_end_frame(d))
            reloading |= p.state == 6;
        std::printf("[reloading] %d\n", reloading);
        for (int i = 0; i < 100; i++) front_end_frame(d);
        print_pistol("reloaded", world);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    const PistolLine stocked = pistol_line(r.out, "stocked"), raised = pistol_line(r.out, "raised"),
                     one = pistol_line(r.out, "one round"), empty = pistol_line(r.out, "empty"),
                     reloaded = pistol_line(r.out, "reloaded");
    ASSERT_GT(stocked.loaded, 1) << r.out;
    EXPECT_GT(stocked.stock, 0) << "the box's rounds are the player's stock\n" << r.out;
    char loaded_digits[8];
    std::snprintf(loaded_digits, sizeof loaded_digits, "%03d", stocked.loaded);
    EXPECT_EQ(stocked.counter, loaded_digits) << r.out;
    EXPECT_EQ(stocked.beam, 0) << "no beam while the pistol is lowered\n" << r.out;
    EXPECT_NE(r.out.find("[gauge] found 1 showing 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(raised.aim, 1) << r.out;
    EXPECT_EQ(raised.beam, 1) << "the aiming beam while it is raised\n" << r.out;
    std::snprintf(loaded_digits, sizeof loaded_digits, "%03d", stocked.loaded - 1);
    EXPECT_EQ(one.counter, loaded_digits) << r.out;
    EXPECT_EQ(empty.loaded, 0) << r.out;
    EXPECT_EQ(empty.counter, "000") << r.out;
    EXPECT_NE(r.out.find("[reloading] 1\n"), std::string::npos) << r.out;
    const int refill = std::min(stocked.loaded, stocked.stock);
    EXPECT_EQ(reloaded.loaded, refill) << r.out;
    EXPECT_EQ(reloaded.stock, stocked.stock - refill) << r.out;
    std::snprintf(loaded_digits, sizeof loaded_digits, "%03d", refill);
    EXPECT_EQ(reloaded.counter, loaded_digits) << r.out;
    EXPECT_EQ(reloaded.state, 0) << r.out;
    EXPECT_EQ(reloaded.aim, 1) << "the pistol raised again after the reload\n" << r.out;
}

}  // namespace
