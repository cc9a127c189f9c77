// The projectile fixture's definitions, and a check of its world.
#include "projectile_fixture.h"

#include <cstdio>
#include <cstring>

namespace projtest {

// The test operations are plain functions with no ShotWorld at hand, so they share this one record
// for the whole process. ShotWorld's constructor resets it, so a test must set its answers after
// building the world.
Answers& answers() {
    static Answers a;
    return a;
}

namespace {

// Each slot has its own instantiation, so an entry tells which operation was asked although the
// call does not carry the slot.
template <u32 Slot>
u64 note(u32, u32 a, u32 b, u32 c, u32) {
    answers().asked.push_back({Slot, a, b, c});
    if (Slot == ProjectileSlot::OnHit) answers().asked.back().point = ref<GuestVector>(b);
    return ret(0);
}
u64 removed(u32 self, u32, u32, u32, u32) {
    answers().removed++;
    std::fprintf(stderr, "[shot removed]\n");  // seen by tests whose child stops later
    ref<Entity>(self).flags |= EF_REMOVED;
    return ret(self);
}
// Returns the address of a vector that outlives the call. Sixteen take turns, so a result keeps
// its value through the next fifteen calls and is overwritten by the sixteenth. The shot must have
// its body by then.
u64 position(u32 self, u32, u32, u32, u32) {
    static GuestVector p[16];
    static u32 next = 0;
    GuestVector& out = p[next++ % 16];
    body_origin(ref<Entity>(self).body.ptr.obj, gaddr(&out));
    return ret(gaddr(&out));
}
u64 flies(u32, u32, u32, u32, u32) { return ret(answers().flies); }
u64 flies_on_impact(u32, u32, u32, u32, u32) { return ret(answers().flies_on_impact); }
u64 own_damage(u32, u32, u32, u32, u32) { return ret(answers().own_damage); }
// The address for the result comes first, where the other operations get the shot, and is returned
// as well.
u64 acceleration(u32 out, u32, u32, u32, u32) {
    ref<GuestVector>(out) = answers().acceleration;
    return ret(out);
}
u64 collide(u32, u32 from, u32 to, u32, u32) {
    answers().from.push_back(ref<GuestVector>(from));
    answers().to.push_back(ref<GuestVector>(to));
    return ret(0);
}
// Does what the model and appearance set-up would: nothing the tests look at.
u64 motion(u32, u32, u32, u32, u32) { return ret(0); }

}  // namespace

ShotWorld::ShotWorld() {
    camtest::ensure_environment();
    answers() = Answers{};
    f_000c4038(gaddr(&state_), 0, 0, 0, sp());
    world_.physicsWorld = state_.world;
}

// Shots go first, while the physics world still exists; destroy takes each one off the list, which
// ends the loop.
ShotWorld::~ShotWorld() {
    while (!shots_.empty()) destroy(shots_.back());
    for (u32 s : kept_) std::free(ptr<void>(s));
    // A box has to leave the world before its body is deleted, or the world would keep a dangling
    // pointer. Shapes and tags are members, so they outlive the bodies.
    for (auto& b : boxes_) bt().removeRigidBody(b.get());
    boxes_.clear();
    f_000c4264(gaddr(&state_), 0, 0, 0, sp());
}

u32 ShotWorld::shot(float x, float y, float z) {
    const u32 s = gaddr(std::calloc(1, 1024));
    f_001742dc(s, gaddr(&world_), 58, 0, sp());
    // Slots not replaced below keep the class's real operations. All shots of this world share the
    // one table: a later shot() refills it for the earlier ones too, with the record flags as they
    // stand then.
    std::memcpy(table_, ptr<u32>(ref<Entity>(s).vtable), sizeof table_);
    table_[EntitySlot::Remove] = ktest::stub_of("shot_removed", removed);
    table_[EntitySlot::GetPosition] = ktest::stub_of("shot_position", position);
    table_[EntitySlot::SetMotionTransform] = ktest::stub_of("shot_motion", motion);
    table_[ProjectileSlot::KeepsFlyingAfterHit] = ktest::stub_of("shot_flies", flies);
    table_[ProjectileSlot::KeepsFlyingAfterImpact] = ktest::stub_of("shot_flies_on", flies_on_impact);
    table_[ProjectileSlot::CarriesOwnDamage] = ktest::stub_of("shot_own_damage", own_damage);
    table_[ProjectileSlot::GetAcceleration] = ktest::stub_of("shot_acceleration", acceleration);
    if (answers().record_collide) table_[ProjectileSlot::Collide] = ktest::stub_of("shot_collide", collide);
    if (answers().record_hits) {
        table_[ProjectileSlot::HitEntity] =
            ktest::stub_of("shot_hit_entity", note<ProjectileSlot::HitEntity>);
        table_[ProjectileSlot::HitStatic] =
            ktest::stub_of("shot_hit_static", note<ProjectileSlot::HitStatic>);
        table_[ProjectileSlot::HitRagdollBody] =
            ktest::stub_of("shot_hit_ragdoll", note<ProjectileSlot::HitRagdollBody>);
        table_[ProjectileSlot::OnHit] = ktest::stub_of("shot_on_hit", note<ProjectileSlot::OnHit>);
    }
    table_[ProjectileSlot::UpdateProjectile] =
        ktest::stub_of("shot_update", note<ProjectileSlot::UpdateProjectile>);
    table_[ProjectileSlot::UpdateVisual] = ktest::stub_of("shot_visual", note<ProjectileSlot::UpdateVisual>);
    // Switched before the set-up call, so that operations the set-up reaches through the table are
    // the test ones. The shot can be placed only after that call, once it has a body.
    ref<Entity>(s).vtable = gaddr(table_);
    f_001741f8(s, 0, 0, 0, sp());
    GuestVector at{{x, y, z, 1}};
    body_set_origin(ref<Entity>(s).body.ptr.obj, gaddr(&at));
    shots_.push_back(s);
    return s;
}

void ShotWorld::destroy(u32 s, bool keep_memory) {
    for (auto it = shots_.begin(); it != shots_.end(); ++it)
        if (*it == s) {
            shots_.erase(it);
            f_00174274(s, 0, 0, 0, sp());
            if (keep_memory)
                kept_.push_back(s);
            else
                std::free(ptr<void>(s));
            return;
        }
}

u32 ShotWorld::box(float hx, float hy, float hz, float x, float y, float z, s32 kind, u32 object) {
    shapes_.push_back(std::make_unique<btBoxShape>(btVector3(hx, hy, hz)));
    boxes_.push_back(std::make_unique<btRigidBody>(0.0f, nullptr, shapes_.back().get()));
    btRigidBody* b = boxes_.back().get();
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
    // The default kind of -1 is stored as 0xFFFFFFFF. The record has its own heap block, so the
    // body's pointer to it stays good when tags_ grows.
    tags_.push_back(std::make_unique<BodyOwnerRecord>(BodyOwnerRecord{u32(kind), object, 0}));
    b->setUserPointer(tags_.back().get());
    bt().addRigidBody(b, 16, -1);
    return gaddr(b);
}

TEST(ShotFixture, AShotIsBuiltWithABodyOutsideTheWorld) {
    ShotWorld w;
    const u32 s = w.shot(1, 2, 3);
    ASSERT_NE(ref<Entity>(s).body.ptr.obj, 0u);
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    GuestVector p = ref<GuestVector>(lo32(vcall(s, EntitySlot::GetPosition, 0, 0, 0, sp())));
    EXPECT_EQ(p.v[2], 3.0f);
}

}  // namespace projtest
