// The projectile base: construction, the flight step (motion along the forward axis, drift,
// range), the diagnostic trace, the sweep that catches a thin box in the step that crosses it,
// the action's life in the physics world, the hit list and the hit dispatch, and the frame
// update's lifetime and hit-list expiry.
#include <cmath>
#include <cstdlib>
#include <string>

#include "projectile_fixture.h"

using namespace projtest;

extern u32 vt_Projectile[];

namespace {

void fly(u32 s, float dt) { f_00174834(s, 0x1234, fbits(dt), 0, sp()); }
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(Projectile, ConstructionSetsTheFlightDefaults) {
    ShotWorld w;
    const u32 s = w.shot();
    const Projectile& p = w.P(s);
    EXPECT_EQ(p.lifetimeMs, 10000);
    EXPECT_EQ(p.shotId, -1);
    EXPECT_EQ(p.syncBody, 1);
    EXPECT_EQ(p.distance, 0.0f);
    EXPECT_EQ(p.linkedObject, 0u);
    EXPECT_EQ(p.base.flags & 0x1200u, 0x1200u);
    EXPECT_EQ(p.base.typeId, 58u);
    EXPECT_EQ(lo32(f_00173d30(s, PROJECTILE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00173d30(s, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00173d30(s, PROJECTILE_CLASS_ID + 1, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00173d5c(s + PROJECTILE_ACTION_OFFSET, 0, 0, 0, sp())), s);
}

TEST(Projectile, FlightMovesAlongTheForwardAxisWithItsDrift) {
    ShotWorld w;
    answers().record_collide = true;
    const u32 s = w.shot(1, 2, 3);
    w.P(s).speed = 10.0f;
    // Turned a quarter about y: the local z axis points along world +x.
    btTransform t(btQuaternion(btVector3(0, 1, 0), float(M_PI / 2)), btVector3(1, 2, 3));
    alignas(16) GuestTransform g;
    transform_out(gaddr(&g), t);
    body_set_transform(w.P(s).base.body.ptr.obj, gaddr(&g));
    answers().acceleration = {{0, -4, 0, 0}};
    fly(s, 0.5f);
    ASSERT_EQ(answers().to.size(), 1u);
    EXPECT_FLOAT_EQ(answers().from[0].v[0], 1.0f);
    EXPECT_NEAR(answers().to[0].v[0], 6.0f, 1e-5);       // 10 x 0.5 along +x
    EXPECT_FLOAT_EQ(answers().to[0].v[1], 2.0f - 1.0f);  // drift -2 after the step, x 0.5
    EXPECT_NEAR(answers().to[0].v[2], 3.0f, 1e-5);
    // The new position's fourth word is the forward axis' constant (0), not a point's 1.
    EXPECT_EQ(answers().to[0].v[3], 0.0f);
    EXPECT_FLOAT_EQ(w.P(s).distance, 5.0f);
    EXPECT_FLOAT_EQ(w.P(s).drift[1], -2.0f);
    GuestVector o{};
    body_origin(w.P(s).base.body.ptr.obj, gaddr(&o));
    EXPECT_NEAR(o.v[0], 6.0f, 1e-5);
}

TEST(Projectile, TheRangeEndsTheFlightOnlyWhenExceeded) {
    struct {
        float range, speed;
        int steps, removed_after;  // 0: never removed
    } cases[] = {{0.0f, 1000.0f, 5, 0}, {2.0f, 1.0f, 2, 0}, {2.0f, 1.0f, 3, 3}, {2.5f, 1.0f, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        ShotWorld w;
        answers().record_collide = true;
        const u32 s = w.shot();
        w.P(s).range = c.range;
        w.P(s).speed = c.speed;
        int removed_at = 0;
        for (int i = 1; i <= c.steps; i++) {
            fly(s, 1.0f);
            if (answers().removed && !removed_at) removed_at = i;
        }
        EXPECT_EQ(removed_at, c.removed_after);
        // The step that removes the shot does not move or test it.
        EXPECT_EQ(int(answers().to.size()), c.removed_after ? c.removed_after - 1 : c.steps);
    }
}

TEST(Projectile, TheTraceCountsOnlyCallsMadeWhileItIsOn) {
    const auto on = cvtest::run_in_child([] {
        ShotWorld& w = *new ShotWorld;
        answers().record_collide = true;
        const u32 s = w.shot();
        fly(s, 0.01f);  // not counted
        setenv("CV_AIM_DIAG", "", 1);
        for (int i = 0; i < 1000; i++) fly(s, 0.0f);
    });
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(count_of(on.err, "[AIM_PROJECTILE_SIM] this="), 10) << on.err;
    EXPECT_NE(on.err.find(" world=00001234 n=8\n"), std::string::npos);
    EXPECT_EQ(on.err.find(" n=9\n"), std::string::npos);
    EXPECT_NE(on.err.find(" n=500\n"), std::string::npos);
    EXPECT_NE(on.err.find(" n=1000\n"), std::string::npos);
    const auto off = cvtest::run_in_child([] {
        unsetenv("CV_AIM_DIAG");
        ShotWorld& w = *new ShotWorld;
        answers().record_collide = true;
        const u32 s = w.shot();
        for (int i = 0; i < 10; i++) fly(s, 0.0f);
    });
    EXPECT_EQ(count_of(off.err, "AIM_PROJECTILE_SIM"), 0);
}

TEST(Projectile, TheSweepCatchesAThinBoxInTheStepThatCrossesIt) {
    for (float speed : {30.0f, 600.0f, 6000.0f}) {
        SCOPED_TRACE(speed);
        ShotWorld w;
        answers().record_hits = true;
        const u32 box = w.box(2, 2, 0.01f, 0, 0, 5);
        const u32 s = w.shot(0, 0, 0);
        w.P(s).speed = speed;
        w.P(s).radius = 0.05f;
        w.P(s).base.collisionGroup = 1024;
        w.P(s).base.collisionMask = -1;
        const float dt = 1.0f / 60;
        // The first step whose sphere reaches the box's near face.
        const int crossing = int(std::ceil((5.0f - 0.01f - 0.05f) / (speed * dt)));
        int hit_at = 0;
        for (int i = 1; i <= crossing + 1 && !hit_at; i++) {
            fly(s, dt);
            if (!answers().asked.empty()) hit_at = i;
        }
        EXPECT_EQ(hit_at, crossing);
        ASSERT_FALSE(answers().asked.empty());
        EXPECT_EQ(answers().asked[0].slot, ProjectileSlot::OnHit);
        EXPECT_EQ(answers().asked[0].a, body_owner_record(box));
        EXPECT_NEAR(answers().asked[0].point.v[2], 4.99f, 0.01f);
    }
}

TEST(Projectile, TheActionIsSteppedOnlyWhileTheShotExists) {
    ShotWorld w;
    answers().record_collide = true;
    const u32 s = w.shot();
    w.P(s).speed = 6.0f;
    world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    EXPECT_NEAR(w.P(s).distance, 0.1f, 1e-6);
    // A second reset does not enter it twice: one flight step per physics step still.
    f_001741f8(s, 0, 0, 0, sp());
    world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    EXPECT_NEAR(w.P(s).distance, 0.2f, 1e-6);
    // Once taken out of play, the flight step leaves it where it is.
    ref<Entity>(s).flags |= EF_REMOVED;
    world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    EXPECT_NEAR(w.P(s).distance, 0.2f, 1e-6);
    // Destroyed, it is no longer stepped at all (its memory kept to see that).
    w.destroy(s, true);
    w.P(s).distance = 0.0f;
    w.P(s).base.flags = 0;
    world_step(w.physics(), 1.0f / 60, 1, 1.0f / 60, sp());
    EXPECT_EQ(w.P(s).distance, 0.0f);
}

TEST(Projectile, TheHitListKeepsFlyingShotsFromHittingABodyTwice) {
    BodyOwnerRecord tags[6];
    for (u32 i = 0; i < 6; i++) tags[i] = {u32(-1), 0, 0};
    auto tag = [&](int i) { return gaddr(&tags[i]); };
    for (u32 flies : {1u, 0u}) {
        SCOPED_TRACE(flies);
        ShotWorld w;
        const u32 s = w.shot();
        answers().flies = flies;
        answers().flies_on_impact = 1;
        w.P(s).rehitIntervalMs = 50;
        // Swap the static hit for a recording one (the shot stays).
        u32* t = ptr<u32>(ref<Entity>(s).vtable);
        t[ProjectileSlot::HitStatic] = ktest::stub_of("shot_static_seen", [](u32, u32 a, u32 b, u32 c, u32) {
            answers().asked.push_back({ProjectileSlot::HitStatic, a, b, c});
            return ret(0);
        });
        GuestVector point{}, normal{};
        const int order[] = {0, 0, 1, 2, 3, 4, 1};
        for (int i : order) f_0017456c(s, tag(i), gaddr(&point), gaddr(&normal), sp());
        if (flies) {
            EXPECT_EQ(answers().asked.size(), 4u);  // the repeat and the fifth body are ignored
        } else {
            EXPECT_EQ(answers().asked.size(), 7u);  // every hit counts; the list keeps the first four
        }
        for (int i = 0; i < 4; i++) EXPECT_EQ(w.P(s).hitTimersMs[i], 50);
        EXPECT_EQ(w.P(s).hitList[0], tag(0));
        EXPECT_EQ(w.P(s).hitList[3], flies ? tag(3) : tag(2));
    }
}

TEST(Projectile, HitsGoToTheReceiverOfTheTagKind) {
    ShotWorld w;
    answers().record_hits = true;
    const u32 s = w.shot();
    // OnHit itself is the base's here.
    ptr<u32>(ref<Entity>(s).vtable)[ProjectileSlot::OnHit] = vt_Projectile[ProjectileSlot::OnHit];
    answers().flies = 0;
    BodyOwnerRecord tags[] = {{0, 0x5000, 0}, {1, 0x6000, 0}, {u32(-1), 0x7000, 0}, {u32(-2), 0x8000, 0}};
    GuestVector point{}, normal{};
    for (auto& t : tags) f_0017456c(s, gaddr(&t), gaddr(&point), gaddr(&normal), sp());
    ASSERT_EQ(answers().asked.size(), 3u);
    EXPECT_EQ(answers().asked[0].slot, ProjectileSlot::HitEntity);
    EXPECT_EQ(answers().asked[0].a, 0x5000u);
    EXPECT_EQ(answers().asked[1].slot, ProjectileSlot::HitRagdollBody);
    EXPECT_EQ(answers().asked[1].a, 0x6000u);
    EXPECT_EQ(answers().asked[2].slot, ProjectileSlot::HitStatic);
    EXPECT_EQ(answers().asked[2].a, gaddr(&point));
}

TEST(Projectile, FrameUpdatesEndTheLifetimeAndExpireTheHitList) {
    ShotWorld w;
    const u32 s = w.shot();
    Projectile& p = w.P(s);
    p.hitList[1] = 0x1000;
    p.hitTimersMs[1] = 200;
    f_00174724(s, 9800, 0, 0, sp());
    EXPECT_EQ(p.hitList[1], 0u);  // below 0: the entry is free, the timer keeps its value
    EXPECT_EQ(p.hitTimersMs[1], -9600);
    p.hitList[2] = 0x2000;
    p.hitTimersMs[2] = 100;
    f_00174724(s, 100, 0, 0, sp());  // age 9900; the timer reaches exactly 0 and keeps its entry
    EXPECT_EQ(p.hitList[2], 0x2000u);
    EXPECT_EQ(answers().removed, 0);
    f_00174724(s, 100, 0, 0, sp());  // age 10000: still alive; the timer now below 0
    EXPECT_EQ(p.hitList[2], 0u);
    EXPECT_EQ(p.hitTimersMs[2], -100);
    EXPECT_EQ(answers().removed, 0);
    int updates = 0;
    for (const Asked& a : answers().asked) updates += a.slot == ProjectileSlot::UpdateProjectile;
    EXPECT_EQ(updates, 3);
    f_00174724(s, 1, 0, 0, sp());  // age 10001: removed, no per-type update
    EXPECT_EQ(answers().removed, 1);
    updates = 0;
    for (const Asked& a : answers().asked) updates += a.slot == ProjectileSlot::UpdateProjectile;
    EXPECT_EQ(updates, 3);
}

// The lifetime and the age compare as signed numbers: a lifetime below 0 (a damaged tuning value)
// ends the shot at its first frame instead of keeping it for ever.
TEST(Projectile, ANegativeLifetimeEndsTheShotAtItsFirstFrame) {
    ShotWorld w;
    const u32 s = w.shot();
    w.P(s).lifetimeMs = -1;
    f_00174724(s, 16, 0, 0, sp());
    EXPECT_EQ(answers().removed, 1);
}

}  // namespace
