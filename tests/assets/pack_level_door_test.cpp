// The stand-in pack's door on its played level: its model's two leaves and the level's clips.
// Played by input: the switch's marker tapped unlocks the door, the door's marker tapped opens
// it; the opening clip slides each leaf aside by its width, where the model's clip puts it, while
// the door's body stops taking part in collisions (a ray across the doorway meets it while the
// door is closed and passes once it is open); once the player has walked through and on, the
// door closes and the leaves and the body are back. The door's holder plays the clips with the
// player the level's start gave it: bound to the holder's node with the level scene's clip
// definition, reporting clip events to the door.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/camera/levelscene/level_scene_layout.h"
#include "game/camera/utility_support.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/scene/scene_types.h"
#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "host.h"
#include "level_play.h"
#include "pack_files.h"
#include "tools/door_model_writer.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A node below `root` by name, or 0.
u32 node_named(u32 root, const std::string& name) {
    const std::u16string w = wide(name);
    cu::LocalText t(w.c_str(), g_sp0);
    return lo32(f_00058e54(t.addr(), root, 1, 0, g_sp0));
}

// The translation of `node` in the coordinates of `from`.
struct Offset {
    float x, y, z;
};
Offset offset_in(u32 node, u32 from) {
    Transform q{};
    f_0036b780(gaddr(&q), 0, 0, 0, g_sp0);
    f_00367d28(node, from, gaddr(&q), 0, g_sp0);
    const Offset o{q.m[12], q.m[13], q.m[14]};
    f_0036f3c0(gaddr(&q), 0, 0, 0, g_sp0);
    return o;
}

// Whether a ray across the doorway, at half the leaves' height, meets nothing.
bool doorway_clear(u32 world) {
    const float y = 0.5f * float(sl::DOOR_LEAF.y1);
    alignas(16) const float from[4] = {0.5f, y, sl::DOOR.z + 1.0f, 1}, to[4] = {0.5f, y, sl::DOOR.z - 1.0f, 1};
    return lo32(f_0021c7d0(world, gaddr(from), gaddr(to), 0, StackArgs(g_sp0, {0xFFFFu, 0}).sp)) & 0xFF;
}

// The first marker of a hotspot entity on the screen: shown, and where.
struct Marker {
    bool shown;
    int x, y;
};
Marker marker_of(u32 e) {
    const u32 group = ref<HotspotEntity>(e).group.ptr.obj;
    const TouchAreaGroup* g = group ? &ref<TouchAreaGroup>(group) : nullptr;
    const u32 area = g && g->begin < g->end ? ref<u32>(g->begin) : 0;
    if (!area) return {false, -1, -1};
    return {ref<TouchArea>(area).active != 0, s32(lo32(vcall(area, TouchAreaSlot::X, 0, 0, 0, g_sp0))),
            s32(lo32(vcall(area, TouchAreaSlot::Y, 0, 0, 0, g_sp0)))};
}

// A tap as a finger gives it: down, two frames, up.
void tap(Driver& d, const Marker& m) {
    host_pointer_id(0, 0, float(m.x), float(m.y));
    front_end_frame(d);
    front_end_frame(d);
    host_pointer_id(2, 0, float(m.x), float(m.y));
    front_end_frame(d);
}

// Walks (W held) until `done`, at most `limit` frames; whether it came.
bool walk_until(Driver& d, const std::function<bool()>& done, int limit) {
    pc_key_event(SDL_SCANCODE_W, true);
    for (int i = 0; i < limit && !done(); i++) front_end_frame(d);
    pc_key_event(SDL_SCANCODE_W, false);
    front_end_frame(d);
    return done();
}

TEST(PackLevelDoor, ATapPlaysTheOpeningClipThatSlidesTheLeavesAsideAndTheBodyLetsThrough) {
    const auto r = play_driven(cvtest::TempDir().path(), [](Driver& d) {
        if (!d.into_play()) return (void)std::puts("[not in play]");
        const u32 world = d.world();
        const u32 door = entity_named(world, sl::DOOR_NODE);
        const u32 holder = door ? ref<Entity>(door).model.ptr.obj : 0;
        if (!holder) return (void)std::puts("[no door]");
        ModelHolder& h = ref<ModelHolder>(holder);
        // The level's start gives the door's holder a player bound to the holder's node with the
        // level's clip definition (the level scene's holder's), reporting clip events to the door.
        const u32 player = h.player.ptr.obj;
        const u32 scene = ref<GameWorld>(world).levelMode.ptr.obj;
        const u32 level_definition = scene ? ref<LevelScene>(scene).holder.definition.ptr.obj : 0;
        std::printf("[player] %d root %d definition %d listener %d\n", player != 0,
                    player && ref<AnimationPlayer>(player).root == h.node,
                    player && level_definition && ref<AnimationPlayer>(player).definition.ptr.obj == level_definition,
                    player && ref<AnimationPlayer>(player).eventListener == door + 8);
        if (!player) return;

        LockableDoor& dr = ref<LockableDoor>(door);
        const u32 part = dr.nodeDoor;
        const u32 a = node_named(part, doormodel::LEAF_A), b = node_named(part, doormodel::LEAF_B);
        std::printf("[leaves] %d %d\n", a != 0, b != 0);
        if (!a || !b) return;
        auto print = [&](const char* tag) {
            const Offset oa = offset_in(a, part), ob = offset_in(b, part);
            std::printf("[%s] state %d leaf_a %.3f %.3f %.3f leaf_b %.3f %.3f %.3f clear %d group %d mask %d\n", tag,
                        dr.state, oa.x, oa.y, oa.z, ob.x, ob.y, ob.z, doorway_clear(world),
                        dr.base.base.collisionGroup, dr.base.base.collisionMask);
        };
        print("closed");
        // Down the hall: the switch's marker tapped unlocks the door; on to the door, whose panel
        // shows near it; its marker tapped opens it.
        front_set_drawable(854, 480, 854, 480);
        for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
        const u32 lever = entity_named(world, sl::SWITCH_NODE);
        if (!lever || !walk_until(d, [&] { return marker_of(lever).shown; }, 100000))
            return (void)std::puts("[no switch marker]");
        d.steps(30);
        tap(d, marker_of(lever));
        d.steps(200);
        std::printf("[unlocked] %d\n", dr.locked == 0);
        if (!walk_until(d, [&] { return dr.state == DoorState::PanelShown && marker_of(door).shown; }, 100000))
            return (void)std::puts("[no door panel]");
        d.steps(30);
        tap(d, marker_of(door));
        print("tapped");
        // Half the opening clip's time on the door's clock.
        const s32 half = s32(doormodel::frame_time(doormodel::OPENED_FRAME) - doormodel::frame_time(doormodel::SHUT_FRAME)) / 2;
        for (int i = 0; i < 4000 && dr.state == DoorState::Opening && dr.stateTime < half; i++) front_end_frame(d);
        print("opening");
        for (int i = 0; i < 4000 && dr.state == DoorState::Opening; i++) front_end_frame(d);
        print("open");
        // Through the doorway and on into the yard: the door closes behind the player. The
        // creature the spawner has let out by now is taken out of the level first: its blows would
        // end the player on the way (the fight has tests of its own).
        take_out_of_level(world, sl::TYPE_CREATURE);
        const float beyond = float(sl::DOOR.z) - 3.5f;
        if (!walk_until(d, [&] { return player_position(world).z < beyond; }, 60000))
            return (void)std::puts("[held at the door]");
        for (int i = 0; i < 8000 && dr.state != DoorState::Closed; i++) front_end_frame(d);
        print("closed again");
    });
    const std::string& out = r.out;
    ASSERT_NE(out.find("[player] 1 root 1 definition 1 listener 1"), std::string::npos)
        << "the door's holder lacks its player, bound to its node with the level's clips\n"
        << out;
    ASSERT_NE(out.find("[leaves] 1 1"), std::string::npos) << "the door's model lacks its leaves\n" << out;
    ASSERT_NE(out.find("[unlocked] 1"), std::string::npos) << "the switch's tap did not unlock the door\n" << out;
    const float w = float(doormodel::leaf_width(sl::door_model()));
    struct Row {
        const char* tag;
        int state;
        float a, b;  // the leaves' x offsets in the door's part
        int clear;
    };
    const Row rows[] = {
        {"closed", DoorState::Closed, 0, 0, 0},
        {"open", DoorState::Open, -w, w, 1},
        {"closed again", DoorState::Closed, 0, 0, 0},
    };
    for (const Row& row : rows) {
        float v[11];
        const std::string tag = row.tag;
        // "[tag] state S leaf_a X Y Z leaf_b X Y Z clear C group G mask M"
        const size_t at = out.find("[" + tag + "] state ");
        ASSERT_NE(at, std::string::npos) << tag << "\n" << out;
        const int n = std::sscanf(out.c_str() + at + tag.size() + 3,
                                  "state %f leaf_a %f %f %f leaf_b %f %f %f clear %f group %f mask %f", &v[0],
                                  &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
        ASSERT_EQ(n, 10) << tag << "\n" << out;
        EXPECT_EQ(int(v[0]), row.state) << tag;
        EXPECT_NEAR(v[1], row.a, 1e-3f) << tag << ": leaf A";
        EXPECT_NEAR(v[4], row.b, 1e-3f) << tag << ": leaf B";
        for (float y : {v[2], v[3], v[5], v[6]}) EXPECT_NEAR(y, 0.0f, 1e-3f) << tag << ": only along x";
        EXPECT_EQ(int(v[7]), row.clear) << tag << ": the ray across the doorway";
    }
    // Half-way through the opening clip the leaves are on their way.
    float v[10];
    const size_t at = out.find("[opening] state ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at + 10, "state %f leaf_a %f %f %f leaf_b %f", &v[0], &v[1], &v[2], &v[3],
                          &v[4]),
              5);
    EXPECT_EQ(int(v[0]), DoorState::Opening);
    EXPECT_NEAR(v[1], -0.5f * w, 0.05f * w);
    EXPECT_NEAR(v[4], -v[1], 1e-3f) << "the leaves slide apart alike";
    if (HasFailure()) std::fputs(out.c_str(), stdout);
}

// An explosion in the hall, between the player and the door: the area hit reaches the door
// (type 11, hit whatever stands between), the tap switch, the pickups and the supply station,
// which have no hit operation of their own and take it as nothing, and the player, whose hit
// operation takes the damage. The run goes on; the door stays closed and every entity in place.
TEST(PackLevelDoor, AnExplosionReachingTheDoorHitsOnlyWhatTakesHitsAndTheRunGoesOn) {
    const auto r = play_driven(cvtest::TempDir().path(), [](Driver& d) {
        if (!d.into_play()) return (void)std::puts("[not in play]");
        const u32 world = d.world();
        const u32 door = entity_named(world, sl::DOOR_NODE), lever = entity_named(world, sl::SWITCH_NODE);
        const u32 player = ref<GameWorld>(world).target.ptr.obj;
        if (!door || !lever || !player) return (void)std::puts("[no door, switch or player]");
        alignas(16) const float point[4] = {0.5f, 1.0f, -5.0f, 1.0f};
        const float radius = 6.0f, amount = 20.0f;
        // What the blast reaches, with what it finds between each entity and its point.
        auto within = [&](u32 e) {
            const float* at = ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
            const float dx = at[0] - point[0], dy = at[1] - point[1], dz = at[2] - point[2];
            return std::sqrt(dx * dx + dy * dy + dz * dz) < radius;
        };
        auto clear = [&](u32 e) {
            alignas(16) float from[4];
            std::memcpy(from, ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, g_sp0))), sizeof from);
            return (lo32(f_0021c7d0(world, gaddr(from), gaddr(point), 0, StackArgs(g_sp0, {23, 0}).sp)) & 0xFF) != 0;
        };
        const ObjectVector& all = ref<GameWorld>(world).allEntities;
        for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
            if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && !(ref<Entity>(e).flags & EF_NO_BODY) && within(e))
                std::printf("[reached] %d clear %d hit-slot %d\n", ref<Entity>(e).typeId, clear(e),
                            ref<u32>(ref<Entity>(e).vtable + 4 * EntitySlot::TakeHit) != 0);
        std::fflush(stdout);
        alignas(8) HitRecord hit{};
        f_0011de28(gaddr(&hit), 0, 0, 0, g_sp0);
        f_0011e0d0(gaddr(&hit), door, gaddr(point), fbits(radius), StackArgs(g_sp0, {fbits(1.0f), fbits(amount)}).sp);
        const float before = ref<Player>(player).health;
        f_0017ab80(door, gaddr(&hit), 0, 0, g_sp0);
        std::printf("[blast] %.3f %.3f\n", before, ref<Player>(player).health);
        d.steps(60);
        const LockableDoor& dr = ref<LockableDoor>(door);
        std::printf("[after] door state %d removed %d switch removed %d\n", dr.state,
                    (ref<Entity>(door).flags & EF_REMOVED) != 0, (ref<Entity>(lever).flags & EF_REMOVED) != 0);
    });
    const std::string& out = r.out;
    ASSERT_EQ(r.status, 0) << "the blast stopped the run\n" << r.err << out;
    // The blast reaches the door, the switch and the player; the switch and the player have
    // nothing between them and the point, so their hit slots are called too.
    for (int type : {sl::TYPE_DOOR, int(sl::TYPE_TAP_SWITCH), 1})
        EXPECT_NE(out.find("[reached] " + std::to_string(type) + " "), std::string::npos) << type << "\n" << out;
    for (int type : {int(sl::TYPE_TAP_SWITCH), 1})
        EXPECT_NE(out.find("[reached] " + std::to_string(type) + " clear 1"), std::string::npos)
            << type << "\n" << out;
    EXPECT_EQ(out.find("hit-slot 0"), std::string::npos) << "an entity in reach without a hit slot\n" << out;
    float v[2];
    ASSERT_TRUE(read_line(out, "blast", v, 2)) << out;
    EXPECT_LT(v[1], v[0]) << "the player's hit operation takes the blast";
    EXPECT_NE(out.find("[after] door state 0 removed 0 switch removed 0"), std::string::npos) << out;
}

// The door's parts after the level is played again from the save (the result's retry) and after
// a restart: each time the new door takes its part with both leaves from the model its placement
// put in the level, as the first one did, so that it hangs in the scene under the door and is
// drawn; the placement's model keeps no second part of its own beside it.
TEST(PackLevelDoor, ARetryAndARestartGiveTheNewDoorItsModelPartAsTheFirstStartDid) {
    const auto r = play_driven(cvtest::TempDir().path(), [](Driver& d) {
        if (!d.into_play()) return (void)std::puts("[not in play]");
        // "[TAG] part P leaves A B meshes M in scene S placement's own parts K"
        auto print = [&](const char* tag) {
            const u32 world = d.world();
            const u32 door = world ? entity_named(world, sl::DOOR_NODE) : 0;
            if (!door) return (void)std::printf("[%s] no door\n", tag);
            const u32 part = ref<LockableDoor>(door).nodeDoor;
            const u32 a = part ? node_named(part, doormodel::LEAF_A) : 0;
            const u32 b = part ? node_named(part, doormodel::LEAF_B) : 0;
            const u32 ma = a ? node_named(a, doormodel::LEAF_A + "_mesh") : 0;
            const u32 mb = b ? node_named(b, doormodel::LEAF_B + "_mesh") : 0;
            u32 root = part;
            while (root && ref<Node>(root).parent) root = ref<Node>(root).parent;
            const u32 placement = ref<Entity>(door).placement.ptr.obj;
            const u32 model = placement ? ref<u32>(placement + 8) : 0;
            // A door part the placement's model still holds of its own.
            const int own = model && node_named(model, doormodel::PART_NODE) ? 1 : 0;
            std::printf("[%s] part %d leaves %d %d meshes %d in scene %d placement's own parts %d\n", tag, part != 0,
                        a != 0, b != 0, (ma && ref<Mesh>(ma).vertex_buffer) + (mb && ref<Mesh>(mb).vertex_buffer),
                        root && root == ref<GameWorld>(world).sceneWorld, own);
        };
        print("first");
        // The retry (mode 9) and the restart (mode 10), as the in-game controller asks for them:
        // the fade-out, the world restored, the fade-in, play again.
        const struct {
            const char* tag;
            u64 (*ask)(u32, u32, u32, u32, u32);
        } again[] = {{"retried", f_000b48e0}, {"restarted", f_000b48d8}};
        for (const auto& a : again) {
            a.ask(play_state(), 0, 0, 0, g_sp0);
            for (int i = 0; i < 100000 && d.mode() == PLAYING; i++) d.step();
            for (int i = 0; i < 100000 && !(d.world() && d.mode() == PLAYING); i++) d.step();
            d.steps(100);
            print(a.tag);
        }
    });
    for (const char* tag : {"first", "retried", "restarted"})
        EXPECT_NE(r.out.find(std::string("[") + tag + "] part 1 leaves 1 1 meshes 2 in scene 1 placement's own parts 0"),
                  std::string::npos)
            << tag << "\n" << r.out;
}

}  // namespace
