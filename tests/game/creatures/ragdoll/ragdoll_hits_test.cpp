// The ragdoll hit step: which part a hit on a body is located to, how the amount is rated,
// where the owner's absorb and body checks stop it, what the located record carries, and the
// push that moves only bodies with mass.
#include <cmath>
#include <limits>

#include "rig_fixture.h"

using namespace rigtest;

namespace {

// A rating object whose DamageForHit answers a fixed amount.
u32 g_damage = 37;
u64 damage(u32, u32, u32, u32, u32) { return ret(g_damage); }
struct Weapon {
    u32 vtable;
    u32 table[128];
    Weapon() {
        camtest::ensure_environment();  // stubs belong to the loaded image
        for (u32& s : table) s = ktest::stub_of("rig_weapon_damage", damage);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

struct Scene {
    RigWorld w;
    u32 hip, knee, hand, r, b0, b1, b2;
    Scene() {
        hip = w.node(u"hip", 0, 3, 0);
        knee = w.node(u"knee", 0, 1, 0);
        hand = w.node(u"hand", 4, 0, 0, knee);  // a sphere's axis runs from its node's parent
        RigWorld::store_transform(hand, btTransform(btQuaternion::getIdentity(), btVector3(4, 1, 0)));
        r = w.rig(3, 0, 3);
        b0 = w.body(r, 0, hip, knee, 0.1f);
        b1 = w.body(r, 1, hip, knee, 0.1f);
        b2 = w.body(r, 2, hand, 0, 0.1f);
        w.part(r, 0, {b0}, 50.0f);
        w.part(r, 1, {b2, b1}, 20.0f);
        w.part(r, 2, {b1}, 30.0f);
    }
    ~Scene() {
        f_00113bc4(r, 0, 0, 0, sp());
        std::free(ptr<void>(r));
    }
    RagdollPart& part(u32 i) { return ref<RagdollPart>(ref<RagdollRig>(r).parts + 96 * i); }
};

struct Record {
    HitRecord h;
    Record(u32 body, u32 weapon = 0, float amount = 12.0f) {
        f_0011de28(gaddr(&h), 0, 0, 0, sp());
        alignas(16) static float point[4] = {0, 2, 0, 0}, push[4] = {1, 0, 0, 0}, dir[4] = {0, 0, 1, 0};
        f_0011e220(gaddr(&h), 0x4444, weapon, 7,
                   StackArgs(sp(), {body, gaddr(point), gaddr(push), gaddr(dir)}).sp);
        h.amount = amount;
        h.push_scale = 3.0f;
        for (float& v : h.part_axis) v = -9;
    }
    void step(Scene& s) { f_00114650(s.r, gaddr(&h), 0x99, 0, sp()); }
};

TEST(RagdollHits, AHitGoesToTheFirstIntactActivePartHoldingTheBody) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        const char* name;
        float health1;
        u8 active1;
        s32 part;  // -1: the hit is dropped
    } cases[] = {{"lower index wins", 20, 1, 1},
                 {"zero health", 0, 1, 2},
                 {"negative zero", -0.0f, 1, 2},
                 {"not a number", nan, 1, 2},
                 {"inactive", 20, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.part(1).weight = c.health1;
        s.part(1).active = c.active1;
        Record rec(s.b1);
        rec.step(s);
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        const HitRecord& got = owner_state().part_hits[0];
        EXPECT_EQ(got.part, c.part);
        EXPECT_EQ(got.body_index, 1);
        EXPECT_EQ(got.amount, 12.0f);  // no rating object: the record's own amount
        EXPECT_EQ(got.part_axis[0], -9.0f);
    }
    // A body in no intact active part is ignored before the owner is asked anything.
    Scene s;
    s.part(1).weight = 0;
    s.part(2).active = 0;
    Record rec(s.b1);
    rec.step(s);
    EXPECT_TRUE(owner_state().part_hits.empty());
    EXPECT_EQ(owner_state().absorb_asked, 0);
    EXPECT_EQ(rec.h.part, -1);
}

TEST(RagdollHits, TheAmountComesFromThePartTheRatingObjectOrTheRecord) {
    Weapon weapon;
    {
        Scene s;  // flag 0x1: the whole remaining health, whatever the weapon says
        Record rec(s.b0, weapon.addr());
        rec.h.flags |= HIT_FLAG_AMOUNT_FROM_PART;
        rec.step(s);
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        EXPECT_EQ(owner_state().part_hits[0].amount, 50.0f);
        EXPECT_EQ(owner_state().part_hits[0].part_axis[0], -9.0f);
    }
    {
        Scene s;  // rated by the weapon; the capsule's axis runs from knee to hip
        g_damage = 37;
        Record rec(s.b0, weapon.addr());
        rec.step(s);
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        const HitRecord& got = owner_state().part_hits[0];
        EXPECT_EQ(got.amount, 37.0f);
        EXPECT_NEAR(got.part_axis[0], 0, 1e-6);
        EXPECT_NEAR(got.part_axis[1], 1, 1e-6);
        EXPECT_EQ(got.part_axis[3], 0.0f);
    }
    {
        Scene s;  // a sphere's axis runs from its node's parent; the amount is unsigned
        g_damage = 0xFFFFFFFFu;
        Record rec(s.b2, weapon.addr());
        rec.step(s);
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        const HitRecord& got = owner_state().part_hits[0];
        EXPECT_EQ(got.amount, 4294967295.0f);
        EXPECT_NEAR(got.part_axis[0], 1, 1e-6);
        EXPECT_NEAR(got.part_axis[1], 0, 1e-6);
        EXPECT_EQ(got.body_index, 2);
        g_damage = 37;
    }
    {
        Scene s;  // nodes at one place: an axis that is not finite, and the hit still goes on
        RigWorld::store_transform(s.knee, btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
        Record rec(s.b0, weapon.addr());
        rec.step(s);
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        EXPECT_FALSE(std::isfinite(owner_state().part_hits[0].part_axis[1]));
    }
}

TEST(RagdollHits, TheOwnerCanAbsorbOrRefuseAHit) {
    struct {
        const char* name;
        u32 absorbs, past_absorb;
        s32 response;
        u32 accepts;
        bool taken, body_asked;
    } cases[] = {
        {"absorbed", 1, 0, 2, 1, false, false},     {"absorbed but marked to go on", 1, 1, 0, 1, true, false},
        {"ignored body", 0, 0, 1, 1, false, false}, {"body refused", 0, 0, 2, 0, false, true},
        {"body accepted", 0, 0, 2, 1, true, true},  {"normal body", 0, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        owner_state().absorbs = c.absorbs;
        owner_state().accepts = c.accepts;
        ref<RagdollBody>(s.b0).response = c.response;
        Record rec(s.b0);
        if (c.past_absorb) rec.h.flags |= HIT_FLAG_PAST_ABSORB;
        rec.step(s);
        EXPECT_EQ(owner_state().absorb_asked, 1);
        EXPECT_EQ(owner_state().part_hits.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(owner_state().asked_bodies.size(), c.body_asked ? 1u : 0u);
        if (c.body_asked) EXPECT_EQ(owner_state().asked_bodies[0], s.b0);
    }
}

TEST(RagdollHits, APushMovesOnlyBodiesWithMass) {
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic);
        Scene s;
        const u32 rigid = ref<RagdollBody>(s.b0).rigidBody;
        if (dynamic) {
            GuestVector inertia{{1, 1, 1, 0}};
            body_set_collision_flags(rigid, 0);
            body_set_mass_props(rigid, 2.0f, gaddr(&inertia));
        }
        owner_state().part_hit_flags = HIT_FLAG_PUSH_BODY;
        Record rec(s.b0);
        rec.step(s);
        GuestVector v{};
        body_linear_velocity(rigid, gaddr(&v));
        EXPECT_FLOAT_EQ(v.v[0], dynamic ? 1.5f : 0.0f);  // push 1 x scale 3 / mass 2
        EXPECT_EQ(v.v[1], 0.0f);
    }
    // Without the creature asking for it there is no push.
    Scene s;
    const u32 rigid = ref<RagdollBody>(s.b0).rigidBody;
    GuestVector inertia{{1, 1, 1, 0}};
    body_set_collision_flags(rigid, 0);
    body_set_mass_props(rigid, 2.0f, gaddr(&inertia));
    Record rec(s.b0);
    rec.step(s);
    GuestVector v{};
    body_linear_velocity(rigid, gaddr(&v));
    EXPECT_EQ(v.v[0], 0.0f);
}

TEST(RagdollHits, ADeadExplodingCreatureStruckOnItsPartThreeExplodes) {
    // Part 3 of the class of types 27 and 28; anything but an area hit sets off the explosion.
    const auto boom = cvtest::run_in_child([] {
        Scene& s = *new Scene;
        owner_state().class_type = 27;
        owner_state().alive = 0;
        const u32 r = s.w.rig(1, 0, 4);
        const u32 b = s.w.body(r, 0, s.hip, s.knee, 0.1f);
        s.w.part(r, 3, {b}, 10.0f);
        static Record rec(b);
        f_00114650(r, gaddr(&rec.h), 0, 0, sp());
    });
    // The explosion runs to its end: the owner has no model, so its blast node is reported missing.
    EXPECT_EQ(boom.status, 0) << boom.err;
    EXPECT_NE(boom.err.find("missing_node=t27_blast"), std::string::npos) << boom.err;

    struct {
        u32 alive;
        s32 kind;
    } calm[] = {{1, HIT_KIND_IMPACT}, {0, HIT_KIND_EXPLOSION}};
    for (const auto& c : calm) {
        Scene s;
        owner_state().class_type = 27;
        owner_state().alive = c.alive;
        const u32 r = s.w.rig(1, 0, 4);
        const u32 b = s.w.body(r, 0, s.hip, s.knee, 0.1f);
        s.w.part(r, 3, {b}, 10.0f);
        Record rec(b);
        rec.h.event_type = c.kind;
        f_00114650(r, gaddr(&rec.h), 0, 0, sp());
        ASSERT_EQ(owner_state().part_hits.size(), 1u);
        EXPECT_EQ(owner_state().part_hits[0].part, 3);
        f_00113bc4(r, 0, 0, 0, sp());
        std::free(ptr<void>(r));
    }
}

}  // namespace
