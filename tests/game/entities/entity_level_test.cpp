// The entity base on the fixture level: entities made from the placements of the level's data
// document, built over the no-model and no-body flags; removal taking the body out of the
// physics world at once and the entity released only by the world's sweep; a box dropped from
// its placement coming to rest on the level floor; the ground probe and the sweep meeting the
// level's floor, block and wall; the level wall blocking the line of sight; and the records of
// placed entities (key, gone mark, transform, owner) carried by a real save document into a new
// world on the same level.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_support.h"
#include "level_world.h"

using namespace enttest;
namespace fl = fixturelevel;

namespace {

std::u16string text_of(u32 w) {
    const WString& s = ref<WString>(w);
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}
std::u16string wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

GuestVector origin(u32 e) {
    GuestVector o{};
    body_origin(ref<Entity>(e).body.ptr.obj, gaddr(&o));
    return o;
}
GuestTransform pose(u32 e) {
    GuestTransform t{};
    body_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
    return t;
}
// The transform a spot's placement stands for: its yaw (degrees, turning the other way about +Y
// from the library's sense), at its position.
btTransform spot_transform(const fl::Spot& s) {
    const float radians = s.yaw * float(M_PI) / 180.0f;
    return btTransform(btQuaternion(btVector3(0, 1, 0), -radians), btVector3(s.x, s.y, s.z));
}
// A collision group the level's static bodies collide with and answer probes of.
constexpr s32 kLevelFacingGroup = 32;

// The level in the world: its three collision nodes as one merged body or one body each, and a
// placement per spot of the document with the spot's transform.
TEST(EntityLevel, TheLevelStandsInThePhysicsWorldWithItsPlacements) {
    for (bool merge : {true, false}) {
        SCOPED_TRACE(merge ? "merged" : "per node");
        LevelWorld w(merge);
        ASSERT_NE(w.level_root(), 0u);
        EXPECT_EQ(w.game().levelRoot, w.level_root());
        ASSERT_EQ(w.static_bodies(), merge ? 1u : u32(fl::COLLISION_NODES));
        EXPECT_EQ(world_object_count(w.physics()), s32(w.static_bodies()));
        ASSERT_EQ(w.placements(), u32(fl::spots().size()));
        for (const fl::Spot& s : fl::spots()) {
            const u32 i = w.find(s.name);
            ASSERT_LT(i, w.placements()) << s.name;
            const float* m = w.placement(i).transform;
            EXPECT_EQ(m[12], s.x) << s.name;
            EXPECT_EQ(m[13], s.y) << s.name;
            EXPECT_EQ(m[14], s.z) << s.name;
        }
    }
}

// Build of a placed entity: the holder and the body follow the flags; the body takes the
// placement's transform (a yaw and a position read from the document); the entity shares the
// placement and is keyed by its name.
TEST(EntityLevel, PlacedEntityBuildsOverTheNoModelAndNoBodyFlags) {
    const struct {
        u32 flags;
        bool model, body;
    } rows[] = {{0, true, true},
                {EF_NO_MODEL, false, true},
                {EF_NO_BODY, true, false},
                {EF_NO_MODEL | EF_NO_BODY, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        LevelWorld w;
        const u32 i = w.find(fl::ON_BLOCK.name);
        ASSERT_LT(i, w.placements());
        const u32 e = w.placed(fl::ON_BLOCK, row.flags);
        ASSERT_NE(e, 0u);
        const Entity& en = ref<Entity>(e);
        const u32 bits = EF_NO_MODEL | EF_NO_BODY | EF_VISIBLE | EF_NEAR;
        EXPECT_EQ(en.flags & bits, row.flags | EF_VISIBLE | EF_NEAR);
        EXPECT_EQ(en.model.ptr.obj != 0, row.model);
        EXPECT_EQ(en.body.ptr.obj != 0, row.body);
        EXPECT_EQ(en.placement.ptr.obj, gaddr(&w.placement(i)));
        EXPECT_EQ(text_of(lo32(f_0017fa34(e, 1, 0, 0, sp()))), wide(fl::ON_BLOCK.name));
        // The graphics transform follows the placement with or without a body.
        EXPECT_LT(difference(bt(en.graphicsTransform), spot_transform(fl::ON_BLOCK)), 1e-5f);
        if (row.body) {
            EXPECT_LT(difference(bt(pose(e)), spot_transform(fl::ON_BLOCK)), 1e-5f);
            EXPECT_EQ(ref<u32>(body_owner_record(en.body.ptr.obj) + 4), e);
        }
    }
}

// Removal: the world takes the body out of the physics world and frees its owner record at once
// and queues the entity; only the sweep drops it from the lists, whose last share releases it.
// The level's bodies stay, and the floor still answers where the entity lay.
std::vector<std::string> g_release_log;
LevelWorld* g_removal_world = nullptr;
u32 g_removal_body = 0;
uint64_t logged_release(u32 e, u32, u32, u32, u32) {
    LevelWorld& w = *g_removal_world;
    g_release_log.push_back("released in_world=" +
                            std::to_string(body_of(g_removal_body)->getBroadphaseHandle() != nullptr) +
                            " removed=" + std::to_string((ref<Entity>(e).flags & EF_REMOVED) != 0) +
                            " level_bodies=" + std::to_string(world_object_count(w.physics())));
    return ret(e);
}

TEST(EntityLevel, RemovedEntityLeavesThePhysicsWorldAtOnceAndIsReleasedByTheSweep) {
    LevelWorld w;
    const u32 e = w.placed_box(fl::DROP, 0.5f, 1.0f, kLevelFacingGroup);
    ASSERT_NE(e, 0u);
    w.list(e);
    u32* table = ptr<u32>(ref<Entity>(e).vtable);
    table[EntitySlot::DeletingDestructor] = ktest::stub_of("entity_level_release", logged_release);
    g_removal_world = &w;
    g_removal_body = ref<Entity>(e).body.ptr.obj;
    g_release_log.clear();
    w.step(30);
    const s32 level_bodies = s32(w.static_bodies());
    ASSERT_EQ(world_object_count(w.physics()), level_bodies + 1);

    f_0017dfdc(e, 0, 0, 0, sp());
    EXPECT_TRUE(ref<Entity>(e).flags & EF_REMOVED);
    EXPECT_EQ(world_object_count(w.physics()), level_bodies) << "out of the physics world at once";
    EXPECT_EQ(body_owner_record(g_removal_body), 0u);
    EXPECT_TRUE(w.queued(e));
    EXPECT_TRUE(w.listed(e));
    EXPECT_TRUE(g_release_log.empty()) << "not released before the sweep";
    // Steps while it waits move nothing of it.
    const GuestVector before = origin(e);
    w.step(10);
    EXPECT_EQ(origin(e).v[1], before.v[1]);

    w.sweep();
    EXPECT_FALSE(w.queued(e));
    EXPECT_FALSE(w.listed(e));
    ASSERT_EQ(g_release_log.size(), 1u);
    EXPECT_EQ(g_release_log[0], "released in_world=0 removed=1 level_bodies=" + std::to_string(level_bodies));
    EXPECT_EQ(world_object_count(w.physics()), level_bodies);
    const float from[3] = {fl::DROP.x, 10, fl::DROP.z}, to[3] = {fl::DROP.x, -10, fl::DROP.z};
    GuestVector a{{from[0], from[1], from[2], 0}}, b{{to[0], to[1], to[2], 0}};
    float fraction = -1;
    EXPECT_EQ(lo32(f_0021c7d0(w.addr(), gaddr(&a), gaddr(&b), gaddr(&fraction), StackArgs(sp(), {23, 0}).sp)), 0u);
    EXPECT_NEAR(fraction, 0.5f, 1e-4f) << "the level floor at y = 0";
    g_removal_world = nullptr;
}

// A box dropped from its placement falls under gravity and comes to rest on the level floor:
// its bottom face on the floor's top, upright, still, with the graphics transform following the
// body through the entity's motion state. Merged or per node, the floor holds it alike; dropped
// over the block (turned by its placement) it rests on the block's top.
TEST(EntityLevel, DroppedBoxComesToRestOnTheLevelFloor) {
    constexpr float half = 0.5f;
    const struct {
        const char* what;
        fl::Spot spot;
        float surface;
    } rows[] = {{"floor", fl::DROP, float(fl::GROUND.y1)}, {"block", fl::ON_BLOCK, float(fl::BLOCK.y1)}};
    for (bool merge : {true, false})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (merge ? " merged" : " per node"));
            LevelWorld w(merge);
            const u32 e = w.placed_box(row.spot, half, 2.0f, kLevelFacingGroup);
            ASSERT_NE(e, 0u);
            w.step(20);
            EXPECT_LT(origin(e).v[1], row.spot.y - 0.1f) << "falling";
            w.step(160);
            const GuestVector o = origin(e);
            EXPECT_NEAR(o.v[1], row.surface + half, 0.02f);
            // The landing may slide it a little, never off the surface it fell onto.
            EXPECT_LT(std::hypot(o.v[0] - row.spot.x, o.v[2] - row.spot.z), 1.0f);
            const btVector3 v = body_of(ref<Entity>(e).body.ptr.obj)->getLinearVelocity();
            EXPECT_LT(v.length(), 0.05f);
            const btTransform p = bt(pose(e));
            EXPECT_GT(p.getBasis().getColumn(1).y(), 0.999f) << "upright";
            EXPECT_LT(difference(bt(ref<Entity>(e).graphicsTransform), p), 1e-4f);
        }
}

// The ground probe from placed walkers: over the floor and over the block it rests the body half
// its length above the surface with the level's normal and no ground value (the level has no
// owner); out of reach it misses and leaves the body where it was.
TEST(EntityLevel, GroundProbeMeetsTheLevelFloorAndBlock) {
    const struct {
        const char* what;
        fl::Spot spot;
        float length;
        bool hit;
        float rest;
    } rows[] = {
        {"floor", fl::WATCHER, 3.0f, true, float(fl::GROUND.y1) + 1.5f},
        {"block", fl::ON_BLOCK, 4.0f, true, float(fl::BLOCK.y1) + 2.0f},
        {"out of reach", fl::DROP, 2.0f, false, fl::DROP.y},
    };
    for (u32 mode : {0u, 1u})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (mode ? " sphere" : " ray"));
            LevelWorld w(false);
            const u32 e = w.placed(row.spot);
            w.test_slots(e);
            ref<Entity>(e).collisionGroup = kLevelFacingGroup;
            ref<Entity>(e).probeMask = 16;  // the level's static bodies
            ref<Entity>(e).groundValue = 3;
            f_0017ff84(e, fbits(row.length), fbits(0.25f), mode, sp());
            EXPECT_EQ(bool(ref<Entity>(e).flags & EF_GROUNDED), row.hit);
            EXPECT_NEAR(origin(e).v[1], row.rest, 1e-3f);
            EXPECT_EQ(ref<Entity>(e).groundValue, 0);
            if (row.hit) EXPECT_NEAR(ref<Entity>(e).groundNormal.y, 1.0f, 1e-5f);
        }
}

// The sweep of a placed watcher answers entities only: a placed box in the open is met at the
// distance its face gives, the same box behind the level wall is hidden by the wall, and the
// level floor itself is no hit (it has no owner entity).
TEST(EntityLevel, SweepMeetsPlacedBoxesThatTheLevelWallDoesNotHide) {
    const struct {
        const char* what;
        fl::Spot target;
        GuestVector dir;
        u32 hit;
    } rows[] = {{"box in the open", fl::IN_VIEW, {{1, 0, 0, 0}}, 1},
                {"box behind the wall", fl::HIDDEN, {{0, 0, -1, 0}}, 0},
                {"the floor below", fl::IN_VIEW, {{0, -1, 0, 0}}, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LevelWorld w;
        const u32 e = w.placed(fl::WATCHER);
        w.test_slots(e);
        ref<Entity>(e).groundNormal = {0, 1, 0, 0};
        ref<Entity>(e).probeMask = 16;
        const u32 box = w.placed_box(row.target, 1.0f, 0.0f, 16, -1);
        ASSERT_NE(box, 0u);
        u8 record[108] = {};
        GuestVector dir = row.dir;
        const u32 got = lo32(f_0017f2ac(e, gaddr(record), gaddr(&dir), fbits(0.5f),
                                        StackArgs(sp(), {fbits(0.1f), fbits(0.0f), fbits(30.0f)}).sp));
        EXPECT_EQ(got, row.hit);
        if (got) {
            const float face = row.target.x - 1.0f;
            EXPECT_NEAR(ref<float>(gaddr(record)), face - fl::WATCHER.x - 0.5f, 1e-3f);
            EXPECT_NEAR(ref<float>(gaddr(record) + 12), face, 1e-3f);       // hit point x
            EXPECT_NEAR(ref<float>(gaddr(record) + 44), -1.0f, 1e-3f);      // normal toward the sweeper
        } else {
            EXPECT_EQ(ref<float>(gaddr(record)), 0.0f) << "the record is left alone";
        }
    }
}

// Line of sight from a placed watcher: the level wall hides the spot behind it, the spot beside
// is in view; a mask without the level's group sees through the wall; to a placed entity alike.
TEST(EntityLevel, LevelWallBlocksTheLineOfSight) {
    LevelWorld w;
    const u32 watcher = w.placed(fl::WATCHER);
    w.test_slots(watcher);
    const struct {
        const char* what;
        fl::Spot spot;
        u32 mask;
        u32 seen;
    } rows[] = {{"behind the wall", fl::HIDDEN, 23, 0},
                {"beside", fl::IN_VIEW, 23, 1},
                {"behind the wall, mask without the level", fl::HIDDEN, 7, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GuestVector point{{row.spot.x, row.spot.y, row.spot.z, 0}};
        EXPECT_EQ(lo32(f_0017e8d0(watcher, gaddr(&point), 0, 0, StackArgs(sp(), {row.mask}).sp)), row.seen);
        const u32 other = w.placed(row.spot, EF_NO_MODEL);
        w.test_slots(other);
        EXPECT_EQ(lo32(f_0017ea00(watcher, other, 0, 0, StackArgs(sp(), {row.mask}).sp)), row.seen);
    }
}

// Records of placed entities in a real save document, read back by a new world on the same level:
// the dropped crate's rested pose (its key the placement's name), its owner (another placed
// entity) and the gone mark of a third; a placed entity that saved nothing keeps its placement.
TEST(EntityLevel, PlacedRecordsComeBackIntoANewWorldOnTheLevel) {
    const LevelEnvironment environment;  // the save document allocates from the game's heap
    TestSaveSlot slot;
    GuestTransform rested{};
    {
        LevelWorld w;
        w.game().saveSlot.ptr.obj = slot.addr();
        const u32 crate = w.placed_box(fl::DROP, 0.5f, 1.0f, kLevelFacingGroup);
        const u32 owner = w.placed(fl::WATCHER, EF_NO_MODEL), gone = w.placed(fl::IN_VIEW);
        ref<Entity>(crate).flags |= EF_SAVE_PENDING | EF_PERSISTENT;
        w.list(owner);
        w.step(180);
        rested = pose(crate);
        ASSERT_NEAR(rested.origin[1], 0.5f, 0.02f);
        f_0017c39c(crate, owner, 0, 0, sp());
        f_0017fc70(crate, 0, 0, 0, sp());
        f_0017fe2c(crate, 0, 0, 0, sp());
        f_0017fb08(gone, 0, 0, 0, sp());
        f_0017c39c(crate, 0, 0, 0, sp());
        w.game().saveSlot.ptr.obj = 0;
    }
    ASSERT_TRUE(ps::valid(slot.record(wide(fl::DROP.name).c_str())));
    LevelWorld w;
    w.game().saveSlot.ptr.obj = slot.addr();
    const u32 crate = w.placed_box(fl::DROP, 0.5f, 1.0f, kLevelFacingGroup);
    const u32 owner = w.placed(fl::WATCHER, EF_NO_MODEL), untouched = w.placed(fl::ON_BLOCK);
    ref<Entity>(crate).flags |= EF_PERSISTENT;
    ref<Entity>(untouched).flags |= EF_PERSISTENT;
    w.list(owner);
    for (u32 e : {crate, untouched}) {
        f_0017fcf8(e, 0, 0, 0, sp());
        f_00180448(e, 0, 0, 0, sp());
    }
    EXPECT_LT(difference(bt(pose(crate)), bt(rested)), 1e-6f);
    EXPECT_EQ(ref<Entity>(crate).owner.ptr.obj, owner);
    EXPECT_LT(difference(bt(pose(untouched)), spot_transform(fl::ON_BLOCK)), 1e-6f);
    EXPECT_EQ(ref<Entity>(untouched).owner.ptr.obj, 0u);
    EXPECT_TRUE(ps::read_bool(slot.record(wide(fl::IN_VIEW.name).c_str()), ENTITY_GONE_KEY, false, sp()));
    EXPECT_FALSE(ps::valid(slot.record(wide(fl::ON_BLOCK.name).c_str())));
    EXPECT_FALSE(ps::read_bool(slot.record(wide(fl::DROP.name).c_str()), ENTITY_GONE_KEY, false, sp()));
    f_0017c39c(crate, 0, 0, 0, sp());
    w.game().saveSlot.ptr.obj = 0;
}

}  // namespace
