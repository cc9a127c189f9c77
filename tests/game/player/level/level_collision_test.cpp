// Level collision entities: each type takes its collision group with the level mask, continuous
// collision off, and answers its sub-kind; a level body stops what masks its group in and lets
// the props' group through.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../../entities/entity_fixture.h"
#include "game/player/level/level_entity_layout.h"
#include "game/world/world_constants.h"

using namespace enttest;

namespace {

// The falling bodies' entities hear of their contacts and do nothing.
u64 no_contact(u32 e, u32, u32, u32, u32) { return ret(e); }
std::vector<std::unique_ptr<u32[]>> g_tables;
void hears_contacts(u32 e) {
    g_tables.emplace_back(std::make_unique<u32[]>(EntitySlot::Count));
    u32* t = g_tables.back().get();
    std::memcpy(t, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
    t[62] = t[63] = ktest::stub_of("level_test_contact", no_contact);
    ref<Entity>(e).vtable = gaddr(t);
}

struct Collision {
    u32 e;
    Collision(TestWorld& w, u32 type) : e(gaddr(std::calloc(1, sizeof(LevelCollision)))) {
        f_001851c4(e, w.addr(), type, 0, sp());
        f_001850e8(e, 0, 0, 0, sp());
    }
    ~Collision() {
        f_00185188(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    Entity& x() { return ref<Entity>(e); }
};

TEST(LevelCollision, EachTypeTakesItsGroupWithTheLevelMask) {
    TestWorld w;
    const u32 base_group = ref<Entity>(w.built()).collisionGroup,
              base_mask = ref<Entity>(w.built()).collisionMask;
    const struct {
        u32 type;
        s32 group, mask;
    } rows[] = {
        {2, 1, 0xFEE0}, {3, 2, 0xFEE0}, {4, 4, 0xFEE0}, {5, 8, 0xFEE0}, {6, s32(base_group), s32(base_mask)}};
    for (const auto& row : rows) {
        Collision c(w, row.type);
        EXPECT_EQ(c.x().collisionGroup, row.group) << row.type;
        EXPECT_EQ(c.x().collisionMask, row.mask) << row.type;
        EXPECT_EQ(c.x().flags & (EF_NO_MODEL | EF_NO_UPDATE), EF_NO_MODEL | EF_NO_UPDATE);
        ASSERT_NE(c.x().body.ptr.obj, 0u);
        const auto* body = ptr<btRigidBody>(c.x().body.ptr.obj);
        EXPECT_EQ(body->getCcdMotionThreshold(), 0.0f) << "continuous collision off";
        EXPECT_EQ(body->getCcdSweptSphereRadius(), 0.0f);
        ref<LevelCollision>(c.e).subKind = s32(row.type) * 10;
        EXPECT_EQ(lo32(vcall(c.e, EntitySlot::GroundValue, 0, 0, 0, sp())), row.type * 10);
        EXPECT_EQ(lo32(vcall(c.e, EntitySlot::ContactQuery, 0, 0, 0, sp())), 1u);
    }
    // The level mask takes none of the four level groups, the props' group or 0x100.
    for (u32 bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x100u}) EXPECT_EQ(LEVEL_COLLISION_MASK & bit, 0u) << bit;
}

TEST(LevelCollision, ClassTestAnswersForItselfAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{world_k::MARKER_CLASS_ID, 1}, {ENTITY_CLASS_ID, 1}, {EFFECT_ENTITY_CLASS_ID, 0}, {0, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_001850ac(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

TEST(LevelCollision, ALevelBodyStopsWhatMasksItsGroupIn) {
    TestWorld w;
    Collision ground(w, 2);
    w.solid(ground.e, 5.0f, 0.0f);
    const u32 g = ground.x().body.ptr.obj;
    ptr<btRigidBody>(g)->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -5, 0)));
    world_add_body(w.physics(), g, ground.x().collisionGroup, ground.x().collisionMask);

    // A body of group 0x20 that takes group 1 lands on the ground; one of the props' group falls.
    const struct {
        s32 group, mask;
        bool lands;
    } rows[] = {{0x20, 0x1, true}, {0x10, 0x1, false}, {0x20, 0x2, false}};
    std::vector<u32> bodies;
    for (size_t i = 0; i < std::size(rows); i++) {
        const u32 e = w.built();
        hears_contacts(e);
        w.solid(e, 0.5f, 1.0f);
        const u32 b = ref<Entity>(e).body.ptr.obj;
        ptr<btRigidBody>(b)->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(3.0f * float(i), 2.0f, 0)));
        world_add_body(w.physics(), b, rows[i].group, rows[i].mask);
        bodies.push_back(b);
    }
    w.step(120);
    for (size_t i = 0; i < std::size(rows); i++) {
        const float y = ptr<btRigidBody>(bodies[i])->getWorldTransform().getOrigin().y();
        if (rows[i].lands)
            EXPECT_NEAR(y, 0.5f, 0.05f) << i;
        else
            EXPECT_LT(y, -5.0f) << i;
    }
    for (u32 b : bodies) world_remove_body(w.physics(), b);
    world_remove_body(w.physics(), g);
}

}  // namespace
