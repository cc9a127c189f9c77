// Physics props: the volume (type 21) becomes static with a box between its placement's corners
// (either order) and the matching body offset, or a sphere of its radius; the loose prop (type 6)
// asks for its placement model and builds a static body from its model's first part, or a free
// one of mass 10 with a push inside a special area.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../../entities/entity_fixture.h"
#include "game/gamedata/level_data_layout.h"
#include "game/player/level/level_entity_layout.h"

using namespace enttest;

namespace {

// What the prop asked of its model and body slots.
struct Asked {
    std::vector<std::vector<u32>> model, build;
};
Asked g_asked;
u64 model_asked(u32 e, u32 a, u32 b, u32, u32) {
    g_asked.model.push_back({a, b});
    return ret(e);
}
u64 build_asked(u32 e, u32 node, u32 b, u32 dynamic, u32) {
    g_asked.build.push_back({node, b, dynamic});
    return ret(e);
}

struct Prop {
    u32 e;
    LevelNodeDescription placement{};
    NodeBlockN corners{};
    u32 table[EntitySlot::Count];
    Prop(TestWorld& w, u32 type) : e(gaddr(std::calloc(1, 512))) {
        f_0019f9a8(e, w.addr(), type, 0, sp());
        std::memcpy(table, ptr<u32>(x().vtable), sizeof table);
        table[LEVEL_PROP_MODEL_SLOT] = ktest::stub_of("prop_test_model", model_asked);
        table[LEVEL_PROP_BUILD_BODY_SLOT] = ktest::stub_of("prop_test_build", build_asked);
        x().vtable = gaddr(table);
        // The placement is the test's: the entity's reference to it holds no block.
        x().placement.ptr = {gaddr(&placement), 0};
    }
    ~Prop() {
        x().placement.ptr = {0, 0};
        f_0019f96c(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    Entity& x() { return ref<Entity>(e); }
    void reset() { f_0019f798(e, 0, 0, 0, sp()); }
    btVector3 half_extents() {
        btVector3 lo, hi;
        ptr<btCollisionShape>(body_shape(x().body.ptr.obj))->getAabb(btTransform::getIdentity(), lo, hi);
        return (hi - lo) * 0.5f;
    }
};

TEST(LevelProp, AVolumeIsABoxBetweenItsCornersInEitherOrder) {
    TestWorld w;
    const float a[3] = {0, 0, 0}, b[3] = {2, 4, 6};
    for (bool swapped : {false, true}) {
        Prop p(w, 21);
        EXPECT_EQ(p.x().flags & (EF_NO_UPDATE | EF_NO_MODEL), EF_NO_UPDATE | EF_NO_MODEL);
        std::memcpy(p.corners.first, swapped ? b : a, 12);
        std::memcpy(p.corners.second, swapped ? a : b, 12);
        p.placement.blockN.ptr = {gaddr(&p.corners), 0};
        p.placement.transform[12] = 5, p.placement.transform[13] = 5, p.placement.transform[14] = 5;
        p.reset();
        p.placement.blockN.ptr = {0, 0};
        EXPECT_EQ(p.x().collisionGroup, 16);
        EXPECT_EQ(p.x().collisionMask, 0xFEE0);
        EXPECT_EQ(body_inverse_mass(p.x().body.ptr.obj), 0.0f) << "static";
        const btVector3 half = p.half_extents();
        EXPECT_NEAR(half.x(), 1.0f, 0.1f);
        EXPECT_NEAR(half.y(), 2.0f, 0.1f);
        EXPECT_NEAR(half.z(), 3.0f, 0.1f);
        const float* offset = p.x().comOffset.m + 12;
        EXPECT_FLOAT_EQ(offset[0], 4.0f) << swapped;
        EXPECT_FLOAT_EQ(offset[1], 3.0f);
        EXPECT_FLOAT_EQ(offset[2], 2.0f);
        EXPECT_FLOAT_EQ(offset[3], 0.0f);
        EXPECT_TRUE(g_asked.model.empty());
    }
}

TEST(LevelProp, AVolumeWithARadiusIsASphere) {
    TestWorld w;
    Prop p(w, 21);
    p.placement.scalar = 1.5f;
    p.reset();
    const auto* sphere =
        dynamic_cast<const btSphereShape*>(ptr<btCollisionShape>(body_shape(p.x().body.ptr.obj)));
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->getRadius(), 1.5f);
    // Without corners, radius 0 gives no box: the body keeps no shape of the placement's.
    Prop q(w, 21);
    q.reset();
    EXPECT_EQ(q.x().shape.ptr.obj, 0u);
}

TEST(LevelProp, ALoosePropIsStaticOutsideASpecialAreaAndPushedInside) {
    TestWorld w;
    for (bool special : {false, true}) {
        SCOPED_TRACE(special);
        w.game().stateMask = special ? 1 : 0;
        g_asked = {};
        Prop p(w, 6);
        EXPECT_EQ(p.x().flags & (EF_NO_UPDATE | EF_NO_MODEL), EF_NO_UPDATE);
        p.reset();
        EXPECT_EQ(p.x().collisionGroup, 16);
        EXPECT_EQ(p.x().collisionMask, 0xFEE0);
        ASSERT_EQ(g_asked.model.size(), 1u);
        EXPECT_EQ(g_asked.model[0][1], 16u);
        w.solid(p.e, 0.5f, 1.0f);
        // The model's first part is what the body is built from.
        const u32 group = ref<ModelHolder>(p.x().model.ptr.obj).node;
        const u32 part = lo32(f_003677d4(0, 0, 0, 0, sp()));
        f_0036280c(group, part, 0, 0, sp());
        f_0019f5f0(p.e, 0, 0, 0, sp());
        ASSERT_EQ(g_asked.build.size(), 1u);
        EXPECT_EQ(g_asked.build[0], (std::vector<u32>{part, 0, special ? 1u : 0u}));
        const auto* body = ptr<btRigidBody>(p.x().body.ptr.obj);
        if (special) {
            EXPECT_EQ(body->getActivationState(), 4);
            EXPECT_FLOAT_EQ(body->getInvMass(), 0.1f);
            EXPECT_FLOAT_EQ(body->getAngularFactor().x(), 0.5f);
            EXPECT_FLOAT_EQ(body->getLinearFactor().y(), 1.0f);
            EXPECT_NEAR(body->getLinearVelocity().length(), 0.1f, 1e-4) << "a unit push on mass 10";
        } else {
            EXPECT_EQ(body->getLinearVelocity().length(), 0.0f);
            EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f) << "left as built";
        }
    }
    // The volume sets up no body of its own.
    g_asked = {};
    Prop v(w, 21);
    f_0019f5f0(v.e, 0, 0, 0, sp());
    EXPECT_TRUE(g_asked.build.empty());
}

TEST(LevelProp, ClassTestAnswersForItselfAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{LEVEL_PROP_CLASS_ID, 1}, {ENTITY_CLASS_ID, 1}, {882024, 0}, {0, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0019f5bc(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

}  // namespace
