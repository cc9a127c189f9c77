// The projectile type classes: construction values and class ids per type, the 65/66 shots'
// body handling during their sweep, their one spawn and their end, type 64's fall and shooter
// damage.
#include "game/creatures/projectiles/projectile_types.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame_stats.h"
#include "projectile_fixture.h"

using namespace projtest;

namespace {

// Every tuning word a class may read holds its own index (as a float, or as an integer for the
// lifetimes and re-hit intervals).
void number_tuning() {
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    for (u32 w = 60; w < 720; w++) ref<float>(t + 4 * w) = float(w);
    // These words are read as integers, so they are written again as such: left as a float, 665
    // would read back as 1143357440.
    for (u32 w : {665u, 663u, 690u, 688u, 707u, 705u, 710u}) ref<s32>(t + 4 * w) = s32(w);
}

// Keeps the destructor with the shot it belongs to, so unmake needs no knowledge of the class.
struct Made {
    u32 addr;
    fn_t destroy;
};
// Only constructs, in zeroed memory. Unlike ShotWorld::shot it runs no set-up and leaves the
// class's own table in place, so a test that needs a body must ask for one. Tuning has to be
// numbered before this call, since the constructors read it.
Made make(fn_t ctor, fn_t dtor, ShotWorld& w, u32 type) {
    const u32 s = gaddr(std::calloc(1, 1024));
    ctor(s, gaddr(&w.game()), type, 0, sp());
    return {s, dtor};
}
void unmake(Made m) {
    m.destroy(m.addr, 0, 0, 0, sp());
    std::free(ptr<void>(m.addr));
}

// Because number_tuning puts each word's index in the word, an expected value names the word it
// was read from: a speed of 69 means word 69. The numbered words run from 60 to 719, so the zeros
// and the lifetime of 10000 cannot have come from one of them.
TEST(ProjectileTypes, EachClassTakesItsTuningFilterAndClassId) {
    struct Case {
        fn_t ctor, dtor, isa;
        // The id passed in and the id kept can differ: the 62/63 class is given 62 here and must
        // report 63. The offset is the distance of the class's own id from PROJECTILE_CLASS_ID.
        u32 given, type, offset;
        float speed, radius, damage, range;
        s32 lifetime, rehit, group, mask;
        bool spins;
    };
    const Case cases[] = {
        {f_0017787c, f_00177834, f_001777e4, 57, 57, 9, 69, 70, 0, 71, 10000, 0, 1024, 407, false},
        {f_001776fc, f_001776b4, f_0017763c, 58, 58, 8, 664, 0, 0, 0, 665, 663, 1024, 63799, false},
        {f_00175638, f_001755f0, f_001752e8, 59, 59, 4, 689, 0, 0, 0, 690, 688, 1024, 63799, false},
        {f_00175e90, f_00175e48, f_00175cb0, 60, 60, 6, 706, 0, 0, 0, 707, 705, 1024, 63799, false},
        {f_001769d8, f_00176710, f_00176530, 61, 61, 5, 711, 713, 0, 0, 10000, 710, 32768, 63799, false},
        {f_00177460, f_00177418, f_0017728c, 62, 63, 7, 348, 0, 349, 0, 10000, 0, 1024, 6263, true},
        {f_00175078, f_00175030, f_00174f24, 64, 64, 2, 388, 392, 390, 0, 10000, 0, 1024, 6263, true},
        {f_00174b60, f_00174b18, f_001749d8, 66, 66, 1, 491, 492, 0, 0, 10000, 0, 32768, 17623, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ShotWorld w;
        number_tuning();
        const Made m = make(c.ctor, c.dtor, w, c.given);
        const Projectile& p = w.P(m.addr);
        EXPECT_EQ(p.base.typeId, c.type);
        EXPECT_EQ(p.speed, c.speed);
        EXPECT_EQ(p.radius, c.radius);
        EXPECT_EQ(p.damage, c.damage);
        EXPECT_EQ(p.range, c.range);
        EXPECT_EQ(p.lifetimeMs, c.lifetime);
        EXPECT_EQ(p.rehitIntervalMs, c.rehit);
        EXPECT_EQ(p.base.collisionGroup, c.group);
        EXPECT_EQ(p.base.collisionMask, c.mask);
        EXPECT_EQ(p.syncBody, c.given == 59 ? 0 : 1);
        // The phase has no single expected value, only the range 0 to 999.
        if (c.spins) {
            EXPECT_GE(p.spinPhaseMs, 0);
            EXPECT_LT(p.spinPhaseMs, 1000);
        }
        // Ragdoll bodies (group 256) are seen by the player's shots only.
        EXPECT_EQ((c.mask & 256) != 0, c.given <= 61);
        // A shot answers to its own class id and to those of both layers below it.
        for (u32 id : {PROJECTILE_CLASS_ID + c.offset, PROJECTILE_CLASS_ID, ENTITY_CLASS_ID})
            EXPECT_EQ(lo32(c.isa(m.addr, id, 0, 0, sp())), 1u);
        // No class in the table has offset 3, so this id must be refused by every one of them.
        EXPECT_EQ(lo32(c.isa(m.addr, PROJECTILE_CLASS_ID + 3, 0, 0, sp())), 0u);
        // The same question through the shot's table, which shows that the slot leads to the
        // class's answer and not just that the function is right.
        EXPECT_EQ(lo32(vcall(m.addr, EntitySlot::IsA, PROJECTILE_CLASS_ID + c.offset, 0, 0, sp())), 1u);
        if (c.given == 66) {
            // Of the three bits in the mask, 0x1000000 must be set and 0x100 and 0x200 clear.
            EXPECT_EQ(p.base.flags & 0x1000300u, 0x1000000u);
            EXPECT_EQ(ref<SpawningShot>(m.addr).spawnedFlag, 0);
        }
        unmake(m);
    }
}

// Every class's destructor, through its own table and through the tables of the action interface
// and the second base (which hold the thunks), destroys the shot: the linked object is released
// once and the members give back their blocks, the same through every entry; the deleting ones
// give back the shot's own block as well.
TEST(ProjectileTypes, EveryDestructorEntryDestroysTheShotAndOnlyTheDeletingOnesFreeIt) {
    struct Class {
        const char* name;
        fn_t ctor;
        u32 type;
    } classes[] = {{"projectile", f_001742dc, 58}, {"57", f_0017787c, 57}, {"58", f_001776fc, 58},
                   {"59", f_00175638, 59},         {"60", f_00175e90, 60}, {"61", f_001769d8, 61},
                   {"62/63", f_00177460, 62},      {"64", f_00175078, 64}, {"65/66", f_00174b60, 66}};
    struct Entry {
        const char* name;
        // Byte offset of the table pointer within the shot. The call below passes that part's
        // address as the object, so an entry has to find its way back to the start of the shot.
        u32 part;
    } parts[] = {{"own table", 0}, {"second base", 4}, {"action interface", PROJECTILE_ACTION_OFFSET}};
    for (const Class& c : classes) {
        // The first entry tried, the plain destructor in the shot's own table, sets this count;
        // the other five of the class must match it.
        s64 members = -1;  // the blocks the destruction gives back besides the shot's own
        for (const Entry& e : parts)
            for (u32 slot : {0u, 1u}) {
                SCOPED_TRACE(std::string(c.name) + ", " + e.name + (slot ? ", deleting" : ""));
                ShotWorld w;
                number_tuning();
                ktest::clear_calls();
                ktest::FakeObject linked("linked object");
                // Taken from the game's heap and not from calloc, because the deleting entries
                // give the block back there and the block count must see it.
                const u32 s = lo32(f_0027e8e8(1024, 0, 0, 0, sp()));
                std::memset(ptr<void>(s), 0, 1024);
                c.ctor(s, gaddr(&w.game()), c.type, 0, sp());
                w.P(s).linkedObject = linked.addr();
                // Counted after construction, so the difference covers only what the destruction
                // gives back.
                const s64 before = game_heap_use().blocks;
                vcall(s + e.part, slot, 0, 0, 0, sp());
                EXPECT_EQ(ktest::calls_of(linked.addr(), 2).size(), 1u)
                    << "the linked object is released once";
                // The shot's own block is taken off for the deleting entries: if the members hold
                // three blocks, a deleting entry gives back four, and 4 - 1 is again 3.
                const s64 freed = before - s64(game_heap_use().blocks) - (slot ? 1 : 0);
                if (members < 0) members = freed;
                EXPECT_GT(freed, 0) << "the members give back their blocks";
                EXPECT_EQ(freed, members) << "the shot's own block: " << (slot ? "kept" : "freed");
                // After a plain destructor the block is still held and is given back here; after a
                // deleting one this would free it twice.
                if (!slot) f_00174130(s, 0, 0, 0, sp());
            }
    }
}

TEST(ProjectileTypes, SpitShotsStepOutOfTheWorldForTheirSweep) {
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed);
        ShotWorld w;
        const Made m = make(f_00174b60, f_00174b18, w, 65);
        Projectile& p = w.P(m.addr);
        f_0017f5f8(m.addr, 0, 0, 0, sp());  // a body without the class's model
        const u32 body = p.base.body.ptr.obj;
        btSphereShape ball(0.1f);
        body_set_shape(body, gaddr(static_cast<btCollisionShape*>(&ball)));
        // Added with a filter of 1 and 1, unlike the class's own. Finding 32768 and 17623 after
        // the sweep therefore proves that the body was taken out and added again, not merely left
        // alone.
        world_add_body(w.physics(), body, 1, 1);
        ASSERT_NE(ptr<btCollisionObject>(body)->getBroadphaseHandle(), nullptr);
        if (removed) p.base.flags |= 0x1;
        GuestVector from{{0, 0, 0, 1}}, to{{0, 0, 1, 1}};
        f_00174a30(m.addr, gaddr(&from), gaddr(&to), 0, sp());
        // Bullet gives an object a broadphase handle only while it is in a world, so null here
        // means the body stayed out, as it must for a shot already flagged as removed.
        const btBroadphaseProxy* proxy = ptr<btCollisionObject>(body)->getBroadphaseHandle();
        EXPECT_EQ(proxy != nullptr, !removed);
        if (proxy) {
            EXPECT_EQ(proxy->m_collisionFilterGroup, 32768);
            EXPECT_EQ(proxy->m_collisionFilterMask, 17623);
        }
        world_remove_body(w.physics(), body);
        // The ball lives on this stack frame, so the body lets go of it before the shot is
        // destroyed.
        body_set_shape(body, 0);
        unmake(m);
    }
}

TEST(ProjectileTypes, SpitShotsSpawnTheirEffectOnceAndThenEnd) {
    {
        ShotWorld w;
        const Made m = make(f_00174b60, f_00174b18, w, 65);
        ref<SpawningShot>(m.addr).spawnedFlag = 1;
        f_00174a98(m.addr, 0, 0, 0, sp());  // already spawned: nothing
        EXPECT_EQ(ref<SpawningShot>(m.addr).spawnedFlag, 1);
        unmake(m);
    }
    // The first spawn goes through the world's spawning into the world's list (room is made for
    // it): one type 77 effect where the shot's body is.
    const auto r = cvtest::run_in_child([] {
        // Never deleted: the child ends with the world and the spawned effect still in place, and
        // reports through stderr, which the parent searches.
        ShotWorld& w = *new ShotWorld;
        ObjectVector& all = w.game().allEntities;
        cu::slot_vector_reserve(all, 4, sp());
        const Made m = make(f_00174b60, f_00174b18, w, 65);
        f_0017f5f8(m.addr, 0, 0, 0, sp());
        // The translation is in elements 12 to 14, so the effect is expected at 4 5 6.
        static float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
        f_0017edf8(m.addr, gaddr(place), 0, 0, sp());
        std::fprintf(stderr, "[spawned flag %d]\n", ref<SpawningShot>(m.addr).spawnedFlag);
        f_00174a98(m.addr, 0, 0, 0, sp());
        std::fprintf(stderr, "[spawned flag %d, entities %u]\n", ref<SpawningShot>(m.addr).spawnedFlag,
                     cu::slot_vector_size(all));
        for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
            const Entity& e = ref<Entity>(cu::slot_at(all, i).ptr.obj);
            const float* at = e.graphicsTransform.m + 12;
            std::fprintf(stderr, "[type %u at %g %g %g]\n", e.typeId, at[0], at[1], at[2]);
        }
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[spawned flag 0]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[spawned flag 1, entities 1]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[type 77 at 4 5 6]"), std::string::npos) << r.err;
}

TEST(ProjectileTypes, TypeSixtyFourFallsAndTakesItsShootersDamage) {
    ShotWorld w;
    number_tuning();
    const Made m = make(f_00175078, f_00175030, w, 64);
    // Filled with nines so that a zero found later must have been written by the call.
    float acc[4] = {9, 9, 9, 9};
    f_00174f88(gaddr(acc), m.addr, 0, 0, sp());
    EXPECT_EQ(acc[0], 0.0f);
    EXPECT_EQ(acc[1], 389.0f);
    EXPECT_EQ(acc[2], 0.0f);
    w.game().stateMask |= 0x1;  // a weightless world
    f_00174f88(gaddr(acc), m.addr, 0, 0, sp());
    EXPECT_EQ(acc[1], 0.0f);
    Entity shooter{};
    shooter.typeId = 25;
    // 390 is also the damage the constructor sets, so this check alone could not show a change;
    // shooter type 26, which must bring word 391, does.
    f_00174fec(m.addr, gaddr(&shooter), 0, 0, sp());
    EXPECT_EQ(w.P(m.addr).damage, 390.0f);
    shooter.typeId = 26;
    f_00174fec(m.addr, gaddr(&shooter), 0, 0, sp());
    EXPECT_EQ(w.P(m.addr).damage, 391.0f);
    unmake(m);
}

TEST(ProjectileTypes, SpitShotResetsChooseTheirDamageByTypeAndPinTheirBody) {
    struct {
        u32 type;
        float damage;
    } cases[] = {{65, 493}, {66, 494}, {67, 494}};  // any id but 65 behaves as 66
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ShotWorld w;
        number_tuning();
        const Made m = make(f_00174b60, f_00174b18, w, c.type);
        // Keeps what the reset prints to stderr out of the test's output; the captured text is
        // dropped.
        testing::internal::CaptureStderr();
        f_00174c74(m.addr, 0, 0, 0, sp());
        testing::internal::GetCapturedStderr();
        const Projectile& p = w.P(m.addr);
        EXPECT_EQ(p.damage, c.damage);
        const u32 body = p.base.body.ptr.obj;
        ASSERT_NE(body, 0u);
        // An inverse mass of 0.2, that is a mass of 5.
        EXPECT_FLOAT_EQ(body_inverse_mass(body), 1.0f / 5.0f);
        GuestVector f{};
        body_linear_factor(body, gaddr(&f));
        // With a zero linear factor Bullet scales the forces and impulses on the body to nothing,
        // so they cannot push it along.
        EXPECT_EQ(f.v[0] + f.v[1] + f.v[2], 0.0f);
        const u32 shape = ref<ShapeHandle>(p.base.shape.ptr.obj).shape.ptr.obj;
        // Word 492, the one the constructor takes the radius from, must also size the collision
        // sphere.
        EXPECT_FLOAT_EQ(ptr<btSphereShape>(shape)->getRadius(), 492.0f);
        unmake(m);
    }
}

}  // namespace
