// What a projectile's hit operations hand to what they strike: own-damage records, weapon
// records credited to the player, ragdoll hits only with an owner, surfaces that take an impact
// effect, and when the shot survives.
#include <cstdio>
#include <cstring>

#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "projectile_fixture.h"

using namespace projtest;

namespace {

struct TargetAnswers {
    u32 surface = 0, direct = 1, absorbs = 0;
    std::vector<HitRecord> taken;
};
TargetAnswers& target_answers() {
    static TargetAnswers t;
    return t;
}
u64 surface(u32, u32, u32, u32, u32) { return ret(target_answers().surface); }
u64 direct(u32, u32, u32, u32, u32) { return ret(target_answers().direct); }
u64 absorbs(u32, u32, u32, u32, u32) { return ret(target_answers().absorbs); }
u64 take_hit(u32, u32 record, u32, u32, u32) {
    target_answers().taken.push_back(ref<HitRecord>(record));
    return ret(0);
}
u64 zero(u32, u32, u32, u32, u32) { return ret(0); }

// A receiver entity whose hit operations are the stubs above.
struct Target {
    u32 block[256] = {};
    u32 table[128];
    Target() {
        target_answers() = TargetAnswers{};
        for (u32& s : table) s = ktest::stub_of("target_zero", zero);
        table[ReceiverSlot::IsProjectileSurface] = ktest::stub_of("target_surface", surface);
        table[ReceiverSlot::AcceptsDirectDamage] = ktest::stub_of("target_direct", direct);
        table[RigOwnerSlot::AbsorbHit] = ktest::stub_of("target_absorbs", absorbs);
        table[EntitySlot::TakeHit] = ktest::stub_of("target_take_hit", take_hit);
        block[0] = gaddr(table);
    }
    u32 addr() { return gaddr(block); }
};

struct Owner {
    Target t;
    SharedPtr share{};
};

TEST(ProjectileHits, OwnDamageShotsHandTheirDamageUnlessTheTargetAbsorbsIt) {
    for (u32 absorbing : {0u, 1u}) {
        ShotWorld w;
        const u32 s = w.shot();
        Target target;
        target_answers().absorbs = absorbing;
        answers().own_damage = 1;
        w.P(s).damage = 7.5f;
        GuestVector point{{1, 2, 3, 1}}, normal{{0, 0, -1, 0}};
        f_00173f50(s, target.addr(), gaddr(&point), gaddr(&normal), sp());
        ASSERT_EQ(target_answers().taken.size(), absorbing ? 0u : 1u);
        if (!absorbing) {
            const HitRecord& h = target_answers().taken[0];
            EXPECT_EQ(h.event_type, HIT_KIND_PLAIN);
            EXPECT_EQ(h.amount, 7.5f);
        }
        EXPECT_EQ(answers().removed, 1);  // a shot that does not fly on ends with its hit
    }
}

TEST(ProjectileHits, WeaponShotsCreditThePlayerAndCarryTheShot) {
    for (u32 own : {0u, 1u}) {
        SCOPED_TRACE(own);
        ShotWorld w;
        const u32 s = w.shot();
        Target target;
        target_answers().direct = 0;  // the target takes no plain damage: a weapon record
        answers().own_damage = own;
        answers().flies = 1;
        w.P(s).shotId = 42;
        GuestVector point{{1, 2, 3, 1}}, normal{{0, 0, -1, 0}};
        f_00173f50(s, target.addr(), gaddr(&point), gaddr(&normal), sp());
        ASSERT_EQ(target_answers().taken.size(), 1u);
        const HitRecord& h = target_answers().taken[0];
        EXPECT_EQ(h.event_type, HIT_KIND_IMPACT);
        EXPECT_EQ(h.hit_id, 42);
        EXPECT_EQ(h.hit_object, 0u);
        EXPECT_EQ(h.source, 0u);  // no player in this world, and none for own damage
        EXPECT_EQ(std::memcmp(h.point, point.v, 16), 0);
        EXPECT_EQ(std::memcmp(h.direction, normal.v, 16), 0);
        EXPECT_NEAR(h.push[2], 1.0f, 1e-6);  // the shot's forward axis
        EXPECT_EQ(answers().removed, 0);     // it flies on
    }
}

TEST(ProjectileHits, RagdollHitsNeedABodyOfARigAndAnOwner) {
    ShotWorld w;
    const u32 s = w.shot();
    RagdollBody body{};
    GuestVector point{}, normal{};
    f_00173e14(s, 0, gaddr(&point), gaddr(&normal), sp());
    f_00173e14(s, gaddr(&body), gaddr(&point), gaddr(&normal), sp());  // in no rig
    RagdollRig rig{};
    body.rig = gaddr(&rig);
    f_00173e14(s, gaddr(&body), gaddr(&point), gaddr(&normal), sp());  // no owner: nothing happens
    // With an owner the record goes to the rig's hit step: an empty rig locates no part.
    Target owner;
    rig.owner = owner.addr();
    ref<Entity>(s).owner.ptr.obj = owner.addr();
    f_00173e14(s, gaddr(&body), gaddr(&point), gaddr(&normal), sp());
    ref<Entity>(s).owner.ptr.obj = 0;
    EXPECT_TRUE(target_answers().taken.empty());
}

TEST(ProjectileHits, SurfacesTakeAnImpactEffectAndEndTheShot) {
    // The effect goes through the world's spawning into the world's list (room is made for it, so
    // the list does not need to grow): one impact effect at the hit point, after the shot was
    // removed (or kept).
    for (u32 keeps : {0u, 1u}) {
        SCOPED_TRACE(keeps);
        const auto r = cvtest::run_in_child([keeps] {
            ShotWorld& w = *new ShotWorld;
            const u32 s = w.shot();
            ObjectVector& all = w.game().allEntities;
            cu::slot_vector_reserve(all, 4, sp());
            answers().flies = answers().flies_on_impact = keeps;
            static GuestVector point{{1, 2, 3, 1}}, normal{{0, 1, 0, 0}};
            f_00173ed0(s, gaddr(&point), gaddr(&normal), 0, sp());
            std::fprintf(stderr, "[entities %u]\n", cu::slot_vector_size(all));
            for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
                const Entity& e = ref<Entity>(cu::slot_at(all, i).ptr.obj);
                const float* at = e.graphicsTransform.m + 12;
                std::fprintf(stderr, "[type %u at %g %g %g]\n", e.typeId, at[0], at[1], at[2]);
            }
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[entities 1]"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[type 76 at 1 2 3]"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[shot removed]") != std::string::npos, keeps == 0) << r.err;
    }
}

}  // namespace
