// Weapon rays and impacts: the callback passes through the player's body and keeps the closest
// other hit, the trace lines and their limit, the impact routine's dispatch by the struck
// object's record, and the pose taken from a matrix.
#include "game/player/weapons/weapon_rays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon(WeaponWorld& w) { return w.weapon(f_001eece4, 53, sizeof(Weapon)); }

// A static box of the physics world with an owner record.
struct Box {
    btBoxShape shape;
    btRigidBody body;
    s32 record[3];
    Box(WeaponWorld& w, float z, s32 kind, u32 object, s32 group = 1)
        : shape(btVector3(1, 1, 1)), body(0.0f, nullptr, &shape), record{kind, s32(object), 0} {
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, z)));
        body.setUserPointer(record);
        world = w.world().physics();
        ptr<btDynamicsWorld>(world)->addRigidBody(&body, group, -1);
    }
    ~Box() { ptr<btDynamicsWorld>(world)->removeRigidBody(&body); }
    u32 addr() { return gaddr(&body); }
    u32 world;
};

struct Cast {
    u32 object;
    float fraction;
};
Cast cast(u32 weapon, float from_z, float to_z) {
    alignas(16) WeaponRayCallbackRecord c{};
    GuestVector from{{0, 0, from_z, 0}}, to{{0, 0, to_z, 0}};
    f_001eec34(gaddr(&c), weapon, gaddr(&from), gaddr(&to), sp());
    return {c.ray.collisionObject, c.ray.closestHitFraction};
}

TEST(WeaponRays, CastPassesThroughThePlayersBodyToTheClosestOtherHit) {
    WeaponWorld w;
    const u32 id = weapon(w);
    Box player_body(w, 5, 0, w.player());
    Box wall(w, 10, -1, 0);
    Box far_wall(w, 20, -1, 0);
    w.p().entity.body.ptr.obj = player_body.addr();
    const Cast hit = cast(id, 0, 30);
    EXPECT_EQ(hit.object, wall.addr());
    EXPECT_NEAR(hit.fraction, 9.0f / 30, 1e-4);
    // Only the player's body on the way: no hit at all.
    const Cast none = cast(id, 0, 7);
    EXPECT_EQ(none.object, 0u);
    EXPECT_EQ(none.fraction, 1.0f);
    // Objects whose group bits all lie outside the weapon mask (0xF937) are not tested.
    Box outside(w, -10, -1, 0, 0x8 | 0x40 | 0x80 | 0x400);
    EXPECT_EQ(cast(id, 0, -30).object, 0u);
    w.p().entity.body.ptr.obj = 0;
}

TEST(WeaponRays, TracesAreWrittenWhenTheSwitchIsPresentEvenEmpty) {
    const auto traced = cvtest::run_in_child([] {
        setenv("CV_AIM_DIAG", "", 1);
        static WeaponWorld w;
        const u32 id = weapon(w);
        static Box wall(w, 10, -1, 0);
        cast(id, 0, 30);
        // The hit filter traces its first 200 calls only.
        alignas(16) WeaponRayCallbackRecord c{};
        wpn::build_ray_callback(gaddr(&c), id, sp());
        LocalRayResultRecord hit{wall.addr(), 0, {{0, 0, -1, 0}}, 0.5f};
        for (int i = 0; i < 205; i++) f_001ee630(gaddr(&c), gaddr(&hit), 1, 0, sp());
    });
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_NE(traced.err.find("[AIM_RAYCAST] result="), std::string::npos);
    EXPECT_NE(
        traced.err.find("[AIM_RAY_SEGMENT] origin=(0.0000,0.0000,0.0000) endpoint=(0.0000,0.0000,30.0000)\n"),
        std::string::npos)
        << traced.err;
    EXPECT_NE(traced.err.find(" n=200\n"), std::string::npos);
    EXPECT_EQ(traced.err.find(" n=201\n"), std::string::npos);
    size_t lines = 0;
    for (size_t at = traced.err.find("[AIM_RAY_HIT]"); at != std::string::npos;
         at = traced.err.find("[AIM_RAY_HIT]", at + 1))
        lines++;
    EXPECT_EQ(lines, 200u);

    const auto quiet = cvtest::run_in_child([] {
        unsetenv("CV_AIM_DIAG");
        static WeaponWorld w;
        cast(weapon(w), 0, 30);
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("[AIM_"), std::string::npos) << quiet.err;
}

// The impact (weapon, record, point, direction; stack: impulse, extra, shot).
u64 impact(u32 weapon, u32 record, u32 extra, u32 shot) {
    static GuestVector point{{1, 2, 3, 0}}, direction{{0, 0, -1, 0}}, impulse{{0, 0, 1, 0}};
    StackArgs st(sp(), {gaddr(&impulse), extra, shot});
    return f_001ef110(weapon, record, gaddr(&point), gaddr(&direction), st.sp);
}

TEST(WeaponRays, ImpactsOnCreaturesAndIgnoredKindsCallTheirHooksOnly) {
    WeaponWorld w;
    const u32 id = weapon(w);
    // A kind below -1: nothing at all.
    s32 ignored[3] = {-2, 0, 0};
    impact(id, gaddr(ignored), 4, 9);
    EXPECT_TRUE(answers(id).log.calls.empty());
    // A ragdoll body whose rig names no entity, and one whose entity has no rig: the creature hook.
    u32 rig_without_owner[2] = {0, 0};
    u8 body_a[100] = {};
    ref<u32>(gaddr(body_a) + 80) = gaddr(rig_without_owner);
    s32 loose[3] = {1, s32(gaddr(body_a)), 0};
    impact(id, gaddr(loose), 4, 9);
    const u32 creature = w.world().entity(24);
    u32 rig_of_creature[2] = {creature, 0};
    u8 body_b[100] = {};
    ref<u32>(gaddr(body_b) + 80) = gaddr(rig_of_creature);
    s32 on_creature[3] = {1, s32(gaddr(body_b)), 0};
    impact(id, gaddr(on_creature), 2, 9);
    const HookLog& log = answers(id).log;
    ASSERT_EQ(log.count(WeaponSlot::OnImpactCreature), 2u);
    EXPECT_EQ(log.calls[0].second[0], 0u);
    EXPECT_EQ(log.calls[1].second[0], creature);
    EXPECT_EQ(log.calls[1].second.at(3), 2u);  // the extra word
    EXPECT_EQ(log.count(WeaponSlot::OnHitDelivered), 0u);
}

// The paths that go on into the effect entity and the hit records stop at their first call.
TEST(WeaponRays, ImpactsSpawnTheEffectFirstOrHandTheHitToTheRagdoll) {
    struct Case {
        const char* what;
        s32 kind;
        bool ragdoll;
        const char* stop;
    };
    for (const Case& c : {Case{"level", -1, false, "f_001853ac"}, Case{"entity", 0, false, "f_001853ac"},
                          Case{"ragdoll", 1, true, "f_0011de28"}}) {
        const auto r = cvtest::run_in_child([&] {
            setenv("CV_AIM_DIAG", "1", 1);
            static WeaponWorld w;
            const u32 id = weapon(w);
            const u32 creature = w.world().entity(24);
            static u32 rig[2] = {creature, 0};
            if (c.ragdoll) ref<Entity>(creature).ragdoll = gaddr(rig);
            static u8 body[100] = {};
            ref<u32>(gaddr(body) + 80) = gaddr(rig);
            static s32 record[3] = {c.kind, s32(c.kind == 0 ? creature : gaddr(body)), 0};
            impact(id, gaddr(record), 0, 3);
        });
        EXPECT_EQ(r.status, 3) << c.what << r.err;
        EXPECT_NE(r.err.find("[AIM_IMPACT] weapon="), std::string::npos) << c.what;
        EXPECT_NE(r.err.find(c.stop), std::string::npos) << c.what << ": " << r.err;
    }
}

TEST(WeaponRays, PoseFromAMatrixTakesTheTranslationAndTheThirdColumn) {
    WeaponWorld w;
    const u32 id = weapon(w);
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = float(i + 1);
    GuestVector position{}, direction{};
    f_001eedf8(id, gaddr(m), gaddr(&position), gaddr(&direction), sp());
    EXPECT_EQ(position.v[0], 13);
    EXPECT_EQ(position.v[3], 16);
    EXPECT_EQ(direction.v[0], 3);
    EXPECT_EQ(direction.v[1], 7);
    EXPECT_EQ(direction.v[2], 11);
}

}  // namespace
